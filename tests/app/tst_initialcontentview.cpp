/*
 * Qt Test cases that drive the app's main window through AppFixture, which provides a fake server,
 * recorded alerts and a pasteboard, and check the sidebar, the content and detail columns, the
 * inspector, the edit window and sheets, the alerts, the sync bar and stored-copy pages. Each test
 * builds its own fixture and usually shows the window first. It then changes the navigation state
 * directly, or clicks and types as a user would. Finally it compares the views, the edit states
 * and the server's recorded requests and stored bookmarks. The anonymous-namespace helpers name a
 * page's kind, click list rows, wait for the bookmark list, count writes to a bookmark, download a
 * copy and put it on screen. Data-driven tests carry enum values as ints and pick their inputs by
 * index from lists built inside the test.
 */
#include "AppFixture.h"
#include "MenuTesting.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "app/lists/BookmarkListModel.h"
#include "app/lists/ContentView.h"
#include "app/lists/DownloadedListView.h"
#include "app/lists/TagItemDelegate.h"
#include "app/lists/TagListModel.h"
#include "app/lists/UnreadListModel.h"
#include "app/mainwindow/EmptyDetailView.h"
#include "app/mainwindow/LinkCommands.h"
#include "app/mainwindow/SidebarView.h"
#include "app/mainwindow/StoredCopyPage.h"
#include "app/mainwindow/SyncStatusBar.h"
#include "app/scenes/LinkAddScene.h"
#include "app/scenes/LinkEditScene.h"
#include "app/scenes/SceneWindow.h"
#include "appstate/EditState.h"
#include "list/ListState.h"
#include "settings/SettingsState.h"
#include "tag/TagState.h"
#include "views/DataWebView.h"
#include "views/ItemDetailView.h"
#include "views/LinkEditView.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace orvel::test;

namespace {

// The bookmark pane inside a bookmark page.
ItemDetailView *paneOf(QWidget *page)
{
    // findChild searches all descendants by default, so the pane is found however deep the page
    // nests it. A null page gives null rather than a crash, which lets classOf call this on any
    // widget.
    return page ? page->findChild<ItemDetailView *>() : nullptr;
}

// Gives a short, comparable name for a page. The checks run in a fixed order: StoredCopyPage, then
// any widget holding an ItemDetailView, then a QLabel reported as "text:" plus its text, and
// finally the class name. Order matters: a stored-copy page whose body is an ItemDetailView still
// reports "StoredCopyPage", as detailRoot's "failed copy" row expects. A null widget gives "none".
// For example, a QLabel reading "Select" gives "text:Select".
QString classOf(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("none");
    if (qobject_cast<StoredCopyPage *>(widget))
        return QStringLiteral("StoredCopyPage");
    if (paneOf(widget))
        return QStringLiteral("ItemDetailView");
    if (auto *label = qobject_cast<QLabel *>(widget))
        return QStringLiteral("text:") + label->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

// Tag named "news" with the value 2, the same pair switchingListsResetsTheDetailColumn gives the
// fake server through addTag(news.name, 2).
const Tag news { QStringLiteral("news"), 2 };

// Clicks the row of a list view, as the user does.
void clickRow(QAbstractItemView *view, const QModelIndex &index)
{
    // Scrolls first so that visualRect lies inside the viewport; for a row out of view the click
    // point would miss it.
    view->scrollTo(index);
    // A plain left click at the row's centre, with no modifiers, so the selection changes through
    // the view's own mouse handling as it would for a user.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// The all-bookmarks list of the content column once it has loaded, and the row of the bookmark.
ContentView *loadedBookmarkList(AppFixture &f)
{
    // Null when the content column shows something other than a ContentView, for example the
    // unread list or the tag list.
    auto *list = qobject_cast<ContentView *>(f.contentColumn()->currentView());
    // qWaitFor polls with its default timeout until the model has rows and the list state has
    // stopped loading. On timeout the caller gets null, which its QVERIFY turns into a failure.
    if (!list
        || !QTest::qWaitFor([&] { return list->model()->rowCount() > 0 && !f.state()->listState()->isLoading(); }))
        return nullptr;
    return list;
}

QModelIndex rowOf(ContentView *list, const QString &id)
{
    // Linear scan of the model. Rows whose linkAt is null are skipped, and an id that is not found
    // gives an invalid index.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->linkAt(row) && list->model()->linkAt(row)->id == id)
            return list->model()->index(row);
    }
    return {};
}

// Second tag, paired with news so that tests can move between two tags or two favourites.
const Tag tech { QStringLiteral("tech"), 1 };

// The requests that would change the bookmark on the server, whatever their method.
int writesTo(const AppFixture &f, const Link &link)
{
    // The bookmark's own endpoint with its trailing slash; an id "7" gives "/api/bookmarks/7/".
    const QByteArray path = "/api/bookmarks/" + link.id.toUtf8() + "/";
    int count = 0;
    for (const RecordedRequest &request : f.server.requests()) {
        // Every method except GET and HEAD counts, so PATCH, PUT and DELETE are all counted as
        // writes.
        if (request.path() == path && request.method != "GET" && request.method != "HEAD")
            ++count;
    }
    return count;
}

// The bookmark's stored copy, downloaded from the fake tolvex as the user asks for it.
std::optional<ArchiveLink> downloadCopy(AppFixture &f, const Link &link)
{
    // The fake server's readable result for the link's URL is set before archiving starts, so the
    // download receives a title and some HTML to store.
    f.server.setReadableResult(link.url,
        { { QStringLiteral("title"), QStringLiteral("page") },
            { QStringLiteral("content"), QStringLiteral("<p>x</p>") } });
    ArchiveState *archive = f.state()->archiveState();
    // Null unless the task succeeded and exactly one copy exists. The callers start with no
    // copies, so the single copy is this link's.
    if (!waitForTask(archive->archiveLink(link)).succeeded() || archive->archiveLinks().size() != 1)
        return std::nullopt;
    return archive->archiveLinks().constFirst();
}

// Shows the stored copy selected, or pushed over its bookmark's page.
void showCopy(AppFixture &f, const Link &link, const ArchiveLink &copy, bool pushed)
{
    // Pushed: the bookmark becomes the selected root and the copy is appended over it, so the copy
    // is the top page and Back returns to the bookmark. Otherwise the copy itself is the selected
    // root.
    if (pushed) {
        f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(link));
        f.navigation()->appendToDetailNavigationStack(DetailNavigationDestination::archiveLink(copy));
    } else {
        f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(copy));
    }
}

}

// Each private slot is one test case; a slot ending in _data supplies the rows for the test of the
// same name.
class TestInitialContentView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sidebarRowsAndSelection();
    void sidebarFavorites();
    void contentColumn_data();
    void contentColumn();
    void contentColumnIdentity();
    void tagListSelectsAndStars();
    void detailRoot_data();
    void detailRoot();
    void detailRootKeepsPaneForNextBookmark();
    void pushedPagesAndBack();
    void inspectorFollowsSelectionOnlyWhileShown();
    void switchingListsResetsTheDetailColumn();
    void editWindowAndInspectorKeepTheirOwnBookmark();
    void editWindowOutlivesAnotherEditorClosing_data();
    void editWindowOutlivesAnotherEditorClosing();
    void inspectorFollowsMarkAsRead();
    void rowMarkedFromItsMenuStaysSelected_data();
    void rowMarkedFromItsMenuStaysSelected();
    void alertsClearOnlyTheirOwnFlag();
    void alertsShowWhyTheServerRefused();
    void downloadErrorAlert();
    void syncBarFollowsArchive();
    void storedCopyPageToolbar();
    void storedCopyTitleShowsInTheToolbar();
    void storedCopyEditSheet();
    void storedCopyEditSheetShowsTheWholeForm();
    void storedCopySaveReachesItsBookmark_data();
    void storedCopySaveReachesItsBookmark();
    void oneEditSheetWithTheUnreadListOnScreen();
    void storedCopyLeavesWhenItGoes_data();
    void storedCopyLeavesWhenItGoes();
    void storedCopyShowsItsBookmarksEdits_data();
    void storedCopyShowsItsBookmarksEdits();
    void emptyDetailAddsLink();
};

