// The unread road through the whole state, wired as the application wires it: the real Linkding
// client behind its facade against a loopback server, the shared store in the group folder (a
// fresh temp folder, see TestMain.h), and credentials in memory. The main window appears, the
// copies are downloaded, bookmarks are marked read, one while the server fails, and the next
// activation sends the queued mark.

#include "FakeServer.h"
#include "InMemoryKeychain.h"
#include "Records.h"
#include "TaskWait.h"
#include "TestImages.h"
#include "TestMain.h"
#include "appstate/EditState.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "clients/LinkdingClient.h"
#include "clients/UniversalClient.h"
#include "platform/GroupFolder.h"
#include "platform/GroupStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTest>

#include <memory>

using orvel::test::FakeServer;
using orvel::test::idsOf;
using orvel::test::pngBytes;
using orvel::test::ScriptedResponse;
using orvel::test::waitForTask;

namespace {

// The state wired as the application wires it, signed in to the server as Linkding and tolvex,
// with automatic sync on.
std::unique_ptr<OverallAppState> syncingState(const FakeServer &server, qint64 pageSize = 100)
{
    auto keychain = std::make_shared<InMemoryKeychain>();
    keychain->setStored(QStringLiteral("endpoint"), server.linkdingEndpoint());
    keychain->setStored(QStringLiteral("secret"), server.token());
    keychain->setStored(QStringLiteral("metadataEndpoint"), server.tolvexEndpoint());
    keychain->setStored(QStringLiteral("autoSyncUnread"), QStringLiteral("true"));
    auto store = std::make_shared<GroupStore>(GroupFolder::storePath());
    auto linkding = std::make_shared<LinkdingClient>(pageSize, keychain);
    return std::make_unique<OverallAppState>(std::make_shared<UniversalClient>(linkding, keychain), store, keychain);
}

}

class TestUnreadRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refreshDownloadMarkReadAndFlush();
    void copiesPastTheFirstPageStayBehindAProxy();
    void listThatEndsEarlyRemovesNoCopy();
};

