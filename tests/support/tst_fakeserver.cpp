/*
 * Checks FakeServer by sending it real HTTP requests through one QNetworkAccessManager and
 * inspecting the replies. start() builds and sends a request from a Call, collect() waits for the
 * reply and copies into a Result everything a test compares, and send() chains the two. Tests that
 * must read a reply before it finishes, or read a header that Result does not keep, call start()
 * and collect() separately. Each test function makes its own FakeServer, so no bookmark, script,
 * hold or request log carries over between functions or data rows.
 */
#include "FakeServer.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using orvel::test::BookmarkSeed;
using orvel::test::FakeServer;
using orvel::test::ScriptedResponse;

namespace {

// Everything a test reads from one reply, copied out so the reply itself can be deleted; status
// stays empty when no HTTP head arrived, as with a dropped connection.
struct Result {
    // False when collect() gave up after ten seconds; the other fields then hold whatever the
    // unfinished reply had so far.
    bool finished = false;
    std::optional<int> status;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    // The raw Location header, only meaningful when a redirect was not followed.
    QByteArray location;
    // The reply's final URL; it differs from the requested one only when a redirect was followed.
    QUrl url;

    // A body that is not a JSON object yields an empty object, so a missing member reads as
    // undefined rather than failing here.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// How start() sends one request; the defaults give an authorised GET with no body that does not
// follow redirects.
struct Call {
    QByteArray verb = "GET";
    // A null body sends no payload and no Content-Type; any non-null one, even "{}", goes out
    // labelled as JSON.
    QByteArray body {};
    // Sent as "Authorization: Token <value>"; std::nullopt sends no header at all, while an empty
    // string sends "Token " with nothing after it.
    std::optional<QString> token = QStringLiteral("test-token");
    // When false the redirect policy is manual, so a 301 comes back as the reply itself together
    // with its Location header.
    bool followRedirects = false;
};

}

// Each private slot is one test; a slot ending in _data fills the rows QTest runs the matching
// slot once for.
class TestFakeServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagingFollowsNextLinks_data();
    void pagingFollowsNextLinks();
    void listsCanEndEarly();
    void searchFilters_data();
    void searchFilters();
    void listsComeNewestFirst_data();
    void listsComeNewestFirst();
    void pageLinksAsAProxyShowsThem_data();
    void pageLinksAsAProxyShowsThem();
    void searchModes_data();
    void searchModes();
    void trickleAndFillerStretchTheBody();
    void tokenIsChecked_data();
    void tokenIsChecked();
    void createAnswers201AndStores();
    void updateDeleteAndUnknownIds();
    void urlsMatchNormalised_data();
    void urlsMatchNormalised();
    void writesReplaceOrKeepFields_data();
    void writesReplaceOrKeepFields();
    void overLongFieldsAreRefused_data();
    void overLongFieldsAreRefused();
    void newBookmarkGetsScrapedTitle();
    void urlTextIsKeptOrRefused_data();
    void urlTextIsKeptOrRefused();
    void unslashedPathIsRedirected();
    void tolvexAnswersPerUrlUnderPrefix();
    void pagesServeBytesWithType();
    void scriptsAreOneShotOrSticky();
    void holdWaitsForRelease();
    void dropClosesWithoutAnswer();
    void delayPostponesAnswer();
    void requestLogKeepsRawTarget();
    void destructionEndsOpenRequests();

private:
    // Waits until the reply finishes or ten seconds pass, then returns its copied contents.
    Result send(const QUrl &url, const Call &call = {});
    // Returns the reply still running; it must be handed to collect() or aborted and deleted by
    // the caller.
    QNetworkReply *start(const QUrl &url, const Call &call = {});
    static Result collect(QNetworkReply *reply);

    // Shared by every test function and data row; each reply it makes is released through
    // collect() or by the test itself.
    QNetworkAccessManager m_nam;
};

QNetworkReply *TestFakeServer::start(const QUrl &url, const Call &call)
{
    QNetworkRequest request(url);
    // NoLessSafeRedirectPolicy follows a redirect unless it leads from https to http;
    // ManualRedirectPolicy hands every 3xx back untouched.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        call.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    if (call.token)
        request.setRawHeader("Authorization", "Token " + call.token->toUtf8());
    // Content-Type is set only when a body goes out, so GET requests logged by the server carry
    // none, while the POST in requestLogKeepsRawTarget shows application/json.
    if (!call.body.isNull())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // sendCustomRequest accepts any verb, so PATCH, PUT and DELETE take the same path as GET and
    // POST; the overload without data sends no body at all.
    return call.body.isNull() ? m_nam.sendCustomRequest(request, call.verb)
                              : m_nam.sendCustomRequest(request, call.verb, call.body);
}

Result TestFakeServer::collect(QNetworkReply *reply)
{
    Result result;
    // qWaitFor keeps the event loop running, which the reply needs to make progress; after 10000
    // ms it returns false and the reply is read as it stands.
    result.finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An invalid status attribute means no response head was parsed, as when the server closes the
    // connection without answering.
    if (status.isValid())
        result.status = status.toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    result.location = reply->rawHeader("Location");
    result.url = reply->url();
    // The Result holds copies of everything a test reads, so the reply can go; deleteLater frees
    // it once control returns to the event loop.
    reply->deleteLater();
    return result;
}

Result TestFakeServer::send(const QUrl &url, const Call &call)
{
    return collect(start(url, call));
}

// Both rows run the same walk; the prefix row shows that next and previous links keep the path the
// endpoint sits under.
void TestFakeServer::pagingFollowsNextLinks_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::newRow("at the root") << QString();
    QTest::newRow("under a prefix") << QStringLiteral("/linkding");
}

// Five bookmarks in pages of two: the next links lead through all of them, newest first, and stay
// on the server, under its prefix, with the other query pairs kept.
void TestFakeServer::pagingFollowsNextLinks()
{
    QFETCH(QString, prefix);
    FakeServer server;
    server.setLinkdingPrefix(prefix);
    for (int i = 1; i <= 5; ++i)
        server.addBookmark(
            { .url = QStringLiteral("https://example.org/%1").arg(i), .title = QStringLiteral("B%1").arg(i) });

    // With an empty q and limit=2, five bookmarks give three pages holding 2, 2 and 1 records.
    QUrl next(server.linkdingEndpoint() + QStringLiteral("/api/bookmarks/?q=&limit=2"));
    QStringList titles;
    QList<QJsonValue> previousLinks;
    // The walk stops when a page's next is JSON null, which becomes an invalid QUrl.
    while (next.isValid()) {
        const Result page = send(next);
        QCOMPARE(page.status, 200);
        const QJsonObject json = page.json();
        // count is the size of the whole list on every page, not the number of records on that
        // page.
        QCOMPARE(json.value(QLatin1String("count")).toInt(), 5);
        for (const QJsonValue &record : json.value(QLatin1String("results")).toArray())
            titles.append(record.toObject().value(QLatin1String("title")).toString());
        previousLinks.append(json.value(QLatin1String("previous")));
        const QJsonValue link = json.value(QLatin1String("next"));
        // Each next link must stay under linkdingEndpoint(), prefix included, and keep the q= pair
        // ahead of the paging pairs.
        QVERIFY(link.isNull()
            || link.toString().startsWith(server.linkdingEndpoint() + QStringLiteral("/api/bookmarks/?q=&")));
        next = link.isNull() ? QUrl() : QUrl(link.toString());
        // Fails the walk as soon as more than five titles arrive, so next links that loop end the
        // test instead of running forever.
        QVERIFY(titles.size() <= 5);
    }
    // Newest first: B5 was added last, so it leads.
    QCOMPARE(titles, (QStringList { "B5", "B4", "B3", "B2", "B1" }));
    // Page one has no previous; page two points back to offset 0 written with no offset pair at
    // all, page three to offset 2.
    QVERIFY(previousLinks[0].isNull());
    QCOMPARE(previousLinks[1].toString(), server.linkdingEndpoint() + QStringLiteral("/api/bookmarks/?q=&limit=2"));
    QCOMPARE(
        previousLinks[2].toString(), server.linkdingEndpoint() + QStringLiteral("/api/bookmarks/?q=&limit=2&offset=2"));

    // Without a limit a page holds up to 100.
    for (int i = 6; i <= 120; ++i)
        server.addBookmark({ .url = QStringLiteral("https://example.org/%1").arg(i) });
    // 120 bookmarks and no limit: the first page holds 100, and its next link spells out limit=100
    // together with offset=100.
    const QJsonObject first = send(QUrl(server.linkdingEndpoint() + QStringLiteral("/api/bookmarks/"))).json();
    QCOMPARE(first.value(QLatin1String("results")).toArray().size(), 100);
    QCOMPARE(first.value(QLatin1String("next")).toString(),
        server.linkdingEndpoint() + QStringLiteral("/api/bookmarks/?limit=100&offset=100"));
}

