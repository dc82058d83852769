#include "AppFixture.h"
#include "MenuTesting.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "X11Display.h"
#include "app/lists/BookmarkListModel.h"
#include "app/lists/ContentView.h"
#include "app/mainwindow/LinkCommands.h"
#include "list/ListState.h"
#include "tag/TagState.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace orvel::test;

namespace {

const Tag news { QStringLiteral("news"), 1 };

bool hasLink(const QList<Link> &links, const QString &id)
{
    return std::any_of(links.begin(), links.end(), [&id](const Link &link) { return link.id == id; });
}

}

// The menu commands of the main window: their enabled rules, their shortcuts and what they do.
class TestLinkCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enabledBySelection_data();
    void enabledBySelection();
    void disabledShortcutDoesNothing();
    void copyGivesThePageAddress_data();
    void copyGivesThePageAddress();
    void editLink();
    void deleteBookmark();
    void deleteKeepsSelectionWhenNothingWasDeleted();
    void deleteWhileTheListIsReadAgain();
    void rowMarkReadsItsListAndTheSearchedOnesOnce();
    void deleteStoredCopy_data();
    void deleteStoredCopy();
    void commandsActOnThePageShown();
    void refresh_data();
    void refresh();
    void textFieldKeepsItsShortcut();
    void pageFieldKeepsItsShortcut_data();
    void pageFieldKeepsItsShortcut();
};

void TestLinkCommands::enabledBySelection_data()
{
    QTest::addColumn<int>("which"); // none, empty, tag, bookmark, stored copy
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing") << 0 << false;
    QTest::newRow("empty") << 1 << false;
    QTest::newRow("tag") << 2 << false;
    QTest::newRow("bookmark") << 3 << true;
    QTest::newRow("stored copy") << 4 << true;
}

void TestLinkCommands::enabledBySelection()
{
    QFETCH(int, which);
    QFETCH(bool, enabled);
    AppFixture f;
    QVERIFY(f.showWindow());
    const Link link = f.addBookmark(QStringLiteral("a"));
    const QList<std::optional<DetailNavigationDestination>> destinations { std::nullopt,
        DetailNavigationDestination::empty(), DetailNavigationDestination::tag(news),
        DetailNavigationDestination::link(link),
        DetailNavigationDestination::archiveLink(f.makeCopy(QStringLiteral("C1"), link.id)) };
    // From something else, so that the change is seen.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(link));
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::empty());
    f.navigation()->setSelectedDetailDestination(destinations[which]);

    MainWindow *window = f.window();
    LinkCommands *commands = window->linkCommands();
    QCOMPARE(window->showLinkEditorAction()->isEnabled(), enabled);
    QCOMPARE(commands->editAction()->isEnabled(), enabled);
    QCOMPARE(commands->copyAction()->isEnabled(), enabled);
    QCOMPARE(commands->deleteAction()->isEnabled(), enabled);
    QVERIFY(window->newLinkAction()->isEnabled());
    QVERIFY(window->refreshAction()->isEnabled());

    QCOMPARE(window->newLinkAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(window->showLinkEditorAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0));
    QCOMPARE(window->refreshAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    QCOMPARE(commands->editAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(commands->copyAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QCOMPARE(commands->deleteAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
}

void TestLinkCommands::disabledShortcutDoesNothing()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::tag(news));
    QSignalSpy editorToggles(f.navigation(), &NavigationState::showLinkEditorSidebarChanged);

    QTest::keyClick(f.window(), Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(f.window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(f.window(), Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(editorToggles.count(), 0);
    QVERIFY(f.pasteboard->copied.isEmpty());
    QCOMPARE(f.navigation()->selectedDetailDestination(),
        std::optional<DetailNavigationDestination>(DetailNavigationDestination::tag(news)));

    // Enabled, the same key toggles the editor.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(f.addBookmark(QStringLiteral("a"))));
    QTest::keyClick(f.window(), Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(editorToggles.count(), 1);
    QVERIFY(f.navigation()->showLinkEditorSidebar());
}

void TestLinkCommands::copyGivesThePageAddress_data()
{
    QTest::addColumn<bool>("storedCopy");
    QTest::newRow("bookmark") << false;
    QTest::newRow("stored copy") << true;
}

void TestLinkCommands::copyGivesThePageAddress()
{
    QFETCH(bool, storedCopy);
    AppFixture f;
    QVERIFY(f.showWindow());
    const Link link = f.addBookmark(QStringLiteral("a"));
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), link.id);
    f.navigation()->setSelectedDetailDestination(
        storedCopy ? DetailNavigationDestination::archiveLink(copy) : DetailNavigationDestination::link(link));
    f.window()->linkCommands()->copyAction()->trigger();
    // The copied page's address; never the stored file.
    QCOMPARE(f.pasteboard->copied, QStringList { storedCopy ? copy.url : link.url });
    QVERIFY(!f.pasteboard->copied.first().startsWith(QStringLiteral("file:")));
}

void TestLinkCommands::editLink()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    const Link link = f.addBookmark(QStringLiteral("a"));
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), link.id);

    // A stored copy is edited in the main window's sheet; no edit window.
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(copy));
    f.window()->linkCommands()->editAction()->trigger();
    QCOMPARE(f.navigation()->presentedEditArchiveLink(), std::optional<ArchiveLink>(copy));
    QVERIFY(f.detailColumn()->editSheet());
    f.navigation()->setPresentedEditArchiveLink(std::nullopt);

    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(link));
    f.window()->linkCommands()->editAction()->trigger();
    QCOMPARE(f.navigation()->presentedEditLink(), std::optional<Link>(link));
}