void TestInitialContentView::sidebarRowsAndSelection()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    QTreeWidget *list = f.window()->contentView()->sidebar()->list();
    // The sidebar has exactly two sections, and the Links section has exactly three rows in this
    // order.
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Links"));
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("Favorites"));
    QTreeWidgetItem *links = list->topLevelItem(0);
    QCOMPARE(links->childCount(), 3);
    QCOMPARE(links->child(0)->text(0), QStringLiteral("All"));
    QCOMPARE(links->child(1)->text(0), QStringLiteral("Tags"));
    QCOMPARE(links->child(2)->text(0), QStringLiteral("Unread"));

    // At start "All" is selected; choosing "Tags" selects the tag list with no tag.
    QVERIFY(links->child(0)->isSelected());
    // Setting the tree's current item, as a click would, must reach the navigation state as the
    // plain tags list type.
    list->setCurrentItem(links->child(1));
    QCOMPARE(f.navigation()->selectedListType(), std::optional<ListType>(ListType::tags()));
    // And the other way round.
    f.navigation()->setSelectedListType(ListType::downloaded());
    QVERIFY(links->child(2)->isSelected());
    QVERIFY(!links->child(1)->isSelected());

    // The tags are loaded once, when the sidebar first comes on screen.
    QTRY_COMPARE(f.requestCount("GET", "/api/tags/"), 1);
    f.window()->hide();
    f.window()->show();
    QTest::qWait(50);
    QCOMPARE(f.requestCount("GET", "/api/tags/"), 1);
}

void TestInitialContentView::sidebarFavorites()
{
    AppFixture f;
    // Favourites are added before the window is shown, so the sidebar builds its Favorites rows on
    // the first show, in the order added.
    f.state()->tagState()->addFavorite(news);
    f.state()->tagState()->addFavorite(tech);
    QVERIFY(f.showWindow());
    SidebarView *sidebar = f.window()->contentView()->sidebar();
    QTreeWidgetItem *favorites = sidebar->list()->topLevelItem(1);
    QCOMPARE(favorites->childCount(), 2);
    QCOMPARE(favorites->child(0)->text(0), QStringLiteral("news"));

    // Choosing a favourite shows that tag's bookmarks, not the tag list.
    sidebar->list()->setCurrentItem(favorites->child(0));
    QCOMPARE(f.navigation()->selectedListType(), std::optional<ListType>(ListType::tagScoped(news)));

    // Removing it leaves the selected list type alone.
    sidebar->removeFavorite(news);
    QCOMPARE(favorites->childCount(), 1);
    QCOMPARE(favorites->child(0)->text(0), QStringLiteral("tech"));
    QCOMPARE(f.navigation()->selectedListType(), std::optional<ListType>(ListType::tagScoped(news)));
}

void TestInitialContentView::contentColumn_data()
{
    // Each row gives an index into the listTypes list built in contentColumn, the expected branch
    // as an int, and the title a ContentView should show.
    QTest::addColumn<int>("which"); // index into listTypes()
    QTest::addColumn<int>("branchValue");
    QTest::addColumn<QString>("title"); // of the ContentView; empty for the others

    // The "none" row is a null list type and shows the "Select" label. "tags with tag" lands on
    // the same tags branch as plain "tags".
    QTest::newRow("none") << 0 << int(ContentColumnView::Branch::none) << QString();
    QTest::newRow("all") << 1 << int(ContentColumnView::Branch::bookmarks) << QStringLiteral("Links");
    QTest::newRow("tag") << 2 << int(ContentColumnView::Branch::bookmarks) << QStringLiteral("news");
    QTest::newRow("unread") << 3 << int(ContentColumnView::Branch::downloaded) << QString();
    QTest::newRow("tags") << 4 << int(ContentColumnView::Branch::tags) << QString();
    QTest::newRow("tags with tag") << 5 << int(ContentColumnView::Branch::tags) << QString();
}

void TestInitialContentView::contentColumn()
{
    QFETCH(int, which);
    QFETCH(int, branchValue);
    QFETCH(QString, title);
    // The order must match the "which" values in contentColumn_data: 0 is no list, 1 all, 2
    // news-scoped, 3 downloaded, 4 tags, 5 tags with news.
    const QList<std::optional<ListType>> listTypes { std::nullopt, ListType::all(), ListType::tagScoped(news),
        ListType::downloaded(), ListType::tags(), ListType::tags(news) };
    const std::optional<ListType> listType = listTypes[which];
    // Converts the int carried by the data row back to the enum for comparison.
    const auto branch = ContentColumnView::Branch(branchValue);

    AppFixture f;
    QVERIFY(f.showWindow());
    f.navigation()->setSelectedListType(listType);
    ContentColumnView *column = f.contentColumn();
    QCOMPARE(column->branch(), branch);
    // Each branch shows its own kind of view: a "Select" label, a ContentView in list mode, a
    // DownloadedListView, or the column's own tag list.
    switch (branch) {
    case ContentColumnView::Branch::none:
        QCOMPARE(classOf(column->currentView()), QStringLiteral("text:Select"));
        break;
    case ContentColumnView::Branch::bookmarks: {
        auto *view = qobject_cast<ContentView *>(column->currentView());
        QVERIFY(view);
        QCOMPARE(view->title(), title);
        // Dereferencing is sound here because only the non-null rows 1 and 2 expect the bookmarks
        // branch.
        QCOMPARE(view->listType(), *listType);
        QCOMPARE(view->presentationMode(), ContentView::PresentationMode::list);
        break;
    }
    case ContentColumnView::Branch::downloaded:
        QVERIFY(qobject_cast<DownloadedListView *>(column->currentView()));
        break;
    case ContentColumnView::Branch::tags:
        QCOMPARE(column->currentView(), column->tagList());
        break;
    }
}

void TestInitialContentView::contentColumnIdentity()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    ContentColumnView *column = f.contentColumn();

    // A bookmark list is one list type: another type gets a new view.
    QPointer<QWidget> all = column->currentView();
    f.navigation()->setSelectedListType(ListType::tagScoped(news));
    QPointer<QWidget> newsList = column->currentView();
    QVERIFY(newsList != all);
    f.navigation()->setSelectedListType(ListType::tagScoped(tech));
    QVERIFY(column->currentView() != newsList);

    // The unread list stays itself while selected.
    f.navigation()->setSelectedListType(ListType::downloaded());
    // Selecting the same downloaded type twice must keep the same view object.
    QPointer<QWidget> unread = column->currentView();
    f.navigation()->setSelectedListType(ListType::downloaded());
    QCOMPARE(column->currentView(), unread.data());
    // It follows the automatic-sync flag while on screen: the same view, its rows with and then
    // without their status icons.
    QVERIFY(!qobject_cast<DownloadedListView *>(unread.data())->showDownloadStatus());
    // The unread link is set directly on the app state, so the unread list gets its row without a
    // server round trip.
    Link link;
    link.id = QStringLiteral("7");
    link.url = QStringLiteral("https://example.org/7");
    link.unread = true;
    f.state()->setUnreadLinks({ link });
    auto *list = qobject_cast<DownloadedListView *>(column->currentView());
    QVERIFY(list);
    QCOMPARE(list->model()->rowCount(), 1);
    // While automatic sync is off, the rows carry no download status at all: the role's value is
    // invalid.
    QVERIFY(!list->model()->index(0).data(ListRole::downloadStatus).isValid());
    // Turning automatic sync on must update the view in place (the same pointer) and give each row
    // a status, here DownloadStatus::none for a link that has never been downloaded.
    f.state()->settingsState()->setAutoSyncUnread(true);
    auto *remade = qobject_cast<DownloadedListView *>(column->currentView());
    QVERIFY(remade);
    QCOMPARE(remade, unread.data());
    QVERIFY(remade->showDownloadStatus());
    QCOMPARE(remade->model()->index(0).data(ListRole::downloadStatus).value<DownloadStatus>(), DownloadStatus::none);
    // Turning it off again removes the status from the same rows.
    f.state()->settingsState()->setAutoSyncUnread(false);
    QCOMPARE(column->currentView(), unread.data());
    QVERIFY(!remade->showDownloadStatus());
    QVERIFY(!remade->model()->index(0).data(ListRole::downloadStatus).isValid());
}