// A server that stops early: the page that reaches the end has no next link, and every page still
// counts the whole list.
void TestFakeServer::listsCanEndEarly()
{
    FakeServer server;
    for (int i = 1; i <= 5; ++i)
        server.addBookmark({ .url = QStringLiteral("https://example.org/%1").arg(i) });
    server.addTag(QStringLiteral("news"));
    server.addTag(QStringLiteral("tech"));
    // Only three records are served in all while count still says 5: the first page of two is
    // full, the second holds the single record left and has no next link.
    server.setListsEndAfter(3);

    const QJsonObject first = send(QUrl(server.linkdingEndpoint() + QStringLiteral("/api/bookmarks/?limit=2"))).json();
    QCOMPARE(first.value(QLatin1String("results")).toArray().size(), 2);
    QCOMPARE(first.value(QLatin1String("count")).toInt(), 5);
    const QJsonObject last = send(QUrl(first.value(QLatin1String("next")).toString())).json();
    QCOMPARE(last.value(QLatin1String("results")).toArray().size(), 1);
    QCOMPARE(last.value(QLatin1String("count")).toInt(), 5);
    QVERIFY(last.value(QLatin1String("next")).isNull());
    // The two tags fit under the limit of three, so the tag list comes back whole.
    const QJsonObject tags = send(QUrl(server.linkdingEndpoint() + QStringLiteral("/api/tags/"))).json();
    QCOMPARE(tags.value(QLatin1String("results")).toArray().size(), 2);

    // nullopt lifts the limit on the same server, and all five bookmarks are listed again.
    server.setListsEndAfter(std::nullopt);
    const QJsonObject whole = send(QUrl(server.linkdingEndpoint() + QStringLiteral("/api/bookmarks/"))).json();
    QCOMPARE(whole.value(QLatin1String("results")).toArray().size(), 5);
}

// Expected titles are in list order, newest first, over the five bookmarks seeded in
// searchFilters; "news archived" appears in no row, so archived bookmarks stay out of every list.
void TestFakeServer::searchFilters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");
    // An empty q and no q at all both list every bookmark that is not archived.
    QTest::newRow("empty q") << QStringLiteral("q=") << QStringList { "unread", "both", "tech", "news web" };
    QTest::newRow("no q") << QString() << QStringList { "unread", "both", "tech", "news web" };
    QTest::newRow("one tag") << QStringLiteral("q=%23news") << QStringList { "both", "news web" };
    // A plus in the query decodes to a space, giving two tag terms that a bookmark must both
    // carry.
    QTest::newRow("tags joined by plus") << QStringLiteral("q=%23news+%23tech") << QStringList { "both" };
    QTest::newRow("tag in other case") << QStringLiteral("q=%23NEWS") << QStringList { "both", "news web" };
    // The trailing plus leaves an empty last term, which filters nothing away.
    QTest::newRow("tag and an empty last term") << QStringLiteral("q=%23news+") << QStringList { "both", "news web" };
    // Two plain words: "web" matches the title and "view" the description "a VIEW of things",
    // without regard to case.
    QTest::newRow("tag and words with encoded space")
        << QStringLiteral("q=%23news+web%20view") << QStringList { "news web" };
    // Either spelling of "!unread" keeps unread bookmarks only; "news archived" is unread too but
    // archived, so it stays out.
    QTest::newRow("unread, literal bang") << QStringLiteral("q=!unread&limit=100") << QStringList { "unread" };
    QTest::newRow("unread, encoded bang") << QStringLiteral("q=%21unread") << QStringList { "unread" };
    // A plain word also matches text inside the bookmark's URL.
    QTest::newRow("word in url") << QStringLiteral("q=tech.example") << QStringList { "tech" };
    // "TECH" as a bare word finds only the bookmark with "tech" in its title and URL; "both"
    // carries the tag but has no such word, so it is not found.
    QTest::newRow("word names a tag: found only as #tag") << QStringLiteral("q=TECH") << QStringList { "tech" };
    // Tag terms ignore case, so "#TECH" finds both bookmarks tagged tech.
    QTest::newRow("#tag in any case") << QStringLiteral("q=%23TECH") << QStringList { "both", "tech" };
    // "!untagged" keeps bookmarks with no tags at all, here only "unread".
    QTest::newRow("untagged") << QStringLiteral("q=!untagged") << QStringList { "unread" };
    QTest::newRow("nothing matches") << QStringLiteral("q=%23missing") << QStringList {};
}

void TestFakeServer::searchFilters()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    FakeServer server;
    server.addBookmark({ .url = QStringLiteral("https://a.example/"),
        .title = QStringLiteral("news web"),
        .description = QStringLiteral("a VIEW of things"),
        .tags = { "news" } });
    server.addBookmark(
        { .url = QStringLiteral("https://tech.example/"), .title = QStringLiteral("tech"), .tags = { "tech" } });
    server.addBookmark(
        { .url = QStringLiteral("https://c.example/"), .title = QStringLiteral("both"), .tags = { "tech", "news" } });
    server.addBookmark(
        { .url = QStringLiteral("https://d.example/"), .title = QStringLiteral("unread"), .unread = true });
    server.addBookmark({ .url = QStringLiteral("https://e.example/"),
        .title = QStringLiteral("news archived"),
        .tags = { "news" },
        .unread = true,
        .archived = true });

    const Result result = send(server.url(QStringLiteral("/api/bookmarks/?") + query));
    QCOMPARE(result.status, 200);
    QStringList found;
    for (const QJsonValue &record : result.json().value(QLatin1String("results")).toArray())
        found.append(record.toObject().value(QLatin1String("title")).toString());
    QCOMPARE(found, titles);
    // count must equal the number of filtered results, not the size of the whole store.
    QCOMPARE(result.json().value(QLatin1String("count")).toInt(), titles.size());
}

void TestFakeServer::listsComeNewestFirst_data()
{
    // Seeded in the order given, each "title@date" ("title@" for a seed dated now); the list's
    // titles, all of them and those tagged.
    QTest::addColumn<QStringList>("seeds");
    QTest::addColumn<QStringList>("titles");

    // With every seed dated now, the last one seeded lists first.
    QTest::newRow("dated now: the last seeded first")
        << QStringList { "a@", "b@", "c@" } << QStringList { "c", "b", "a" };
    QTest::newRow("by date, whatever the seeding order") << QStringList { "mid@2024-03-01T10:00:00.000000Z",
        "new@2024-05-01T10:00:00.000000Z", "old@2023-01-01T10:00:00.000000Z" }
                                                         << QStringList { "new", "mid", "old" };
    // On equal dates the higher id, that is the bookmark seeded later, comes first.
    QTest::newRow("equal dates: higher id first") << QStringList { "first@2024-03-01T10:00:00.000000Z",
        "second@2024-03-01T10:00:00.000000Z" } << QStringList { "second", "first" };
    // Dates that differ only in the sixth fractional digit still sort apart.
    QTest::newRow("microseconds count") << QStringList { "later@2024-03-01T10:00:00.000002Z",
        "earlier@2024-03-01T10:00:00.000001Z" }
                                        << QStringList { "later", "earlier" };
    // Dates are compared as instants: "utc" at 10:30 UTC is half an hour newer than "east", so it
    // leads.
    QTest::newRow("offsets count") << QStringList { "utc@2024-03-01T10:30:00Z", "east@2024-03-01T12:00:00+02:00" }
                                   // 10:00 UTC
                                   << QStringList { "utc", "east" };
    // A date that cannot be read sorts after every readable one.
    QTest::newRow("an unreadable date last")
        << QStringList { "bad@yesterday", "dated@2020-01-01T00:00:00Z" } << QStringList { "dated", "bad" };
    // A date in the future sorts ahead of a bookmark dated now.
    QTest::newRow("now before a date to come")
        << QStringList { "future@2999-01-01T00:00:00Z", "now@" } << QStringList { "future", "now" };
}