void TestUnreadRoad::refreshDownloadMarkReadAndFlush()
{
    FakeServer server;
    server.setPage("/images/photo.png", pngBytes(QSize(4, 4), Qt::red), "image/png");
    QStringList ids;
    for (const QString &name : { QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third") }) {
        const QString url = QStringLiteral("https://example.org/") + name;
        const QJsonObject bookmark = server.addBookmark({ .url = url, .title = name, .unread = true });
        ids.append(QString::number(bookmark.value(QLatin1String("id")).toInteger()));
        const QString content = QStringLiteral("<p>") + name + QStringLiteral("</p><img src=\"")
            + server.url(QStringLiteral("/images/photo.png")).toString() + QStringLiteral("\">");
        server.setReadableResult(url, { { QStringLiteral("title"), name }, { QStringLiteral("content"), content } });
    }
    server.addBookmark({ .url = QStringLiteral("https://example.org/read"), .title = QStringLiteral("read") });

    const std::unique_ptr<OverallAppState> state = syncingState(server);
    ArchiveState &archive = *state->archiveState();

    // The main window appears.
    state->startSync();
    QVERIFY(waitForTask(state->flushPendingMarkAsRead()).succeeded());
    QTRY_COMPARE(archive.downloadedCount(), 3);
    QTRY_VERIFY(!archive.isSyncing());
    QCOMPARE(state->unreadLinks().size(), 3);
    for (const ArchiveLink &copy : archive.archiveLinks()) {
        const QFileInfo file(copy.dataURL.toLocalFile());
        QVERIFY(file.exists());
        QCOMPARE(file.absolutePath(), QDir(GroupFolder::archivesPath()).absolutePath());
        QCOMPARE(QDir(file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("_images"))
                     .entryList(QDir::Files)
                     .size(),
            1);
    }

    // The server lists them newest first: third, second, first.
    QCOMPARE(idsOf(state->unreadLinks()), (QStringList { ids.at(2), ids.at(1), ids.at(0) }));

    // The first row is marked read while the server is down: its copy goes at once, the mark is
    // queued.
    const Link first = state->unreadLinks().constFirst();
    QString firstFile;
    for (const ArchiveLink &copy : archive.archiveLinks()) {
        if (copy.originalLinkId == first.id)
            firstFile = copy.dataURL.toLocalFile();
    }
    QVERIFY(QFileInfo::exists(firstFile));
    server.script("PATCH", "/api/bookmarks/" + first.id.toUtf8() + '/', ScriptedResponse::json(503, {}));
    QVERIFY(waitForTask(state->markAsRead(first)).succeeded());
    QCOMPARE(state->unreadLinks().size(), 2);
    QCOMPARE(archive.archiveLinks().size(), 2);
    QCOMPARE(archive.pendingMarkAsReadIds(), QStringList { first.id });
    QVERIFY(server.bookmark(first.id.toLongLong())->value(QLatin1String("unread")).toBool());
    QVERIFY(!QFileInfo::exists(firstFile));

    // The next is marked read from the edit window's unread toggle.
    EditState &edit = *state->makeEditState(state.get());
    edit.load(state->unreadLinks().constFirst());
    edit.setUnread(false);
    QVERIFY(*waitForTask(edit.save()).value);
    QCOMPARE(state->unreadLinks().size(), 1);
    QVERIFY(!server.bookmark(ids.at(1).toLongLong())->value(QLatin1String("unread")).toBool());

    // The application becomes active again: the queued mark reaches the server and the pass
    // downloads nothing new.
    const qsizetype readableBefore = server.requestsTo("/api/readable").size();
    QVERIFY(waitForTask(state->flushPendingMarkAsRead()).succeeded());
    state->startSync();
    QVERIFY(archive.pendingMarkAsReadIds().isEmpty());
    QVERIFY(!server.bookmark(first.id.toLongLong())->value(QLatin1String("unread")).toBool());
    QTRY_VERIFY(!state->isLoadingUnread() && !archive.isSyncing());
    QCOMPARE(state->unreadLinks().size(), 1);
    QCOMPARE(state->unreadLinks().constFirst().id, ids.at(0));
    QCOMPARE(archive.archiveLinks().size(), 1);
    QCOMPARE(archive.archiveLinks().constFirst().originalLinkId, std::optional<QString>(ids.at(0)));
    QCOMPARE(server.requestsTo("/api/readable").size(), readableBefore);
}

// More unread bookmarks than one page holds, read through a proxy that names the server's own
// host in its next links: the later pages are read too, and a pass keeps their copies.
void TestUnreadRoad::copiesPastTheFirstPageStayBehindAProxy()
{
    FakeServer server;
    constexpr int unreadCount = 130;
    for (int i = 0; i < unreadCount; ++i) {
        const QString url = QStringLiteral("https://example.org/%1").arg(i);
        server.addBookmark({ .url = url, .title = QString::number(i), .unread = true });
        server.setReadableResult(url, { { QStringLiteral("content"), QStringLiteral("<p>%1</p>").arg(i) } });
    }

    const std::unique_ptr<OverallAppState> state = syncingState(server);
    ArchiveState &archive = *state->archiveState();

    // Directly at first: every copy is made.
    state->startSync();
    QTRY_COMPARE_WITH_TIMEOUT(archive.downloadedCount(), unreadCount, 60000);
    QTRY_VERIFY(!state->isLoadingUnread() && !archive.isSyncing());

    // Then behind a proxy: the next pass finds the same list and keeps every copy.
    server.setPageLinkBase(QStringLiteral("http://linkding.internal:9090"));
    server.clearRequests();
    state->startSync();
    QTRY_VERIFY(server.requestsTo("/api/bookmarks/").size() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoadingUnread() && !archive.isSyncing(), 60000);
    QCOMPARE(state->unreadLinks().size(), unreadCount);
    QCOMPARE(archive.archiveLinks().size(), unreadCount);
    QCOMPARE(archive.downloadedCount(), unreadCount);
    QVERIFY(server.requestsTo("/api/readable").isEmpty());
}

// The server stops after the first page of unread bookmarks, while its count says there are more:
// the list is not taken for the whole, no copy goes, and the unread list shows the stored copies
// until a later sync reads the list whole again.
void TestUnreadRoad::listThatEndsEarlyRemovesNoCopy()
{
    FakeServer server;
    constexpr int unreadCount = 5;
    for (int i = 0; i < unreadCount; ++i) {
        const QString url = QStringLiteral("https://example.org/%1").arg(i);
        server.addBookmark({ .url = url, .title = QString::number(i), .unread = true });
        server.setReadableResult(url, { { QStringLiteral("content"), QStringLiteral("<p>%1</p>").arg(i) } });
    }
    const std::unique_ptr<OverallAppState> state = syncingState(server, 2);
    ArchiveState &archive = *state->archiveState();
    const auto syncAndWait = [&] {
        const qsizetype before = server.requestsTo("/api/bookmarks/").size();
        state->startSync();
        QTRY_VERIFY(server.requestsTo("/api/bookmarks/").size() > before);
        QTRY_VERIFY_WITH_TIMEOUT(!state->isLoadingUnread() && !archive.isSyncing(), 30000);
    };
    syncAndWait();
    QTRY_COMPARE(archive.downloadedCount(), unreadCount);

    server.setListsEndAfter(2);
    syncAndWait();
    QCOMPARE(archive.archiveLinks().size(), unreadCount);
    QVERIFY(state->useOfflineFallback());
    for (const ArchiveLink &copy : archive.archiveLinks())
        QVERIFY(QFileInfo::exists(copy.dataURL.toLocalFile()));

    server.setListsEndAfter(std::nullopt);
    const qsizetype readable = server.requestsTo("/api/readable").size();
    syncAndWait();
    QVERIFY(!state->useOfflineFallback());
    QCOMPARE(state->unreadLinks().size(), unreadCount);
    QCOMPARE(archive.downloadedCount(), unreadCount);
    QCOMPARE(server.requestsTo("/api/readable").size(), readable);
}

ORVEL_TEST_GUILESS_MAIN(TestUnreadRoad)

#include "tst_unreadroad.moc"