void TestInitialContentView::tagListSelectsAndStars()
{
    AppFixture f;
    // The server gets tech before news, yet the list model's first row is news, so the model's own
    // order decides the rows.
    f.server.addTag(QStringLiteral("tech"), 1);
    f.server.addTag(QStringLiteral("news"), 2);
    QVERIFY(f.showWindow());
    QTRY_COMPARE(f.state()->tagState()->tags().size(), 2);
    f.navigation()->setSelectedListType(ListType::tags());
    QListView *tags = f.contentColumn()->tagList();
    QVERIFY(tags);
    QTRY_COMPARE(tags->model()->rowCount(), 2);
    QCOMPARE(tags->model()->index(0, 0).data(TagRole::tag).value<Tag>().name, QStringLiteral("news"));

    // Choosing a tag shows its bookmarks in the detail column; the content column keeps the tags.
    tags->setCurrentIndex(tags->model()->index(0, 0));
    QCOMPARE(f.navigation()->selectedDetailDestination(),
        std::optional<DetailNavigationDestination>(DetailNavigationDestination::tag(news)));
    QCOMPARE(f.contentColumn()->branch(), ContentColumnView::Branch::tags);
    auto *detailList = qobject_cast<ContentView *>(f.detailColumn()->rootPage());
    QVERIFY(detailList);
    QCOMPARE(detailList->presentationMode(), ContentView::PresentationMode::detail);
    QCOMPARE(detailList->listType(), ListType::tagScoped(news));

    // The star makes the tag a favourite; its row then shows it as one.
    const QModelIndex first = tags->model()->index(0, 0);
    QVERIFY(!first.data(TagRole::isFavorite).toBool());
    const QRect row = tags->visualRect(first);
    // TagItemDelegate::layout gives the star's rectangle from the same geometry the delegate
    // paints, so a click at its centre hits the star rather than the row's body.
    QTest::mouseClick(tags->viewport(), Qt::LeftButton, {}, TagItemDelegate::layout(row, 0, 0).star.center());
    QVERIFY(f.state()->tagState()->isTagFavorite(news));
    // Polled because the row's favourite flag reaches the model after the tag state changes. The
    // selection must survive that update.
    QTRY_VERIFY(tags->model()->index(0, 0).data(TagRole::isFavorite).toBool());
    QVERIFY(tags->selectionModel()->isSelected(tags->model()->index(0, 0)));

    // The keyboard moves the selection, and the detail column follows.
    tags->setFocus();
    QTest::keyClick(tags, Qt::Key_Down);
    QCOMPARE(f.navigation()->selectedDetailDestination(),
        std::optional<DetailNavigationDestination>(DetailNavigationDestination::tag(tech)));
}

void TestInitialContentView::detailRoot_data()
{
    // "which" indexes the destinations list built in detailRoot, "kindValue" is the expected root
    // kind as an int, and "page" is the expected classOf name.
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("kindValue");
    QTest::addColumn<QString>("page");

    // A null destination and an explicit empty destination both give the empty root.
    QTest::newRow("none") << 0 << int(DetailColumnView::RootKind::empty) << QStringLiteral("EmptyDetailView");
    QTest::newRow("empty") << 1 << int(DetailColumnView::RootKind::empty) << QStringLiteral("EmptyDetailView");
    QTest::newRow("tag") << 2 << int(DetailColumnView::RootKind::tag) << QStringLiteral("ContentView");
    QTest::newRow("bookmark") << 3 << int(DetailColumnView::RootKind::link) << QStringLiteral("ItemDetailView");
    QTest::newRow("stored copy") << 4 << int(DetailColumnView::RootKind::archiveLink)
                                 << QStringLiteral("StoredCopyPage");
    QTest::newRow("failed copy") << 5 << int(DetailColumnView::RootKind::archiveLink)
                                 << QStringLiteral("StoredCopyPage");
}

void TestInitialContentView::detailRoot()
{
    QFETCH(int, which);
    QFETCH(int, kindValue);
    const auto kind = DetailColumnView::RootKind(kindValue);
    QFETCH(QString, page);

    AppFixture f;
    QVERIFY(f.showWindow());
    const Link link = f.addBookmark(QStringLiteral("a"));
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), link.id);
    // The copy C1 belongs to the bookmark. C2 has no bookmark id and the extra true, which
    // detailRoot's row 5 and storedCopyPageToolbar treat as a copy with no stored file.
    const ArchiveLink failed = f.makeCopy(QStringLiteral("C2"), std::nullopt, true);
    const QList<std::optional<DetailNavigationDestination>> destinations {
        std::nullopt,
        DetailNavigationDestination::empty(),
        DetailNavigationDestination::tag(news),
        DetailNavigationDestination::link(link),
        DetailNavigationDestination::archiveLink(copy),
        DetailNavigationDestination::archiveLink(failed),
    };
    f.navigation()->setSelectedDetailDestination(destinations[which]);

    DetailColumnView *detail = f.detailColumn();
    QCOMPARE(detail->rootKind(), kind);
    QCOMPARE(classOf(detail->rootPage()), page);
    // With nothing pushed, the top page is the root page.
    QCOMPARE(detail->topPage(), detail->rootPage());

    if (which == 3)
        QCOMPARE(paneOf(detail->rootPage())->link(), link);
    // A copy with a file shows a DataWebView body, its title in the label, and the "Show Edit
    // Link" action because it is the root.
    if (which == 4) {
        auto *stored = qobject_cast<StoredCopyPage *>(detail->rootPage());
        QVERIFY(qobject_cast<DataWebView *>(stored->body()));
        QCOMPARE(stored->titleLabel()->text(), QStringLiteral("Copy C1"));
        QVERIFY(stored->showEditLinkAction());
    }
    if (which == 5) {
        // No file: the bookmark's live page, built from the copy; with no bookmark id, the copy's.
        auto *stored = qobject_cast<StoredCopyPage *>(detail->rootPage());
        // The failed copy's body is a bookmark pane filled from the copy: the copy's id and URL,
        // and not unread.
        auto *pane = qobject_cast<ItemDetailView *>(stored->body());
        QVERIFY(pane);
        QCOMPARE(pane->link().id, QStringLiteral("C2"));
        QCOMPARE(pane->link().url, failed.url);
        QVERIFY(!pane->link().unread);
    }
}

void TestInitialContentView::detailRootKeepsPaneForNextBookmark()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    const Link first = f.addBookmark(QStringLiteral("first"));
    const Link second = f.addBookmark(QStringLiteral("second"));
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(first));
    QPointer<QWidget> page = f.detailColumn()->rootPage();

    // Another destination of the same bookmark kind reuses the page and only swaps its link.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(second));
    QCOMPARE(f.detailColumn()->rootPage(), page.data());
    QCOMPARE(paneOf(page)->link(), second);

    // Another kind replaces the page; so does the bookmark list of another tag.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::tag(news));
    // Polled, since the replaced page may be destroyed after the call returns. Only a QPointer can
    // observe that.
    QTRY_VERIFY(!page);
    QPointer<QWidget> newsList = f.detailColumn()->rootPage();
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::tag(tech));
    // Bookmark lists are not reused across tags: tech gets a different root than news.
    QVERIFY(f.detailColumn()->rootPage() != newsList);

    // The stored-copy page takes the next copy too.
    f.navigation()->setSelectedDetailDestination(
        DetailNavigationDestination::archiveLink(f.makeCopy(QStringLiteral("C1"), std::nullopt)));
    QPointer<QWidget> stored = f.detailColumn()->rootPage();
    const ArchiveLink next = f.makeCopy(QStringLiteral("C2"), std::nullopt);
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(next));
    QCOMPARE(f.detailColumn()->rootPage(), stored.data());
    QCOMPARE(qobject_cast<StoredCopyPage *>(stored.data())->archiveLink(), next);
}

void TestInitialContentView::pushedPagesAndBack()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    const Link link = f.addBookmark(QStringLiteral("a"));
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), link.id);
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(link));
    QWidget *root = f.detailColumn()->rootPage();
    // Back stays hidden while only the root is shown.
    QVERIFY(!f.detailColumn()->backButton()->isVisible());

    // The whole stack is set at once. The tag and empty destinations both come out as the "Empty"
    // label when pushed, as the comparisons below show.
    f.navigation()->setDetailNavigationStack(
        { DetailNavigationDestination::archiveLink(copy), DetailNavigationDestination::link(link),
            DetailNavigationDestination::tag(news), DetailNavigationDestination::empty() });
    const QList<QWidget *> pages = f.detailColumn()->pushedPages();
    QCOMPARE(pages.size(), 4);
    QCOMPARE(classOf(pages[0]), QStringLiteral("StoredCopyPage"));
    // A pushed copy page hides "Show Edit Link"; detailRoot shows that the root copy page has it.
    QVERIFY(!qobject_cast<StoredCopyPage *>(pages[0])->showEditLinkAction()); // pushed: no "Show Edit Link"
    QCOMPARE(classOf(pages[1]), QStringLiteral("ItemDetailView"));
    QCOMPARE(classOf(pages[2]), QStringLiteral("text:Empty"));
    QCOMPARE(classOf(pages[3]), QStringLiteral("text:Empty"));
    QCOMPARE(f.detailColumn()->topPage(), pages[3]);
    QVERIFY(f.detailColumn()->backButton()->isVisible());

    // Back takes the top page off; the pages below stay themselves.
    f.detailColumn()->backButton()->click();
    QCOMPARE(f.navigation()->detailNavigationStack().size(), 3);
    QCOMPARE(f.detailColumn()->pushedPages(), pages.mid(0, 3));

    // Selecting another destination resets the column to it: the pushed pages and Back go.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::empty());
    QVERIFY(f.detailColumn()->pushedPages().isEmpty());
    QCOMPARE(f.detailColumn()->topPage(), f.detailColumn()->rootPage());
    QVERIFY(!f.detailColumn()->backButton()->isVisible());
    QVERIFY(f.detailColumn()->rootPage() != root);
}