// Every list, filtered or not, comes newest first; a create comes first, a create for a bookmarked
// URL keeps that bookmark's place.
void TestFakeServer::listsComeNewestFirst()
{
    QFETCH(QStringList, seeds);
    QFETCH(QStringList, titles);
    FakeServer server;
    for (const QString &seed : seeds) {
        // Section 0 is the title and section 1 the date text, which is empty for a seed such as
        // "a@".
        const QString title = seed.section(QLatin1Char('@'), 0, 0);
        server.addBookmark({ .url = QStringLiteral("https://example.org/") + title,
            .title = title,
            .tags = { "all" },
            .dateAdded = seed.section(QLatin1Char('@'), 1) });
    }
    // Collects the titles of one list request in the order the server gave them.
    const auto listed = [&](const QString &query) {
        QStringList found;
        for (const QJsonValue &record : send(server.url(QStringLiteral("/api/bookmarks/?") + query))
                                            .json()
                                            .value(QLatin1String("results"))
                                            .toArray())
            found.append(record.toObject().value(QLatin1String("title")).toString());
        return found;
    };
    QCOMPARE(listed(QString()), titles);
    // The tag filter with limit=1 and offset=1 must page through the same order, giving just the
    // second title.
    QCOMPARE(listed(QStringLiteral("q=%23all&limit=1&offset=1")), titles.mid(1, 1));

    // With titles c, b, a, the URL of "a" is posted again; the tagged list must still read c, b,
    // a, so the re-post did not move it forward.
    const QString oldest = titles.constLast();
    const Result readded = send(server.url(QStringLiteral("/api/bookmarks/")),
        { .verb = "POST",
            .body = QStringLiteral(R"({"url":"https://example.org/%1","title":"%1","tag_names":["all"]})")
                        .arg(oldest)
                        .toUtf8() });
    QCOMPARE(readded.status, 201);
    QCOMPARE(listed(QStringLiteral("q=%23all")), titles);

    // Created without tags, so this bookmark shows only in the unfiltered list.
    const Result created = send(server.url(QStringLiteral("/api/bookmarks/")),
        { .verb = "POST", .body = R"({"url":"https://example.org/created","title":"created"})" });
    QCOMPARE(created.status, 201);
    QStringList withCreated = titles;
    // Only a date to come is newer than a bookmark made now.
    withCreated.insert(titles.constFirst() == QLatin1String("future") ? 1 : 0, QStringLiteral("created"));
    QCOMPARE(listed(QString()), withCreated);
}

void TestFakeServer::pageLinksAsAProxyShowsThem_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expectedNext"); // "SELF" stands for the server's own base URL

    // No page-link base: links start from the server's own base URL and keep the prefix.
    QTest::newRow("as requested") << QStringLiteral("/linkding") << QString()
                                  << QStringLiteral("SELF/linkding/api/bookmarks/?limit=2&offset=2");
    // A page-link base supplies the scheme and host in place of the server's own.
    QTest::newRow("behind a TLS proxy") << QString() << QStringLiteral("https://bookmarks.example")
                                        << QStringLiteral("https://bookmarks.example/api/bookmarks/?limit=2&offset=2");
    // The base replaces the prefix too: the link has no /linkding, though the request went through
    // it.
    QTest::newRow("host rewritten, prefix stripped")
        << QStringLiteral("/linkding") << QStringLiteral("http://linkding.internal:9090")
        << QStringLiteral("http://linkding.internal:9090/api/bookmarks/?limit=2&offset=2");
}

// Next links are built from what the server saw: the Host header as sent, or a proxy's view.
void TestFakeServer::pageLinksAsAProxyShowsThem()
{
    QFETCH(QString, prefix);
    QFETCH(QString, base);
    QFETCH(QString, expectedNext);
    FakeServer server;
    server.setLinkdingPrefix(prefix);
    server.setPageLinkBase(base);
    for (int i = 1; i <= 5; ++i)
        server.addBookmark({ .url = QStringLiteral("https://example.org/%1").arg(i) });

    const QJsonObject page = send(QUrl(server.linkdingEndpoint() + QStringLiteral("/api/bookmarks/?limit=2"))).json();
    // SELF is filled in here because the server's base URL is known only once the server exists;
    // expectedNext is QFETCH's local copy, so replacing in it changes no data row.
    QCOMPARE(page.value(QLatin1String("next")).toString(),
        expectedNext.replace(QLatin1String("SELF"), server.baseUrl().toString()));
}

// Four seeds, newest first "(seed", "seed or Tom", "Tom", "seed"; the first two carry no tag, the
// last two the tag garden.
void TestFakeServer::searchModes_data()
{
    QTest::addColumn<QString>("q");
    QTest::addColumn<QStringList>("modern");
    QTest::addColumn<QStringList>("legacy");

    // Modern: either word matches, so every title holding "seed" or "Tom", "(seed" included;
    // legacy takes "or" as a third word, and only "seed or Tom" has all three.
    QTest::newRow("or") << QStringLiteral("seed or Tom") << QStringList { "(seed", "seed or Tom", "Tom", "seed" }
                        << QStringList { "seed or Tom" };
    // Read as (#garden seed) or Tom: both garden bookmarks, plus "seed or Tom" through "Tom";
    // legacy wants a word "or" on a garden bookmark and finds none.
    QTest::newRow("and binds tighter than or")
        << QStringLiteral("#garden seed or Tom") << QStringList { "seed or Tom", "Tom", "seed" } << QStringList {};
    // Grouped, #garden applies to both alternatives, leaving only the two garden bookmarks.
    QTest::newRow("parentheses group") << QStringLiteral("#garden (seed or Tom)") << QStringList { "Tom", "seed" }
                                       << QStringList {};
    // "not seed" removes "seed" from the garden bookmarks, leaving "Tom"; legacy looks for a word
    // "not" and finds nothing.
    QTest::newRow("not") << QStringLiteral("#garden not seed") << QStringList { "Tom" } << QStringList {};
    // Upper-case operators still work: every title holding "seed" matches, while "Tom" is excluded
    // by NOT #garden; legacy finds no title holding "and".
    QTest::newRow("operators in any case") << QStringLiteral("seed OR Tom AND NOT #garden")
                                           << QStringList { "(seed", "seed or Tom", "seed" } << QStringList {};
    // A lone "(" makes the modern query match nothing; legacy takes "(seed" as a word and finds
    // that one title.
    QTest::newRow("unbalanced parenthesis") << QStringLiteral("(seed") << QStringList {} << QStringList { "(seed" };
    // Quotes make "or Tom" one phrase, matched only where it appears in that order; legacy keeps
    // the quote marks in its words and matches nothing.
    QTest::newRow("quoted phrase") << QStringLiteral("\"or Tom\"") << QStringList { "seed or Tom" } << QStringList {};
    // With no operator between them, two words must both match, in either mode.
    QTest::newRow("neighbours are ANDed")
        << QStringLiteral("seed Tom") << QStringList { "seed or Tom" } << QStringList { "seed or Tom" };
}

// The modern search reads operators, the legacy one takes every word as a term.
void TestFakeServer::searchModes()
{
    QFETCH(QString, q);
    QFETCH(QStringList, modern);
    QFETCH(QStringList, legacy);
    FakeServer server;
    server.addBookmark(
        { .url = QStringLiteral("https://a.example/"), .title = QStringLiteral("seed"), .tags = { "garden" } });
    server.addBookmark(
        { .url = QStringLiteral("https://b.example/"), .title = QStringLiteral("Tom"), .tags = { "garden" } });
    server.addBookmark({ .url = QStringLiteral("https://c.example/"), .title = QStringLiteral("seed or Tom") });
    server.addBookmark({ .url = QStringLiteral("https://d.example/"), .title = QStringLiteral("(seed") });

    const auto titles = [&] {
        // q is percent-encoded whole, so "#", "(", quotes and spaces arrive as text of the q
        // value, not as URL syntax.
        const QUrl url
            = server.url(QStringLiteral("/api/bookmarks/?q=") + QString::fromLatin1(QUrl::toPercentEncoding(q)));
        QStringList found;
        for (const QJsonValue &record : send(url).json().value(QLatin1String("results")).toArray())
            found.append(record.toObject().value(QLatin1String("title")).toString());
        return found;
    };
    QCOMPARE(titles(), modern);
    // Same server and seeds; only the search mode differs between the two comparisons.
    server.setLegacySearch(true);
    QCOMPARE(titles(), legacy);
}

// Filler makes a body bigger than the test holds; a trickle sends the head and then the body
// byte by byte.
void TestFakeServer::trickleAndFillerStretchTheBody()
{
    FakeServer server;
    // 3 MiB of filler after a two-byte body gives 3145730 bytes in all.
    server.script("GET", "/big", ScriptedResponse { .status = 200, .body = "{}", .fillerBytes = 3 * 1024 * 1024 });
    const Result big = send(server.url(QStringLiteral("/big")));
    QCOMPARE(big.status, 200);
    QCOMPARE(big.body.size(), 2 + 3 * 1024 * 1024);
    // The space count equals fillerBytes exactly while "{}" holds none, so the filler is all
    // spaces and follows the body.
    QVERIFY(big.body.startsWith("{} "));
    QCOMPARE(big.body.count(' '), 3 * 1024 * 1024);

    // At 10 ms per byte the three bytes arrive well inside collect()'s ten seconds and join up
    // unchanged.
    server.script(
        "GET", "/trickle", ScriptedResponse { .status = 200, .body = "abc", .trickle = std::chrono::milliseconds(10) });
    QCOMPARE(send(server.url(QStringLiteral("/trickle"))).body, QByteArray("abc"));

    // A slow trickle: the head is there long before the body.
    server.script("GET", "/slow", ScriptedResponse { .status = 200, .body = "abc", .trickle = std::chrono::hours(1) });
    // start(), not send(): at an hour per byte this reply would not finish within any test.
    QNetworkReply *slow = start(server.url(QStringLiteral("/slow")));
    // Once a status is readable the head has arrived, and Content-Length already announces all
    // three bytes.
    QTRY_VERIFY_WITH_TIMEOUT(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(), 10000);
    QCOMPARE(slow->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 3);
    QVERIFY(!slow->isFinished());
    // Aborted rather than waited for; deleteLater then frees the ended reply.
    slow->abort();
    slow->deleteLater();
}

void TestFakeServer::tokenIsChecked_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<int>("status");
    // An empty optional sends no Authorization header at all.
    const std::optional<QString> none;
    QTest::newRow("list, no header") << "/api/bookmarks/" << QByteArray("GET") << none << 401;
    QTest::newRow("list, wrong token") << "/api/bookmarks/" << QByteArray("GET") << std::optional<QString>("wrong")
                                       << 401;
    // An empty token goes out as "Token " and is refused like a wrong one.
    QTest::newRow("list, empty token") << "/api/bookmarks/" << QByteArray("GET") << std::optional<QString>("") << 401;
    QTest::newRow("list, right token") << "/api/bookmarks/" << QByteArray("GET") << std::optional<QString>("s3cret")
                                       << 200;
    QTest::newRow("tags, wrong token") << "/api/tags/" << QByteArray("GET") << std::optional<QString>("wrong") << 401;
    QTest::newRow("delete, wrong token") << "/api/bookmarks/1/" << QByteArray("DELETE") << std::optional<QString>("x")
                                         << 401;
    // The token is checked before the id is looked up, so a wrong token gets 401 whether or not
    // the id exists.
    QTest::newRow("unknown id, wrong token")
        << "/api/bookmarks/99/" << QByteArray("GET") << std::optional<QString>("x") << 401;
    QTest::newRow("unknown id, right token")
        << "/api/bookmarks/99/" << QByteArray("GET") << std::optional<QString>("s3cret") << 404;
    // A right token on a path that does not accept the method gets 405.
    QTest::newRow("tags, wrong method") << "/api/tags/" << QByteArray("POST") << std::optional<QString>("s3cret")
                                        << 405;
}

void TestFakeServer::tokenIsChecked()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, verb);
    QFETCH(std::optional<QString>, token);
    QFETCH(int, status);
    FakeServer server;
    server.setToken(QStringLiteral("s3cret"));
    server.addBookmark({ .url = QStringLiteral("https://a.example/") });

    const Result result = send(server.url(path), { .verb = verb, .token = token });
    QCOMPARE(result.status, status);
    // Every refusal for the token carries this same detail body.
    if (status == 401)
        QCOMPARE(result.body, QByteArray(R"({"detail":"Invalid token."})"));
    // Whatever the answer, the seeded bookmark is still there, so the refused DELETE removed
    // nothing.
    QCOMPARE(server.bookmarks().size(), 1);
}

