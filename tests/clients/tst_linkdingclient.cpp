/*
 * Drives the bookmark client against an in-process fake HTTP server and an in-memory keychain, and
 * checks both what each operation sends and how it reads answers and failures. Before each test,
 * init builds a fresh server, keychain and client, and points the keychain at the server's
 * endpoint and token; cleanup drops all three. Client calls are asynchronous tasks, and
 * waitForTask runs each one to its end. runWithoutResult maps an Operation value to the matching
 * call and keeps only whether it finished and its error, so data rows can name any call. The
 * server records every request and can be scripted per method and path to hold, fail, trickle or
 * rewrite its answers, so the tests assert on the outcome and on the recorded traffic together.
 */
#include "FakeServer.h"
#include "InMemoryKeychain.h"
#include "RewrittenUrls.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "clients/ClientError.h"
#include "clients/LinkdingClient.h"
#include "model/DateError.h"
#include "model/OrvelError.h"
#include "platform/Network.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using orvel::test::FakeServer;
using orvel::test::RecordedRequest;
using orvel::test::ScriptedResponse;
using orvel::test::urlTextsQtRewrites;
using orvel::test::waitForTask;

namespace {

// Names each client call so that a data row can pick one. runWithoutResult turns the value back
// into the call, with fixed arguments for each.
enum class Operation {
    loadLinks,
    loadMoreLinks,
    loadUnreadLinks,
    createLink,
    updateLink,
    deleteLink,
    loadLink,
    markAsRead,
    markAsUnread,
    loadTags,
};

// Serializes the object with no whitespace. answersAreBounded uses it to place a stored bookmark
// inside a hand-built page body, next to filler bytes.
QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Splits a raw query at '&' without decoding it, then sorts the parts, so comparisons ignore the
// order in which the client writes its parameters. For example, "q=!unread&limit=2" becomes
// {"limit=2", "q=!unread"}, which is the form the expected lists are written in.
QByteArrayList sortedPairs(const QByteArray &query)
{
    QByteArrayList pairs = query.split('&');
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Reduces a typed outcome to TaskOutcome<void>. It copies finished and the error, and sets a value
// exactly when the typed outcome had one, so runWithoutResult can return one type for every
// operation and succeeded() still means what it did.
template <typename T> orvel::test::TaskOutcome<void> withoutValue(const orvel::test::TaskOutcome<T> &outcome)
{
    orvel::test::TaskOutcome<void> result;
    result.finished = outcome.finished;
    result.error = outcome.error;
    if (outcome.value)
        result.value.emplace();
    return result;
}

// Fills every field so that requestShape can check what a request body leaves out. The expected
// body holds only the "news" and "tech" tags, not the empty one, and no private flag, creation
// time or preview image.
Link sampleLink(const QString &id)
{
    Link link;
    link.id = id;
    link.url = QStringLiteral("https://example.org/article?x=1");
    link.title = QStringLiteral("Article");
    link.description = QStringLiteral("About it");
    link.tags = { QStringLiteral("news"), QString(), QStringLiteral("tech") };
    link.isPrivate = true;
    link.created = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    link.previewImageUrl = QUrl(QStringLiteral("https://example.org/preview.png"));
    link.unread = true;
    return link;
}

// Awaits a list load and yields only its size. The task is taken by value and moved into co_await,
// so oneLoadKeepsItsServer can start the load, keep the handle, change the keychain while the load
// waits on the server, and only then await it.
template <typename T> QCoro::Task<qsizetype> countOf(QCoro::Task<QList<T>> load)
{
    const QList<T> items = co_await std::move(load);
    co_return items.size();
}

// The id given to sampleLink never reaches the server here: the POST body that requestShape
// expects has no id member.
PostLink samplePostLink()
{
    return PostLink::fromLink(sampleLink(QStringLiteral("ignored")));
}

}

// QtTest runs each private slot as a test. A slot with a _data twin runs once for each row that
// the twin adds, with init before it and cleanup after it.
class TestLinkdingClient final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void searchQuery_data();
    void searchQuery();
    void requestShape_data();
    void requestShape();
    void readsCredentialsAtEveryRequest();
    void oneLoadKeepsItsServer_data();
    void oneLoadKeepsItsServer();
    void readsCredentialsInTheBackground_data();
    void readsCredentialsInTheBackground();
    void endpointWithTrailingSlashIsNotMended();
    void emptyEndpointFailsInTransport();
    void endpointNoTransportReachesSaysWhereToSetIt_data();
    void endpointNoTransportReachesSaysWhereToSetIt();
    void emptyTokenIsSentAsIs();
    void tokenAHeaderCannotCarryIsNeverSent_data();
    void tokenAHeaderCannotCarryIsNeverSent();
    void keyringWithoutValuesIsTheReason_data();
    void keyringWithoutValuesIsTheReason();
    void failingStatusFailsEveryOperation_data();
    void failingStatusFailsEveryOperation();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void urlTextRoundTrips_data();
    void urlTextRoundTrips();
    void createdBookmarkIsTheServers();
    void updatedBookmarkIsTheServers();
    void checkFindsTheStoredBookmark_data();
    void checkFindsTheStoredBookmark();
    void loadsConvertServerBookmarks();
    void serverDates_data();
    void serverDates();
    void badAnswerFailsTheLoad_data();
    void badAnswerFailsTheLoad();
    void tagsKeepServerOrderAcrossPages();
    void unreadListFollowsPages();
    void pagingFollowsNextBehindAProxy_data();
    void pagingFollowsNextBehindAProxy();
    void pagingThatCannotCompleteFails_data();
    void pagingThatCannotCompleteFails();
    void listChangedBetweenPagesIsReadAgain_data();
    void listChangedBetweenPagesIsReadAgain();
    void searchStaysInsideTags_data();
    void searchStaysInsideTags();
    void answersAreBounded_data();
    void answersAreBounded();
    void tokenNeverFollowsRedirectToAnotherOrigin();

private:
    // Runs one operation to its end on m_client and returns a value-less outcome. Tests that care
    // only about the request, or only about the error, use it for every kind of call.
    orvel::test::TaskOutcome<void> runWithoutResult(Operation operation, const QString &id);

    // Created first in init and destroyed last in cleanup, so the endpoint that the keychain hands
    // out stays served while the client exists.
    std::unique_ptr<FakeServer> m_server;
    // Shared with the client, which reads the endpoint and token from it. Tests change its values
    // between loads and even during one load.
    std::shared_ptr<InMemoryKeychain> m_keychain;
    std::unique_ptr<LinkdingClient> m_client;
};

// Runs before every test. The keychain starts with the fake server's endpoint and its default
// token, so a test that does not touch credentials talks to m_server.
void TestLinkdingClient::init()
{
    m_server = std::make_unique<FakeServer>();
    m_keychain = std::make_shared<InMemoryKeychain>();
    m_keychain->setEndpoint(m_server->linkdingEndpoint());
    m_keychain->setSecret(m_server->token());
    // The first argument is the page size. searchQuery expects limit=100 on the unread list, and
    // tagsKeepServerOrderAcrossPages expects 150 tags to take two requests.
    m_client = std::make_unique<LinkdingClient>(100, m_keychain);
}

// Destroys in the reverse order of creation: the client, then the keychain it shares, then the
// server.
void TestLinkdingClient::cleanup()
{
    m_client.reset();
    m_keychain.reset();
    m_server.reset();
}

// Calls that return a value go through withoutValue. deleteLink and the two marks already give a
// void outcome and are returned as they are. updateLink and deleteLink get sampleLink with the
// given id, createLink gets samplePostLink, loadMoreLinks starts at offset 100, and list loads
// pass no tags and no search text.
orvel::test::TaskOutcome<void> TestLinkdingClient::runWithoutResult(Operation operation, const QString &id)
{
    switch (operation) {
    case Operation::updateLink: {
        const auto outcome = waitForTask(m_client->updateLink(sampleLink(id)));
        return withoutValue(outcome);
    }
    case Operation::deleteLink:
        return waitForTask(m_client->deleteLink(sampleLink(id)));
    case Operation::loadLink: {
        const auto outcome = waitForTask(m_client->loadLink(id));
        return withoutValue(outcome);
    }
    case Operation::markAsRead:
        return waitForTask(m_client->markAsRead(id));
    case Operation::markAsUnread:
        return waitForTask(m_client->markAsUnread(id));
    case Operation::createLink: {
        const auto outcome = waitForTask(m_client->createLink(samplePostLink()));
        return withoutValue(outcome);
    }
    case Operation::loadLinks: {
        const auto outcome = waitForTask(m_client->loadLinks({}, std::nullopt));
        return withoutValue(outcome);
    }
    case Operation::loadMoreLinks: {
        const auto outcome = waitForTask(m_client->loadMoreLinks(100, {}, std::nullopt));
        return withoutValue(outcome);
    }
    case Operation::loadUnreadLinks: {
        const auto outcome = waitForTask(m_client->loadUnreadLinks());
        return withoutValue(outcome);
    }
    case Operation::loadTags: {
        const auto outcome = waitForTask(m_client->loadTags());
        return withoutValue(outcome);
    }
    }
    // Reached only for a value outside the enum, and returns a default outcome.
    return {};
}

