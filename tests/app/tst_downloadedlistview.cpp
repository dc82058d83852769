/*
 * Qt Test suite for DownloadedListView and its UnreadListModel, the unread list that can instead
 * show stored copies held by the archive state. Some tests call UnreadListModel::rowsFor directly,
 * with bookmarks, stored-copy records, pending ids and the status setting, and check each row's
 * status, destination and whether it can be selected. The others build a Fixture whose state
 * reaches a FakeServer through LinkdingClient and UniversalClient, with stored copies appended to
 * a GroupStore before the state is created. Those tests show the window, drive context menus, the
 * offline fallback and the status setting, and check the model, the navigation state, the
 * StoredCopySheet, the loading overlay and the requests the server recorded. Scripted held
 * responses keep a load running while the busy flag and overlay are checked.
 */
#include "FakeServer.h"
#include "InMemoryKeychain.h"
#include "MenuTesting.h"
#include "ModelChecking.h"
#include "Records.h"
#include "RowLayout.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "app/lists/DownloadedListView.h"
#include "app/lists/UnreadListModel.h"
#include "app/mainwindow/StoredCopySheet.h"
#include "appstate/EditState.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveService.h"
#include "archive/ArchiveState.h"
#include "clients/LinkdingClient.h"
#include "clients/UniversalClient.h"
#include "navigation/NavigationState.h"
#include "platform/GroupStore.h"
#include "platform/WindowRouter.h"
#include "views/LinkEditView.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using orvel::test::checkedModel;
using orvel::test::FakeServer;
using orvel::test::menuAction;
using orvel::test::menuTexts;
using orvel::test::mismeasuredRows;
using orvel::test::overlappingRows;
using orvel::test::ScriptedResponse;
using orvel::test::storedCopyRecord;
using orvel::test::triggerMenuAction;
using Row = UnreadListModel::Row;

// Lets QFETCH columns carry these types.
Q_DECLARE_METATYPE(std::optional<DownloadStatus>)
Q_DECLARE_METATYPE(DetailNavigationDestination::Case)

namespace {

// Which stored copy the test data gives the bookmark. Data columns carry it as an int, which is
// cast back.
enum class Copy { none, good, failed };

// Starts from the shared test record for id, with a fixed creation time and unread set, since the
// list shows unread bookmarks.
Link makeLink(const QString &id)
{
    Link link = orvel::test::bookmarkRecord(id);
    link.created = QDateTime(QDate(2024, 2, 1), QTime(9, 0), Qt::UTC);
    link.unread = true;
    return link;
}
// The application state over the Linkding client and a loopback server, copies seeded into the
// shared store, and the unread list on screen in a window that hosts the "Edit Archive" sheet.
struct Fixture {
    QTemporaryDir dir;
    // Loopback server that answers the Linkding client and records every request it receives.
    FakeServer server;
    WindowRouter router;
    // The endpoint and secret set in the constructor let the client find the server and sign in to
    // it.
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<OverallAppState> state;
    // Parent of the view and the sheet host, which are destroyed with it. It is declared after
    // state, so it goes before the state they point into.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by window; this pointer does not delete it.
    DownloadedListView *view = nullptr;
    StoredCopySheet *sheets = nullptr;
    // Declared last, so it is destroyed before the window and the model it checks.
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit Fixture(bool showDownloadStatus, const QList<ArchiveLink> &storedCopies = {})
    {
        keychain->setStored(QStringLiteral("endpoint"), server.linkdingEndpoint());
        keychain->setStored(QStringLiteral("secret"), server.token());
        auto store = std::make_shared<GroupStore>(QDir(dir.path()).filePath(QStringLiteral("store.sqlite")));
        // Seeded before the state is built, so the copies are in the store from the start.
        for (const ArchiveLink &copy : storedCopies)
            store->append(
                ArchiveService::archiveLinksKey, copy.toJson(), copy.id, ArchiveService::recordOutline(copy.toJson()));
        auto linkding = std::make_shared<LinkdingClient>(100, keychain);
        state = std::make_unique<OverallAppState>(
            std::make_shared<UniversalClient>(linkding, keychain), store, keychain, &router);
        view = new DownloadedListView(
            state->archiveState(), state->navigationState(), state.get(), showDownloadStatus, nullptr, window.get());
        sheets = new StoredCopySheet(state.get(), window.get());
        tester = checkedModel(view->model());
        // Window and view get the same size, so the list's width is known before the window is
        // shown.
        window->resize(420, 500);
        view->resize(420, 500);
    }

