#include "AppFixture.h"
#include "EditState.h"
#include "LinkAddScene.h"
#include "LinkEditScene.h"
#include "LinkEditView.h"
#include "SceneWindow.h"
#include "SettingsScene.h"
#include "SettingsState.h"
#include "SettingsView.h"
#include "TestMain.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

using namespace orvel::test;

class TestOrvelApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsMainWindowAndStartsWork();
    void loggedOutStartOpensSettings();
    void settingsWindowWaitsForTheStoredSettings_data();
    void settingsWindowWaitsForTheStoredSettings();
    void routesShowOneWindowEach();
    void formWindowsShowTheWholeFormAndTheirTitles();
    void sceneWindowTakesItsContentsTitle();
    void editWindowFollowsPresentedBookmark();
    void shortcutsAndClosing();
    void programStartsAndKeepsRunning();
    void programStopsWhenStoreCannotBeOpened();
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
    // Once or twice: becoming active as the window appears starts the same work again.
    QTRY_VERIFY(f.requestCount("PATCH", queuedPath) >= 1);
    QTRY_VERIFY(f.state()->archiveState()->pendingMarkAsReadIds().isEmpty());
    // Configured: no settings window.
    QTest::qWait(50);
    QVERIFY(!f.app->settingsScene()->window() || !f.app->settingsScene()->window()->isVisible());
}

void TestOrvelApp::loggedOutStartOpensSettings()
{
    AppFixture f({.loggedIn = false});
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
    AppFixture f({.loggedIn = loggedIn, .holdKeychain = true});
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

void TestOrvelApp::programStopsWhenStoreCannotBeOpened()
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
    QVERIFY2(orvel.waitForFinished(20000), "orvel kept running without its store");

    QCOMPARE(orvel.exitStatus(), QProcess::NormalExit); // stopped, not crashed
    QVERIFY(orvel.exitCode() != 0);
    const QString errors = QString::fromUtf8(orvel.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("UserDefaults suite could not be created")), qPrintable(errors));
}

ORVEL_TEST_MAIN(TestOrvelApp)
#include "tst_orvelapp.moc"
