/*
 * Tests MetadataService, which gets a page's title and description in one of two ways: it posts
 * the page URL to a scraping endpoint, or, when no endpoint is given, it reads the page itself.
 * The file also tests TolvexClient's reachability probe. Before each test function and each data
 * row, init builds a fresh FakeServer that already answers a scrape of pageUrl with a title and a
 * description, and cleanup destroys it. A test may script other answers or serve pages before it
 * calls. Each call returns a task that waitForTask runs to its end, and then the outcome and the
 * requests the fake recorded are checked.
 */
#include "FakeServer.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "clients/MetadataError.h"
#include "clients/MetadataService.h"
#include "clients/TolvexClient.h"
#include "model/OrvelError.h"

#include <QJsonObject>
#include <QTest>

#include <chrono>
#include <memory>

using orvel::test::FakeServer;
using orvel::test::RecordedRequest;
using orvel::test::ScriptedResponse;
using orvel::test::waitForTask;

namespace {

// The URL carries both a query and a fragment, so the body check in
// scrapeRequestCarriesOnlyThePageUrl shows the URL is posted whole, with neither part stripped.
const QString pageUrl = QStringLiteral("https://example.org/article?id=7&lang=en#part-2");

}

class TestMetadataService final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void scrapeAddress_data();
    void scrapeAddress();
    void scrapeRequestCarriesOnlyThePageUrl();
    void scrapeAnswers_data();
    void scrapeAnswers();
    void invalidEndpoint();
    void emptyEndpointStillTakesTheScrapingPath();
    void withoutEndpointTheLinkPreviewGivesTheTitleOnly();
    void linkPreviewErrorsPassThrough();
    void longTitlesAreCutToTheServersLimit_data();
    void longTitlesAreCutToTheServersLimit();
    void probeIsDecidedByTheAnswer_data();
    void probeIsDecidedByTheAnswer();

private:
    std::unique_ptr<FakeServer> m_server;
};

void TestMetadataService::init()
{
    m_server = std::make_unique<FakeServer>();
    // Every test that does not script its own answer gets this preset scrape result for pageUrl.
    m_server->setScrapeResult(pageUrl,
        { { QStringLiteral("title"), QStringLiteral("Title") },
            { QStringLiteral("description"), QStringLiteral("Text") } });
}

void TestMetadataService::cleanup()
{
    m_server.reset();
}

void TestMetadataService::scrapeAddress_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("expectedPath");

    // The expected path is the endpoint's path followed by "api/scrape", with one slash between
    // them. For example, prefix "/tolvex" with suffix "/" gives an endpoint ending in a slash, and
    // the request still goes to "/tolvex/api/scrape".
    QTest::newRow("no slash") << QString() << QString() << QByteArray("/api/scrape");
    QTest::newRow("path prefix") << QStringLiteral("/tolvex") << QString() << QByteArray("/tolvex/api/scrape");
    // Under a path prefix: a doubled slash at the start of the request target would be collapsed
    // on the way out and could not be seen.
    QTest::newRow("one slash is not doubled")
        << QStringLiteral("/tolvex") << QStringLiteral("/") << QByteArray("/tolvex/api/scrape");
    // Only the last character is looked at: both slashes stay.
    QTest::newRow("two slashes") << QStringLiteral("/tolvex") << QStringLiteral("//")
                                 << QByteArray("/tolvex//api/scrape");
}

void TestMetadataService::scrapeAddress()
{
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, expectedPath);

    // The prefix is set on the fake before tolvexEndpoint() is read, so the endpoint already
    // includes it.
    m_server->setTolvexPrefix(prefix);
    waitForTask(MetadataService(m_server->tolvexEndpoint() + suffix).fetchWebsiteMetadata(QUrl(pageUrl)));

    const QList<RecordedRequest> requests = m_server->requests();
    // A single POST is expected: the scrape is sent once, with no other request before it.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("POST"));
    QCOMPARE(requests.first().target, expectedPath);
}

void TestMetadataService::scrapeRequestCarriesOnlyThePageUrl()
{
    // The service is dropped at once: the fetch must not need it.
    auto task = MetadataService(m_server->tolvexEndpoint()).fetchWebsiteMetadata(QUrl(pageUrl));
    const auto outcome = waitForTask(std::move(task));
    QVERIFY(outcome.succeeded());
    QCOMPARE(outcome.value->title, std::optional<QString>(QStringLiteral("Title")));
    QCOMPARE(outcome.value->description, std::optional<QString>(QStringLiteral("Text")));

    const RecordedRequest request = m_server->requests().first();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The scraper gets no credentials, and the body holds the URL and nothing else.
    QVERIFY(request.header("Authorization").isNull());
    QCOMPARE(request.jsonBody(), (QJsonObject { { QStringLiteral("url"), pageUrl } }));
}