void TestLinkCommands::deleteBookmark()
{
    AppFixture f;
    const Link link = f.addBookmark(QStringLiteral("a"));
    QVERIFY(f.showWindow());
    ListState *list = f.state()->listState();
    QTRY_VERIFY(list->didLoad(ListType::all()) && !list->isLoading());
    const Link shown = list->links(ListType::all()).first();
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(shown));

    f.window()->linkCommands()->deleteAction()->trigger();
    QTRY_COMPARE(f.navigation()->selectedDetailDestination(),
        std::optional<DetailNavigationDestination>(DetailNavigationDestination::empty()));
    QCOMPARE(f.requestCount("DELETE", "/api/bookmarks/" + link.id.toUtf8() + "/"), 1);
    QVERIFY(!hasLink(list->links(ListType::all()), link.id));
}

void TestLinkCommands::deleteKeepsSelectionWhenNothingWasDeleted()
{
    AppFixture f;
    const Link link = f.addBookmark(QStringLiteral("a"));
    QVERIFY(f.showWindow());
    ListState *list = f.state()->listState();
    QTRY_VERIFY(list->didLoad(ListType::all()) && !list->isLoading());
    const Link shown = list->links(ListType::all()).first();
    const DetailNavigationDestination selected = DetailNavigationDestination::link(shown);
    f.navigation()->setSelectedDetailDestination(selected);

    const QByteArray path = "/api/bookmarks/" + link.id.toUtf8() + "/";
    f.server.script("DELETE", path, ScriptedResponse::json(500, {}), false);

    f.window()->linkCommands()->deleteAction()->trigger();
    QTRY_VERIFY(list->showLoadingError());
    QTRY_VERIFY(!list->isLoading());
    QTest::qWait(50);

    QCOMPARE(f.navigation()->selectedDetailDestination(), std::optional<DetailNavigationDestination>(selected));
    QVERIFY(hasLink(list->links(ListType::all()), link.id));
    QCOMPARE(f.requestCount("DELETE", path), 1);
}