void TestInitialContentView::inspectorFollowsSelectionOnlyWhileShown()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    // The inspector's edit state is taken once. The test relies on this one object being reloaded
    // or emptied, not replaced.
    EditState *edit = f.detailColumn()->inspectorEditState();
    const Link first = f.addBookmark(QStringLiteral("first"));
    const Link second = f.addBookmark(QStringLiteral("second"));
    const Link third = f.addBookmark(QStringLiteral("third"));
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), first.id);
    const ArchiveLink otherCopy = f.makeCopy(QStringLiteral("C2"), second.id);
    QWidget *inspector = f.detailColumn()->inspector();

    // With the inspector hidden, selecting a bookmark leaves the form empty.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(first));
    QVERIFY(!inspector->isVisible());
    QCOMPARE(edit->currentLink(), std::nullopt);

    // Shown: the form is filled from the page's bookmark and follows the selection.
    f.navigation()->setShowLinkEditorSidebar(true);
    QVERIFY(inspector->isVisible());
    QCOMPARE(edit->currentLink(), std::optional<Link>(first));
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(second));
    QCOMPARE(edit->currentLink(), std::optional<Link>(second));
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(copy));
    QCOMPARE(edit->currentArchiveLink(), std::optional<ArchiveLink>(copy));
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(otherCopy));
    QCOMPARE(edit->currentArchiveLink(), std::optional<ArchiveLink>(otherCopy));
    // A page without inspector: the form is emptied.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::tag(news));
    QVERIFY(!inspector->isVisible());
    QCOMPARE(edit->currentArchiveLink(), std::nullopt);
    QCOMPARE(edit->currentLink(), std::nullopt);

    // A pushed bookmark page brings its own inspector.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(first));
    f.navigation()->appendToDetailNavigationStack(DetailNavigationDestination::link(third));
    QVERIFY(inspector->isVisible());
    QCOMPARE(edit->currentLink(), std::optional<Link>(third));
    // Another selection takes the pushed page away: the form is the selection's.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(second));
    QCOMPARE(edit->currentLink(), std::optional<Link>(second));

    // Hidden: the form is emptied and the selection no longer loads it.
    f.navigation()->setShowLinkEditorSidebar(false);
    QCOMPARE(edit->currentLink(), std::nullopt);
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(third));
    QCOMPARE(edit->currentLink(), std::nullopt);
}

// Another list in the sidebar shows that list's selection, none yet: the tag's list and the page
// pushed over it go, Back too.
void TestInitialContentView::switchingListsResetsTheDetailColumn()
{
    AppFixture f;
    f.server.addTag(news.name, 2);
    // A bookmark that is not unread, tagged news, so the tag's list has exactly one row.
    f.addBookmark(QStringLiteral("a"), false, { news.name });
    QVERIFY(f.showWindow());
    QTreeWidget *sidebar = f.window()->contentView()->sidebar()->list();
    QTreeWidgetItem *links = sidebar->topLevelItem(0);
    // Real mouse clicks on the sidebar row, so selection travels through the tree view's own
    // handling.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(links->child(1)).center());
    QCOMPARE(f.navigation()->selectedListType(), std::optional<ListType>(ListType::tags()));
    QListView *tags = f.contentColumn()->tagList();
    // Polled because the tags load asynchronously after the list type changes.
    QTRY_COMPARE(tags->model()->rowCount(), 1);
    tags->setCurrentIndex(tags->model()->index(0, 0));
    auto *tagList = qobject_cast<ContentView *>(f.detailColumn()->rootPage());
    QVERIFY(tagList);
    QTRY_COMPARE(tagList->model()->rowCount(), 1);
    // Clicking the bookmark in the tag's detail list pushes its page over the tag list.
    clickRow(tagList->listView(), tagList->model()->index(0));
    // A second click on the same row pushes no second page.
    clickRow(tagList->listView(), tagList->model()->index(0));
    // Still one pushed page after both clicks, and Back is shown.
    QCOMPARE(f.detailColumn()->pushedPages().size(), 1);
    QVERIFY(f.detailColumn()->backButton()->isVisible());

    // Choosing "All" clears the detail destination: the root becomes empty, the pushed page goes
    // and Back hides.
    QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(links->child(0)).center());
    QCOMPARE(f.navigation()->selectedListType(), std::optional<ListType>(ListType::all()));
    QCOMPARE(f.navigation()->selectedDetailDestination(), std::nullopt);
    QCOMPARE(f.detailColumn()->rootKind(), DetailColumnView::RootKind::empty);
    QVERIFY(f.detailColumn()->pushedPages().isEmpty());
    QVERIFY(!f.detailColumn()->backButton()->isVisible());
}

// The edit window and the inspector each edit their own bookmark: moving the selection with the
// inspector open changes the inspector only, and the window saves what it shows.
void TestInitialContentView::editWindowAndInspectorKeepTheirOwnBookmark()
{
    AppFixture f;
    // Bookmarks are added before the window is shown, so the first list load includes them.
    const Link first = f.addBookmark(QStringLiteral("first"));
    const Link second = f.addBookmark(QStringLiteral("second"));
    QVERIFY(f.showWindow());
    ContentView *list = loadedBookmarkList(f);
    QVERIFY(list);
    clickRow(list->listView(), rowOf(list, first.id));
    // The inspector is shown before the edit window opens, so both editors are live at once.
    f.window()->showLinkEditorAction()->trigger();
    QVERIFY(f.detailColumn()->inspector()->isVisible());
    // The edit command opens the edit scene for the selected bookmark. It is polled because the
    // window appears asynchronously.
    f.window()->linkCommands()->editAction()->trigger();
    QTRY_VERIFY(f.app->editScene()->showsForm() && f.app->editScene()->window()->isVisible());
    auto *windowTitle = f.app->editScene()->window()->findChild<QLineEdit *>(QStringLiteral("titleField"));
    QCOMPARE(windowTitle->text(), QStringLiteral("first"));
    // End then typing appends to the existing text, so the window's title becomes "first typed".
    windowTitle->setFocus();
    QTest::keyClick(windowTitle, Qt::Key_End);
    QTest::keyClicks(windowTitle, QStringLiteral(" typed"));

    // Moving the selection reloads the inspector with "second". The window keeps its bookmark and
    // its typing.
    clickRow(list->listView(), rowOf(list, second.id));
    auto *inspectorTitle = f.detailColumn()->inspectorForm()->findChild<QLineEdit *>(QStringLiteral("titleField"));
    QCOMPARE(inspectorTitle->text(), QStringLiteral("second"));
    QCOMPARE(windowTitle->text(), QStringLiteral("first typed"));

    QTest::mouseClick(
        f.app->editScene()->window()->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    // The server's stored title proves that the window saved its own bookmark.
    QTRY_COMPARE(f.server.bookmark(first.id.toLongLong())->value(QLatin1String("title")).toString(),
        QStringLiteral("first typed"));
    // No write may reach the bookmark that the inspector was showing.
    QCOMPARE(writesTo(f, second), 0);
    QCOMPARE(inspectorTitle->text(), QStringLiteral("second"));
}

void TestInitialContentView::editWindowOutlivesAnotherEditorClosing_data()
{
    // inSheet true uses the copy's edit sheet, false uses the inspector showing the copy. "button"
    // is the object name of the button to click in it.
    QTest::addColumn<bool>("inSheet"); // else the inspector
    QTest::addColumn<QString>("button");
    QTest::newRow("copy's sheet saved") << true << QStringLiteral("saveButton");
    QTest::newRow("copy's sheet cancelled") << true << QStringLiteral("cancelButton");
    QTest::newRow("copy's sheet marked read") << true << QStringLiteral("markAsReadButton");
    QTest::newRow("copy's inspector marked read") << false << QStringLiteral("markAsReadButton");
}

// Another editor closes the editor in the navigation state; the edit window keeps its form with
// what was typed in it, and saves that.
void TestInitialContentView::editWindowOutlivesAnotherEditorClosing()
{
    QFETCH(bool, inSheet);
    QFETCH(QString, button);
    AppFixture f;
    const Link link = f.addBookmark(QStringLiteral("first"));
    // The second bookmark is unread and owns the copy C1, so marking the copy read affects a
    // different bookmark than the edit window's.
    const Link unread = f.addBookmark(QStringLiteral("later"), true);
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), unread.id);
    QVERIFY(f.showWindow());
    // Loaded, so that the list state takes the save.
    QVERIFY(loadedBookmarkList(f));

    // Presenting the edit link opens the edit scene window. It is polled because the window opens
    // asynchronously.
    f.navigation()->setPresentedEditLink(link);
    QTRY_VERIFY(f.app->editScene()->showsForm() && f.app->editScene()->window()->isVisible());
    SceneWindow *window = f.app->editScene()->window();
    // QPointer, so the check below can tell whether the field was destroyed when the other editor
    // closed.
    const QPointer<QLineEdit> title = window->findChild<QLineEdit *>(QStringLiteral("titleField"));
    title->setFocus();
    QTest::keyClick(title, Qt::Key_End);
    QTest::keyClicks(title, QStringLiteral(" typed"));

    QWidget *editor = nullptr;
    if (inSheet) {
        f.navigation()->setPresentedEditArchiveLink(copy);
        editor = f.detailColumn()->editSheet();
    } else {
        f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(copy));
        f.navigation()->setShowLinkEditorSidebar(true);
        editor = f.detailColumn()->inspectorForm();
    }
    QVERIFY(editor);
    QTRY_VERIFY(editor->isVisible());
    // Clicks the chosen button in whichever editor is open. The wait covers both the sheet's and
    // the inspector's flags.
    QTest::mouseClick(editor->findChild<QPushButton *>(button), Qt::LeftButton);
    QTRY_VERIFY(!f.navigation()->presentedEditArchiveLink() && !f.navigation()->showLinkEditorSidebar());
    // A copy marked read goes at once, and its sheet with it; the editor closes once the mark is sent.
    QTRY_COMPARE(f.navigation()->presentedEditLink(), std::nullopt);

    QVERIFY(window->isVisible());
    QVERIFY(f.app->editScene()->showsForm());
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("first typed"));
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_COMPARE(f.server.bookmark(link.id.toLongLong())->value(QLatin1String("title")).toString(),
        QStringLiteral("first typed"));
}