// Each row gives the raw "q" pair exactly as sent, and separately the decoded value that the
// server reads, so a row pins both the escaping and its meaning.
void TestLinkdingClient::searchQuery_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<bool>("hasSearchText");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QByteArrayList>("expectedPairs");
    QTest::addColumn<QString>("expectedSearch"); // "q" as the server's form decoding reads it

    const QStringList none;
    const QStringList newsTech { QStringLiteral("news"), QStringLiteral("tech") };
    const QStringList news { QStringLiteral("news") };

    QTest::newRow("nothing: empty q") << Operation::loadLinks << none << false << QString() << QByteArrayList { "q=" }
                                      << QString();
    // Tags and text are joined by '+', which form decoding reads as a space, while the space
    // inside the search text goes out as %20. Both decode to a space, giving "#news #tech web
    // view".
    QTest::newRow("tags and two words") << Operation::loadLinks << newsTech << true << QStringLiteral("web view")
                                        << QByteArrayList { "q=%23news+%23tech+web%20view" }
                                        << QStringLiteral("#news #tech web view");
    // An empty search text that is present still adds the separator, so q decodes with a trailing
    // space. The next row, with no search text, adds nothing after the tag.
    QTest::newRow("tag and empty search text") << Operation::loadLinks << news << true << QString()
                                               << QByteArrayList { "q=%23news+" } << QStringLiteral("#news ");
    QTest::newRow("tag without search text") << Operation::loadLinks << news << false << QString()
                                             << QByteArrayList { "q=%23news" } << QStringLiteral("#news");
    // Each of &, =, +, # and % is escaped, so the text stays one value and cannot split into
    // further pairs, turn into a space or start a fragment. It decodes back to itself.
    QTest::newRow("query syntax in search text")
        << Operation::loadLinks << none << true << QStringLiteral("a&b=c+d#e%f")
        << QByteArrayList { "q=a%26b%3Dc%2Bd%23e%25f" } << QStringLiteral("a&b=c+d#e%f");
    // These characters are legal inside a query value and go out unescaped.
    QTest::newRow("kept characters") << Operation::loadLinks << none << true << QStringLiteral("!:@/?")
                                     << QByteArrayList { "q=!:@/?" } << QStringLiteral("!:@/?");
    // The é goes out as its two UTF-8 bytes, each escaped.
    QTest::newRow("non-ASCII tag") << Operation::loadLinks << QStringList { QStringLiteral("café") } << false
                                   << QString() << QByteArrayList { "q=%23caf%C3%A9" } << QStringLiteral("#café");
    // The next page carries the offset passed to loadMoreLinks next to the same q. No limit is
    // expected in this request.
    QTest::newRow("next page") << Operation::loadMoreLinks << news << true << QStringLiteral("x")
                               << QByteArrayList { "offset=100", "q=%23news+x" } << QStringLiteral("#news x");
    // The unread list takes no tags or search text. It asks with the "!unread" filter and a limit
    // equal to the client's page size.
    QTest::newRow("unread list") << Operation::loadUnreadLinks << none << false << QString()
                                 << QByteArrayList { "limit=100", "q=!unread" } << QStringLiteral("!unread");
}

void TestLinkdingClient::searchQuery()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, tags);
    QFETCH(bool, hasSearchText);
    QFETCH(QString, searchText);
    QFETCH(QByteArrayList, expectedPairs);
    QFETCH(QString, expectedSearch);

    // Keeps an absent search apart from an empty one, because the rows above send the two
    // differently.
    const std::optional<QString> search = hasSearchText ? std::optional<QString>(searchText) : std::nullopt;
    orvel::test::TaskOutcome<QList<Link>> outcome;
    if (operation == Operation::loadLinks)
        outcome = waitForTask(m_client->loadLinks(tags, search));
    else if (operation == Operation::loadMoreLinks)
        outcome = waitForTask(m_client->loadMoreLinks(100, tags, search));
    else
        outcome = waitForTask(m_client->loadUnreadLinks());
    QVERIFY(outcome.succeeded());

    // Exactly one GET must go out, to the bookmark list, with the token header and no
    // Content-Type, since the request has no body.
    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path(), QByteArray("/api/bookmarks/"));
    QCOMPARE(sortedPairs(request.query()), expectedPairs);
    QCOMPARE(request.queryValue("q"), expectedSearch);
    QCOMPARE(request.header("Authorization"), "Token " + m_server->token().toUtf8());
    QVERIFY(request.header("Content-Type").isNull());
}

void TestLinkdingClient::requestShape_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body"); // compact JSON; empty for none

    // The expected body for both create and update: the sample's tags without the empty one, and
    // no member for the private flag, the creation time or the preview image.
    const QByteArray bookmarkBody
        = R"({"description":"About it","tag_names":["news","tech"],"title":"Article","unread":true,"url":"https://example.org/article?x=1"})";
    QTest::newRow("create") << Operation::createLink << QString() << QByteArray("POST") << QByteArray("/api/bookmarks/")
                            << bookmarkBody;
    // PATCH: a PUT would reset the notes and sharing that this system never holds.
    QTest::newRow("update") << Operation::updateLink << QStringLiteral("42") << QByteArray("PATCH")
                            << QByteArray("/api/bookmarks/42/") << bookmarkBody;
    QTest::newRow("delete") << Operation::deleteLink << QStringLiteral("42") << QByteArray("DELETE")
                            << QByteArray("/api/bookmarks/42/") << QByteArray();
    QTest::newRow("mark read") << Operation::markAsRead << QStringLiteral("42") << QByteArray("PATCH")
                               << QByteArray("/api/bookmarks/42/") << QByteArray(R"({"unread":false})");
    QTest::newRow("mark unread") << Operation::markAsUnread << QStringLiteral("42") << QByteArray("PATCH")
                                 << QByteArray("/api/bookmarks/42/") << QByteArray(R"({"unread":true})");
    // An id that holds /, ?, # and a space is escaped, so it stays one path segment and cannot
    // start a query or a fragment.
    QTest::newRow("id is one path segment")
        << Operation::markAsRead << QStringLiteral("a/b?c#d e") << QByteArray("PATCH")
        << QByteArray("/api/bookmarks/a%2Fb%3Fc%23d%20e/") << QByteArray(R"({"unread":false})");
    QTest::newRow("tags") << Operation::loadTags << QString() << QByteArray("GET") << QByteArray("/api/tags/")
                          << QByteArray();
}

// Checks the method, the exact target, the token header and the body of the single request. Every
// row expects a JSON Content-Type, including those without a body.
void TestLinkdingClient::requestShape()
{
    QFETCH(Operation, operation);
    QFETCH(QString, id);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);

    // The answer does not matter here: only what was sent.
    runWithoutResult(operation, id);

    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.target, target);
    QCOMPARE(request.header("Authorization"), "Token " + m_server->token().toUtf8());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // Marks are compared byte for byte, so their compact form is part of the contract. Bookmark
    // bodies are compared as parsed objects, so member order may vary.
    if (body.isEmpty()) {
        QVERIFY(request.body.isEmpty());
    } else if (operation == Operation::markAsRead || operation == Operation::markAsUnread) {
        QCOMPARE(request.body, body); // written compactly
    } else {
        // Member order is free; the private flag, dates and preview image never go out.
        QCOMPARE(request.jsonBody(), QJsonDocument::fromJson(body).object());
    }
}

// The same client sends its second load to the other server, with that server's token, right after
// the keychain changes. The first server sees only the first load.
void TestLinkdingClient::readsCredentialsAtEveryRequest()
{
    QVERIFY(waitForTask(m_client->loadTags()).succeeded());

    FakeServer other;
    other.setToken(QStringLiteral("other-token"));
    m_keychain->setEndpoint(other.linkdingEndpoint());
    m_keychain->setSecret(other.token());
    QVERIFY(waitForTask(m_client->loadTags()).succeeded());

    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(other.requests().size(), 1);
    QCOMPARE(other.requests().first().header("Authorization"), QByteArray("Token other-token"));
}

// The unread list and the tag list are the two loads here that follow pages.
void TestLinkdingClient::oneLoadKeepsItsServer_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("unread") << Operation::loadUnreadLinks << QByteArray("/api/bookmarks/");
    QTest::newRow("tags") << Operation::loadTags << QByteArray("/api/tags/");
}

// The settings change to another server while the first page of a list is on its way: the later
// pages still come from the server the load began with, with its token; the next load goes to the
// new one.
void TestLinkdingClient::oneLoadKeepsItsServer()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, path);
    // With a page size of 100, 150 items give two pages, so part of the load is still to be sent
    // after the switch.
    for (int i = 0; i < 150; ++i) {
        m_server->addBookmark({ .url = QStringLiteral("https://example.org/%1").arg(i), .unread = true });
        m_server->addTag(QStringLiteral("tag%1").arg(i));
    }
    FakeServer other;
    other.setToken(QStringLiteral("other-token"));
    // The first page's answer is held, so the keychain switches while the load is in flight.
    m_server->script("GET", path, ScriptedResponse::holdUntilReleased());

    QCoro::Task<qsizetype> load
        = operation == Operation::loadTags ? countOf(m_client->loadTags()) : countOf(m_client->loadUnreadLinks());
    // Waits until the first request has reached the server and is being held, so the switch really
    // happens mid-load.
    QTRY_COMPARE(m_server->heldCount(path), 1);
    m_keychain->setEndpoint(other.linkdingEndpoint());
    m_keychain->setSecret(other.token());
    m_server->releaseHeld();
    const auto outcome = waitForTask(std::move(load));

    // A count of 150 shows that both pages arrived whole. Both requests went to the first server
    // with its own token, and the other server saw nothing.
    QVERIFY(outcome.succeeded());
    QCOMPARE(*outcome.value, 150);
    QVERIFY(other.requests().isEmpty());
    const QList<RecordedRequest> requests = m_server->requestsTo(path);
    QCOMPARE(requests.size(), 2);
    for (const RecordedRequest &request : requests)
        QCOMPARE(request.header("Authorization"), QByteArray("Token test-token"));

    // A new load after the switch goes to the other server. It holds no items, so a single request
    // to the path is expected there, carrying the other token.
    QVERIFY(runWithoutResult(operation, QString()).finished);
    QCOMPARE(other.requestsTo(path).size(), 1);
    QCOMPARE(other.requests().constFirst().header("Authorization"), QByteArray("Token other-token"));
}

void TestLinkdingClient::readsCredentialsInTheBackground_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("load") << Operation::loadLinks;
    QTest::newRow("load more") << Operation::loadMoreLinks;
    QTest::newRow("create") << Operation::createLink;
    QTest::newRow("update") << Operation::updateLink;
    QTest::newRow("delete") << Operation::deleteLink;
    QTest::newRow("mark read") << Operation::markAsRead;
    QTest::newRow("mark unread") << Operation::markAsUnread;
    QTest::newRow("tags") << Operation::loadTags;
    QTest::newRow("unread") << Operation::loadUnreadLinks;
}

