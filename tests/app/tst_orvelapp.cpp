#include "OrvelApp.h"
#include "TestMain.h"

#include <QProcess>
#include <QProcessEnvironment>

class TestOrvelApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsMainWindow();
    void programStartsAndKeepsRunning();
};

void TestOrvelApp::showsMainWindow()
{
    OrvelApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
    QCOMPARE(app.mainWindow()->windowTitle(), QStringLiteral("orvel"));
}

// The real program, as a user starts it: it must come up and stay up until asked to quit.
void TestOrvelApp::programStartsAndKeepsRunning()
{
    QProcess orvel;
    orvel.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    orvel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    orvel.start(QStringLiteral(ORVEL_BINARY), {});
    QVERIFY(orvel.waitForStarted(10000));
    QVERIFY2(!orvel.waitForFinished(3000), "orvel exited on its own");
    orvel.terminate();
    QVERIFY(orvel.waitForFinished(10000));
}

ORVEL_TEST_MAIN(TestOrvelApp)
#include "tst_orvelapp.moc"
