#include "AppFixture.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "X11Display.h"
#include "app/scenes/LinkAddScene.h"
#include "app/scenes/LinkEditScene.h"
#include "app/scenes/SceneWindow.h"
#include "app/scenes/SettingsScene.h"
#include "app/settings/SettingsView.h"
#include "appstate/AddState.h"
#include "appstate/EditState.h"
#include "list/ListState.h"
#include "navigation/DetailNavigationDestination.h"
#include "platform/GroupFolder.h"
#include "platform/SingleInstance.h"
#include "settings/SettingsState.h"
#include "tag/TagState.h"
#include "views/AlertPresenter.h"
#include "views/DataWebView.h"
#include "views/LinkEditView.h"
#include "views/PageRendering.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <xcb/xcb.h>

#include <memory>

using namespace orvel::test;

class TestOrvelApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsMainWindowAndStartsWork();
    void mainWindowFitsASmallScreen();
    void firstPageKeepsTheMainWindowsNativeWindow_data();
    void firstPageKeepsTheMainWindowsNativeWindow();
    void listsAndStoredCopiesShowWithoutOpenGL();
    void loggedOutStartOpensSettings();
    void settingsWindowWaitsForTheStoredSettings_data();
    void settingsWindowWaitsForTheStoredSettings();
    void routesShowOneWindowEach();
    void formWindowsShowTheWholeFormAndTheirTitles();
    void sceneWindowTakesItsContentsTitle();
    void editWindowFollowsPresentedBookmark();
    void shortcutsAndClosing();
    void settingsWindowBelongsToTheMainWindow();
    void windowDestroyedByTheDesktopOpensAgain_data();
    void windowDestroyedByTheDesktopOpensAgain();
    void settingsWindowShowsItsTallestTabWhole_data();
    void settingsWindowShowsItsTallestTabWhole();
    void secondaryWindowsBelongToTheMainWindowOnScreen_data();
    void secondaryWindowsBelongToTheMainWindowOnScreen();
    void alertBlocksOnlyItsOwnWindow_data();
    void alertBlocksOnlyItsOwnWindow();
    void firstStartAlertTakesTheKeyboard_data();
    void firstStartAlertTakesTheKeyboard();
    void alertGivesTheKeyboardToTheWindowComingUp();
    void alertKeptFromTheUserAnswersOnceTheKeyboardStays();
    void alertLeavesTheKeyboardWhereTheUserTypes_data();
    void alertLeavesTheKeyboardWhereTheUserTypes();
    void addWindowFitsItsFormAsItChanges();
    void formWindowsOpenWithTheKeyboardInTheirFirstField_data();
    void formWindowsOpenWithTheKeyboardInTheirFirstField();
    void switchingAutoSyncAsksBeforeDeletingCopies_data();
    void switchingAutoSyncAsksBeforeDeletingCopies();
    void closingAsksBeforeLosingTypedEntries_data();
    void closingAsksBeforeLosingTypedEntries();
    void closingWaitsForARunningSave();
    void quitQuestionGoesOnceTheEntriesAreSaved();
    void failedAddIsToldInTheAddWindow();
    void refusedBookmarkIsToldAsRefused_data();
    void refusedBookmarkIsToldAsRefused();
    void failedSaveAlertHasTheKeyboard_data();
    void failedSaveAlertHasTheKeyboard();
    void unusableServerAddressIsExplained_data();
    void unusableServerAddressIsExplained();
    void becomingActiveRestartsWork();
    void startReadsTheUnreadListOnce();
    void programStartsAndKeepsRunning();
    void laterStartBringsTheRunningProgramForward();
    void startDuringQuitRunsOnceTheProgramHasEnded();
    void programThatCannotListenKeepsNoOneWaiting();
    void programShowsWhyStoreCannotBeOpened();
};

void TestOrvelApp::showsMainWindowAndStartsWork()
{
    AppFixture f;
    const Link queued = f.addBookmark(QStringLiteral("queued"), true);
    f.state()->archiveState()->queuePendingMarkAsRead(queued.id);
    QSignalSpy passes(f.state(), &OverallAppState::syncTaskChanged);

    QVERIFY(f.showWindow());
    QCOMPARE(f.window()->windowTitle(), QStringLiteral("orvel"));

    // Coming on screen sends the queued mark-as-read and starts a synchronisation pass.
    QVERIFY(passes.count() >= 1);
    const QByteArray queuedPath = "/api/bookmarks/" + queued.id.toUtf8() + "/";
    // Becoming active as the window appears belongs to the same start (startReadsTheUnreadListOnce).
    QTRY_VERIFY(f.requestCount("PATCH", queuedPath) >= 1);
    QTRY_VERIFY(f.state()->archiveState()->pendingMarkAsReadIds().isEmpty());
    // Configured: no settings window.
    QTest::qWait(50);
    QVERIFY(!f.app->settingsScene()->window() || !f.app->settingsScene()->window()->isVisible());
}

// On a screen smaller than the window's usual 1200 by 760, the window and its frame fit the free
// area: its bottom, with the page's bar, the list's last rows and the status line, is in sight.
void TestOrvelApp::mainWindowFitsASmallScreen()
{
    AppFixture f;
    const QRect free = f.window()->screen()->availableGeometry();
    QVERIFY2(free.width() < 1200 || free.height() < 760, "the test screen is smaller than the window's usual size");

    QVERIFY(f.showWindow());
    QVERIFY2(free.contains(f.window()->frameGeometry()),
        qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                       .arg(f.window()->frameGeometry().x())
                       .arg(f.window()->frameGeometry().y())
                       .arg(f.window()->frameGeometry().width())
                       .arg(f.window()->frameGeometry().height())));
    // Not smaller than it need be.
    QVERIFY(f.window()->width() >= free.width() / 2 && f.window()->height() >= free.height() / 2);
}

namespace {

// The environment of a run under X11 on a display whose OpenGL is as the row says: Qt's own
// choice (GLX, in software on Xvfb), or none at all, as on some remote and virtual displays.
QProcessEnvironment openGLEnvironment(bool withOpenGL)
{
    QProcessEnvironment environment;
    if (!withOpenGL)
        environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    return environment;
}

// Waits until the web view's page holds the text, as the engine has it.
bool pageShows(QWebEngineView *view, const QString &text)
{
    const QPointer<QWebEngineView> guard(view);
    const auto found = std::make_shared<QString>();
    return QTest::qWaitFor(
        [&] {
            if (guard)
                guard->page()->toPlainText([found](const QString &value) { *found = value; });
            return found->contains(text);
        },
        20000);
}

}

void TestOrvelApp::firstPageKeepsTheMainWindowsNativeWindow_data()
{
    QTest::addColumn<bool>("withOpenGL");
    QTest::newRow("OpenGL") << true;
    QTest::newRow("no OpenGL") << false;
}

// The main window can show a page from its first show: the first page shown in a session keeps
// its native window. Re-created, the window would come up anew where the window manager puts it,
// drop the keys typed meanwhile, and leave New Link transient for a window that is gone.
// Offscreen, every window fits the web views: this runs under X11, where a window drawn through
// OpenGL has to be made for them from the start. Without OpenGL, the page shows all the same.
void TestOrvelApp::firstPageKeepsTheMainWindowsNativeWindow()
{
    QFETCH(bool, withOpenGL);
    ORVEL_RUN_ON_X11(openGLEnvironment(withOpenGL));

    AppFixture f;
    QVERIFY(f.showWindow());
    // The display is what the row says it is.
    if (withOpenGL && preparePageRendering() != PageRendering::openGL)
        QSKIP("the X server offers no OpenGL here");
    QCOMPARE(preparePageRendering(), withOpenGL ? PageRendering::openGL : PageRendering::software);
    f.app->addScene()->open();
    QVERIFY(QTest::qWaitForWindowExposed(f.app->addScene()->window()));
    const QPointer<QWindow> window = f.window()->windowHandle();
    const WId id = f.window()->winId();
    const QSurface::SurfaceType surface = window->surfaceType();

    const Link link = f.addBookmark(QStringLiteral("first"));
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::link(link));
    QWebEngineView *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = f.window()->findChild<QWebEngineView *>()) && view->isVisible(), 15000);
    // Shown: the engine has drawn the page, through the widget that makes a window change.
    QVERIFY(pageShows(view, QStringLiteral("first")));
    QCOMPARE(f.window()->windowHandle(), window.data());
    QCOMPARE(f.window()->winId(), id);
    QCOMPARE(window->surfaceType(), surface);
    QVERIFY(f.app->addScene()->window()->isVisible());
}