    NavigationState &navigation() const { return *state->navigationState(); }

    // Counts only GET requests for unread bookmarks. Other requests, such as the update that
    // marking sends, are not counted.
    int unreadLoads() const
    {
        int count = 0;
        for (const auto &request : server.requestsTo("/api/bookmarks/")) {
            if (request.method == "GET" && request.queryValue("q") == QLatin1String("!unread"))
                ++count;
        }
        return count;
    }

    // Returns whether the window was exposed in time.
    bool show()
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
};

}

class TestDownloadedListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unreadRowStatus_data();
    void unreadRowStatus();
    void firstStoredRecordDecides();
    void storedCopyRows_data();
    void storedCopyRows();
    void unreadRowMenu_data();
    void unreadRowMenu();
    void statusDisplayFollowsTheSetting();
    void storedCopyMenu_data();
    void storedCopyMenu();
    void appearingStartsOneLoadWithOverlay();
    void overlayOnlyWithNothingToList();
    void editOnUnreadRowOpensTheEditWindowOnly();
    void editArchiveSheet();
    void markCopyAsReadClearsSelection();
    void markUnreadAsReadRemovesRow();
    void fallbackSwitchesLists();
    void rowsFollowTheWidth_data();
    void rowsFollowTheWidth();
    void passAnnouncesOnlyTheRowsItDownloads();
};

// With the status setting off, all six combinations show no icon and lead to the bookmark. With it
// on, a pending download shows pending even over a good copy. A good copy leads to that copy, and
// a failed copy shows failed but still leads to the bookmark.
void TestDownloadedListView::unreadRowStatus_data()
{
    QTest::addColumn<bool>("showDownloadStatus");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<int>("copy");
    QTest::addColumn<std::optional<DownloadStatus>>("status");
    QTest::addColumn<DetailNavigationDestination::Case>("destination");

    using Case = DetailNavigationDestination::Case;
    const std::optional<DownloadStatus> noIcon;
    for (const bool pending : { false, true }) {
        for (const Copy copy : { Copy::none, Copy::good, Copy::failed }) {
            static const char *const copyNames[] = { "no copy", "good copy", "failed copy" };
            // Names rows such as "sync off, pending, good copy". copyNames is indexed in the order
            // of Copy.
            const QByteArray name = QByteArray("sync off, ") + (pending ? "pending, " : "") + copyNames[int(copy)];
            QTest::newRow(name.constData()) << false << pending << int(copy) << noIcon << Case::link;
        }
    }
    QTest::newRow("sync on, pending, no copy")
        << true << true << int(Copy::none) << std::optional(DownloadStatus::pending) << Case::link;
    QTest::newRow("sync on, pending, good copy")
        << true << true << int(Copy::good) << std::optional(DownloadStatus::pending) << Case::archiveLink;
    QTest::newRow("sync on, downloaded") << true << false << int(Copy::good)
                                         << std::optional(DownloadStatus::downloaded) << Case::archiveLink;
    QTest::newRow("sync on, failed") << true << false << int(Copy::failed) << std::optional(DownloadStatus::failed)
                                     << Case::link;
    QTest::newRow("sync on, none") << true << false << int(Copy::none) << std::optional(DownloadStatus::none)
                                   << Case::link;
}

void TestDownloadedListView::unreadRowStatus()
{
    QFETCH(bool, showDownloadStatus);
    QFETCH(bool, pending);
    QFETCH(int, copy);
    QFETCH(std::optional<DownloadStatus>, status);
    QFETCH(DetailNavigationDestination::Case, destination);

    const Link link = makeLink(QStringLiteral("7"));
    // An unrelated copy for bookmark "8" is always present, so a copy must match the bookmark by
    // id.
    QList<ArchiveLink> copies { storedCopyRecord(QStringLiteral("other"), QStringLiteral("8"), false) };
    if (Copy(copy) != Copy::none)
        copies.append(storedCopyRecord(QStringLiteral("C"), link.id, Copy(copy) == Copy::failed));
    const QSet<QString> pendingIds = pending ? QSet<QString> { link.id } : QSet<QString> {};

    // With false as the first argument, rows come from the bookmarks, one per bookmark.
    const QList<Row> rows = UnreadListModel::rowsFor(false, { link }, copies, pendingIds, showDownloadStatus);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.constFirst().status, status);
    QCOMPARE(rows.constFirst().destination.kind(), destination);
    if (destination == DetailNavigationDestination::Case::archiveLink)
        QCOMPARE(rows.constFirst().destination.asArchiveLink()->id, QStringLiteral("C"));
    // An unread bookmark can always be chosen, also while its copy downloads.
    QVERIFY(rows.constFirst().isSelectable());
}