// Checks that the endpoint and token are read only through the keychain's background work, before
// anything is sent.
void TestLinkdingClient::readsCredentialsInTheBackground()
{
    QFETCH(Operation, operation);
    // Takes the count of direct keychain calls before the operation, so that any direct call made
    // during the operation would change it.
    const int directCalls = m_keychain->directCalls();
    // Background reads now wait until they are released. The timer below releases them and, at
    // each release, records how many requests the server had seen.
    m_keychain->setHoldBackgroundWork(true);
    // Lets each read go once it waits, noting what had been sent before it did.
    QList<int> sentBeforeRead;
    QTimer releaser;
    connect(&releaser, &QTimer::timeout, this, [&] {
        if (m_keychain->heldBackgroundWork() == 0)
            return;
        sentBeforeRead.append(int(m_server->requests().size()));
        m_keychain->releaseBackgroundWork();
    });
    // Polls every 5 ms. The lambda does nothing while no background work is held, so only real
    // waits are recorded.
    releaser.start(5);

    // Each operation is expected to make one background read with no request sent before it, and
    // then exactly one request, carrying the token.
    runWithoutResult(operation, QStringLiteral("42"));

    // Nothing goes out before the endpoint and token are read, and they are read as background
    // work only, where a keyring that is slow to answer holds up nobody.
    QCOMPARE(sentBeforeRead, QList<int> { 0 });
    QCOMPARE(m_keychain->directCalls(), directCalls);
    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().header("Authorization"), "Token " + m_server->token().toUtf8());
}

void TestLinkdingClient::endpointWithTrailingSlashIsNotMended()
{
    // Under a path prefix: a doubled slash at the very start of the request target would be
    // collapsed on the way out, one after "/linkding" reaches the server as the client wrote it.
    m_server->setLinkdingPrefix(QStringLiteral("/linkding"));
    // The endpoint ends in a slash, and the client's paths begin with one, so the joined path
    // holds a double slash right after the prefix.
    m_keychain->setEndpoint(m_server->linkdingEndpoint() + QLatin1Char('/'));
    // The server knows no such path: the answers are errors, the requested addresses are the point.
    (void)waitForTask(m_client->loadLinks({}, std::nullopt));
    (void)waitForTask(m_client->loadTags());
    (void)waitForTask(m_client->markAsRead(QStringLiteral("5")));

    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 3);
    // Lists, tags and marks all keep the doubled slash exactly as written.
    QCOMPARE(requests.at(0).path(), QByteArray("/linkding//api/bookmarks/"));
    QCOMPARE(requests.at(1).path(), QByteArray("/linkding//api/tags/"));
    QCOMPARE(requests.at(2).path(), QByteArray("/linkding//api/bookmarks/5/"));
}

void TestLinkdingClient::emptyEndpointFailsInTransport()
{
    // "/api/bookmarks/" alone is a relative reference: a valid URL that no transport can reach.
    m_keychain->setEndpoint(QString());
    const auto outcome = waitForTask(m_client->loadLinks({}, std::nullopt));
    // There is no HTTP status, so the failure comes from the transport and not from an answer. It
    // is also not a ClientError, and the server saw nothing.
    QVERIFY(outcome.errorIs<NetworkError>([](const NetworkError &error) { return !error.httpStatus(); }));
    QVERIFY(!outcome.errorIs<ClientError>());
    QVERIFY(m_server->requests().isEmpty());
}

// Each row pairs a malformed endpoint with an operation and the sentence its error must start
// with.
void TestLinkdingClient::endpointNoTransportReachesSaysWhereToSetIt_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("reason");
    const QString missing = QStringLiteral("No server address is set.");
    const QString noScheme = QStringLiteral("The server address must start with http:// or https://");
    QTest::newRow("none, load") << QString() << Operation::loadLinks << missing;
    QTest::newRow("none, tags") << QString() << Operation::loadTags << missing;
    QTest::newRow("none, create") << QString() << Operation::createLink << missing;
    // An endpoint of whitespace alone counts as no address.
    QTest::newRow("spaces, unread") << QStringLiteral("  ") << Operation::loadUnreadLinks << missing;
    QTest::newRow("no scheme, load") << QStringLiteral("links.example.org") << Operation::loadLinks << noScheme;
    // A host with a port, or a user and password before the host, can parse as a scheme of their
    // own. All such rows still expect the scheme sentence.
    QTest::newRow("no scheme, with a port, mark read")
        << QStringLiteral("localhost:9090") << Operation::markAsRead << noScheme;
    QTest::newRow("user info, no scheme, delete")
        << QStringLiteral("me:secret@links.example.org") << Operation::deleteLink << noScheme;
    // A scheme other than http or https gets the same sentence as a missing scheme.
    QTest::newRow("another scheme, tags")
        << QStringLiteral("ftp://links.example.org") << Operation::loadTags << noScheme;
    // A scheme with no host still gets the scheme sentence, not the missing-address one.
    QTest::newRow("no host, load") << QStringLiteral("https://") << Operation::loadLinks << noScheme;
}

// An endpoint no transport can reach fails before anything is sent, as a transport failure whose
// text says what is wrong and where the address is entered, rather than Qt's 'Protocol "" is
// unknown'. The address is not repeated: it may hold a password.
void TestLinkdingClient::endpointNoTransportReachesSaysWhereToSetIt()
{
    QFETCH(QString, endpoint);
    QFETCH(Operation, operation);
    QFETCH(QString, reason);
    m_keychain->setEndpoint(endpoint);

    const auto outcome = runWithoutResult(operation, QStringLiteral("5"));
    // The text must start with the row's reason and end with where the address is entered. It must
    // not contain "secret", which the user-info row holds as a password.
    QVERIFY(outcome.errorIs<NetworkError>([&](const NetworkError &error) {
        const QString text = error.message();
        return !error.httpStatus() && text.startsWith(reason)
            && text.endsWith(QStringLiteral("in Orvel under File \u203A Settings\u2026, Account tab, API Endpoint."))
            && !text.contains(QStringLiteral("secret"));
    }));
    QVERIFY(m_server->requests().isEmpty());
}

// An empty token is not rejected before sending: the request goes out and the server answers 401.
void TestLinkdingClient::emptyTokenIsSentAsIs()
{
    m_keychain->setSecret(QString());
    const auto outcome = waitForTask(m_client->loadTags());
    // The 401 arrives as a ServerError that keeps its status.
    QVERIFY(outcome.errorIs<ServerError>([](const ServerError &error) { return error.httpStatus() == 401; }));
    QCOMPARE(m_server->requests().size(), 1);
    // "Token " goes out; the space before the line end is optional whitespace that every HTTP
    // server, this one included, drops.
    QCOMPARE(m_server->requests().first().header("Authorization"), QByteArray("Token"));
}

// Rows pair a token that no header line can hold with an operation. CR LF is tried on every
// operation.
void TestLinkdingClient::tokenAHeaderCannotCarryIsNeverSent_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("token");

    // A line break in the header would end it and start a header of the token's making.
    const QString injecting = QStringLiteral("0123abcd\r\nX-Injected: yes");
    QTest::newRow("CR LF, load") << Operation::loadLinks << injecting;
    QTest::newRow("CR LF, load more") << Operation::loadMoreLinks << injecting;
    QTest::newRow("CR LF, unread") << Operation::loadUnreadLinks << injecting;
    QTest::newRow("CR LF, tags") << Operation::loadTags << injecting;
    QTest::newRow("CR LF, create") << Operation::createLink << injecting;
    QTest::newRow("CR LF, update") << Operation::updateLink << injecting;
    QTest::newRow("CR LF, delete") << Operation::deleteLink << injecting;
    QTest::newRow("CR LF, mark read") << Operation::markAsRead << injecting;
    QTest::newRow("CR LF, mark unread") << Operation::markAsUnread << injecting;
    // Besides CR LF, a bare line feed, a trailing line feed, a tab and a non-ASCII letter must
    // each be refused.
    QTest::newRow("line feed") << Operation::loadLinks << QStringLiteral("0123abcd\nX-Injected: yes");
    QTest::newRow("trailing line feed") << Operation::loadTags << QStringLiteral("0123abcd\n");
    QTest::newRow("tab") << Operation::loadTags << QStringLiteral("0123\tabcd");
    QTest::newRow("non-ASCII") << Operation::createLink << QStringLiteral("0123abcd\u00e9");
}

// The operation and the reachability probe send nothing: the token never reaches a header.
void TestLinkdingClient::tokenAHeaderCannotCarryIsNeverSent()
{
    QFETCH(Operation, operation);
    QFETCH(QString, token);
    m_keychain->setSecret(token);

    const auto outcome = runWithoutResult(operation, QStringLiteral("5"));
    // The error must be the unusable-token case, and its text must mention the API key.
    QVERIFY(outcome.errorIs<ClientError>([](const ClientError &error) {
        return error.errorCase() == ClientError::Case::unusableToken
            && QString::fromUtf8(error.what()).contains(QStringLiteral("API key"));
    }));
    // The static probe is given the same token and the server's real endpoint. It must report
    // unreachable, and the request count stays zero for both the operation and the probe.
    const auto probe
        = waitForTask(LinkdingClient::probe(m_server->linkdingEndpoint(), token, std::chrono::seconds(10)));
    QVERIFY(probe.value.has_value());
    QCOMPARE(*probe.value, LinkdingClient::Probe::unreachable);
    QCOMPARE(m_server->requests().size(), 0);
}