// On a display without OpenGL the program comes up with its lists, and a stored copy shows.
void TestOrvelApp::listsAndStoredCopiesShowWithoutOpenGL()
{
    ORVEL_RUN_ON_X11(openGLEnvironment(false));

    AppFixture f;
    f.addBookmark(QStringLiteral("listed"));
    QVERIFY(f.showWindow());
    QAbstractItemView *list = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((list = f.contentColumn()->currentView()->findChild<QAbstractItemView *>())
            && list->isVisible() && list->model()->rowCount() == 1,
        15000);

    // A copy where the reader looks for copies.
    const QString html = QStringLiteral("<html><body><p>stored words</p></body></html>");
    QVERIFY(QDir().mkpath(GroupFolder::archivesPath()));
    const QString path
        = QDir(GroupFolder::archivesPath())
              .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(html.toUtf8()) > 0);
    file.close();
    ArchiveLink copy = f.makeCopy(QStringLiteral("C1"), std::nullopt);
    copy.content = html;
    copy.dataURL = QUrl::fromLocalFile(path);
    f.navigation()->setSelectedDetailDestination(DetailNavigationDestination::archiveLink(copy));
    DataWebView *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = f.window()->findChild<DataWebView *>()) && view->isVisible(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading(), 20000);
    QCOMPARE(view->unavailableText(), QString());
    QVERIFY(pageShows(view->webView(), QStringLiteral("stored words")));
}

void TestOrvelApp::loggedOutStartOpensSettings()
{
    AppFixture f({ .loggedIn = false });
    QVERIFY(f.showWindow());

    // The sidebar asks for the settings window as it comes on screen.
    QTRY_VERIFY(f.app->settingsScene()->window() && f.app->settingsScene()->window()->isVisible());
    SceneWindow *settings = f.app->settingsScene()->window();
    QCOMPARE(settings->size(), QSize(SettingsScene::width, SettingsScene::height));
    QCOMPARE(settings->windowTitle(), QStringLiteral("Settings"));
    QVERIFY(qobject_cast<SettingsView *>(settings->content()));
    QVERIFY(f.navigation()->showsSettings());

    settings->close();
    QVERIFY(!f.navigation()->showsSettings());
}

void TestOrvelApp::settingsWindowWaitsForTheStoredSettings_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("configured") << true;
    QTest::newRow("not configured") << false;
}

void TestOrvelApp::settingsWindowWaitsForTheStoredSettings()
{
    QFETCH(bool, loggedIn);
    AppFixture f({ .loggedIn = loggedIn, .holdKeychain = true });
    QVERIFY(f.showWindow());

    // Until the keyring answers, every start would look logged out: no settings window yet.
    QTest::qWait(50);
    QVERIFY(!f.state()->settingsState()->didLoad());
    QVERIFY(!f.navigation()->showsSettings());

    f.keychain->setHoldBackgroundWork(false);
    f.keychain->releaseBackgroundWork();
    QTRY_VERIFY(f.state()->settingsState()->didLoad());
    QTRY_COMPARE(f.navigation()->showsSettings(), !loggedIn);
    QTest::qWait(50);
    QCOMPARE(f.navigation()->showsSettings(), !loggedIn);
}

void TestOrvelApp::routesShowOneWindowEach()
{
    AppFixture f;
    QVERIFY(f.showWindow());

    f.navigation()->setShowsAddView(true);
    QTRY_VERIFY(f.app->addScene()->window() && f.app->addScene()->window()->isVisible());
    SceneWindow *add = f.app->addScene()->window();

    // Asking again while it is open brings the same window back.
    f.navigation()->setShowsAddView(true);
    QTest::qWait(20);
    QCOMPARE(f.app->addScene()->window(), add);
    QVERIFY(add->isVisible());

    add->close();
    QVERIFY(!f.navigation()->showsAddView());
    f.navigation()->setShowsAddView(true);
    QTRY_VERIFY(add->isVisible());
    QCOMPARE(f.app->addScene()->window(), add);
}

namespace {

// The form fits its window: nothing to scroll, and the button at the bottom lies inside.
void verifyWholeFormShows(QWidget *window, const QString &buttonText)
{
    auto *scroll = window->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QTRY_VERIFY(scroll->widget()->height() <= scroll->viewport()->height());
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
    QPushButton *button = nullptr;
    for (QPushButton *candidate : window->findChildren<QPushButton *>()) {
        if ((candidate->text() == buttonText || candidate->accessibleName() == buttonText) && candidate->isVisible())
            button = candidate;
    }
    QVERIFY(button);
    const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
    QVERIFY(window->rect().contains(inWindow));
    QVERIFY(window->width() >= 400);
}

}

void TestOrvelApp::formWindowsShowTheWholeFormAndTheirTitles()
{
    AppFixture f;
    QVERIFY(f.showWindow());

    f.navigation()->setShowsAddView(true);
    QTRY_VERIFY(f.app->addScene()->window() && f.app->addScene()->window()->isVisible());
    SceneWindow *add = f.app->addScene()->window();
    QCOMPARE(add->windowTitle(), QStringLiteral("New Link"));
    verifyWholeFormShows(add, QStringLiteral("Add"));

    // The edit window: its title with the text and with the form.
    f.app->editScene()->open();
    SceneWindow *edit = f.app->editScene()->window();
    QCOMPARE(edit->windowTitle(), QStringLiteral("Edit Link"));
    f.navigation()->setPresentedEditLink(f.addBookmark(QStringLiteral("first")));
    QTRY_VERIFY(f.app->editScene()->showsForm());
    QCOMPARE(edit->windowTitle(), QStringLiteral("Edit Link"));
    verifyWholeFormShows(edit, QStringLiteral("Save"));
}