void TestDownloadedListView::firstStoredRecordDecides()
{
    const Link link = makeLink(QStringLiteral("7"));
    // Two records for bookmark 7. The first in the list is failed, the second good.
    const QList<ArchiveLink> copies { storedCopyRecord(QStringLiteral("newer"), link.id, true, 9),
        storedCopyRecord(QStringLiteral("older"), link.id, false, 2) };
    // The first record wins: the failed one sets the status and the stored copy, and the row leads
    // to the bookmark, not to a copy.
    const Row row = UnreadListModel::rowsFor(false, { link }, copies, {}, true).constFirst();
    QCOMPARE(row.status, std::optional(DownloadStatus::failed));
    QCOMPARE(row.storedCopy->id, QStringLiteral("newer"));
    QCOMPARE(row.destination, DetailNavigationDestination::link(link));
}

void TestDownloadedListView::storedCopyRows_data()
{
    QTest::addColumn<bool>("showDownloadStatus");
    QTest::addColumn<QList<std::optional<DownloadStatus>>>("statuses");
    using S = std::optional<DownloadStatus>;
    // A is pending because its bookmark is, B is failed, and C is downloaded.
    QTest::newRow("sync on") << true
                             << QList<S> { DownloadStatus::pending, DownloadStatus::failed,
                                    DownloadStatus::downloaded };
    QTest::newRow("sync off") << false << QList<S> { S(), S(), S() };
}

void TestDownloadedListView::storedCopyRows()
{
    QFETCH(bool, showDownloadStatus);
    QFETCH(QList<std::optional<DownloadStatus>>, statuses);

    // A good copy for bookmark 1, a failed copy for bookmark 2, and a copy that names no bookmark.
    const QList<ArchiveLink> copies { storedCopyRecord(QStringLiteral("A"), QStringLiteral("1"), false),
        storedCopyRecord(QStringLiteral("B"), QStringLiteral("2"), true),
        storedCopyRecord(QStringLiteral("C"), std::nullopt, false) };
    // "C" names no bookmark: never pending, whatever the pending ids hold.
    const QSet<QString> pending { QStringLiteral("1"), QStringLiteral("C") };
    // With true, rows come from the stored copies, one per copy in their order. Each row leads to
    // its copy.
    const QList<Row> rows
        = UnreadListModel::rowsFor(true, { makeLink(QStringLiteral("1")) }, copies, pending, showDownloadStatus);

    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows.at(i).status, statuses.at(i));
        QCOMPARE(rows.at(i).destination, DetailNavigationDestination::archiveLink(copies.at(i)));
    }
    QCOMPARE(rows.at(0).pending, true);
    // A copy whose download is pending cannot be chosen; a failed copy can.
    QCOMPARE(rows.at(0).isSelectable(), false);
    QCOMPARE(rows.at(1).isSelectable(), true);
    QCOMPARE(rows.at(2).pending, false);
    QCOMPARE(rows.at(2).isSelectable(), true);
}

void TestDownloadedListView::unreadRowMenu_data()
{
    QTest::addColumn<bool>("showDownloadStatus");
    QTest::addColumn<int>("copy");
    QTest::addColumn<QStringList>("expected");
    // Retry Download is added only when the status setting is on and the copy failed.
    const QStringList base { QStringLiteral("Mark as Read"), QStringLiteral("Edit") };
    const QStringList withRetry = base + QStringList { QStringLiteral("Retry Download") };
    QTest::newRow("sync off, failed copy") << false << int(Copy::failed) << base;
    QTest::newRow("sync on, no copy") << true << int(Copy::none) << base;
    QTest::newRow("sync on, good copy") << true << int(Copy::good) << base;
    QTest::newRow("sync on, failed copy") << true << int(Copy::failed) << withRetry;
}

