#include "E2E.h"
#include "SecretServiceTesting.h"
#include "TestMain.h"
#include "app/lists/ListRoles.h"
#include "app/mainwindow/SyncStatusBar.h"
#include "app/settings/SettingsView.h"
#include "platform/SecretStore.h"
#include "views/LinkAddView.h"
#include "views/Spinner.h"

using namespace orvel::test;

// What goes wrong between the application and its peers: the server refuses, fails, answers
// something else than JSON or does not answer; tolvex is down. The user is told in the window,
// and what was shown or stored stays.
class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void serverFaults_data();
    void serverFaults();
    void settingsMistakesSaySo_data();
    void settingsMistakesSaySo();
    void serverHangs();
    void tolvexDownWhenAdding();
    void tolvexDownWhenSyncing();
    void keyringFrozen();

private:
    std::unique_ptr<FakeServer> m_server;
    AppRun m_run;
};

namespace {

// The scraping service's address with nothing listening behind it.
QString deadTolvexEndpoint()
{
    FakeServer gone;
    return gone.tolvexEndpoint();
}

const QString networkingError = QStringLiteral("Networking Error: Please try again.");
// No networking error that trying again would cure.
const QString keyRefused = QStringLiteral(
    "API Key Refused: The server did not accept the API key. Set the key in orvel's Settings, on the Account tab.");

// Puts the fake server into a faulty state.
using Fault = std::function<void(FakeServer &)>;

// The answer for every list request until the scripts are cleared.
Fault answerListWith(ScriptedResponse response)
{
    response.sticky = true;
    return [response](FakeServer &server) { server.script("GET", "/api/bookmarks/", response); };
}

}

void TestFaults::init()
{
    forgetEverything();
    m_server = std::make_unique<FakeServer>();
    storeSettings(settingsFor(*m_server));
}

void TestFaults::cleanup()
{
    dismissMessageBoxes();
    m_run.quit();
    m_server.reset();
}

void TestFaults::serverFaults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("alert"); // its title and message
    QTest::addColumn<QString>("reason"); // the start of the reason the alert shows; "%1" is the server's address

    const QString noApi = QStringLiteral(
        "%1/api/bookmarks/ answers, but not as a Linkding API. Check the server address in the settings.");
    QTest::newRow("token refused (401)") << Fault([](FakeServer &server) {
        server.setToken(QStringLiteral("a token the user no longer has"));
    }) << keyRefused << QStringLiteral("The server refused the API token. Check the token in the settings.");
    QTest::newRow("server error (500)")
        << answerListWith(ScriptedResponse::json(500, { { QStringLiteral("detail"), QStringLiteral("boom") } }))
        << networkingError
        << QStringLiteral("The server answered with status 500: Internal Server Error (%1/api/bookmarks/)");
    QTest::newRow("HTML instead of JSON")
        << answerListWith(ScriptedResponse::html(200, "<html><body><form>Sign in</form></body></html>"))
        << networkingError << noApi;
    QTest::newRow("no API at the address (404 page)")
        << answerListWith(ScriptedResponse::html(404, "<html><body>Page not found</body></html>")) << networkingError
        << noApi;
    QTest::newRow("connection dropped") << answerListWith(ScriptedResponse::dropConnection()) << networkingError
                                        << QStringLiteral("%1/api/bookmarks/ could not be reached: ");
}