void TestLinkdingClient::keyringWithoutValuesIsTheReason_data()
{
    QTest::addColumn<Operation>("operation");
    // When silent, the keyring never answers until its work expires. Otherwise every read fails
    // with the locked message.
    QTest::addColumn<bool>("silent"); // else every read fails
    QTest::addColumn<QString>("reason");

    // The two texts the error must equal exactly, one for each way the keyring can fail to give
    // values.
    const QString noAnswer = QStringLiteral("The keyring did not answer in time");
    const QString locked = QStringLiteral("The keyring is locked");
    QTest::newRow("silent, load") << Operation::loadLinks << true << noAnswer;
    QTest::newRow("silent, tags") << Operation::loadTags << true << noAnswer;
    QTest::newRow("silent, unread") << Operation::loadUnreadLinks << true << noAnswer;
    QTest::newRow("silent, create") << Operation::createLink << true << noAnswer;
    QTest::newRow("silent, mark read") << Operation::markAsRead << true << noAnswer;
    QTest::newRow("locked, load") << Operation::loadLinks << false << locked;
    QTest::newRow("locked, delete") << Operation::deleteLink << false << locked;
}

// Without the endpoint and token nothing is sent, and the error tells why rather than what a
// request without an address would fail with.
void TestLinkdingClient::keyringWithoutValuesIsTheReason()
{
    QFETCH(Operation, operation);
    QFETCH(bool, silent);
    QFETCH(QString, reason);
    // Silent rows hold background work so that only expiry ends it. The others make every read
    // fail with the text that the "locked" rows expect.
    m_keychain->setHoldBackgroundWork(silent);
    m_keychain->setFailReads(!silent, QStringLiteral("The keyring is locked"));
    QTimer expirer;
    // Every 5 ms, any held work is expired. Silent rows reach the "did not answer" case this way.
    // For failing reads it has nothing to expire.
    connect(&expirer, &QTimer::timeout, this, [&] { m_keychain->expireBackgroundWork(); });
    expirer.start(5);

    const auto outcome = runWithoutResult(operation, QStringLiteral("5"));
    QVERIFY(outcome.errorIs<ClientError>([&](const ClientError &error) {
        // The message must equal the reason exactly, not just contain it.
        return error.errorCase() == ClientError::Case::keyringUnavailable && QString::fromUtf8(error.what()) == reason;
    }));
    QVERIFY(m_server->requests().isEmpty());
}

void TestLinkdingClient::failingStatusFailsEveryOperation_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");

    // Each answer carries a body that would decode, so only the status can fail the operation.
    QTest::newRow("load, 500") << Operation::loadLinks << QByteArray("GET") << QByteArray("/api/bookmarks/") << 500;
    QTest::newRow("next page, 401") << Operation::loadMoreLinks << QByteArray("GET") << QByteArray("/api/bookmarks/")
                                    << 401;
    QTest::newRow("unread, 503") << Operation::loadUnreadLinks << QByteArray("GET") << QByteArray("/api/bookmarks/")
                                 << 503;
    QTest::newRow("tags, 403") << Operation::loadTags << QByteArray("GET") << QByteArray("/api/tags/") << 403;
    QTest::newRow("create, 400") << Operation::createLink << QByteArray("POST") << QByteArray("/api/bookmarks/") << 400;
    QTest::newRow("update, 404") << Operation::updateLink << QByteArray("PATCH") << QByteArray("/api/bookmarks/5/")
                                 << 404;
    QTest::newRow("delete, 404") << Operation::deleteLink << QByteArray("DELETE") << QByteArray("/api/bookmarks/5/")
                                 << 404;
    QTest::newRow("load one, 500") << Operation::loadLink << QByteArray("GET") << QByteArray("/api/bookmarks/5/")
                                   << 500;
    QTest::newRow("mark read, 500") << Operation::markAsRead << QByteArray("PATCH") << QByteArray("/api/bookmarks/5/")
                                    << 500;
    QTest::newRow("mark unread, 502") << Operation::markAsUnread << QByteArray("PATCH")
                                      << QByteArray("/api/bookmarks/5/") << 502;
    // A 304 must fail the load too, even though it is not an error status.
    QTest::newRow("load, 304") << Operation::loadLinks << QByteArray("GET") << QByteArray("/api/bookmarks/") << 304;
}

// Checks that any non-success status fails the operation, even with a body that would decode.
void TestLinkdingClient::failingStatusFailsEveryOperation()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(int, status);

    // The scripted body uses a real stored record, so its content is valid and only the status can
    // cause the failure.
    const QJsonObject decodableBookmark = m_server->addBookmark({ .url = QStringLiteral("https://example.org/") });
    const QJsonObject decodablePage { { QStringLiteral("results"), QJsonArray { decodableBookmark } } };
    // Only create is given a single record as its answer. Every other row is given a page with one
    // result.
    m_server->script(method, path,
        ScriptedResponse::json(status, operation == Operation::createLink ? decodableBookmark : decodablePage));

    const auto outcome = runWithoutResult(operation, QStringLiteral("5"));
    QVERIFY(outcome.finished);
    // A status the server explains (400, 401, 404) becomes a ServerError, which keeps it too.
    QVERIFY(outcome.errorIs<NetworkError>([&](const NetworkError &error) { return error.httpStatus() == status; })
        || outcome.errorIs<ServerError>([&](const ServerError &error) { return error.httpStatus() == status; }));
}

void TestLinkdingClient::failureSaysWhy_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("endpointSuffix"); // appended to the fake's endpoint
    QTest::addColumn<bool>("wrongToken");
    QTest::addColumn<ScriptedResponse>("script"); // for the operation's method and path, when it has a status
    // -1 marks rows that must end as a NetworkError. failureSaysWhy keeps -2 for any other
    // exception, which no row expects.
    QTest::addColumn<int>("errorCase"); // a ServerError::Case, or -1 for a NetworkError
    QTest::addColumn<QString>("text"); // "%1" is the fake's base URL

    const ScriptedResponse none;
    const int network = -1;
    const auto serverCase = [](ServerError::Case errorCase) { return int(errorCase); };
    // %1 is filled with the fake's base URL, so the message names the address that was actually
    // requested, path included.
    const QString wrongAddress = QStringLiteral(
        "%1/api/api/bookmarks/ answers, but not as a Linkding API. Check the server address in the settings.");
    const QString tokenRefused = QStringLiteral("The server refused the API token. Check the token in the settings.");
    const QString gone = QStringLiteral("The bookmark no longer exists on the server.");

    QTest::newRow("token refused, list") << Operation::loadLinks << QString() << QString() << true << none
                                         << serverCase(ServerError::Case::tokenRefused) << tokenRefused;
    QTest::newRow("token refused, update") << Operation::updateLink << QStringLiteral("1") << QString() << true << none
                                           << serverCase(ServerError::Case::tokenRefused) << tokenRefused;
    // The "/api" suffix doubles the api segment, so no request reaches an API route.
    QTest::newRow("api twice, list") << Operation::loadLinks << QString() << QStringLiteral("/api") << false << none
                                     << serverCase(ServerError::Case::notBookmarkApi) << wrongAddress;
    QTest::newRow("api twice, tags")
        << Operation::loadTags << QString() << QStringLiteral("/api") << false << none
        << serverCase(ServerError::Case::notBookmarkApi)
        << QStringLiteral(
               "%1/api/api/tags/ answers, but not as a Linkding API. Check the server address in the settings.");
    QTest::newRow("api twice, create") << Operation::createLink << QString() << QStringLiteral("/api") << false << none
                                       << serverCase(ServerError::Case::notBookmarkApi) << wrongAddress;
    // Every address of a wrong path answers 404: that says nothing about the bookmark.
    QTest::newRow("api twice, mark read")
        << Operation::markAsRead << QStringLiteral("1") << QStringLiteral("/api") << false << none
        << serverCase(ServerError::Case::notBookmarkApi)
        << QStringLiteral(
               "%1/api/api/bookmarks/1/ answers, but not as a Linkding API. Check the server address in the settings.");
    // Even with status 200, an HTML page is not the API. Its "secret" text must not appear in the
    // message.
    QTest::newRow("HTML page as list")
        << Operation::loadUnreadLinks << QString() << QString() << false
        << ScriptedResponse::html(200, "<html>sign in, secret page</html>")
        << serverCase(ServerError::Case::notBookmarkApi)
        << QStringLiteral(
               "%1/api/bookmarks/ answers, but not as a Linkding API. Check the server address in the settings.");
    QTest::newRow("HTML 404 for a bookmark")
        << Operation::deleteLink << QStringLiteral("1") << QString() << false
        << ScriptedResponse::html(404, "<html>Not Found</html>") << serverCase(ServerError::Case::notBookmarkApi)
        << QStringLiteral(
               "%1/api/bookmarks/1/ answers, but not as a Linkding API. Check the server address in the settings.");
    // Updating bookmark 2 to the URL that bookmark 1 already holds is refused, and the server's
    // own field message becomes the text.
    QTest::newRow("field message") << Operation::updateLink << QStringLiteral("2") << QString() << false << none
                                   << serverCase(ServerError::Case::refused)
                                   << QStringLiteral("A bookmark with this URL already exists.");
    // Messages from two fields are joined with a line break.
    QTest::newRow("field messages")
        << Operation::createLink << QString() << QString() << false
        << ScriptedResponse::json(400,
               { { QStringLiteral("title"),
                     QJsonArray { QStringLiteral("Ensure this field has no more than 512 characters.") } },
                   { QStringLiteral("url"), QJsonArray { QStringLiteral("Enter a valid URL.") } } })
        << serverCase(ServerError::Case::refused)
        << QStringLiteral("Ensure this field has no more than 512 characters.\nEnter a valid URL.");
    // A 400 without readable messages falls back to a generic refusal text.
    QTest::newRow("refusal without a message")
        << Operation::createLink << QString() << QString() << false
        << ScriptedResponse::html(400, "<html>Bad Request</html>") << serverCase(ServerError::Case::refused)
        << QStringLiteral("The server refused the request.");
    // Id 99 matches no stored bookmark, so a 404 from a real route means the bookmark is gone. On
    // the doubled-api rows, the same status means a wrong address.
    QTest::newRow("gone, update") << Operation::updateLink << QStringLiteral("99") << QString() << false << none
                                  << serverCase(ServerError::Case::bookmarkGone) << gone;
    QTest::newRow("gone, delete") << Operation::deleteLink << QStringLiteral("99") << QString() << false << none
                                  << serverCase(ServerError::Case::bookmarkGone) << gone;
    QTest::newRow("gone, load one") << Operation::loadLink << QStringLiteral("99") << QString() << false << none
                                    << serverCase(ServerError::Case::bookmarkGone) << gone;
    QTest::newRow("gone, mark read") << Operation::markAsRead << QStringLiteral("99") << QString() << false << none
                                     << serverCase(ServerError::Case::bookmarkGone) << gone;
    // A 502 stays a NetworkError. Its text has the status, the reason phrase and the URL, but not
    // the page body.
    QTest::newRow("server failure keeps its status")
        << Operation::loadLinks << QString() << QString() << false
        << ScriptedResponse::html(502, "<html>Bad Gateway</html>") << network
        << QStringLiteral("The server answered with status 502: Bad Gateway (%1/api/bookmarks/)");
}

