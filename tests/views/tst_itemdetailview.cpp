/*
 * Drives ItemDetailView, the pane that shows one bookmark, against a complete OverallAppState.
 * That state talks to a loopback FakeServer acting as bookmark server, readable-article service
 * and web host. Fixture seeds bookmarks on the server, stores readable copies through the archive
 * state and shows the pane. It also injects a recording pasteboard, alert presenter and URL
 * opener, so every outside effect can be checked. Tests follow the live page and its history
 * buttons, the progress bar, the readable-article button and the navigation stack it pushes, and
 * the mark, share and browser actions.
 */
#include "FakeServer.h"
#include "InMemoryKeychain.h"
#include "RecordingAlertPresenter.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "clients/LinkdingClient.h"
#include "clients/UniversalClient.h"
#include "navigation/NavigationState.h"
#include "platform/GroupFolder.h"
#include "platform/GroupStore.h"
#include "views/ItemDetailView.h"
#include "views/Pasteboard.h"
#include "views/WebView.h"
#include "views/WebViewData.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QUrlQuery>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

using orvel::test::FakeServer;
using orvel::test::ScriptedResponse;
using orvel::test::waitForTask;

namespace {

// Records each copied text instead of touching the system clipboard.
class RecordingPasteboard final : public Pasteboard
{
public:
    void copy(const QString &text) override { copied.append(text); }
    QStringList copied;
};

// A small HTML page whose title is the given text, so tests can tell from the title which page
// loaded.
QByteArray page(const char *text)
{
    return QByteArray("<html><head><title>") + text + "</title></head><body><h1>" + text
        + "</h1><p>A page served from the loopback server.</p></body></html>";
}

// A whole application state against the loopback Linkding and tolvex, and a shown pane.
struct Fixture {
    // Fresh for each test: a new server, keychain and store, and a new application state built on
    // them.
    Fixture()
    {
        server.setPage("/a", page("Page A"));
        server.setPage("/b", page("Page B"));
        // Every test starts with an empty shared folder.
        QDir(GroupFolder::archivesPath()).removeRecursively();
        QFile::remove(GroupFolder::storePath());
        // The keychain points the clients at the loopback server and its token before the state is
        // built, so the state reaches only that server.
        keychain->setStored(QStringLiteral("endpoint"), server.linkdingEndpoint());
        keychain->setStored(QStringLiteral("secret"), server.token());
        keychain->setStored(QStringLiteral("metadataEndpoint"), server.tolvexEndpoint());
        store = std::make_shared<GroupStore>(GroupFolder::storePath());
        auto linkding = std::make_shared<LinkdingClient>(100, keychain);
        state
            = std::make_unique<OverallAppState>(std::make_shared<UniversalClient>(linkding, keychain), store, keychain);
    }

    // Seeds a bookmark on the server and returns a Link with the same address, title and unread
    // flag. The id is the server's integer id as a string, so server-side calls by id reach it.
    Link bookmark(const char *path, bool unread = true)
    {
        const QJsonObject seeded = server.addBookmark({ .url = server.url(QString::fromLatin1(path)).toString(),
            .title = QStringLiteral("Title"),
            .unread = unread });
        Link link;
        link.id = QString::number(seeded.value(QLatin1String("id")).toInteger());
        link.url = server.url(QString::fromLatin1(path)).toString();
        link.title = QStringLiteral("Title");
        link.created = QDateTime::currentDateTimeUtc();
        link.unread = unread;
        return link;
    }

    // Stores a readable copy of link through the archive, as a download would.
    ArchiveLink storeCopy(const Link &link)
    {
        // The readable service is told what to answer for this address before the archive is asked
        // to store it, so the download succeeds.
        server.setReadableResult(link.url,
            { { QStringLiteral("title"), QStringLiteral("Readable") },
                { QStringLiteral("content"), QStringLiteral("<p>readable</p>") } });
        (void)waitForTask(state->archiveState()->archiveLink(link));
        // The stored copy is looked up by address, since its id is assigned by the archive.
        for (const ArchiveLink &copy : state->archiveState()->archiveLinks()) {
            if (copy.url == link.url)
                return copy;
        }
        // qFail records the failure; the empty return only lets the function end.
        QTest::qFail("no copy stored", __FILE__, __LINE__);
        return {};
    }

