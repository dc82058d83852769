/*
 * Tests a live web view driven by its data model, against a local fake HTTP server and raw TCP
 * servers, covering keyboard input, loading, history, reset, failure alerts and teardown. Most
 * tests build a Fixture, change the model by setting its address or calling goBack, goForward or
 * reset, and then wait on the engine view and the model's reported state. Request counts on the
 * server show whether a load really happened. Recorded alerts show which outcomes reached the
 * user. After a reset the model and view get a new coordinator, so the tests look up the engine
 * view afresh each time.
 */
#include "FakeServer.h"
#include "RecordingAlertPresenter.h"
#include "TestMain.h"
#include "views/AlertKeyboard.h"
#include "views/WebView.h"
#include "views/WebViewData.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

using orvel::test::FakeServer;
using orvel::test::ScriptedResponse;

namespace {

// Puts the same text in the title and the body, so a test can tell which page is shown from the
// view's title; page("A") gives a page titled "A".
QByteArray page(const char *text)
{
    return QByteArray("<html><head><title>") + text + "</title></head><body><p>" + text + "</p></body></html>";
}

// One shown live view over its model, with alerts recorded.
struct Fixture {
    // Members are built in declaration order, so alerts and data already exist when view takes
    // pointers to them.
    explicit Fixture(std::optional<QUrl> url = std::nullopt)
        : data(std::move(url))
        , view(&data, &alerts)
    {
        view.resize(640, 480);
        view.show();
    }

    // Looked up on every call, because a reset replaces the coordinator and a pointer kept from
    // before would point at the old view.
    QWebEngineView *webView() const { return view.coordinator()->webView(); }

    // Waits until the current web view has finished a load of url.
    bool waitForLoad(const QUrl &url)
    {
        // All three checks are needed: the address can match before the load ends, and a progress
        // of 1.0 shows the model itself received the finish. Gives up after 15 seconds.
        return QTest::qWaitFor(
            [&] { return webView()->url() == url && data.progress() == 1.0 && !webView()->page()->isLoading(); },
            15000);
    }

    // Declared before view, so both outlive the view that points at them.
    RecordingAlertPresenter alerts;
    WebViewData data;
    WebView view;
};

// Records alerts; the first one runs a hook while it is being raised, the way a report the engine
// was already delivering arrives before the code that raised the alert has moved on.
class LateFailurePresenter final : public AlertPresenter
{
public:
    // Records the alert and copies the list. Runs the hook, if one is set, while still inside
    // present. Then copies the list again, so any alert raised from inside the hook also shows up.
    void present(QWidget *parent, const QString &source, const QString &title, const QString &message,
        const QString &reason, std::function<void()> onDismissed) override
    {
        recorded.present(parent, source, title, message, reason, std::move(onDismissed));
        alerts = recorded.alerts;
        // std::exchange empties onFirstAlert before the hook runs, so a present reached from
        // within the hook does not run it a second time.
        if (std::function<void()> hook = std::exchange(onFirstAlert, {}))
            hook();
        alerts = recorded.alerts;
    }

    QStringList titles() const { return recorded.titles(); }

    std::function<void()> onFirstAlert;
    RecordingAlertPresenter recorded;
    // Snapshot of the recorded alerts, refreshed on each present, that the tests read.
    QList<RecordingAlertPresenter::Alert> alerts;
};

// The JavaScript value of an expression in the page, synchronously for the test.
QVariant evaluate(QWebEngineView *view, const QString &script)
{
    // runJavaScript answers later through its callback, so the event loop is spun for up to 5
    // seconds. On a time-out the result is an invalid QVariant, so checks fail rather than hang.
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 5000);
    return result;
}

}

