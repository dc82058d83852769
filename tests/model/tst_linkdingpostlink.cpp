/*
 * Checks the body built to create or update a bookmark on the server. In every body tested, url
 * and unread are written, while title, description and tag_names appear only when given, and
 * tag_names loses its empty names. A body can be built directly, from a Link, or from a PostLink
 * made from a Link, and the last two routes are compared against the same expected JSON. URL text
 * passes through each route unparsed.
 */
#include "model/Link.h"
#include "model/LinkdingPostLink.h"
#include "model/PostLink.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

// Lets std::optional<QStringList> be stored in a QtTest data column.
Q_DECLARE_METATYPE(std::optional<QStringList>)

using namespace modeltest;

class TestLinkdingPostLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filtersEmptyTagNames_data();
    void filtersEmptyTagNames();
    void writesOnlyPresentMembers();
    void builtFromPostLinkAndLink();
};

void TestLinkdingPostLink::filtersEmptyTagNames_data()
{
    QTest::addColumn<std::optional<QStringList>>("given");
    QTest::addColumn<QByteArray>("expectedJson"); // the "tag_names" member; empty: no key

    // No list writes no tag_names key, while an empty list writes [], so the server can tell the
    // two apart.
    QTest::newRow("no list") << std::optional<QStringList>() << QByteArray();
    QTest::newRow("empty list") << std::optional<QStringList>(QStringList()) << QByteArray("[]");
    QTest::newRow("empty name dropped") << std::optional<QStringList>(
        QStringList { QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b") })
                                        << QByteArray(R"(["a","b"])");
    // Dropping the only name leaves [] rather than removing the key.
    QTest::newRow("only an empty name") << std::optional<QStringList>(QStringList { QStringLiteral("") })
                                        << QByteArray("[]");
    // Only fully empty names are dropped: a name made of a space stays, and repeats are not
    // merged.
    QTest::newRow("spaces and duplicates kept")
        << std::optional<QStringList>(QStringList { QStringLiteral(" "), QStringLiteral("a"), QStringLiteral("a") })
        << QByteArray(R"([" ","a","a"])");
}

void TestLinkdingPostLink::filtersEmptyTagNames()
{
    QFETCH(std::optional<QStringList>, given);
    QFETCH(QByteArray, expectedJson);

    // Title and description are nullopt, so the expected body adds only tag_names to url and
    // unread.
    const LinkdingPostLink body(QStringLiteral("https://example.org"), std::nullopt, std::nullopt, given, false);
    const QJsonObject written = body.toJson();
    const QJsonObject expected
        = with(object(R"({"url": "https://example.org", "unread": false})"), QStringLiteral("tag_names"), expectedJson);
    QCOMPARE(written, expected);
}

void TestLinkdingPostLink::writesOnlyPresentMembers()
{
    const LinkdingPostLink body(QStringLiteral("https://example.org/a%20b"), QStringLiteral("Title"),
        QStringLiteral(""), QStringList { QStringLiteral("news") }, true);
    // An empty description is still written as "", showing that only nullopt leaves a member out.
    const QJsonObject expected = object(R"({"url": "https://example.org/a%20b", "title": "Title",
        "description": "", "tag_names": ["news"], "unread": true})");
    QCOMPARE(body.toJson(), expected);

    // Reading the written body back must restore every member, including the empty description.
    const LinkdingPostLink read = LinkdingPostLink::fromJson(body.toJson());
    QCOMPARE(read.url, body.url);
    QCOMPARE(read.title, body.title);
    QCOMPARE(read.description, body.description);
    QCOMPARE(read.tagNames, body.tagNames);
    QCOMPARE(read.unread, body.unread);
}

void TestLinkdingPostLink::builtFromPostLinkAndLink()
{
    // A Link with no title and an empty tag name, so the expected body must lack title and keep
    // only "news".
    const Link link {
        .id = QStringLiteral("42"),
        .url = QStringLiteral("https://example.org/page"),
        .title = std::nullopt,
        .description = QStringLiteral("About"),
        .tags = { QStringLiteral("news"), QStringLiteral("") },
        .isPrivate = true,
        .created = utc("2024-03-01T10:15:30.123Z"),
        .previewImageUrl = QUrl(QStringLiteral("https://example.org/preview.png")),
        .unread = true,
    };
    // No id, privacy flag, date or preview image reaches the body.
    const QJsonObject expected = object(
        R"({"url": "https://example.org/page", "description": "About", "tag_names": ["news"], "unread": true})");
    QCOMPARE(LinkdingPostLink::fromLink(link).toJson(), expected);
    // The route through PostLink must give the same body as building from the Link directly.
    QCOMPARE(LinkdingPostLink::fromPostLink(PostLink::fromLink(link)).toJson(), expected);

    // A bookmark's URL goes back as the server's text, which a URL parser would rewrite or refuse;
    // a new bookmark's URL is sent as the text typed.
    for (const QString &text :
        { QStringLiteral("https://café.example/é?a=%7E"), QStringLiteral("https://example.org:99999/x") }) {
        // A copy of the shared Link with only url replaced, so each loop pass changes nothing
        // else.
        Link stored = link;
        stored.url = text;
        QCOMPARE(LinkdingPostLink::fromLink(stored).toJson().value(QLatin1String("url")).toString(), text);
    }
    PostLink typed = PostLink::fromLink(link);
    // A pipe and lowercase percent escapes that must reach the body byte for byte.
    typed.url = QStringLiteral("https://example.org/a|b%e2%82%ac");
    QCOMPARE(LinkdingPostLink::fromPostLink(typed).url, typed.url);
}

ORVEL_TEST_GUILESS_MAIN(TestLinkdingPostLink)
#include "tst_linkdingpostlink.moc"