    // Builds a new pane, replacing any earlier one. The opener lambda records each URL and returns
    // true, so the pane treats every open as done.
    ItemDetailView &show(const Link &link)
    {
        pane = std::make_unique<ItemDetailView>(
            link, state.get(), ItemDetailServices { &pasteboard, &alerts, [this](const QUrl &url) {
                                                       opened.append(url);
                                                       return true;
                                                   } });
        pane->resize(800, 600);
        pane->show();
        return *pane;
    }

    // Finds the pane's buttons by object name; a rename of a name in the pane would make this
    // return null.
    QToolButton *button(const char *name) const { return pane->findChild<QToolButton *>(QLatin1String(name)); }
    QColor symbolColor(const char *name) const { return button(name)->property("symbolColor").value<QColor>(); }
    // The QWebEngineView actually shown, reached through the coordinator, which the pane replaces
    // for each new bookmark.
    QWebEngineView *webView() const { return pane->webView()->coordinator()->webView(); }
    QList<DetailNavigationDestination> stack() const { return state->navigationState()->detailNavigationStack(); }

    // True once the web view shows url and has stopped loading, within 15 s.
    bool waitForPage(const QUrl &url)
    {
        return QTest::qWaitFor([&] { return webView()->url() == url && !webView()->page()->isLoading(); }, 15000);
    }

    FakeServer server;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<GroupStore> store;
    std::unique_ptr<OverallAppState> state;
    RecordingPasteboard pasteboard;
    RecordingAlertPresenter alerts;
    QList<QUrl> opened;
    std::unique_ptr<ItemDetailView> pane;
};

}