void TestOrvelApp::sceneWindowTakesItsContentsTitle()
{
    SceneWindow window;
    auto *first = new QLabel;
    first->setWindowTitle(QStringLiteral("First"));
    window.setContent(first);
    QCOMPARE(window.windowTitle(), QStringLiteral("First"));
    first->setWindowTitle(QStringLiteral("Renamed"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Renamed"));

    // A new content brings its own, also none; the old one no longer speaks for the window.
    window.setContent(new QLabel);
    QCOMPARE(window.windowTitle(), QString());
    first->setWindowTitle(QStringLiteral("Gone"));
    QCOMPARE(window.windowTitle(), QString());
}

void TestOrvelApp::editWindowFollowsPresentedBookmark()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    EditState *edit = f.app->editScene()->editState();

    // Opened with nothing presented (as a restored window would be).
    f.app->editScene()->open();
    SceneWindow *window = f.app->editScene()->window();
    QVERIFY(window->isVisible());
    auto *text = qobject_cast<QLabel *>(window->content());
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Edit Link 2"));

    const Link first = f.addBookmark(QStringLiteral("first"));
    const Link second = f.addBookmark(QStringLiteral("second"));
    f.navigation()->setPresentedEditLink(first);
    QTRY_VERIFY(f.app->editScene()->showsForm());
    QVERIFY(qobject_cast<LinkEditView *>(window->content()));
    QCOMPARE(edit->currentLink(), std::optional<Link>(first));

    // The window stays open and the next bookmark is loaded into it, not left showing the first.
    QWidget *form = window->content();
    f.navigation()->setPresentedEditLink(second);
    QTRY_COMPARE(edit->currentLink(), std::optional<Link>(second));
    QCOMPARE(window->content(), form);
    QCOMPARE(f.app->editScene()->window(), window);

    // Closing it takes the presented bookmark away.
    window->close();
    QCOMPARE(f.navigation()->presentedEditLink(), std::nullopt);
}

void TestOrvelApp::shortcutsAndClosing()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    QSignalSpy quit(f.app.get(), &OrvelApp::quitRequested);

    QCOMPARE(f.window()->settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    f.window()->settingsAction()->trigger();
    QTRY_VERIFY(f.app->settingsScene()->window() && f.app->settingsScene()->window()->isVisible());

    QCOMPARE(f.window()->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    f.window()->quitAction()->trigger();
    QCOMPARE(quit.count(), 1);

    // Closing the main window ends the program even while another window is open.
    f.window()->close();
    QCOMPARE(quit.count(), 2);
}

namespace {

QPushButton *buttonNamed(QWidget *window, const QString &text)
{
    for (QPushButton *candidate : window->findChildren<QPushButton *>()) {
        if ((candidate->text() == text || candidate->accessibleName() == text) && candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

// The window each window was transient for as it came on screen: the window system reads that then
// (X11's WM_TRANSIENT_FOR) and keeps it; Qt's transient parent may change afterwards.
class TransientParentsOnScreen final : public QObject
{
public:
    TransientParentsOnScreen() { qApp->installEventFilter(this); }
    QWindow *of(const QWidget *window) const { return m_parents.value(window->windowHandle()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *window = qobject_cast<QWindow *>(watched))
                m_parents.insert(window, window->transientParent());
        }
        return false;
    }

private:
    QHash<const QWindow *, QPointer<QWindow>> m_parents;
};

SceneWindow *openAddWindow(AppFixture &f)
{
    f.navigation()->setShowsAddView(true);
    if (!QTest::qWaitFor([&] { return f.app->addScene()->window() && f.app->addScene()->window()->isVisible(); }))
        return nullptr;
    return f.app->addScene()->window();
}

// The rows of a test run in New Link and in Edit Link, as openFormWindow() opens them.
void addFormWindowRows()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("New Link") << QStringLiteral("add");
    QTest::newRow("Edit Link") << QStringLiteral("edit");
}

// New Link (window "add") or Edit Link for the bookmark (window "edit"), on screen.
SceneWindow *openFormWindow(AppFixture &f, const QString &window, const Link &edited)
{
    if (window == QLatin1String("add"))
        return openAddWindow(f);
    f.navigation()->setPresentedEditLink(edited);
    if (!QTest::qWaitFor([&] {
            return f.app->editScene()->window() && f.app->editScene()->showsForm()
                && f.app->editScene()->window()->isVisible();
        }))
        return nullptr;
    return f.app->editScene()->window();
}

}

void TestOrvelApp::windowDestroyedByTheDesktopOpensAgain_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("Settings") << QStringLiteral("settings");
    QTest::newRow("New Link") << QStringLiteral("add");
    QTest::newRow("Edit Link") << QStringLiteral("edit");
}

// A window manager or a tool may destroy a window's X11 window outright instead of asking it to
// close. The window is closed then, and the command that opens it brings it back on screen.
void TestOrvelApp::windowDestroyedByTheDesktopOpensAgain()
{
    QFETCH(QString, window);
    ORVEL_RUN_ON_X11(openGLEnvironment(false));

    AppFixture f;
    const Link edited = f.addBookmark(QStringLiteral("edited"));
    QVERIFY(f.showWindow());
    const auto open = [&]() -> SceneWindow * {
        if (window == QLatin1String("settings")) {
            f.window()->settingsAction()->trigger();
            return f.app->settingsScene()->window();
        }
        return openFormWindow(f, window, edited);
    };
    QPointer<SceneWindow> scene;
    // What the navigation state says is open; the Settings command opens its window alone.
    const auto opened = [&] {
        if (window == QLatin1String("settings"))
            return scene && scene->isVisible();
        if (window == QLatin1String("add"))
            return f.navigation()->showsAddView();
        return f.navigation()->presentedEditLink().has_value();
    };
    scene = open();
    QVERIFY(scene);
    QVERIFY(QTest::qWaitForWindowExposed(scene));
    QVERIFY(opened());

    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11);
    xcb_destroy_window(x11->connection(), static_cast<xcb_window_t>(scene->winId()));
    xcb_flush(x11->connection());
    QTRY_VERIFY(!scene->isVisible());
    QVERIFY(!opened());

    QCOMPARE(open(), scene.data());
    QVERIFY(QTest::qWaitForWindowExposed(scene));
    QVERIFY(opened());
}

// At first start the settings window comes up over the main window, centred on it and wholly on
// screen, and it can be made larger than its first size.
void TestOrvelApp::settingsWindowBelongsToTheMainWindow()
{
    const TransientParentsOnScreen transientParents;
    AppFixture f({ .loggedIn = false });
    QVERIFY(f.showWindow());
    QTRY_VERIFY(f.app->settingsScene()->window() && f.app->settingsScene()->window()->isVisible());
    SceneWindow *settings = f.app->settingsScene()->window();
    QVERIFY(QTest::qWaitForWindowExposed(settings));

    QVERIFY(settings->windowHandle());
    QCOMPARE(transientParents.of(settings), f.window()->windowHandle());
    const QRect screen = settings->screen()->availableGeometry();
    QVERIFY2(screen.contains(settings->frameGeometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(settings->frameGeometry().x())
                       .arg(settings->frameGeometry().y())
                       .arg(settings->width())
                       .arg(settings->height())));
    const QPoint mainCentre = f.window()->frameGeometry().center();
    QVERIFY(screen.contains(mainCentre));
    QVERIFY(settings->frameGeometry().contains(mainCentre));

    // Not held at its first size: the user can give its contents more room.
    QVERIFY(settings->maximumSize().width() > SettingsScene::width);
    QVERIFY(settings->maximumSize().height() > SettingsScene::height);
    QVERIFY(settings->minimumSize().width() <= SettingsScene::width);
    settings->resize(SettingsScene::width + 100, SettingsScene::height + 80);
    QCOMPARE(settings->size(), QSize(SettingsScene::width + 100, SettingsScene::height + 80));
}

namespace {

// The settings window shows its Metadata tab whole: the download buttons are in sight without
// scrolling, and the window is on its screen.
void verifyMetadataTabShows(SceneWindow *window, SettingsView *view)
{
    view->tabs()->setCurrentIndex(1);
    auto *scroll = qobject_cast<QScrollArea *>(view->tabs()->currentWidget());
    QVERIFY(scroll);
    QTRY_VERIFY(view->retryAllFailedButton()->isVisible() && view->clearAllDownloadsButton()->isVisible());
    // Every layout has answered the change first: a page not laid out again yet would pass for one
    // that fits.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QVERIFY2(scroll->widget()->height() <= scroll->viewport()->height(),
        qPrintable(
            QStringLiteral("page %1 high in a window %2 high").arg(scroll->widget()->height()).arg(window->height())));
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    for (QPushButton *button : { view->retryAllFailedButton(), view->clearAllDownloadsButton() }) {
        const QRect inViewport(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        QVERIFY2(scroll->viewport()->rect().contains(inViewport), qPrintable(button->text()));
    }
    QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
}

}

void TestOrvelApp::settingsWindowShowsItsTallestTabWhole_data()
{
    QTest::addColumn<QString>("when");
    // Offline copies exist, some failed, as the window first comes up.
    QTest::newRow("copies at the start") << QStringLiteral("start");
    // The scraping service was set, and the copies' sections came, while the window was closed.
    QTest::newRow("sections came while closed") << QStringLiteral("closed");
    // The user types the scraping service's address: the sections come while the window is up.
    QTest::newRow("sections came while up") << QStringLiteral("up");
}

// With offline copies, the Metadata tab shows their status and the buttons that retry and clear
// them: the window is tall enough for that, its tallest tab, whenever it comes up and as the tab
// grows, so that Retry All Failed Downloads and Clear All Downloads are never below the fold.
void TestOrvelApp::settingsWindowShowsItsTallestTabWhole()
{
    QFETCH(QString, when);
    AppFixture::Options options;
    for (int i = 1; i <= 3; ++i) {
        // Records only: the copies' pages and files do not matter here.
        ArchiveLink copy;
        copy.id = QStringLiteral("C%1").arg(i);
        copy.title = QStringLiteral("Copy %1").arg(i);
        copy.dataURL = QUrl(QStringLiteral("about:blank"));
        copy.url = QStringLiteral("http://127.0.0.1:1/copy-%1").arg(i);
        copy.downloadFailed = true;
        copy.dateAdded = QDateTime(QDate(2024, 3, 1), QTime(9, i), Qt::UTC);
        options.storedCopies.append(copy);
    }
    AppFixture f(options);
    QVERIFY(f.showWindow());
    QTRY_COMPARE(f.state()->archiveState()->archiveLinks().size(), 3);
    SettingsState *settings = f.state()->settingsState();
    QVERIFY(waitForTask(settings->waitUntilLoaded()).succeeded());
    const QString tolvex = settings->metadataEndpoint();
    QVERIFY(!tolvex.isEmpty());
    if (when != QLatin1String("start"))
        settings->setMetadataEndpoint(QString());

    f.window()->settingsAction()->trigger();
    QTRY_VERIFY(f.app->settingsScene()->window() && f.app->settingsScene()->window()->isVisible());
    SceneWindow *window = f.app->settingsScene()->window();
    auto *view = qobject_cast<SettingsView *>(window->content());
    QVERIFY(view);
    if (when == QLatin1String("closed")) {
        window->close();
        settings->setMetadataEndpoint(tolvex);
        f.window()->settingsAction()->trigger();
        QTRY_VERIFY(window->isVisible());
    } else if (when == QLatin1String("up")) {
        view->tabs()->setCurrentIndex(1);
        QLineEdit *field = view->metadataEndpointField();
        QTRY_VERIFY(field->isVisible());
        field->setFocus();
        QTest::keyClicks(field, tolvex);
        QCOMPARE(settings->metadataEndpoint(), tolvex);
    }
    verifyMetadataTabShows(window, view);

    // A height the user gives it then stays while the counts change.
    const QSize users = window->size() - QSize(0, 60);
    window->resize(users);
    view->setSyncStatus(f.state()->unreadSyncStatus());
    QTest::qWait(50);
    QCOMPARE(window->size(), users);
}

void TestOrvelApp::secondaryWindowsBelongToTheMainWindowOnScreen_data()
{
    QTest::addColumn<QString>("scene");
    QTest::newRow("settings") << QStringLiteral("settings");
    QTest::newRow("add") << QStringLiteral("add");
    QTest::newRow("edit") << QStringLiteral("edit");
}

// Each secondary window is a dialog transient for the main window (what X11 hears of as
// WM_TRANSIENT_FOR, so that the window manager keeps it above the main window) and comes up
// centred on it; while the main window is minimised or hidden it has no parent and comes up
// centred on the screen.
void TestOrvelApp::secondaryWindowsBelongToTheMainWindowOnScreen()
{
    QFETCH(QString, scene);
    const TransientParentsOnScreen transientParents;
    AppFixture f;
    f.window()->resize(700, 450);
    f.window()->move(20, 30);
    QVERIFY(f.showWindow());
    const auto open = [&]() -> SceneWindow * {
        if (scene == QLatin1String("settings")) {
            f.app->settingsScene()->open();
            return f.app->settingsScene()->window();
        }
        if (scene == QLatin1String("add")) {
            f.app->addScene()->open();
            return f.app->addScene()->window();
        }
        f.app->editScene()->open();
        return f.app->editScene()->window();
    };
    // Within a frame's width: a window's frame is not known before it first comes up.
    const auto centredOn = [](const QRect &window, const QRect &area) {
        return (window.center() - area.center()).manhattanLength() <= 8;
    };

    SceneWindow *window = open();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowType(), Qt::Dialog);
    QCOMPARE(transientParents.of(window), f.window()->windowHandle());
    QVERIFY2(centredOn(window->frameGeometry(), f.window()->frameGeometry()),
        qPrintable(QStringLiteral("%1,%2").arg(window->x()).arg(window->y())));
    window->close();

    const QRect screen = f.window()->screen()->availableGeometry();
    for (const bool minimised : { true, false }) {
        if (minimised)
            f.window()->showMinimized();
        else
            f.window()->hide();
        window = open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowType(), Qt::Window);
        QVERIFY(!window->parentWidget());
        QVERIFY(!transientParents.of(window));
        QVERIFY2(centredOn(window->frameGeometry(), screen),
            qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                           .arg(window->x())
                           .arg(window->y())
                           .arg(window->width())
                           .arg(window->height())
                           .arg(screen.width())
                           .arg(screen.height())));
        window->close();
        f.window()->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    }

    // Back with the main window on screen, it belongs to it again.
    window = open();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(transientParents.of(window), f.window()->windowHandle());
}

