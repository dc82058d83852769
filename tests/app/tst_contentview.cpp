/*
 * Qt Test suite for ContentView, the bookmark list widget, run against an OverallAppState whose
 * bookmark client is a FakeBookmarkClient. Each test builds a Fixture, queues pages on the fake
 * client, and shows a view whose model a tester from checkedModel watches from the first row on.
 * Tests drive the view the way a user does: they show it, scroll it to the end, type in the search
 * field, click rows, and trigger context-menu actions. They then check the calls the fake client
 * recorded, the list and navigation state, and the row geometry. The client's holding and failing
 * switches keep a request open until release, or make it fail, so the tests can watch the busy
 * flag and the error paths.
 */
#include "FakeBookmarkClient.h"
#include "InMemoryKeychain.h"
#include "MenuTesting.h"
#include "ModelChecking.h"
#include "RowLayout.h"
#include "TestMain.h"
#include "app/lists/BookmarkListModel.h"
#include "app/lists/ContentView.h"
#include "app/lists/LinkItemDelegate.h"
#include "app/lists/LinkItemView.h"
#include "app/lists/ListRoles.h"
#include "appstate/OverallAppState.h"
#include "list/ListState.h"
#include "navigation/NavigationState.h"
#include "platform/GroupStore.h"
#include "platform/WindowRouter.h"
#include "views/Pasteboard.h"
#include "views/Spinner.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using orvel::test::checkedModel;
using orvel::test::menuTexts;
using orvel::test::mismeasuredRows;
using orvel::test::overlappingRows;
using orvel::test::triggerMenuAction;
using Operation = FakeBookmarkClient::Operation;

namespace {

// Pasteboard that records each copied text in call order and passes nothing on, so a test can
// compare exactly what a menu action copied.
class RecordingPasteboard final : public Pasteboard
{
public:
    void copy(const QString &text) override { copied.append(text); }
    QStringList copied;
};

// Builds a bookmark whose fields all derive from number. For 3 it gives id "3", title "Bookmark
// 3", the page URL for 3, and a creation time three seconds after a fixed base, so times rise with
// the number. Every link carries the single tag "news", and unread is false unless asked.
Link makeLink(int number, bool unread = false)
{
    Link link;
    link.id = QString::number(number);
    link.url = QStringLiteral("https://example.org/page/%1?x=%C3%A9").arg(number);
    link.title = QStringLiteral("Bookmark %1").arg(number);
    link.tags = { QStringLiteral("news") };
    link.created = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(number);
    link.unread = unread;
    return link;
}

// Returns count links numbered first through first + count - 1. makePage(101, 5) holds ids "101"
// to "105", and a count of 0 gives an empty list.
QList<Link> makePage(int first, int count)
{
    QList<Link> page;
    for (int number = first; number < first + count; ++number)
        page.append(makeLink(number));
    return page;
}

// The application state over an in-memory bookmark client, with a list of one list type on screen.
struct Fixture {
    // Holds the store file. It is declared first, so it is destroyed last, after the state that
    // uses the store inside it.
    QTemporaryDir dir;
    // The same object the state talks to, so tests can queue pages, switch holding or failing, and
    // read the recorded calls.
    std::shared_ptr<FakeBookmarkClient> client = std::make_shared<FakeBookmarkClient>();
    // Handed to every view that makeView builds, so copies from any of them land in one list.
    std::shared_ptr<RecordingPasteboard> pasteboard = std::make_shared<RecordingPasteboard>();
    // Passed to the state by address. It is declared before state, so it outlives it.
    WindowRouter router;
    std::unique_ptr<OverallAppState> state;
    // Declared after state, so the view is destroyed before the state it was given pointers into.
    std::unique_ptr<ContentView> view;
    // Declared last, so it goes first, before the view and model it checks.
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Defaults to list mode over all bookmarks. The store and state must exist before makeView,
    // because the view is built from the state's navigation and list state.
    explicit Fixture(
        ContentView::PresentationMode mode = ContentView::PresentationMode::list, ListType type = ListType::all())
    {
        // A fresh SQLite file in the temporary directory, so each fixture starts with an empty
        // store.
        auto store = std::make_shared<GroupStore>(QDir(dir.path()).filePath(QStringLiteral("store.sqlite")));
        state = std::make_unique<OverallAppState>(client, store, std::make_shared<InMemoryKeychain>(), &router);
        view = makeView(mode, type);
    }