void TestFaults::serverFaults()
{
    QFETCH(Fault, fault);
    QFETCH(QString, alert);
    QFETCH(QString, reason);
    addBookmark(*m_server, QStringLiteral("Alpha"));
    addBookmark(*m_server, QStringLiteral("Beta"));
    const QStringList shown = { QStringLiteral("Beta"), QStringLiteral("Alpha") };
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows(), shown);
    settle(*m_server);

    const QString token = m_server->token();
    fault(*m_server);
    click(buttonWithText<QToolButton>(m_run.column(), QStringLiteral("Refresh")));
    QTRY_COMPARE(messageBoxTexts(), QStringList({ alert }));
    // The alert shows the reason the client knows under its message, never the token or the page.
    const QString shownReason = messageBoxReason(visibleMessageBoxes().constFirst());
    QVERIFY2(shownReason.startsWith(reason.arg(m_server->baseUrl().toString())), qPrintable(shownReason));
    QVERIFY(!shownReason.contains(token));
    QVERIFY(!shownReason.contains(QLatin1String("Sign in")) && !shownReason.contains(QLatin1String("Page not found")));
    QCOMPARE(visibleMessageBoxes().constFirst()->windowModality(), Qt::WindowModal);
    QCOMPARE(visibleMessageBoxes().constFirst()->parentWidget()->window(), m_run.window());
    // What was listed stays listed. A refused token fails the tag load as well, whose alert may come
    // first: the list's load ends in its own time.
    QTRY_VERIFY(!m_run.column()->findChild<Spinner *>()->isVisible());
    QCOMPARE(m_run.rows(), shown);

    dismissMessageBoxes();
    QTRY_VERIFY(visibleMessageBoxes().isEmpty());
    QCOMPARE(m_run.rows(), shown);

    // Once the server is right again, the same button works.
    m_server->clearScripts();
    m_server->setToken(token);
    addBookmark(*m_server, QStringLiteral("Gamma"));
    click(buttonWithText<QToolButton>(m_run.column(), QStringLiteral("Refresh")));
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Gamma") }) + shown);
    QTest::qWait(100);
    QVERIFY(visibleMessageBoxes().isEmpty());
}

void TestFaults::settingsMistakesSaySo_data()
{
    QTest::addColumn<QString>("prefix"); // the path the server runs under
    QTest::addColumn<QString>("endpoint"); // as entered; "%1" is the right one
    QTest::addColumn<bool>("rightToken");
    QTest::addColumn<QString>("alert"); // every alert's title and message
    QTest::addColumn<QStringList>("says"); // what every alert's reason holds; "%1" is the right endpoint

    const QString wrongAddress = QStringLiteral(" answers, but not as a Linkding API. Check the server address");
    QTest::newRow("wrong token") << QString() << QStringLiteral("%1") << false << keyRefused
                                 << QStringList { QStringLiteral(
                                        "The server refused the API token. Check the token in the settings.") };
    QTest::newRow("/api in the address") << QString() << QStringLiteral("%1/api") << true << networkingError
                                         << QStringList { QStringLiteral("%1/api/api/"), wrongAddress };
    QTest::newRow("trailing slash under a path")
        << QStringLiteral("/linkding") << QStringLiteral("%1/") << true << networkingError
        << QStringList { QStringLiteral("%1//api/"), wrongAddress };
}

// Every failed load at the start is told, showing why under the message: the list's and the tag
// list's failures in one alert when they come together, one after the other when the second comes
// after the first was dismissed.
void TestFaults::settingsMistakesSaySo()
{
    QFETCH(QString, prefix);
    QFETCH(QString, endpoint);
    QFETCH(bool, rightToken);
    QFETCH(QString, alert);
    QFETCH(QStringList, says);
    m_server->setLinkdingPrefix(prefix);
    addBookmark(*m_server, QStringLiteral("Alpha"));
    StoredSettings settings = settingsFor(*m_server);
    const QString right = settings.endpoint;
    settings.endpoint = endpoint.arg(right);
    if (!rightToken)
        settings.secret = QStringLiteral("a token the user no longer has");
    storeSettings(settings);

    QVERIFY(m_run.start());
    const OverallAppState *state = m_run.state();
    const auto idle = [state] {
        return !state->listState()->isLoading() && !state->tagState()->isLoading() && !state->isLoadingUnread();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!visibleMessageBoxes().isEmpty(), 30000);
    QStringList reasons;
    while (!visibleMessageBoxes().isEmpty() || !idle()) {
        QVERIFY(QTest::qWaitFor([&] { return !visibleMessageBoxes().isEmpty() || idle(); }, 30000));
        const QList<QMessageBox *> boxes = visibleMessageBoxes();
        if (boxes.isEmpty())
            break;
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(messageBoxTexts(), QStringList({ alert }));
        const QString shown = messageBoxReason(boxes.constFirst());
        for (const QString &part : std::as_const(says))
            QVERIFY2(shown.contains(part.arg(right)), qPrintable(shown));
        QVERIFY(!shown.contains(m_server->token()));
        reasons.append(shown);
        const QPointer<QMessageBox> box = boxes.constFirst();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!box || !box->isVisible());
    }
    // Both were told and dismissed.
    QVERIFY(!reasons.isEmpty());
    QVERIFY(!state->listState()->showLoadingError());
    QVERIFY(!state->tagState()->showLoadingError());
    QVERIFY(m_run.rows().isEmpty());
}