// With a search shown, a read mark has the list read again; a Delete asked for meanwhile waits
// for that read and is then carried out: the bookmark leaves the server and the list, and nothing
// is shown as failed.
void TestLinkCommands::deleteWhileTheListIsReadAgain()
{
    AppFixture f;
    const Link marked = f.addBookmark(QStringLiteral("a"), true);
    const Link link = f.addBookmark(QStringLiteral("b"), true);
    QVERIFY(f.showWindow());
    ListState *list = f.state()->listState();
    const ListType all = ListType::all();
    QTRY_VERIFY(list->didLoad(all) && !list->isLoading());
    list->setSearchText(QStringLiteral("!unread"), all);
    QVERIFY(waitForTask(list->loadSearch(all)).succeeded());
    QCOMPARE(list->links(all).size(), 2);
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(*list->link(link.id)));

    QVERIFY(*waitForTask(f.state()->markAsRead(*list->link(marked.id))).value);
    f.window()->linkCommands()->deleteAction()->trigger();

    QTRY_COMPARE(f.requestCount("DELETE", "/api/bookmarks/" + link.id.toUtf8() + "/"), 1);
    QTRY_VERIFY(!list->isLoading());
    QVERIFY(!list->showLoadingError());
    QVERIFY(!f.server.bookmark(link.id.toLongLong()));
    QVERIFY(list->links(all).isEmpty());
}

// Mark as Read in a row's menu has the row's list read again, whether or not it shows a search,
// together with the loaded lists that do show one, which the mark has read again: one read of
// each list, and the searched list no longer holds the bookmark.
void TestLinkCommands::rowMarkReadsItsListAndTheSearchedOnesOnce()
{
    AppFixture f;
    const Link marked = f.addBookmark(QStringLiteral("a"), true, { news.name });
    const Link other = f.addBookmark(QStringLiteral("b"), true, { news.name });
    QVERIFY(f.showWindow());
    ListState *list = f.state()->listState();
    const ListType all = ListType::all();
    const ListType newsList = ListType::tagScoped(news);
    QTRY_VERIFY(list->didLoad(all) && !list->isLoading());
    QVERIFY(waitForTask(list->changeSearchText(QStringLiteral("!unread"), newsList)).succeeded());
    QVERIFY(waitForTask(list->loadSearch(newsList)).succeeded());
    QCOMPARE(list->links(newsList).size(), 2);

    ContentView view(
        QStringLiteral("All"), all, ContentView::PresentationMode::list, f.pasteboard, f.navigation(), list, f.state());
    const QList<Link> rows = list->links(all);
    const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const Link &link) { return link.id == marked.id; });
    QVERIFY(row != rows.cend());
    std::unique_ptr<QMenu> menu(view.makeContextMenu(view.model()->index(int(row - rows.cbegin()))));
    f.server.clearRequests();
    QVERIFY(triggerMenuAction(menu.get(), QStringLiteral("Mark as Read")));

    // The reads of the bookmark lists; the unread list's fetch pages with a limit.
    const auto listReads = [&f] {
        QStringList queries;
        for (const RecordedRequest &request : f.server.requestsTo("/api/bookmarks/")) {
            if (request.method == "GET" && !request.hasQueryItem("limit"))
                queries.append(request.queryValue("q"));
        }
        queries.sort();
        return queries;
    };
    QTRY_VERIFY(listReads().size() >= 2 && !list->isLoading());
    QCOMPARE(listReads(), (QStringList { QString(), QStringLiteral("#news !unread") }));
    QCOMPARE(f.requestCount("PATCH", "/api/bookmarks/" + marked.id.toUtf8() + "/"), 1);
    QVERIFY(!list->showLoadingError());
    QCOMPARE(list->links(newsList).size(), 1);
    QCOMPARE(list->links(newsList).constFirst().id, other.id);
}

void TestLinkCommands::deleteStoredCopy_data()
{
    QTest::addColumn<bool>("pushed"); // shown over its bookmark's page, else selected
    QTest::newRow("selected") << false;
    QTest::newRow("over its bookmark") << true;
}