namespace {

QLineEdit *firstField(QWidget *window)
{
    for (QLineEdit *field : window->findChildren<QLineEdit *>()) {
        if (field->isVisible() && field->isEnabled())
            return field;
    }
    return nullptr;
}

// Types into the window's focus widget as the window system hands over keys: a window that a
// modal window blocks takes none. Answers what the field then holds.
QString typedThroughWindow(QWidget *window, QLineEdit *field)
{
    field->setFocus();
    field->clear();
    for (const char key : { 'a', 'b', 'c' })
        QTest::keyClick(window->windowHandle(), key);
    return field->text();
}

QDialog *visibleDialogTitled(const QString &title)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window);
            dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

}

void TestOrvelApp::alertBlocksOnlyItsOwnWindow_data()
{
    // Windows by name: "main", "add", "edit", "settings"; "sheet" is the Edit Archive sheet, which
    // stands on the main window.
    QTest::addColumn<QStringList>("alertsOn");
    QTest::addColumn<QString>("typedIn");
    QTest::newRow("alert on the main window, typing in New Link") << QStringList { "main" } << "add";
    QTest::newRow("alert on New Link, typing in the main window") << QStringList { "add" } << "main";
    QTest::newRow("alert on Edit Link, typing in New Link") << QStringList { "edit" } << "add";
    QTest::newRow("alert on the settings, typing in Edit Link") << QStringList { "settings" } << "edit";
    QTest::newRow("Edit Archive sheet, typing in New Link") << QStringList { "sheet" } << "add";
    QTest::newRow("alerts on New Link and Edit Link, typing in the main window")
        << QStringList { "add", "edit" } << "main";
}

// A window-modal alert takes the keys and clicks of its own window only: the user goes on typing
// in every other window of the program, whichever window the alert belongs to.
void TestOrvelApp::alertBlocksOnlyItsOwnWindow()
{
    QFETCH(QStringList, alertsOn);
    QFETCH(QString, typedIn);
    AppFixture f;
    QVERIFY(f.showWindow());
    f.app->addScene()->open();
    f.app->settingsScene()->open();
    f.app->editScene()->open();
    f.navigation()->setPresentedEditLink(f.addBookmark(QStringLiteral("edited")));
    QTRY_VERIFY(f.app->editScene()->showsForm());
    const QHash<QString, QWidget *> windows { { QStringLiteral("main"), f.window() },
        { QStringLiteral("add"), f.app->addScene()->window() },
        { QStringLiteral("edit"), f.app->editScene()->window() },
        { QStringLiteral("settings"), f.app->settingsScene()->window() } };
    for (QWidget *window : windows)
        QVERIFY(QTest::qWaitForWindowExposed(window));

    QList<QPointer<QWidget>> alerts;
    for (const QString &name : alertsOn) {
        if (name == QLatin1String("sheet")) {
            f.navigation()->setPresentedEditArchiveLink(f.makeCopy(QStringLiteral("1"), std::nullopt));
            QTRY_VERIFY(visibleDialogTitled(QStringLiteral("Edit Archive")));
            alerts.append(visibleDialogTitled(QStringLiteral("Edit Archive")));
            continue;
        }
        defaultAlertPresenter().ask(
            windows.value(name), QStringLiteral("Discard?"), QString(), QStringLiteral("Discard"), {});
        QTRY_VERIFY(windows.value(name)->findChild<QMessageBox *>());
        alerts.append(windows.value(name)->findChild<QMessageBox *>());
    }
    for (const QPointer<QWidget> &alert : alerts)
        QVERIFY(QTest::qWaitForWindowExposed(alert));

    QWidget *window = windows.value(typedIn);
    QLineEdit *field = firstField(window);
    QVERIFY(field);
    QCOMPARE(typedThroughWindow(window, field), QStringLiteral("abc"));
    // The alert's own window waits for its answer.
    const QString blocked
        = alertsOn.constFirst() == QLatin1String("sheet") ? QStringLiteral("main") : alertsOn.constFirst();
    QLineEdit *blockedField = firstField(windows.value(blocked));
    QVERIFY(blockedField);
    QCOMPARE(typedThroughWindow(windows.value(blocked), blockedField), QString());

    for (const QPointer<QWidget> &alert : alerts)
        delete alert.data();
}

void TestOrvelApp::firstStartAlertTakesTheKeyboard_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Space") << Qt::Key_Space;
    QTest::newRow("Escape") << Qt::Key_Escape;
}

// At the first start the settings window comes up and both loads fail for want of a server: one
// "Networking Error" alert says why for both, and a key, with no click first, dismisses it.
void TestOrvelApp::firstStartAlertTakesTheKeyboard()
{
    QFETCH(Qt::Key, key);
    AppFixture f({ .loggedIn = false, .messageBoxes = true });
    QVERIFY(f.showWindow());
    QTRY_VERIFY(f.app->settingsScene()->window() && f.app->settingsScene()->window()->isVisible());
    QTRY_VERIFY(!f.state()->listState()->isLoading() && f.state()->listState()->showLoadingError());
    QTRY_VERIFY(!f.state()->tagState()->isLoading() && f.state()->tagState()->showLoadingError());
    QMessageBox *alert = nullptr;
    QTRY_VERIFY((alert = f.window()->findChild<QMessageBox *>()) && alert->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(alert));
    QCOMPARE(alert->text(), QStringLiteral("Networking Error"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(alert->defaultButton()));

    const QPointer<QMessageBox> guard(alert);
    QTest::keyClick(QGuiApplication::focusWindow(), key);
    QTRY_VERIFY(!guard || !guard->isVisible());
    QVERIFY(!f.state()->listState()->showLoadingError());
    QVERIFY(!f.state()->tagState()->showLoadingError());
    QTest::qWait(50);
    for (QMessageBox *box : f.window()->findChildren<QMessageBox *>())
        QVERIFY(!box->isVisible());
    // The keyboard goes to the window that asks for the server and the key, into the key.
    SceneWindow *settings = f.app->settingsScene()->window();
    QVERIFY(settings->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), settings);
    auto *view = qobject_cast<SettingsView *>(settings->content());
    QVERIFY(view);
    QTest::keyClick(QGuiApplication::focusWindow(), 'k');
    QCOMPARE(view->apiKeyField()->text(), QStringLiteral("k"));
}

// A window the program brings up is the keyboard's, though the window system has not activated it
// yet: an alert that comes up meanwhile over the main window gives the keyboard to that window,
// not to the main window, once answered. At the first start that is the settings window, which
// the user types the server's address and key into next.
void TestOrvelApp::alertGivesTheKeyboardToTheWindowComingUp()
{
    AppFixture f({ .messageBoxes = true });
    QVERIFY(f.showWindow());
    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));

    // Asked for, the settings window's activation comes after the alert is up.
    f.app->settingsScene()->open();
    SceneWindow *settings = f.app->settingsScene()->window();
    QVERIFY(settings->isVisible());
    QCOMPARE(QApplication::activeWindow(), f.window());
    defaultAlertPresenter().present(f.window(), QStringLiteral("test"), QStringLiteral("Networking Error"),
        QStringLiteral("Please try again."), QString(), {});
    QMessageBox *alert = f.window()->findChild<QMessageBox *>();
    QVERIFY(alert);
    QTRY_COMPARE(QApplication::activeWindow(), alert);

    const QPointer<QMessageBox> guard(alert);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    QTRY_VERIFY(!guard || !guard->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), settings);
    QTest::qWait(50);
    QCOMPARE(QApplication::activeWindow(), settings);
}

