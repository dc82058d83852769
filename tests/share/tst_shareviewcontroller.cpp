/*
 * Drives ShareViewController end to end against a FakeServer standing in for both the linkding API
 * and the tolvex metadata service, with an InMemoryKeychain and a GroupStore in a temporary
 * folder. init builds these fresh for every test and points the keychain at the fake's endpoints
 * and token. cleanup tears them down. Most tests start the controller from an ExtensionContext
 * holding one command-line share request. They then act on the form through widgets found by
 * object name, or through AddState directly. Finally they check the context's outcome, the
 * requests the fake received, the bookmarks it stored and the alerts recorded by
 * RecordingAlertPresenter. Scripted and held responses let a test stop the controller partway
 * through a fetch, check or save.
 */
#include "FakeServer.h"
#include "InMemoryKeychain.h"
#include "RecordingAlertPresenter.h"
#include "RewrittenUrls.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "appstate/AddState.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "clients/LinkdingClient.h"
#include "clients/UniversalClient.h"
#include "list/ListState.h"
#include "model/ListType.h"
#include "platform/GroupStore.h"
#include "share/ExtensionContext.h"
#include "share/ShareCommandLine.h"
#include "share/ShareViewController.h"
#include "tag/TagState.h"
#include "views/LinkAddView.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using orvel::test::FakeServer;
using orvel::test::ScriptedResponse;
using orvel::test::urlTextsQtRewrites;
using orvel::test::waitForTask;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Every share request and scrape result in these tests uses this address unless a test picks its
// own.
const QString pageUrl = QStringLiteral("https://example.org/article");

}

class TestShareViewController final : public QObject
{
    Q_OBJECT

private:
    // The temporary folder holds store.sqlite. offlineCopyIsStoredBeforeCompletion reopens that
    // same file as the application would, and failedCopyIsShownBeforeTheWindowCloses places a
    // blocking file next to it.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<FakeServer> m_server;
    // Shared with each controller, so a change made after makeController, as in the probe tests,
    // is made before the controller reads it.
    std::shared_ptr<InMemoryKeychain> m_keychain;
    std::shared_ptr<GroupStore> m_store;
    // The controller gets a raw pointer to this presenter. Tests read its alerts and dismiss them.
    std::unique_ptr<RecordingAlertPresenter> m_alerts;

    // Builds a controller with no extension context. presentAddView tests open the form
    // themselves, and startWith attaches a context.
    std::unique_ptr<ShareViewController> makeController()
    {
        return std::make_unique<ShareViewController>(m_keychain, m_store, m_alerts.get());
    }

    // A controller showing the form for the request, the way orvel-share starts it.
    std::unique_ptr<ShareViewController> startWith(ExtensionContext &context)
    {
        // The context is set before loadView. withoutARequestNothingIsShown runs loadView with no
        // context and expects no form to appear.
        auto controller = makeController();
        controller->setExtensionContext(&context);
        controller->loadView();
        controller->show();
        return controller;
    }

    // Title defaults to "T" and the description is always absent, so a shared title is present,
    // which the presentAddView rows show skips the scrape.
    static ShareCommandLine::ShareRequest request(std::optional<QString> title = QStringLiteral("T"))
    {
        return { pageUrl, std::move(title), std::nullopt };
    }

    // Narrows the requests to a path by method. For example, requestCount("HEAD", "/") counts the
    // metadata probes, and ("POST", "/api/scrape") counts the fetches.
    int requestCount(const QByteArray &method, const QByteArray &path) const
    {
        int count = 0;
        for (const auto &request : m_server->requestsTo(path))
            count += request.method == method ? 1 : 0;
        return count;
    }