    // Builds a view for the given mode and list type over this fixture's pasteboard and state, and
    // replaces the fixture's tester. When the result is assigned to view, the new tester already
    // exists and the old one has been destroyed while its model was still alive.
    std::unique_ptr<ContentView> makeView(ContentView::PresentationMode mode, ListType type)
    {
        auto made = std::make_unique<ContentView>(
            QStringLiteral("Links"), type, mode, pasteboard, state->navigationState(), state->listState(), state.get());
        // A known width, so row wrapping and the point where the list ends are the same on every
        // run, until a test resizes.
        made->resize(420, 600);
        // Attached while the list is still empty, so it watches every change.
        tester = checkedModel(made->model());
        return made;
    }

    // Refers into the state, so it is valid only while state is set.
    ListState &list() const { return *state->listState(); }
    NavigationState &navigation() const { return *state->navigationState(); }

    // Shows the view with a first page of count bookmarks and waits for it.
    bool showWithFirstPage(int count)
    {
        // Queued before show, because showing the view is what starts the first load.
        client->queuePage(makePage(1, count));
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return false;
        // Waits for the load to be both marked done and no longer busy, so the page is in the
        // model. A count of 0 also passes once the empty load finishes.
        return QTest::qWaitFor([this] { return list().didLoad(ListType::all()) && !list().isLoading(); });
    }

    // Keeps only loadMoreLinks calls, in the order made. After a full first page of 100 and one
    // scroll to the end it is {100}.
    QList<qint64> nextPageOffsets() const
    {
        QList<qint64> offsets;
        for (const auto &call : client->calls()) {
            if (call.operation == Operation::loadMoreLinks)
                offsets.append(call.offset);
        }
        return offsets;
    }

    // The end is scrolled to as a user finds it: once the rows are laid out and every one has its
    // height. Before, there is no end to scroll to, or rows measured later move it.
    [[nodiscard]] bool scrollToEnd() const
    {
        // Returns false when the delegate is not a LinkItemDelegate or the wait times out. The
        // caller then fails through QVERIFY.
        QListView *list = view->listView();
        const auto *delegate = qobject_cast<const LinkItemDelegate *>(list->itemDelegate());
        // Laid out means the delegate has finished measuring and the last row has a non-empty
        // rectangle. An empty model counts as laid out.
        const auto laidOut = [list, delegate] {
            const int rows = list->model()->rowCount();
            return !delegate->isMeasuring()
                && (rows == 0 || !list->visualRect(list->model()->index(rows - 1, 0)).isEmpty());
        };
        if (!delegate || !QTest::qWaitFor(laidOut))
            return false;
        list->scrollToBottom();
        // Lets the work that scrolling starts, such as the load-more row coming into view, run
        // before the caller checks.
        QApplication::processEvents();
        return true;
    }
};

}

// Qt Test runs each private slot as a test, and each _data slot feeds rows to the slot of the same
// name.
class TestContentView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadingMoreFollowsTheLastPage_data();
    void loadingMoreFollowsTheLastPage();
    void nextPageRefusedWhileBusyIsAskedAgain();
    void failedNextPageIsNotRepeated();
    void firstLoadOnlyOncePerListType();
    void searchRunsOnReturn_data();
    void searchRunsOnReturn();
    void contextMenu_data();
    void contextMenu();
    void rowActions();
    void addButtonAsksEveryTime();
    void listModeSelects();
    void detailModePushes();
    void loadingIndicatorFollowsBusyFlag();
    void rowHeightsFollowTheWidth_data();
    void rowHeightsFollowTheWidth();
    void longTitleStaysOnOneLine_data();
    void longTitleStaysOnOneLine();
    void rowTextsMeantAsOneLineStayOnOne_data();
    void rowTextsMeantAsOneLineStayOnOne();
};