// Marked read from the bookmark's page: the inspector shows it read, and its save keeps it so.
void TestInitialContentView::inspectorFollowsMarkAsRead()
{
    AppFixture f;
    // The bookmark starts unread, so the page offers "Mark as Read" and the inspector's unread
    // switch is checked.
    const Link link = f.addBookmark(QStringLiteral("later"), true);
    QVERIFY(f.showWindow());
    ContentView *list = loadedBookmarkList(f);
    QVERIFY(list);
    clickRow(list->listView(), rowOf(list, link.id));
    f.window()->showLinkEditorAction()->trigger();
    LinkEditView *inspector = f.detailColumn()->inspectorForm();
    auto *unread = inspector->findChild<QCheckBox *>(QStringLiteral("unreadSwitch"));
    QVERIFY(unread->isChecked());
    auto *title = inspector->findChild<QLineEdit *>(QStringLiteral("titleField"));
    title->setFocus();
    QTest::keyClick(title, Qt::Key_End);
    // Typing "!" leaves unsaved text in the inspector, so the test can check it survives the mark.
    QTest::keyClicks(title, QStringLiteral("!"));

    auto *pane = f.detailColumn()->rootPage()->findChild<ItemDetailView *>();
    QCOMPARE(pane->markAction()->text(), QStringLiteral("Mark as Read"));
    // Marking from the pane updates the server first. The inspector's switch then follows, and the
    // typed title is kept.
    pane->markAction()->trigger();
    QTRY_VERIFY(!f.server.bookmark(link.id.toLongLong())->value(QLatin1String("unread")).toBool());
    QTRY_VERIFY(!unread->isChecked());
    QCOMPARE(title->text(), QStringLiteral("later!"));

    // Saving the inspector writes the typed title and does not restore the old unread flag.
    QTest::mouseClick(inspector->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_COMPARE(
        f.server.bookmark(link.id.toLongLong())->value(QLatin1String("title")).toString(), QStringLiteral("later!"));
    QVERIFY(!f.server.bookmark(link.id.toLongLong())->value(QLatin1String("unread")).toBool());
    QVERIFY(!unread->isChecked());
}

void TestInitialContentView::rowMarkedFromItsMenuStaysSelected_data()
{
    // true starts the bookmark unread and marks it read from the menu; false does the reverse.
    QTest::addColumn<bool>("unread");
    QTest::newRow("marked read") << true;
    QTest::newRow("marked unread") << false;
}

// The row's menu marks the bookmark: the row stays selected and the page's label follows.
void TestInitialContentView::rowMarkedFromItsMenuStaysSelected()
{
    QFETCH(bool, unread);
    AppFixture f;
    const Link link = f.addBookmark(QStringLiteral("a"), unread);
    // A second bookmark means the selection could drift to another row after the list reloads.
    f.addBookmark(QStringLiteral("b"));
    QVERIFY(f.showWindow());
    ContentView *list = loadedBookmarkList(f);
    QVERIFY(list);
    clickRow(list->listView(), rowOf(list, link.id));
    auto *pane = f.detailColumn()->rootPage()->findChild<ItemDetailView *>();
    QCOMPARE(pane->markAction()->text(), unread ? QStringLiteral("Mark as Read") : QStringLiteral("Mark as Unread"));

    // makeContextMenu returns a menu that the test owns, so unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(list->makeContextMenu(rowOf(list, link.id)));
    // Picks the action by its text. The expected text depends on the starting flag.
    QVERIFY(triggerMenuAction(menu.get(), unread ? QStringLiteral("Mark as Read") : QStringLiteral("Mark as Unread")));
    // Polled until the server has the flipped flag, the list has finished reloading, and the
    // selected destination carries the new flag.
    QTRY_COMPARE(f.server.bookmark(link.id.toLongLong())->value(QLatin1String("unread")).toBool(), !unread);
    QTRY_VERIFY(!f.state()->listState()->isLoading());
    QTRY_COMPARE(f.navigation()->selectedDetailDestination()->asLink()->unread, !unread);
    QCOMPARE(f.navigation()->selectedDetailDestination()->asLink()->id, link.id);
    // Exactly one selected row, and it is still the marked bookmark. The pane's label now offers
    // the opposite mark.
    const QModelIndexList selected = list->listView()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(list->model()->linkAt(selected.first().row())->id, link.id);
    QCOMPARE(pane->markAction()->text(), unread ? QStringLiteral("Mark as Unread") : QStringLiteral("Mark as Read"));
}

void TestInitialContentView::alertsClearOnlyTheirOwnFlag()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    ListState *list = f.state()->listState();
    TagState *tags = f.state()->tagState();
    // Alerts raised while the window started are cleared, so the counts below start at zero.
    f.alerts.alerts.clear();

    // The list flag and the tag flag raise one alert each, with the same wording and their own
    // source.
    list->setShowLoadingError(true);
    tags->setShowLoadingError(true);
    QCOMPARE(f.alerts.alerts.size(), 2);
    for (const RecordingAlerts::Alert &alert : f.alerts.alerts) {
        QCOMPARE(alert.title, QStringLiteral("Networking Error"));
        QCOMPARE(alert.text, QStringLiteral("Please try again."));
    }
    // Two sources, and the download errors a third: on screen, neither takes the other's place.
    QCOMPARE(f.alerts.alerts[0].source, QStringLiteral("list"));
    QCOMPARE(f.alerts.alerts[1].source, QStringLiteral("tags"));
    f.state()->archiveState()->setPresentedError(
        ArchiveState::ArchiveError { QUuid::createUuid(), QStringLiteral("Download Failed"), QStringLiteral("x") });
    QCOMPARE(f.alerts.alerts.size(), 3);
    QCOMPARE(f.alerts.alerts[2].source, QStringLiteral("download"));
    // The download alert is dismissed first so that indexes 0 and 1 name the list and tag alerts.
    f.alerts.dismiss(2);

    // Dismissing removes the entry, so the next dismiss(0) reaches the tags alert. Each dismissal
    // clears only its own flag.
    f.alerts.dismiss(0);
    QVERIFY(!list->showLoadingError());
    QVERIFY(tags->showLoadingError());
    f.alerts.dismiss(0);
    QVERIFY(!tags->showLoadingError());

    // A flag that comes up again brings its alert again.
    list->setShowLoadingError(true);
    QCOMPARE(f.alerts.alerts.size(), 1);
}

