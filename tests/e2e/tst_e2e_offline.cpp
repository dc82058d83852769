#include "E2E.h"
#include "TestMain.h"
#include "app/lists/ListRoles.h"
#include "app/mainwindow/SyncStatusBar.h"
#include "app/settings/SettingsView.h"
#include "views/DataWebView.h"

using namespace orvel::test;

namespace {

// The offline state a row of the Unread list shows by its icon; absent when it shows none.
std::optional<DownloadStatus> statusOfRow(const QAbstractItemView *list, int row)
{
    const QVariant status = list->model()->index(row, 0).data(ListRole::downloadStatus);
    return status.isValid() ? std::optional<DownloadStatus>(status.value<DownloadStatus>()) : std::nullopt;
}

QList<std::optional<DownloadStatus>> statuses(const QAbstractItemView *list)
{
    QList<std::optional<DownloadStatus>> result;
    for (int row = 0; list && row < list->model()->rowCount(); ++row)
        result.append(statusOfRow(list, row));
    return result;
}

// Seeded in this order; the server lists them the other way round, newest first.
const QStringList unreadTitles
    = { QStringLiteral("Unread one"), QStringLiteral("Unread two"), QStringLiteral("Unread three") };
const QStringList unreadTitlesListed
    = { QStringLiteral("Unread three"), QStringLiteral("Unread two"), QStringLiteral("Unread one") };

}

// Reading offline: the user turns on automatic sync, the unread bookmarks are downloaded with
// progress, and once the server is gone the stored copies are still there to read, also after a
// restart.
class TestOffline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void autoSyncThenReadOffline();

private:
    std::unique_ptr<FakeServer> m_server;
    AppRun m_run;
};

void TestOffline::init()
{
    forgetEverything();
    m_server = std::make_unique<FakeServer>();
    storeSettings(settingsFor(*m_server, false));
}

void TestOffline::cleanup()
{
    dismissMessageBoxes();
    m_run.quit();
    m_server.reset();
}

void TestOffline::autoSyncThenReadOffline()
{
    for (const QString &title : unreadTitles)
        addBookmark(*m_server, title, true);
    addBookmark(*m_server, QStringLiteral("Read one"));

    QVERIFY(m_run.start());
    m_run.chooseInSidebar(QStringLiteral("Unread"));
    QTRY_COMPARE(m_run.rows(), unreadTitlesListed);
    // Without automatic sync the rows show no offline state and nothing is downloaded.
    QCOMPARE(statuses(m_run.list()), QList<std::optional<DownloadStatus>>(3, std::nullopt));
    settle(*m_server);
    QCOMPARE(m_server->requestsTo("/api/readable").size(), 0);

    // Turned on in the settings window.
    QTest::keyClick(m_run.window(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(windowShowing<SettingsView>());
    QWidget *settings = windowShowing<SettingsView>();
    chooseTab(settings->findChild<QTabWidget *>(), QStringLiteral("Metadata"));
    click(buttonWithText<QCheckBox>(settings, QStringLiteral("Auto-sync unread bookmarks")));
    QVERIFY(buttonWithText<QCheckBox>(settings, QStringLiteral("Auto-sync unread bookmarks"))->isChecked());
    QVERIFY(showsLabel(settings, QStringLiteral("Download Status")));
    QTRY_COMPARE(statuses(m_run.list()), QList<std::optional<DownloadStatus>>(3, DownloadStatus::none));

    // The answers of tolvex are held, so the progress can be seen; List > Refresh starts the pass.
    m_server->script("POST", "/api/readable", [] {
        ScriptedResponse held = ScriptedResponse::holdUntilReleased();
        held.sticky = true;
        return held;
    }());
    QApplication::setActiveWindow(m_run.window());
    QTest::keyClick(m_run.window(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);

    SyncStatusBar *bar = m_run.content()->findChild<SyncStatusBar *>();
    QVERIFY(bar);
    for (int done = 0; done < unreadTitles.size(); ++done) {
        const QString progress = QStringLiteral("Downloading %1 of 3...").arg(done + 1);
        QTRY_VERIFY(showsLabel(bar, progress));
        QVERIFY(bar->isVisible());
        QTRY_COMPARE(m_server->heldCount(), 1);
        QCOMPARE(statusOfRow(m_run.list(), done), DownloadStatus::pending);
        // The settings window follows the same pass.
        QTRY_VERIFY(showsLabel(settings, progress));
        QCOMPARE(m_server->releaseHeld(), 1);
        QTRY_COMPARE(statusOfRow(m_run.list(), done), DownloadStatus::downloaded);
    }
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(statuses(m_run.list()), QList<std::optional<DownloadStatus>>(3, DownloadStatus::downloaded));
    QWidget *downloaded = settings->findChild<QWidget *>(QStringLiteral("Downloaded"));
    QVERIFY(downloaded);
    QTRY_VERIFY(showsLabel(downloaded, QStringLiteral("3")));
    QVERIFY(!settings->findChild<QWidget *>(QStringLiteral("Failed"))->isVisible());
    settings->close();
    QVERIFY(visibleMessageBoxes().isEmpty());

    // A downloaded row opens its stored copy.
    clickRow(m_run.list(), 1);
    const auto storedView = [this]() -> QWebEngineView * {
        auto *copy = m_run.detail()->topPage() ? m_run.detail()->topPage()->findChild<DataWebView *>() : nullptr;
        return copy ? copy->webView() : nullptr;
    };
    QTRY_VERIFY(storedView());
    QVERIFY(waitForPageText(storedView, QStringLiteral("Readable text of Unread two.")));

    // The server goes away: refreshing the list falls back to the stored copies, still readable.
    m_server.reset();
    click(buttonWithText<QToolButton>(m_run.column(), QStringLiteral("Refresh")));
    QTRY_COMPARE(m_run.rows().size(), 3);
    QTest::qWait(200);
    QStringList copies = m_run.rows();
    copies.sort();
    QStringList expected = unreadTitles;
    expected.sort();
    QCOMPARE(copies, expected);
    clickRow(m_run.list(), rowWithText(m_run.list(), QStringLiteral("Unread three")));
    QTRY_VERIFY(storedView());
    QVERIFY(waitForPageText(storedView, QStringLiteral("Readable text of Unread three.")));

    // And after a restart without the server: the loads fail and say so, the copies stay.
    m_run.quit();
    QVERIFY(m_run.start());
    QTRY_VERIFY(messageBoxTexts().contains(QStringLiteral("Networking Error: Please try again.")));
    QVERIFY(dismissAlertsOfTheStart(m_run));
    m_run.chooseInSidebar(QStringLiteral("Unread"));
    QTRY_COMPARE(m_run.rows().size(), 3);
    clickRow(m_run.list(), rowWithText(m_run.list(), QStringLiteral("Unread one")));
    QTRY_VERIFY(storedView());
    QVERIFY(waitForPageText(storedView, QStringLiteral("Readable text of Unread one.")));
}

ORVEL_TEST_MAIN(TestOffline)
#include "tst_e2e_offline.moc"