// A first page of 100 behaves as full: a load-more row follows it and the next request starts at
// offset 100. Pages of 99 and 0 end paging at once.
void TestContentView::loadingMoreFollowsTheLastPage_data()
{
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<bool>("loadMoreRow");
    QTest::addColumn<QList<qint64>>("requestedOffsets");

    QTest::newRow("full page") << 100 << true << QList<qint64> { 100 };
    QTest::newRow("short page") << 99 << false << QList<qint64> {};
    QTest::newRow("empty") << 0 << false << QList<qint64> {};
}

void TestContentView::loadingMoreFollowsTheLastPage()
{
    QFETCH(int, firstPage);
    QFETCH(bool, loadMoreRow);
    QFETCH(QList<qint64>, requestedOffsets);

    Fixture fixture;
    QVERIFY(fixture.showWithFirstPage(firstPage));
    BookmarkListModel *model = fixture.view->model();
    // The load-more row counts as a row, so 100 bookmarks give 101 rows.
    QCOMPARE(model->rowCount(), firstPage + (loadMoreRow ? 1 : 0));
    QCOMPARE(model->loadMoreIndex().isValid(), loadMoreRow);
    if (loadMoreRow) {
        QCOMPARE(model->loadMoreIndex().data(Qt::DisplayRole).toString(), QStringLiteral("Loading More"));
        // The load-more row can be shown but never selected.
        QVERIFY(!(model->flags(model->loadMoreIndex()) & Qt::ItemIsSelectable));
    }
    // Never ahead of the row: nothing is asked while it is off screen.
    QTest::qWait(50);
    QVERIFY(fixture.nextPageOffsets().isEmpty());

    // Five links, a short page, queued before the scroll so the request it triggers receives them.
    fixture.client->queuePage(makePage(101, 5));
    QVERIFY(fixture.scrollToEnd());
    // For a short or empty first page the expected list is empty, so this checks that scrolling
    // asks for nothing.
    QTRY_COMPARE(fixture.nextPageOffsets(), requestedOffsets);
    if (!loadMoreRow)
        return;
    // The next page lands below the first, and a short page ends paging for good.
    QTRY_COMPARE(model->rowCount(), 105);
    // Row 100, just below the first page, holds the first link of the second page.
    QCOMPARE(model->linkAt(100)->id, QStringLiteral("101"));
    QVERIFY(!model->loadMoreIndex().isValid());
}

void TestContentView::nextPageRefusedWhileBusyIsAskedAgain()
{
    Fixture fixture;
    QVERIFY(fixture.showWithFirstPage(100));

    // A deletion keeps the list state busy while the row comes on screen.
    fixture.client->setHolding(true);
    fixture.list().deleteLink(makeLink(1));
    QVERIFY(fixture.list().isLoading());
    QVERIFY(fixture.scrollToEnd());
    QTest::qWait(50);
    // The load-more row is on screen, but no next page is asked for while the list is busy.
    QVERIFY(fixture.nextPageOffsets().isEmpty());

    // Releasing the held deletion finishes it. Of the 100 bookmarks 99 remain, which is the offset
    // expected next.
    fixture.client->setHolding(false);
    fixture.client->release();
    // Once free, the list asks again for the page after what it now holds.
    QTRY_COMPARE(fixture.nextPageOffsets(), QList<qint64> { 99 });
}

void TestContentView::failedNextPageIsNotRepeated()
{
    Fixture fixture;
    QVERIFY(fixture.showWithFirstPage(100));
    // Switched on after the first page, so only the next-page request fails.
    fixture.client->setFailing(true);
    QVERIFY(fixture.scrollToEnd());
    QTRY_VERIFY(fixture.list().showLoadingError());
    // Time for any retry to show up in the recorded calls.
    QTest::qWait(100);
    // The row stays on screen, but a failure is not retried in a loop.
    QCOMPARE(fixture.nextPageOffsets(), QList<qint64> { 100 });
    // The load-more row remains after the failure.
    QVERIFY(fixture.view->model()->loadMoreIndex().isValid());
}

