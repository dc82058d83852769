#include "E2E.h"
#include "TestMain.h"
#include "app/lists/ListRoles.h"
#include "platform/GroupStore.h"
#include "platform/SecretStore.h"
#include "share/ExtensionContext.h"
#include "share/ShareCommandLine.h"
#include "share/ShareViewController.h"
#include "views/DataWebView.h"
#include "views/LinkAddView.h"

#include <QProcess>
#include <QSignalSpy>

using namespace orvel::test;

namespace {

// orvel-share as its main() builds it for a shared address: its own credential store and
// connection to the store, and its window up with the form in it.
struct ShareWindow {
    explicit ShareWindow(const QString &url)
        : context({ ShareCommandLine::inputItem(ShareCommandLine::ShareRequest { url, std::nullopt, std::nullopt }) })
        , finished(&context, &ExtensionContext::finished)
        , share(std::make_shared<CredentialStore>(), std::make_shared<GroupStore>(GroupFolder::storePath()))
    {
        share.setExtensionContext(&context);
        share.loadView();
        share.show();
    }

    // The form, once the window is on screen and has made it; null when it does not come.
    LinkAddView *form()
    {
        if (!QTest::qWaitForWindowExposed(&share)
            || !QTest::qWaitFor([this] { return share.findChild<LinkAddView *>(); }))
            return nullptr;
        return share.findChild<LinkAddView *>();
    }

    ExtensionContext context;
    QSignalSpy finished;
    ShareViewController share;
};

}

// Another program shares a page: orvel-share's window adds it (with an offline copy) while the
// application runs, and the application finds both. The real binary tells its caller what became
// of input it cannot use.
class TestShare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sharedPageReachesApplication();
    void failedCopyIsShownBeforeTheWindowCloses();
    void commandLineOutcomes_data();
    void commandLineOutcomes();

private:
    std::unique_ptr<FakeServer> m_server;
    AppRun m_run;
};

void TestShare::init()
{
    forgetEverything();
    m_server = std::make_unique<FakeServer>();
    storeSettings(settingsFor(*m_server, true));
}

void TestShare::cleanup()
{
    dismissMessageBoxes();
    m_run.quit();
    m_server.reset();
}