// The error names what is wrong: the token, the address (as requested), the server's own
// messages, a bookmark that is gone. Neither the token nor a page's contents are in the text.
void TestLinkdingClient::failureSaysWhy()
{
    QFETCH(Operation, operation);
    QFETCH(QString, id);
    QFETCH(QString, endpointSuffix);
    QFETCH(bool, wrongToken);
    QFETCH(ScriptedResponse, script);
    QFETCH(int, errorCase);
    QFETCH(QString, text);

    // Bookmark 1 holds the sample's URL, so that moving bookmark 2 there is refused.
    m_server->addBookmark({ .url = sampleLink(QString()).url });
    m_server->addBookmark({ .url = QStringLiteral("https://example.org/other") });
    m_keychain->setEndpoint(m_server->linkdingEndpoint() + endpointSuffix);
    if (wrongToken)
        m_keychain->setSecret(QStringLiteral("wrong-token"));
    // Rows with no status leave the server's real routes to answer.
    if (script.status) {
        // Sticky, so the answer stays scripted after its first use.
        script.sticky = true;
        // Any method: only the operation's own request reaches the server.
        m_server->script(QByteArray(), "/api/bookmarks/", script, /*prefixMatch=*/true);
    }

    const auto outcome = runWithoutResult(operation, id);
    QVERIFY(outcome.finished);
    QVERIFY(outcome.error);
    QString message;
    // Stays -2 when the error is neither a ServerError nor a NetworkError. No row expects that
    // value, so such an error fails the comparison.
    int actualCase = -2;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const ServerError &error) {
        message = error.message();
        actualCase = int(error.errorCase());
    } catch (const NetworkError &error) {
        message = error.message();
        actualCase = -1;
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }
    // The row's %1 becomes the base URL here, after the endpoint suffix has already been applied
    // to the keychain.
    QCOMPARE(message, text.arg(m_server->baseUrl().toString()));
    QCOMPARE(actualCase, errorCase);
    // The message may hold no token-like text and not the HTML page's "secret".
    QVERIFY(!message.contains(QLatin1String("token-")));
    QVERIFY(!message.contains(QLatin1String("secret")));
}

void TestLinkdingClient::urlTextRoundTrips_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("non-ASCII path, escaped tilde") << QStringLiteral("https://café.example/é?a=%7E");
    QTest::newRow("IDN host") << QStringLiteral("https://bücher.example/x");
    // A parser would decode %7E and %2F to ~ and /, which would change the text the server stores.
    QTest::newRow("escape Qt would decode") << QStringLiteral("https://example.org/%7Euser/a%2Fb");
    // A port above 65535 makes the URL invalid for Qt, yet the stored text must still round-trip.
    QTest::newRow("port Qt refuses") << QStringLiteral("https://example.org:99999/x");
}

// A bookmark's URL is the server's text: listed whatever Qt makes of it, sent back byte for byte
// when saved unchanged, so the server still knows it; and it can be deleted.
void TestLinkdingClient::urlTextRoundTrips()
{
    QFETCH(QString, url);
    // A neighbour is added first, so the list holds two bookmarks and the tested one is the newer.
    m_server->addBookmark({ .url = QStringLiteral("https://example.org/neighbour"), .unread = true });
    // The stored id, used later to look up the server's record after the update and after the
    // delete.
    const qint64 id = m_server->addBookmark({ .url = url, .title = QStringLiteral("Old"), .unread = true })
                          .value(QLatin1String("id"))
                          .toInteger();

    // Both the full list and the unread list must give back the stored text unchanged.
    for (const auto &outcome :
        { waitForTask(m_client->loadLinks({}, std::nullopt)), waitForTask(m_client->loadUnreadLinks()) }) {
        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.value->size(), 2);
        // The newer one first.
        QCOMPARE(outcome.value->at(0).url, url);
    }

    // The edited link comes from a load, so it carries whatever the client made of the URL. Saving
    // it must still store the original text.
    Link edited = waitForTask(m_client->loadLinks({}, std::nullopt)).value->at(0);
    edited.title = QStringLiteral("New");
    QVERIFY(waitForTask(m_client->updateLink(edited)).succeeded());
    QCOMPARE(m_server->bookmark(id)->value(QLatin1String("url")).toString(), url);
    QCOMPARE(m_server->bookmark(id)->value(QLatin1String("title")).toString(), QStringLiteral("New"));
    // The last request is the update, and its body must hold the URL's UTF-8 bytes exactly.
    QVERIFY(m_server->requests().constLast().body.contains(url.toUtf8()));

    QVERIFY(waitForTask(m_client->deleteLink(edited)).succeeded());
    // The delete is sent with the loaded link, and the server no longer holds the record.
    QVERIFY(!m_server->bookmark(id));
}

// Checks that a create returns the record as the server stored it, not the link that was sent.
void TestLinkdingClient::createdBookmarkIsTheServers()
{
    // One bookmark is stored first, so the created one is the second and its id cannot be the
    // first.
    m_server->addBookmark({ .url = QStringLiteral("https://example.org/first") });

    const auto outcome = waitForTask(m_client->createLink(samplePostLink()));
    QVERIFY(outcome.succeeded());
    const Link &created = outcome.value->link;
    QVERIFY(!outcome.value->isArchived);

    const QList<QJsonObject> stored = m_server->bookmarks();
    QCOMPARE(stored.size(), 2);
    // The id is the server's own, matching the last stored record.
    QCOMPARE(created.id, QString::number(stored.last().value(QStringLiteral("id")).toInteger()));
    QCOMPARE(created.url, QUrl(QStringLiteral("https://example.org/article?x=1")));
    QCOMPARE(created.title, std::optional<QString>(QStringLiteral("Article")));
    // The empty tag from sampleLink is gone from the result, and the link is not archived.
    QCOMPARE(created.tags, (QStringList { QStringLiteral("news"), QStringLiteral("tech") }));
    QVERIFY(created.unread);
}

// The answer is the record as stored (normalised tags) with the archive flag the server keeps, and
// what the update does not carry stays.
void TestLinkdingClient::updatedBookmarkIsTheServers()
{
    // The seed has a fixed date and is shared and archived. It is extended with notes and then
    // stored raw after clearing, so the stored record carries notes too.
    QJsonObject seed = m_server->addBookmark({ .url = QStringLiteral("https://example.org/a"),
        .title = QStringLiteral("A"),
        .dateAdded = QStringLiteral("2024-01-02T03:04:05.000000Z"),
        .shared = true,
        .archived = true });
    seed.insert(QStringLiteral("notes"), QStringLiteral("My notes"));
    m_server->clearBookmarks();
    const QString id = QString::number(m_server->addRawBookmark(seed).value(QStringLiteral("id")).toInteger());

    Link edited = sampleLink(id);
    // A tag with a space and one with a comma come back normalised: the space becomes a hyphen and
    // the comma splits the tag in two.
    edited.tags = { QStringLiteral("Two Words"), QStringLiteral("a,b") };
    const auto outcome = waitForTask(m_client->updateLink(edited));
    QVERIFY(outcome.succeeded());
    const Link &updated = outcome.value->link;
    QCOMPARE(updated.id, id);
    QCOMPARE(updated.tags, (QStringList { QStringLiteral("Two-Words"), QStringLiteral("a"), QStringLiteral("b") }));
    // The creation time is the server's, not the sample's, and the server's record has no preview
    // image, so none is reported.
    QCOMPARE(updated.created, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QVERIFY(!updated.previewImageUrl);
    QVERIFY(outcome.value->isArchived);
    const QJsonObject stored = *m_server->bookmark(id.toLongLong());
    // Notes and sharing remain because the update does not carry them.
    QCOMPARE(stored.value(QStringLiteral("notes")).toString(), QStringLiteral("My notes"));
    QCOMPARE(stored.value(QStringLiteral("shared")).toBool(), true);

    // Asked for by its id, the server gives the same record.
    const auto loaded = waitForTask(m_client->loadLink(id));
    QVERIFY(loaded.succeeded());
    QCOMPARE(*loaded.value, outcome.value->link);
    QCOMPARE(m_server->requests().constLast().target, "/api/bookmarks/" + id.toUtf8() + "/");
}

void TestLinkdingClient::checkFindsTheStoredBookmark_data()
{
    QTest::addColumn<QString>("stored"); // the URL text of the stored bookmark
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QByteArray>("answer"); // the server's own when empty
    // "found" means the stored record comes back, "none" means no bookmark, and "DecodingError"
    // means the answer cannot be read.
    QTest::addColumn<QString>("expected"); // "found", "none" or "DecodingError"

    const QString plain = QStringLiteral("https://example.org/p?b=2&a=1");
    QTest::newRow("stored URL") << plain << plain << QByteArray() << QStringLiteral("found");
    // "&" and "=" of the asked URL must reach the server inside the one "url" value.
    QTest::newRow("same URL as the server matches it")
        << plain << QStringLiteral("https://Example.org/p/?a=1&b=2") << QByteArray() << QStringLiteral("found");
    // Texts a URL parser rewrites reach the server as they are, and so find their bookmark.
    QStringList texts;
    // Each text in the shared list of URLs that a parser rewrites is both stored and asked as is.
    for (const auto &[name, url] : urlTextsQtRewrites())
        texts.append(url);
    texts.append(QStringLiteral("https://example.org/a+b%20c?x=1&y=a%26b#top"));
    for (const QString &text : std::as_const(texts))
        QTest::newRow(qPrintable(text)) << text << text << QByteArray() << QStringLiteral("found");
    // To the server, %7E and ~ are different texts, so asking for one does not find the other.
    QTest::newRow("an escape is not its character")
        << QStringLiteral("https://example.org/%7Euser") << QStringLiteral("https://example.org/~user") << QByteArray()
        << QStringLiteral("none");
    QTest::newRow("not bookmarked") << plain << QStringLiteral("https://example.org/q") << QByteArray()
                                    << QStringLiteral("none");
    // These scripted answers lack a usable bookmark member. They must fail as decoding errors
    // rather than read as "no bookmark".
    QTest::newRow("no bookmark member") << plain << QStringLiteral("https://example.org/q")
                                        << QByteArray(R"({"metadata":{}})") << QStringLiteral("DecodingError");
    QTest::newRow("bookmark of the wrong kind") << plain << QStringLiteral("https://example.org/q")
                                                << QByteArray(R"({"bookmark":5})") << QStringLiteral("DecodingError");
}

void TestLinkdingClient::checkFindsTheStoredBookmark()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    const QJsonObject seed = m_server->addBookmark(
        { .url = stored, .title = QStringLiteral("Stored"), .tags = { QStringLiteral("news") } });
    // Only the malformed rows script an answer. Otherwise the server's real check route answers.
    if (!answer.isEmpty())
        m_server->script(
            "GET", "/api/bookmarks/check/", ScriptedResponse::json(200, QJsonDocument::fromJson(answer).object()));

    const auto outcome = waitForTask(m_client->checkLink(asked));
    // Exactly one check request goes out, and its url value decodes back to exactly the asked
    // text.
    QCOMPARE(m_server->requestsTo("/api/bookmarks/check/").size(), 1);
    // The server decodes the value to exactly the text asked.
    QCOMPARE(m_server->requests().first().queryValue("url"), asked);
    if (expected == QLatin1String("DecodingError")) {
        QVERIFY(outcome.errorIs<DecodingError>());
        return;
    }
    QVERIFY(outcome.succeeded());
    if (expected == QLatin1String("none")) {
        QCOMPARE(*outcome.value, std::nullopt);
        return;
    }
    // The bookmark that is found is the seeded one: same id, title and tag.
    QVERIFY(*outcome.value);
    const Link found = **outcome.value;
    QCOMPARE(found.id, QString::number(seed.value(QStringLiteral("id")).toInteger()));
    QCOMPARE(found.title, std::optional<QString>(QStringLiteral("Stored")));
    QCOMPARE(found.tags, QStringList { QStringLiteral("news") });
}