// A key the server refuses is told as that, with where to set it, in the list's and the tag list's
// alerts alike, not as a networking error that trying again would cure; the detail says why. Once
// dismissed, another failure is a networking error again.
void TestInitialContentView::alertsShowWhyTheServerRefused()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    ListState *list = f.state()->listState();
    TagState *tags = f.state()->tagState();
    // Startup loads finish, and their alerts are dismissed, before the token changes.
    QTRY_VERIFY(!list->isLoading() && !tags->isLoading());
    f.alerts.dismissAll();
    const QString usersToken = f.server.token();
    // The fake server now expects a different token, so the app's key is refused.
    f.server.setToken(QStringLiteral("a token the user no longer has"));

    // The tasks still report success. The refusal surfaces through the alerts, one per source.
    QVERIFY(orvel::test::waitForTask(tags->load()).succeeded());
    QVERIFY(orvel::test::waitForTask(list->loadSearch(ListType::all())).succeeded());

    QCOMPARE(f.alerts.alerts.size(), 2);
    for (const RecordingAlerts::Alert &alert : f.alerts.alerts) {
        QCOMPARE(alert.title, QStringLiteral("API Key Refused"));
        QCOMPARE(alert.text,
            QStringLiteral(
                "The server did not accept the API key. Set the key in orvel's Settings, on the Account tab."));
        QCOMPARE(alert.reason, QStringLiteral("The server refused the API token. Check the token in the settings."));
    }

    f.alerts.dismissAll();
    f.server.setToken(usersToken);
    // With the user's token restored, scripted 500 responses must give the plain networking error
    // again.
    f.server.script("GET", "/api/tags/", ScriptedResponse::json(500, {}));
    f.server.script("GET", "/api/bookmarks/", ScriptedResponse::json(500, {}));
    QVERIFY(orvel::test::waitForTask(tags->load()).succeeded());
    QVERIFY(orvel::test::waitForTask(list->loadSearch(ListType::all())).succeeded());
    QCOMPARE(f.alerts.alerts.size(), 2);
    for (const RecordingAlerts::Alert &alert : f.alerts.alerts)
        QCOMPARE(alert.title, QStringLiteral("Networking Error"));
}

void TestInitialContentView::downloadErrorAlert()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    ArchiveState *archive = f.state()->archiveState();
    f.alerts.alerts.clear();

    // The message contains markup-like characters, and the alert text must equal it unchanged.
    const ArchiveState::ArchiveError error { QUuid::createUuid(), QStringLiteral("Download Failed"),
        QStringLiteral("<b>not</b> markup & 100%") };
    archive->setPresentedError(error);
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts[0].title, error.title);
    QCOMPARE(f.alerts.alerts[0].text, error.message);

    // A second failure while the first is on screen is not cleared with it, but shown next.
    const ArchiveState::ArchiveError second { QUuid::createUuid(), QStringLiteral("Download Failed"),
        QStringLiteral("second") };
    // A second error while the first is on screen does not add a second alert.
    archive->setPresentedError(second);
    QCOMPARE(f.alerts.alerts.size(), 1);
    // Dismissing the first makes the second the presented error, with its own alert. Dismissing
    // that one leaves no error.
    f.alerts.dismiss(0);
    QCOMPARE(archive->presentedError(), std::optional<ArchiveState::ArchiveError>(second));
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts[0].text, QStringLiteral("second"));
    f.alerts.dismiss(0);
    QCOMPARE(archive->presentedError(), std::nullopt);
}

void TestInitialContentView::syncBarFollowsArchive()
{
    // autoSync is on, so showing the window starts a sync pass for the unread bookmark.
    AppFixture f({ .autoSync = true });
    const Link unread = f.addBookmark(QStringLiteral("unread"), true);
    f.server.setReadableResult(unread.url,
        { { QStringLiteral("title"), QStringLiteral("unread") },
            { QStringLiteral("content"), QStringLiteral("<p>unread</p>") } });
    // The readable request is held, which keeps the pass running until the test releases it.
    f.server.script("POST", "/api/readable", ScriptedResponse::holdUntilReleased());
    SyncStatusBar *bar = f.window()->contentView()->syncStatusBar();

    QVERIFY(f.showWindow());
    // The bar is hidden right after showing. It appears once the archive state reports syncing.
    QVERIFY(!bar->isVisible());
    // Showing the window starts the pass, which waits for the held copy.
    QTRY_VERIFY(f.state()->archiveState()->isSyncing());
    QVERIFY(bar->isVisible());
    // The bar's label mirrors the archive's progress text, which is not empty during the pass.
    QCOMPARE(bar->progressLabel()->text(), f.state()->archiveState()->syncProgress());
    QVERIFY(!bar->progressLabel()->text().isEmpty());

    // Released only after the held request has arrived, so releasing lets the pass finish and the
    // bar hide.
    QTRY_COMPARE(f.server.heldCount(), 1);
    f.server.releaseHeld();
    QTRY_VERIFY(!f.state()->archiveState()->isSyncing());
    QVERIFY(!bar->isVisible());
}

void TestInitialContentView::storedCopyPageToolbar()
{
    AppFixture f;
    const Link link = f.addBookmark(QStringLiteral("a"), true);
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), link.id);
    const ArchiveLink failed = f.makeCopy(QStringLiteral("C2"), std::nullopt, true);
    QVERIFY(f.showWindow());

    // A copy with no stored file hides "Open in Browser" but keeps the other actions.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(failed));
    auto *page = qobject_cast<StoredCopyPage *>(f.detailColumn()->rootPage());
    QVERIFY(page);
    // No stored file: nothing to open beside it.
    QVERIFY(!page->openInBrowserAction()->isVisible());
    QVERIFY(page->markAsReadAction()->isVisible());
    QVERIFY(page->editAction()->isVisible());
    QVERIFY(page->shareAction()->isVisible());

    // The same page takes the copy that has a file, and "Open in Browser" appears.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(copy));
    QVERIFY(page->openInBrowserAction()->isVisible());
    // Share offers the detail pane's two ways; copying gives the page, not the stored file.
    QCOMPARE(menuTexts(page->shareMenu()),
        (QStringList { QStringLiteral("Copy Link"), QStringLiteral("Send Link by Email") }));
    // "Copy Link" puts the copy's URL on the pasteboard.
    QVERIFY(triggerMenuAction(page->shareMenu(), QStringLiteral("Copy Link")));
    QCOMPARE(f.pasteboard->copied, QStringList { copy.url });

    // "Open in Browser" pushes the bookmark's live page.
    page->openInBrowserAction()->trigger();
    QCOMPARE(f.navigation()->detailNavigationStack().size(), 1);
    QCOMPARE(f.navigation()->detailNavigationStack()[0].asLink()->id, link.id);

    // "Mark as Read" marks the bookmark read and then leaves the copy.
    page->markAsReadAction()->trigger();
    QTRY_COMPARE(f.navigation()->selectedDetailDestination(), std::nullopt);
    QVERIFY(f.navigation()->detailNavigationStack().isEmpty());
    QTRY_COMPARE(f.requestCount("PATCH", "/api/bookmarks/" + link.id.toUtf8() + "/"), 1);
}

void TestInitialContentView::storedCopyTitleShowsInTheToolbar()
{
    AppFixture f;
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), std::nullopt);
    QVERIFY(f.showWindow());
    // A wide window gives the toolbar room for the short title in full.
    f.window()->resize(1200, 760);
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(copy));
    auto *page = qobject_cast<StoredCopyPage *>(f.detailColumn()->rootPage());
    QVERIFY(page);

    // In full where there is room.
    QLabel *title = page->titleLabel();
    QTRY_VERIFY(title->isVisible() && title->width() >= title->fontMetrics().horizontalAdvance(title->text()));

    // Longer than the room: cut short, the actions stay on the toolbar.
    ArchiveLink longer = copy;
    // Twenty repeats make a title far wider than the window. The label keeps the full text while
    // being shown cut short.
    longer.title = QStringLiteral("A title that goes on and on ").repeated(20);
    page->setArchiveLink(longer);
    QCOMPARE(title->text(), *longer.title);
    const QList<QAction *> actions { page->markAsReadAction(), page->openInBrowserAction(), page->editAction(),
        page->shareAction(), page->showEditLinkAction() };
    // Each toolbar action's widget must stay visible. The action text names the one that fails.
    for (QAction *action : actions)
        QTRY_VERIFY2(page->toolBar()->widgetForAction(action)->isVisible(), qPrintable(action->text()));
    QVERIFY(title->isVisible() && title->width() > 0);
}