// A window manager that refuses to give the keyboard back to the window the user types in leaves
// it on the alert, which looks focused: after a moment the keys are the alert's, and answer it.
void TestOrvelApp::alertKeptFromTheUserAnswersOnceTheKeyboardStays()
{
    AppFixture f({ .messageBoxes = true });
    const Link edited = f.addBookmark(QStringLiteral("edited"));
    QVERIFY(f.showWindow());
    QTRY_VERIFY(f.state()->listState()->didLoad(ListType::all()) && !f.state()->listState()->isLoading());
    QTRY_VERIFY(!f.state()->tagState()->isLoading());
    SceneWindow *form = openFormWindow(f, QStringLiteral("edit"), edited);
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *title = form->findChild<QLineEdit *>(QStringLiteral("titleField"));
    QVERIFY(title);
    title->setFocus();
    title->clear();
    QTest::keyClick(QGuiApplication::focusWindow(), 'a');
    QCOMPARE(title->text(), QStringLiteral("a"));

    // The window system will not activate the form again (it warns of each request refused).
    form->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus);
    defaultAlertPresenter().present(f.window(), QStringLiteral("test"), QStringLiteral("Networking Error"),
        QStringLiteral("Please try again."), QString(), {});
    QMessageBox *alert = f.window()->findChild<QMessageBox *>();
    QVERIFY(alert);
    QTRY_COMPARE(QApplication::activeWindow(), alert);
    const QPointer<QMessageBox> guard(alert);
    // Space on the alert presses its button; in the form it is one more character of the title.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (!guard || !guard->isVisible())
                return true;
            if (QWindow *focus = QGuiApplication::focusWindow())
                QTest::keyClick(focus, Qt::Key_Space);
            return false;
        }(),
        15000);
    form->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    QCOMPARE(title->text().trimmed(), QStringLiteral("a"));
    // None reached the main window's list behind the alert.
    QCOMPARE(f.navigation()->selectedDetailDestination(), std::nullopt);
}

void TestOrvelApp::alertLeavesTheKeyboardWhereTheUserTypes_data()
{
    addFormWindowRows();
}

// An alert of the main window (a failed Refresh) that comes up while the user types in another
// window comes up without the keyboard: the typing goes on in that window, a Space does not answer
// the alert unseen, and no key reaches the bookmark list. Once the user goes to the main window
// (a click on it focuses it), the alert has the keyboard, and Escape answers it.
void TestOrvelApp::alertLeavesTheKeyboardWhereTheUserTypes()
{
    QFETCH(QString, window);
    AppFixture f({ .messageBoxes = true });
    const Link edited = f.addBookmark(QStringLiteral("edited"));
    f.addBookmark(QStringLiteral("two"));
    QVERIFY(f.showWindow());
    QTRY_VERIFY(f.state()->listState()->didLoad(ListType::all()) && !f.state()->listState()->isLoading());
    QTRY_VERIFY(!f.state()->tagState()->isLoading());
    SceneWindow *form = openFormWindow(f, window, edited);
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *title = form->findChild<QLineEdit *>(QStringLiteral("titleField"));
    QVERIFY(title);
    title->setFocus();
    title->clear();
    // Each key where the window system hands it: to the window that has the keyboard.
    const auto type = [](const QByteArray &keys) {
        for (const char key : keys) {
            QTest::keyClick(QGuiApplication::focusWindow(), key);
            QTest::qWait(10);
        }
    };
    type("one ");

    f.server.script("GET", "/api/tags/", ScriptedResponse::json(500, {}), true);
    f.window()->refresh();
    QMessageBox *alert = nullptr;
    QTRY_VERIFY((alert = f.window()->findChild<QMessageBox *>()) && alert->isVisible());
    const QPointer<QMessageBox> guard(alert);
    type("two ");
    QTRY_COMPARE(QApplication::activeWindow(), form);
    type("three");
    QCOMPARE(title->text(), QStringLiteral("one two three"));
    QVERIFY(guard && guard->isVisible());
    QCOMPARE(f.navigation()->selectedDetailDestination(), std::nullopt);

    f.window()->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), alert);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    QTRY_VERIFY(!guard || !guard->isVisible());
    QCOMPARE(title->text(), QStringLiteral("one two three"));
}

// The add window fits its form as that changes: favourite tags that come while it is open make it
// grow, within the screen, so that "Add" stays in sight without scrolling; room that the form no
// longer needs (the favourites went, a message went) goes, so that no blank room stays below "Add"
// after a few adds. A size the user gave the window is the least it keeps.
void TestOrvelApp::addWindowFitsItsFormAsItChanges()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    SceneWindow *add = openAddWindow(f);
    QVERIFY(add);
    verifyWholeFormShows(add, QStringLiteral("Add"));
    const QSize first = add->size();
    TagState *tags = f.state()->tagState();
    const auto favourites = [tags](bool on) {
        for (int i = 1; i <= 14; ++i) {
            const Tag tag { QStringLiteral("favourite-topic-%1").arg(i), std::nullopt };
            on ? tags->addFavorite(tag) : tags->removeFavorite(tag);
        }
    };

    favourites(true);
    QTRY_COMPARE(add->findChildren<QWidget *>(QStringLiteral("favoriteButton")).size(), 14);
    QTRY_VERIFY(add->height() > first.height());
    verifyWholeFormShows(add, QStringLiteral("Add"));
    QVERIFY(add->screen()->availableGeometry().contains(add->frameGeometry()));
    favourites(false);
    QTRY_COMPARE(add->size(), first);
    verifyWholeFormShows(add, QStringLiteral("Add"));

    // Made taller and wider by the user: it keeps that size as the form grows and shrinks.
    const QSize users = first + QSize(60, 150);
    add->resize(users);
    favourites(true);
    QTRY_COMPARE(add->findChildren<QWidget *>(QStringLiteral("favoriteButton")).size(), 14);
    QTRY_VERIFY(add->height() >= users.height());
    favourites(false);
    QTRY_COMPARE(add->findChildren<QWidget *>(QStringLiteral("favoriteButton")).size(), 0);
    QTest::qWait(50);
    QCOMPARE(add->size(), users);
}

void TestOrvelApp::formWindowsOpenWithTheKeyboardInTheirFirstField_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("option"); // the switch that has the focus when the window closes
    QTest::newRow("New Link") << QStringLiteral("add") << QStringLiteral("markAsUnread");
    QTest::newRow("Edit Link") << QStringLiteral("edit") << QStringLiteral("unreadSwitch");
}

// A form window closed while one of its switches had the focus opens again (New Link as Ctrl+N
// opens it, Edit Link for another bookmark) with the focus in its first field, the URL: what the
// user types lands there, and a Space does not switch an option out of sight.
void TestOrvelApp::formWindowsOpenWithTheKeyboardInTheirFirstField()
{
    QFETCH(QString, window);
    QFETCH(QString, option);
    AppFixture f;
    QVERIFY(f.showWindow());
    const bool add = window == QLatin1String("add");
    const Link first = f.addBookmark(QStringLiteral("first"));
    const Link second = f.addBookmark(QStringLiteral("second"));
    const auto open = [&](const Link &bookmark) -> SceneWindow * {
        if (add)
            f.window()->newLinkAction()->trigger();
        return openFormWindow(f, window, bookmark);
    };

    SceneWindow *form = open(first);
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *url = form->findChild<QLineEdit *>(QStringLiteral("urlField"));
    auto *switched = form->findChild<QCheckBox *>(option);
    QVERIFY(url);
    QVERIFY(switched);
    QCOMPARE(QApplication::focusWidget(), url);
    switched->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), switched);
    form->close();

    QCOMPARE(open(second), form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    const QString before = url->text();
    QTRY_COMPARE(QApplication::focusWidget(), url);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" typed"));
    QCOMPARE(url->text(), before + QStringLiteral(" typed"));
    QVERIFY(!switched->isChecked());
    if (add)
        QVERIFY(!f.state()->addState()->markAsUnread());
    else
        QVERIFY(!f.app->editScene()->editState()->unread());
}

void TestOrvelApp::switchingAutoSyncAsksBeforeDeletingCopies_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("question");

    QTest::newRow("three copies, declined") << 3 << false << QStringLiteral("Delete 3 offline copies?");
    QTest::newRow("three copies, accepted") << 3 << true << QStringLiteral("Delete 3 offline copies?");
    QTest::newRow("one copy, accepted") << 1 << true << QStringLiteral("Delete 1 offline copy?");
    QTest::newRow("no copies") << 0 << true << QString();
}