// Checks that a list load converts each server record into a link.
void TestLinkdingClient::loadsConvertServerBookmarks()
{
    m_server->addBookmark({ .url = QStringLiteral("https://example.org/a"),
        .title = QStringLiteral("A"),
        .tags = { QStringLiteral("news") },
        .unread = true });
    m_server->addBookmark({ .url = QStringLiteral("https://example.org/b"), .title = QStringLiteral("B") });

    const auto outcome = waitForTask(m_client->loadLinks({}, std::nullopt));
    QVERIFY(outcome.succeeded());
    const QList<Link> links = *outcome.value;
    QCOMPARE(links.size(), 2);
    // Newest first: B, then A.
    QCOMPARE(links.at(0).title, std::optional<QString>(QStringLiteral("B")));
    // The server lists records in the order they were added, so index 0 is A, which is second in
    // the newest-first list.
    QCOMPARE(links.at(1).id, QString::number(m_server->bookmarks().at(0).value(QStringLiteral("id")).toInteger()));
    QCOMPARE(links.at(1).url, QUrl(QStringLiteral("https://example.org/a")));
    QCOMPARE(links.at(1).tags, QStringList { QStringLiteral("news") });
    QVERIFY(links.at(1).unread);
}

// Each row is a date text the server may send and the UTC time it must convert to.
void TestLinkdingClient::serverDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("no fraction, Z") << QStringLiteral("2024-03-01T10:15:30Z")
                                    << QDateTime(QDate(2024, 3, 1), QTime(10, 15, 30), Qt::UTC);
    // The offset is taken off: 10:15:30 at +02:00 is 08:15:30 UTC. The six-digit fraction keeps
    // its milliseconds, 123.
    QTest::newRow("six-digit fraction, offset") << QStringLiteral("2024-03-01T10:15:30.123456+02:00")
                                                << QDateTime(QDate(2024, 3, 1), QTime(8, 15, 30, 123), Qt::UTC);
}

void TestLinkdingClient::serverDates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    m_server->addBookmark({ .url = QStringLiteral("https://example.org/"), .dateAdded = text });
    const auto outcome = waitForTask(m_client->loadLinks({}, std::nullopt));
    QVERIFY(outcome.succeeded());
    QCOMPARE(outcome.value->size(), 1);
    QCOMPARE(outcome.value->first().created, expected);
}

// Each row is a 200 answer whose body or content type cannot give a list, along with the error
// type it must produce.
void TestLinkdingClient::badAnswerFailsTheLoad_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expectedError");

    const QByteArray good
        = R"({"id":1,"url":"https://example.org/a","date_added":"2024-03-01T10:15:30Z","unread":false})";
    // Wraps records in a page that claims two results and no next page.
    const auto page
        = [](const QByteArray &results) { return R"({"count":2,"next":null,"results":[)" + results + "]}"; };

    // The second record's id is a string, so the whole page fails even though the first record is
    // good.
    QTest::newRow("one bad record") << page(
        good + R"(,{"id":"2","url":"https://example.org/b","date_added":"2024-03-01T10:15:30Z","unread":false})")
                                    << QByteArray("application/json") << QStringLiteral("DecodingError");
    // A date with no time part fails as a DateError, which is a separate type from DecodingError.
    QTest::newRow("date in neither form")
        << page(good + R"(,{"id":2,"url":"https://example.org/b","date_added":"2024-03-01","unread":false})")
        << QByteArray("application/json") << QStringLiteral("DateError");
    // HTML, an empty body and broken JSON are all read as an address that is not the API.
    QTest::newRow("HTML error page") << QByteArray("<html><body>Bad Gateway</body></html>") << QByteArray("text/html")
                                     << QStringLiteral("ServerError");
    QTest::newRow("empty body") << QByteArray() << QByteArray("application/json") << QStringLiteral("ServerError");
    QTest::newRow("malformed JSON") << QByteArray(R"({"results":[)") << QByteArray("application/json")
                                    << QStringLiteral("ServerError");
    // Valid JSON without usable results is a decoding error, not the not-API case.
    QTest::newRow("no results") << QByteArray(R"({"detail":"Invalid token."})") << QByteArray("application/json")
                                << QStringLiteral("DecodingError");
    QTest::newRow("results of the wrong type")
        << QByteArray(R"({"results":{}})") << QByteArray("application/json") << QStringLiteral("DecodingError");
}

void TestLinkdingClient::badAnswerFailsTheLoad()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expectedError);

    ScriptedResponse response;
    response.status = 200;
    response.body = body;
    response.contentType = contentType;
    // Sticky, so both loads below get the same bad answer.
    response.sticky = true;
    m_server->script("GET", "/api/bookmarks/", response);

    for (const auto &outcome :
        { waitForTask(m_client->loadLinks({}, std::nullopt)), waitForTask(m_client->loadUnreadLinks()) }) {
        QVERIFY(outcome.finished);
        if (expectedError == QLatin1String("DateError"))
            QVERIFY(outcome.errorIs<DateError>());
        else if (expectedError == QLatin1String("ServerError"))
            QVERIFY(outcome.errorIs<ServerError>(
                [](const ServerError &error) { return error.errorCase() == ServerError::Case::notBookmarkApi; }));
        else
            QVERIFY(outcome.errorIs<DecodingError>());
    }
}

// Checks that tags keep the server's order across pages and that every page carries the token.
void TestLinkdingClient::tagsKeepServerOrderAcrossPages()
{
    // More tags than one server page holds (100), in an order that is not sorted.
    QList<Tag> expected;
    for (int i = 0; i < 150; ++i) {
        // Names descend from tag149 to tag0, so a sorted list would differ from the server's
        // order.
        const QString name = QStringLiteral("tag%1").arg(149 - i);
        // Every third tag gets a number and the others none. For example, i = 3 gives tag146 with
        // 3.
        m_server->addTag(name, i % 3 == 0 ? std::optional<qint64>(i) : std::nullopt);
        expected.append(Tag { name, i % 3 == 0 ? std::optional<qint64>(i) : std::nullopt });
    }

    const auto outcome = waitForTask(m_client->loadTags());
    QVERIFY(outcome.succeeded());
    QCOMPARE(*outcome.value, expected);
    // 150 tags take two requests, and the check below covers the token on both pages.
    QCOMPARE(m_server->requestsTo("/api/tags/").size(), 2);
    for (const RecordedRequest &request : m_server->requests())
        QCOMPARE(request.header("Authorization"), "Token " + m_server->token().toUtf8());
}

void TestLinkdingClient::unreadListFollowsPages()
{
    // With a page size of 2, the four unread bookmarks among five take exactly two pages. Bookmark
    // 2 is read and left out.
    LinkdingClient client(2, m_keychain);
    for (int i = 0; i < 5; ++i)
        m_server->addBookmark({ .url = QStringLiteral("https://example.org/%1").arg(i), .unread = i != 2 });

    const auto outcome = waitForTask(client.loadUnreadLinks());
    QVERIFY(outcome.succeeded());
    QStringList urls;
    for (const Link &link : *outcome.value)
        urls.append(link.url);
    // Newest first, across the pages.
    QCOMPARE(urls,
        (QStringList { QStringLiteral("https://example.org/4"), QStringLiteral("https://example.org/3"),
            QStringLiteral("https://example.org/1"), QStringLiteral("https://example.org/0") }));
    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    // The first request carries the limit and the unread filter.
    QCOMPARE(sortedPairs(requests.first().query()), (QByteArrayList { "limit=2", "q=!unread" }));
}

