#include "FakeServer.h"
#include "HeldStore.h"
#include "InMemoryKeychain.h"
#include "Records.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "appstate/EditState.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveService.h"
#include "archive/ArchiveState.h"
#include "clients/LinkdingClient.h"
#include "clients/UniversalClient.h"
#include "list/ListState.h"
#include "model/DateText.h"
#include "model/LinkdingLink.h"
#include "platform/GroupStore.h"
#include "settings/SettingsState.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using orvel::test::BookmarkSeed;
using orvel::test::FakeServer;
using orvel::test::idsOf;
using orvel::test::RecordedRequest;
using orvel::test::ScriptedResponse;
using orvel::test::waitForTask;

namespace {

const QByteArray bookmarksPath = "/api/bookmarks/";

QByteArray bookmarkPath(const QString &id)
{
    return bookmarksPath + id.toUtf8() + '/';
}

// With its article, as the store holds a good copy.
ArchiveLink makeCopy(const QString &id, std::optional<QString> originalLinkId, int day, bool failed = false)
{
    ArchiveLink copy = orvel::test::storedCopyRecord(id, std::move(originalLinkId), failed, day);
    copy.content = failed ? std::nullopt : std::optional<QString>(QStringLiteral("<p>stored</p>"));
    return copy;
}

// The application state over the real Linkding client, talking to a loopback server, with the
// shared store in a temp folder and the credentials in memory.
struct Fixture {
    QTemporaryDir dir;
    FakeServer server;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<GroupStore> store;
    std::unique_ptr<OverallAppState> state;

    // busyTimeout: how long the application's store waits for the other program.
    explicit Fixture(bool autoSync, const QList<ArchiveLink> &storedCopies = {}, qint64 pageSize = 100,
        std::chrono::milliseconds busyTimeout = GroupStore::defaultBusyTimeout)
    {
        keychain->setStored(QStringLiteral("endpoint"), server.linkdingEndpoint());
        keychain->setStored(QStringLiteral("secret"), server.token());
        keychain->setStored(QStringLiteral("metadataEndpoint"), server.tolvexEndpoint());
        keychain->setStored(
            QStringLiteral("autoSyncUnread"), autoSync ? QStringLiteral("true") : QStringLiteral("false"));
        store = std::make_shared<GroupStore>(QDir(dir.path()).filePath(QStringLiteral("store.sqlite")), busyTimeout);
        for (const ArchiveLink &copy : storedCopies)
            store->append(
                ArchiveService::archiveLinksKey, copy.toJson(), copy.id, ArchiveService::recordOutline(copy.toJson()));
        auto linkding = std::make_shared<LinkdingClient>(pageSize, keychain);
        state
            = std::make_unique<OverallAppState>(std::make_shared<UniversalClient>(linkding, keychain), store, keychain);
    }

    ArchiveState &archive() const { return *state->archiveState(); }

    // An unread bookmark on the server whose readable version tolvex can make; its id as text.
    QString addUnread(const QString &name, bool unread = true)
    {
        const QString url = QStringLiteral("https://example.org/") + name;
        const QJsonObject bookmark = server.addBookmark({ .url = url, .title = name, .unread = unread });
        server.setReadableResult(url,
            { { QStringLiteral("title"), name },
                { QStringLiteral("content"), QStringLiteral("<p>") + name + QStringLiteral("</p>") } });
        return QString::number(bookmark.value(QLatin1String("id")).toInteger());
    }

    bool serverUnread(const QString &id) const
    {
        return server.bookmark(id.toLongLong())->value(QLatin1String("unread")).toBool();
    }

    int unreadLoads() const
    {
        int count = 0;
        for (const RecordedRequest &request : server.requestsTo(bookmarksPath)) {
            if (request.method == "GET" && request.queryValue("q") == QLatin1String("!unread"))
                ++count;
        }
        return count;
    }

    int readableRequests() const { return int(server.requestsTo("/api/readable").size()); }

    // The ids whose bookmark was sent a PATCH, in order.
    QStringList patchedIds() const
    {
        QStringList result;
        for (const RecordedRequest &request : server.requests()) {
            if (request.method == "PATCH")
                result.append(QString::fromUtf8(request.path().mid(bookmarksPath.size()).chopped(1)));
        }
        return result;
    }

    Link linkFor(const QString &id) const
    {
        Link link;
        link.id = id;
        link.url = QStringLiteral("https://example.org/") + id;
        link.unread = true;
        return link;
    }
};

// Seeds the server with this many bookmarks a minute apart, the last the newest; every tenth is
// tagged "news", 100 to 104 are unread, and 60 is archived (so in none of the lists).
void seedDatedBookmarks(FakeServer &server, int count)
{
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        server.addBookmark({ .url = QStringLiteral("https://example.org/%1").arg(i),
            .title = QStringLiteral("B%1").arg(i),
            .tags = i % 10 == 0 ? QStringList { QStringLiteral("news") } : QStringList {},
            .unread = i >= 100 && i <= 104,
            .dateAdded = start.addSecs(60 * i).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'.000000Z'")),
            .archived = i == 60 });
    }
}

} // namespace

class TestOverallAppState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsAndWiresSubStates();
    void callbacksHoldTheStateWeakly();
    void twoRefreshesMakeOneRequest();
    void refreshFailure_data();
    void refreshFailure();
    void refreshSynchronisesOnlyWithAutoSync_data();
    void refreshSynchronisesOnlyWithAutoSync();
    void newerSyncJoinsTheRunningFetch();
    void markAsReadRemovesBookmarkAndFirstCopy();
    void markAsReadQueuesOnFailure();
    void markAsReadOfStoredCopy();
    void markAsReadWhileTheStoreIsHeld_data();
    void markAsReadWhileTheStoreIsHeld();
    void savedBookmarkReachesItsCopy_data();
    void savedBookmarkReachesItsCopy();
    void listsFollowReadMarks();
    void flushKeepsExactlyTheFailedIds();
    void flushKeepsIdsWhenNoApiAnswers();
    void overlappingFlushesSendEachIdOnce();
    void markAsUnreadStartsSync_data();
    void markAsUnreadStartsSync();
    void unreadSyncStatus();
    void rowsShowWhatTheServerStored_data();
    void rowsShowWhatTheServerStored();
    void reAddedRowsFollowTheServersLists_data();
    void reAddedRowsFollowTheServersLists();
    void changedRowsFollowTheServersLists_data();
    void changedRowsFollowTheServersLists();
    void changesMeanwhileOutliveTheUnreadAnswer_data();
    void changesMeanwhileOutliveTheUnreadAnswer();
    void changeBetweenPagesSkipsNoUnreadBookmark_data();
    void changeBetweenPagesSkipsNoUnreadBookmark();
    void ownMarksDuringTheFetchNeverFailIt();
    void readMarksReadSearchedListsAgain_data();
    void readMarksReadSearchedListsAgain();
};