class TestWebView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The program watches the events of all its objects, QtWebEngine's among them, for the
        // keyboard of its alerts: the views are tried under that watch.
        AlertKeyboard::instance();
    }

    // A click on a field of the page gives it the keyboard, and the keys typed next reach it.
    void keysReachThePage()
    {
        FakeServer server;
        server.setPage("/form",
            "<html><body style=\"margin:0\"><input id=\"field\" style=\"width:200px;height:40px\"></body></html>");
        Fixture f(server.url(QStringLiteral("/form")));
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/form"))));
        f.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        // The field is 200×40 at the page's top-left corner (the body margin is 0), so the point
        // (100,20) in the web view falls inside it. That point is mapped into the outer view's
        // coordinates for the click.
        const QPoint field = f.webView()->mapTo(&f.view, QPoint(100, 20));
        // The click is repeated until the page reports the field as focused, rather than being
        // sent once.
        QTRY_VERIFY([&] {
            QTest::mouseClick(f.view.windowHandle(), Qt::LeftButton, {}, field);
            return evaluate(f.webView(), QStringLiteral("document.activeElement.id === 'field'")).toBool();
        }());
        // Keys go to whichever window Qt has focused, the one that received the click. A
        // QByteArray of "abc" yields three characters.
        for (const char key : QByteArray("abc"))
            QTest::keyClick(QGuiApplication::focusWindow(), key);
        // Typing reaches the page asynchronously, so the value is polled until it reads "abc".
        QTRY_COMPARE(evaluate(f.webView(), QStringLiteral("document.getElementById('field').value")).toString(),
            QStringLiteral("abc"));
    }

    void loadsOncePerAddress()
    {
        FakeServer server;
        server.setPage("/a", page("A"));
        server.setPage("/b", page("B"));
        Fixture f;

        // No address: nothing is asked for.
        QTest::qWait(300);
        // With no address, the model's progress stays 0 and the server sees no request at all.
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(f.data.progress(), 0.0);

        f.data.setUrl(server.url(QStringLiteral("/a")));
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/a"))));
        QCOMPARE(server.requestsTo("/a").size(), 1);

        // The same address again, and changes that redraw the view, load nothing.
        f.data.setUrl(server.url(QStringLiteral("/a")));
        // These change fields the view reflects; none of them may start a second request for /a.
        f.data.setProgress(0.3);
        f.data.setCanGoBack(true);
        QTest::qWait(500);
        QCOMPARE(server.requestsTo("/a").size(), 1);

        f.data.setUrl(server.url(QStringLiteral("/b")));
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/b"))));
        QCOMPARE(server.requestsTo("/b").size(), 1);
        // Switching to /b must not reload /a along the way.
        QCOMPARE(server.requestsTo("/a").size(), 1);
        QVERIFY(f.alerts.alerts.isEmpty());
    }

    void absentAddressEmptiesThePage()
    {
        FakeServer server;
        server.setPage("/a", page("A"));
        Fixture f(server.url(QStringLiteral("/a")));
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/a"))));
        QCOMPARE(evaluate(f.webView(), QStringLiteral("document.body !== null")).toBool(), true);

        // A missing address empties the page without another request to the old address.
        f.data.setUrl(std::nullopt);
        QTRY_COMPARE(evaluate(f.webView(), QStringLiteral("document.body === null")).toBool(), true);
        QTest::qWait(300);
        QCOMPARE(server.requestsTo("/a").size(), 1);
    }

    void backAndForwardFollowHistory()
    {
        FakeServer server;
        server.setPage("/a", page("A"));
        server.setPage("/b", page("B"));
        Fixture f(server.url(QStringLiteral("/a")));
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/a"))));
        // History flags arrive from the engine asynchronously, hence the polling.
        QTRY_VERIFY(!f.data.canGoBack());

        // Going back with no page behind changes nothing.
        f.data.goBack();
        QTest::qWait(200);
        // With no page behind, goBack leaves the view where it was.
        QCOMPARE(f.webView()->url(), server.url(QStringLiteral("/a")));

        f.data.setUrl(server.url(QStringLiteral("/b")));
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/b"))));
        QTRY_VERIFY(f.data.canGoBack());
        QVERIFY(!f.data.canGoForward());

        f.data.goBack();
        QTRY_COMPARE(f.webView()->url(), server.url(QStringLiteral("/a")));
        // After going back, forward becomes possible and back does not.
        QTRY_VERIFY(f.data.canGoForward());
        QTRY_VERIFY(!f.data.canGoBack());

        f.data.goForward();
        QTRY_COMPARE(f.webView()->url(), server.url(QStringLiteral("/b")));
        QTRY_VERIFY(f.data.canGoBack());
    }

    void resetGivesAFreshViewWithoutHistory()
    {
        FakeServer server;
        server.setPage("/a", page("A"));
        server.setPage("/b", page("B"));
        server.setPage("/c", page("C"));
        Fixture f(server.url(QStringLiteral("/a")));
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/a"))));
        f.data.setUrl(server.url(QStringLiteral("/b")));
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/b"))));
        QTRY_VERIFY(f.data.canGoBack());
        // QPointer turns null once the old coordinator is destroyed, which the check below waits
        // for.
        const QPointer<WebViewCoordinator> before = f.view.coordinator();
        const QUuid idBefore = f.data.webViewId();

        // The new id and cleared history flags are visible at once. The new coordinator only shows
        // up after the next address is set.
        f.data.reset();
        QVERIFY(f.data.webViewId() != idBefore);
        QVERIFY(!f.data.canGoBack());
        QVERIFY(!f.data.canGoForward());
        f.data.setUrl(server.url(QStringLiteral("/c")));

        QTRY_VERIFY(f.view.coordinator() != before);
        // Model and view must agree on which coordinator is current.
        QCOMPARE(f.data.coordinator(), f.view.coordinator());
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/c"))));
        QTRY_VERIFY(!before); // the old view is gone
        // The fresh view's history holds only /c, so /a and /b did not carry over.
        QCOMPARE(f.webView()->history()->count(), 1);
        QTest::qWait(200);
        QVERIFY(!f.data.canGoBack());
        QVERIFY(!f.data.canGoForward());
        // Nothing of the old address was asked for again.
        QCOMPARE(server.requestsTo("/b").size(), 1);
        QCOMPARE(server.requestsTo("/c").size(), 1);
    }

    // Each row gives the failure to cause, the expected alert title, and text the message must
    // contain. An empty textPart, as for "partial", matches any text, so that row checks only the
    // title and that the text is not empty.
    void failuresRaiseTheirAlert_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textPart");

        QTest::newRow("refused connection") << QStringLiteral("refused") << QStringLiteral("Loading Error")
                                            << QStringLiteral("Could not connect to the server.");
        QTest::newRow("connection lost while arriving")
            << QStringLiteral("partial") << QStringLiteral("Navigation Error") << QString();
        QTest::newRow("not a web address")
            << QStringLiteral("scheme") << QStringLiteral("Loading Error") << QStringLiteral("http or https");
        QTest::newRow("no answer in time")
            << QStringLiteral("timeout") << QStringLiteral("Loading Error") << QStringLiteral("timed out");
    }

    void failuresRaiseTheirAlert()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, textPart);

        FakeServer server;
        // /slow never answers until released. Only the time-out row loads it, and the held
        // response is released at the end.
        server.script("GET", "/slow", ScriptedResponse::holdUntilReleased());
        server.setPage("/slow", page("slow"));
        // Starts an answer it never completes; the connection is dropped once the page shows its
        // beginning, so no timer decides which comes first.
        QTcpServer partial;
        QPointer<QTcpSocket> answering;
        QVERIFY(partial.listen(QHostAddress::LocalHost));
        // Reads the request and answers with headers promising 100000 bytes, but sends only a
        // fragment. The socket is kept so the test can drop the connection later.
        connect(&partial, &QTcpServer::newConnection, this, [&partial, &answering] {
            QTcpSocket *socket = partial.nextPendingConnection();
            answering = socket;
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
                              "<html><head><title>the beginning</title></head><body><p>the beginning");
                socket->flush();
            });
        });
        // The listener is destroyed at the end of this block, leaving a port where connections
        // should be refused.
        quint16 closedPort = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            closedPort = closed.serverPort();
        }

        Fixture f;
        // Only where the time-out is what is tested: elsewhere it stays far beyond any load.
        if (kind == QLatin1String("timeout"))
            f.view.coordinator()->setLoadTimeout(std::chrono::milliseconds(500));
        QUrl url;
        if (kind == QLatin1String("refused"))
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(closedPort));
        else if (kind == QLatin1String("partial"))
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(partial.serverPort()));
        else if (kind == QLatin1String("scheme"))
            url = QUrl(QStringLiteral("file:///etc/hostname"));
        else
            url = server.url(QStringLiteral("/slow"));
        f.data.setUrl(url);
        if (kind == QLatin1String("partial")) {
            // Waits until the fragment's title is shown, so the connection drops while the page is
            // still arriving.
            QTRY_COMPARE_WITH_TIMEOUT(f.webView()->title(), QStringLiteral("the beginning"), 15000);
            QVERIFY(answering);
            answering->abort();
        }

        QTRY_COMPARE_WITH_TIMEOUT(f.alerts.alerts.size(), 1, 15000);
        QCOMPARE(f.alerts.alerts.first().title, title);
        QVERIFY2(f.alerts.alerts.first().text.contains(textPart), qPrintable(f.alerts.alerts.first().text));
        QVERIFY(!f.alerts.alerts.first().text.isEmpty());
        // After dismissal, no second alert may appear for the same load within 300 ms.
        f.alerts.dismissAll();
        QTest::qWait(300);
        QVERIFY(f.alerts.alerts.isEmpty());
        if (kind == QLatin1String("scheme"))
            QCOMPARE(f.webView()->url(), QUrl());
        server.releaseHeld();
    }

    // On a loaded machine the engine may still be delivering a load's failure when the time-out
    // stops it: that load has had its alert.
    void timedOutLoadRaisesOneAlert()
    {
        // A real failure report, delivered below as the engine delivers a late one.
        quint16 closedPort = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            closedPort = closed.serverPort();
        }
        // A separate page loads from the refused port to capture a genuine failure report for
        // replay.
        QWebEnginePage probe;
        std::optional<QWebEngineLoadingInfo> failure;
        connect(&probe, &QWebEnginePage::loadingChanged, this, [&failure](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                failure = info;
        });
        probe.load(QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(closedPort)));
        QTRY_VERIFY_WITH_TIMEOUT(failure.has_value(), 15000);

        FakeServer server;
        server.script("GET", "/slow", ScriptedResponse::holdUntilReleased());
        server.setPage("/slow", page("slow"));
        LateFailurePresenter alerts;
        WebViewData data;
        WebView view(&data, &alerts);
        view.resize(640, 480);
        view.show();
        view.coordinator()->setLoadTimeout(std::chrono::milliseconds(300));
        // Replays that failure on the view's page while the time-out alert is being raised. The
        // check below requires that only one alert results.
        alerts.onFirstAlert = [&] { Q_EMIT view.coordinator()->webView()->page()->loadingChanged(*failure); };
        data.setUrl(server.url(QStringLiteral("/slow")));

        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts.size(), 1, 15000);
        QCOMPARE(alerts.alerts.first().title, QStringLiteral("Loading Error"));
        QVERIFY2(
            alerts.alerts.first().text.contains(QStringLiteral("timed out")), qPrintable(alerts.alerts.first().text));
        // On failure, lists the titles of all alerts raised.
        QVERIFY2(alerts.alerts.size() == 1, qPrintable(alerts.titles().join(QLatin1Char(','))));
        server.releaseHeld();

        // The next load's failure is told again.
        data.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/other").arg(closedPort)));
        QTRY_COMPARE_WITH_TIMEOUT(alerts.alerts.size(), 2, 15000);
        QCOMPARE(alerts.alerts.last().title, QStringLiteral("Loading Error"));
    }

    void quietOutcomesRaiseNoAlert()
    {
        FakeServer server;
        server.script("GET", "/slow", ScriptedResponse::holdUntilReleased());
        server.setPage("/slow", page("slow"));
        server.script("GET", "/missing", ScriptedResponse::html(404, page("not here")));
        server.setPage("/b", page("B"));
        Fixture f(server.url(QStringLiteral("/slow")));
        // Waits until the /slow request is held at the server, so the load is really in flight
        // when /b replaces it.
        QTRY_COMPARE(server.heldCount(), 1);

        // A load that another one replaces is cancelled, not failed.
        f.data.setUrl(server.url(QStringLiteral("/b")));
        QVERIFY(f.waitForLoad(server.url(QStringLiteral("/b"))));

        // The server's own error page is a page like any other.
        f.data.setUrl(server.url(QStringLiteral("/missing")));
        // The 404 page is shown, with its own title, and raises no alert.
        QTRY_COMPARE(f.webView()->title(), QStringLiteral("not here"));
        QTest::qWait(300);
        QVERIFY2(f.alerts.alerts.isEmpty(), qPrintable(f.alerts.titles().join(QLatin1Char(','))));
        server.releaseHeld();
    }

    void progressLeavesTheModelWithItsView()
    {
        FakeServer server;
        server.setPage("/a", page("A"));
        auto data = std::make_unique<WebViewData>(server.url(QStringLiteral("/a")));
        RecordingAlertPresenter alerts;
        WebView view(data.get(), &alerts);
        view.show();
        QSignalSpy progress(data.get(), &WebViewData::progressChanged);
        QTRY_COMPARE(data->progress(), 1.0);
        QVERIFY(progress.size() >= 1);

        // The model goes first: later engine reports must not reach it.
        QWebEngineView *webView = view.coordinator()->webView();
        // This is unique_ptr::reset: it destroys the model while its view still exists. The emit
        // that follows must not reach the destroyed model. The test has no assertion after this,
        // so it passes as long as nothing goes wrong.
        data.reset();
        Q_EMIT webView->page()->loadProgress(50);
        QTest::qWait(100);
    }
};

ORVEL_TEST_MAIN(TestWebView)
#include "tst_webview.moc"