void TestContentView::firstLoadOnlyOncePerListType()
{
    Fixture fixture;
    // Makes the first load fail. Exactly one loadLinks call is expected for it.
    fixture.client->setFailing(true);
    fixture.view->show();
    QTRY_VERIFY(fixture.list().showLoadingError());
    QCOMPARE(fixture.client->callCount(Operation::loadLinks), 1);

    // A list type whose first load failed is tried again when shown again.
    fixture.client->setFailing(false);
    fixture.client->queuePage(makePage(1, 3));
    // Hiding and showing again is what retries a failed first load.
    fixture.view->hide();
    fixture.view->show();
    QTRY_VERIFY(fixture.list().didLoad(ListType::all()));
    QCOMPARE(fixture.client->callCount(Operation::loadLinks), 2);

    // Loaded once: neither showing again nor a new view for the list type loads it again.
    fixture.view->hide();
    fixture.view->show();
    // A new view for the same list type replaces the old one. Its three rows come from the list
    // state, and no request is made for them.
    fixture.view = fixture.makeView(ContentView::PresentationMode::list, ListType::all());
    fixture.view->show();
    QTest::qWait(50);
    QCOMPARE(fixture.client->callCount(Operation::loadLinks), 2);
    QCOMPARE(fixture.view->model()->rowCount(), 3);
    // The new view's search field starts empty.
    QVERIFY(fixture.view->searchField()->text().isEmpty());
}

void TestContentView::searchRunsOnReturn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("words") << QStringLiteral("rust async");
    // An empty field still runs a search on Return, and the empty text replaces the earlier one.
    QTest::newRow("empty") << QString();
}

void TestContentView::searchRunsOnReturn()
{
    QFETCH(QString, typed);
    Fixture fixture;
    QVERIFY(fixture.showWithFirstPage(3));
    // A previous search text, so the test can see that Return replaces it.
    fixture.list().setSearchText(QStringLiteral("old"), ListType::all());
    // Clears the record, so only the calls caused by typing and Return are counted.
    fixture.client->clearCalls();

    QLineEdit *field = fixture.view->searchField();
    field->setFocus();
    QTest::keyClicks(field, typed);
    // Lets any handling of the typed text run before the count is taken.
    QTest::qWait(20);
    // Typing alone sends nothing.
    QCOMPARE(fixture.client->callCount(Operation::loadLinks), 0);

    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(fixture.client->callCount(Operation::loadLinks), 1);
    // The first call recorded since clearCalls carries the typed text as its search text.
    QCOMPARE(fixture.client->calls().constFirst().searchText, std::optional<QString>(typed));
    QCOMPARE(fixture.list().searchText(ListType::all()), typed);
}

void TestContentView::contextMenu_data()
{
    // Only the read toggle differs between the rows, and it follows the bookmark's unread flag.
    QTest::addColumn<bool>("unread");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unread") << true
                            << QStringList { QStringLiteral("Edit"), QStringLiteral("|"),
                                   QStringLiteral("Mark as Read"), QStringLiteral("|"), QStringLiteral("Copy URL"),
                                   QStringLiteral("|"), QStringLiteral("Delete") };
    QTest::newRow("read") << false
                          << QStringList { QStringLiteral("Edit"), QStringLiteral("|"),
                                 QStringLiteral("Mark as Unread"), QStringLiteral("|"), QStringLiteral("Copy URL"),
                                 QStringLiteral("|"), QStringLiteral("Delete") };
}

void TestContentView::contextMenu()
{
    QFETCH(bool, unread);
    QFETCH(QStringList, expected);
    Fixture fixture;
    fixture.client->queuePage({ makeLink(1, unread) });
    fixture.view->show();
    QTRY_COMPARE(fixture.view->model()->rowCount(), 1);
    // The menu returned is taken into a unique_ptr, so the test deletes it.
    std::unique_ptr<QMenu> menu(fixture.view->makeContextMenu(fixture.view->model()->index(0)));
    QVERIFY(menu);
    QCOMPARE(menuTexts(menu.get()), expected);
}