void TestOverallAppState::buildsAndWiresSubStates()
{
    Fixture f(true, { makeCopy(QStringLiteral("A"), QStringLiteral("1"), 1) });
    OverallAppState &state = *f.state;
    QVERIFY(state.universalClient());
    QVERIFY(state.tagState() && state.settingsState() && state.archiveState() && state.listState() && state.addState()
        && state.navigationState());
    // Each editor gets an edit state of its own, wired like the others.
    EditState *edit = state.makeEditState(&state);
    QVERIFY(edit != state.makeEditState(&state));
    QCOMPARE(edit->parent(), &state);
    QCOMPARE(edit->listState(), state.listState());
    QCOMPARE(edit->archiveState(), state.archiveState());
    QVERIFY(edit->onMarkAsRead());
    QVERIFY(edit->onToggleUnread());
    QCOMPARE(f.archive().archiveLinks().size(), 1);
    QVERIFY(f.server.requests().isEmpty());

    // Switching automatic synchronisation clears every copy, which the status tells until done.
    QSignalSpy statusChanges(&state, &OverallAppState::unreadSyncStatusChanged);
    state.settingsState()->setAutoSyncUnread(false);
    QVERIFY(state.unreadSyncStatus().isClearing());
    QTRY_VERIFY_WITH_TIMEOUT(!state.unreadSyncStatus().isClearing(), 30'000);
    QVERIFY(f.archive().archiveLinks().isEmpty());
    QCOMPARE(state.unreadSyncStatus().totalCount(), 0);
    QCOMPARE(statusChanges.size(), 3);
}

void TestOverallAppState::callbacksHoldTheStateWeakly()
{
    Fixture f(false);
    EditState *edit = f.state->makeEditState(f.state.get());
    const EditState::MarkAsReadCallback onMarkAsRead = edit->onMarkAsRead();
    const EditState::ToggleUnreadCallback onToggleUnread = edit->onToggleUnread();
    f.state.reset();
    QVERIFY(waitForTask(onMarkAsRead(makeCopy(QStringLiteral("A"), QStringLiteral("1"), 1))).succeeded());
    QVERIFY(waitForTask(onToggleUnread(f.linkFor(QStringLiteral("1")), true)).succeeded());
    QVERIFY(f.server.requests().isEmpty());
}

void TestOverallAppState::twoRefreshesMakeOneRequest()
{
    Fixture f(false);
    const QString a = f.addUnread(QStringLiteral("a"));
    const QString b = f.addUnread(QStringLiteral("b"));
    f.server.script("GET", bookmarksPath, ScriptedResponse::holdUntilReleased());

    auto first = f.state->refreshUnreadLinks();
    QVERIFY(f.state->isLoadingUnread());
    const auto second = waitForTask(f.state->refreshUnreadLinks(), std::chrono::milliseconds(100));
    QVERIFY(second.succeeded());
    QVERIFY(f.state->isLoadingUnread());

    QTRY_COMPARE(f.server.heldCount(), 1);
    f.server.releaseHeld();
    QVERIFY(waitForTask(std::move(first)).succeeded());
    QVERIFY(!f.state->isLoadingUnread());
    QCOMPARE(f.unreadLoads(), 1);
    QCOMPARE(idsOf(f.state->unreadLinks()), (QStringList { b, a }));

    // The same answer again announces no change of the list.
    QSignalSpy listSpy(f.state.get(), &OverallAppState::unreadLinksChanged);
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QCOMPARE(listSpy.count(), 0);
}

void TestOverallAppState::refreshFailure_data()
{
    QTest::addColumn<bool>("hasCopies");
    QTest::newRow("with stored copies") << true;
    QTest::newRow("without stored copies") << false;
}

void TestOverallAppState::refreshFailure()
{
    QFETCH(bool, hasCopies);

    QList<ArchiveLink> copies;
    if (hasCopies)
        copies.append(makeCopy(QStringLiteral("C"), std::nullopt, 1));
    Fixture f(false, copies);
    const QString a = f.addUnread(QStringLiteral("a"));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());

    f.server.script("GET", bookmarksPath, ScriptedResponse::json(500, {}));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QVERIFY(!f.state->isLoadingUnread());
    QCOMPARE(idsOf(f.state->unreadLinks()), QStringList { a });
    QCOMPARE(f.state->useOfflineFallback(), hasCopies);

    // A failure without copies leaves the fallback as it was, here still on.
    f.state->setUseOfflineFallback(true);
    f.archive().clearAllArchives();
    QTRY_VERIFY_WITH_TIMEOUT(f.archive().archiveLinks().isEmpty(), 30'000);
    f.server.script("GET", bookmarksPath, ScriptedResponse::json(502, {}));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QVERIFY(f.state->useOfflineFallback());

    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QVERIFY(!f.state->useOfflineFallback());
}

void TestOverallAppState::refreshSynchronisesOnlyWithAutoSync_data()
{
    QTest::addColumn<bool>("autoSync");
    QTest::newRow("automatic sync on") << true;
    QTest::newRow("automatic sync off") << false;
}

void TestOverallAppState::refreshSynchronisesOnlyWithAutoSync()
{
    QFETCH(bool, autoSync);

    // A copy of a bookmark that is no longer unread: a pass would remove it.
    Fixture f(autoSync, { makeCopy(QStringLiteral("old"), QStringLiteral("99"), 1) });
    const QString a = f.addUnread(QStringLiteral("a"));
    const QString b = f.addUnread(QStringLiteral("b"));
    QSignalSpy syncingSpy(&f.archive(), &ArchiveState::isSyncingChanged);

    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QCOMPARE(idsOf(f.state->unreadLinks()), (QStringList { b, a }));
    if (autoSync) {
        // The refresh ends when the synchronisation has.
        QCOMPARE(f.readableRequests(), 2);
        QCOMPARE(f.archive().downloadedCount(), 2);
        QVERIFY(!f.archive().isSyncing());
    } else {
        QCOMPARE(f.readableRequests(), 0);
        QCOMPARE(idsOf(f.archive().archiveLinks()), QStringList { QStringLiteral("old") });
        QCOMPARE(syncingSpy.count(), 0);
    }
}

void TestOverallAppState::newerSyncJoinsTheRunningFetch()
{
    Fixture f(true);
    f.addUnread(QStringLiteral("a"));
    f.addUnread(QStringLiteral("b"));
    f.server.script("GET", bookmarksPath, ScriptedResponse::holdUntilReleased());
    QSignalSpy syncTaskSpy(f.state.get(), &OverallAppState::syncTaskChanged);

    // The unread list's own refresh is running when the window becomes active twice.
    auto refresh = f.state->refreshUnreadLinks();
    f.state->startSync();
    f.state->startSync();
    QCOMPARE(syncTaskSpy.count(), 2);
    QTRY_COMPARE(f.server.heldCount(), 1);
    f.server.releaseHeld();

    QVERIFY(waitForTask(std::move(refresh)).succeeded());
    QTRY_COMPARE(f.archive().archiveLinks().size(), 2);
    QTRY_VERIFY(!f.archive().isSyncing());
    QTest::qWait(50);
    // One fetch, one pass: each bookmark downloaded once, and no fallback from a superseded fetch.
    QCOMPARE(f.unreadLoads(), 1);
    QCOMPARE(f.readableRequests(), 2);
    QVERIFY(!f.state->useOfflineFallback());
}

void TestOverallAppState::markAsReadRemovesBookmarkAndFirstCopy()
{
    // Newest first: "new" and "older" both copy bookmark 1, of which the start keeps the one
    // stored last; "loose" names no bookmark.
    Fixture f(false,
        { makeCopy(QStringLiteral("older"), QStringLiteral("1"), 1), makeCopy(QStringLiteral("loose"), std::nullopt, 2),
            makeCopy(QStringLiteral("new"), QStringLiteral("1"), 3) });
    QCOMPARE(idsOf(f.archive().archiveLinks()), (QStringList { QStringLiteral("new"), QStringLiteral("loose") }));
    const QString a = f.addUnread(QStringLiteral("a"));
    const QString b = f.addUnread(QStringLiteral("b"));
    QCOMPARE(a, QStringLiteral("1"));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QCOMPARE(idsOf(f.state->unreadLinks()), (QStringList { b, a }));
    const Link rowOfA = f.state->unreadLinks().constLast();
    // The same bookmark twice in the list goes entirely.
    f.state->setUnreadLinks(f.state->unreadLinks() + QList<Link> { rowOfA });
    QSignalSpy listSpy(f.state.get(), &OverallAppState::unreadLinksChanged);

    QVERIFY(waitForTask(f.state->markAsRead(rowOfA)).succeeded());
    QCOMPARE(idsOf(f.state->unreadLinks()), QStringList { b });
    QCOMPARE(listSpy.count(), 1);
    QTRY_COMPARE(idsOf(f.archive().archiveLinks()), QStringList { QStringLiteral("loose") });
    QCOMPARE(f.patchedIds(), QStringList { a });
    QCOMPARE(f.server.requestsTo(bookmarkPath(a)).constFirst().jsonBody(),
        (QJsonObject { { QStringLiteral("unread"), false } }));
    QVERIFY(!f.serverUnread(a));
    QVERIFY(f.archive().pendingMarkAsReadIds().isEmpty());

    // An id in no list still announces the in-place change.
    QVERIFY(waitForTask(f.state->markAsRead(f.linkFor(QStringLiteral("77")))).succeeded());
    QCOMPARE(listSpy.count(), 2);
}

void TestOverallAppState::markAsReadQueuesOnFailure()
{
    Fixture f(false, { makeCopy(QStringLiteral("C"), QStringLiteral("1"), 1) });
    const QString a = f.addUnread(QStringLiteral("a"));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    f.server.script("PATCH", bookmarkPath(a), ScriptedResponse::json(500, {}));
    f.server.script("PATCH", bookmarkPath(a), ScriptedResponse::json(500, {}));

    QVERIFY(waitForTask(f.state->markAsRead(f.state->unreadLinks().constFirst())).succeeded());
    // The local removal and the deletion stand.
    QVERIFY(f.state->unreadLinks().isEmpty());
    QTRY_VERIFY(f.archive().archiveLinks().isEmpty());
    QCOMPARE(f.archive().pendingMarkAsReadIds(), QStringList { a });

    QVERIFY(waitForTask(f.state->markAsRead(f.linkFor(a))).succeeded());
    QCOMPARE(f.archive().pendingMarkAsReadIds(), QStringList { a });
}

void TestOverallAppState::markAsReadOfStoredCopy()
{
    const ArchiveLink loose = makeCopy(QStringLiteral("loose"), std::nullopt, 1);
    const ArchiveLink copy = makeCopy(QStringLiteral("C"), QStringLiteral("1"), 2);
    Fixture f(false, { loose, copy });
    const QString a = f.addUnread(QStringLiteral("a"));
    const QString b = f.addUnread(QStringLiteral("b"));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    f.server.clearRequests();

    // A copy that names no bookmark: nothing at all.
    QVERIFY(waitForTask(f.state->markAsRead(loose)).succeeded());
    QCOMPARE(f.archive().archiveLinks().size(), 2);
    QCOMPARE(f.state->unreadLinks().size(), 2);
    QVERIFY(f.server.requests().isEmpty());

    QVERIFY(waitForTask(f.state->markAsRead(copy)).succeeded());
    QTRY_COMPARE(idsOf(f.archive().archiveLinks()), QStringList { QStringLiteral("loose") });
    QCOMPARE(idsOf(f.state->unreadLinks()), QStringList { b });
    QCOMPARE(f.patchedIds(), QStringList { a });
    QVERIFY(!f.serverUnread(a));
}

void TestOverallAppState::markAsReadWhileTheStoreIsHeld_data()
{
    QTest::addColumn<bool>("fromCopy"); // else from the bookmark's row
    QTest::newRow("bookmark") << false;
    QTest::newRow("stored copy") << true;
}

// A read mark made while the other program holds the store is made without waiting for the store:
// the bookmark leaves the unread list and is marked read on the server at once, and its copy, still
// listed with its document while its record is stored, goes with its files once the store is free.
void TestOverallAppState::markAsReadWhileTheStoreIsHeld()
{
    QFETCH(bool, fromCopy);
    // As the application's store: it waits for the other program far longer than the other
    // program waits for this thread.
    Fixture f(false, {}, 100, std::chrono::seconds(120));
    const QString a = f.addUnread(QStringLiteral("a"));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    const Link link = f.state->unreadLinks().constFirst();
    QVERIFY(waitForTask(f.archive().archiveLink(link)).succeeded());
    QCOMPARE(f.archive().archiveLinks().size(), 1);
    const ArchiveLink copy = f.archive().archiveLinks().constFirst();
    const QString archivesFolder = QDir(f.dir.path()).filePath(QStringLiteral("Archives"));
    const std::optional<QString> document = ArchiveService::documentFile(copy, archivesFolder);
    QVERIFY(document);

    {
        orvel::test::HeldStore otherProgram(f.store->filePath());
        QVERIFY(*waitForTask(fromCopy ? f.state->markAsRead(copy) : f.state->markAsRead(link)).value);
        QVERIFY(f.state->unreadLinks().isEmpty());
        QVERIFY(!f.serverUnread(a));
        QCOMPARE(idsOf(f.archive().archiveLinks()), QStringList { copy.id });
        QVERIFY(QFileInfo::exists(*document));
        QVERIFY2(otherProgram.letGo(), "the mark waited for the store");
    }

    QTRY_VERIFY_WITH_TIMEOUT(f.archive().archiveLinks().isEmpty(), 30'000);
    QVERIFY(ArchiveService(f.store, archivesFolder).loadArchiveLinks().isEmpty());
    QTRY_VERIFY(!QFileInfo::exists(*document));
    QVERIFY(f.archive().pendingMarkAsReadIds().isEmpty());
}

void TestOverallAppState::savedBookmarkReachesItsCopy_data()
{
    QTest::addColumn<QString>("title"); // the bookmark's as saved
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("copyTitle"); // the copy's then
    QTest::addColumn<QString>("copyDescription");
    QTest::newRow("edited texts") << QStringLiteral("Renamed") << QStringLiteral("Told") << QStringLiteral("Renamed")
                                  << QStringLiteral("Told");
    // A bookmark without texts of its own leaves the copy's (the page's) in place.
    QTest::newRow("emptied texts") << QString() << QString() << QStringLiteral("a") << QStringLiteral("excerpt");
}

// The server's record of a saved bookmark reaches its stored copy, in the store too, as a download
// of it would fill it: address, tags, and the texts the bookmark has.
void TestOverallAppState::savedBookmarkReachesItsCopy()
{
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QString, copyTitle);
    QFETCH(QString, copyDescription);
    Fixture f(false);
    const QString a = f.addUnread(QStringLiteral("a"));
    f.server.setReadableResult(QStringLiteral("https://example.org/a"),
        { { QStringLiteral("title"), QStringLiteral("a") }, { QStringLiteral("excerpt"), QStringLiteral("excerpt") },
            { QStringLiteral("content"), QStringLiteral("<p>a</p>") } });
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    const Link bookmark = f.state->unreadLinks().constFirst();
    QVERIFY(waitForTask(f.archive().archiveLink(bookmark)).succeeded());
    const ArchiveLink before = f.archive().archiveLinks().constFirst();
    QCOMPARE(before.description, std::optional<QString>(QStringLiteral("excerpt")));

    Link edited = bookmark;
    edited.url = QStringLiteral("https://example.org/a?moved");
    edited.title = title;
    edited.description = description;
    edited.tags = { QStringLiteral("news") };
    QCOMPARE(waitForTask(f.state->listState()->update(edited)).value, std::optional(ListState::Outcome::done));

    const auto expect = [&](const ArchiveLink &copy) {
        QCOMPARE(copy.id, before.id);
        QCOMPARE(copy.url, edited.url);
        QCOMPARE(copy.title, std::optional<QString>(copyTitle));
        QCOMPARE(copy.description, std::optional<QString>(copyDescription));
        QCOMPARE(copy.tags, edited.tags);
        QCOMPARE(copy.dataURL, before.dataURL);
        QCOMPARE(copy.dateAdded, before.dateAdded);
    };
    // The copy is written on a worker thread and listed once stored.
    QTRY_COMPARE_WITH_TIMEOUT(f.archive().archiveLinks().constFirst().url, edited.url, 20'000);
    expect(f.archive().archiveLinks().constFirst());
    if (QTest::currentTestFailed())
        return;
    f.archive().refresh();
    expect(f.archive().archiveLinks().constFirst());
}

// Saving a stored copy's editor marks its bookmark read: the unread list drops it and the copy
// stays. A read mark made elsewhere reaches the loaded bookmark lists at once.
void TestOverallAppState::listsFollowReadMarks()
{
    Fixture f(false);
    const QString a = f.addUnread(QStringLiteral("a"));
    const QString b = f.addUnread(QStringLiteral("b"));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QVERIFY(waitForTask(f.state->listState()->loadSearch(ListType::all())).succeeded());
    const ArchiveLink copy = makeCopy(QStringLiteral("A"), a, 1);
    f.store->append(
        ArchiveService::archiveLinksKey, copy.toJson(), copy.id, ArchiveService::recordOutline(copy.toJson()));
    f.archive().refresh();

    EditState *edit = f.state->makeEditState(f.state.get());
    edit->load(copy);
    QVERIFY(*waitForTask(edit->save()).value);
    QVERIFY(!f.serverUnread(a));
    QCOMPARE(idsOf(f.state->unreadLinks()), QStringList { b });
    QCOMPARE(idsOf(f.archive().archiveLinks()), QStringList { copy.id });
    QVERIFY(!f.state->listState()->link(a)->unread);

    QVERIFY(f.state->listState()->link(b)->unread);
    QVERIFY(*waitForTask(f.state->markAsRead(*f.state->listState()->link(b))).value);
    QVERIFY(!f.state->listState()->link(b)->unread);

    // An editor of a bookmark no loaded list holds (opened from the unread list, say) takes the
    // mark too, and its save does not undo it.
    const QString c = f.addUnread(QStringLiteral("c"));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    const Link unread = f.state->unreadLinks().constLast();
    QCOMPARE(unread.id, c);
    QVERIFY(!f.state->listState()->link(c));
    edit->load(unread);
    edit->setTitle(QStringLiteral("c, read"));
    QVERIFY(*waitForTask(f.state->markAsRead(unread)).value);
    QVERIFY(!edit->unread());
    QVERIFY(*waitForTask(edit->save()).value);
    QVERIFY(!f.serverUnread(c));
}

void TestOverallAppState::flushKeepsExactlyTheFailedIds()
{
    Fixture f(false);
    const QString a = f.addUnread(QStringLiteral("a"));
    const QString b = f.addUnread(QStringLiteral("b"));
    const QString c = f.addUnread(QStringLiteral("c"));

    QVERIFY(waitForTask(f.state->flushPendingMarkAsRead()).succeeded());
    QVERIFY(f.server.requests().isEmpty());

    const QString gone = QStringLiteral("404");
    for (const QString &id : { a, b, gone, c })
        f.archive().queuePendingMarkAsRead(id);
    f.server.script("PATCH", bookmarkPath(a), ScriptedResponse::holdUntilReleased());
    f.server.script("PATCH", bookmarkPath(b), ScriptedResponse::json(500, {}));

    auto flush = f.state->flushPendingMarkAsRead();
    QTRY_COMPARE(f.server.heldCount(), 1);
    // Nothing leaves the queue ahead of its request, so a crash here loses nothing; and an id that
    // the share tool queues meanwhile is kept.
    QCOMPARE(f.archive().pendingMarkAsReadIds(), (QStringList { a, b, gone, c }));
    f.store->append(ArchiveService::pendingMarkAsReadIdsKey, QStringLiteral("shared"), QStringLiteral("shared"));
    f.server.releaseHeld();
    QVERIFY(waitForTask(std::move(flush)).succeeded());

    QCOMPARE(f.patchedIds(), (QStringList { a, b, gone, c }));
    // The server no longer knows "404": it leaves the queue instead of failing forever.
    QCOMPARE(f.archive().pendingMarkAsReadIds(), (QStringList { b, QStringLiteral("shared") }));
    QVERIFY(!f.serverUnread(a));
    QVERIFY(f.serverUnread(b));
    QVERIFY(!f.serverUnread(c));
}

// A wrong address answers 404 to every bookmark: that says nothing about the bookmarks, which
// stay queued until the address is right.
void TestOverallAppState::flushKeepsIdsWhenNoApiAnswers()
{
    Fixture f(false);
    const QString a = f.addUnread(QStringLiteral("a"));
    const QString b = f.addUnread(QStringLiteral("b"));
    f.archive().queuePendingMarkAsRead(a);
    f.archive().queuePendingMarkAsRead(b);
    f.keychain->setStored(QStringLiteral("endpoint"), f.server.linkdingEndpoint() + QStringLiteral("/api"));

    QVERIFY(waitForTask(f.state->flushPendingMarkAsRead()).succeeded());
    QCOMPARE(f.server.requests().size(), 2);
    QCOMPARE(f.archive().pendingMarkAsReadIds(), (QStringList { a, b }));

    f.keychain->setStored(QStringLiteral("endpoint"), f.server.linkdingEndpoint());
    QVERIFY(waitForTask(f.state->flushPendingMarkAsRead()).succeeded());
    QVERIFY(f.archive().pendingMarkAsReadIds().isEmpty());
    QVERIFY(!f.serverUnread(a));
    QVERIFY(!f.serverUnread(b));
}

// The window coming on screen and the application becoming active both flush at once.
void TestOverallAppState::overlappingFlushesSendEachIdOnce()
{
    Fixture f(false);
    const QString a = f.addUnread(QStringLiteral("a"));
    const QString b = f.addUnread(QStringLiteral("b"));
    f.archive().queuePendingMarkAsRead(a);
    f.archive().queuePendingMarkAsRead(b);
    f.server.script("PATCH", bookmarkPath(a), ScriptedResponse::holdUntilReleased());

    auto first = f.state->flushPendingMarkAsRead();
    QTRY_COMPARE(f.server.heldCount(), 1);
    QVERIFY(waitForTask(f.state->flushPendingMarkAsRead()).succeeded());
    f.server.releaseHeld();
    QVERIFY(waitForTask(std::move(first)).succeeded());

    QCOMPARE(f.patchedIds(), (QStringList { a, b }));
    QVERIFY(f.archive().pendingMarkAsReadIds().isEmpty());
}

void TestOverallAppState::markAsUnreadStartsSync_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("marked unread") << false;
    QTest::newRow("request fails") << true;
}

void TestOverallAppState::markAsUnreadStartsSync()
{
    QFETCH(bool, fails);

    Fixture f(true);
    const QString a = f.addUnread(QStringLiteral("a"), false);
    if (fails)
        f.server.script("PATCH", bookmarkPath(a), ScriptedResponse::json(500, {}));
    QSignalSpy syncTaskSpy(f.state.get(), &OverallAppState::syncTaskChanged);

    QVERIFY(waitForTask(f.state->markAsUnread(f.linkFor(a))).succeeded());
    // Nothing changes locally: the bookmark comes back only with the refresh of the new pass.
    QVERIFY(f.state->unreadLinks().isEmpty());
    QCOMPARE(syncTaskSpy.count(), fails ? 0 : 1);
    if (fails) {
        QTest::qWait(50);
        QCOMPARE(f.unreadLoads(), 0);
        QVERIFY(f.archive().pendingMarkAsReadIds().isEmpty());
        return;
    }
    QTRY_COMPARE(idsOf(f.state->unreadLinks()), QStringList { a });
    QTRY_COMPARE(f.archive().downloadedCount(), 1);
}

void TestOverallAppState::unreadSyncStatus()
{
    // A copy with its document, which a record finds by its name in the store's Archives folder.
    const QString document = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.html");
    ArchiveLink copy = makeCopy(QStringLiteral("A"), QStringLiteral("1"), 1);
    copy.dataURL = QUrl::fromLocalFile(QStringLiteral("/nonexistent/") + document);
    Fixture f(true, { copy, makeCopy(QStringLiteral("F"), QStringLiteral("2"), 2, true) });
    const QDir archives(QDir(f.dir.path()).filePath(QStringLiteral("Archives")));
    QVERIFY(archives.mkpath(QStringLiteral(".")));
    QFile file(archives.filePath(document));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    f.addUnread(QStringLiteral("a"));
    f.addUnread(QStringLiteral("b"));
    const QString c = f.addUnread(QStringLiteral("c"));
    QCOMPARE(c, QStringLiteral("3"));

    UnreadSyncStatus status = f.state->unreadSyncStatus();
    QCOMPARE(status.totalCount(), 2);
    QCOMPARE(status.downloadedCount(), 1);
    QCOMPARE(status.failedCount(), 1);
    QCOMPARE(status.pendingCount(), 0);
    QVERIFY(!status.isSyncing());

    QSignalSpy statusSpy(f.state.get(), &OverallAppState::unreadSyncStatusChanged);
    f.server.script("POST", "/api/readable", ScriptedResponse::holdUntilReleased());
    f.state->startSync();
    QTRY_COMPARE(f.server.heldCount(), 1);
    status = f.state->unreadSyncStatus();
    QVERIFY(status.isSyncing());
    QCOMPARE(status.syncProgress(), QStringLiteral("Downloading 1 of 1..."));
    QCOMPARE(status.pendingCount(), 1);
    QVERIFY(statusSpy.count() > 0);

    f.server.releaseHeld();
    QTRY_VERIFY(!f.state->unreadSyncStatus().isSyncing());
    status = f.state->unreadSyncStatus();
    QCOMPARE(status.totalCount(), 3);
    QCOMPARE(status.downloadedCount(), 2);
    QCOMPARE(status.failedCount(), 1);
    QCOMPARE(status.pendingCount(), 0);
    QCOMPARE(status.syncProgress(), QString());
}

// What happens to a bookmark: through the list state (add, add of a bookmarked URL, edit, delete),
// or a read mark (of the bookmark, of its stored copy, or unread).
enum class Change { add, readd, update, remove, markRead, markCopyRead, markUnread, markReadThenUnread };

void TestOverallAppState::rowsShowWhatTheServerStored_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("add") << int(Change::add);
    QTest::newRow("add of a bookmarked URL") << int(Change::readd);
    QTest::newRow("update") << int(Change::update);
}