// Deleted, the copy leaves; its bookmark's page it was shown over stays.
void TestLinkCommands::deleteStoredCopy()
{
    QFETCH(bool, pushed);
    AppFixture f({ .storedCopies = {} });
    const Link link = f.addBookmark(QStringLiteral("a"));
    QVERIFY(f.showWindow());
    ArchiveState *archive = f.state()->archiveState();
    const ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), link.id, true);
    // Stored through the store, as the share tool would, and picked up by a reload.
    {
        GroupStore store(f.storePath());
        store.append(
            ArchiveService::archiveLinksKey, copy.toJson(), copy.id, ArchiveService::recordOutline(copy.toJson()));
    }
    archive->refresh();
    QCOMPARE(archive->archiveLinks().size(), 1);
    if (pushed) {
        f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(link));
        f.navigation()->appendToDetailNavigationStack(DetailNavigationDestination::archiveLink(copy));
    } else {
        f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(copy));
    }

    f.window()->linkCommands()->deleteAction()->trigger();
    QVERIFY(archive->archiveLinks().isEmpty());
    QVERIFY(f.navigation()->detailNavigationStack().isEmpty());
    QCOMPARE(f.navigation()->selectedDetailDestination(),
        std::optional<DetailNavigationDestination>(
            pushed ? DetailNavigationDestination::link(link) : DetailNavigationDestination::empty()));
}

// A tag's bookmarks in the detail column: the row the user opened is the page on top, and the
// commands act on it, not on the tag highlighted in the list.
void TestLinkCommands::commandsActOnThePageShown()
{
    AppFixture f;
    const Link first = f.addBookmark(QStringLiteral("a"), false, { news.name });
    const Link second = f.addBookmark(QStringLiteral("b"), false, { news.name });
    QVERIFY(f.showWindow());
    ListState *list = f.state()->listState();
    QTRY_VERIFY(list->didLoad(ListType::all()) && !list->isLoading());
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::tag(news));
    auto *tagList = qobject_cast<ContentView *>(f.detailColumn()->rootPage());
    QVERIFY(tagList);
    QTRY_COMPARE(tagList->model()->rowCount(), 2);
    int row = 0;
    while (tagList->model()->linkAt(row)->id != second.id)
        ++row;
    QListView *rows = tagList->listView();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(tagList->model()->index(row)).center());
    QCOMPARE(f.detailColumn()->pushedPages().size(), 1);

    LinkCommands *commands = f.window()->linkCommands();
    QVERIFY(commands->copyAction()->isEnabled());
    commands->copyAction()->trigger();
    QCOMPARE(f.pasteboard->copied, QStringList { second.url });
    commands->editAction()->trigger();
    QCOMPARE(f.navigation()->presentedEditLink()->id, second.id);
    f.navigation()->setPresentedEditLink(std::nullopt);

    commands->deleteAction()->trigger();
    QTRY_VERIFY(f.navigation()->detailNavigationStack().isEmpty());
    QCOMPARE(f.requestCount("DELETE", "/api/bookmarks/" + second.id.toUtf8() + "/"), 1);
    QCOMPARE(f.requestCount("DELETE", "/api/bookmarks/" + first.id.toUtf8() + "/"), 0);
    QCOMPARE(f.navigation()->selectedDetailDestination(),
        std::optional<DetailNavigationDestination>(DetailNavigationDestination::tag(news)));
    QVERIFY(!commands->copyAction()->isEnabled());
}

void TestLinkCommands::refresh_data()
{
    QTest::addColumn<int>("which"); // none, all, unread
    QTest::addColumn<int>("listLoads");
    QTest::addColumn<int>("passes");
    QTest::newRow("nothing selected") << 0 << 0 << 0;
    QTest::newRow("all") << 1 << 1 << 0;
    // The unread list is refreshed by a new synchronisation pass, not by a list nobody sees.
    QTest::newRow("unread") << 2 << 0 << 1;
}

void TestLinkCommands::refresh()
{
    QFETCH(int, which);
    QFETCH(int, listLoads);
    QFETCH(int, passes);
    AppFixture f;
    QVERIFY(f.showWindow());
    const QList<std::optional<ListType>> types { std::nullopt, ListType::all(), ListType::downloaded() };
    f.navigation()->setSelectedListType(types[which]);
    QTRY_VERIFY(
        !f.state()->listState()->isLoading() && !f.state()->isLoadingUnread() && !f.state()->tagState()->isLoading());
    QTest::qWait(50);
    f.server.clearRequests();
    QSignalSpy passSpy(f.state(), &OverallAppState::syncTaskChanged);

    f.window()->refreshAction()->trigger();
    QTRY_COMPARE(f.requestCount("GET", "/api/tags/"), 1);
    QTest::qWait(100);
    int bookmarkLoads = 0;
    int unreadLoads = 0;
    for (const RecordedRequest &request : f.server.requestsTo("/api/bookmarks/")) {
        if (request.queryValue("q") == QLatin1String("!unread"))
            ++unreadLoads;
        else
            ++bookmarkLoads;
    }
    QCOMPARE(bookmarkLoads, listLoads);
    QCOMPARE(passSpy.count(), passes);
    QCOMPARE(unreadLoads, passes);
}