void TestContentView::rowActions()
{
    Fixture fixture;
    QVERIFY(fixture.showWithFirstPage(3));
    BookmarkListModel *model = fixture.view->model();
    // Copied before any action runs, because the reload that marking starts may replace the
    // model's rows.
    const Link second = *model->linkAt(1);

    // One menu serves every action below. Each acts on the link of row 1 as it was when the menu
    // was built, so Delete below removes bookmark "2".
    std::unique_ptr<QMenu> menu(fixture.view->makeContextMenu(model->index(1)));
    QVERIFY(triggerMenuAction(menu.get(), QStringLiteral("Copy URL")));
    QCOMPARE(fixture.pasteboard->copied, QStringList { second.url });

    QVERIFY(triggerMenuAction(menu.get(), QStringLiteral("Edit")));
    QCOMPARE(fixture.navigation().presentedEditLink(), std::optional<Link>(second));

    // Marking reloads the list afterwards.
    fixture.client->clearCalls();
    // The page the reload after marking receives.
    fixture.client->queuePage(makePage(1, 3));
    QVERIFY(triggerMenuAction(menu.get(), QStringLiteral("Mark as Unread")));
    QTRY_COMPARE(fixture.client->callCount(Operation::loadLinks), 1);
    QTRY_VERIFY(!fixture.list().isLoading());

    // The row goes only when the server has accepted the deletion.
    fixture.client->setHolding(true);
    QVERIFY(triggerMenuAction(menu.get(), QStringLiteral("Delete")));
    QCOMPARE(fixture.client->callCount(Operation::deleteLink), 1);
    // While the deletion is held open, all three rows stay.
    QCOMPARE(model->rowCount(), 3);
    fixture.client->setHolding(false);
    fixture.client->release();
    QTRY_COMPARE(model->rowCount(), 2);
    // Bookmark "2" is gone, so bookmark "3" moves up to row 1.
    QCOMPARE(model->linkAt(1)->id, QStringLiteral("3"));
}

void TestContentView::addButtonAsksEveryTime()
{
    Fixture fixture;
    int opened = 0;
    // The handler's lifetime is tied to this object.
    QObject context;
    fixture.router.setHandler(QString(WindowRouter::addLinkRoute), &context, [&opened] { ++opened; });
    fixture.view->show();
    fixture.view->addButton()->click();
    fixture.view->addButton()->click();
    // Both clicks reach the router, even though the add view already counts as shown after the
    // first.
    QVERIFY(fixture.navigation().showsAddView());
    QTRY_COMPARE(opened, 2);
}

void TestContentView::listModeSelects()
{
    Fixture fixture;
    QVERIFY(fixture.showWithFirstPage(3));
    QListView *list = fixture.view->listView();
    const QModelIndex second = fixture.view->model()->index(1);
    // In list mode a click selects: the clicked link becomes the selected detail destination, and
    // nothing is pushed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    QCOMPARE(fixture.navigation().selectedDetailDestination(),
        std::optional(DetailNavigationDestination::link(*fixture.view->model()->linkAt(1))));
    QVERIFY(fixture.navigation().detailNavigationStack().isEmpty());

    // The navigation state leads: a selection made elsewhere shows in the list.
    fixture.navigation().setSelectedDetailDestination(
        DetailNavigationDestination::link(*fixture.view->model()->linkAt(2)));
    QCOMPARE(list->selectionModel()->selectedRows(), QModelIndexList { fixture.view->model()->index(2) });
    fixture.navigation().setSelectedDetailDestination(std::nullopt);
    QVERIFY(list->selectionModel()->selectedRows().isEmpty());
}

void TestContentView::detailModePushes()
{
    // A tag-scoped list. Its first request must carry the tag's name.
    const Tag tag { QStringLiteral("news"), 3 };
    Fixture fixture(ContentView::PresentationMode::detail, ListType::tagScoped(tag));
    fixture.client->queuePage(makePage(1, 3));
    fixture.view->show();
    QTRY_COMPARE(fixture.view->model()->rowCount(), 3);
    QCOMPARE(fixture.client->calls().constFirst().tags, QStringList { QStringLiteral("news") });

    QListView *list = fixture.view->listView();
    // In detail mode a click pushes the link onto the detail stack instead, and leaves both the
    // selection in the navigation state and the list selection empty.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(fixture.view->model()->index(0)).center());
    QCOMPARE(fixture.navigation().detailNavigationStack(),
        QList<DetailNavigationDestination> { DetailNavigationDestination::link(*fixture.view->model()->linkAt(0)) });
    QVERIFY(!fixture.navigation().selectedDetailDestination());
    QVERIFY(list->selectionModel()->selectedRows().isEmpty());
}