// After add and update the row is the server's record: its tag names, the title it scraped, its
// dates; and a URL bookmarked already keeps its one row.
void TestOverallAppState::rowsShowWhatTheServerStored()
{
    QFETCH(int, change);
    Fixture f(false);
    const QString seedDate = QStringLiteral("2024-01-02T03:04:05.000000Z");
    const QString url = QStringLiteral("https://example.org/page");
    const qint64 seedId = f.server.addBookmark({ .url = url, .title = QStringLiteral("Stored"), .dateAdded = seedDate })
                              .value(QLatin1String("id"))
                              .toInteger();
    f.server.setScrapedTitle(QStringLiteral("https://example.org/fresh"), QStringLiteral("Scraped"));
    ListState &list = *f.state->listState();
    QVERIFY(waitForTask(list.loadSearch(ListType::all())).succeeded());
    const QStringList sentTags { QStringLiteral("Two Words"), QStringLiteral("a,b") };

    Link row;
    if (Change(change) == Change::update) {
        Link edited = list.links(ListType::all()).constFirst();
        edited.tags = sentTags;
        QCOMPARE(*waitForTask(list.update(edited)).value, ListState::Outcome::done);
    } else {
        PostLink post;
        post.url = Change(change) == Change::add ? QStringLiteral("https://example.org/fresh")
                                                 : QStringLiteral("https://EXAMPLE.org/page/");
        post.title = Change(change) == Change::add ? QString() : QStringLiteral("Again");
        post.tags = sentTags;
        post.created = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
        const auto added = waitForTask(list.add(post));
        QCOMPARE(added.value->outcome, ListState::Outcome::done);
    }

    const QList<Link> rows = list.links(ListType::all());
    QCOMPARE(rows.size(), Change(change) == Change::add ? 2 : 1);
    const QJsonObject stored
        = Change(change) == Change::add ? f.server.bookmarks().constLast() : *f.server.bookmark(seedId);
    QCOMPARE(f.server.bookmarks().size(), rows.size());
    QCOMPARE(rows.constFirst().id, QString::number(stored.value(QLatin1String("id")).toInteger()));
    QCOMPARE(rows.constFirst().tags,
        (QStringList { QStringLiteral("Two-Words"), QStringLiteral("a"), QStringLiteral("b") }));
    QCOMPARE(rows.constFirst().title, std::optional<QString>(stored.value(QLatin1String("title")).toString()));
    QCOMPARE(rows.constFirst().title,
        std::optional<QString>(Change(change) == Change::add ? QStringLiteral("Scraped")
                : Change(change) == Change::readd            ? QStringLiteral("Again")
                                                             : QStringLiteral("Stored")));
    QCOMPARE(rows.constFirst().created, decodeServerDate(stored.value(QLatin1String("date_added")).toString()));
    if (Change(change) != Change::add)
        QCOMPARE(rows.constFirst().created, decodeServerDate(seedDate));
}

