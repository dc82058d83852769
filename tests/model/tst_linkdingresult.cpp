/*
 * Checks decoding of the server's paged answers: LinkdingResult for bookmark pages and
 * LinkdingTagResult for tag pages, each holding results, an optional next URL and an optional
 * count. The data-driven slots run every row against both types, so both must treat next and
 * page-level failures the same way. A missing or malformed results member, a bad element or a bad
 * date makes fromJson fail for the whole page instead of skipping one record. Round trips through
 * toJson check that a written page reads back equal.
 */
#include "model/DateError.h"
#include "model/LinkdingResult.h"
#include "model/LinkdingTagResult.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

using namespace modeltest;

class TestLinkdingResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsBookmarkPage();
    void readsTagPage();
    void readsNext_data();
    void readsNext();
    void failsWholePage_data();
    void failsWholePage();
    void oneBadDateFailsThePage();
};

// A minimal bookmark; QString::arg fills every %1 with the same id, so each record's id and URL
// path differ from the others'.
static const char bookmark[] = R"({"id": %1, "url": "https://example.org/%1", "unread": false,
    "date_added": "2024-03-01T10:15:30Z"})";

static QByteArray bookmarkJson(int id)
{
    // The template is ASCII, so Latin-1 reads it exactly; the result goes back to UTF-8 bytes for
    // object.
    return QString::fromLatin1(bookmark).arg(id).toUtf8();
}

void TestLinkdingResult::readsBookmarkPage()
{
    // count 3 with two results shows count is read as given, not derived from the number of
    // results.
    const LinkdingResult page = LinkdingResult::fromJson(object(
        R"({"count": 3, "previous": null, "next": "http://127.0.0.1:8000/api/bookmarks/?limit=2&offset=2",
            "results": [)"
        + bookmarkJson(1) + "," + bookmarkJson(2) + "]}"));
    QCOMPARE(page.results.size(), 2);
    QCOMPARE(page.results.at(0).id, 1);
    QCOMPARE(page.results.at(1).id, 2);
    QCOMPARE(page.next, QUrl(QStringLiteral("http://127.0.0.1:8000/api/bookmarks/?limit=2&offset=2")));
    QCOMPARE(page.count, std::optional<qint64>(3));

    // Only results is required: absent next and count both become nullopt.
    const LinkdingResult empty = LinkdingResult::fromJson(object(R"({"results": []})"));
    QVERIFY(empty.results.isEmpty());
    QCOMPARE(empty.next, std::nullopt);
    QCOMPARE(empty.count, std::nullopt);

    const LinkdingResult again = LinkdingResult::fromJson(page.toJson());
    QCOMPARE(again.results, page.results);
    QCOMPARE(again.next, page.next);
    QCOMPARE(again.count, page.count);
}

void TestLinkdingResult::readsTagPage()
{
    const LinkdingTagResult page = LinkdingTagResult::fromJson(object(R"({"count": 2, "next": null, "results": [
        {"id": 7, "name": "tech", "date_added": "2024-03-01T10:15:30Z"},
        {"id": 3, "name": "news", "date_added": "2024-03-01T10:15:30Z"}]})"));
    // Server order; the server's tags carry no count.
    QCOMPARE(page.results,
        (QList<Tag> { Tag { QStringLiteral("tech"), std::nullopt }, Tag { QStringLiteral("news"), std::nullopt } }));
    QCOMPARE(page.next, std::nullopt);
    QCOMPARE(page.count, std::optional<qint64>(2));

    // The tag page must also survive toJson and fromJson with its results and count unchanged.
    const LinkdingTagResult again = LinkdingTagResult::fromJson(page.toJson());
    QCOMPARE(again.results, page.results);
    QCOMPARE(again.count, page.count);
}