void TestLinkdingClient::pagingFollowsNextBehindAProxy_data()
{
    QTest::addColumn<QString>("prefix");
    // An empty base means the server writes its own address in its next links. PORT is replaced
    // with the fake's port.
    QTest::addColumn<QString>("pageLinkBase"); // what the server writes its next links with

    QTest::newRow("direct") << QString() << QString();
    QTest::newRow("under a sub-path") << QStringLiteral("/linkding") << QString();
    QTest::newRow("TLS proxy") << QString() << QStringLiteral("https://127.0.0.1:PORT");
    // The next links name a host that is not the endpoint's. The pages must still be read from the
    // configured endpoint.
    QTest::newRow("proxy rewriting Host") << QString() << QStringLiteral("http://linkding.internal:9090");
    QTest::newRow("proxy stripping a sub-path")
        << QStringLiteral("/linkding") << QStringLiteral("http://127.0.0.1:PORT");
}

// Behind a reverse proxy the server names another scheme, host or path in its next links: the
// pages are still read whole, from the configured endpoint, with the token sent nowhere else.
void TestLinkdingClient::pagingFollowsNextBehindAProxy()
{
    QFETCH(QString, prefix);
    QFETCH(QString, pageLinkBase);
    m_server->setLinkdingPrefix(prefix);
    // The PORT placeholder is replaced in place before the base is handed to the server.
    m_server->setPageLinkBase(pageLinkBase.replace(QLatin1String("PORT"), QString::number(m_server->port())));
    m_keychain->setEndpoint(m_server->linkdingEndpoint());

    QStringList expectedUrls;
    // 250 bookmarks with every fifth one read leave 200 unread, so two pages of 100. With 130 tags
    // taking two more requests, that makes four in all.
    for (int i = 0; i < 250; ++i) {
        const QString url = QStringLiteral("https://example.org/%1").arg(i);
        m_server->addBookmark({ .url = url, .unread = i % 5 != 0 });
        // Newest first.
        if (i % 5 != 0)
            expectedUrls.prepend(url);
    }
    QList<Tag> expectedTags;
    for (int i = 0; i < 130; ++i)
        expectedTags.append(Tag {
            m_server->addTag(QStringLiteral("tag%1").arg(i)).value(QLatin1String("name")).toString(), std::nullopt });

    const auto unread = waitForTask(m_client->loadUnreadLinks());
    QVERIFY(unread.succeeded());
    QStringList urls;
    for (const Link &link : *unread.value)
        urls.append(link.url);
    QCOMPARE(urls, expectedUrls);

    const auto tags = waitForTask(m_client->loadTags());
    QVERIFY(tags.succeeded());
    QCOMPARE(*tags.value, expectedTags);

    QCOMPARE(m_server->requests().size(), 4);
    // The second unread request keeps the limit and the filter and adds offset=100.
    QCOMPARE(
        sortedPairs(m_server->requests().at(1).query()), (QByteArrayList { "limit=100", "offset=100", "q=!unread" }));
    // Every request path starts with the configured prefix, so none went to a next link's host or
    // lost the stripped sub-path.
    for (const RecordedRequest &request : m_server->requests())
        QVERIFY2(request.path().startsWith(prefix.toUtf8() + "/api/"), request.target.constData());
}

void TestLinkdingClient::pagingThatCannotCompleteFails_data()
{
    QTest::addColumn<QString>("next"); // "SELF" stands for the endpoint; "" for the server's own
    QTest::addColumn<bool>("secondPageFails");
    QTest::addColumn<bool>("secondPageEmpty");
    QTest::addColumn<int>("endsAfter"); // the server stops after this many bookmarks; 0: it does not

    // A next link that points back to offset 0 would repeat rows.
    QTest::newRow("next repeats the first page")
        << QStringLiteral("SELF/api/bookmarks/?q=!unread&limit=2&offset=0") << false << false << 0;
    // A next link from which no offset can be read.
    QTest::newRow("next without an offset") << QStringLiteral("SELF/api/bookmarks/?page=2") << false << false << 0;
    // An IPv6 literal that is never closed, so the link does not parse as an address.
    QTest::newRow("next not an address") << QStringLiteral("http://[::1") << false << false << 0;
    QTest::newRow("second page fails") << QString() << true << false << 0;
    // An empty page that still names a next page.
    QTest::newRow("next after an empty page") << QString() << false << true << 0;
    // The server's list stops short after 2 or 3 of the 5 bookmarks.
    QTest::newRow("ends after the first page") << QString() << false << false << 2;
    QTest::newRow("ends inside a page") << QString() << false << false << 3;
}

// A list that cannot be read whole fails as a whole: no truncated list, no repeated rows.
void TestLinkdingClient::pagingThatCannotCompleteFails()
{
    QFETCH(QString, next);
    QFETCH(bool, secondPageFails);
    QFETCH(bool, secondPageEmpty);
    QFETCH(int, endsAfter);
    for (int i = 0; i < 5; ++i)
        m_server->addBookmark({ .url = QStringLiteral("https://example.org/%1").arg(i), .unread = true });
    if (endsAfter > 0)
        m_server->setListsEndAfter(endsAfter);

    if (!next.isEmpty()) {
        // The scripted page repeats one stored bookmark twice and claims 5 in all, so rows would
        // come back twice if it were accepted.
        const QJsonObject bookmark = m_server->bookmarks().first();
        ScriptedResponse repeating = ScriptedResponse::json(200,
            { { QStringLiteral("count"), 5 },
                { QStringLiteral("next"), next.replace(QLatin1String("SELF"), m_server->linkdingEndpoint()) },
                { QStringLiteral("results"), QJsonArray { bookmark, bookmark } } });
        repeating.sticky = true;
        m_server->script("GET", "/api/bookmarks/", repeating);
    }
    // These paths match the client below, which uses a page size of 2, so its second page asks
    // with offset=2.
    if (secondPageFails)
        m_server->script("GET", "/api/bookmarks/?q=!unread&limit=2&offset=2", ScriptedResponse::json(500, {}));
    if (secondPageEmpty) {
        m_server->script("GET", "/api/bookmarks/?q=!unread&limit=2&offset=2",
            ScriptedResponse::json(200,
                { { QStringLiteral("next"),
                      m_server->linkdingEndpoint() + QStringLiteral("/api/bookmarks/?q=!unread&limit=2&offset=4") },
                    { QStringLiteral("results"), QJsonArray {} } }));
    }

    // Uses a page size of 2, matching the offsets in the scripted paths.
    LinkdingClient client(2, m_keychain);
    const auto outcome = waitForTask(client.loadUnreadLinks());
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.succeeded());
    QVERIFY(outcome.errorIs<DecodingError>() || outcome.errorIs<NetworkError>());
    // No more than three requests go out, so no failing case keeps paging.
    QVERIFY(m_server->requests().size() <= 3);
}

void TestLinkdingClient::listChangedBetweenPagesIsReadAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("changedReads"); // how many reads in a row see the change between their pages
    QTest::addColumn<bool>("own"); // the change is sent by the loading client itself

    // On the first page: the item after the boundary moves onto the page read already.
    QTest::newRow("marked read") << QStringLiteral("read") << 1 << false;
    QTest::newRow("deleted") << QStringLiteral("delete") << 1 << false;
    // The page read already moves one item onto the next.
    QTest::newRow("new bookmark") << QStringLiteral("add") << 1 << false;
    QTest::newRow("older bookmark marked unread") << QStringLiteral("unread") << 1 << false;
    // Five reads in a row that each see a change fail the load when the changes come from another
    // client.
    QTest::newRow("changing at every read") << QStringLiteral("read") << 5 << false;
    // The program's own changes are read again too, but never fail the load, however many.
    QTest::newRow("own read marks at every read") << QStringLiteral("read") << 6 << true;
    QTest::newRow("own deletions at every read") << QStringLiteral("delete") << 6 << true;
    QTest::newRow("own unread mark") << QStringLiteral("unread") << 1 << true;
}

// The server pages by offset over its list as it is at each request. A list that changes between
// two of its pages is read again from the first page, so that the load gives exactly the server's
// list; one that changes at every read fails rather than giving a list with a gap or a repeat.
void TestLinkdingClient::listChangedBetweenPagesIsReadAgain()
{
    QFETCH(QString, change);
    QFETCH(int, changedReads);
    QFETCH(bool, own);
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    // Gives each bookmark its own minute, so the newest-first order follows i.
    const auto dated = [&start](int minute) {
        return start.addSecs(60 * minute).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'.000000Z'"));
    };
    // Newest first: unread 15 and 13 to 4; 14, read, would be the second.
    QStringList unreadIds;
    QString readId;
    // Bookmarks 4 to 15 are added with 14 read. That leaves eleven unread, newest first 15, 13, 12
    // and so on, and prepending builds unreadIds in that same order.
    for (int i = 4; i <= 15; ++i) {
        const QJsonObject seeded = m_server->addBookmark(
            { .url = QStringLiteral("https://example.org/%1").arg(i), .unread = i != 14, .dateAdded = dated(i) });
        const QString id = QString::number(seeded.value(QLatin1String("id")).toInteger());
        if (i == 14)
            readId = id;
        else
            unreadIds.prepend(id);
    }
    // The second page of each changed read waits until the change has reached the server.
    for (int read = 0; read < changedReads; ++read) {
        // For each changed read, two answers are scripted in order: a default one for the first
        // page and a hold for the second.
        m_server->script("GET", "/api/bookmarks/", ScriptedResponse {});
        m_server->script("GET", "/api/bookmarks/", ScriptedResponse::holdUntilReleased());
    }

    // A page size of 3 puts 15, 13 and 12 on the first page.
    LinkdingClient client(3, m_keychain);
    // When own is set, the loading client sends the change itself; otherwise m_client does.
    LinkdingClient &changing = own ? client : *m_client;
    auto loading = client.loadUnreadLinks();
    for (int read = 0; read < changedReads; ++read) {
        QTRY_COMPARE(m_server->heldCount(), 1);
        // The first page's last unread bookmark, so that every change moves the boundary.
        const QString onFirstPage = unreadIds.at(2);
        if (change == QLatin1String("read")) {
            QVERIFY(waitForTask(changing.markAsRead(onFirstPage)).succeeded());
        } else if (change == QLatin1String("delete")) {
            QVERIFY(waitForTask(changing.deleteLink(sampleLink(onFirstPage))).succeeded());
        } else if (change == QLatin1String("add")) {
            m_server->addBookmark({ .url = QStringLiteral("https://example.org/new"), .unread = true });
        } else {
            QVERIFY(waitForTask(changing.markAsUnread(readId)).succeeded());
        }
        // Read and delete take the item out of the unread list. Add and unread each add one, which
        // is counted at the end.
        if (change == QLatin1String("read") || change == QLatin1String("delete"))
            unreadIds.removeAt(2);
        // Exactly one held answer is released each round, which lets that read fetch its second
        // page and start again.
        QCOMPARE(m_server->releaseHeld(), 1);
    }
    const auto outcome = waitForTask(std::move(loading));
    QVERIFY(outcome.finished);
    // Five or more foreign changes must end the load as a DecodingError.
    if (changedReads >= 5 && !own) {
        QVERIFY(outcome.errorIs<DecodingError>());
        return;
    }
    QVERIFY(outcome.succeeded());

    // A fresh load after all the changes is the reference, and the first load must equal it item
    // for item.
    const auto fresh = waitForTask(client.loadUnreadLinks());
    QVERIFY(fresh.succeeded());
    QStringList loaded;
    for (const Link &link : *outcome.value)
        loaded.append(link.id);
    QStringList expected;
    for (const Link &link : *fresh.value)
        expected.append(link.id);
    QCOMPARE(loaded, expected);
    // For example, one deletion leaves 10 of the 11, and add or unread gives 12. Six own deletions
    // leave 5.
    QCOMPARE(loaded.size(), unreadIds.size() + (change == QLatin1String("add") || change == QLatin1String("unread")));
}

