/*
 * Checks that a server bookmark record decodes into LinkdingLink, that a missing or mistyped
 * member fails with that member's key, and that a decoded record converts into the app's Link.
 * Every case starts from the full record built by serverBookmark and swaps or removes members with
 * the shared with helper, so a failure can only come from the changed member. Each data-driven
 * slot pairs a _data method that fills rows with a method that fetches the columns; QtTest runs
 * the latter once per row. Round trips through toJson check that equality and qHash agree for a
 * record that was read back.
 */
#include "model/DateError.h"
#include "model/Link.h"
#include "model/LinkdingLink.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

using namespace modeltest;

class TestLinkdingLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsServerRecord();
    void failsOnBadMember_data();
    void failsOnBadMember();
    void unreadableDateIsDateError();
    void convertsTitleAndDescriptionWithFallback_data();
    void convertsTitleAndDescriptionWithFallback();
    void convertsOtherFields_data();
    void convertsOtherFields();
};

// Full, valid record that every case derives from. date_modified holds text that is no date, so
// readsServerRecord passing shows that member is not parsed as a date, and the empty description
// tests the fallback rule.
static QJsonObject serverBookmark()
{
    return object(R"({
        "id": 42,
        "url": "https://example.org/article",
        "title": "Own title",
        "description": "",
        "notes": "not read",
        "website_title": "Page title",
        "website_description": "Page description",
        "is_archived": false,
        "unread": true,
        "shared": false,
        "tag_names": ["news", "tech"],
        "date_added": "2024-03-01T10:15:30.123456+02:00",
        "date_modified": "not read either",
        "preview_image_url": "https://example.org/preview.png"
    })");
}

void TestLinkdingLink::readsServerRecord()
{
    const LinkdingLink link = LinkdingLink::fromJson(serverBookmark());
    QCOMPARE(link.id, 42);
    QCOMPARE(link.url, QUrl(QStringLiteral("https://example.org/article")));
    QCOMPARE(link.title, QStringLiteral("Own title"));
    // The empty own description stays empty at this level; falling back to the website text
    // happens only in Link::fromLinkdingLink, as the fallback rows below show.
    QCOMPARE(link.description, QStringLiteral(""));
    QCOMPARE(link.websiteTitle, QStringLiteral("Page title"));
    QCOMPARE(link.websiteDescription, QStringLiteral("Page description"));
    QCOMPARE(link.tagNames, QStringList({ QStringLiteral("news"), QStringLiteral("tech") }));
    // The +02:00 offset is shifted to UTC (10:15 becomes 08:15), and the microseconds 123456 drop
    // to 123 milliseconds, the finest step a QDateTime holds.
    QCOMPARE(link.dateAdded, utc("2024-03-01T08:15:30.123Z"));
    QCOMPARE(link.previewImageUrl, QUrl(QStringLiteral("https://example.org/preview.png")));
    QCOMPARE(link.unread, true);

    // Writing and reading back must give an equal record with an equal hash, so toJson has to
    // write every member that fromJson reads, in a form fromJson accepts.
    QCOMPARE(LinkdingLink::fromJson(link.toJson()), link);
    QCOMPARE(qHash(LinkdingLink::fromJson(link.toJson())), qHash(link));
}

void TestLinkdingLink::failsOnBadMember_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("valueJson"); // empty: key missing

    QTest::newRow("id missing") << QStringLiteral("id") << QByteArray();
    QTest::newRow("id text") << QStringLiteral("id") << QByteArray("\"42\"");
    // A fractional number is refused as an id even though a JSON number of that kind is a valid
    // double.
    QTest::newRow("id fraction") << QStringLiteral("id") << QByteArray("4.5");
    // 2^63 is one past the largest signed 64-bit value, so it must fail rather than wrap or round
    // into range.
    QTest::newRow("id 2^63") << QStringLiteral("id") << QByteArray("9223372036854775808");
    QTest::newRow("url missing") << QStringLiteral("url") << QByteArray();
    // Any text is the server's URL, also one Qt refuses (see Link); only another kind fails.
    QTest::newRow("url number") << QStringLiteral("url") << QByteArray("7");
    QTest::newRow("title number") << QStringLiteral("title") << QByteArray("5");
    QTest::newRow("website_title bool") << QStringLiteral("website_title") << QByteArray("true");
    QTest::newRow("tag_names of numbers") << QStringLiteral("tag_names") << QByteArray("[1]");
    QTest::newRow("date_added missing") << QStringLiteral("date_added") << QByteArray();
    // A Unix timestamp number is not accepted; date_added has to be text.
    QTest::newRow("date_added number") << QStringLiteral("date_added") << QByteArray("1709288130");
    QTest::newRow("preview_image_url number") << QStringLiteral("preview_image_url") << QByteArray("1");
    QTest::newRow("unread missing") << QStringLiteral("unread") << QByteArray();
    QTest::newRow("unread text") << QStringLiteral("unread") << QByteArray("\"yes\"");
}

void TestLinkdingLink::failsOnBadMember()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, valueJson);

    const QJsonObject input = with(serverBookmark(), key, valueJson);
    // decodingErrorKey runs the lambda and returns the key named by the decoding error it raises,
    // so each row proves the error names the one member that was altered.
    QCOMPARE(decodingErrorKey([&] { LinkdingLink::fromJson(input); }), key);
}

void TestLinkdingLink::unreadableDateIsDateError()
{
    // A bare date is a string of the right JSON kind, so it gets past the type check and fails
    // later, in date parsing, with a DateError rather than a decoding error naming a key.
    const QJsonObject input = with(serverBookmark(), QStringLiteral("date_added"), "\"2024-03-01\"");
    try {
        LinkdingLink::fromJson(input);
        QFAIL("a bare date was read");
    } catch (const DateError &error) {
        QCOMPARE(error.errorCase(), DateError::Case::invalidDate);
        // The case also maps back to its name as text.
        QCOMPARE(DateError::caseName(error.errorCase()), QStringLiteral("invalidDate"));
    }
}