// A create answers 201 with the whole stored record; the same URL again updates that bookmark.
void TestFakeServer::createAnswers201AndStores()
{
    FakeServer server;
    // tag_names holds an empty name, which must be dropped from both the record and the tag store.
    const QByteArray body = R"({"url":"https://a.example/x","title":"X","tag_names":["news",""],"unread":true})";
    const Result created = send(server.url(QStringLiteral("/api/bookmarks/")), { .verb = "POST", .body = body });
    QCOMPARE(created.status, 201);
    const QJsonObject record = created.json();
    QVERIFY(record.value(QLatin1String("id")).isDouble());
    QCOMPARE(record.value(QLatin1String("url")).toString(), QStringLiteral("https://a.example/x"));
    QCOMPARE(record.value(QLatin1String("title")).toString(), QStringLiteral("X"));
    QCOMPARE(record.value(QLatin1String("tag_names")).toArray(), QJsonArray { QStringLiteral("news") });
    QCOMPARE(record.value(QLatin1String("unread")).toBool(), true);
    QVERIFY(record.value(QLatin1String("date_added")).isString());
    // website_title must be present as a key, whatever its value.
    QVERIFY(record.contains(QLatin1String("website_title")));
    // The answer to a create is exactly the record the server keeps.
    QCOMPARE(server.bookmarks(), QList<QJsonObject> { record });
    QCOMPARE(server.tags().size(), 1);
    QCOMPARE(server.tags()[0].value(QLatin1String("name")).toString(), QStringLiteral("news"));

    // Same URL with a new title: the id stays, there is still one bookmark, and the title is
    // replaced.
    const Result again = send(server.url(QStringLiteral("/api/bookmarks/")),
        { .verb = "POST", .body = R"({"url":"https://a.example/x","title":"Y"})" });
    QCOMPARE(again.status, 201);
    QCOMPARE(again.json().value(QLatin1String("id")), record.value(QLatin1String("id")));
    QCOMPARE(server.bookmarks().size(), 1);
    QCOMPARE(server.bookmarks()[0].value(QLatin1String("title")).toString(), QStringLiteral("Y"));

    // A body without url is refused with 400 and stores nothing.
    const Result invalid
        = send(server.url(QStringLiteral("/api/bookmarks/")), { .verb = "POST", .body = R"({"title":"no url"})" });
    QCOMPARE(invalid.status, 400);
    QCOMPARE(server.bookmarks().size(), 1);
}

void TestFakeServer::updateDeleteAndUnknownIds()
{
    FakeServer server;
    // addBookmark returns the stored record, whose id is read back as a qint64.
    const qint64 id = server.addBookmark({ .url = QStringLiteral("https://a.example/"), .unread = true })
                          .value(QLatin1String("id"))
                          .toInteger();
    const QString item = QStringLiteral("/api/bookmarks/%1/").arg(id);

    const Result patched = send(server.url(item), { .verb = "PATCH", .body = R"({"unread":false})" });
    QCOMPARE(patched.status, 200);
    QCOMPARE(server.bookmark(id)->value(QLatin1String("unread")).toBool(), false);

    const Result put = send(server.url(item), { .verb = "PUT", .body = R"({"url":"https://b.example/","title":"B"})" });
    QCOMPARE(put.status, 200);
    QCOMPARE(server.bookmark(id)->value(QLatin1String("url")).toString(), QStringLiteral("https://b.example/"));

    // A delete answers 204 with an empty body and removes the record.
    const Result deleted = send(server.url(item), { .verb = "DELETE" });
    QCOMPARE(deleted.status, 204);
    QVERIFY(deleted.body.isEmpty());
    QVERIFY(server.bookmarks().isEmpty());

    // Two unknown ids: the just deleted bookmark's number, and a text that is not a number at all;
    // every verb gets the same 404 body for both.
    for (const QString &unknown : { item, QStringLiteral("/api/bookmarks/4D2A1F0C-0000-4000-8000-000000000000/") }) {
        for (const QByteArray verb : { "GET", "PUT", "DELETE" }) {
            const Result missing
                = send(server.url(unknown), { .verb = verb, .body = verb == "PUT" ? QByteArray("{}") : QByteArray() });
            QCOMPARE(missing.status, 404);
            QCOMPARE(missing.body, QByteArray(R"({"detail":"Not found."})"));
        }
    }
}

void TestFakeServer::urlsMatchNormalised_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same text") << "https://a.example/x"
                               << "https://a.example/x" << true;
    // Scheme and host compare without regard to case.
    QTest::newRow("scheme and host case") << "HTTPS://A.Example/x"
                                          << "https://a.example/x" << true;
    // A trailing slash on the path is ignored.
    QTest::newRow("trailing slash") << "https://a.example/x/"
                                    << "https://a.example/x" << true;
    // Query pairs match in any order.
    QTest::newRow("query order") << "https://a.example/x?b=2&a=1"
                                 << "https://a.example/x?a=1&b=2" << true;
    // Path case matters.
    QTest::newRow("path case") << "https://a.example/X"
                               << "https://a.example/x" << false;
    // Escapes compare as written: "%7E" does not match "~".
    QTest::newRow("escape against letter") << "https://a.example/%7Ex"
                                           << "https://a.example/~x" << false;
    QTest::newRow("escape against raw text")
        << "https://a.example/caf%C3%A9" << QString::fromUtf8("https://a.example/café") << false;
    // An internationalised host does not match its punycode form.
    QTest::newRow("IDN against punycode")
        << QString::fromUtf8("https://bücher.example/") << "https://xn--bcher-kva.example/" << false;
    // Host case is ignored even in a host with non-ASCII labels.
    QTest::newRow("IDN host case") << QString::fromUtf8("https://例え.JP/x") << QString::fromUtf8("https://例え.jp/x")
                                   << true;
    // Escapes differing only in the case of their hex digits do not match.
    QTest::newRow("lower-case escapes against upper-case") << "https://a.example/%e2%82%ac"
                                                           << "https://a.example/%E2%82%AC" << false;
    // A raw character does not match its own escape.
    QTest::newRow("character against its escape") << "https://a.example/a|b"
                                                  << "https://a.example/a%7Cb" << false;
    // Characters a URL parser would escape still match when both sides hold the same raw text.
    QTest::newRow("characters a URL parser escapes") << "https://a.example/a|b{c}^d`e"
                                                     << "https://a.example/a|b{c}^d`e" << true;
}

// The check finds a stored bookmark, and a create updates it, exactly when the normalised URLs agree.
void TestFakeServer::urlsMatchNormalised()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, matches);
    FakeServer server;
    // The scraped title is set for the asked URL, so the check's metadata holds a title whether or
    // not a bookmark matches.
    server.setScrapedTitle(asked, QStringLiteral("Scraped"));
    const QJsonValue id
        = server.addBookmark({ .url = stored, .title = QStringLiteral("Stored") }).value(QLatin1String("id"));

    // toPercentEncoding yields only ASCII, so fromLatin1 takes it over unchanged and the asked URL
    // arrives as one url value.
    const QByteArray query = "?url=" + QUrl::toPercentEncoding(asked);
    const Result check = send(server.url(QStringLiteral("/api/bookmarks/check/") + QString::fromLatin1(query)));
    QCOMPARE(check.status, 200);
    const QJsonObject answer = check.json();
    // bookmark is an object exactly when the stored URL matches; otherwise it is not an object.
    QCOMPARE(answer.value(QLatin1String("bookmark")).isObject(), matches);
    if (matches)
        QCOMPARE(answer.value(QLatin1String("bookmark")).toObject().value(QLatin1String("id")), id);
    QCOMPARE(answer.value(QLatin1String("metadata")).toObject().value(QLatin1String("title")).toString(),
        QStringLiteral("Scraped"));
    // auto_tags must be an array in every row.
    QVERIFY(answer.value(QLatin1String("auto_tags")).isArray());

    const QJsonObject body { { QLatin1String("url"), asked } };
    const Result created = send(server.url(QStringLiteral("/api/bookmarks/")),
        { .verb = "POST", .body = QJsonDocument(body).toJson(QJsonDocument::Compact) });
    QCOMPARE(created.status, 201);
    // A match makes the create update the stored bookmark and keep its id; no match adds a second
    // bookmark.
    QCOMPARE(created.json().value(QLatin1String("id")) == id, matches);
    QCOMPARE(server.bookmarks().size(), matches ? 1 : 2);
}

void TestFakeServer::writesReplaceOrKeepFields_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("expected");
    // partial sets only url, title and tags; "Two Words" becomes "Two-Words", "a,b" splits into
    // two tags and the empty name is dropped.
    const QByteArray partial = R"({"url":"https://a.example/x","title":"New","tag_names":["Two Words","a,b",""]})";
    const QJsonArray normalizedTags { QStringLiteral("Two-Words"), QStringLiteral("a"), QStringLiteral("b") };
    // A create of a stored URL and a PUT take what the request leaves out as empty; the archive
    // flag is not theirs to change.
    const QJsonObject replaced { { QLatin1String("title"), QStringLiteral("New") },
        { QLatin1String("description"), QString() }, { QLatin1String("notes"), QString() },
        { QLatin1String("shared"), false }, { QLatin1String("unread"), false }, { QLatin1String("is_archived"), true },
        { QLatin1String("tag_names"), normalizedTags } };
    // The seeded URL is posted again, so this create rewrites the existing record.
    QTest::newRow("create of a stored URL") << QByteArray("POST") << partial << replaced;
    QTest::newRow("PUT") << QByteArray("PUT") << partial << replaced;
    // PATCH changes only the members it names, title and tags; description, notes, shared and
    // unread keep the seed's values.
    QTest::newRow("PATCH") << QByteArray("PATCH") << partial
                           << QJsonObject { { QLatin1String("title"), QStringLiteral("New") },
                                  { QLatin1String("description"), QStringLiteral("Old text") },
                                  { QLatin1String("notes"), QStringLiteral("My notes") },
                                  { QLatin1String("shared"), true }, { QLatin1String("unread"), true },
                                  { QLatin1String("is_archived"), true },
                                  { QLatin1String("tag_names"), normalizedTags } };
    // Again a create of the seeded URL: the members it names are taken, and the title and tags it
    // leaves out come back empty.
    QTest::newRow("create keeps given members")
        << QByteArray("POST") << QByteArray(R"({"url":"https://a.example/x","notes":"N","shared":true,"unread":true})")
        << QJsonObject { { QLatin1String("title"), QString() }, { QLatin1String("notes"), QStringLiteral("N") },
               { QLatin1String("shared"), true }, { QLatin1String("unread"), true },
               { QLatin1String("tag_names"), QJsonArray() } };
}

void TestFakeServer::writesReplaceOrKeepFields()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, expected);
    FakeServer server;
    QJsonObject seed = server.addBookmark({ .url = QStringLiteral("https://a.example/x"),
        .title = QStringLiteral("Old"),
        .description = QStringLiteral("Old text"),
        .tags = { QStringLiteral("old") },
        .unread = true,
        .dateAdded = QStringLiteral("2024-01-02T03:04:05.000000Z"),
        .shared = true,
        .archived = true });
    // notes is put straight into the returned record before it is stored again.
    seed.insert(QLatin1String("notes"), QStringLiteral("My notes"));
    // The seeded record is removed and the edited one stored raw, so the server holds exactly this
    // record, notes included, under the id read back.
    server.clearBookmarks();
    const qint64 id = server.addRawBookmark(seed).value(QLatin1String("id")).toInteger();

    const QString path
        = verb == "POST" ? QStringLiteral("/api/bookmarks/") : QStringLiteral("/api/bookmarks/%1/").arg(id);
    const Result answer = send(server.url(path), { .verb = verb, .body = body });
    QCOMPARE(answer.status, verb == "POST" ? 201 : 200);
    QCOMPARE(server.bookmarks().size(), 1);
    const QJsonObject record = answer.json();
    // The write's answer must equal the record then stored.
    QCOMPARE(record, *server.bookmark(id));
    // Only the members a row lists are checked; the key name is printed when one differs.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QVERIFY2(record.value(it.key()) == it.value(), qPrintable(it.key()));
    // date_added survives every kind of write unchanged.
    QCOMPARE(record.value(QLatin1String("date_added")).toString(), QStringLiteral("2024-01-02T03:04:05.000000Z"));
}