void TestOverallAppState::reAddedRowsFollowTheServersLists_data()
{
    // Which seeded bookmark is added again, through the known bookmark (as after the add form's
    // check) or as a create of its URL; and the tags and unread flag the add sends.
    QTest::addColumn<int>("seed");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<bool>("unread");

    const QStringList news { QStringLiteral("news") };
    QTest::newRow("archived, inside the loaded page") << 60 << true << QStringList {} << false;
    QTest::newRow("archived, created again") << 60 << false << QStringList {} << false;
    QTest::newRow("tag dropped") << 110 << true << QStringList {} << false;
    QTest::newRow("tag added, dated inside the loaded rows") << 55 << true << news << false;
    QTest::newRow("made read") << 102 << true << QStringList {} << false;
    QTest::newRow("still unread, new tag") << 103 << true << news << true;
}

// A bookmark added again: the loaded all-bookmarks list (one page of many), a tag's list and the
// unread list show what a reload shows, the all-bookmarks list also once its next page is loaded.
void TestOverallAppState::reAddedRowsFollowTheServersLists()
{
    QFETCH(int, seed);
    QFETCH(bool, known);
    QFETCH(QStringList, tags);
    QFETCH(bool, unread);
    Fixture f(false);
    seedDatedBookmarks(f.server, 120);
    const QString id = QString::number(f.server.bookmarks().at(seed).value(QLatin1String("id")).toInteger());

    ListState &list = *f.state->listState();
    const ListType all = ListType::all();
    const ListType newsList = ListType::tagScoped(Tag { QStringLiteral("news"), std::nullopt });
    QVERIFY(waitForTask(list.loadSearch(all)).succeeded());
    QVERIFY(waitForTask(list.loadSearch(newsList)).succeeded());
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QCOMPARE(list.links(all).size(), 100);
    QVERIFY(list.canLoadMore(all));

    PostLink post;
    post.url = QStringLiteral("https://example.org/%1").arg(seed);
    post.title = QStringLiteral("Again");
    post.tags = tags;
    post.unread = unread;
    const std::optional<Link> stored = known
        ? std::optional<Link>(Link::fromLinkdingLink(LinkdingLink::fromJson(*f.server.bookmark(id.toLongLong()))))
        : std::nullopt;
    const auto added = waitForTask(list.add(post, stored));
    QCOMPARE(added.value->outcome, ListState::Outcome::done);
    QCOMPARE(added.value->link->id, id);
    QCOMPARE(f.server.bookmarks().size(), 120);

    // What a reload shows: a fresh list state over the same server, read to the end.
    ListState fresh(f.state->client());
    const auto reload = [&fresh](const ListType &type) {
        if (!waitForTask(fresh.loadSearch(type)).succeeded())
            return QStringList();
        while (fresh.canLoadMore(type)) {
            if (!waitForTask(fresh.loadMoreIfNeeded(type, fresh.links(type).constLast())).succeeded())
                return QStringList();
        }
        return idsOf(fresh.links(type));
    };
    const QStringList allIds = reload(all);
    QCOMPARE(allIds.size(), 119);
    QCOMPARE(idsOf(list.links(all)), allIds.mid(0, list.links(all).size()));
    QCOMPARE(idsOf(list.links(newsList)), reload(newsList));
    QCOMPARE(list.links(all), fresh.links(all).mid(0, list.links(all).size()));

    QVERIFY(waitForTask(list.loadMoreIfNeeded(all, list.links(all).constLast())).succeeded());
    QVERIFY(!list.canLoadMore(all));
    QCOMPARE(idsOf(list.links(all)), allIds);

    const QList<Link> unreadRows = f.state->unreadLinks();
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QCOMPARE(unreadRows, f.state->unreadLinks());
}