void TestLinkdingLink::convertsTitleAndDescriptionWithFallback_data()
{
    // Each JSON column: empty means the key is absent.
    QTest::addColumn<QByteArray>("ownJson");
    QTest::addColumn<QByteArray>("websiteJson");
    // std::nullopt stands for a Link with no title or description at all, which differs from an
    // empty string.
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> none;
    QTest::newRow("own title wins") << QByteArray("\"A\"") << QByteArray("\"B\"")
                                    << std::optional<QString>(QStringLiteral("A"));
    QTest::newRow("empty own, website text")
        << QByteArray("\"\"") << QByteArray("\"T\"") << std::optional<QString>(QStringLiteral("T"));
    QTest::newRow("absent own, website text")
        << QByteArray() << QByteArray("\"T\"") << std::optional<QString>(QStringLiteral("T"));
    // JSON null counts the same as an absent key on the own side.
    QTest::newRow("null own, website text")
        << QByteArray("null") << QByteArray("\"T\"") << std::optional<QString>(QStringLiteral("T"));
    // With neither side giving text, the Link field is an empty optional, not an empty string.
    QTest::newRow("both absent") << QByteArray() << QByteArray() << none;
    // An empty own value still falls back, but a null website value leaves nothing to fall back
    // to.
    QTest::newRow("empty own, website null") << QByteArray("\"\"") << QByteArray("null") << none;
    // When both are empty strings the result is the empty string rather than nullopt: an empty own
    // value takes any present website string, even an empty one.
    QTest::newRow("both empty") << QByteArray("\"\"") << QByteArray("\"\"")
                                << std::optional<QString>(QStringLiteral(""));
    // Whitespace is not trimmed, so a blank own title counts as text and wins.
    QTest::newRow("own spaces kept") << QByteArray("\"  \"") << QByteArray("\"T\"")
                                     << std::optional<QString>(QStringLiteral("  "));
}

void TestLinkdingLink::convertsTitleAndDescriptionWithFallback()
{
    QFETCH(QByteArray, ownJson);
    QFETCH(QByteArray, websiteJson);
    QFETCH(std::optional<QString>, expected);

    // The same pair of values drives both title and description, so one row checks that both
    // fields follow the same fallback rule.
    QJsonObject input = with(serverBookmark(), QStringLiteral("title"), ownJson);
    input = with(input, QStringLiteral("website_title"), websiteJson);
    input = with(input, QStringLiteral("description"), ownJson);
    input = with(input, QStringLiteral("website_description"), websiteJson);

    const Link link = Link::fromLinkdingLink(LinkdingLink::fromJson(input));
    QCOMPARE(link.title, expected);
    QCOMPARE(link.description, expected);
}

void TestLinkdingLink::convertsOtherFields_data()
{
    QTest::addColumn<QByteArray>("idJson");
    QTest::addColumn<QByteArray>("tagNamesJson");
    QTest::addColumn<QByteArray>("previewJson");
    // Link ids are text: the server's number is written in decimal, sign included.
    QTest::addColumn<QString>("expectedId");
    QTest::addColumn<QStringList>("expectedTags");
    QTest::addColumn<bool>("expectPreview");

    const QStringList tags { QStringLiteral("b"), QStringLiteral("a") };
    QTest::newRow("positive id, tags") << QByteArray("42") << QByteArray("[\"b\", \"a\"]")
                                       << QByteArray("\"https://example.org/p.png\"") << QStringLiteral("42") << tags
                                       << true;
    // An absent tag_names key reads as an empty tag list, and an absent preview_image_url as no
    // preview, instead of failing.
    QTest::newRow("negative id, no tag key")
        << QByteArray("-7") << QByteArray() << QByteArray() << QStringLiteral("-7") << QStringList() << false;
    // null behaves like absence for both tag_names and preview_image_url.
    QTest::newRow("null tags, null preview")
        << QByteArray("0") << QByteArray("null") << QByteArray("null") << QStringLiteral("0") << QStringList() << false;
}

void TestLinkdingLink::convertsOtherFields()
{
    QFETCH(QByteArray, idJson);
    QFETCH(QByteArray, tagNamesJson);
    QFETCH(QByteArray, previewJson);
    QFETCH(QString, expectedId);
    QFETCH(QStringList, expectedTags);
    QFETCH(bool, expectPreview);

    QJsonObject input = with(serverBookmark(), QStringLiteral("id"), idJson);
    input = with(input, QStringLiteral("tag_names"), tagNamesJson);
    input = with(input, QStringLiteral("preview_image_url"), previewJson);
    const LinkdingLink server = LinkdingLink::fromJson(input);
    const Link link = Link::fromLinkdingLink(server);

    QCOMPARE(link.id, expectedId);
    QCOMPARE(link.url, server.url);
    QCOMPARE(link.tags, expectedTags);
    // The base record has shared false, and every row expects the Link to come out private.
    QCOMPARE(link.isPrivate, true);
    QCOMPARE(link.created, server.dateAdded);
    QCOMPARE(link.previewImageUrl.has_value(), expectPreview);
    // The optional preview URL is copied as is, so it is present exactly when the record had one.
    QCOMPARE(link.previewImageUrl, server.previewImageUrl);
    QCOMPARE(link.unread, true);
}

ORVEL_TEST_GUILESS_MAIN(TestLinkdingLink)
#include "tst_linkdinglink.moc"