void TestLinkdingResult::readsNext_data()
{
    QTest::addColumn<QByteArray>("nextJson"); // empty: key absent
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QUrl>("expected"); // empty: no next page

    // Absent and null both mean there is no next page.
    QTest::newRow("absent") << QByteArray() << true << QUrl();
    QTest::newRow("null") << QByteArray("null") << true << QUrl();
    QTest::newRow("address") << QByteArray("\"http://127.0.0.1/api/tags/?offset=100\"") << true
                             << QUrl(QStringLiteral("http://127.0.0.1/api/tags/?offset=100"));
    QTest::newRow("number") << QByteArray("2") << false << QUrl();
    // A string that does not parse as a URL, here an unclosed IPv6 bracket, fails like a wrong
    // type and names next.
    QTest::newRow("not a URL") << QByteArray("\"http://[::1\"") << false << QUrl();
}

void TestLinkdingResult::readsNext()
{
    QFETCH(QByteArray, nextJson);
    QFETCH(bool, ok);
    QFETCH(QUrl, expected);

    const QJsonObject input = with(object(R"({"results": []})"), QStringLiteral("next"), nextJson);
    if (!ok) {
        QCOMPARE(decodingErrorKey([&] { LinkdingResult::fromJson(input); }), QStringLiteral("next"));
        QCOMPARE(decodingErrorKey([&] { LinkdingTagResult::fromJson(input); }), QStringLiteral("next"));
        return;
    }
    // The QUrl column cannot hold an optional, so an empty expected URL is turned into nullopt
    // here.
    const std::optional<QUrl> next = expected.isEmpty() ? std::nullopt : std::optional<QUrl>(expected);
    QCOMPARE(LinkdingResult::fromJson(input).next, next);
    QCOMPARE(LinkdingTagResult::fromJson(input).next, next);
}

void TestLinkdingResult::failsWholePage_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");

    // An error reply without results fails on results rather than reading as an empty page.
    QTest::newRow("no results") << QByteArray(R"({"detail": "Invalid token."})") << QStringLiteral("results");
    QTest::newRow("results null") << QByteArray(R"({"results": null})") << QStringLiteral("results");
    QTest::newRow("results an object") << QByteArray(R"({"results": {}})") << QStringLiteral("results");
    // A non-object element is reported against results itself.
    QTest::newRow("element not an object") << QByteArray(R"({"results": [1]})") << QStringLiteral("results");
    QTest::newRow("count not a number") << QByteArray(R"({"results": [], "count": "5"})") << QStringLiteral("count");
    // An empty key marks this row, because which member fails depends on the record type reading
    // the elements.
    QTest::newRow("bad element after a good one")
        << QByteArray(R"({"results": [)" + bookmarkJson(1) + R"(, {"id": 2, "name": 3}]})") << QString();
}

void TestLinkdingResult::failsWholePage()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);

    const QJsonObject input = object(json);
    // Bookmark elements carry no name, and the second element has no url, so each page type fails
    // on some member; only the tag key is fixed, as name.
    const QString bookmarkKey = decodingErrorKey([&] { LinkdingResult::fromJson(input); });
    const QString tagKey = decodingErrorKey([&] { LinkdingTagResult::fromJson(input); });
    if (key.isEmpty()) {
        // Fails on a member of the bad element, whichever record reads it.
        QVERIFY2(bookmarkKey != QLatin1String("<no error>"), qPrintable(bookmarkKey));
        QCOMPARE(tagKey, QStringLiteral("name"));
    } else {
        QCOMPARE(bookmarkKey, key);
        QCOMPARE(tagKey, key);
    }
}

void TestLinkdingResult::oneBadDateFailsThePage()
{
    QByteArray bad = bookmarkJson(2);
    // The offset is rewritten without its colon, which must not parse, and that one record must
    // make the whole page throw.
    bad.replace("2024-03-01T10:15:30Z", "2024-03-01T10:15:30+0200");
    const QJsonObject input = object(R"({"results": [)" + bookmarkJson(1) + "," + bad + "]}");
    QVERIFY_THROWS_EXCEPTION(DateError, LinkdingResult::fromJson(input));
}

ORVEL_TEST_GUILESS_MAIN(TestLinkdingResult)
#include "tst_linkdingresult.moc"