void TestDownloadedListView::unreadRowMenu()
{
    QFETCH(bool, showDownloadStatus);
    QFETCH(int, copy);
    QFETCH(QStringList, expected);

    QList<ArchiveLink> copies;
    if (Copy(copy) != Copy::none)
        copies.append(storedCopyRecord(QStringLiteral("C"), QStringLiteral("7"), Copy(copy) == Copy::failed));
    Fixture fixture(showDownloadStatus, copies);
    // Setting the unread links fills the model at once, without a request.
    fixture.state->setUnreadLinks({ makeLink(QStringLiteral("7")) });
    QCOMPARE(fixture.view->model()->rowCount(), 1);
    std::unique_ptr<QMenu> menu(fixture.view->makeContextMenu(fixture.view->model()->index(0)));
    QCOMPARE(menuTexts(menu.get()), expected);
}

void TestDownloadedListView::statusDisplayFollowsTheSetting()
{
    // Turned on while the list is shown: icons, destinations and the retry action come at once.
    const ArchiveLink failed = storedCopyRecord(QStringLiteral("C"), QStringLiteral("7"), true);
    Fixture fixture(false, { failed });
    fixture.state->setUnreadLinks({ makeLink(QStringLiteral("7")) });
    const QModelIndex row = fixture.view->model()->index(0);
    // With the setting off, a row has no status at all, not a status of none.
    QVERIFY(!row.data(ListRole::downloadStatus).isValid());

    fixture.view->setShowDownloadStatus(true);
    QVERIFY(fixture.view->showDownloadStatus());
    QCOMPARE(fixture.view->model()->rowCount(), 1);
    QCOMPARE(
        fixture.view->model()->index(0).data(ListRole::downloadStatus).value<DownloadStatus>(), DownloadStatus::failed);
    std::unique_ptr<QMenu> menu(fixture.view->makeContextMenu(fixture.view->model()->index(0)));
    QVERIFY(menuAction(menu.get(), QStringLiteral("Retry Download")));

    fixture.view->setShowDownloadStatus(false);
    // Turning it off again removes the status and the retry action.
    QVERIFY(!fixture.view->model()->index(0).data(ListRole::downloadStatus).isValid());
    menu.reset(fixture.view->makeContextMenu(fixture.view->model()->index(0)));
    QVERIFY(!menuAction(menu.get(), QStringLiteral("Retry Download")));
}

void TestDownloadedListView::storedCopyMenu_data()
{
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("failed") << true
                            << QStringList { QStringLiteral("Retry Download"), QStringLiteral("Mark as Read"),
                                   QStringLiteral("Edit") };
    QTest::newRow("good") << false << QStringList { QStringLiteral("Mark as Read"), QStringLiteral("Edit") };
}

void TestDownloadedListView::storedCopyMenu()
{
    QFETCH(bool, failed);
    QFETCH(QStringList, expected);
    // The stored-copy actions do not depend on the status display.
    Fixture fixture(false, { storedCopyRecord(QStringLiteral("C"), QStringLiteral("7"), failed) });
    // The fallback switches the list to stored copies, so copy C makes the one row.
    fixture.state->setUseOfflineFallback(true);
    QCOMPARE(fixture.view->model()->rowCount(), 1);
    std::unique_ptr<QMenu> menu(fixture.view->makeContextMenu(fixture.view->model()->index(0)));
    QCOMPARE(menuTexts(menu.get()), expected);
}

void TestDownloadedListView::appearingStartsOneLoadWithOverlay()
{
    Fixture fixture(true);
    // The one unread bookmark the load will find.
    fixture.server.addBookmark(
        { .url = QStringLiteral("https://example.org/u"), .title = QStringLiteral("U"), .unread = true });
    ScriptedResponse hold = ScriptedResponse::holdUntilReleased();
    // Held responses apply to every GET on the bookmarks endpoint. The script is cleared before
    // the release, so later requests are answered normally.
    hold.sticky = true;
    fixture.server.script("GET", "/api/bookmarks/", hold);

    QVERIFY(fixture.show());
    // One held request shows that the load reached the server.
    QTRY_COMPARE(fixture.server.heldCount(), 1);
    QVERIFY(fixture.state->isLoadingUnread());
    QVERIFY(fixture.view->loadingOverlay()->isVisible());
    // With nothing listed yet, the overlay names the load that is running.
    QVERIFY(fixture.view->loadingOverlay()->findChild<QLabel *>()->text() == QStringLiteral("Loading unread..."));

    // Shown again while the load runs: nothing more is started.
    fixture.window->hide();
    fixture.window->show();
    QTest::qWait(50);
    QCOMPARE(fixture.unreadLoads(), 1);

    fixture.server.clearScripts();
    fixture.server.releaseHeld();
    // The released load delivers the bookmark, and the overlay goes.
    QTRY_COMPARE(fixture.view->model()->rowCount(), 1);
    QVERIFY(!fixture.view->loadingOverlay()->isVisible());

    // With bookmarks listed, appearing loads nothing.
    fixture.window->hide();
    fixture.window->show();
    QTest::qWait(50);
    QCOMPARE(fixture.unreadLoads(), 1);
}