void TestFakeServer::overLongFieldsAreRefused_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QJsonObject>("refusal");
    const QString url = QStringLiteral("https://a.example/");
    // longUrl is exactly 2048 characters: the 18 of the base URL plus 2030 'u'.
    const QString longUrl = url + QString(2048 - url.size(), QLatin1Char('u'));
    const QJsonObject titleRefusal { { QLatin1String("title"),
        QJsonArray { QStringLiteral("Ensure this field has no more than 512 characters.") } } };
    const QJsonObject urlRefusal { { QLatin1String("url"),
        QJsonArray { QStringLiteral("Ensure this field has no more than 2048 characters.") } } };
    // Each limit is tried with a create and with both kinds of update.
    for (const QByteArray verb : { "POST", "PUT", "PATCH" }) {
        // Exactly 2048 URL characters and 512 title characters pass; an empty refusal marks a row
        // expected to succeed.
        QTest::addRow("%s at the limits", verb.constData())
            << verb << longUrl << QString(512, QLatin1Char('t')) << QJsonObject();
        // Characters, not UTF-16 units: 512 emoji are 1024 units.
        QTest::addRow("%s 512 characters outside the BMP", verb.constData())
            << verb << url << QString::fromUtf8("😀").repeated(512) << QJsonObject();
        // One character over answers 400 with the field's message in a list under the field's
        // name.
        QTest::addRow("%s title too long", verb.constData())
            << verb << url << QString(513, QLatin1Char('t')) << titleRefusal;
        // 2049 characters, one more than the limit.
        QTest::addRow("%s URL too long", verb.constData())
            << verb << longUrl + QLatin1Char('u') << QStringLiteral("T") << urlRefusal;
    }
}