void TestFaults::serverHangs()
{
    addBookmark(*m_server, QStringLiteral("Alpha"));
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Alpha") }));
    settle(*m_server);

    ScriptedResponse held = ScriptedResponse::holdUntilReleased();
    held.sticky = true;
    m_server->script("GET", "/api/bookmarks/", held);
    addBookmark(*m_server, QStringLiteral("Beta"));
    click(buttonWithText<QToolButton>(m_run.column(), QStringLiteral("Refresh")));
    QTRY_COMPARE(m_server->heldCount(), 1);

    // While the server says nothing the list shows that it is loading, and the window stays usable.
    Spinner *loading = m_run.column()->findChild<Spinner *>();
    QTRY_VERIFY(loading->isVisible());
    QCOMPARE(m_run.rows(), QStringList({ QStringLiteral("Alpha") }));
    m_run.chooseInSidebar(QStringLiteral("Tags"));
    QTRY_VERIFY(m_run.content()->contentColumn()->tagList());
    m_run.chooseInSidebar(QStringLiteral("All"));
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Alpha") }));
    QTRY_VERIFY(m_run.column()->findChild<Spinner *>()->isVisible());
    QVERIFY(visibleMessageBoxes().isEmpty());

    m_server->clearScripts();
    QCOMPARE(m_server->releaseHeld(), 1);
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta"), QStringLiteral("Alpha") }));
    QTRY_VERIFY(!m_run.column()->findChild<Spinner *>()->isVisible());
    QVERIFY(visibleMessageBoxes().isEmpty());
}