void TestLinkdingClient::searchStaysInsideTags_data()
{
    QTest::addColumn<QString>("text");
    // Only four bookmarks carry the garden tag. The two titled "elsewhere" do not, and no row may
    // find them.
    QTest::addColumn<QStringList>("modern"); // what a tag list finds under each search, newest first
    QTest::addColumn<QStringList>("legacy");

    // Modern search reads "or" as an operator, yet only within the tag. Legacy search reads it as
    // a word, so it finds only the title holding seed, or and Tom.
    QTest::newRow("or") << QStringLiteral("seed or Tom") << QStringList { "Tom or seed (old)", "Tom", "seed" }
                        << QStringList { "Tom or seed (old)" };
    QTest::newRow("OR, twice") << QStringLiteral("seed OR Tom or weeds")
                               << QStringList { "weeds", "Tom or seed (old)", "Tom", "seed" } << QStringList {};
    // "not" applies to seed alone, so Tom and weeds stay, and the title holding both Tom and seed
    // stays through the or.
    QTest::newRow("not before or") << QStringLiteral("not seed or Tom")
                                   << QStringList { "weeds", "Tom or seed (old)", "Tom" } << QStringList {};
    QTest::newRow("or after parentheses")
        << QStringLiteral("(old) or weeds") << QStringList { "weeds", "Tom or seed (old)" } << QStringList {};
    QTest::newRow("or inside parentheses")
        << QStringLiteral("(seed or Tom)") << QStringList { "Tom or seed (old)", "Tom", "seed" } << QStringList {};
    QTest::newRow("parenthesised word, legacy")
        << QStringLiteral("(old)") << QStringList { "Tom or seed (old)" } << QStringList { "Tom or seed (old)" };
    // Inside quotes, "or" is part of the phrase, so only the title holding that exact phrase
    // matches.
    QTest::newRow("or in a quoted phrase")
        << QStringLiteral("\"Tom or seed\"") << QStringList { "Tom or seed (old)" } << QStringList {};
    QTest::newRow("not") << QStringLiteral("not seed") << QStringList { "weeds", "Tom" } << QStringList {};
    QTest::newRow("plain words") << QStringLiteral("seed old") << QStringList { "Tom or seed (old)" }
                                 << QStringList { "Tom or seed (old)" };
}

// A tag list finds only bookmarks with its tag whatever operators the text holds, and a profile
// on the legacy search, where operators are plain words, finds what it always found.
void TestLinkdingClient::searchStaysInsideTags()
{
    QFETCH(QString, text);
    QFETCH(QStringList, modern);
    QFETCH(QStringList, legacy);
    const QStringList garden { QStringLiteral("garden") };
    m_server->addBookmark(
        { .url = QStringLiteral("https://a.example/"), .title = QStringLiteral("seed"), .tags = garden });
    m_server->addBookmark(
        { .url = QStringLiteral("https://b.example/"), .title = QStringLiteral("Tom"), .tags = garden });
    m_server->addBookmark(
        { .url = QStringLiteral("https://c.example/"), .title = QStringLiteral("seed or Tom, elsewhere") });
    m_server->addBookmark(
        { .url = QStringLiteral("https://d.example/"), .title = QStringLiteral("Tom or seed (old)"), .tags = garden });
    m_server->addBookmark(
        { .url = QStringLiteral("https://e.example/"), .title = QStringLiteral("weeds"), .tags = garden });
    m_server->addBookmark(
        { .url = QStringLiteral("https://f.example/"), .title = QStringLiteral("weeds (old), elsewhere") });

    // Lists the titles of one tag-filtered load. A failed load gives no titles.
    const auto titles = [&] {
        const auto outcome = waitForTask(m_client->loadLinks(garden, text));
        QStringList found;
        if (outcome.succeeded()) {
            for (const Link &link : *outcome.value)
                found.append(link.title.value_or(QString()));
        }
        return found;
    };
    QCOMPARE(titles(), modern);
    // The same query is run again after the server switches to legacy search.
    m_server->setLegacySearch(true);
    QCOMPARE(titles(), legacy);
}

void TestLinkdingClient::answersAreBounded_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("trickle"); // else a body far bigger than any page
    // Each row expects a fragment of the error text: "took longer than" for a trickle, "was larger
    // than" for an oversized body.
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("list trickling") << Operation::loadLinks << QByteArray("GET") << QByteArray("/api/bookmarks/")
                                    << true << QStringLiteral("took longer than");
    QTest::newRow("unread list trickling")
        << Operation::loadUnreadLinks << QByteArray("GET") << QByteArray("/api/bookmarks/") << true
        << QStringLiteral("took longer than");
    QTest::newRow("create trickling") << Operation::createLink << QByteArray("POST") << QByteArray("/api/bookmarks/")
                                      << true << QStringLiteral("took longer than");
    QTest::newRow("mark trickling") << Operation::markAsRead << QByteArray("PATCH") << QByteArray("/api/bookmarks/5/")
                                    << true << QStringLiteral("took longer than");
    QTest::newRow("huge list") << Operation::loadLinks << QByteArray("GET") << QByteArray("/api/bookmarks/") << false
                               << QStringLiteral("was larger than");
    QTest::newRow("huge tag list") << Operation::loadTags << QByteArray("GET") << QByteArray("/api/tags/") << false
                                   << QStringLiteral("was larger than");
    QTest::newRow("huge answer to an update")
        << Operation::updateLink << QByteArray("PATCH") << QByteArray("/api/bookmarks/5/") << false
        << QStringLiteral("was larger than");
}

// A server that trickles its answer, or sends far more than the answer can hold, fails the
// operation with a clear error instead of holding it, or the memory, without end.
void TestLinkdingClient::answersAreBounded()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, path);
    QFETCH(bool, trickle);
    QFETCH(QString, expectedText);

    // Tag rows answer an empty page. The other rows answer a stored bookmark, wrapped in a page
    // for list loads.
    const QByteArray body = operation == Operation::loadTags
        ? QByteArray(R"({"count":0,"next":null,"results":[]})")
        : compactJson(m_server->addBookmark({ .url = QStringLiteral("https://example.org/") }));
    const QByteArray page = R"({"count":1,"next":null,"results":[)" + body + "]}";
    ScriptedResponse response;
    response.status = 200;
    response.body = operation == Operation::loadLinks || operation == Operation::loadUnreadLinks ? page : body;
    if (trickle) {
        // Endless in practice: one byte every 100 ms for a body of half a megabyte.
        response.fillerBytes = 512 * 1024;
        response.trickle = std::chrono::milliseconds(100);
        // Caps the deadline at one second so the trickle fails quickly.
        Network::setLongestDeadline(std::chrono::seconds(1));
    } else {
        // Ten mebibytes of filler, and the row expects "was larger than".
        response.fillerBytes = 10 * 1024 * 1024;
    }
    m_server->script(verb, path, response);

    const auto outcome = runWithoutResult(operation, QStringLiteral("5"));
    // Reset before any check, so a failing QVERIFY, which returns at once, cannot leave the cap in
    // place for later tests.
    Network::setLongestDeadline(std::nullopt);
    QVERIFY(outcome.finished);
    QVERIFY(outcome.errorIs<NetworkError>([&](const NetworkError &error) {
        return !error.httpStatus() && QString::fromUtf8(error.what()).contains(expectedText);
    }));
}

// Checks that a redirect to another origin fails the load and sends nothing to that origin.
void TestLinkdingClient::tokenNeverFollowsRedirectToAnotherOrigin()
{
    FakeServer other;
    ScriptedResponse redirect;
    redirect.status = 302;
    // The Location points to a second fake server on its own port, which is another origin.
    redirect.headers = { { "Location", other.url(QStringLiteral("/api/tags/")).toEncoded() } };
    m_server->script("GET", "/api/tags/", redirect);

    const auto outcome = waitForTask(m_client->loadTags());
    QVERIFY(outcome.errorIs<NetworkError>());
    // The other server saw no request, so the token was not sent there.
    QVERIFY(other.requests().isEmpty());
}

ORVEL_TEST_GUILESS_MAIN(TestLinkdingClient)
#include "tst_linkdingclient.moc"