void TestMetadataService::scrapeAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // "title|description" with "-" for absent, or the error

    // Any non-success status gives MetadataError networkError, even when the body would decode.
    QTest::newRow("404") << 404 << QByteArray(R"({"title":"T"})") << QStringLiteral("MetadataError");
    QTest::newRow("500") << 500 << QByteArray(R"({"title":"T"})") << QStringLiteral("MetadataError");
    // A success status alone is not enough: an empty body fails to decode.
    QTest::newRow("204 with empty body") << 204 << QByteArray() << QStringLiteral("DecodingError");
    // Unknown fields are ignored, and a missing title becomes an absent optional.
    QTest::newRow("no title") << 200 << QByteArray(R"({"description":"D","extra":1})") << QStringLiteral("-|D");
    // A JSON null reads the same as a missing field.
    QTest::newRow("null title") << 200 << QByteArray(R"({"title":null,"description":null})") << QStringLiteral("-|-");
    // Text is kept exactly as sent. It is not trimmed, and an empty title is not turned into an
    // absent one.
    QTest::newRow("empty title stays empty")
        << 200 << QByteArray(R"({"title":"","description":" D "})") << QStringLiteral("| D ");
    // A single field of the wrong type fails the whole answer rather than just that field.
    QTest::newRow("title of the wrong type") << 200 << QByteArray(R"({"title":5})") << QStringLiteral("DecodingError");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << QStringLiteral("DecodingError");
    QTest::newRow("not an object") << 200 << QByteArray(R"(["T"])") << QStringLiteral("DecodingError");
}

void TestMetadataService::scrapeAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    ScriptedResponse response;
    response.status = status;
    response.body = body;
    // This scripted answer replaces the scrape result preset in init for this row.
    m_server->script("POST", "/api/scrape", response);

    const auto outcome = waitForTask(MetadataService(m_server->tolvexEndpoint()).fetchWebsiteMetadata(QUrl(pageUrl)));
    QVERIFY(outcome.finished);
    if (expected == QLatin1String("MetadataError")) {
        QVERIFY(outcome.errorIs<MetadataError>(
            [](const MetadataError &error) { return error.errorCase() == MetadataError::Case::networkError; }));
    } else if (expected == QLatin1String("DecodingError")) {
        QVERIFY(outcome.errorIs<DecodingError>());
    } else {
        QVERIFY(outcome.succeeded());
        // An absent value is shown as "-". So "-|D" means no title and a description of "D", and
        // "| D " means an empty title.
        const auto text = [](const std::optional<QString> &value) { return value ? *value : QStringLiteral("-"); };
        QCOMPARE(text(outcome.value->title) + QLatin1Char('|') + text(outcome.value->description), expected);
    }
}

void TestMetadataService::invalidEndpoint()
{
    // The space in the host makes the endpoint unusable as a URL, which is reported as the
    // invalidEndpoint case.
    const auto outcome
        = waitForTask(MetadataService(QStringLiteral("http://exa mple.org")).fetchWebsiteMetadata(QUrl(pageUrl)));
    QVERIFY(outcome.errorIs<MetadataError>(
        [](const MetadataError &error) { return error == MetadataError(MetadataError::Case::invalidEndpoint); }));
}

void TestMetadataService::emptyEndpointStillTakesTheScrapingPath()
{
    // "/api/scrape" alone reaches no server; the link preview is not tried.
    m_server->setPage("/page", "<html><head><title>Page</title></head></html>");
    const auto outcome
        = waitForTask(MetadataService(QString()).fetchWebsiteMetadata(m_server->url(QStringLiteral("/page"))));
    // An empty string is not the same as no endpoint: the scrape fails with a NetworkError that
    // has no HTTP status, and the fake sees nothing.
    QVERIFY(outcome.errorIs<NetworkError>([](const NetworkError &error) { return !error.httpStatus(); }));
    QVERIFY(m_server->requests().isEmpty());
}