void TestFaults::tolvexDownWhenAdding()
{
    storeSettings({ m_server->linkdingEndpoint(), m_server->token(), deadTolvexEndpoint(), false });
    addBookmark(*m_server, QStringLiteral("Alpha"));
    const QString url = servePage(*m_server, QStringLiteral("later"));
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Alpha") }));

    click(buttonWithText<QToolButton>(m_run.column(), QStringLiteral("Add")));
    QTRY_VERIFY(windowShowing<LinkAddView>());
    QWidget *add = windowShowing<LinkAddView>();
    auto *urlField = add->findChild<QLineEdit *>(QStringLiteral("urlField"));
    auto *titleField = add->findChild<QLineEdit *>(QStringLiteral("titleField"));
    typeInto(urlField, url);
    QTest::keyClick(urlField, Qt::Key_Tab);
    // No pre-fill from a service that is down; the user types the title.
    auto *addButton = add->findChild<QPushButton *>(QStringLiteral("addButton"));
    QTRY_VERIFY(addButton->isEnabled());
    QCOMPARE(titleField->text(), QString());
    typeInto(titleField, QStringLiteral("Read later"));
    click(buttonWithText<QCheckBox>(add, QStringLiteral("Download for offline reading")));
    click(addButton);

    // The bookmark is saved; the copy is not, and the main window says why.
    QTRY_VERIFY(bookmarkTitled(*m_server, QStringLiteral("Read later")));
    QTRY_VERIFY(!messageBoxTexts().isEmpty());
    QCOMPARE(messageBoxTexts().size(), 1);
    const QString said = messageBoxTexts().constFirst();
    QVERIFY2(said.startsWith(QStringLiteral("Download Failed: ")) && said.contains(QStringLiteral("/api/readable"))
            && said.contains(QStringLiteral("could not be reached")),
        qPrintable(said));
    QTRY_VERIFY(!add->isVisible());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Read later"), QStringLiteral("Alpha") }));
    dismissMessageBoxes();
    QTRY_VERIFY(visibleMessageBoxes().isEmpty());

    // No half record left behind: the settings count no stored copy.
    QApplication::setActiveWindow(m_run.window());
    QTest::keyClick(m_run.window(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(windowShowing<SettingsView>());
    QWidget *settings = windowShowing<SettingsView>();
    chooseTab(settings->findChild<QTabWidget *>(), QStringLiteral("Metadata"));
    QVERIFY(showsLabel(settings->findChild<QWidget *>(QStringLiteral("Total items")), QStringLiteral("0")));
    QVERIFY(!settings->findChild<QWidget *>(QStringLiteral("Failed"))->isVisible());
}

void TestFaults::tolvexDownWhenSyncing()
{
    storeSettings({ m_server->linkdingEndpoint(), m_server->token(), deadTolvexEndpoint(), true });
    addBookmark(*m_server, QStringLiteral("First"), true);
    addBookmark(*m_server, QStringLiteral("Second"), true);
    QVERIFY(m_run.start());
    m_run.chooseInSidebar(QStringLiteral("Unread"));
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Second"), QStringLiteral("First") }));

    // The downloads fail quietly into warning marks; the settings count them and offer a retry.
    const auto statusOf = [this](int row) {
        return m_run.list()->model()->index(row, 0).data(ListRole::downloadStatus).value<DownloadStatus>();
    };
    QTRY_COMPARE(statusOf(0), DownloadStatus::failed);
    QTRY_COMPARE(statusOf(1), DownloadStatus::failed);
    QVERIFY(visibleMessageBoxes().isEmpty());
    QVERIFY(!m_run.content()->syncStatusBar()->isVisible());

    QTest::keyClick(m_run.window(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(windowShowing<SettingsView>());
    QWidget *settings = windowShowing<SettingsView>();
    chooseTab(settings->findChild<QTabWidget *>(), QStringLiteral("Metadata"));
    QWidget *failed = settings->findChild<QWidget *>(QStringLiteral("Failed"));
    QVERIFY(failed && failed->isVisible());
    QVERIFY(showsLabel(failed, QStringLiteral("2")));

    // The user corrects the address and retries.
    retype(qobject_cast<QLineEdit *>(fieldLabelled(settings, QStringLiteral("Metadata Endpoint (Optional)"))),
        m_server->tolvexEndpoint());
    click(buttonWithText<QPushButton>(settings, QStringLiteral("Retry All Failed Downloads")));
    QTRY_COMPARE(statusOf(0), DownloadStatus::downloaded);
    QTRY_COMPARE(statusOf(1), DownloadStatus::downloaded);
    QTRY_VERIFY(!failed->isVisible());
    QTRY_VERIFY(showsLabel(settings->findChild<QWidget *>(QStringLiteral("Downloaded")), QStringLiteral("2")));
}

void TestFaults::keyringFrozen()
{
    const qint64 keyring = secretServiceProcess();
    QVERIFY(keyring > 0);
    addBookmark(*m_server, QStringLiteral("Alpha"));
    const int blockingCalls = SecretStore::callsOnGuiThread();
    const StoppedProcess frozen(keyring);

    // The window opens and answers the user while the keyring says nothing.
    QVERIFY(m_run.start());
    m_run.chooseInSidebar(QStringLiteral("Tags"));
    QTRY_VERIFY(m_run.content()->contentColumn()->tagList());
    m_run.chooseInSidebar(QStringLiteral("All"));
    QTRY_VERIFY(m_run.content()->contentColumn()->branch() == ContentColumnView::Branch::bookmarks);

    // The stored settings cannot be read: the settings window comes up and says so.
    QTRY_VERIFY_WITH_TIMEOUT(windowShowing<SettingsView>(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(
        showsLabelContaining(windowShowing<SettingsView>(), QStringLiteral("The stored settings could not be read")),
        60000);
    // The loads could not get the server's address and token: the alert's reason says why.
    const auto reasonShown = [] {
        for (QMessageBox *box : visibleMessageBoxes()) {
            if (messageBoxReason(box) == QStringLiteral("The keyring did not answer in time"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reasonShown(), 60000);
    QCOMPARE(SecretStore::callsOnGuiThread(), blockingCalls);
}

ORVEL_TEST_MAIN(TestFaults)
#include "tst_e2e_faults.moc"
