#include "E2E.h"
#include "TestMain.h"
#include "app/settings/SettingsView.h"
#include "platform/SecretStore.h"
#include "settings/SettingsState.h"

using namespace orvel::test;

// The first start of the application: nothing is configured, the user enters the server in the
// settings window, and the next start finds it again in the Secret Service.
class TestFirstRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { forgetEverything(); }
    void configureServerInSettingsWindow();
};

void TestFirstRun::configureServerInSettingsWindow()
{
    FakeServer server;
    addBookmark(server, QStringLiteral("Alpha"));
    addBookmark(server, QStringLiteral("Beta"));

    AppRun run;
    QVERIFY(run.start());

    // Nothing is configured: the settings window comes up by itself, and the failed first loads
    // say so in the main window.
    QTRY_VERIFY(windowShowing<SettingsView>());
    QWidget *settings = windowShowing<SettingsView>();
    QTRY_VERIFY(messageBoxTexts().contains(QStringLiteral("Networking Error: Please try again.")));
    QVERIFY(run.rows().isEmpty());

    typeInto(fieldLabelled(settings, QStringLiteral("API Key")), server.token());
    typeInto(fieldLabelled(settings, QStringLiteral("API Endpoint")), server.linkdingEndpoint());
    auto *apiKey = qobject_cast<QLineEdit *>(fieldLabelled(settings, QStringLiteral("API Key")));
    QCOMPARE(apiKey->echoMode(), QLineEdit::Password); // the token is never shown

    // The scraping service is on the "Metadata" tab; once it is set, the sync switch shows.
    chooseTab(settings->findChild<QTabWidget *>(), QStringLiteral("Metadata"));
    QVERIFY(!buttonWithText(settings, QStringLiteral("Auto-sync unread bookmarks")));
    typeInto(fieldLabelled(settings, QStringLiteral("Metadata Endpoint (Optional)")), server.tolvexEndpoint());
    QVERIFY(buttonWithText(settings, QStringLiteral("Auto-sync unread bookmarks")));
    QVERIFY(!showsLabelContaining(settings, QStringLiteral("Not saved")));
    settings->close();

    QVERIFY(dismissAlertsOfTheStart(run));
    click(buttonWithText(run.column(), QStringLiteral("Refresh")));
    QTRY_COMPARE(run.rows(), QStringList({ QStringLiteral("Beta"), QStringLiteral("Alpha") }));
    QVERIFY(visibleMessageBoxes().isEmpty());

    // The next start reads the settings back: no settings window, no error, the bookmarks load.
    // It changes nothing in the keyring, where a write could ask for a keyring password.
    run.quit();
    const int keyringChanges = SecretStore::changesMade();
    QVERIFY(run.start());
    QTRY_COMPARE(run.rows(), QStringList({ QStringLiteral("Beta"), QStringLiteral("Alpha") }));
    QTRY_VERIFY(run.state()->settingsState()->didLoad());
    QCOMPARE(SecretStore::changesMade(), keyringChanges);
    QTest::qWait(200);
    QVERIFY(!windowShowing<SettingsView>());
    QVERIFY(visibleMessageBoxes().isEmpty());

    // Opened from the keyboard, the settings window shows what was entered.
    QTest::keyClick(run.window(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(windowShowing<SettingsView>());
    settings = windowShowing<SettingsView>();
    QCOMPARE(qobject_cast<QLineEdit *>(fieldLabelled(settings, QStringLiteral("API Endpoint")))->text(),
        server.linkdingEndpoint());
    QCOMPARE(qobject_cast<QLineEdit *>(fieldLabelled(settings, QStringLiteral("API Key")))->text(), server.token());
    QCOMPARE(qobject_cast<QLineEdit *>(fieldLabelled(settings, QStringLiteral("Metadata Endpoint (Optional)")))->text(),
        server.tolvexEndpoint());
}

ORVEL_TEST_MAIN(TestFirstRun)
#include "tst_e2e_firstrun.moc"