namespace {

// The rows of a list as a fresh list state over the same server loads them, read to the end.
QList<Link> reloaded(const std::shared_ptr<BookmarkClient> &client, const ListType &type, const QString &searchText)
{
    ListState fresh(client);
    if (!waitForTask(fresh.changeSearchText(searchText, type)).succeeded()
        || !waitForTask(fresh.loadSearch(type)).succeeded())
        return {};
    while (fresh.canLoadMore(type)) {
        if (!waitForTask(fresh.loadMoreIfNeeded(type, fresh.links(type).constLast())).succeeded())
            return {};
    }
    return fresh.links(type);
}

Link serverLink(const FakeServer &server, const QString &id)
{
    return Link::fromLinkdingLink(LinkdingLink::fromJson(*server.bookmark(id.toLongLong())));
}

} // namespace

void TestOverallAppState::changedRowsFollowTheServersLists_data()
{
    // The change to one seeded bookmark: an edit through the list state (its title, tags, unread
    // flag and URL as the row gives them; an empty title or URL stays as it was), a delete, or an
    // add, of a new URL (seed -1) or of the seeded one's.
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("seed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<bool>("unread");
    QTest::addColumn<QString>("url");
    // The all-bookmarks list's search text, whether the profile uses the legacy search, and how
    // many pages of that list the user has loaded.
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<int>("pages");

    const int edit = int(Change::update);
    const QStringList news { QStringLiteral("news") };
    const QStringList none;
    QTest::newRow("edit: tag dropped") << edit << 110 << "" << none << false << ""
                                       << "" << false << 1;
    QTest::newRow("edit: tag added") << edit << 115 << "" << news << false << ""
                                     << "" << false << 1;
    QTest::newRow("edit: unread title and tags") << edit << 102 << "Renamed" << news << true << ""
                                                 << "" << false << 1;
    QTest::newRow("edit: made read") << edit << 103 << "" << none << false << ""
                                     << "" << false << 1;
    QTest::newRow("edit: title now matches the search") << edit << 50 << "alpha" << none << false << ""
                                                        << "alpha" << false << 1;
    QTest::newRow("edit: title no longer matches the search") << edit << 113 << "Other" << none << false << ""
                                                              << "B11" << false << 1;
    QTest::newRow("edit: the searched tag is given now")
        << edit << 40 << "" << QStringList { QStringLiteral("rust") } << false << ""
        << "#rust" << false << 1;
    QTest::newRow("edit: the search's operator finds it") << edit << 45 << "Tom" << none << false << ""
                                                          << "seed or Tom" << false << 1;
    QTest::newRow("edit: the legacy search reads or as a word") << edit << 45 << "seed or" << none << false << ""
                                                                << "seed or" << true << 1;
    QTest::newRow("edit: leaves a search two pages into the list")
        << edit << 200 << "" << none << false << "https://other.org/200"
        << "example" << false << 2;
    QTest::newRow("delete: unread") << int(Change::remove) << 101 << "" << none << true << ""
                                    << "" << false << 1;
    QTest::newRow("delete: inside a search two pages into the list")
        << int(Change::remove) << 200 << "" << none << false << ""
        << "example" << false << 2;
    QTest::newRow("add: new, outside the search")
        << int(Change::add) << -1 << "Fresh" << none << false << "https://example.org/new"
        << "B11" << false << 1;
    QTest::newRow("add: new, matching the search")
        << int(Change::add) << -1 << "Fresh" << news << true << "https://example.org/new"
        << "Fresh" << false << 1;
    QTest::newRow("add again: no longer matches the search")
        << int(Change::readd) << 113 << "Again" << none << true << ""
        << "B11" << false << 1;
    QTest::newRow("add again: matches the search now") << int(Change::readd) << 50 << "alpha" << none << false << ""
                                                       << "alpha" << false << 1;
}

// After an edit, a delete or an add, the loaded all-bookmarks list (with a search or without), a
// tag's list and the unread list show what a reload shows: the loaded rows of a paged list a
// prefix of it, as long as the user had loaded, and the rest of it once its next pages are loaded.
void TestOverallAppState::changedRowsFollowTheServersLists()
{
    QFETCH(int, change);
    QFETCH(int, seed);
    QFETCH(QString, title);
    QFETCH(QStringList, tags);
    QFETCH(bool, unread);
    QFETCH(QString, url);
    QFETCH(QString, search);
    QFETCH(bool, legacy);
    QFETCH(int, pages);
    Fixture f(false);
    f.server.setLegacySearch(legacy);
    seedDatedBookmarks(f.server, 250);
    const QString id
        = seed < 0 ? QString() : QString::number(f.server.bookmarks().at(seed).value(QLatin1String("id")).toInteger());

    ListState &list = *f.state->listState();
    const ListType all = ListType::all();
    const ListType newsList = ListType::tagScoped(Tag { QStringLiteral("news"), std::nullopt });
    QVERIFY(waitForTask(list.changeSearchText(search, all)).succeeded());
    QVERIFY(waitForTask(list.loadSearch(all)).succeeded());
    for (int page = 1; page < pages; ++page)
        QVERIFY(waitForTask(list.loadMoreIfNeeded(all, list.links(all).constLast())).succeeded());
    QVERIFY(waitForTask(list.loadSearch(newsList)).succeeded());
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    const qsizetype held = list.links(all).size();
    const bool wasUnreadRow = !id.isEmpty() && idsOf(f.state->unreadLinks()).contains(id);

    switch (Change(change)) {
    case Change::update: {
        Link edited = serverLink(f.server, id);
        if (!title.isEmpty())
            edited.title = title;
        if (!url.isEmpty())
            edited.url = url;
        edited.tags = tags;
        edited.unread = unread;
        QCOMPARE(*waitForTask(list.update(edited)).value, ListState::Outcome::done);
        break;
    }
    case Change::remove:
        QCOMPARE(*waitForTask(list.deleteLink(serverLink(f.server, id))).value, ListState::Outcome::done);
        break;
    case Change::add:
    case Change::readd: {
        PostLink post;
        post.url = seed < 0 ? url : QStringLiteral("https://example.org/%1").arg(seed);
        post.title = title;
        post.tags = tags;
        post.unread = unread;
        const std::optional<Link> known
            = Change(change) == Change::readd ? std::optional<Link>(serverLink(f.server, id)) : std::nullopt;
        QCOMPARE(waitForTask(list.add(post, known)).value->outcome, ListState::Outcome::done);
        break;
    }
    case Change::markRead:
    case Change::markCopyRead:
    case Change::markUnread:
    case Change::markReadThenUnread:
        QFAIL("a read mark is no change through the list state");
    }
    QVERIFY(!list.showLoadingError());
    QVERIFY(!list.isLoading());

    const QList<Link> allRows = reloaded(f.state->client(), all, search);
    QVERIFY(!allRows.isEmpty());
    // The user's place stays: the rows loaded before are still there, less one that left.
    QVERIFY(list.links(all).size() >= std::min(held - 1, allRows.size()));
    QCOMPARE(idsOf(list.links(all)), idsOf(allRows.mid(0, list.links(all).size())));
    QCOMPARE(list.links(all), allRows.mid(0, list.links(all).size()));
    QCOMPARE(list.canLoadMore(all), list.links(all).size() < allRows.size());
    QCOMPARE(list.links(newsList), reloaded(f.state->client(), newsList, QString()));
    while (list.canLoadMore(all))
        QVERIFY(waitForTask(list.loadMoreIfNeeded(all, list.links(all).constLast())).succeeded());
    QCOMPARE(idsOf(list.links(all)), idsOf(allRows));

    // A bookmark made unread here comes with the unread list's next fetch.
    const QList<Link> unreadRows = f.state->unreadLinks();
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QList<Link> fetched = f.state->unreadLinks();
    if (!wasUnreadRow)
        fetched.removeIf([&](const Link &row) { return row.id == id || row.url == url; });
    QCOMPARE(unreadRows, fetched);
}

void TestOverallAppState::changesMeanwhileOutliveTheUnreadAnswer_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("unread");
    QTest::newRow("title edited") << int(Change::update) << true;
    QTest::newRow("edited to read") << int(Change::update) << false;
    QTest::newRow("deleted") << int(Change::remove) << true;
    QTest::newRow("marked read") << int(Change::markRead) << false;
    QTest::newRow("stored copy marked read") << int(Change::markCopyRead) << false;
    QTest::newRow("read one marked unread") << int(Change::markUnread) << true;
    QTest::newRow("marked read, then unread again") << int(Change::markReadThenUnread) << true;
}