void TestFakeServer::overLongFieldsAreRefused()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QJsonObject, refusal);
    FakeServer server;
    // This bookmark must stay untouched when a write is refused; POST rows go to the list path,
    // the others update it.
    const qint64 id
        = server.addBookmark({ .url = QStringLiteral("https://b.example/"), .title = QStringLiteral("Kept") })
              .value(QLatin1String("id"))
              .toInteger();
    const QJsonObject body { { QLatin1String("url"), url }, { QLatin1String("title"), title } };
    const QString path
        = verb == "POST" ? QStringLiteral("/api/bookmarks/") : QStringLiteral("/api/bookmarks/%1/").arg(id);
    const Result answer
        = send(server.url(path), { .verb = verb, .body = QJsonDocument(body).toJson(QJsonDocument::Compact) });
    // Accepted rows check only the status: 201 for a create, 200 for an update.
    if (refusal.isEmpty()) {
        QVERIFY(answer.status == 200 || answer.status == 201);
        return;
    }
    QCOMPARE(answer.status, 400);
    QCOMPARE(answer.json(), refusal);
    QCOMPARE(server.bookmarks().size(), 1);
    QCOMPARE(server.bookmark(id)->value(QLatin1String("title")).toString(), QStringLiteral("Kept"));
}

// A new bookmark without a title gets the page's; one with a title, or a stored one, keeps its own.
void TestFakeServer::newBookmarkGetsScrapedTitle()
{
    FakeServer server;
    // The page title is known only for the URL without a trailing slash.
    server.setScrapedTitle(QStringLiteral("https://a.example/x"), QStringLiteral("Page title"));
    const auto createdTitle = [&](const QByteArray &body) {
        const Result created = send(server.url(QStringLiteral("/api/bookmarks/")), { .verb = "POST", .body = body });
        return created.json().value(QLatin1String("title")).toString();
    };
    // titled has a trailing slash, so it matches the scraped URL after normalisation, yet its own
    // title wins.
    const QByteArray titled = R"({"url":"https://a.example/x/","title":"Mine"})";
    const QByteArray untitled = R"({"url":"https://a.example/x","title":""})";
    const QByteArray stored = R"({"url":"https://a.example/x"})";
    const QByteArray unknownPage = R"({"url":"https://c.example/"})";
    QCOMPARE(createdTitle(titled), QStringLiteral("Mine"));
    // Emptied so the next create makes a new bookmark again.
    server.clearBookmarks();
    // An empty title counts as none, so the page's title is used.
    QCOMPARE(createdTitle(untitled), QStringLiteral("Page title"));
    // The URL is now stored, so this create rewrites it: the missing title becomes empty instead
    // of being scraped again.
    QCOMPARE(createdTitle(stored), QString());
    // A page with no known title leaves a new bookmark's title empty.
    QCOMPARE(createdTitle(unknownPage), QString());
}

void TestFakeServer::urlTextIsKeptOrRefused_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer"); // the body of a refusal

    // Port 99999 is beyond 65535, yet the create is accepted and the text kept as written.
    const QString port = QStringLiteral("https://example.org:99999/x");
    // A non-ASCII host and path, with both "%7E" and "~" in the query, must come back unaltered.
    const QString international = QStringLiteral("https://café.example/é?a=%7E&b=~");
    QTest::newRow("create, port out of range") << QByteArray("POST") << port << 201 << QByteArray();
    QTest::newRow("create, non-ASCII and escapes") << QByteArray("POST") << international << 201 << QByteArray();
    QTest::newRow("update, non-ASCII and escapes") << QByteArray("PUT") << international << 200 << QByteArray();
    // Updating to the URL another bookmark holds is refused with the field's message.
    QTest::newRow("update, another bookmark's URL")
        << QByteArray("PUT") << QStringLiteral("https://taken.example/") << 400
        << QByteArray(R"({"url":["A bookmark with this URL already exists."]})");
    // The server's validator wants a dot in a host name; localhost and addresses pass.
    const QByteArray invalid = R"({"url":["Enter a valid URL."]})";
    for (const QByteArray verb : { "POST", "PATCH" }) {
        QTest::addRow("%s, a host without a dot", verb.constData())
            << verb << QStringLiteral("http://intranet/wiki") << 400 << invalid;
    }
    QTest::newRow("create, localhost") << QByteArray("POST") << QStringLiteral("http://localhost:8080/") << 201
                                       << QByteArray();
    QTest::newRow("create, an IPv4 address")
        << QByteArray("POST") << QStringLiteral("http://10.1.2.3/") << 201 << QByteArray();
    QTest::newRow("create, an IPv6 address")
        << QByteArray("POST") << QStringLiteral("http://[::1]:8000/") << 201 << QByteArray();
}

