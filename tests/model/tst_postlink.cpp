/*
 * Checks PostLink, which holds a bookmark's url, title, description, tags, privacy flag, creation
 * date and unread flag. fromLink copies those fields from a Link and leaves out id and
 * previewImageUrl, and toJson writes the fields under its own keys. fromJson reads them back and
 * fails with the key of any missing or mistyped member. A member that is nullopt gets no key,
 * while an empty string is still written.
 */
#include "model/Link.h"
#include "model/PostLink.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

#include <QSet>

using namespace modeltest;

class TestPostLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromLinkCopiesSevenFields();
    void writesAndReadsItsKeys();
    void failsOnMissingOrMistypedMember_data();
    void failsOnMissingOrMistypedMember();
};

void TestPostLink::fromLinkCopiesSevenFields()
{
    // description is nullopt, so the key set below also shows that an absent optional writes no
    // key.
    const Link link {
        .id = QStringLiteral("42"),
        .url = QStringLiteral("https://example.org/page"),
        .title = QStringLiteral("Title"),
        .description = std::nullopt,
        .tags = { QStringLiteral("news") },
        .isPrivate = true,
        .created = utc("2024-03-01T10:15:30.123Z"),
        .previewImageUrl = QUrl(QStringLiteral("https://example.org/preview.png")),
        .unread = true,
    };

    const PostLink post = PostLink::fromLink(link);
    QCOMPARE(post.url, link.url);
    QCOMPARE(post.title, link.title);
    QCOMPARE(post.description, link.description);
    QCOMPARE(post.tags, link.tags);
    QCOMPARE(post.isPrivate, true);
    QCOMPARE(post.created, link.created);
    QCOMPARE(post.unread, true);

    // Neither id nor previewImageUrl gets a key, and the nullopt description writes none, which
    // leaves six keys.
    const QStringList keys = post.toJson().keys();
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
        QSet<QString>({ QStringLiteral("url"), QStringLiteral("title"), QStringLiteral("tags"),
            QStringLiteral("private"), QStringLiteral("created"), QStringLiteral("unread") }));
}

void TestPostLink::writesAndReadsItsKeys()
{
    // A non-ASCII host and lowercase percent escapes, to show url stays text and is never
    // normalised.
    const PostLink post {
        .url = QString::fromUtf8("https://例え.jp/caf%e2%82%ac?a=%7E"),
        .title = std::nullopt,
        .description = QStringLiteral(""),
        .tags = {},
        .isPrivate = false,
        .created = utc("2024-03-01T10:15:30.123Z"),
        .unread = false,
    };
    const QJsonObject written = post.toJson();
    // A nullopt title leaves the key out, while an empty description is written as an empty
    // string.
    QVERIFY(!written.contains(QLatin1String("title")));
    QCOMPARE(written.value(QLatin1String("description")), QJsonValue(QStringLiteral("")));
    // The text as given, which the server matches as it is.
    QCOMPARE(written.value(QLatin1String("url")), QJsonValue(post.url));

    const PostLink read = PostLink::fromJson(written);
    QCOMPARE(read.url, post.url);
    QCOMPARE(read.title, post.title);
    QCOMPARE(read.description, post.description);
    QCOMPARE(read.tags, post.tags);
    QCOMPARE(read.isPrivate, post.isPrivate);
    QCOMPARE(read.created, post.created);
    QCOMPARE(read.unread, post.unread);
}

void TestPostLink::failsOnMissingOrMistypedMember_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("valueJson"); // empty: key missing

    // url, tags, private and created must be present, while title and description may be absent,
    // as the complete object below shows; a value of the wrong kind still fails.
    QTest::newRow("url missing") << QStringLiteral("url") << QByteArray();
    QTest::newRow("tags missing") << QStringLiteral("tags") << QByteArray();
    QTest::newRow("private missing") << QStringLiteral("private") << QByteArray();
    QTest::newRow("created missing") << QStringLiteral("created") << QByteArray();
    // The text "false" is not a JSON bool, so it is refused.
    QTest::newRow("unread text") << QStringLiteral("unread") << QByteArray("\"false\"");
    QTest::newRow("description list") << QStringLiteral("description") << QByteArray("[]");
}

void TestPostLink::failsOnMissingOrMistypedMember()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, valueJson);

    const QJsonObject complete = object(R"({"url": "https://example.org", "tags": [], "private": true,
        "created": "2024-03-01T10:15:30Z", "unread": false})");
    // The unaltered object must decode, so each failing row is due to its one change alone.
    PostLink::fromJson(complete);
    QCOMPARE(decodingErrorKey([&] { PostLink::fromJson(with(complete, key, valueJson)); }), key);
}

ORVEL_TEST_GUILESS_MAIN(TestPostLink)
#include "tst_postlink.moc"