void TestDownloadedListView::overlayOnlyWithNothingToList()
{
    // A copy for bookmark 9, present before any load.
    Fixture fixture(true, { storedCopyRecord(QStringLiteral("C"), QStringLiteral("9"), false) });
    ScriptedResponse hold = ScriptedResponse::holdUntilReleased();
    hold.sticky = true;
    fixture.server.script("GET", "/api/bookmarks/", hold);
    QVERIFY(fixture.show());
    QTRY_COMPARE(fixture.server.heldCount(), 1);
    QVERIFY(fixture.state->isLoadingUnread());
    // A stored copy is something to list: no overlay, even though the load runs.
    QVERIFY(!fixture.view->loadingOverlay()->isVisible());
    fixture.server.clearScripts();
    fixture.server.releaseHeld();
    QTRY_VERIFY(!fixture.state->isLoadingUnread());
    // An empty list after the load: no overlay and no text.
    QCOMPARE(fixture.view->model()->rowCount(), 0);
    QVERIFY(!fixture.view->loadingOverlay()->isVisible());
}

void TestDownloadedListView::editOnUnreadRowOpensTheEditWindowOnly()
{
    Fixture fixture(false);
    int opened = 0;
    QObject context;
    // Counts requests for the edit window by route.
    fixture.router.setHandler(QString(WindowRouter::editLinkRoute), &context, [&opened] { ++opened; });
    QVERIFY(fixture.show());
    const Link link = makeLink(QStringLiteral("7"));
    fixture.state->setUnreadLinks({ link });

    std::unique_ptr<QMenu> menu(fixture.view->makeContextMenu(fixture.view->model()->index(0)));
    QVERIFY(triggerMenuAction(menu.get(), QStringLiteral("Edit")));
    QCOMPARE(fixture.navigation().presentedEditLink(), std::optional(link));
    QTRY_COMPARE(opened, 1);
    // Edit on an unread row opens no Edit Archive sheet and no modal dialog; it only presents the
    // link for the edit window.
    QVERIFY(!fixture.sheets->sheet());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestDownloadedListView::editArchiveSheet()
{
    const ArchiveLink copy = storedCopyRecord(QStringLiteral("C"), QStringLiteral("7"), false);
    Fixture fixture(true, { copy });
    // With the fallback on, row 0 is the stored copy, and Edit on it opens the sheet.
    fixture.state->setUseOfflineFallback(true);
    QVERIFY(fixture.show());

    std::unique_ptr<QMenu> menu(fixture.view->makeContextMenu(fixture.view->model()->index(0)));
    QVERIFY(triggerMenuAction(menu.get(), QStringLiteral("Edit")));
    // The sheet exists as soon as the action runs.
    QDialog *sheet = fixture.sheets->sheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Edit Archive"));
    QTRY_VERIFY(sheet->isVisible());
    // Becomes null when the form's state is deleted, which lets the test wait for that.
    QPointer<EditState> editState = sheet->findChild<LinkEditView *>()->editState();
    QCOMPARE(editState->currentArchiveLink(), std::optional(copy));
    QCOMPARE(editState->title(), *copy.title);

    // Closed by the window system: the item and the form, with its entries, go.
    sheet->reject();
    QTRY_VERIFY(!fixture.sheets->sheet());
    QVERIFY(!fixture.navigation().presentedEditArchiveLink());
    QTRY_VERIFY(!editState);

    // Whoever clears the item closes the sheet.
    fixture.navigation().setPresentedEditArchiveLink(copy);
    // Presenting the copy is enough for the sheet to open.
    QTRY_VERIFY(fixture.sheets->sheet());
    editState = fixture.sheets->sheet()->findChild<LinkEditView *>()->editState();
    QCOMPARE(editState->currentArchiveLink(), std::optional(copy));
    fixture.navigation().setPresentedEditArchiveLink(std::nullopt);
    QTRY_VERIFY(!fixture.sheets->sheet());
    QTRY_VERIFY(!editState);
}

void TestDownloadedListView::markCopyAsReadClearsSelection()
{
    // The copy names no bookmark.
    const ArchiveLink copy = storedCopyRecord(QStringLiteral("C"), std::nullopt, false);
    Fixture fixture(true, { copy });
    fixture.state->setUseOfflineFallback(true);
    QVERIFY(fixture.show());
    QListView *list = fixture.view->listView();
    // A click selects the copy as the detail destination.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(fixture.view->model()->index(0)).center());
    QCOMPARE(fixture.navigation().selectedDetailDestination(),
        std::optional(DetailNavigationDestination::archiveLink(copy)));

    std::unique_ptr<QMenu> menu(fixture.view->makeContextMenu(fixture.view->model()->index(0)));
    QVERIFY(triggerMenuAction(menu.get(), QStringLiteral("Mark as Read")));
    // Marking the selected copy as read clears the selection.
    QTRY_VERIFY(!fixture.navigation().selectedDetailDestination());
    // A copy that names no bookmark stays.
    QCOMPARE(fixture.state->archiveState()->archiveLinks(), QList<ArchiveLink> { copy });
    QCOMPARE(fixture.view->model()->rowCount(), 1);
}

void TestDownloadedListView::markUnreadAsReadRemovesRow()
{
    Fixture fixture(false);
    // The returned record carries the server's id, used below to read the bookmark back.
    const QJsonObject seeded = fixture.server.addBookmark(
        { .url = QStringLiteral("https://example.org/u"), .title = QStringLiteral("U"), .unread = true });
    QVERIFY(fixture.show());
    QTRY_COMPARE(fixture.view->model()->rowCount(), 1);
    const QModelIndex row = fixture.view->model()->index(0);
    // Selected first, so the test can see the selection survive the mark.
    fixture.navigation().setSelectedDetailDestination(
        row.data(ListRole::destination).value<DetailNavigationDestination>());

    std::unique_ptr<QMenu> menu(fixture.view->makeContextMenu(row));
    QVERIFY(triggerMenuAction(menu.get(), QStringLiteral("Mark as Read")));
    QTRY_COMPARE(fixture.view->model()->rowCount(), 0);
    // The server's copy of the bookmark is no longer unread.
    QTRY_VERIFY(!fixture.server.bookmark(seeded.value(QLatin1String("id")).toInteger())
                     ->value(QLatin1String("unread"))
                     .toBool());
    // The selection is not touched by an unread row's mark.
    QVERIFY(fixture.navigation().selectedDetailDestination());
}

void TestDownloadedListView::fallbackSwitchesLists()
{
    const ArchiveLink copy = storedCopyRecord(QStringLiteral("C"), QStringLiteral("7"), false);
    Fixture fixture(true, { copy });
    // Two unread bookmarks, of which only 7 has a copy.
    fixture.state->setUnreadLinks({ makeLink(QStringLiteral("7")), makeLink(QStringLiteral("8")) });
    QCOMPARE(fixture.view->model()->rowCount(), 2);
    fixture.state->setUseOfflineFallback(true);
    // With the fallback on, only the copy is listed, leading to the copy.
    QCOMPARE(fixture.view->model()->rowCount(), 1);
    QCOMPARE(fixture.view->model()->index(0).data(ListRole::destination).value<DetailNavigationDestination>(),
        DetailNavigationDestination::archiveLink(copy));
    fixture.state->setUseOfflineFallback(false);
    // Turning the fallback off brings both bookmarks back.
    QCOMPARE(fixture.view->model()->rowCount(), 2);
}

void TestDownloadedListView::rowsFollowTheWidth_data()
{
    QTest::addColumn<bool>("showDownloadStatus");
    QTest::addColumn<int>("firstWidth");
    QTest::addColumn<int>("secondWidth");
    QTest::newRow("narrowed") << false << 900 << 300;
    QTest::newRow("widened") << false << 300 << 900;
    // A change of 20 pixels with status icons shown, which leave the texts less room.
    QTest::newRow("a little narrower, with status icons") << true << 420 << 400;
}

void TestDownloadedListView::rowsFollowTheWidth()
{
    QFETCH(bool, showDownloadStatus);
    QFETCH(int, firstWidth);
    QFETCH(int, secondWidth);
    Fixture fixture(showDownloadStatus);
    // Texts of many lengths, so that some rows wrap differently at any two widths; more rows than
    // fit, so that a scroll bar comes and narrows the rows as well.
    constexpr int count = 80;
    for (int i = 0; i < count; ++i) {
        fixture.server.addBookmark({ .url = QStringLiteral("https://example.org/%1").arg(i),
            .title = QStringLiteral("Title %1 ").arg(i) + QStringLiteral("word ").repeated(i % 17),
            .description = QStringLiteral("Description ") + QStringLiteral("text ").repeated((i * 7) % 41),
            .unread = true });
    }
    fixture.window->resize(firstWidth, 500);
    fixture.view->resize(firstWidth, 500);
    QVERIFY(fixture.show());
    QListView *list = fixture.view->listView();
    // Here there is no load-more row, so the count equals the bookmarks.
    QTRY_COMPARE(list->model()->rowCount(), count);

    // Each row is laid out at the height its texts take at the list's width now, each starting
    // where the one above ends.
    for (const int width : { secondWidth, firstWidth }) {
        QTRY_COMPARE(mismeasuredRows(list), QList<int>());
        QTRY_COMPARE(overlappingRows(list), QList<int>());
        fixture.window->resize(width, 500);
        fixture.view->resize(width, 500);
    }
    QTRY_COMPARE(mismeasuredRows(list), QList<int>());
    QTRY_COMPARE(overlappingRows(list), QList<int>());
}

// A pass that begins announces the rows of the bookmarks it downloads, not those between them:
// the list re-measures and repaints every row announced, and may hold thousands.
void TestDownloadedListView::passAnnouncesOnlyTheRowsItDownloads()
{
    // Newest first: rows 5, 4, 3, 2, 1. Bookmarks 4 and 2 have failure records, which a pass
    // leaves alone.
    Fixture fixture(true,
        { storedCopyRecord(QStringLiteral("F4"), QStringLiteral("4"), true),
            storedCopyRecord(QStringLiteral("F2"), QStringLiteral("2"), true) });
    // Bookmarks B1 to B5. The list shows them newest first, so B5 is row 0.
    for (int i = 1; i <= 5; ++i) {
        fixture.server.addBookmark({ .url = QStringLiteral("https://example.org/%1").arg(i),
            .title = QStringLiteral("B%1").arg(i),
            .unread = true });
    }
    // Lists the five bookmarks before the pass starts.
    QVERIFY(orvel::test::waitForTask(fixture.state->refreshUnreadLinks()).succeeded());
    UnreadListModel *model = fixture.view->model();
    QCOMPARE(model->rowCount(), 5);

    // Records each dataChanged with its top-left and bottom-right index.
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QList<int> announcedAtStart;
    // Acts only when the pending set reaches three, which is when the pass has marked bookmarks 5,
    // 3 and 1 as pending. It then turns every range announced so far into rows, so a range over
    // rows 0 to 2 would add rows 0, 1 and 2.
    QMetaObject::Connection atStart
        = connect(fixture.state->archiveState(), &ArchiveState::pendingDownloadIdsChanged, this, [&] {
              if (fixture.state->archiveState()->pendingDownloadIds().size() != 3)
                  return;
              for (const QList<QVariant> &change : std::as_const(changes)) {
                  for (int row = change.at(0).toModelIndex().row(); row <= change.at(1).toModelIndex().row(); ++row)
                      announcedAtStart.append(row);
              }
          });
    // Runs a download pass over the unread bookmarks and waits for it to finish.
    QVERIFY(orvel::test::waitForTask(fixture.state->archiveState()->syncUnreadBookmarks(fixture.state->unreadLinks()))
                .succeeded());
    // Stops listening, so changes after the pass add nothing.
    disconnect(atStart);

    // Rows 0, 2 and 4 hold bookmarks 5, 3 and 1. Rows 1 and 3 hold the bookmarks with failure
    // records and were not announced.
    QCOMPARE(announcedAtStart, (QList<int> { 0, 2, 4 }));
    // After the pass, none of the downloaded rows is still pending.
    for (int row : { 0, 2, 4 })
        QVERIFY(!model->rowAt(row)->pending);
}

ORVEL_TEST_MAIN(TestDownloadedListView)
#include "tst_downloadedlistview.moc"