// The URL text comes back byte for byte; an update may not take another bookmark's URL.
void TestFakeServer::urlTextIsKeptOrRefused()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    FakeServer server;
    // taken is the bookmark whose URL a PUT tries to take over; mine is the one every update
    // targets.
    server.addBookmark({ .url = QStringLiteral("https://taken.example/") });
    const qint64 id
        = server.addBookmark({ .url = QStringLiteral("https://mine.example/") }).value(QLatin1String("id")).toInteger();
    const QString path
        = verb == "POST" ? QStringLiteral("/api/bookmarks/") : QStringLiteral("/api/bookmarks/%1/").arg(id);

    const QByteArray body = QJsonDocument(QJsonObject { { QLatin1String("url"), url } }).toJson(QJsonDocument::Compact);
    const Result result = send(server.url(path), { .verb = verb, .body = body });
    QCOMPARE(result.status, status);
    if (status == 400) {
        QCOMPARE(result.body, answer);
        // After a refusal, mine's URL is unchanged.
        QCOMPARE(server.bookmark(id)->value(QLatin1String("url")).toString(), QStringLiteral("https://mine.example/"));
        return;
    }
    // Both the write's answer and a fresh read of the stored record return the URL text exactly as
    // sent.
    QCOMPARE(result.json().value(QLatin1String("url")).toString(), url);
    const qint64 stored = result.json().value(QLatin1String("id")).toInteger();
    const Result read = send(server.url(QStringLiteral("/api/bookmarks/%1/").arg(stored)));
    QCOMPARE(read.json().value(QLatin1String("url")).toString(), url);
    // The raw body must hold the URL's UTF-8 bytes, so the server neither escaped non-ASCII nor
    // percent-encoded it.
    QVERIFY(read.body.contains(url.toUtf8()));
}

void TestFakeServer::unslashedPathIsRedirected()
{
    FakeServer server;
    server.setLinkdingPrefix(QStringLiteral("/ld"));
    server.addBookmark({ .url = QStringLiteral("https://a.example/"), .tags = { "news" } });

    // Redirected before the token is looked at, with the query kept.
    const Result redirect = send(server.url(QStringLiteral("/ld/api/bookmarks?q=%23news")), { .token = std::nullopt });
    QCOMPARE(redirect.status, 301);
    // Location is absolute, the slash added before the query.
    QCOMPARE(redirect.location, server.baseUrl().toEncoded() + "/ld/api/bookmarks/?q=%23news");

    // Following the 301, the reply ends at the slashed URL and lists the one tagged bookmark.
    const Result followed
        = send(server.url(QStringLiteral("/ld/api/bookmarks?q=%23news")), { .followRedirects = true });
    QCOMPARE(followed.status, 200);
    QCOMPARE(followed.url, server.url(QStringLiteral("/ld/api/bookmarks/?q=%23news")));
    QCOMPARE(followed.json().value(QLatin1String("count")).toInt(), 1);

    // An item path gets its trailing slash the same way.
    QCOMPARE(send(server.url(QStringLiteral("/ld/api/bookmarks/1"))).location,
        server.baseUrl().toEncoded() + "/ld/api/bookmarks/1/");
    QCOMPARE(send(server.url(QStringLiteral("/ld/api/tags"))).status, 301);
    // Outside the prefix nothing is Linkding's.
    QCOMPARE(send(server.url(QStringLiteral("/api/bookmarks/"))).status, 404);
}

void TestFakeServer::tolvexAnswersPerUrlUnderPrefix()
{
    FakeServer server;
    // Gives this endpoint a prefix of its own, apart from the bookmark API's.
    server.setTolvexPrefix(QStringLiteral("/tools"));
    const QJsonObject article { { QLatin1String("title"), QStringLiteral("T") },
        { QLatin1String("content"), QStringLiteral("<p>x</p>") } };
    // Results are keyed by the full URL text, query and fragment included.
    server.setReadableResult(QStringLiteral("https://a.example/p?x=1#f"), article);
    server.setScrapeResult(
        QStringLiteral("https://a.example/p?x=1#f"), { { QLatin1String("title"), QStringLiteral("S") } });

    const QByteArray body = R"({"url":"https://a.example/p?x=1#f"})";
    // No token is sent, and the answer is still 200.
    const Result readable = send(QUrl(server.tolvexEndpoint() + QStringLiteral("/api/readable")),
        { .verb = "POST", .body = body, .token = std::nullopt });
    QCOMPARE(readable.status, 200);
    QCOMPARE(readable.json(), article);
    const Result scrape = send(QUrl(server.tolvexEndpoint() + QStringLiteral("/api/scrape")),
        { .verb = "POST", .body = body, .token = std::nullopt });
    QCOMPARE(scrape.json().value(QLatin1String("title")).toString(), QStringLiteral("S"));

    const QUrl readableUrl(server.tolvexEndpoint() + QStringLiteral("/api/readable"));
    // A URL with no stored result answers 404.
    const Result unknownPage = send(readableUrl, { .verb = "POST", .body = R"({"url":"https://other/"})" });
    QCOMPARE(unknownPage.status, 404);
    // A body that is not JSON answers 400.
    const Result notJson = send(readableUrl, { .verb = "POST", .body = "not json" });
    QCOMPARE(notJson.status, 400);
    // The same path at the root, outside /tools, answers 404.
    const Result outsidePrefix = send(server.url(QStringLiteral("/api/readable")), { .verb = "POST", .body = body });
    QCOMPARE(outsidePrefix.status, 404);
}

void TestFakeServer::pagesServeBytesWithType()
{
    FakeServer server;
    // 300000 bytes of i*7 cut to char: as 7 is odd every byte value occurs, so the body is binary,
    // not text.
    QByteArray image(300000, '\0');
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    server.setPage("/img/a.png", image, "image/png");
    // "&amp;" is stored as literal text of the path.
    server.setPage("/img/b?x=1&amp;y=2", "B", "image/gif");
    server.setPage("/page", "<html><title>P</title></html>");

    // A page stored without a query is served whatever query the request adds.
    const Result png = send(server.url(QStringLiteral("/img/a.png?cache=1")));
    QCOMPARE(png.status, 200);
    QCOMPARE(png.contentType, QByteArray("image/png"));
    QCOMPARE(png.body, image);
    QCOMPARE(send(server.url(QStringLiteral("/img/b?x=1&amp;y=2"))).body, QByteArray("B"));
    // A page stored with a query needs that exact text; "&" in place of "&amp;" finds nothing.
    QCOMPARE(send(server.url(QStringLiteral("/img/b?x=1&y=2"))).status, 404);
    // setPage without a type serves HTML as UTF-8.
    QCOMPARE(send(server.url(QStringLiteral("/page"))).contentType, QByteArray("text/html; charset=utf-8"));
    QCOMPARE(send(server.url(QStringLiteral("/missing.png"))).status, 404);
}

// One-shot scripts serve in order, before sticky ones, and each once; a sticky one stays.
void TestFakeServer::scriptsAreOneShotOrSticky()
{
    FakeServer server;
    server.setPage("/p", "plain");
    // Two one-shot scripts for the same path queue up in front of the page stored there.
    server.script("GET", "/p", ScriptedResponse::html(500, "<h1>first</h1>"));
    server.script("GET", "/p",
        ScriptedResponse {
            .status = 503, .body = "second", .contentType = "text/plain", .headers = { { "Retry-After", "5" } } });
    const Result first = send(server.url(QStringLiteral("/p")));
    QCOMPARE(first.status, 500);
    QCOMPARE(first.contentType, QByteArray("text/html; charset=utf-8"));
    QCOMPARE(first.body, QByteArray("<h1>first</h1>"));
    // start() so the raw Retry-After header is read before collect() frees the reply.
    QNetworkReply *reply = start(server.url(QStringLiteral("/p")));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->rawHeader("Retry-After"), QByteArray("5"));
    QCOMPARE(collect(reply).body, QByteArray("second"));
    // Both one-shots are used up, so the stored page answers again.
    QCOMPARE(send(server.url(QStringLiteral("/p"))).body, QByteArray("plain"));

    // Prefix match and any method; a script for another method does not apply.
    ScriptedResponse teapot = ScriptedResponse::json(418, { { QLatin1String("a"), 1 } });
    teapot.sticky = true;
    // An empty method with the last argument true applies the script to every verb on any path
    // starting with /api/.
    server.script("", "/api/", teapot, true);
    server.script("POST", "/p", ScriptedResponse::json(500, {}));
    // Twice each: a sticky script is not used up by answering.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(send(server.url(QStringLiteral("/api/tags/"))).status, 418);
        const Result deleted = send(server.url(QStringLiteral("/api/bookmarks/7/")), { .verb = "DELETE" });
        QCOMPARE(deleted.status, 418);
    }
    // The POST script left in place does not touch this GET, which gets the page.
    QCOMPARE(send(server.url(QStringLiteral("/p"))).status, 200);
    server.clearScripts();
    // clearScripts removes sticky scripts too, and the normal answer returns.
    QCOMPARE(send(server.url(QStringLiteral("/api/tags/"))).status, 200);
}