void TestContentView::loadingIndicatorFollowsBusyFlag()
{
    Fixture fixture;
    // Holds the first load open, so the list state stays busy and the indicator has time to
    // appear.
    fixture.client->setHolding(true);
    fixture.view->show();
    QVERIFY(fixture.list().isLoading());
    QTRY_VERIFY(fixture.view->loadingIndicator()->isVisible());
    fixture.client->setHolding(false);
    // Finishing the held load clears the busy flag, and the indicator hides.
    fixture.client->release();
    QTRY_VERIFY(!fixture.view->loadingIndicator()->isVisible());
}

void TestContentView::rowHeightsFollowTheWidth_data()
{
    QTest::addColumn<int>("firstWidth");
    QTest::addColumn<int>("secondWidth");
    QTest::newRow("narrow, then wide") << 300 << 900;
    QTest::newRow("wide, then narrow") << 900 << 300;
    // A change of 20 pixels, small enough that only some rows wrap differently.
    QTest::newRow("a little narrower") << 420 << 400;
}

void TestContentView::rowHeightsFollowTheWidth()
{
    QFETCH(int, firstWidth);
    QFETCH(int, secondWidth);
    Fixture fixture;
    // Texts of many lengths, so that some rows wrap differently at any two widths; a full page, so
    // that a scroll bar comes and narrows the rows as well.
    QList<Link> page = makePage(1, 100);
    for (int i = 0; i < page.size(); ++i) {
        // Lengths vary with the row. Row 3 has three "word " and twenty-one "text ", and row 17
        // has no extra words in its title.
        page[i].title = QStringLiteral("Title %1 ").arg(i) + QStringLiteral("word ").repeated(i % 17);
        page[i].description = QStringLiteral("Description ") + QStringLiteral("text ").repeated((i * 7) % 41);
    }
    fixture.client->queuePage(page);
    fixture.view->resize(firstWidth, 600);
    fixture.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
    QTRY_VERIFY(fixture.list().didLoad(ListType::all()) && !fixture.list().isLoading());
    QListView *list = fixture.view->listView();
    // 100 bookmarks plus the load-more row.
    QTRY_COMPARE(list->model()->rowCount(), 101);

    // Each bookmark row is laid out at the height its texts take at the list's width now, each
    // starting where the one above ends.
    QTRY_COMPARE(mismeasuredRows(list), QList<int>());
    QTRY_COMPARE(overlappingRows(list), QList<int>());
    fixture.view->resize(secondWidth, 600);
    QTRY_COMPARE(mismeasuredRows(list), QList<int>());
    QTRY_COMPARE(overlappingRows(list), QList<int>());
    // And back, to the width the rows were first measured at.
    fixture.view->resize(firstWidth, 600);
    QTRY_COMPARE(mismeasuredRows(list), QList<int>());
    QTRY_COMPARE(overlappingRows(list), QList<int>());
}

void TestContentView::longTitleStaysOnOneLine_data()
{
    QTest::addColumn<QString>("title");
    // 21 characters repeated 200 times: 4200 characters with no space to break at.
    QTest::newRow("thousands of characters") << QStringLiteral("a-very-long-tag-name-").repeated(200);
    // Two hundred "line" words separated by newlines.
    QTest::newRow("line breaks") << QStringList(200, QStringLiteral("line")).join(QLatin1Char('\n'));
    // Breaks of many kinds in one string: CR LF, a lone CR, the Unicode line and paragraph
    // separators, a vertical tab and a tab, repeated 40 times.
    QTest::newRow("other breaks")
        << QStringLiteral("first\r\nsecond\rthird\u2028fourth\u2029fifth\vsixth\tseventh\n").repeated(40);
}