// An edit, a delete or a read mark made while the unread list is being fetched: the server's
// answer, made before the change reached it, does not bring back what the change made of the list.
void TestOverallAppState::changesMeanwhileOutliveTheUnreadAnswer()
{
    QFETCH(int, change);
    QFETCH(bool, unread);
    const ArchiveLink copy = makeCopy(QStringLiteral("C"), QStringLiteral("1"), 1);
    Fixture f(false, { copy });
    const QString a = f.addUnread(QStringLiteral("a"));
    const QString b = f.addUnread(QStringLiteral("b"));
    const QString c = f.addUnread(QStringLiteral("c"), false);
    QCOMPARE(a, *copy.originalLinkId);
    QJsonObject before { { QStringLiteral("count"), 2 }, { QStringLiteral("next"), QJsonValue::Null },
        { QStringLiteral("previous"), QJsonValue::Null },
        { QStringLiteral("results"),
            QJsonArray { *f.server.bookmark(b.toLongLong()), *f.server.bookmark(a.toLongLong()) } } };
    ScriptedResponse madeBefore = ScriptedResponse::json(200, before);
    madeBefore.hold = true;
    f.server.script("GET", bookmarksPath, madeBefore);
    auto fetching = f.state->refreshUnreadLinks();
    QTRY_COMPARE(f.server.heldCount(), 1);

    ListState &list = *f.state->listState();
    switch (Change(change)) {
    case Change::remove:
        QCOMPARE(*waitForTask(list.deleteLink(serverLink(f.server, a))).value, ListState::Outcome::done);
        break;
    case Change::markRead:
        QVERIFY(*waitForTask(f.state->markAsRead(serverLink(f.server, a))).value);
        break;
    case Change::markCopyRead:
        QVERIFY(*waitForTask(f.state->markAsRead(copy)).value);
        break;
    case Change::markUnread:
        QVERIFY(*waitForTask(f.state->markAsUnread(serverLink(f.server, c))).value);
        break;
    case Change::markReadThenUnread:
        QVERIFY(*waitForTask(f.state->markAsRead(serverLink(f.server, a))).value);
        QVERIFY(*waitForTask(f.state->markAsUnread(serverLink(f.server, a))).value);
        break;
    default: {
        Link edited = serverLink(f.server, a);
        edited.title = QStringLiteral("Renamed");
        edited.unread = unread;
        QCOMPARE(*waitForTask(list.update(edited)).value, ListState::Outcome::done);
    }
    }
    QCOMPARE(f.server.releaseHeld(), 1);
    QVERIFY(waitForTask(std::move(fetching)).succeeded());
    QTRY_VERIFY(!f.state->isLoadingUnread());

    const QList<Link> unreadRows = f.state->unreadLinks();
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QCOMPARE(unreadRows, f.state->unreadLinks());
}