// Switching automatic sync deletes every offline copy: the user is asked first, and declining
// leaves the switch, the setting and the copies as they were.
void TestOrvelApp::switchingAutoSyncAsksBeforeDeletingCopies()
{
    QFETCH(int, copies);
    QFETCH(bool, accept);
    QFETCH(QString, question);

    AppFixture::Options options;
    for (int i = 1; i <= copies; ++i) {
        // Records only: the copies' pages and files do not matter here.
        ArchiveLink copy;
        copy.id = QStringLiteral("C%1").arg(i);
        copy.title = QStringLiteral("Copy %1").arg(i);
        copy.dataURL = QUrl(QStringLiteral("about:blank"));
        copy.url = QStringLiteral("http://127.0.0.1:1/copy-%1").arg(i);
        copy.downloadFailed = true;
        copy.dateAdded = QDateTime(QDate(2024, 3, 1), QTime(9, i), Qt::UTC);
        options.storedCopies.append(copy);
    }
    AppFixture f(options);
    QVERIFY(f.showWindow());
    QCOMPARE(f.state()->archiveState()->archiveLinks().size(), copies);
    f.window()->settingsAction()->trigger();
    QTRY_VERIFY(f.app->settingsScene()->window() && f.app->settingsScene()->window()->isVisible());
    auto *view = qobject_cast<SettingsView *>(f.app->settingsScene()->window()->content());
    QVERIFY(view);
    view->tabs()->setCurrentIndex(1);
    QCheckBox *toggle = view->autoSyncToggle();
    QTRY_VERIFY(toggle->isVisible());
    QVERIFY(!toggle->isChecked());

    // On the box, where the pointer takes it.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->height() / 2, toggle->height() / 2));
    if (question.isEmpty()) {
        QVERIFY(f.alerts.questions.isEmpty());
        QVERIFY(f.state()->settingsState()->autoSyncUnread());
        QVERIFY(toggle->isChecked());
        return;
    }
    QCOMPARE(f.alerts.questions.size(), 1);
    QCOMPARE(f.alerts.questions.constFirst().title, question);
    QCOMPARE(f.alerts.questions.constFirst().actionText, QStringLiteral("Delete"));
    // Nothing has happened yet, and the switch says so.
    QVERIFY(!toggle->isChecked());
    QVERIFY(!f.state()->settingsState()->autoSyncUnread());
    QCOMPARE(f.state()->archiveState()->archiveLinks().size(), copies);

    f.alerts.answer(accept);
    QCOMPARE(toggle->isChecked(), accept);
    QCOMPARE(f.state()->settingsState()->autoSyncUnread(), accept);
    QCOMPARE(f.keychain->stored(QStringLiteral("autoSyncUnread")),
        std::optional(accept ? QStringLiteral("true") : QStringLiteral("false")));
    QTRY_COMPARE(f.state()->archiveState()->archiveLinks().size(), accept ? 0 : copies);
    QTRY_COMPARE(view->totalValue()->text(), QString::number(accept ? 0 : copies));
}

void TestOrvelApp::closingAsksBeforeLosingTypedEntries_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("types");
    QTest::addColumn<bool>("quitCommand");

    QTest::newRow("add window with typing") << QStringLiteral("add") << true << false;
    QTest::newRow("add window with typing, Quit") << QStringLiteral("add") << true << true;
    QTest::newRow("add window untouched") << QStringLiteral("add") << false << false;
    QTest::newRow("edit window with typing") << QStringLiteral("edit") << true << false;
    QTest::newRow("edit window untouched") << QStringLiteral("edit") << false << false;
}

// Closing the main window (or quitting) ends the program: what was typed in an open add or edit
// window is asked about first; declining keeps everything open with the entries.
void TestOrvelApp::closingAsksBeforeLosingTypedEntries()
{
    QFETCH(QString, window);
    QFETCH(bool, types);
    QFETCH(bool, quitCommand);

    AppFixture f;
    QVERIFY(f.showWindow());
    QSignalSpy quit(f.app.get(), &OrvelApp::quitRequested);
    SceneWindow *form = nullptr;
    if (window == QLatin1String("add")) {
        form = openAddWindow(f);
    } else {
        f.navigation()->setPresentedEditLink(f.addBookmark(QStringLiteral("first")));
        QTRY_VERIFY(f.app->editScene()->window() && f.app->editScene()->showsForm());
        form = f.app->editScene()->window();
    }
    QVERIFY(form);
    auto *title = form->findChild<QLineEdit *>(QStringLiteral("titleField"));
    QVERIFY(title);
    if (types) {
        title->setFocus();
        QTest::keyClicks(title, QStringLiteral(" typed"));
    }
    const QString typed = title->text();
    const auto closeMain = [&] {
        if (quitCommand)
            f.window()->quitAction()->trigger();
        else
            f.window()->close();
    };

    closeMain();
    if (!types) {
        QVERIFY(f.alerts.questions.isEmpty());
        QCOMPARE(quit.count(), 1);
        return;
    }
    QCOMPARE(f.alerts.questions.size(), 1);
    QVERIFY2(f.alerts.questions.constFirst().title.contains(form->windowTitle()),
        qPrintable(f.alerts.questions.constFirst().title));
    QCOMPARE(quit.count(), 0);
    QVERIFY(f.window()->isVisible());

    f.alerts.answer(false);
    QCOMPARE(quit.count(), 0);
    QVERIFY(f.window()->isVisible());
    QVERIFY(form->isVisible());
    QCOMPARE(title->text(), typed);

    closeMain();
    QCOMPARE(f.alerts.questions.size(), 1);
    f.alerts.answer(true);
    QCOMPARE(quit.count(), 1);
}

// A save that is running when the main window closes is waited for: its bookmark is not lost.
void TestOrvelApp::closingWaitsForARunningSave()
{
    AppFixture f;
    f.server.script("POST", "/api/bookmarks/", ScriptedResponse::holdUntilReleased());
    QVERIFY(f.showWindow());
    QSignalSpy quit(f.app.get(), &OrvelApp::quitRequested);
    SceneWindow *add = openAddWindow(f);
    QVERIFY(add);
    auto *url = add->findChild<QLineEdit *>(QStringLiteral("urlField"));
    QVERIFY(url);
    url->setFocus();
    url->selectAll();
    QTest::keyClicks(url, f.pageUrl(QStringLiteral("saved")).toString());
    QPushButton *addButton = buttonNamed(add, QStringLiteral("Add"));
    QVERIFY(addButton);
    QTRY_VERIFY_WITH_TIMEOUT(addButton->isEnabled(), 15000);
    // The first list load has ended: the list state takes no add while it loads.
    QTRY_VERIFY(f.state()->listState()->didLoad(ListType::all()) && !f.state()->listState()->isLoading());
    QTest::mouseClick(addButton, Qt::LeftButton);
    QTRY_COMPARE(f.server.heldCount(), 1);

    f.window()->close();
    QVERIFY(f.window()->isVisible());
    QVERIFY(f.alerts.questions.isEmpty());
    QCOMPARE(quit.count(), 0);

    f.server.releaseHeld();
    QTRY_COMPARE(quit.count(), 1);
    QVERIFY(f.alerts.questions.isEmpty());
    QCOMPARE(f.requestCount("POST", "/api/bookmarks/"), 1);
}

// Asked whether to discard New Link's entries on quitting, the user saves them instead: the question
// goes away (it would discard nothing now) and the program stays; quitting then asks nothing.
void TestOrvelApp::quitQuestionGoesOnceTheEntriesAreSaved()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    QTRY_VERIFY(f.state()->listState()->didLoad(ListType::all()) && !f.state()->listState()->isLoading());
    QSignalSpy quit(f.app.get(), &OrvelApp::quitRequested);
    SceneWindow *add = openAddWindow(f);
    QVERIFY(add);
    auto *url = add->findChild<QLineEdit *>(QStringLiteral("urlField"));
    QVERIFY(url);
    url->setFocus();
    QTest::keyClicks(url, f.pageUrl(QStringLiteral("saved")).toString());
    QPushButton *addButton = buttonNamed(add, QStringLiteral("Add"));
    QVERIFY(addButton);
    QTRY_VERIFY_WITH_TIMEOUT(addButton->isEnabled(), 15000);

    f.window()->quitAction()->trigger();
    QCOMPARE(f.alerts.questions.size(), 1);
    QTest::mouseClick(addButton, Qt::LeftButton);
    QTRY_COMPARE(f.requestCount("POST", "/api/bookmarks/"), 1);
    QTRY_VERIFY(f.alerts.questions.isEmpty());
    QCOMPARE(f.alerts.withdrawn, 1);
    QCOMPARE(quit.count(), 0);
    QVERIFY(f.window()->isVisible());

    f.window()->quitAction()->trigger();
    QVERIFY(f.alerts.questions.isEmpty());
    QCOMPARE(quit.count(), 1);
}