void TestInitialContentView::storedCopyEditSheet()
{
    AppFixture f;
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), std::nullopt);
    QVERIFY(f.showWindow());
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(copy));
    auto *page = qobject_cast<StoredCopyPage *>(f.detailColumn()->rootPage());

    // The page's Edit action presents the copy for editing, and the detail column opens its sheet.
    page->editAction()->trigger();
    QCOMPARE(f.navigation()->presentedEditArchiveLink(), std::optional<ArchiveLink>(copy));
    QDialog *sheet = f.detailColumn()->editSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Edit Archive"));
    // QPointer, so the test can see the sheet's edit state destroyed after closing.
    const QPointer<EditState> edit = sheet->findChild<LinkEditView *>()->editState();
    QCOMPARE(edit->currentArchiveLink(), std::optional<ArchiveLink>(copy));
    // The sheet has at least one push button at any depth.
    QVERIFY(sheet->findChild<QPushButton *>(QString(), Qt::FindChildrenRecursively));

    // Closed by the window system: the form goes with its entries, and the item goes.
    sheet->close();
    QVERIFY(!f.detailColumn()->editSheet());
    QCOMPARE(f.navigation()->presentedEditArchiveLink(), std::nullopt);
    QTRY_VERIFY(!edit);

    // Cleared by the form: the sheet goes.
    f.navigation()->setPresentedEditArchiveLink(copy);
    QVERIFY(f.detailColumn()->editSheet());
    f.navigation()->setPresentedEditArchiveLink(std::nullopt);
    QVERIFY(!f.detailColumn()->editSheet());
}

// The sheet opens at the size of its whole form: every field and the buttons in sight, nothing to
// scroll.
void TestInitialContentView::storedCopyEditSheetShowsTheWholeForm()
{
    AppFixture f;
    ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), std::nullopt);
    // Description and tags give the form more content to fit. They are set only on this local copy
    // before it is presented.
    copy.description = QStringLiteral("A description of the stored page");
    copy.tags = { QStringLiteral("news"), QStringLiteral("later") };
    QVERIFY(f.showWindow());

    f.navigation()->setPresentedEditArchiveLink(copy);
    QDialog *sheet = f.detailColumn()->editSheet();
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isVisible());
    auto *form = sheet->findChild<LinkEditView *>();
    QVERIFY(form);
    const QSize natural = form->naturalSize();
    // The failure message shows both the sheet's and the form's sizes.
    QVERIFY2(sheet->width() >= natural.width() && sheet->height() >= natural.height(),
        qPrintable(QStringLiteral("%1x%2 for a form of %3x%4")
                       .arg(sheet->width())
                       .arg(sheet->height())
                       .arg(natural.width())
                       .arg(natural.height())));
    auto *scroll = form->findChild<QScrollArea *>();
    QVERIFY(scroll);
    // No vertical scroll bar, and the save button lies fully inside the sheet's rectangle.
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
    auto *save = sheet->findChild<QPushButton *>(QStringLiteral("saveButton"));
    QVERIFY(save && save->isVisible());
    QVERIFY(sheet->rect().contains(QRect(save->mapTo(sheet, QPoint(0, 0)), save->size())));
    // Its frame too stays on the screen.
    QVERIFY(sheet->screen()->availableGeometry().contains(sheet->frameGeometry()));
}

void TestInitialContentView::storedCopySaveReachesItsBookmark_data()
{
    // "unread list": the bookmark is unread and listed. "server": it is read, so it can only be
    // fetched. "gone": the copy points to an id that has no bookmark.
    QTest::addColumn<QString>("bookmark"); // where it is: "unread list", "server" or "gone"
    QTest::addColumn<QString>("message"); // what the sheet says; empty when it closes
    QTest::newRow("in the unread list") << QStringLiteral("unread list") << QString();
    QTest::newRow("in no list, on the server") << QStringLiteral("server") << QString();
    QTest::newRow("gone from the server")
        << QStringLiteral("gone")
        << QStringLiteral("The copy was saved, but its bookmark was not: The bookmark no longer exists on the server.");
}

// With the Unread list on screen no bookmark list is loaded: the copy's bookmark comes from the
// unread list or from the server, and the sheet says when it could not be had.
void TestInitialContentView::storedCopySaveReachesItsBookmark()
{
    QFETCH(QString, bookmark);
    QFETCH(QString, message);
    AppFixture f;
    // Only the "unread list" row creates the bookmark unread, so only it appears in the unread
    // list.
    const Link link = f.addBookmark(QStringLiteral("page"), bookmark == QLatin1String("unread list"));
    // The "gone" row points the copy at id 999 instead of the bookmark's id; that row expects the
    // server to report no such bookmark.
    const QString bookmarkId = bookmark == QLatin1String("gone") ? QStringLiteral("999") : link.id;
    const QByteArray bookmarkPath = "/api/bookmarks/" + bookmarkId.toUtf8() + "/";
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), bookmarkId);
    // The copy is written into the store under the archive key, then refresh makes the archive
    // state read it.
    GroupStore(f.storePath()).append(ArchiveService::archiveLinksKey, copy.toJson(), copy.id);
    f.state()->archiveState()->refresh();
    // The unread list is selected before showing, so no bookmark list is loaded, as the final
    // check confirms.
    f.navigation()->setSelectedListType(ListType::downloaded());
    QVERIFY(f.showWindow());
    QTRY_VERIFY(f.requestCount("GET", "/api/bookmarks/") > 0 && !f.state()->isLoadingUnread());

    f.navigation()->setPresentedEditArchiveLink(copy);
    const QPointer<QDialog> sheet = f.detailColumn()->editSheet();
    QVERIFY(sheet);
    const QPointer<QLineEdit> title = sheet->findChild<QLineEdit *>(QStringLiteral("titleField"));
    const QPointer<QLabel> label = sheet->findChild<QLabel *>(QStringLiteral("limitMessage"));
    // selectAll then typing replaces the whole title with "Kept title".
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Kept title"));
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);

    // The copy is saved either way.
    QTRY_COMPARE(f.state()->archiveState()->archiveLinks().constFirst().title,
        std::optional<QString>(QStringLiteral("Kept title")));
    // Success: the sheet closes and the server has the new title with unread off. A GET on the
    // bookmark's path happens only for the "server" row, since the unread row already has the
    // bookmark.
    if (message.isEmpty()) {
        QTRY_VERIFY(!f.detailColumn()->editSheet());
        const QJsonObject stored = *f.server.bookmark(link.id.toLongLong());
        QCOMPARE(stored.value(QLatin1String("title")).toString(), QStringLiteral("Kept title"));
        QVERIFY(!stored.value(QLatin1String("unread")).toBool());
        QCOMPARE(f.requestCount("GET", bookmarkPath), bookmark == QLatin1String("server") ? 1 : 0);
    } else {
        QTRY_VERIFY(label && label->isVisible());
        QCOMPARE(label->text(), message);
        QCOMPARE(f.detailColumn()->editSheet(), sheet.data());
        QCOMPARE(title->text(), QStringLiteral("Kept title"));
        QCOMPARE(f.requestCount("PATCH", bookmarkPath), 0);
    }
    QVERIFY(!f.state()->listState()->didLoad(ListType::all()));
}

void TestInitialContentView::oneEditSheetWithTheUnreadListOnScreen()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    f.navigation()->setSelectedListType(ListType::downloaded());
    QVERIFY(qobject_cast<DownloadedListView *>(f.contentColumn()->currentView()));
    const ArchiveLink first = f.makeCopy(QStringLiteral("C1"), std::nullopt);
    const ArchiveLink second = f.makeCopy(QStringLiteral("C2"), std::nullopt);
    // Counts visible top-level dialogs titled "Edit Archive", to catch a second sheet opening
    // beside the first.
    const auto shownSheets = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget) && widget->isVisible()
                && widget->windowTitle() == QStringLiteral("Edit Archive"))
                ++count;
        }
        return count;
    };

    // What the unread list's "Edit" does.
    f.navigation()->setPresentedEditArchiveLink(first);
    const QPointer<QDialog> sheet = f.detailColumn()->editSheet();
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isVisible());
    QCOMPARE(shownSheets(), 1);

    // Another copy goes into the same sheet.
    f.navigation()->setPresentedEditArchiveLink(second);
    QCOMPARE(f.detailColumn()->editSheet(), sheet.data());
    QCOMPARE(sheet->findChild<LinkEditView *>()->editState()->currentArchiveLink(), std::optional<ArchiveLink>(second));
    QCOMPARE(shownSheets(), 1);

    f.navigation()->setPresentedEditArchiveLink(std::nullopt);
    QCOMPARE(shownSheets(), 0);
}