void TestOverallAppState::changeBetweenPagesSkipsNoUnreadBookmark_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("deleted") << int(Change::remove);
    QTest::newRow("marked read") << int(Change::markRead);
    QTest::newRow("stored copy marked read") << int(Change::markCopyRead);
}

// A bookmark leaves the unread list while the fetch is between two of its pages, which the server
// pages by offset: the fetch still gives every bookmark the server has unread, and the pass keeps
// the copy of the one that moved across the page boundary rather than removing it and downloading
// it again.
void TestOverallAppState::changeBetweenPagesSkipsNoUnreadBookmark()
{
    QFETCH(int, change);
    Fixture f(true, {}, 2);
    QStringList ids; // newest first
    for (const char *name : { "a", "b", "c", "d", "e" })
        ids.prepend(f.addUnread(QString::fromLatin1(name)));
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    QCOMPARE(idsOf(f.state->unreadLinks()), ids);
    QCOMPARE(f.archive().downloadedCount(), 5);
    QHash<QString, QString> copyOf; // bookmark id -> its copy's id
    for (const ArchiveLink &copy : f.archive().archiveLinks())
        copyOf.insert(*copy.originalLinkId, copy.id);
    f.server.clearRequests();

    // The first page is answered; the second waits until the change has reached the server.
    f.server.script("GET", bookmarksPath, ScriptedResponse {});
    f.server.script("GET", bookmarksPath, ScriptedResponse::holdUntilReleased());
    auto fetching = f.state->refreshUnreadLinks();
    QTRY_COMPARE(f.server.heldCount(), 1);
    // The first page's last bookmark: the next one moves onto the first page.
    const QString leaving = ids.takeAt(1);
    switch (Change(change)) {
    case Change::remove:
        QCOMPARE(*waitForTask(f.state->listState()->deleteLink(serverLink(f.server, leaving))).value,
            ListState::Outcome::done);
        break;
    case Change::markRead:
        QVERIFY(*waitForTask(f.state->markAsRead(f.state->unreadLinks().at(1))).value);
        break;
    default: {
        const QList<ArchiveLink> copies = f.archive().archiveLinks();
        const auto copy = std::find_if(copies.cbegin(), copies.cend(),
            [&leaving](const ArchiveLink &stored) { return stored.originalLinkId == leaving; });
        QVERIFY(*waitForTask(f.state->markAsRead(*copy)).value);
    }
    }
    QCOMPARE(f.server.releaseHeld(), 1);
    QVERIFY(waitForTask(std::move(fetching)).succeeded());
    QTRY_VERIFY(!f.archive().isSyncing());

    QCOMPARE(idsOf(f.state->unreadLinks()), ids);
    // Every unread bookmark keeps the copy it had; nothing is downloaded again. The pass removes
    // the deleted bookmark's copy in the background.
    QTRY_COMPARE(f.archive().archiveLinks().size(), ids.size());
    for (const ArchiveLink &copy : f.archive().archiveLinks())
        QCOMPARE(copy.id, copyOf.value(*copy.originalLinkId));
    QCOMPARE(f.readableRequests(), 0);
}