    // Returns false if the three conditions are not all met before QTest::qWaitFor's default
    // timeout. Callers wrap it in QVERIFY.
    static bool waitUntilSettled(ShareViewController &controller)
    {
        AddState *addState = controller.overallAppState()->addState();
        // Only the form's own background work is waited for here: the metadata load and both
        // reachability checks. The duplicate check and tag loading are waited for separately where
        // needed.
        return QTest::qWaitFor([addState] {
            return !addState->isLoadingMetadata() && addState->linkdingReachability() != ServiceReachability::checking
                && addState->metadataReachability() != ServiceReachability::checking;
        });
    }

private Q_SLOTS:
    // The scrape result for pageUrl supplies "Scraped" and "From tolvex". Any test that sees these
    // values had a fetch run.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_server = std::make_unique<FakeServer>();
        m_server->setScrapeResult(pageUrl,
            QJsonObject { { QStringLiteral("title"), QStringLiteral("Scraped") },
                { QStringLiteral("description"), QStringLiteral("From tolvex") } });
        m_keychain = std::make_shared<InMemoryKeychain>();
        // Points the keychain at the fake's linkding endpoint, token and tolvex endpoint. Tests
        // that need other values change them before makeController.
        m_keychain->setEndpoint(m_server->linkdingEndpoint());
        m_keychain->setSecret(m_server->token());
        m_keychain->setMetadataEndpoint(m_server->tolvexEndpoint());
        m_store = std::make_shared<GroupStore>(m_folder->filePath(QStringLiteral("store.sqlite")));
        m_alerts = std::make_unique<RecordingAlertPresenter>();
    }

    // The store is dropped before the server and before the folder that holds its file. m_keychain
    // and m_alerts are replaced in the next init.
    void cleanup()
    {
        m_store.reset();
        m_server.reset();
        m_folder.reset();
    }

    // What the form starts with, and which of the metadata fetch and the service probe runs.
    void presentAddView_data()
    {
        // withUrl false shares no URL at all. metadataEndpoint false clears the tolvex endpoint
        // from the keychain.
        QTest::addColumn<bool>("withUrl");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("description");
        QTest::addColumn<bool>("metadataEndpoint");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedDescription");
        QTest::addColumn<int>("scrapes");
        QTest::addColumn<int>("probes");
        QTest::addColumn<ServiceReachability>("metadataReachability");

        const std::optional<QString> none;
        const auto text = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };
        const auto reachable = ServiceReachability::reachable;

        // Only a URL is shared, so the fetch runs once, no separate probe is sent, and the fetch's
        // answer sets reachability.
        QTest::newRow("URL alone is fetched") << true << none << none << true << "Scraped"
                                              << "From tolvex" << 1 << 0 << reachable;
        // Empty strings count as not shared, so this row behaves exactly like the URL-only row.
        QTest::newRow("empty title and description are fetched") << true << text("") << text("") << true << "Scraped"
                                                                 << "From tolvex" << 1 << 0 << reachable;
        // Any non-empty shared field skips the fetch, and a single HEAD probe is sent instead.
        QTest::newRow("shared title: probe") << true << text("T") << none << true << "T"
                                             << "" << 0 << 1 << reachable;
        QTest::newRow("shared description: probe") << true << none << text("D") << true << ""
                                                   << "D" << 0 << 1 << reachable;
        QTest::newRow("nothing shared: probe") << false << none << none << true << ""
                                               << "" << 0 << 1 << reachable;
        // With no endpoint the title comes from the served page's own title element, and no
        // request reaches tolvex.
        QTest::newRow("no endpoint: page title") << true << none << none << false << "Page Title"
                                                 << "" << 0 << 0 << reachable;
        // With no endpoint and a shared title, neither the page nor tolvex is asked, so
        // reachability stays unknown.
        QTest::newRow("no endpoint, title shared: nothing") << true << text("T") << none << false << "T"
                                                            << "" << 0 << 0 << ServiceReachability::unknown;
    }

    void presentAddView()
    {
        QFETCH(bool, withUrl);
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, description);
        QFETCH(bool, metadataEndpoint);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedDescription);
        QFETCH(int, scrapes);
        QFETCH(int, probes);
        QFETCH(ServiceReachability, metadataReachability);

        // Without an endpoint the page's own title is read: serve the page from the fake.
        const QString url = metadataEndpoint ? pageUrl : m_server->url(QStringLiteral("/page")).toString();
        m_server->setPage("/page", "<html><head><title>Page Title</title></head><body></body></html>");
        if (!metadataEndpoint)
            m_keychain->setMetadataEndpoint(QString());

        auto controller = makeController();
        controller->presentAddView(withUrl ? std::optional<QString>(url) : std::nullopt, title, description);
        AddState *addState = controller->overallAppState()->addState();
        // A share with no URL leaves the field empty.
        QCOMPARE(addState->urlString(), withUrl ? url : QString());
        QVERIFY(controller->addView());

        // The expected reachability is waited for first, then waitUntilSettled. Only after both
        // are the fields and request counts read.
        QTRY_COMPARE(addState->metadataReachability(), metadataReachability);
        QVERIFY(waitUntilSettled(*controller));
        QCOMPARE(addState->title(), expectedTitle);
        QCOMPARE(addState->description(), expectedDescription);
        QCOMPARE(requestCount("POST", "/api/scrape"), scrapes);
        // Probes are HEAD requests to the root of the tolvex endpoint.
        QCOMPARE(requestCount("HEAD", "/"), probes);
        QCOMPARE(addState->linkdingReachability(), ServiceReachability::reachable);
        // Tag loading is checked last because it is separate from the settling conditions.
        QTRY_VERIFY(controller->overallAppState()->tagState()->didLoad());
    }

    // Typing while the fetch runs wins; what is still empty is filled.
    void fetchFillsOnlyEmptyFields()
    {
        // Holding the scrape keeps isLoadingMetadata true long enough for the typed title to
        // arrive before the answer.
        m_server->script("POST", "/api/scrape", ScriptedResponse::holdUntilReleased());
        auto controller = makeController();
        controller->presentAddView(pageUrl, std::nullopt, std::nullopt);
        AddState *addState = controller->overallAppState()->addState();
        QTRY_COMPARE(m_server->heldCount("/api/scrape"), 1);
        QVERIFY(addState->isLoadingMetadata());
        addState->setTitle(QStringLiteral("Typed"));

        // releaseHeld returns the number of requests it let through: here the single scrape.
        QCOMPARE(m_server->releaseHeld(), 1);
        QTRY_VERIFY(!addState->isLoadingMetadata());
        // The typed title survives the answer, while the still-empty description takes "From
        // tolvex".
        QCOMPARE(addState->title(), QStringLiteral("Typed"));
        QCOMPARE(addState->description(), QStringLiteral("From tolvex"));
        QCOMPARE(addState->metadataReachability(), ServiceReachability::reachable);
    }

    void fetchFailureLeavesFields()
    {
        // A 500 answer to the scrape marks tolvex as unreachable and leaves both fields empty.
        m_server->script("POST", "/api/scrape", ScriptedResponse::json(500, {}));
        auto controller = makeController();
        controller->presentAddView(pageUrl, std::nullopt, std::nullopt);
        AddState *addState = controller->overallAppState()->addState();
        QTRY_COMPARE(addState->metadataReachability(), ServiceReachability::unreachable);
        QVERIFY(!addState->isLoadingMetadata());
        QCOMPARE(addState->title(), QString());
        QCOMPARE(addState->description(), QString());
    }

    void linkdingProbe_data()
    {
        QTest::addColumn<QString>("endpoint"); // "server" for the fake's
        QTest::addColumn<QString>("secret"); // "token" for the fake's
        QTest::addColumn<std::optional<int>>("status"); // scripted answer; none for the usual one
        QTest::addColumn<ServiceReachability>("expected");
        QTest::addColumn<int>("requests");

        // The placeholders "server" and "token" are replaced with the fake's own values in
        // linkdingProbe.
        const QString server = QStringLiteral("server");
        const QString token = QStringLiteral("token");
        const std::optional<int> usual;
        // Missing or unusable settings are rejected before any request, so the request count is 0.
        QTest::newRow("no token") << server << QString() << usual << ServiceReachability::unreachable << 0;
        QTest::newRow("no endpoint") << QString() << token << usual << ServiceReachability::unreachable << 0;
        QTest::newRow("not a web address")
            << QStringLiteral("ftp://127.0.0.1:1") << token << usual << ServiceReachability::unreachable << 0;
        // The fake refuses a token that is not its own. That gives keyRefused, which is kept apart
        // from unreachable.
        QTest::newRow("token refused (401)")
            << server << QStringLiteral("wrong") << usual << ServiceReachability::keyRefused << 1;
        QTest::newRow("tags listed (200)") << server << token << usual << ServiceReachability::reachable << 1;
        // A success without content still counts as reachable.
        QTest::newRow("no content (204)")
            << server << token << std::optional<int>(204) << ServiceReachability::reachable << 1;
        QTest::newRow("server error (500)")
            << server << token << std::optional<int>(500) << ServiceReachability::unreachable << 1;
    }

    void linkdingProbe()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, secret);
        QFETCH(std::optional<int>, status);
        QFETCH(ServiceReachability, expected);
        QFETCH(int, requests);

        // The placeholder values are swapped for the fake's real ones. Other strings, including an
        // empty string, are used as they are.
        m_keychain->setEndpoint(endpoint == QLatin1String("server") ? m_server->linkdingEndpoint() : endpoint);
        m_keychain->setSecret(secret == QLatin1String("token") ? m_server->token() : secret);
        // Only rows that give a status are scripted. The others get the fake's normal answer to a
        // tag list request.
        if (status)
            m_server->script("GET", "/api/tags/", ScriptedResponse { .status = *status, .sticky = true });
        auto controller = makeController();

        QVERIFY(waitForTask(controller->overallAppState()->addState()->checkLinkdingReachability()).succeeded());
        QCOMPARE(controller->overallAppState()->addState()->linkdingReachability(), expected);
        const auto sent = m_server->requestsTo("/api/tags/");
        QCOMPARE(sent.size(), requests);
        for (const auto &request : sent) {
            QCOMPARE(request.method, QByteArray("GET"));
            // The placeholder is replaced in the expected header as well. Secret "token" expects
            // "Token " followed by the fake's token, and "wrong" expects "Token wrong".
            QCOMPARE(request.header("Authorization"),
                "Token " + secret.toUtf8().replace("token", m_server->token().toUtf8()));
        }
    }

    // The token goes to the configured server only: a redirect elsewhere is not followed.
    void linkdingProbeKeepsTheTokenHome()
    {
        // A second fake that the redirect points to. Any request reaching it would mean the token
        // left the configured server.
        FakeServer elsewhere;
        m_server->script("GET", "/api/tags/",
            ScriptedResponse { .status = 302,
                .headers = { { "Location", elsewhere.url(QStringLiteral("/api/tags/")).toEncoded() } },
                .sticky = true });
        auto controller = makeController();

        // Following the redirect is refused, which leaves linkding unreachable instead of
        // reachable.
        QVERIFY(waitForTask(controller->overallAppState()->addState()->checkLinkdingReachability()).succeeded());
        QCOMPARE(controller->overallAppState()->addState()->linkdingReachability(), ServiceReachability::unreachable);
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    void metadataProbe_data()
    {
        QTest::addColumn<QString>("endpoint"); // "tolvex" for the fake's
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<ServiceReachability>("expected");
        QTest::addColumn<int>("requests");

        const QString tolvex = QStringLiteral("tolvex");
        // Any HTTP answer, even a 404, shows the service is there. Only a 503 or no answer counts
        // as unreachable.
        QTest::newRow("not found (404)") << tolvex << std::optional<int>(404) << ServiceReachability::reachable << 1;
        // The fake's own 404 announces a body, which a HEAD answer never carries.
        QTest::newRow("not found, with a Content-Length")
            << tolvex << std::optional<int>() << ServiceReachability::reachable << 1;
        QTest::newRow("ok (200)") << tolvex << std::optional<int>(200) << ServiceReachability::reachable << 1;
        QTest::newRow("unavailable (503)")
            << tolvex << std::optional<int>(503) << ServiceReachability::unreachable << 1;
        // A missing endpoint or a non-web one is not probed, and reachability stays unknown.
        QTest::newRow("no endpoint") << QString() << std::optional<int>() << ServiceReachability::unknown << 0;
        QTest::newRow("not a web address")
            << QStringLiteral("file:///tmp") << std::optional<int>() << ServiceReachability::unknown << 0;
    }

    void metadataProbe()
    {
        QFETCH(QString, endpoint);
        QFETCH(std::optional<int>, status);
        QFETCH(ServiceReachability, expected);
        QFETCH(int, requests);

        // "tolvex" is replaced with the fake's tolvex endpoint. Any other string goes into the
        // keychain as it is.
        m_keychain->setMetadataEndpoint(endpoint == QLatin1String("tolvex") ? m_server->tolvexEndpoint() : endpoint);
        if (status)
            m_server->script("HEAD", "/", ScriptedResponse { .status = *status, .sticky = true });
        auto controller = makeController();

        // That the answer decides, not the time-out, is the client's test (no clock here).
        QVERIFY(waitForTask(controller->overallAppState()->addState()->checkMetadataReachability()).succeeded());
        QCOMPARE(controller->overallAppState()->addState()->metadataReachability(), expected);
        // This counts every request to the fake, whatever its path, so the probe must be the only
        // request the controller sends.
        const auto sent = m_server->requests();
        QCOMPARE(sent.size(), requests);
        for (const auto &request : sent) {
            QCOMPARE(request.method, QByteArray("HEAD"));
            // The metadata service never receives the linkding token.
            QVERIFY(request.header("Authorization").isNull());
        }
    }

    void metadataProbeOfAServiceThatIsDown()
    {
        // The connection is dropped without any answer, and the probe must report unreachable
        // rather than hang.
        m_server->script("HEAD", "/", ScriptedResponse { .drop = true, .sticky = true });
        auto controller = makeController();
        QVERIFY(waitForTask(controller->overallAppState()->addState()->checkMetadataReachability()).succeeded());
        QCOMPARE(controller->overallAppState()->addState()->metadataReachability(), ServiceReachability::unreachable);
    }

    // Each way of leaving the form cancels the request: the program exits with 3.
    void leavingCancels_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("Cancel button") << QStringLiteral("button");
        QTest::newRow("closing the window") << QStringLiteral("close");
    }

    void leavingCancels()
    {
        QFETCH(QString, how);
        // ShareCommandLine::inputItem turns the request into the single input item that the
        // controller reads its form from.
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        // Counts finished signals, so a second report of the same cancel would also fail the test.
        QSignalSpy finished(&context, &ExtensionContext::finished);
        auto controller = startWith(context);
        // The window must be active before the key and mouse events below can reach it.
        QVERIFY(QTest::qWaitForWindowActive(controller.get()));
        QTRY_VERIFY(controller->addView());

        if (how == QLatin1String("escape")) {
            // Escape is sent to the title field, so it must work from inside a field and not only
            // from the window.
            QTest::keyClick(controller->findChild<QLineEdit *>(QStringLiteral("titleField")), Qt::Key_Escape);
        } else if (how == QLatin1String("button")) {
            QTest::mouseClick(controller->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        } else {
            // close returning true means the close was accepted. leavingWhileSavingWaits expects
            // false while a save is running.
            QVERIFY(controller->close());
        }

        QCOMPARE(finished.size(), 1);
        QCOMPARE(context.outcome(), ExtensionContext::Outcome::cancelled);
        QCOMPARE(ShareCommandLine::exitStatus(context.outcome()), ShareCommandLine::cancelled);
    }

    // Without a context, loadView still sets the window to 420 by 500. Fifty milliseconds later no
    // form has appeared.
    void withoutARequestNothingIsShown()
    {
        auto controller = makeController();
        controller->loadView();
        QCOMPARE(controller->size(), QSize(420, 500));
        QTest::qWait(50);
        QVERIFY(!controller->addView());
    }

    // orvel-share https://example.org/article --title T, then "Add".
    void savingCompletesTheRequest()
    {
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        // The form opens with the shared URL and title before anything has been fetched.
        QCOMPARE(controller->findChild<QLineEdit *>(QStringLiteral("urlField"))->text(), pageUrl);
        QCOMPARE(controller->findChild<QLineEdit *>(QStringLiteral("titleField"))->text(), QStringLiteral("T"));
        QVERIFY(waitUntilSettled(*controller));
        // Add is waited on only after settling, because the background checks can hold it back.
        QTRY_VERIFY(controller->addView()->isAddEnabled());

        QTest::mouseClick(controller->findChild<QPushButton *>(QStringLiteral("addButton")), Qt::LeftButton);

        QTRY_COMPARE(context.outcome(), ExtensionContext::Outcome::completed);
        QCOMPARE(ShareCommandLine::exitStatus(context.outcome()), ShareCommandLine::completed);
        const auto bookmarks = m_server->bookmarks();
        QCOMPARE(bookmarks.size(), 1);
        QCOMPARE(bookmarks.constFirst().value(QStringLiteral("url")).toString(), pageUrl);
        QCOMPARE(bookmarks.constFirst().value(QStringLiteral("title")).toString(), QStringLiteral("T"));
        // A save that succeeds shows no alert.
        QVERIFY(m_alerts->alerts.isEmpty());
    }

    // The window comes up before the form: once the form is there, what the user types goes to
    // the URL field.
    void formOpensWithTheKeyboardInTheUrlField()
    {
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QVERIFY(QTest::qWaitForWindowActive(controller.get()));
        QTRY_VERIFY(controller->addView());
        auto *url = controller->findChild<QLineEdit *>(QStringLiteral("urlField"));
        // Focus goes to the URL field only once the form exists, so this is polled rather than
        // read straight away.
        QTRY_COMPARE(QApplication::focusWidget(), url);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("?page=2"));
        // The typed text is appended, so the cursor starts at the end of the shared URL.
        QCOMPARE(controller->overallAppState()->addState()->urlString(), pageUrl + QStringLiteral("?page=2"));
    }

    // A bookmarked page is shared with a title; the user changes the address to one not bookmarked
    // before adding. The shared title stays, the stored description, tags and unread flag leave with
    // the old address, and the new address is created with what the form shows, the stored
    // bookmark left as it was.
    void changedUrlLeavesTheStoredValuesBehind()
    {
        const QString otherUrl = QStringLiteral("https://example.org/other");
        // addBookmark returns the created bookmark's JSON. Its id tells the stored bookmark apart
        // from the new one later on.
        const qint64 id = m_server
                              ->addBookmark({ .url = pageUrl,
                                  .title = QStringLiteral("Stored"),
                                  .description = QStringLiteral("Stored description"),
                                  .tags = { QStringLiteral("old") },
                                  .unread = true })
                              .value(QStringLiteral("id"))
                              .toInteger();
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        AddState *addState = controller->overallAppState()->addState();
        // The check for pageUrl finds the stored bookmark. Its description, tags and unread flag
        // fill the form, while the shared title "T" stays.
        QTRY_VERIFY(addState->knownLink());
        QCOMPARE(addState->title(), QStringLiteral("T"));
        QCOMPARE(addState->description(), QStringLiteral("Stored description"));
        QCOMPARE(addState->tagsString(), QStringLiteral("old"));
        QVERIFY(addState->markAsUnread());
        QVERIFY(waitUntilSettled(*controller));

        auto *url = controller->findChild<QLineEdit *>(QStringLiteral("urlField"));
        url->setFocus(Qt::MouseFocusReason);
        // Selecting all first makes the typed text replace the address instead of being added to
        // it.
        url->selectAll();
        QTest::keyClicks(url, otherUrl);
        // Moving focus away from the URL field starts a check of the new address. That is the
        // second check request after the one for pageUrl.
        controller->findChild<QLineEdit *>(QStringLiteral("titleField"))->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(requestCount("GET", "/api/bookmarks/check/"), 2);
        QTRY_VERIFY(!addState->isCheckingUrl());
        QVERIFY(!addState->knownLink());
        QCOMPARE(addState->title(), QStringLiteral("T"));
        // The values that came from the stored bookmark are cleared, while the title, which came
        // from the share, stays.
        QCOMPARE(addState->description(), QString());
        QCOMPARE(addState->tagsString(), QString());
        QVERIFY(!addState->markAsUnread());

        QTRY_VERIFY(controller->addView()->isAddEnabled());
        controller->addView()->save();
        QTRY_COMPARE(context.outcome(), ExtensionContext::Outcome::completed);
        const QList<QJsonObject> bookmarks = m_server->bookmarks();
        QCOMPARE(bookmarks.size(), 2);
        QJsonObject created;
        for (const QJsonObject &bookmark : bookmarks) {
            // Of the two bookmarks, the one with an id different from the stored one's is the
            // bookmark this save created.
            if (bookmark.value(QStringLiteral("id")).toInteger() != id)
                created = bookmark;
        }
        QCOMPARE(created.value(QStringLiteral("url")).toString(), otherUrl);
        QCOMPARE(created.value(QStringLiteral("title")).toString(), QStringLiteral("T"));
        QCOMPARE(created.value(QStringLiteral("description")).toString(), QString());
        QCOMPARE(created.value(QStringLiteral("tag_names")).toArray(), QJsonArray());
        QCOMPARE(created.value(QStringLiteral("unread")).toBool(), false);
        // The stored bookmark keeps its own title, description and tags. The save created a new
        // bookmark and did not update the old one.
        const QJsonObject stored = *m_server->bookmark(id);
        QCOMPARE(stored.value(QStringLiteral("title")).toString(), QStringLiteral("Stored"));
        QCOMPARE(stored.value(QStringLiteral("description")).toString(), QStringLiteral("Stored description"));
        QCOMPARE(stored.value(QStringLiteral("tag_names")).toArray(), QJsonArray { QStringLiteral("old") });
    }

    // The window opens centred on the screen, big enough for the whole form, "Add" and "Cancel"
    // in sight without scrolling, and stays so when favourite tags come in.
    void windowShowsTheWholeForm()
    {
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        QVERIFY(QTest::qWaitForWindowExposed(controller.get()));
        const QRect screen = controller->screen()->availableGeometry();
        // Within a frame's width: a window's frame is not known before it first comes up.
        QVERIFY2((controller->frameGeometry().center() - screen.center()).manhattanLength() <= 8,
            qPrintable(QStringLiteral("%1,%2").arg(controller->x()).arg(controller->y())));
        // Three conditions must hold. The scroll area's content must be no taller than its
        // viewport. Add and Cancel must both be visible and lie entirely inside the window. The
        // window's frame must fit on the available screen area.
        const auto wholeFormShows = [&controller, &screen] {
            auto *scroll = controller->addView()->findChild<QScrollArea *>();
            if (!scroll || scroll->widget()->height() > scroll->viewport()->height())
                return false;
            for (const char *name : { "addButton", "cancelButton" }) {
                auto *button = controller->findChild<QPushButton *>(QLatin1String(name));
                if (!button || !button->isVisible()
                    || !controller->rect().contains(QRect(button->mapTo(controller.get(), QPoint()), button->size())))
                    return false;
            }
            return screen.contains(controller->frameGeometry());
        };
        QTRY_VERIFY(wholeFormShows());

        const int before = controller->height();
        // Fourteen favourite tags are added so that the form grows. The window must grow with it
        // and still meet every condition above.
        for (int i = 1; i <= 14; ++i) {
            controller->overallAppState()->tagState()->addFavorite(
                Tag { QStringLiteral("favourite-topic-%1").arg(i), std::nullopt });
        }
        QTRY_VERIFY(controller->height() > before);
        QTRY_VERIFY(wholeFormShows());
    }

    // With "Download for offline reading" the request ends only once the copy is stored, and the
    // application, opening the same store, finds both the bookmark and the copy.
    void offlineCopyIsStoredBeforeCompletion()
    {
        // The readable answer has content, so the copy can succeed. Holding it shows that
        // completion waits for the copy.
        m_server->setReadableResult(pageUrl,
            QJsonObject { { QStringLiteral("title"), QStringLiteral("T") },
                { QStringLiteral("content"), QStringLiteral("<p>Body</p>") } });
        m_server->script("POST", "/api/readable", ScriptedResponse::holdUntilReleased());
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        QVERIFY(waitUntilSettled(*controller));
        controller->overallAppState()->addState()->setShouldArchive(true);
        // -1 is never a valid count, so it shows whether the finished handler ran at all.
        qsizetype copiesAtCompletion = -1;
        // The number of stored copies is read at the moment finished is emitted, not afterwards,
        // so a copy that arrived later would leave 0 here.
        connect(&context, &ExtensionContext::finished, this,
            [&] { copiesAtCompletion = controller->overallAppState()->archiveState()->archiveLinks().size(); });

        controller->addView()->save();
        QTRY_COMPARE(m_server->heldCount("/api/readable"), 1);
        // Fifty milliseconds with the copy still held, to show that completion is not reported
        // while the copy is outstanding.
        QTest::qWait(50);
        QCOMPARE(context.outcome(), ExtensionContext::Outcome::pending);
        QCOMPARE(m_server->releaseHeld(), 1);
        QTRY_COMPARE(context.outcome(), ExtensionContext::Outcome::completed);
        QCOMPARE(copiesAtCompletion, 1);

        // The application: its own store connection and state over the same credentials.
        auto store = std::make_shared<GroupStore>(m_folder->filePath(QStringLiteral("store.sqlite")));
        // The second OverallAppState has its own client and store connection but the same
        // credentials and database file. It stands for the application opening what the share left
        // behind.
        auto client = std::make_shared<UniversalClient>(std::make_shared<LinkdingClient>(100, m_keychain), m_keychain);
        OverallAppState application(client, store, m_keychain);
        const QList<ArchiveLink> copies = application.archiveState()->archiveLinks();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.constFirst().url, QUrl(pageUrl));
        QVERIFY(!copies.constFirst().downloadFailed);
        QVERIFY(waitForTask(application.listState()->loadSearch(ListType::all())).succeeded());
        const QList<Link> links = application.listState()->links(ListType::all());
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.constFirst().url, QUrl(pageUrl));
        // The stored copy refers to the same link that the application's list loads, through
        // originalLinkId.
        QCOMPARE(copies.constFirst().originalLinkId, std::optional<QString>(links.constFirst().id));
    }

    void failedCopyIsShownBeforeTheWindowCloses_data()
    {
        QTest::addColumn<ScriptedResponse>("readable"); // tolvex's answer
        QTest::addColumn<bool>("unwritable"); // the copies' folder cannot be made
        QTest::addColumn<bool>("closeWindow"); // the user closes the window instead of the alert
        QTest::addColumn<QString>("reason");
        const QJsonObject article { { QStringLiteral("title"), QStringLiteral("T") },
            { QStringLiteral("content"), QStringLiteral("<p>Body</p>") } };
        // Each row's reason is compared as the start of the alert text. The part after it is
        // checked in the test.
        QTest::newRow("tolvex fails") << ScriptedResponse::json(500, {}) << false << false
                                      << QStringLiteral("tolvex answered with an error (HTTP status 500).");
        QTest::newRow("no readable version, window closed")
            << ScriptedResponse::json(200, { { QStringLiteral("title"), QStringLiteral("T") } }) << false << true
            << QStringLiteral("tolvex couldn't generate a readable version for this page.");
        // The tolvex answer is a good article here, so the only thing that fails is writing the
        // copy into the blocked folder.
        QTest::newRow("copy cannot be written") << ScriptedResponse::json(200, article) << true << false
                                                << QStringLiteral("Could not write the offline copy");
    }

    // With "Download for offline reading", a copy that fails is shown with its reason before the
    // window closes; the bookmark is saved, and the request completes (exit status 0) once the
    // user has seen it.
    void failedCopyIsShownBeforeTheWindowCloses()
    {
        QFETCH(ScriptedResponse, readable);
        QFETCH(bool, unwritable);
        QFETCH(bool, closeWindow);
        QFETCH(QString, reason);
        m_server->script("POST", "/api/readable", readable);
        if (unwritable) {
            // A file where the copies' folder should be.
            QFile blocker(m_folder->filePath(QStringLiteral("Archives")));
            // Opening for writing creates the file. It stays on disk after blocker goes out of
            // scope, so the Archives folder cannot be created there.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        QVERIFY(waitUntilSettled(*controller));
        controller->overallAppState()->addState()->setShouldArchive(true);

        controller->addView()->save();

        QTRY_COMPARE(m_alerts->alerts.size(), 1);
        const RecordingAlertPresenter::Alert alert = m_alerts->alerts.constFirst();
        QCOMPARE(alert.title, QStringLiteral("Download Failed"));
        QVERIFY2(alert.text.startsWith(reason), qPrintable(alert.text));
        // The reason and the sentence after it stay two sentences, however the reason ends.
        const QString saved = QStringLiteral("The bookmark is saved, without an offline copy.");
        // The reason "Could not write the offline copy" has no final dot, so one must be added.
        // The tolvex reasons already end with a dot, which must not be doubled.
        QVERIFY2(alert.text.endsWith(QStringLiteral(". ") + saved), qPrintable(alert.text));
        QVERIFY2(!alert.text.contains(QStringLiteral("..")), qPrintable(alert.text));
        // The alert is shown over the share window, not on its own.
        QCOMPARE(alert.parent.data(), static_cast<QWidget *>(controller.get()));
        // Saved, but the window stays until the user has read why the copy is missing.
        QCOMPARE(m_server->bookmarks().size(), 1);
        QVERIFY(controller->overallAppState()->archiveState()->archiveLinks().isEmpty());
        // The bookmark is already stored, yet the request stays pending until the alert is dealt
        // with.
        QCOMPARE(context.outcome(), ExtensionContext::Outcome::pending);
        QVERIFY(controller->isVisible());

        // Closing the window counts the same as dismissing the alert: both complete the request
        // with exit status 0.
        if (closeWindow)
            QVERIFY(controller->close());
        else
            m_alerts->dismiss(0);
        QCOMPARE(context.outcome(), ExtensionContext::Outcome::completed);
        QCOMPARE(ShareCommandLine::exitStatus(context.outcome()), ShareCommandLine::completed);
        QVERIFY(!controller->isVisible());
    }

    void resharingABookmarkedUrl_data()
    {
        QTest::addColumn<bool>("firstCheckFails");
        QTest::addColumn<bool>("saveCheckFails");
        QTest::newRow("check answers") << false << false;
        QTest::newRow("first check fails, the save asks again") << true << false;
        QTest::newRow("every check fails") << true << true;
    }

    // The form stays usable while the server is asked; a bookmarked URL is said so, fills what the
    // share left empty, and its save keeps the notes and sharing the form does not show. Nothing is
    // created without the check's answer: a save after a failed check asks again, and when that
    // fails too the alert says why and the form keeps what was shared.
    void resharingABookmarkedUrl()
    {
        QFETCH(bool, firstCheckFails);
        QFETCH(bool, saveCheckFails);
        // The bookmark is stored under a URL whose host case and trailing slash differ from
        // pageUrl. In the row where nothing fails, the check must still report it as bookmarked.
        QJsonObject seed = m_server->addBookmark({ .url = QStringLiteral("https://EXAMPLE.org/article/"),
            .title = QStringLiteral("Stored"),
            .description = QStringLiteral("Stored description"),
            .tags = { QStringLiteral("old") },
            .shared = true });
        // Notes are added to the JSON, and the bookmark is stored again raw, so the seed carries
        // notes that the form never shows.
        seed.insert(QStringLiteral("notes"), QStringLiteral("My notes"));
        m_server->clearBookmarks();
        const qint64 id = m_server->addRawBookmark(seed).value(QStringLiteral("id")).toInteger();
        // The first check is held either way. A failing row answers 500 once it is released, and
        // the other row gets the fake's normal answer.
        ScriptedResponse check = firstCheckFails ? ScriptedResponse::json(500, {}) : ScriptedResponse();
        check.hold = true;
        m_server->script("GET", "/api/bookmarks/check/", check);
        // Scripted for the check that the save makes, which the test expects to fail with 503.
        if (saveCheckFails)
            m_server->script("GET", "/api/bookmarks/check/", ScriptedResponse::json(503, {}));

        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        QTRY_COMPARE(m_server->heldCount("/api/bookmarks/check/"), 1);
        QVERIFY(waitUntilSettled(*controller));
        QTRY_VERIFY(controller->addView()->isAddEnabled());
        QLabel *known = controller->findChild<QLabel *>(QStringLiteral("alreadyBookmarked"));
        // While the check is held, the form is already usable but does not yet say that the URL is
        // bookmarked.
        QVERIFY(!known->isVisibleTo(controller.get()));

        QCOMPARE(m_server->releaseHeld(), 1);
        AddState *addState = controller->overallAppState()->addState();
        if (firstCheckFails) {
            // The failure has come back before the save: a save while the check is on its way
            // waits for it, and fails with it.
            QTRY_VERIFY(!addState->isCheckingUrl());
            // Only one check has run so far. The second comes from the save.
            QCOMPARE(requestCount("GET", "/api/bookmarks/check/"), 1);
            QVERIFY(!addState->knownLink());
            QCOMPARE(addState->description(), QString());
        } else {
            QTRY_VERIFY(known->isVisibleTo(controller.get()));
            QCOMPARE(addState->title(), QStringLiteral("T"));
            QCOMPARE(addState->description(), QStringLiteral("Stored description"));
            QCOMPARE(addState->tagsString(), QStringLiteral("old"));
        }
        QVERIFY(controller->addView()->isAddEnabled());
        controller->addView()->save();

        if (saveCheckFails) {
            QTRY_COMPARE(m_alerts->alerts.size(), 1);
            QCOMPARE(m_alerts->alerts.constFirst().title, QStringLiteral("Networking Error"));
            QCOMPARE(m_alerts->alerts.constFirst().reason,
                QStringLiteral("Nothing was saved: the server could not say whether this URL is bookmarked already.\n"
                               "The server answered with status 503: Service Unavailable (%1/api/bookmarks/check/)")
                    .arg(m_server->linkdingEndpoint()));
            // Two checks and no create: without an answer from the check, nothing is posted.
            QCOMPARE(requestCount("GET", "/api/bookmarks/check/"), 2);
            QCOMPARE(requestCount("POST", "/api/bookmarks/"), 0);
            QCOMPARE(context.outcome(), ExtensionContext::Outcome::pending);
            QVERIFY(!addState->isSaving());
            QCOMPARE(addState->urlString(), pageUrl);
            QCOMPARE(addState->title(), QStringLiteral("T"));
        } else {
            QTRY_COMPARE(context.outcome(), ExtensionContext::Outcome::completed);
            // A save after a failed check asks again. Once the check answers, the existing
            // bookmark is updated and no create request is sent.
            QCOMPARE(requestCount("GET", "/api/bookmarks/check/"), firstCheckFails ? 2 : 1);
            QCOMPARE(requestCount("POST", "/api/bookmarks/"), 0);
            QVERIFY(m_alerts->alerts.isEmpty());
        }
        QCOMPARE(m_server->bookmarks().size(), 1);
        const QJsonObject stored = *m_server->bookmark(id);
        // Only a save that goes through writes the shared title. The notes, sharing flag and tags
        // stay the same in every row.
        QCOMPARE(stored.value(QStringLiteral("title")).toString(),
            saveCheckFails ? QStringLiteral("Stored") : QStringLiteral("T"));
        QCOMPARE(stored.value(QStringLiteral("notes")).toString(), QStringLiteral("My notes"));
        QCOMPARE(stored.value(QStringLiteral("shared")).toBool(), true);
        QCOMPARE(stored.value(QStringLiteral("tag_names")).toArray(), QJsonArray { QStringLiteral("old") });
    }

    void sharedUrlTextFindsItsBookmark_data()
    {
        QTest::addColumn<QString>("url");
        // Each row's name and URL text come from urlTextsQtRewrites.
        for (const auto &[name, url] : urlTextsQtRewrites())
            QTest::newRow(name) << url;
    }

    // The server matches bookmarks on the URL text as sent. A page shared with the text it is
    // stored under is found, and its save updates that bookmark: no second bookmark, and the notes
    // and sharing stay.
    void sharedUrlTextFindsItsBookmark()
    {
        QFETCH(QString, url);
        // As in resharingABookmarkedUrl, the bookmark is added, cleared and then stored again raw
        // so that it carries notes.
        QJsonObject seed = m_server->addBookmark({ .url = url, .title = QStringLiteral("Stored"), .shared = true });
        seed.insert(QStringLiteral("notes"), QStringLiteral("My notes"));
        m_server->clearBookmarks();
        const qint64 id = m_server->addRawBookmark(seed).value(QStringLiteral("id")).toInteger();

        ShareCommandLine::ShareRequest shared { url, QStringLiteral("Shared title"), std::nullopt };
        ExtensionContext context({ ShareCommandLine::inputItem(shared) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        QLabel *known = controller->findChild<QLabel *>(QStringLiteral("alreadyBookmarked"));
        QTRY_VERIFY(known->isVisibleTo(controller.get()));
        // The check sends the URL text exactly as shared, without changing it first.
        QCOMPARE(m_server->requestsTo("/api/bookmarks/check/").constFirst().queryValue("url"), url);

        QVERIFY(waitUntilSettled(*controller));
        QTRY_VERIFY(controller->addView()->isAddEnabled());
        controller->addView()->save();
        QTRY_COMPARE(context.outcome(), ExtensionContext::Outcome::completed);
        QCOMPARE(m_server->bookmarks().size(), 1);
        const QJsonObject stored = *m_server->bookmark(id);
        QCOMPARE(stored.value(QStringLiteral("url")).toString(), url);
        QCOMPARE(stored.value(QStringLiteral("title")).toString(), QStringLiteral("Shared title"));
        QCOMPARE(stored.value(QStringLiteral("notes")).toString(), QStringLiteral("My notes"));
        QCOMPARE(stored.value(QStringLiteral("shared")).toBool(), true);
    }

    void urlTheServerTakesIsSaved_data()
    {
        QTest::addColumn<QString>("url");
        // Each address ends in punctuation, and the server must take it as it stands.
        QTest::newRow("comma and final dot") << QStringLiteral("https://en.wikipedia.org/wiki/Washington,_D.C.");
        QTest::newRow("final exclamation mark") << QStringLiteral("https://example.org/wow!");
        QTest::newRow("final colon and bracket") << QStringLiteral("https://example.org/smile:)");
    }

    // A page whose address the server takes is saved as shared, whatever punctuation it ends with.
    void urlTheServerTakesIsSaved()
    {
        QFETCH(QString, url);
        ExtensionContext context({ ShareCommandLine::inputItem({ url, QStringLiteral("T"), std::nullopt }) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        QVERIFY(waitUntilSettled(*controller));
        QTRY_VERIFY(controller->addView()->isAddEnabled());
        // No URL message is shown, so nothing about the address was rejected before the save.
        QVERIFY(!controller->findChild<QLabel *>(QStringLiteral("urlMessage"))->isVisibleTo(controller.get()));

        QTest::mouseClick(controller->findChild<QPushButton *>(QStringLiteral("addButton")), Qt::LeftButton);
        QTRY_COMPARE(context.outcome(), ExtensionContext::Outcome::completed);
        QCOMPARE(m_server->bookmarks().size(), 1);
        // The stored URL matches the shared text exactly, including its final punctuation.
        QCOMPARE(m_server->bookmarks().constFirst().value(QStringLiteral("url")).toString(), url);
    }

    // An address the server refuses keeps "Add" disabled, and the window says why under the
    // field, so that the user can correct it there.
    void refusedUrlSaysWhy()
    {
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        QVERIFY(waitUntilSettled(*controller));
        QTRY_VERIFY(controller->addView()->isAddEnabled());
        auto *field = controller->findChild<QLineEdit *>(QStringLiteral("urlField"));
        auto *message = controller->findChild<QLabel *>(QStringLiteral("urlMessage"));
        QVERIFY(message);
        QVERIFY(!message->isVisibleTo(controller.get()));

        field->setFocus(Qt::MouseFocusReason);
        field->setCursorPosition(QStringLiteral("https://exa").size());
        QTest::keyClick(field, Qt::Key_Space);
        QCOMPARE(field->text(), QStringLiteral("https://exa mple.org/article"));
        // The rejection is immediate on the keystroke. No focus change or server request is
        // needed.
        QVERIFY(!controller->addView()->isAddEnabled());
        QVERIFY(message->isVisibleTo(controller.get()));
        QCOMPARE(message->text(), QStringLiteral("A URL cannot contain spaces or line breaks."));

        // Deleting the space hides the message again and enables Add.
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(!message->isVisibleTo(controller.get()));
        QVERIFY(controller->addView()->isAddEnabled());
    }

    void failedSaveKeepsTheFormOpen_data()
    {
        QTest::addColumn<QString>("path"); // where the answer comes from: the create, or the check before it
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<QString>("detail"); // "%1" is the server's address
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString create = QStringLiteral("/api/bookmarks/");
        const QString check = QStringLiteral("/api/bookmarks/check/");
        const QString networking = QStringLiteral("Networking Error");
        const QString tryAgain = QStringLiteral("Please try again.");
        // A plain server error is a networking error, and the advice is to try again.
        QTest::newRow("server error")
            << create << ScriptedResponse::json(500, {})
            << QStringLiteral("The server answered with status 500: Internal Server Error (%1/api/bookmarks/)")
            << networking << tryAgain;
        // The server's own messages say what to change, under a headline that says it refused.
        const QString refused = QStringLiteral("Server Refused the Bookmark");
        const QString correct = QStringLiteral("Correct what it names and try again.");
        const QString tooLong = QStringLiteral("Ensure this field has no more than 512 characters.");
        // The detail is the server's own field message, with no address in it.
        QTest::newRow("field messages") << create
                                        << ScriptedResponse::json(
                                               400, { { QStringLiteral("title"), QJsonArray { tooLong } } })
                                        << tooLong << refused << correct;
        const QString invalid = QStringLiteral("Enter a valid URL.");
        QTest::newRow("URL refused") << create
                                     << ScriptedResponse::json(
                                            400, { { QStringLiteral("url"), QJsonArray { invalid } } })
                                     << invalid << refused << correct;
        // A key the server no longer takes is no networking error that trying again would cure.
        ScriptedResponse invalidToken
            = ScriptedResponse::json(401, { { QStringLiteral("detail"), QStringLiteral("Invalid token.") } });
        // Marked sticky, as the scripted statuses in the probe tests are.
        invalidToken.sticky = true;
        const QString keyTitle = QStringLiteral("API Key Refused");
        const QString keyText = QStringLiteral(
            "The server did not accept the API key. Set the key in orvel's Settings, on the Account tab.");
        const QString keyReason = QStringLiteral("The server refused the API token. Check the token in the settings.");
        QTest::newRow("key refused") << create << invalidToken << keyReason << keyTitle << keyText;
        // At the check, the refused key is reported after the same "Nothing was saved" line that a
        // failed check produces in resharingABookmarkedUrl.
        QTest::newRow("key refused at the check")
            << check << invalidToken
            << QStringLiteral("Nothing was saved: the server could not say whether this URL is bookmarked already.\n")
                + keyReason
            << keyTitle << keyText;
    }

    // A bookmark that was not created is not reported as saved: the form stays, with its entries,
    // and the alert's detail says why.
    void failedSaveKeepsTheFormOpen()
    {
        QFETCH(QString, path);
        QFETCH(ScriptedResponse, answer);
        QFETCH(QString, detail);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The check path is a GET and the create path is a POST, so the method is chosen from the
        // path.
        m_server->script(path.endsWith(QLatin1String("/check/")) ? "GET" : "POST", path.toUtf8(), answer);
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QTRY_VERIFY(controller->addView());
        QVERIFY(waitUntilSettled(*controller));

        controller->addView()->save();

        QTRY_COMPARE(m_alerts->alerts.size(), 1);
        QCOMPARE(m_alerts->alerts.constFirst().title, title);
        QCOMPARE(m_alerts->alerts.constFirst().text, text);
        // "%1" in the detail is filled in with the fake's base URL. Details without "%1" are
        // compared as they are.
        QCOMPARE(m_alerts->alerts.constFirst().reason, detail.arg(m_server->baseUrl().toString()));
        AddState *addState = controller->overallAppState()->addState();
        QVERIFY(!addState->isSaving());
        QCOMPARE(context.outcome(), ExtensionContext::Outcome::pending);
        QVERIFY(controller->isVisible());
        QCOMPARE(addState->urlString(), pageUrl);
        QCOMPARE(addState->title(), QStringLiteral("T"));

        // The alert is dismissed through its own callback. That must not leave the list state
        // showing a loading error.
        m_alerts->alerts.constFirst().onDismissed();
        QVERIFY(!controller->overallAppState()->listState()->showLoadingError());
    }

    // Leaving while the bookmark is being created waits for the outcome instead of cancelling.
    void leavingWhileSavingWaits_data()
    {
        QTest::addColumn<bool>("created");
        QTest::newRow("bookmark created") << true;
        QTest::newRow("server failed") << false;
    }

    void leavingWhileSavingWaits()
    {
        QFETCH(bool, created);
        ScriptedResponse held = ScriptedResponse::holdUntilReleased();
        // The same held create request is used in both rows. Only its status decides the outcome
        // once it is released.
        if (!created)
            held.status = 500;
        m_server->script("POST", "/api/bookmarks/", held);
        ExtensionContext context({ ShareCommandLine::inputItem(request()) });
        auto controller = startWith(context);
        QVERIFY(QTest::qWaitForWindowActive(controller.get()));
        QTRY_VERIFY(controller->addView());
        QVERIFY(waitUntilSettled(*controller));

        controller->addView()->save();
        QTRY_COMPARE(m_server->heldCount("/api/bookmarks/"), 1);
        // Closing is refused while the create request is held, and Cancel is ignored as well.
        // Neither one cancels.
        QVERIFY(!controller->close());
        QTest::mouseClick(controller->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        // After both attempts to leave, the request is still pending.
        QCOMPARE(context.outcome(), ExtensionContext::Outcome::pending);

        QCOMPARE(m_server->releaseHeld(), 1);
        if (created) {
            QTRY_COMPARE(context.outcome(), ExtensionContext::Outcome::completed);
            QCOMPARE(m_server->bookmarks().size(), 1);
        } else {
            // A failed save shows an alert and keeps the window open and the request pending, as
            // failedSaveKeepsTheFormOpen does.
            QTRY_COMPARE(m_alerts->alerts.size(), 1);
            QCOMPARE(context.outcome(), ExtensionContext::Outcome::pending);
            QVERIFY(controller->isVisible());
        }
    }
};

ORVEL_TEST_MAIN(TestShareViewController)
#include "tst_shareviewcontroller.moc"