void TestMetadataService::withoutEndpointTheLinkPreviewGivesTheTitleOnly()
{
    m_server->setPage("/page",
        "<html><head><title>Page title</title>"
        "<meta name=\"description\" content=\"A description\"></head><body></body></html>");
    const auto outcome
        = waitForTask(MetadataService(std::nullopt).fetchWebsiteMetadata(m_server->url(QStringLiteral("/page"))));
    QVERIFY(outcome.succeeded());
    QCOMPARE(outcome.value->title, std::optional<QString>(QStringLiteral("Page title")));
    QCOMPARE(outcome.value->description, std::nullopt);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().path(), QByteArray("/page"));
}

void TestMetadataService::linkPreviewErrorsPassThrough()
{
    const auto outcome
        = waitForTask(MetadataService(std::nullopt).fetchWebsiteMetadata(m_server->url(QStringLiteral("/missing"))));
    // On the link-preview path a 404 comes back as the NetworkError itself, with its status, not
    // as a MetadataError.
    QVERIFY(outcome.errorIs<NetworkError>([](const NetworkError &error) { return error.httpStatus() == 404; }));
}

void TestMetadataService::longTitlesAreCutToTheServersLimit_data()
{
    QTest::addColumn<bool>("scraped");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    // This is one character that takes two UTF-16 units, so it shows whether the cut counts
    // characters or units.
    const QString emoji = QString::fromUtf8("😀");
    for (const bool scraped : { true, false }) {
        const char *source = scraped ? "scraped" : "page";
        // Every case runs on both paths, so the 512-character limit holds whether the title came
        // from the scraper or from the page.
        QTest::addRow("%s: 512 letters kept", source)
            << scraped << QString(512, QLatin1Char('a')) << QString(512, QLatin1Char('a'));
        QTest::addRow("%s: 600 letters cut", source)
            << scraped << QString(600, QLatin1Char('a')) << QString(512, QLatin1Char('a'));
        // Characters, not UTF-16 units, and never half a pair.
        QTest::addRow("%s: emoji cut by characters", source) << scraped << emoji.repeated(600) << emoji.repeated(512);
        // The input is 511 letters plus two emoji, which makes 513 characters. The cut keeps the
        // first emoji whole, giving 512 characters, which is 513 UTF-16 units.
        QTest::addRow("%s: pair at the limit kept whole", source)
            << scraped << QString(511, QLatin1Char('a')) + emoji + emoji << QString(511, QLatin1Char('a')) + emoji;
    }
}

void TestMetadataService::longTitlesAreCutToTheServersLimit()
{
    QFETCH(bool, scraped);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    const QUrl page = m_server->url(QStringLiteral("/page"));
    std::optional<QString> endpoint;
    if (scraped) {
        endpoint = m_server->tolvexEndpoint();
        // The scrape result is keyed by this page's own URL, since the request posts that URL and
        // not pageUrl.
        m_server->setScrapeResult(page.toString(), QJsonObject { { QStringLiteral("title"), title } });
    } else {
        // The title goes into the served HTML as UTF-8 bytes.
        m_server->setPage("/page", "<html><head><title>" + title.toUtf8() + "</title></head></html>");
    }
    const auto outcome = waitForTask(MetadataService(endpoint).fetchWebsiteMetadata(page));
    QVERIFY(outcome.succeeded());
    QCOMPARE(outcome.value->title, std::optional<QString>(expected));
}

ORVEL_TEST_GUILESS_MAIN(TestMetadataService)
// The probe's own time-out is an hour: only the answer can end it within the wait.
void TestMetadataService::probeIsDecidedByTheAnswer_data()
{
    QTest::addColumn<std::optional<int>>("status");
    QTest::addColumn<bool>("reachable");

    // Any answer counts as reachable, even 404. Only 503 counts as unreachable.
    QTest::newRow("not found (404)") << std::optional<int>(404) << true;
    // The fake's own 404 announces a body, which a HEAD answer never carries.
    QTest::newRow("not found, with a Content-Length") << std::optional<int>() << true;
    QTest::newRow("ok (200)") << std::optional<int>(200) << true;
    QTest::newRow("unavailable (503)") << std::optional<int>(503) << false;
}

void TestMetadataService::probeIsDecidedByTheAnswer()
{
    QFETCH(std::optional<int>, status);
    QFETCH(bool, reachable);

    if (status)
        m_server->script("HEAD", "/", ScriptedResponse { .status = *status, .sticky = true });
    const auto outcome = waitForTask(TolvexClient(m_server->tolvexEndpoint()).isReachable(std::chrono::hours(1)));
    QVERIFY(outcome.succeeded());
    QCOMPARE(*outcome.value, reachable);
    // The probe sends exactly one request, and it is a HEAD request.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().method, QByteArray("HEAD"));
}

#include "tst_metadataservice.moc"