class TestItemDetailView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheLivePageOncePerAddress()
    {
        Fixture f;
        const Link a = f.bookmark("/a");
        ItemDetailView &pane = f.show(a);
        QVERIFY(f.waitForPage(a.url));
        // Loading the page made exactly one request to its address.
        QCOMPARE(f.server.requestsTo("/a").size(), 1);
        QTRY_VERIFY(!f.pane->findChild<QProgressBar *>(QStringLiteral("progressBar"))->isVisible());

        // A fresh bookmark: no history, so back and forward are off and drawn secondary.
        QVERIFY(!f.button("backButton")->isEnabled());
        QVERIFY(!f.button("forwardButton")->isEnabled());
        // A disabled history button's symbol is drawn at half opacity.
        QVERIFY(qAbs(f.symbolColor("backButton").alphaF() - 0.5) < 0.01);
        QCOMPARE(f.button("backButton")->toolTip(), QStringLiteral("Go Back"));
        QCOMPARE(f.button("forwardButton")->toolTip(), QStringLiteral("Go Forward"));
        QCOMPARE(f.button("readableButton")->toolTip(), QStringLiteral("Show Readable Article"));
        QCOMPARE(f.button("browserButton")->toolTip(), QStringLiteral("Open in Default Browser"));

        // The same address again loads nothing.
        Link retitled = a;
        retitled.title = QStringLiteral("Other title");
        // Only the title changed, so the address is not requested again.
        pane.setLink(retitled);
        QTest::qWait(300);
        QCOMPARE(f.server.requestsTo("/a").size(), 1);

        // A page reached inside the view lets the pane go back.
        f.webView()->load(f.server.url(QStringLiteral("/b")));
        QVERIFY(f.waitForPage(f.server.url(QStringLiteral("/b"))));
        QTRY_VERIFY(f.button("backButton")->isEnabled());
        QCOMPARE(f.symbolColor("backButton").alphaF(), 1.0);

        // Another bookmark: a new web view with empty history.
        const QPointer<WebViewCoordinator> before = pane.webView()->coordinator();
        const Link b = f.bookmark("/b");
        pane.setLink(b);
        // Back turns off at once, before the new web view has loaded anything.
        QVERIFY(!f.button("backButton")->isEnabled());
        QTRY_VERIFY(pane.webView()->coordinator() != before);
        QVERIFY(f.waitForPage(b.url));
        // The new web view's history holds only the new page.
        QCOMPARE(f.webView()->history()->count(), 1);
        QTest::qWait(200);
        QVERIFY(!f.button("backButton")->isEnabled());
        // No step of this test raised an alert.
        QVERIFY(f.alerts.alerts.isEmpty());
    }

    // The bar shows only for a progress strictly between start and end; 0, 1 and NaN hide it.
    void progressBarOnlyWhileLoading_data()
    {
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<bool>("visible");
        QTest::newRow("nothing yet") << 0.0 << false;
        QTest::newRow("half way") << 0.5 << true;
        QTest::newRow("done") << 1.0 << false;
        QTest::newRow("not a number") << qQNaN() << false;
    }

    void progressBarOnlyWhileLoading()
    {
        QFETCH(qreal, progress);
        QFETCH(bool, visible);
        Fixture f;
        Link link = f.bookmark("/a");
        link.url = QString(); // nothing loads, so only the test moves the progress
        ItemDetailView &pane = f.show(link);
        auto *bar = pane.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        // Set to 0.25 first, so the bar is shown before the tested value and the hiding rows are
        // checked from a visible state.
        pane.webViewData()->setProgress(0.25);
        pane.webViewData()->setProgress(progress);
        QCOMPARE(bar->isVisible(), visible);
        if (visible) {
            // A shown bar is 4 pixels high and spans the pane's full width.
            QCOMPARE(bar->height(), 4);
            QCOMPARE(bar->width(), pane.width());
        }
    }

    // The pane must find a copy by the bookmark's id, by the same address under another id, or by
    // an address stored fully encoded.
    void readableActionShowsAnExistingCopy_data()
    {
        QTest::addColumn<bool>("sameId");
        QTest::addColumn<bool>("storedEncoded"); // the copy holds the address fully encoded, as older ones do
        QTest::newRow("copy of this bookmark") << true << false;
        QTest::newRow("copy of the same address under another id") << false << false;
        QTest::newRow("older copy of the same address, encoded, under another id") << false << true;
    }

    void readableActionShowsAnExistingCopy()
    {
        QFETCH(bool, sameId);
        QFETCH(bool, storedEncoded);
        Fixture f;
        Link link = f.bookmark("/a");
        // The added "é" and "%7E" make the decoded and fully encoded forms of the address differ.
        link.url += QStringLiteral("/caf\u00e9?a=%7E");
        Link stored = link;
        if (!sameId)
            stored.id = QStringLiteral("999");
        ArchiveLink copy = f.storeCopy(stored);
        if (storedEncoded) {
            // FullyEncoded turns "é" into percent escapes, so the stored address no longer equals
            // the bookmark's as a plain string; the QVERIFY below checks this.
            copy.url = QUrl(link.url).toString(QUrl::FullyEncoded);
            QVERIFY(copy.url != link.url);
            QCOMPARE(waitForTask(f.state->archiveState()->updateLink(copy)).value, std::optional<bool>(true));
        }
        // Cleared, so the readable-service count below covers only what the pane does.
        f.server.clearRequests();

        ItemDetailView &pane = f.show(link);
        QCOMPARE(pane.archivedLink(), std::optional<ArchiveLink>(copy));
        // The readable button is tinted with the highlight colour when a copy exists.
        QCOMPARE(f.symbolColor("readableButton"), pane.palette().color(QPalette::Highlight));

        f.button("readableButton")->click();
        // Pressing pushes the existing copy onto the detail stack without downloading it.
        QCOMPARE(f.stack(), QList { DetailNavigationDestination::archiveLink(copy) });
        // Pushed once only, and nothing was downloaded.
        f.button("readableButton")->click();
        // A second press does not push the same destination again.
        QCOMPARE(f.stack().size(), 1);
        QVERIFY(!pane.isLoadingReadable());
        QCOMPARE(f.server.requestsTo("/api/readable").size(), 0);
    }

    void readableActionDownloadsAMissingCopy()
    {
        Fixture f;
        const Link link = f.bookmark("/a");
        f.server.setReadableResult(link.url,
            { { QStringLiteral("title"), QStringLiteral("Readable") },
                { QStringLiteral("content"), QStringLiteral("<p>r</p>") } });
        // The server holds the readable request open until released, so the test can look at the
        // pane mid-download.
        f.server.script("POST", "/api/readable", ScriptedResponse::holdUntilReleased());
        ItemDetailView &pane = f.show(link);
        // With no copy yet, the button takes the plain window-text colour.
        QCOMPARE(f.symbolColor("readableButton"), pane.palette().color(QPalette::WindowText));

        f.button("readableButton")->click();
        QVERIFY(pane.isLoadingReadable());
        QVERIFY(!f.button("readableButton")->isEnabled());
        QVERIFY(pane.findChild<QWidget *>(QStringLiteral("readableSpinner"))->isVisible());
        // A second press while it downloads does nothing.
        pane.showReadableArticle();
        // Waiting until the held request has arrived makes the single-request count below
        // meaningful.
        QTRY_COMPARE(f.server.heldCount(), 1);
        QCOMPARE(f.server.requestsTo("/api/readable").size(), 1);

        f.server.releaseHeld();
        QTRY_VERIFY(!pane.isLoadingReadable());
        QVERIFY(f.button("readableButton")->isEnabled());
        QVERIFY(!pane.findChild<QWidget *>(QStringLiteral("readableSpinner"))->isVisible());
        QVERIFY(pane.archivedLink());
        // Once the download ends, the new copy is pushed, and the button turns to the highlight
        // colour.
        QCOMPARE(f.stack(), QList { DetailNavigationDestination::archiveLink(*pane.archivedLink()) });
        QCOMPARE(f.symbolColor("readableButton"), pane.palette().color(QPalette::Highlight));
    }

    // The pane moved on to another bookmark while the copy downloaded: the copy is stored, but
    // the other bookmark's page stays in front.
    void downloadFinishingForAnotherBookmarkPushesNothing()
    {
        Fixture f;
        const Link first = f.bookmark("/a");
        const Link second = f.bookmark("/b");
        f.server.setReadableResult(first.url,
            { { QStringLiteral("title"), QStringLiteral("Readable") },
                { QStringLiteral("content"), QStringLiteral("<p>r</p>") } });
        f.server.script("POST", "/api/readable", ScriptedResponse::holdUntilReleased());
        ItemDetailView &pane = f.show(first);
        f.button("readableButton")->click();
        QTRY_COMPARE(f.server.heldCount(), 1);

        // The pane switches bookmarks while the download is still held, and only then is the
        // download released.
        pane.setLink(second);
        f.server.releaseHeld();
        QTRY_VERIFY(!pane.isLoadingReadable());
        // The finished download is still stored, but nothing is pushed for a bookmark that is no
        // longer shown.
        QCOMPARE(f.state->archiveState()->archiveLinks().size(), 1);
        QVERIFY(f.stack().isEmpty());
    }

    void failedDownloadPushesNothing()
    {
        Fixture f;
        const Link link = f.bookmark("/a"); // no readable result: the service answers 404
        ItemDetailView &pane = f.show(link);
        f.button("readableButton")->click();
        QTRY_VERIFY(!pane.isLoadingReadable());
        QVERIFY(f.stack().isEmpty());
        // The archive state holds the error to present, and the button is usable again for a
        // retry.
        QVERIFY(f.state->archiveState()->presentedError());
        QVERIFY(f.button("readableButton")->isEnabled());
    }

    // Each row gives the label and symbol expected after one toggle: they flip only when the
    // server accepted the change.
    void markActionFlipsWhenTheServerTookIt_data()
    {
        QTest::addColumn<bool>("unread");
        QTest::addColumn<bool>("serverFails");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");

        QTest::newRow("read") << true << false << QStringLiteral("Mark as Unread") << QStringLiteral("circle");
        QTest::newRow("read refused") << true << true << QStringLiteral("Mark as Read")
                                      << QStringLiteral("checkmark.circle");
        QTest::newRow("unread") << false << false << QStringLiteral("Mark as Read")
                                << QStringLiteral("checkmark.circle");
        QTest::newRow("unread refused") << false << true << QStringLiteral("Mark as Unread")
                                        << QStringLiteral("circle");
    }

    void markActionFlipsWhenTheServerTookIt()
    {
        QFETCH(bool, unread);
        QFETCH(bool, serverFails);
        QFETCH(QString, label);
        QFETCH(QString, symbol);

        Fixture f;
        const Link link = f.bookmark("/a", unread);
        // The bookmark's API path answers 503, so the server refuses the change.
        if (serverFails)
            f.server.script("", "/api/bookmarks/" + link.id.toUtf8() + '/', ScriptedResponse::json(503, {}));
        ItemDetailView &pane = f.show(link);
        QCOMPARE(pane.markAction()->text(), unread ? QStringLiteral("Mark as Read") : QStringLiteral("Mark as Unread"));

        // The task succeeds even in the refused rows; only the action's label and symbol tell
        // whether the change was kept.
        QVERIFY(waitForTask(pane.toggleRead()).succeeded());
        QCOMPARE(pane.markAction()->text(), label);
        QCOMPARE(pane.markAction()->property("symbol").toString(), symbol);
        // The server's record now holds the flipped unread flag.
        if (!serverFails)
            QCOMPARE(f.server.bookmark(link.id.toLongLong())->value(QLatin1String("unread")).toBool(), !unread);
    }

    void unreadLabelFollowsTheShownBookmark()
    {
        Fixture f;
        const Link unread = f.bookmark("/a", true);
        Link read = f.bookmark("/b", false);
        ItemDetailView &pane = f.show(unread);
        QVERIFY(pane.isUnread());
        // Showing another bookmark takes its unread flag, and the label follows.
        pane.setLink(read);
        QVERIFY(!pane.isUnread());
        QCOMPARE(pane.markAction()->text(), QStringLiteral("Mark as Unread"));

        // After marking, a stale copy of the same bookmark does not undo the label.
        pane.setLink(unread);
        QVERIFY(waitForTask(pane.toggleRead()).succeeded());
        QVERIFY(!pane.isUnread());
        Link stale = unread;
        stale.title = QStringLiteral("Edited");
        // The same bookmark with its pre-toggle unread flag and a new title; the pane keeps the
        // state it marked.
        pane.setLink(stale);
        QVERIFY(!pane.isUnread());
    }

    void toolbarAndActionBarActions()
    {
        Fixture f;
        const Link link = f.bookmark("/a");
        ItemDetailView &pane = f.show(link);

        const QList<QAction *> actions = pane.toolbarActions();
        // Three toolbar actions; this test checks only the second and third by label.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(1)->text(), QStringLiteral("Share"));
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Show Edit Link"));

        // The editor action shows and hides the inspector.
        actions.at(2)->trigger();
        QVERIFY(f.state->navigationState()->showLinkEditorSidebar());
        actions.at(2)->trigger();
        QVERIFY(!f.state->navigationState()->showLinkEditorSidebar());

        f.button("browserButton")->click();
        // The browser button hands the bookmark's address to the injected opener.
        QCOMPARE(f.opened, QList { QUrl(link.url) });

        const QList<QAction *> share = pane.shareAction()->menu()->actions();
        QCOMPARE(share.size(), 2);
        QCOMPARE(share.at(0)->text(), QStringLiteral("Copy Link"));
        share.at(0)->trigger();
        QCOMPARE(f.pasteboard.copied, QStringList { link.url });

        QCOMPARE(share.at(1)->text(), QStringLiteral("Send Link by Email"));
        share.at(1)->trigger();
        QCOMPARE(f.opened.size(), 2);
        // Email goes through the opener as a mailto URL, with the title as subject and the address
        // as body, both checked fully decoded.
        const QUrl mail = f.opened.at(1);
        QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
        const QUrlQuery query(mail);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Title"));
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), link.url);
    }

    void browserOpensOnlyWebAddresses()
    {
        Fixture f;
        Link link = f.bookmark("/a");
        // A file address: the browser button is disabled, and a direct call must open nothing
        // either.
        link.url = QStringLiteral("file:///etc/passwd");
        ItemDetailView &pane = f.show(link);
        QVERIFY(!f.button("browserButton")->isEnabled());
        pane.openInDefaultBrowser();
        QVERIFY(f.opened.isEmpty());
    }
};

ORVEL_TEST_MAIN(TestItemDetailView)
#include "tst_itemdetailview.moc"