// A failed add is told over the add form, not by bringing the main window up over it.
void TestOrvelApp::failedAddIsToldInTheAddWindow()
{
    AppFixture f;
    f.server.script("POST", "/api/bookmarks/", ScriptedResponse::json(500, QJsonObject()));
    QVERIFY(f.showWindow());
    SceneWindow *add = openAddWindow(f);
    QVERIFY(add);
    auto *url = add->findChild<QLineEdit *>(QStringLiteral("urlField"));
    url->setFocus();
    url->selectAll();
    QTest::keyClicks(url, f.pageUrl(QStringLiteral("refused")).toString());
    QPushButton *addButton = buttonNamed(add, QStringLiteral("Add"));
    QTRY_VERIFY_WITH_TIMEOUT(addButton->isEnabled(), 15000);
    QTRY_VERIFY(f.state()->listState()->didLoad(ListType::all()) && !f.state()->listState()->isLoading());
    QTest::mouseClick(addButton, Qt::LeftButton);

    QTRY_COMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.requestCount("POST", "/api/bookmarks/"), 1);
    QCOMPARE(f.alerts.alerts.constFirst().title, QStringLiteral("Networking Error"));
    QVERIFY(f.alerts.alerts.constFirst().parent);
    QCOMPARE(f.alerts.alerts.constFirst().parent->window(), add);
    // The entries stay for another try.
    QVERIFY(add->isVisible());
    QVERIFY(!url->text().isEmpty());

    // Other list failures still belong to the main window.
    f.alerts.dismissAll();
    add->close();
    f.state()->listState()->setShowLoadingError(true);
    QTRY_COMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.constFirst().parent->window(), f.window());
}

void TestOrvelApp::refusedBookmarkIsToldAsRefused_data()
{
    addFormWindowRows();
}

// A URL our check takes but the server refuses (a host without a dot) is told as the server's
// refusal, with its reason, not as a networking error to try again; the form keeps the entries.
void TestOrvelApp::refusedBookmarkIsToldAsRefused()
{
    QFETCH(QString, window);
    AppFixture f;
    const Link stored = f.addBookmark(QStringLiteral("stored"));
    QVERIFY(f.showWindow());
    QTRY_VERIFY(f.state()->listState()->didLoad(ListType::all()) && !f.state()->listState()->isLoading());
    f.alerts.dismissAll();
    SceneWindow *form = openFormWindow(f, window, stored);
    QVERIFY(form);
    auto *url = form->findChild<QLineEdit *>(QStringLiteral("urlField"));
    url->setFocus();
    url->selectAll();
    const QString intranet = QStringLiteral("http://intranet/wiki");
    QTest::keyClicks(url, intranet);
    auto *save = form->findChild<QPushButton *>(
        window == QLatin1String("add") ? QStringLiteral("addButton") : QStringLiteral("saveButton"));
    QVERIFY(save);
    QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled() && !f.state()->listState()->isLoading(), 15000);
    QTest::mouseClick(save, Qt::LeftButton);

    QTRY_COMPARE(f.alerts.alerts.size(), 1);
    const RecordingAlerts::Alert alert = f.alerts.alerts.constFirst();
    QCOMPARE(alert.title, QStringLiteral("Server Refused the Bookmark"));
    QCOMPARE(alert.text, QStringLiteral("Correct what it names and try again."));
    QCOMPARE(alert.reason, QStringLiteral("Enter a valid URL."));
    // Told over the form whose save failed, not over the main window under it.
    QVERIFY(alert.parent);
    QCOMPARE(alert.parent->window(), form);
    QVERIFY(form->isVisible());
    QCOMPARE(url->text(), intranet);
    QCOMPARE(f.server.bookmarks().size(), 1);
    QCOMPARE(f.server.bookmarks().constFirst().value(QLatin1String("url")).toString(), stored.url);

    // Dismissed, the next failure of another kind is a networking error again.
    f.alerts.dismissAll();
    QVERIFY(!f.state()->listState()->loadingErrorIsRefusal());
    f.server.script("GET", "/api/bookmarks/", ScriptedResponse::json(500, {}));
    QVERIFY(orvel::test::waitForTask(f.state()->listState()->loadSearch(ListType::all())).succeeded());
    QTRY_COMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.constFirst().title, QStringLiteral("Networking Error"));
}

void TestOrvelApp::failedSaveAlertHasTheKeyboard_data()
{
    addFormWindowRows();
    QTest::newRow("Edit Archive") << QStringLiteral("sheet");
}

// The alert of a failed save stands over the form that saved, with the keyboard: Return answers
// it, and the form has the keyboard again.
void TestOrvelApp::failedSaveAlertHasTheKeyboard()
{
    QFETCH(QString, window);
    AppFixture f({ .messageBoxes = true });
    const Link stored = f.addBookmark(QStringLiteral("stored"));
    QVERIFY(f.showWindow());
    QTRY_VERIFY(f.state()->listState()->didLoad(ListType::all()) && !f.state()->listState()->isLoading());
    QWidget *form = nullptr;
    if (window == QLatin1String("sheet")) {
        f.navigation()->setPresentedEditArchiveLink(f.makeCopy(QStringLiteral("1"), stored.id));
        QTRY_VERIFY((form = visibleDialogTitled(QStringLiteral("Edit Archive"))));
    } else {
        form = openFormWindow(f, window, stored);
    }
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *url = form->findChild<QLineEdit *>(QStringLiteral("urlField"));
    url->setFocus();
    url->selectAll();
    QTest::keyClicks(url, QStringLiteral("http://intranet/wiki"));
    auto *save = form->findChild<QPushButton *>(
        window == QLatin1String("add") ? QStringLiteral("addButton") : QStringLiteral("saveButton"));
    QVERIFY(save);
    QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled() && !f.state()->listState()->isLoading(), 15000);
    QTest::mouseClick(save, Qt::LeftButton);

    QMessageBox *alert = nullptr;
    QTRY_VERIFY((alert = form->findChild<QMessageBox *>()) && alert->isVisible());
    QCOMPARE(alert->text(), QStringLiteral("Server Refused the Bookmark"));
    QTRY_COMPARE(QApplication::activeWindow(), alert);
    const QPointer<QMessageBox> guard(alert);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    QTRY_VERIFY(!guard || !guard->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), form);
    QCOMPARE(url->text(), QStringLiteral("http://intranet/wiki"));
}

void TestOrvelApp::unusableServerAddressIsExplained_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("byRefresh"); // else at the first start
    QTest::addColumn<QString>("reason");
    const QString missing = QStringLiteral("No server address is set.");
    const QString noScheme = QStringLiteral("The server address must start with http:// or https://");
    QTest::newRow("none, first start") << QString() << false << missing;
    QTest::newRow("none, refresh") << QString() << true << missing;
    QTest::newRow("no scheme, first start") << QStringLiteral("links.example.org") << false << noScheme;
    QTest::newRow("no scheme, refresh") << QStringLiteral("links.example.org") << true << noScheme;
}

// Without a server address the user is told so, and where to enter one: in the alerts of the
// first start as after Refresh.
void TestOrvelApp::unusableServerAddressIsExplained()
{
    QFETCH(QString, endpoint);
    QFETCH(bool, byRefresh);
    QFETCH(QString, reason);
    AppFixture f({ .loggedIn = byRefresh });
    if (!byRefresh) {
        f.keychain->setEndpoint(endpoint);
        f.keychain->setSecret(f.server.token());
    }
    QVERIFY(f.showWindow());
    if (byRefresh) {
        QTRY_VERIFY(f.state()->listState()->didLoad(ListType::all()) && !f.state()->listState()->isLoading());
        f.alerts.dismissAll();
        f.keychain->setEndpoint(endpoint);
        f.window()->refreshAction()->trigger();
    }

    const auto listAlert = [&f]() -> std::optional<RecordingAlerts::Alert> {
        for (const RecordingAlerts::Alert &alert : std::as_const(f.alerts.alerts)) {
            if (alert.source == QLatin1String("list"))
                return alert;
        }
        return std::nullopt;
    };
    QTRY_VERIFY(listAlert());
    const QString shown = listAlert()->reason;
    QVERIFY2(shown.startsWith(reason), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("in Orvel under File \u203A Settings\u2026, Account tab, API Endpoint.")),
        qPrintable(shown));
    // The place named is where the address is entered.
    QCOMPARE(f.window()->settingsAction()->text(), QStringLiteral("Settings\u2026"));
    const auto *menu = qobject_cast<const QMenu *>(f.window()->settingsAction()->parent());
    QVERIFY(menu);
    QCOMPARE(menu->title().remove(QLatin1Char('&')), QStringLiteral("File"));
}

// Orvel becoming the active application again restarts its work: the queued mark-as-read
// requests are sent and a synchronisation pass starts.
void TestOrvelApp::becomingActiveRestartsWork()
{
    AppFixture f;
    QVERIFY(f.showWindow());
    QTRY_VERIFY(f.state()->archiveState()->pendingMarkAsReadIds().isEmpty());
    const Link queued = f.addBookmark(QStringLiteral("queued"), true);
    f.state()->archiveState()->queuePendingMarkAsRead(queued.id);
    const QByteArray queuedPath = "/api/bookmarks/" + queued.id.toUtf8() + "/";
    QCOMPARE(f.requestCount("PATCH", queuedPath), 0);
    QSignalSpy passes(f.state(), &OverallAppState::syncTaskChanged);

    // As the desktop reports it when the user switches away and back.
    const auto becomes = [](Qt::ApplicationState state) { Q_EMIT qApp->applicationStateChanged(state); };
    becomes(Qt::ApplicationInactive);
    QCOMPARE(passes.count(), 0);
    QCOMPARE(f.requestCount("PATCH", queuedPath), 0);

    becomes(Qt::ApplicationActive);
    QVERIFY(passes.count() >= 1);
    QTRY_COMPARE(f.requestCount("PATCH", queuedPath), 1);
    QTRY_VERIFY(f.state()->archiveState()->pendingMarkAsReadIds().isEmpty());

    // A closed main window starts nothing when the application comes back.
    f.window()->hide();
    f.state()->archiveState()->queuePendingMarkAsRead(queued.id);
    const int passesBefore = passes.count();
    becomes(Qt::ApplicationInactive);
    becomes(Qt::ApplicationActive);
    QCOMPARE(passes.count(), passesBefore);
    QCOMPARE(f.state()->archiveState()->pendingMarkAsReadIds(), QStringList { queued.id });
}