void TestLinkCommands::textFieldKeepsItsShortcut()
{
    AppFixture f;
    f.addBookmark(QStringLiteral("a"));
    QVERIFY(f.showWindow());
    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    ListState *list = f.state()->listState();
    QTRY_VERIFY(list->didLoad(ListType::all()) && !list->isLoading());
    const Link shown = list->links(ListType::all()).first();
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(shown));

    auto *content = qobject_cast<ContentView *>(f.contentColumn()->currentView());
    QVERIFY(content);
    QLineEdit *search = content->searchField();
    search->setText(QStringLiteral("two words"));
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());
    search->end(false);

    // In the field Ctrl+Backspace deletes a word; the bookmark stays.
    QTest::keyClick(search, Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(search->text(), QStringLiteral("two "));
    QTest::qWait(50);
    QCOMPARE(f.requestCount("DELETE", "/api/bookmarks/" + shown.id.toUtf8() + "/"), 0);
    QCOMPARE(f.navigation()->selectedDetailDestination(),
        std::optional<DetailNavigationDestination>(DetailNavigationDestination::link(shown)));
}

void TestLinkCommands::pageFieldKeepsItsShortcut_data()
{
    QTest::addColumn<bool>("onX11");
    QTest::newRow("offscreen") << false;
    QTest::newRow("X11") << true;
}

// A field of the shown page keeps Ctrl+Backspace too: it deletes a word there, never the bookmark.
// Under X11 the keys reach the page as they do on a desktop; offscreen they take another way.
void TestLinkCommands::pageFieldKeepsItsShortcut()
{
    QFETCH(bool, onX11);
    if (onX11)
        ORVEL_RUN_ON_X11(QProcessEnvironment());

    AppFixture f;
    f.addBookmark(QStringLiteral("form"));
    f.server.setPage("/pages/form",
        "<html><body style=\"margin:0\"><input id=\"field\" value=\"two words\" "
        "style=\"width:200px;height:40px\"></body></html>");
    QVERIFY(f.showWindow());
    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    ListState *list = f.state()->listState();
    QTRY_VERIFY(list->didLoad(ListType::all()) && !list->isLoading());
    const Link shown = list->links(ListType::all()).first();
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(shown));
    QWebEngineView *page = nullptr;
    QTRY_VERIFY((page = f.window()->findChild<QWebEngineView *>()) && page->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(page->url() == QUrl(shown.url) && !page->page()->isLoading(), 15000);

    const QPoint field = page->mapTo(f.window(), QPoint(190, 20));
    const auto evaluate = [page](const QString &script) {
        bool done = false;
        QVariant result;
        page->page()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        return QTest::qWaitFor([&] { return done; }, 5000) ? result : QVariant();
    };
    QTRY_VERIFY([&] {
        QTest::mouseClick(f.window()->windowHandle(), Qt::LeftButton, {}, field);
        return evaluate(QStringLiteral("document.activeElement.id === 'field'")).toBool();
    }());
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Backspace, Qt::ControlModifier);
    // The page has the key: the word goes from its field.
    QTRY_COMPARE(evaluate(QStringLiteral("document.getElementById('field').value")).toString(), QStringLiteral("two "));
    QCOMPARE(f.requestCount("DELETE", "/api/bookmarks/" + shown.id.toUtf8() + "/"), 0);
    QCOMPARE(f.navigation()->selectedDetailDestination(),
        std::optional<DetailNavigationDestination>(DetailNavigationDestination::link(shown)));
}

ORVEL_TEST_MAIN(TestLinkCommands)
#include "tst_linkcommands.moc"