void TestShare::sharedPageReachesApplication()
{
    addBookmark(*m_server, QStringLiteral("Alpha"));
    const QString url = servePage(*m_server, QStringLiteral("shared"));
    m_server->setScrapeResult(url,
        { { QStringLiteral("title"), QStringLiteral("Shared page") },
            { QStringLiteral("description"), QStringLiteral("Found elsewhere") } });
    m_server->setReadableResult(url,
        { { QStringLiteral("title"), QStringLiteral("Shared page") },
            { QStringLiteral("content"), QStringLiteral("<article><p>Shared and kept offline.</p></article>") } });
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Alpha") }));

    const int keyringChanges = SecretStore::changesMade();
    ShareWindow window(url);
    const QSignalSpy &finished = window.finished;
    LinkAddView *form = window.form();
    QVERIFY(form);
    auto *urlField = form->findChild<QLineEdit *>(QStringLiteral("urlField"));
    QCOMPARE(urlField->text(), url);
    // Only the address was shared: title and description come from the scraping service.
    QTRY_COMPARE(form->findChild<QLineEdit *>(QStringLiteral("titleField"))->text(), QStringLiteral("Shared page"));
    // The form says that both services answer.
    QTRY_VERIFY(showsLabel(form->findChild<QWidget *>(QStringLiteral("linkdingRow")), QStringLiteral("Connected")));
    QTRY_VERIFY(showsLabel(form->findChild<QWidget *>(QStringLiteral("metadataRow")), QStringLiteral("Connected")));
    // Starting changed nothing in the keyring, where a write could ask for a keyring password.
    QCOMPARE(SecretStore::changesMade(), keyringChanges);
    click(buttonWithText<QCheckBox>(form, QStringLiteral("Mark as Unread")));
    click(buttonWithText<QCheckBox>(form, QStringLiteral("Download for offline reading")));
    auto *addButton = form->findChild<QPushButton *>(QStringLiteral("addButton"));
    QTRY_VERIFY(addButton->isEnabled());
    click(addButton);

    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(
        finished.constFirst().constFirst().value<ExtensionContext::Outcome>(), ExtensionContext::Outcome::completed);
    QVERIFY(bookmarkTitled(*m_server, QStringLiteral("Shared page")));
    QCOMPARE(m_server->requestsTo("/api/readable").size(), 1);
    window.share.close();

    // The application sees the bookmark once it loads the list again (List > Refresh)...
    QApplication::setActiveWindow(m_run.window());
    QTest::keyClick(m_run.window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(m_run.rows().contains(QStringLiteral("Shared page")));

    // ...and the copy the share tool stored, as an unread bookmark that is already downloaded.
    m_run.chooseInSidebar(QStringLiteral("Unread"));
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Shared page") }));
    QTRY_COMPARE(m_run.list()->model()->index(0, 0).data(ListRole::downloadStatus).value<DownloadStatus>(),
        DownloadStatus::downloaded);
    clickRow(m_run.list(), 0);
    const auto storedView = [this]() -> QWebEngineView * {
        auto *copy = m_run.detail()->topPage() ? m_run.detail()->topPage()->findChild<DataWebView *>() : nullptr;
        return copy ? copy->webView() : nullptr;
    };
    QTRY_VERIFY(storedView());
    QVERIFY(waitForPageText(storedView, QStringLiteral("Shared and kept offline.")));
    settle(*m_server);
    QCOMPARE(m_server->requestsTo("/api/readable").size(), 1); // not downloaded twice
    QVERIFY(visibleMessageBoxes().isEmpty());
}

// The copy for offline reading fails: the share window says why before it closes, and the
// bookmark counts as saved.
void TestShare::failedCopyIsShownBeforeTheWindowCloses()
{
    const QString url = servePage(*m_server, QStringLiteral("shared"));
    m_server->setScrapeResult(url, { { QStringLiteral("title"), QStringLiteral("Shared page") } });
    m_server->script("POST", "/api/readable", ScriptedResponse::json(502, {}));

    ShareWindow window(url);
    const QSignalSpy &finished = window.finished;
    LinkAddView *form = window.form();
    QVERIFY(form);
    QTRY_COMPARE(form->findChild<QLineEdit *>(QStringLiteral("titleField"))->text(), QStringLiteral("Shared page"));
    click(buttonWithText<QCheckBox>(form, QStringLiteral("Download for offline reading")));
    auto *addButton = form->findChild<QPushButton *>(QStringLiteral("addButton"));
    QTRY_VERIFY(addButton->isEnabled());
    click(addButton);

    QTRY_COMPARE(visibleMessageBoxes().size(), 1);
    const QString said = messageBoxTexts().constFirst();
    QVERIFY2(said.startsWith(QStringLiteral("Download Failed: tolvex answered with an error (HTTP status 502).")),
        qPrintable(said));
    const QString shown = visibleMessageBoxes().constFirst()->informativeText();
    QVERIFY2(shown.contains(QStringLiteral("The bookmark is saved")), qPrintable(shown));
    QCOMPARE(visibleMessageBoxes().constFirst()->parentWidget()->window(), &window.share);
    QVERIFY(bookmarkTitled(*m_server, QStringLiteral("Shared page")));
    QVERIFY(window.share.isVisible());
    QCOMPARE(finished.size(), 0);

    dismissMessageBoxes();
    QTRY_COMPARE(finished.size(), 1);
    const auto outcome = finished.constFirst().constFirst().value<ExtensionContext::Outcome>();
    QCOMPARE(ShareCommandLine::exitStatus(outcome), 0);
    QTRY_VERIFY(!window.share.isVisible());
    QVERIFY(visibleMessageBoxes().isEmpty());
}

void TestShare::commandLineOutcomes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");

    QTest::newRow("help") << QStringList { QStringLiteral("--help") } << QByteArray() << 0 << QStringLiteral("--stdin");
    QTest::newRow("no URL") << QStringList() << QByteArray() << 2 << QStringLiteral("no URL given");
    QTest::newRow("not a URL") << QStringList { QStringLiteral("bookmark me") } << QByteArray() << 2
                               << QStringLiteral("is not an absolute URL");
    QTest::newRow("input not JSON") << QStringList { QStringLiteral("--stdin") } << QByteArray("url=x") << 2
                                    << QStringLiteral("not JSON");
    QTest::newRow("input without url") << QStringList { QStringLiteral("--stdin") } << QByteArray(R"({"title":"T"})")
                                       << 2 << QStringLiteral("no \"url\"");
}

void TestShare::commandLineOutcomes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, says);

    QProcess share;
    share.start(QStringLiteral(ORVEL_SHARE_BINARY), arguments);
    QVERIFY(share.waitForStarted(10000));
    share.write(input);
    share.closeWriteChannel();
    QVERIFY(share.waitForFinished(10000));
    QCOMPARE(share.exitStatus(), QProcess::NormalExit);
    QCOMPARE(share.exitCode(), status);
    const QString output
        = QString::fromLocal8Bit(status == 0 ? share.readAllStandardOutput() : share.readAllStandardError());
    QVERIFY2(output.contains(says), qPrintable(output));
}

ORVEL_TEST_MAIN(TestShare)
#include "tst_e2e_share.moc"