// A start reads the unread bookmarks once, and its pass downloads each of them once: the desktop
// giving the window focus once it is on screen (here after the first read has ended) belongs to
// the same start. Switching away and back is a new one.
void TestOrvelApp::startReadsTheUnreadListOnce()
{
    AppFixture::Options options;
    options.autoSync = true;
    AppFixture f(options);
    for (const QString &name : { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }) {
        const Link link = f.addBookmark(name, true);
        f.server.setReadableResult(link.url, QJsonObject { { QStringLiteral("content"), QStringLiteral("<p>x</p>") } });
    }
    const auto unreadLoads = [&f] {
        int count = 0;
        for (const RecordedRequest &request : f.server.requestsTo("/api/bookmarks/"))
            count += request.method == "GET" && request.queryValue("q") == QLatin1String("!unread");
        return count;
    };
    QSignalSpy passes(f.state(), &OverallAppState::syncTaskChanged);

    QVERIFY(f.showWindow());
    QTRY_VERIFY(unreadLoads() == 1 && !f.state()->isLoadingUnread());
    const qsizetype passesOfTheStart = passes.count();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(passes.count(), passesOfTheStart);
    QTRY_COMPARE(f.state()->archiveState()->downloadedCount(), 3);
    QTRY_VERIFY(!f.state()->archiveState()->isSyncing());
    QCOMPARE(unreadLoads(), 1);
    QCOMPARE(f.server.requestsTo("/api/readable").size(), 3);

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(passes.count(), passesOfTheStart + 1);
    QTRY_COMPARE(unreadLoads(), 2);
}

namespace {

// The program's environment without a session bus: the Secret Service then fails at once instead
// of being started or prompting.
QProcessEnvironment programEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

}

// The real program, as a user starts it: it must come up and stay up until asked to quit.
void TestOrvelApp::programStartsAndKeepsRunning()
{
    QProcess orvel;
    orvel.setProcessEnvironment(programEnvironment());
    orvel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    orvel.start(QStringLiteral(ORVEL_BINARY), {});
    QVERIFY(orvel.waitForStarted(10000));
    QVERIFY2(!orvel.waitForFinished(3000), "orvel exited on its own");
    orvel.terminate();
    QVERIFY(orvel.waitForFinished(10000));
}

// A user who starts the program again while it runs gets the running one: the later start ends at
// once with success, and the program on screen is brought forward, restored when minimised. A
// program on another data folder is a program of its own.
void TestOrvelApp::laterStartBringsTheRunningProgramForward()
{
    {
        // This process is the running program.
        AppFixture f;
        SingleInstance instance(GroupFolder::path());
        QVERIFY(instance.claim());
        f.app->answerLaterStarts(instance);
        QVERIFY(f.showWindow());
        f.window()->showMinimized();
        QTRY_VERIFY(f.window()->isMinimized());

        QProcess later;
        later.setProcessEnvironment(programEnvironment());
        later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        later.start(QStringLiteral(ORVEL_BINARY), {});
        QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 60000);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        QTRY_VERIFY(!f.window()->isMinimized());
        QVERIFY(f.window()->isVisible());
        QTRY_VERIFY(f.window()->isActiveWindow());
    }

    // Started together, whichever comes second defers to the other.
    QProcess first;
    QProcess second;
    for (QProcess *orvel : { &first, &second }) {
        orvel->setProcessEnvironment(programEnvironment());
        orvel->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        orvel->start(QStringLiteral(ORVEL_BINARY), {});
    }
    QVERIFY(first.waitForStarted(10000) && second.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning, 60000);
    QProcess &ended = first.state() == QProcess::NotRunning ? first : second;
    QProcess &running = &ended == &first ? second : first;
    QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ended.exitCode(), 0);
    QVERIFY2(!running.waitForFinished(2000), "the running program ended as well");

    QTemporaryDir otherData;
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), otherData.path());
    QProcess elsewhere;
    elsewhere.setProcessEnvironment(environment);
    elsewhere.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    elsewhere.start(QStringLiteral(ORVEL_BINARY), {});
    QVERIFY(elsewhere.waitForStarted(10000));
    QVERIFY2(!elsewhere.waitForFinished(3000), "orvel on another data folder ended");

    for (QProcess *orvel : { &running, &elsewhere }) {
        orvel->terminate();
        QVERIFY(orvel->waitForFinished(10000));
    }
}

// Quit and started again at once: the later start neither ends with nothing on screen nor runs
// beside the quitting program; it waits, says so, and runs once that one has ended.
void TestOrvelApp::startDuringQuitRunsOnceTheProgramHasEnded()
{
    // This process is the running program.
    AppFixture f;
    auto instance = std::make_unique<SingleInstance>(GroupFolder::path());
    QVERIFY(instance->claim());
    f.app->answerLaterStarts(*instance);
    QVERIFY(f.showWindow());
    QSignalSpy quit(f.app.get(), &OrvelApp::quitRequested);
    f.window()->close();
    QCOMPARE(quit.count(), 1);

    QProcess later;
    later.setProcessEnvironment(programEnvironment());
    later.start(QStringLiteral(ORVEL_BINARY), {});
    QVERIFY(later.waitForStarted(10000));
    QString errors;
    QTRY_VERIFY2_WITH_TIMEOUT((errors += QString::fromUtf8(later.readAllStandardError()))
                                  .contains(QStringLiteral("waiting until it answers or ends")),
        qPrintable(errors), 30000);
    QCOMPARE(later.state(), QProcess::Running);

    // This program ends: the later start runs and listens in its place.
    const QString socket = instance->serverPath();
    instance.reset();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 60000);
    QCOMPARE(later.state(), QProcess::Running);
    SingleInstance next(GroupFolder::path());
    QVERIFY(!next.claim());
    later.terminate();
    QVERIFY(later.waitForFinished(10000));
}

// A program whose socket cannot be made (here its path is too long for one) says why on the
// terminal and lets a later start run, rather than keep it waiting with nothing on screen.
void TestOrvelApp::programThatCannotListenKeepsNoOneWaiting()
{
    QTemporaryDir runtimeRoot;
    QVERIFY(runtimeRoot.isValid());
    // The session's runtime folder must be the user's alone.
    const QString runtime = QDir(runtimeRoot.path()).filePath(QString(100, QLatin1Char('r')));
    QVERIFY(QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    QProcess first;
    QProcess later;
    for (QProcess *orvel : { &first, &later }) {
        orvel->setProcessEnvironment(environment);
        orvel->start(QStringLiteral(ORVEL_BINARY), {});
        QVERIFY(orvel->waitForStarted(10000));
        QString errors;
        QTRY_VERIFY2_WITH_TIMEOUT((errors += QString::fromUtf8(orvel->readAllStandardError()))
                                      .contains(QStringLiteral("longer than 107 bytes), so a later start runs beside")),
            qPrintable(errors), 30000);
        QVERIFY2(!errors.contains(QStringLiteral("waiting")), qPrintable(errors));
    }
    QVERIFY2(!first.waitForFinished(1000) && later.state() == QProcess::Running, "orvel ended");
    for (QProcess *orvel : { &first, &later }) {
        orvel->terminate();
        QVERIFY(orvel->waitForFinished(10000));
    }
}

void TestOrvelApp::programShowsWhyStoreCannotBeOpened()
{
    // A file where the shared folder should be: neither the folder nor its store can be made.
    QTemporaryDir dataHome;
    QFile blocker(QDir(dataHome.path()).filePath(QStringLiteral(ORVEL_GROUP_ID)));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    QProcess orvel;
    orvel.setProcessEnvironment(environment);
    orvel.start(QStringLiteral(ORVEL_BINARY), {});
    QVERIFY(orvel.waitForStarted(10000));

    // Said on the terminal, and in a window that waits for the user: started from a menu, the
    // program would otherwise never appear.
    QString errors;
    QTRY_VERIFY2_WITH_TIMEOUT((errors += QString::fromUtf8(orvel.readAllStandardError()))
                                  .contains(QStringLiteral("UserDefaults suite could not be created")),
        qPrintable(errors), 20000);
    QVERIFY2(!orvel.waitForFinished(1500), "orvel stopped without showing why");
    orvel.kill();
    QVERIFY(orvel.waitForFinished(10000));
}

ORVEL_TEST_MAIN(TestOrvelApp)
#include "tst_orvelapp.moc"