// A tag's bookmarks under its name: however long the name, the header keeps its one line and the
// column its width, and the bookmarks their room.
void TestContentView::longTitleStaysOnOneLine()
{
    QFETCH(QString, title);
    Fixture fixture;
    fixture.client->queuePage(makePage(1, 5));
    // A tag with no count.
    const Tag tag { title, std::nullopt };
    // A second view over the fixture's state, with the long text as both its title and its tag,
    // laid out at the same size as the fixture's view.
    ContentView view(title, ListType::tagScoped(tag), ContentView::PresentationMode::list, fixture.pasteboard,
        fixture.state->navigationState(), fixture.state->listState(), fixture.state.get());
    view.resize(420, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The same view under a short name, as the measure.
    fixture.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
    // The list starts at the same height below the header, so the header took no extra lines.
    QCOMPARE(view.listView()->geometry().top(), fixture.view->listView()->geometry().top());
    QCOMPARE(view.listView()->height(), fixture.view->listView()->height());
    // The long title does not widen the view's minimum size.
    QCOMPARE(view.minimumSizeHint().width(), fixture.view->minimumSizeHint().width());
    // The title is kept as given; only its display is held to one line.
    QCOMPARE(view.title(), title);
}

void TestContentView::rowTextsMeantAsOneLineStayOnOne_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("tags");
    const QString title = QStringLiteral("Bookmark 2");
    QTest::newRow("a tag of ten thousand characters") << title << QStringList { QStringLiteral("t").repeated(10000) };
    QTest::newRow("a tag with line breaks")
        << title << QStringList { QStringList(200, QStringLiteral("line")).join(QLatin1Char('\n')) };
    QTest::newRow("a tag with other breaks")
        << title
        << QStringList { QStringLiteral("first\r\nsecond\rthird\u2028fourth\u2029fifth\vsixth\t").repeated(20) };
    // Three hundred copies of the same tag.
    QTest::newRow("hundreds of tags") << title << QStringList(300, QStringLiteral("news"));
    QTest::newRow("a title with line breaks")
        << QStringLiteral("\n\nBookmark\r\n2\n") << QStringList { QStringLiteral("news") };
}

// A row is as high as its neighbour with short texts: a title or a tag with line breaks, a tag of
// any length and any number of tags take no more lines than short ones, and the tags show on one
// line, elided, without the breaks.
void TestContentView::rowTextsMeantAsOneLineStayOnOne()
{
    QFETCH(QString, title);
    QFETCH(QStringList, tags);
    Fixture fixture;
    // Row 1 gets the texts under test, and row 0 keeps short ones as the measure.
    QList<Link> page = makePage(1, 2);
    page[1].title = title;
    page[1].tags = tags;
    fixture.client->queuePage(page);
    fixture.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.view.get()));
    QListView *list = fixture.view->listView();
    QTRY_COMPARE(list->model()->rowCount(), 2);
    // Waits until every row has its measured height, so the heights compared below are final.
    QTRY_COMPARE(mismeasuredRows(list), QList<int>());

    const QModelIndex plain = list->model()->index(0, 0);
    const QModelIndex hostile = list->model()->index(1, 0);
    QVERIFY(list->visualRect(plain).height() > 0);
    QCOMPARE(list->visualRect(hostile).height(), list->visualRect(plain).height());

    // Rebuilds row 1's layout from its representation role, outside the delegate, to inspect the
    // lines it places.
    const LinkItemView row(hostile.data(ListRole::representation).value<LinkItemViewRepresentation>());
    const LinkItemView::Fonts fonts = LinkItemView::Fonts::forBase(list->font());
    // The viewport width less a side margin on each side.
    const int width = list->viewport()->width() - 2 * LinkItemDelegate::sideMargin;
    // The tags line is the last line the layout places.
    const LinkItemView::PlacedLine tagsLine = row.layout(fonts, width).lines.constLast();
    QCOMPARE(tagsLine.kind, LinkItemView::LineKind::tags);
    QCOMPARE(tagsLine.visualLines.size(), 1);
    const QString shown = tagsLine.visualLines.constFirst();
    QVERIFY(!shown.isEmpty());
    // Elision keeps the shown tags within the width.
    QVERIFY(QFontMetrics(fonts.tags).horizontalAdvance(shown) <= width);
    // No control character or Unicode line or paragraph separator is left. A failure names the
    // offending code point in hex.
    for (const QChar character : shown)
        QVERIFY2(character.category() != QChar::Other_Control && character != QChar::LineSeparator
                && character != QChar::ParagraphSeparator,
            qPrintable(QString::number(character.unicode(), 16)));
}

ORVEL_TEST_MAIN(TestContentView)
#include "tst_contentview.moc"
