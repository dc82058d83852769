/*
 * Tests UniversalClient wrapped around a LinkdingClient, where both share one InMemoryKeychain.
 * init builds all three again for each test. The endpoint and token are put in the keychain after
 * the clients already exist, and calls still reach the fake server with them. The tests check the
 * page size and the wrapped client that UniversalClient reports, that its answers and errors
 * arrive unchanged, and that an unusable endpoint makes each operation fail with ClientError
 * unknownURL.
 */
#include "FakeServer.h"
#include "InMemoryKeychain.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "clients/ClientError.h"
#include "clients/LinkdingClient.h"
#include "clients/UniversalClient.h"

#include <QTest>

#include <memory>

using orvel::test::FakeServer;
using orvel::test::waitForTask;

class TestUniversalClient final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void pageSizeIsTheClients();
    void forwardsTheClientsAnswers();
    void invalidEndpointFailsEveryOperation();

private:
    std::shared_ptr<InMemoryKeychain> m_keychain;
    std::shared_ptr<LinkdingClient> m_linkdingClient;
    std::unique_ptr<UniversalClient> m_client;
};

void TestUniversalClient::init()
{
    m_keychain = std::make_shared<InMemoryKeychain>();
    // The page size is set here as 100, and pageSizeIsTheClients expects UniversalClient to report
    // the same value.
    m_linkdingClient = std::make_shared<LinkdingClient>(100, m_keychain);
    m_client = std::make_unique<UniversalClient>(m_linkdingClient, m_keychain);
}

void TestUniversalClient::pageSizeIsTheClients()
{
    QCOMPARE(m_client->pageSize(), 100);
    // This is the same shared instance that was given at construction, compared by pointer.
    QCOMPARE(m_client->linkdingClient(), m_linkdingClient);
}

void TestUniversalClient::forwardsTheClientsAnswers()
{
    FakeServer server;
    m_keychain->setEndpoint(server.linkdingEndpoint());
    m_keychain->setSecret(server.token());
    // A tag added with a count keeps it, and one added without a count comes back with
    // std::nullopt. The expected list keeps the order the tags were added in.
    server.addTag(QStringLiteral("zeta"), 3);
    server.addTag(QStringLiteral("alpha"));
    server.addBookmark({ .url = QStringLiteral("https://example.org/a") });

    const auto tags = waitForTask(m_client->loadTags());
    QVERIFY(tags.succeeded());
    QCOMPARE(
        *tags.value, (QList<Tag> { Tag { QStringLiteral("zeta"), 3 }, Tag { QStringLiteral("alpha"), std::nullopt } }));

    const auto links = waitForTask(m_client->loadLinks({}, std::nullopt));
    QVERIFY(links.succeeded());
    QCOMPARE(links.value->size(), 1);

    // Failures arrive as the client raised them, not wrapped.
    server.setToken(QStringLiteral("changed"));
    const auto refused = waitForTask(m_client->deleteLink(links.value->first()));
    QVERIFY(refused.errorIs<ServerError>([](const ServerError &error) { return error.httpStatus() == 401; }));
}

void TestUniversalClient::invalidEndpointFailsEveryOperation()
{
    // The space in the host makes this endpoint unusable for every operation below.
    m_keychain->setEndpoint(QStringLiteral("http://exa mple.org"));
    Link link;
    link.id = QStringLiteral("1");
    link.url = QStringLiteral("https://example.org/");

    // Both the equality operator and errorCase() must agree that this is unknownURL.
    const auto isUnknownUrl = [](const ClientError &error) {
        return error == ClientError(ClientError::Case::unknownURL)
            && error.errorCase() == ClientError::Case::unknownURL;
    };
    QVERIFY(waitForTask(m_client->loadLinks({}, std::nullopt)).errorIs<ClientError>(isUnknownUrl));
    QVERIFY(waitForTask(m_client->loadMoreLinks(100, {}, QStringLiteral("x"))).errorIs<ClientError>(isUnknownUrl));
    QVERIFY(waitForTask(m_client->createLink(PostLink::fromLink(link))).errorIs<ClientError>(isUnknownUrl));
    QVERIFY(waitForTask(m_client->updateLink(link)).errorIs<ClientError>(isUnknownUrl));
    QVERIFY(waitForTask(m_client->deleteLink(link)).errorIs<ClientError>(isUnknownUrl));
    QVERIFY(waitForTask(m_client->loadTags()).errorIs<ClientError>(isUnknownUrl));
}

ORVEL_TEST_GUILESS_MAIN(TestUniversalClient)
#include "tst_universalclient.moc"