void TestInitialContentView::storedCopyLeavesWhenItGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("pushed"); // shown over its bookmark's page ("Show Readable Article")
    // Four ways the copy can go, each with the copy selected and pushed, giving eight rows.
    for (const char *how : { "Clear All Downloads", "Mark as Read", "a sync pass", "the other program" }) {
        QTest::addRow("%s, selected", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, pushed", how) << QString::fromLatin1(how) << true;
    }
}

// A copy that goes, whichever way, leaves the detail column and its sheet: nothing shows or
// edits a copy that no longer exists.
void TestInitialContentView::storedCopyLeavesWhenItGoes()
{
    QFETCH(QString, how);
    QFETCH(bool, pushed);
    // Automatic sync is on only for the sync-pass row.
    AppFixture f({ .autoSync = how == QLatin1String("a sync pass") });
    const Link link = f.addBookmark(QStringLiteral("page"), true);
    ArchiveState *archive = f.state()->archiveState();
    // The copy is downloaded before the window is shown, and the test waits for syncing and unread
    // loading to settle.
    const std::optional<ArchiveLink> downloaded = downloadCopy(f, link);
    QVERIFY(downloaded);
    const ArchiveLink copy = *downloaded;
    QVERIFY(f.showWindow());
    QTRY_VERIFY(!archive->isSyncing() && !f.state()->isLoadingUnread());
    QCOMPARE(archive->archiveLinks(), QList<ArchiveLink> { copy });

    showCopy(f, link, copy, pushed);
    auto *page = qobject_cast<StoredCopyPage *>(f.detailColumn()->topPage());
    QVERIFY(page);
    // An open sheet, so the test can check that it also goes with the copy.
    page->editAction()->trigger();
    QVERIFY(f.detailColumn()->editSheet());

    if (how == QLatin1String("Clear All Downloads")) {
        archive->clearAllArchives();
    } else if (how == QLatin1String("Mark as Read")) {
        // What the unread list's row menu does.
        f.state()->markAsRead(link);
    } else if (how == QLatin1String("a sync pass")) {
        // The server no longer lists the bookmark unread.
        f.server.clearBookmarks();
        QVERIFY(waitForTask(f.state()->refreshUnreadLinks()).succeeded());
    } else {
        // Cleared by the other program; seen when the list is read again.
        GroupStore(f.storePath()).removeById(ArchiveService::archiveLinksKey, copy.id);
        archive->refresh();
    }

    QTRY_VERIFY(archive->archiveLinks().isEmpty());
    QVERIFY(!f.detailColumn()->editSheet());
    QCOMPARE(f.navigation()->presentedEditArchiveLink(), std::nullopt);
    QVERIFY(!qobject_cast<StoredCopyPage *>(f.detailColumn()->topPage()));
    // Pushed: only the copy's page is popped, and the bookmark root stays. Selected: the selection
    // is either empty or no longer a copy.
    if (pushed) {
        // The bookmark's page it was shown over stays.
        QVERIFY(f.navigation()->detailNavigationStack().isEmpty());
        QCOMPARE(f.detailColumn()->rootKind(), DetailColumnView::RootKind::link);
    } else {
        QVERIFY(!f.navigation()->selectedDetailDestination()
            || !f.navigation()->selectedDetailDestination()->asArchiveLink());
    }
    // Edit has nothing left to edit.
    f.navigation()->editSelectedLink();
    QVERIFY(!f.detailColumn()->editSheet());
}

void TestInitialContentView::storedCopyShowsItsBookmarksEdits_data()
{
    QTest::addColumn<QString>("editor"); // where the bookmark is edited
    QTest::addColumn<bool>("pushed"); // the copy shown over its bookmark's page
    // Two editors, each with the copy selected and pushed, giving four rows.
    for (const char *editor : { "edit window", "copy's sheet" }) {
        QTest::addRow("%s, selected", editor) << QString::fromLatin1(editor) << false;
        QTest::addRow("%s, pushed", editor) << QString::fromLatin1(editor) << true;
    }
}

// The copy's toolbar and its sheet show the bookmark as last edited, wherever it was edited; a
// sheet already open follows too, keeping what the user typed in it.
void TestInitialContentView::storedCopyShowsItsBookmarksEdits()
{
    QFETCH(QString, editor);
    QFETCH(bool, pushed);
    AppFixture f;
    const Link link = f.addBookmark(QStringLiteral("page"), true);
    ArchiveState *archive = f.state()->archiveState();
    const std::optional<ArchiveLink> downloaded = downloadCopy(f, link);
    QVERIFY(downloaded);
    const ArchiveLink copy = *downloaded;
    f.navigation()->setSelectedListType(ListType::downloaded());
    QVERIFY(f.showWindow());
    // Waits until the unread list has loaded with the bookmark.
    QTRY_VERIFY(!f.state()->isLoadingUnread() && !f.state()->unreadLinks().isEmpty());
    showCopy(f, link, copy, pushed);
    auto *page = qobject_cast<StoredCopyPage *>(f.detailColumn()->topPage());
    QVERIFY(page);
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("page"));

    if (editor == QLatin1String("edit window")) {
        // An open sheet whose description the user has typed: the title follows, the typing stays.
        page->editAction()->trigger();
        QDialog *sheet = f.detailColumn()->editSheet();
        QVERIFY(sheet);
        EditState *sheetState = sheet->findChild<LinkEditView *>()->editState();
        // The description typed into the open sheet must survive the title update.
        sheetState->setDescription(QStringLiteral("typed"));
        // What every bookmark editor does on Save.
        Link edited = link;
        edited.title = QStringLiteral("Renamed");
        edited.tags = { QStringLiteral("news") };
        // ListState::update is the bookmark save. It must report done before the sheet's fields
        // follow.
        QCOMPARE(waitForTask(f.state()->listState()->update(edited)).value, std::optional(ListState::Outcome::done));
        // The copy follows once its texts are stored.
        QTRY_COMPARE(sheetState->title(), QStringLiteral("Renamed"));
        QCOMPARE(sheetState->tagsString(), QStringLiteral("news"));
        QCOMPARE(sheetState->description(), QStringLiteral("typed"));
        f.navigation()->setPresentedEditArchiveLink(std::nullopt);
    } else {
        page->editAction()->trigger();
        QDialog *sheet = f.detailColumn()->editSheet();
        QVERIFY(sheet);
        auto *title = sheet->findChild<QLineEdit *>(QStringLiteral("titleField"));
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Renamed"));
        // Saving from the copy's sheet also marks the bookmark read, so it leaves the unread list.
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
        // Saving marks the bookmark read: it leaves the unread list, which no longer shows it.
        QTRY_VERIFY(!f.detailColumn()->editSheet());
        QTRY_VERIFY(f.state()->unreadLinks().isEmpty());
    }

    // In both cases the same page stays on top, showing the new title and the same copy id, and a
    // reopened sheet shows it too.
    QTRY_COMPARE(archive->archiveLinks().constFirst().title, std::optional<QString>(QStringLiteral("Renamed")));
    QCOMPARE(f.detailColumn()->topPage(), page);
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("Renamed"));
    QCOMPARE(page->archiveLink().id, copy.id);
    page->editAction()->trigger();
    QDialog *sheet = f.detailColumn()->editSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<QLineEdit *>(QStringLiteral("titleField"))->text(), QStringLiteral("Renamed"));
    // Stored so: the next start lists the copy so too.
    archive->refresh();
    QCOMPARE(archive->archiveLinks().constFirst().title, std::optional<QString>(QStringLiteral("Renamed")));
}

void TestInitialContentView::emptyDetailAddsLink()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    // With nothing selected at start, the detail root is the empty view with its add button.
    auto *empty = qobject_cast<EmptyDetailView *>(f.detailColumn()->rootPage());
    QVERIFY(empty);
    QCOMPARE(empty->addButton()->text(), QStringLiteral("Add a link"));
    // The button sets showsAddView at once. The add scene's window appears later, so that check is
    // polled.
    empty->addButton()->click();
    QVERIFY(f.navigation()->showsAddView());
    QTRY_VERIFY(f.app->addScene()->window() && f.app->addScene()->window()->isVisible());
}

ORVEL_TEST_MAIN(TestInitialContentView)
#include "tst_initialcontentview.moc"