// A held request gets no answer until released; a script without a status then answers as the
// server would, from the state at release time.
void TestFakeServer::holdWaitsForRelease()
{
    FakeServer server;
    // A one-shot hold with no status of its own.
    server.script("POST", "/api/readable", ScriptedResponse::holdUntilReleased());
    // A sticky hold matching every path under /img/, which answers "img" once released.
    server.script(
        "GET", "/img/", ScriptedResponse { .status = 200, .body = "img", .hold = true, .sticky = true }, true);

    QNetworkReply *readable
        = start(server.url(QStringLiteral("/api/readable")), { .verb = "POST", .body = R"({"url":"https://a/"})" });
    QList<QNetworkReply *> images;
    for (int i = 0; i < 3; ++i)
        images.append(start(server.url(QStringLiteral("/img/%1.png").arg(i))));
    // Three image requests and the one readable request are held: four in all.
    QTRY_COMPARE(server.heldCount(), 4);
    QCOMPARE(server.heldCount("/api/readable"), 1);
    // A short wait shows the held request gets no answer in the meantime.
    QTest::qWait(100);
    QVERIFY(!readable->isFinished());

    // The readable result is set only now, after the request was held; a 200 with "c" shows the
    // answer was built at release.
    server.setReadableResult(QStringLiteral("https://a/"), { { QLatin1String("content"), QStringLiteral("c") } });
    // Releasing by path lets go of that one request and leaves the image holds in place.
    QCOMPARE(server.releaseHeld("/api/readable"), 1);
    const Result answered = collect(readable);
    QCOMPARE(answered.status, 200);
    QCOMPARE(answered.json().value(QLatin1String("content")).toString(), QStringLiteral("c"));
    QVERIFY(std::none_of(images.begin(), images.end(), [](QNetworkReply *reply) { return reply->isFinished(); }));

    // With no argument every request still held is released, here the three images.
    QCOMPARE(server.releaseHeld(), 3);
    for (QNetworkReply *image : images)
        QCOMPARE(collect(image).body, QByteArray("img"));
    QCOMPARE(server.heldCount(), 0);
}

void TestFakeServer::dropClosesWithoutAnswer()
{
    FakeServer server;
    ScriptedResponse drop = ScriptedResponse::dropConnection();
    // Sticky, so the drop applies to every request on this path until the scripts are cleared.
    drop.sticky = true;
    server.script("GET", "/api/tags/", drop);
    const Result dropped = send(server.url(QStringLiteral("/api/tags/")));
    QVERIFY(dropped.finished);
    // No status: the connection closed before any response head arrived.
    QVERIFY(!dropped.status);
    QCOMPARE(dropped.error, QNetworkReply::RemoteHostClosedError);

    // The server goes on answering other requests.
    server.clearScripts();
    QCOMPARE(send(server.url(QStringLiteral("/api/tags/"))).status, 200);
}

void TestFakeServer::delayPostponesAnswer()
{
    FakeServer server;
    // A script holding only a delay: status and body then come from the server's usual handling,
    // as the 200 below shows.
    server.script("GET", "/api/tags/", ScriptedResponse { .delay = std::chrono::milliseconds(300) });
    QElapsedTimer timer;
    timer.start();
    const Result delayed = send(server.url(QStringLiteral("/api/tags/")));
    QVERIFY(timer.elapsed() >= 300);
    QCOMPARE(delayed.status, 200);
}

// Targets are logged byte for byte as sent, with headers and body, scripted answers included.
void TestFakeServer::requestLogKeepsRawTarget()
{
    FakeServer server;
    // A scripted answer is logged like any other request.
    server.script("POST", "/api/bookmarks/", ScriptedResponse::json(500, {}));
    // The target holds "%23", "+" and "%20", which the log must keep as sent.
    send(server.url(QStringLiteral("/api/bookmarks/?q=%23news+%23tech+web%20view&limit=100")));
    send(server.url(QStringLiteral("/api/bookmarks/")), { .verb = "POST", .body = R"({"url":"https://a/"})" });
    send(server.url(QStringLiteral("/other?x=%2F")));

    const QList<orvel::test::RecordedRequest> all = server.requests();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].method, QByteArray("GET"));
    QCOMPARE(all[0].target, QByteArray("/api/bookmarks/?q=%23news+%23tech+web%20view&limit=100"));
    QCOMPARE(all[0].path(), QByteArray("/api/bookmarks/"));
    // queryValue decodes: "%23" becomes "#", and both "+" and "%20" become spaces.
    QCOMPARE(all[0].queryValue("q"), QStringLiteral("#news #tech web view"));
    // Header lookup ignores case: the request sent "Authorization".
    QCOMPARE(all[0].header("authorization"), QByteArray("Token test-token"));
    QVERIFY(all[0].body.isEmpty());
    QCOMPARE(all[1].jsonBody().value(QLatin1String("url")).toString(), QStringLiteral("https://a/"));
    QCOMPARE(all[1].header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(all[2].target, QByteArray("/other?x=%2F"));

    // requestsTo matches the path, so the GET with a query and the POST both count.
    QCOMPARE(server.requestsTo("/api/bookmarks/").size(), 2);
    server.clearRequests();
    QVERIFY(server.requests().isEmpty());
}

void TestFakeServer::destructionEndsOpenRequests()
{
    // Held in a unique_ptr so the server can be destroyed while the test goes on.
    auto server = std::make_unique<FakeServer>();
    server->script("GET", "/slow", ScriptedResponse::holdUntilReleased());
    QNetworkReply *reply = start(server->url(QStringLiteral("/slow")));
    QTRY_COMPARE(server->heldCount(), 1);
    // Destroying the server with a request still held must end the reply with an error rather than
    // leave it open.
    server.reset();
    const Result ended = collect(reply);
    QVERIFY(ended.finished);
    QVERIFY(ended.error != QNetworkReply::NoError);
}

// No widgets are made here, so the GUI-less main is enough.
ORVEL_TEST_GUILESS_MAIN(TestFakeServer)
#include "tst_fakeserver.moc"