// Each read mark made here while the unread fetch is between two pages moves the server's page
// boundary: the fetch reads the list again, but the program's own marks never count toward the
// reads after which a list that keeps changing fails. However many the user makes, the fetch gives
// the server's list and the unread list does not fall back to the stored copies.
void TestOverallAppState::ownMarksDuringTheFetchNeverFailIt()
{
    Fixture f(false, {}, 2);
    QStringList ids; // newest first
    for (int i = 0; i < 10; ++i)
        ids.prepend(f.addUnread(QStringLiteral("u%1").arg(i)));
    const ArchiveLink copy = makeCopy(QStringLiteral("C"), ids.constLast(), 1);
    f.store->append(
        ArchiveService::archiveLinksKey, copy.toJson(), copy.id, ArchiveService::recordOutline(copy.toJson()));
    f.archive().refresh();
    QCOMPARE(f.archive().archiveLinks().size(), 1);

    const int marks = 6;
    for (int read = 0; read < marks; ++read) {
        f.server.script("GET", bookmarksPath, ScriptedResponse {});
        f.server.script("GET", bookmarksPath, ScriptedResponse::holdUntilReleased());
    }
    auto fetching = f.state->refreshUnreadLinks();
    for (int read = 0; read < marks; ++read) {
        QTRY_COMPARE(f.server.heldCount(), 1);
        // The first page's last bookmark: the next one moves onto the first page.
        const QString leaving = ids.takeAt(1);
        QVERIFY(*waitForTask(f.state->markAsRead(f.linkFor(leaving))).value);
        QCOMPARE(f.server.releaseHeld(), 1);
    }
    QVERIFY(waitForTask(std::move(fetching)).succeeded());

    QVERIFY(!f.state->useOfflineFallback());
    QCOMPARE(idsOf(f.state->unreadLinks()), ids);
    QCOMPARE(f.unreadLoads(), 2 * (marks + 1));
}

void TestOverallAppState::readMarksReadSearchedListsAgain_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("fromAnotherList"); // marked where the searched list is not shown
    QTest::newRow("marked read") << int(Change::markRead) << false;
    QTest::newRow("marked read in the unread list") << int(Change::markRead) << true;
    QTest::newRow("stored copy marked read") << int(Change::markCopyRead) << true;
    QTest::newRow("marked unread") << int(Change::markUnread) << false;
}

// A read mark can take a bookmark into or out of a search's answer: the loaded lists that show a
// search are read again, as after an edit, and show what a fresh load shows.
void TestOverallAppState::readMarksReadSearchedListsAgain()
{
    QFETCH(int, change);
    QFETCH(bool, fromAnotherList);
    Fixture f(false);
    seedDatedBookmarks(f.server, 250);
    // Both tagged "news": 100 is unread, 90 read.
    const QString marked = QString::number(
        f.server.bookmarks().at(change == int(Change::markUnread) ? 90 : 100).value(QLatin1String("id")).toInteger());
    ListState &list = *f.state->listState();
    const ListType all = ListType::all();
    const ListType newsList = ListType::tagScoped(Tag { QStringLiteral("news"), std::nullopt });
    for (const auto &[type, search] :
        { std::pair { all, QStringLiteral("!unread") }, std::pair { newsList, QStringLiteral("not !unread") } }) {
        QVERIFY(waitForTask(list.changeSearchText(search, type)).succeeded());
        QVERIFY(waitForTask(list.loadSearch(type)).succeeded());
    }
    // Typed into the search field and not submitted.
    list.setSearchText(QStringLiteral("B1"), all);
    QVERIFY(waitForTask(f.state->refreshUnreadLinks()).succeeded());
    const ArchiveLink copy = makeCopy(QStringLiteral("C"), marked, 1);
    f.store->append(
        ArchiveService::archiveLinksKey, copy.toJson(), copy.id, ArchiveService::recordOutline(copy.toJson()));
    f.archive().refresh();

    switch (Change(change)) {
    case Change::markRead: {
        const QList<Link> rows = fromAnotherList ? f.state->unreadLinks() : list.links(all);
        const auto row
            = std::find_if(rows.cbegin(), rows.cend(), [&marked](const Link &link) { return link.id == marked; });
        QVERIFY(row != rows.cend());
        QVERIFY(*waitForTask(f.state->markAsRead(*row)).value);
        break;
    }
    case Change::markCopyRead:
        QVERIFY(*waitForTask(f.state->markAsRead(copy)).value);
        break;
    default:
        QVERIFY(*waitForTask(f.state->markAsUnread(serverLink(f.server, marked))).value);
    }
    QTRY_VERIFY(!list.isLoading());
    QVERIFY(!list.showLoadingError());
    QCOMPARE(list.links(all), reloaded(f.state->client(), all, QStringLiteral("!unread")));
    QCOMPARE(list.links(newsList), reloaded(f.state->client(), newsList, QStringLiteral("not !unread")));
    QCOMPARE(list.searchText(all), QStringLiteral("B1"));
}

ORVEL_TEST_GUILESS_MAIN(TestOverallAppState)

#include "tst_overallappstate.moc"
