/*
 * Drives the bookmark add form through its widgets and its AddState. The tests check when Add is
 * enabled, how the service rows and favorite tag buttons behave, how a pre-fill from a scraping
 * endpoint or the page itself fills empty fields, and how a save runs from the URL check through
 * create or update, an optional archive copy and the completion callback to dismissal. Each test
 * builds a Fixture: a full OverallAppState over a FakeBookmarkClient, a FakeArchive and a fixed
 * clock, with the view shown as an active window so that focus and visibility can be checked. The
 * fake client, the FakeServer and the FakeArchive can hold requests, which lets a test inspect the
 * form mid-flight before it releases them. Each data-driven test pairs a _data function that adds
 * rows with a test that fetches its columns.
 */
#include "views/LinkAddView.h"

#include "FakeBookmarkClient.h"
#include "FakeServer.h"
#include "InMemoryKeychain.h"
#include "RewrittenUrls.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "appstate/AddState.h"
#include "appstate/OverallAppState.h"
#include "list/ListState.h"
#include "model/ArchiveStateProtocol.h"
#include "platform/GroupStore.h"
#include "settings/SettingsState.h"
#include "tag/TagState.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QInputMethodEvent>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using orvel::test::FakeServer;
using orvel::test::ScriptedResponse;
using orvel::test::urlTextsQtRewrites;

// Registers ServiceReachability with Qt's meta-type system, so that it can be a QTest data column
// type and be read back with QFETCH.
Q_DECLARE_METATYPE(ServiceReachability)

namespace {

// The only instant the fixed clock in Fixture ever returns. storedBookmark's creation time and the
// creation time expected in saveRunsInOrder are derived from it, so changing it means changing
// those expectations too.
const QDateTime noon(QDate(2026, 3, 14), QTime(12, 0, 0), Qt::UTC);

// The bookmark the server holds for a URL, as the check finds it: stored a month ago, tagged
// "news", unread.
Link storedBookmark(const QString &url)
{
    Link stored;
    // reAddingUpdatesTheKnownBookmark and storedValuesWinOverThePrefill expect this id on the
    // update that Add sends for a known bookmark.
    stored.id = QStringLiteral("7");
    stored.url = url;
    stored.title = QStringLiteral("Stored title");
    stored.description = QStringLiteral("Stored description");
    // The single stored tag that storedValuesWinOverThePrefill expects to see in the tags field
    // and in the update.
    stored.tags = { QStringLiteral("news") };
    stored.created = noon.addDays(-30);
    // Unread is set so that a test can see the stored value reach the unread box and the update.
    // reAddingUpdatesTheKnownBookmark overrides it to false.
    stored.unread = true;
    return stored;
}

// Records the offline copies asked for; with holding set, a copy ends only on release().
class FakeArchive final : public ArchiveStateProtocol
{
    Q_OBJECT

public:
    // When set, gets "archived" after each copy finishes, so that saveRunsInOrder can place the
    // end of the copy among the other logged events. The list is not owned.
    QStringList *log = nullptr;
    // Called after the link is recorded but before any wait, so a test sees the state at the
    // moment a copy begins.
    std::function<void()> onStart;
    // Read when a copy starts: if it is set, archiveLink suspends until released is emitted.
    bool holding = false;
    // Every link handed to archiveLink, in call order. A link is appended before any wait, so this
    // counts copies started, not copies finished.
    QList<Link> requested;

    // Reports no archived links; these tests only look at what was requested.
    QList<ArchiveLink> archiveLinks() const override { return {}; }
    QCoro::Task<> archiveLink(Link link) override
    {
        requested.append(link);
        if (onStart)
            onStart();
        // Awaiting the signal through qCoro suspends this copy until release() emits it, so the
        // save that started the copy cannot end meanwhile.
        if (holding)
            co_await qCoro(this, &FakeArchive::released);
        if (log)
            log->append(QStringLiteral("archived"));
    }
    // Resumes a copy suspended above. saveRunsInOrder calls it once it has checked the form while
    // the copy is waiting.
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();
};

// A full application state over an in-memory bookmark client, with a fake archive and a fixed
// clock, and the add form in an active window.
struct Fixture {
    // Holds the group store's SQLite file, so every Fixture starts from an empty store. It is
    // declared first, so it is destroyed last, after everything that uses the file.
    QTemporaryDir dir;
    // The same client goes to the app and to the add state, so calls made through either one
    // appear in one call log and one hold queue.
    std::shared_ptr<FakeBookmarkClient> client = std::make_shared<FakeBookmarkClient>();
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<OverallAppState> app;
    // Owned here, and AddState only gets its address. Members are destroyed in reverse order, so
    // view and addState go before the archive and before app.
    FakeArchive archive;
    std::unique_ptr<AddState> addState;
    // Destroyed first. Tests reset it early to show that the state finishes its work without the
    // form.
    std::unique_ptr<LinkAddView> view;
    // Counts calls of the cancel action, which exists only when the Fixture is built with
    // withCancel.
    int cancelCount = 0;
    // Counts dismissRequested signals. Tests take a change here as the sign that a save went
    // through and the form asked to close.
    int dismissCount = 0;

    explicit Fixture(bool withCancel = false)
    {
        // The store's file lives in the temporary directory, so nothing carries over from one test
        // to the next.
        app = std::make_unique<OverallAppState>(
            client, std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite"))), keychain);
        // The clock lambda always returns noon, so every creation time the state computes is
        // predictable. The list and settings states are the app's own, which lets tests load lists
        // and set the metadata endpoint through app.
        addState = std::make_unique<AddState>(
            client, AddState::Collaborators { app->listState(), &archive, app->settingsState(), [] { return noon; } });
        LinkAddView::States states;
        states.addState = addState.get();
        // The view needs the app's tag state for the favorite buttons and the tag suggestions.
        states.tagState = app->tagState();
        view = std::make_unique<LinkAddView>(
            states, withCancel ? LinkAddView::CancelAction([this] { ++cancelCount; }) : LinkAddView::CancelAction());
        // The view is the context object, so the connection goes away with the view and stops
        // counting once a test resets it.
        QObject::connect(view.get(), &LinkAddView::dismissRequested, view.get(), [this] { ++dismissCount; });
        view->resize(480, 640);
        // Shown and activated so that focus and isVisibleTo checks work. Tests that depend on
        // focus still wait for qWaitForWindowActive, because activation can take effect later.
        view->show();
        view->activateWindow();
    }

    AddState &state() const { return *addState; }
    // Looks a child up by object name and returns null when none matches, which keyboard() uses to
    // show that there is no cancel button.
    template <typename W> W *find(const QString &name) const { return view->findChild<W *>(name); }
    QPushButton *addButton() const { return find<QPushButton>(QStringLiteral("addButton")); }
    QLineEdit *urlField() const { return find<QLineEdit>(QStringLiteral("urlField")); }
    QLineEdit *titleField() const { return find<QLineEdit>(QStringLiteral("titleField")); }

    // Sets the entries on the state directly, bypassing the widgets. The tags text has two spaces
    // between the words, so the save has to split it into exactly two tags. The title also counts
    // as typed, which keeps a later pre-fill from running.
    void fill(const QString &url)
    {
        state().setUrlString(url);
        state().setTitle(QStringLiteral("Example"));
        state().setDescription(QStringLiteral("About it"));
        state().setTagsString(QStringLiteral("news  blog"));
    }
    // Types the address into the URL field and moves on to the title, as a user does. An input
    // method's commit carries what key clicks cannot (they are Latin-1 only).
    void leaveUrlField(const QString &url)
    {
        urlField()->setFocus(Qt::MouseFocusReason);
        // Clearing first makes the commit replace the earlier address instead of appending to it,
        // which matters when a test types a second URL.
        urlField()->clear();
        QInputMethodEvent typed;
        typed.setCommitString(url);
        QApplication::sendEvent(urlField(), &typed);
        // Moving the focus away with a Tab reason is what the tests treat as leaving the URL
        // field; they expect the check and the pre-fill to start after it.
        titleField()->setFocus(Qt::TabFocusReason);
    }
    // Counts createLink calls on the fake client over the Fixture's whole life, or since its last
    // clearCalls. releaseTheCheck therefore compares against a count taken earlier.
    int creates() const { return client->callCount(FakeBookmarkClient::Operation::createLink); }
};

bool visibleIn(const QWidget *widget, const QWidget *window)
{
    // A null widget counts as not visible, so a test can assert absence and hiddenness the same
    // way. isVisibleTo asks about visibility relative to the window, not on the screen.
    return widget && widget->isVisibleTo(window);
}

}

// QTest runs the private slots in the order they are declared, and each slot ending in _data
// supplies the rows for the slot of the same name without it.
class TestLinkAddView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addEnabled_data();
    void addEnabled();
    void services_data();
    void services();
    void favoriteButtonsRewriteTheTags_data();
    void favoriteButtonsRewriteTheTags();
    void prefill_data();
    void prefill();
    void prefillFillsOnlyEmptyFieldsAndOutlivesTheForm();
    void clickingAddFromTheUrlFieldSavesAtOnce();
    void saveRunsInOrder();
    void saveWithoutCopyAndTheOptionCountsAfterCreation();
    void failedSaveKeepsTheFormOpen_data();
    void failedSaveKeepsTheFormOpen();
    void addWhileTheListIsBusyIsCarriedOut();
    void saveCapturesTheEntriesWhenPressed();
    void keyboard();
    void typingDuringThePrefillStaysInItsField_data();
    void typingDuringThePrefillStaysInItsField();
    void reAddingUpdatesTheKnownBookmark();
    void storedValuesWinOverThePrefill_data();
    void storedValuesWinOverThePrefill();
    void foundValuesStayWithTheirUrl_data();
    void foundValuesStayWithTheirUrl();
    void urlIsSentAsTyped_data();
    void urlIsSentAsTyped();
    void urlTheServerTakesIsAddedAndAnotherSaysWhyNot_data();
    void urlTheServerTakesIsAddedAndAnotherSaysWhyNot();
    void urlNotTypedIsToldWhyAtOnce();
    void overLongEntriesAreNotSent_data();
    void overLongEntriesAreNotSent();
    void pickedSuggestionMakesOneTag();
    void nextBookmarkStartsAtTheTop_data();
    void nextBookmarkStartsAtTheTop();
};

void TestLinkAddView::addEnabled_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("saving");
    QTest::addColumn<ServiceReachability>("linkding");
    QTest::addColumn<bool>("enabled");

    // A query and a fragment do not stop an address from being accepted.
    const auto ok = QStringLiteral("https://example.org/article?id=1#top");
    const auto unknown = ServiceReachability::unknown;
    QTest::newRow("web address") << ok << false << false << unknown << true;
    // Whitespace around the address is tolerated, so the rule must trim before it checks.
    QTest::newRow("surrounding whitespace")
        << QStringLiteral("  http://example.org \n") << false << false << unknown << true;
    QTest::newRow("empty") << QString() << false << false << unknown << false;
    QTest::newRow("plain word") << QStringLiteral("example") << false << false << unknown << false;
    QTest::newRow("no scheme") << QStringLiteral("www.example.org") << false << false << unknown << false;
    // The whole text must be the address: a web address inside other text is refused.
    QTest::newRow("link inside other text")
        << QStringLiteral("see https://example.org") << false << false << unknown << false;
    // A non-web scheme is refused even when a web address appears later in the same text.
    QTest::newRow("script hiding a link")
        << QStringLiteral("javascript:alert(1)//https://x.y") << false << false << unknown << false;
    QTest::newRow("other scheme") << QStringLiteral("ftp://example.org/file") << false << false << unknown << false;
    QTest::newRow("no host") << QStringLiteral("https://") << false << false << unknown << false;
    // Metadata loading and saving each block Add on their own, whatever the address is.
    QTest::newRow("while pre-filling") << ok << true << false << unknown << false;
    QTest::newRow("while saving") << ok << false << true << unknown << false;
    // Only unreachable and keyRefused block Add. An unknown or still-checking server leaves it
    // enabled.
    QTest::newRow("server checking") << ok << false << false << ServiceReachability::checking << true;
    QTest::newRow("server reachable") << ok << false << false << ServiceReachability::reachable << true;
    QTest::newRow("server unreachable") << ok << false << false << ServiceReachability::unreachable << false;
    QTest::newRow("key refused") << ok << false << false << ServiceReachability::keyRefused << false;
}

void TestLinkAddView::addEnabled()
{
    QFETCH(QString, url);
    QFETCH(bool, loading);
    QFETCH(bool, saving);
    QFETCH(ServiceReachability, linkding);
    QFETCH(bool, enabled);

    // The static rule is checked alone first, without any form.
    QCOMPARE(AddState::isAddEnabled(url, loading, saving, linkding), enabled);

    Fixture f;
    f.state().setUrlString(url);
    f.state().setIsLoadingMetadata(loading);
    f.state().setIsSaving(saving);
    // Each input is then pushed through the state, and the button must follow the same rule as the
    // static function.
    f.state().setLinkdingReachability(linkding);
    QCOMPARE(f.addButton()->isEnabled(), enabled);
    // An unreachable metadata service disables nothing.
    f.state().setMetadataReachability(ServiceReachability::unreachable);
    QCOMPARE(f.addButton()->isEnabled(), enabled);
}

void TestLinkAddView::services_data()
{
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<ServiceReachability>("linkding");
    QTest::addColumn<ServiceReachability>("metadata");
    // Reachability unknown hides a service's row, and any other value shows it with a status text.
    // The services block is visible when at least one row is.
    QTest::addColumn<QString>("linkdingStatus"); // empty: row hidden
    QTest::addColumn<QString>("metadataStatus");

    using R = ServiceReachability;
    // This is the standalone application's case: no cancel action and neither service known, so no
    // service row shows.
    QTest::newRow("application: no block, no cancel") << false << R::unknown << R::unknown << QString() << QString();
    QTest::newRow("share tool, server checking")
        << true << R::checking << R::unknown << QStringLiteral("Checking...") << QString();
    QTest::newRow("share tool, both answered")
        << true << R::reachable << R::unreachable << QStringLiteral("Connected") << QStringLiteral("Unreachable");
    QTest::newRow("share tool, key refused")
        << true << R::keyRefused << R::reachable << QStringLiteral("API Key Refused") << QStringLiteral("Connected");
    // Either service row can show without the other.
    QTest::newRow("only the metadata service")
        << true << R::unknown << R::reachable << QString() << QStringLiteral("Connected");
}

void TestLinkAddView::services()
{
    QFETCH(bool, withCancel);
    QFETCH(ServiceReachability, linkding);
    QFETCH(ServiceReachability, metadata);
    QFETCH(QString, linkdingStatus);
    QFETCH(QString, metadataStatus);

    Fixture f(withCancel);
    f.state().setLinkdingReachability(linkding);
    f.state().setMetadataReachability(metadata);

    // The cancel button is visible exactly when a cancel action was given.
    QCOMPARE(visibleIn(f.find<QPushButton>(QStringLiteral("cancelButton")), f.view.get()), withCancel);
    // The options block is visible in every row, unlike the services block.
    QVERIFY(visibleIn(f.find<QWidget>(QStringLiteral("optionsBlock")), f.view.get()));
    QCOMPARE(visibleIn(f.find<QWidget>(QStringLiteral("servicesBlock")), f.view.get()),
        !linkdingStatus.isEmpty() || !metadataStatus.isEmpty());
    // A row expected to be hidden must not be visible. A visible row must carry the expected text
    // in its child label named "status".
    const auto checkRow = [&f](const QString &name, const QString &status) {
        auto *row = f.find<QWidget>(name);
        QCOMPARE(visibleIn(row, f.view.get()), !status.isEmpty());
        if (!status.isEmpty())
            QCOMPARE(row->findChild<QLabel *>(QStringLiteral("status"))->text(), status);
    };
    checkRow(QStringLiteral("linkdingRow"), linkdingStatus);
    checkRow(QStringLiteral("metadataRow"), metadataStatus);
}

void TestLinkAddView::favoriteButtonsRewriteTheTags_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("favorite");
    QTest::addColumn<QString>("after");

    // Switching a favorite on appends a space and the tag, so "news" plus blog gives "news blog".
    QTest::newRow("on after other words")
        << QStringLiteral("news") << QStringLiteral("blog") << QStringLiteral("news blog");
    // With an empty text the appended space stays at the front, which gives " blog".
    QTest::newRow("on in an empty text") << QString() << QStringLiteral("blog") << QStringLiteral(" blog");
    // Switching off removes every occurrence of the tag: "news blog news" without news gives
    // "blog".
    QTest::newRow("off removes every one")
        << QStringLiteral("news blog news") << QStringLiteral("news") << QStringLiteral("blog");
    QTest::newRow("off leaves an empty text") << QStringLiteral("blog") << QStringLiteral("blog") << QString();
}

void TestLinkAddView::favoriteButtonsRewriteTheTags()
{
    QFETCH(QString, before);
    QFETCH(QString, favorite);
    QFETCH(QString, after);

    Fixture f;
    // Two favorites give two favorite buttons. The count is left empty because only the name
    // matters here.
    f.app->tagState()->toggleFavorite(Tag { QStringLiteral("news"), std::nullopt });
    f.app->tagState()->toggleFavorite(Tag { QStringLiteral("blog"), std::nullopt });
    f.state().setTagsString(before);

    QPushButton *button = nullptr;
    // Several buttons carry the name "favoriteButton", some of them possibly hidden, so the
    // visible one whose accessible name is the tag is picked. If more than one matches, the last
    // one wins.
    for (QPushButton *candidate : f.view->findChildren<QPushButton *>(QStringLiteral("favoriteButton"))) {
        if (candidate->accessibleName() == favorite && candidate->isVisibleTo(f.view.get()))
            button = candidate;
    }
    QVERIFY(button);
    // A button starts checked when its tag is already in the text, and the click must flip that
    // state, whatever it was.
    const bool wasOn = button->isChecked();
    QTest::mouseClick(button, Qt::LeftButton);
    // The rewrite must reach both the state and the tags field.
    QCOMPARE(f.state().tagsString(), after);
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("tagsField"))->text(), after);
    QCOMPARE(button->isChecked(), !wasOn);
}

void TestLinkAddView::prefill_data()
{
    QTest::addColumn<bool>("withTolvex");
    QTest::addColumn<QString>("typedTitle");
    QTest::addColumn<QString>("typedDescription");
    QTest::addColumn<int>("scrapeStatus");
    QTest::addColumn<QJsonObject>("scrapeAnswer");
    QTest::addColumn<int>("requests"); // to the scraping service or the page
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");

    const QJsonObject both { { QStringLiteral("title"), QStringLiteral("Scraped") },
        { QStringLiteral("description"), QStringLiteral("Summary") } };
    const QJsonObject titleOnly { { QStringLiteral("title"), QStringLiteral("Scraped") } };
    // With an endpoint set, the scraping service is asked once and its answer fills both fields.
    QTest::newRow("scraping service fills both")
        << true << QString() << QString() << 200 << both << 1 << QStringLiteral("Scraped") << QStringLiteral("Summary");
    QTest::newRow("answer without description")
        << true << QString() << QString() << 200 << titleOnly << 1 << QStringLiteral("Scraped") << QString();
    // A failed scrape leaves both fields empty and does not fall back to the page title: there is
    // still only one request.
    QTest::newRow("scraping service fails")
        << true << QString() << QString() << 500 << QJsonObject() << 1 << QString() << QString();
    // Without an endpoint the page is fetched directly, and only its title element fills anything.
    QTest::newRow("no endpoint: page title only")
        << false << QString() << QString() << 0 << QJsonObject() << 1 << QStringLiteral("Page Title") << QString();
    // A field already filled skips the pre-fill altogether: no request is made, and the other
    // field stays empty.
    QTest::newRow("title already typed") << true << QStringLiteral("Mine") << QString() << 200 << both << 0
                                         << QStringLiteral("Mine") << QString();
    QTest::newRow("description already typed")
        << true << QString() << QStringLiteral("Mine") << 200 << both << 0 << QString() << QStringLiteral("Mine");
}

void TestLinkAddView::prefill()
{
    QFETCH(bool, withTolvex);
    QFETCH(QString, typedTitle);
    QFETCH(QString, typedDescription);
    QFETCH(int, scrapeStatus);
    QFETCH(QJsonObject, scrapeAnswer);
    QFETCH(int, requests);
    QFETCH(QString, title);
    QFETCH(QString, description);

    FakeServer server;
    const QString page = server.url(QStringLiteral("/article")).toString();
    // The page carries a title element, which the no-endpoint row reads.
    server.setPage("/article", "<html><head><title>Page Title</title></head><body>x</body></html>");
    // Every answer is held, so that the fetch is seen running.
    ScriptedResponse scrape = ScriptedResponse::holdUntilReleased();
    if (scrapeStatus == 200) {
        server.setScrapeResult(page, scrapeAnswer);
    } else {
        // A failing status is held as well, so the test sees the form loading before the failure
        // arrives.
        scrape = ScriptedResponse::json(scrapeStatus, {});
        scrape.hold = true;
    }
    server.script("POST", "/api/scrape", scrape);
    // Both paths are scripted as held, although each row asks only one of them.
    server.script("GET", "/article", ScriptedResponse::holdUntilReleased());

    Fixture f;
    // leaveUrlField works by moving the focus, so the window must be active first.
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    if (withTolvex)
        f.app->settingsState()->setMetadataEndpoint(server.tolvexEndpoint());
    // Set before the URL field is left, so these entries already count as typed when the pre-fill
    // decides whether to run.
    f.state().setTitle(typedTitle);
    f.state().setDescription(typedDescription);

    f.leaveUrlField(page);

    if (requests > 0) {
        // While the fetch is held, the URL, title and description fields and Add are all disabled.
        QVERIFY(f.state().isLoadingMetadata());
        QVERIFY(!f.urlField()->isEnabled());
        QVERIFY(!f.titleField()->isEnabled());
        QVERIFY(!f.find<QPlainTextEdit>(QStringLiteral("descriptionEdit"))->isEnabled());
        QVERIFY(!f.addButton()->isEnabled());
        // Release only once the server has taken exactly one request, so the release cannot come
        // before the request.
        QTRY_COMPARE(server.heldCount(), 1);
        server.releaseHeld();
        QTRY_VERIFY(!f.state().isLoadingMetadata());
    } else {
        // A short wait gives a pre-fill the chance to start; the test then confirms that none did.
        QTest::qWait(50);
        QVERIFY(!f.state().isLoadingMetadata());
    }
    QCOMPARE(server.requests().size(), requests);
    if (requests > 0 && withTolvex) {
        // The scrape goes to the scrape path and carries the page's address in its JSON body.
        QCOMPARE(server.requests().first().path(), QByteArray("/api/scrape"));
        QCOMPARE(server.requests().first().jsonBody().value(QStringLiteral("url")).toString(), page);
    }
    QCOMPARE(f.state().title(), title);
    QCOMPARE(f.state().description(), description);
    QCOMPARE(f.titleField()->text(), title);
    // After the pre-fill, whatever it brought, the URL field and Add are usable again.
    QVERIFY(f.urlField()->isEnabled());
    QVERIFY(f.addButton()->isEnabled());
}

void TestLinkAddView::prefillFillsOnlyEmptyFieldsAndOutlivesTheForm()
{
    FakeServer server;
    const QString page = server.url(QStringLiteral("/article")).toString();
    server.setScrapeResult(page,
        { { QStringLiteral("title"), QStringLiteral("Scraped") },
            { QStringLiteral("description"), QStringLiteral("Summary") } });
    server.script("POST", "/api/scrape", ScriptedResponse::holdUntilReleased());

    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    // A trailing slash on the endpoint must still lead to a single scrape request.
    f.app->settingsState()->setMetadataEndpoint(server.tolvexEndpoint() + QLatin1Char('/'));
    // Leading spaces are typed on purpose; the last assertion shows they are not sent.
    f.leaveUrlField(QStringLiteral("  ") + page);
    QTRY_COMPARE(server.heldCount(), 1);

    // Another writer fills the title meanwhile, and the form goes away.
    f.state().setTitle(QStringLiteral("Mine"));
    // The form goes away while the scrape is still held, and the release comes after that.
    f.view.reset();
    server.releaseHeld();

    QTRY_VERIFY(!f.state().isLoadingMetadata());
    // Emptiness is judged when the answer arrives, not when the fetch starts: the title filled
    // meanwhile is kept, and only the still-empty description takes the answer.
    QCOMPARE(f.state().title(), QStringLiteral("Mine"));
    QCOMPARE(f.state().description(), QStringLiteral("Summary"));
    // The address the check accepted, without the whitespace around it.
    QCOMPARE(server.requests().first().jsonBody().value(QStringLiteral("url")).toString(), page);
}

void TestLinkAddView::clickingAddFromTheUrlFieldSavesAtOnce()
{
    FakeServer server;
    const QString page = server.url(QStringLiteral("/article")).toString();
    // The page is answered at once, without a hold, so any request it got would show in the
    // request count.
    server.setPage("/article", "<title>Page Title</title>");

    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.urlField()->setFocus(Qt::MouseFocusReason);
    // Key clicks are enough here because the address is Latin-1.
    QTest::keyClicks(f.urlField(), page);
    // The click takes the focus out of the URL field. The test expects a save rather than a
    // pre-fill: no request reaches the server.
    QTest::mouseClick(f.addButton(), Qt::LeftButton);

    QTRY_COMPARE(f.dismissCount, 1);
    QCOMPARE(f.creates(), 1);
    // The create carries the address exactly as typed.
    QCOMPARE(f.client->calls().last().postLink->url, page);
    QCOMPARE(server.requests().size(), 0);
}

void TestLinkAddView::saveRunsInOrder()
{
    // A cancel action is given only so that the end of the test can show it was never called.
    Fixture f(true);
    QStringList log;
    f.archive.log = &log;
    // The copy is held, so the test can look at the form while it waits.
    f.archive.holding = true;
    // Logs the number of creates at the moment the copy starts, which shows the copy comes after
    // the create.
    f.archive.onStart = [&] { log.append(QStringLiteral("archive after %1 create").arg(f.creates())); };
    // Logs each change of the saving flag.
    connect(&f.state(), &AddState::isSavingChanged, f.view.get(),
        [&] { log.append(f.state().isSaving() ? QStringLiteral("saving on") : QStringLiteral("saving off")); });
    // Logs the URL as it is when completion runs. The expected empty text shows the form is
    // cleared before the callback.
    f.state().setOnSaveComplete([&] { log.append(QStringLiteral("complete, url '%1'").arg(f.state().urlString())); });
    // A second dismiss connection that also logs, so dismissal takes its place in the sequence.
    connect(f.view.get(), &LinkAddView::dismissRequested, f.view.get(), [&] { log.append(QStringLiteral("close")); });

    f.fill(QStringLiteral("https://example.org/a"));
    f.state().setMarkAsUnread(true);
    f.state().setShouldArchive(true);
    QTest::mouseClick(f.addButton(), Qt::LeftButton);

    // Waiting for the copy: the form stays open, Add shows progress and is disabled, the options
    // stay usable.
    QTRY_COMPARE(f.archive.requested.size(), 1);
    QVERIFY(f.state().isSaving());
    QVERIFY(!f.addButton()->isEnabled());
    QVERIFY(f.addButton()->findChild<QWidget *>(QStringLiteral("addSpinner"))->isVisibleTo(f.addButton()));
    QVERIFY(f.find<QCheckBox>(QStringLiteral("shouldArchive"))->isEnabled());
    QCOMPARE(f.dismissCount, 0);

    // Letting the copy finish lets the save go on to its end.
    f.archive.release();
    QTRY_COMPARE(f.dismissCount, 1);
    // The expected order: saving on, the copy starting after one create, the copy ending, saving
    // off, completion with the form already cleared, and closing last. Saving therefore stays on
    // for the whole copy.
    QCOMPARE(log,
        (QStringList { QStringLiteral("saving on"), QStringLiteral("archive after 1 create"),
            QStringLiteral("archived"), QStringLiteral("saving off"), QStringLiteral("complete, url ''"),
            QStringLiteral("close") }));

    const PostLink posted = *f.client->calls().last().postLink;
    QCOMPARE(posted.url, QStringLiteral("https://example.org/a"));
    QCOMPARE(posted.title, std::optional<QString>(QStringLiteral("Example")));
    // "news  blog" has two spaces, yet it gives exactly two tags and no empty one.
    QCOMPARE(posted.tags, (QStringList { QStringLiteral("news"), QStringLiteral("blog") }));
    // The expected creation time is ten seconds before the clock's fixed instant.
    QCOMPARE(posted.created, QDateTime(QDate(2026, 3, 14), QTime(11, 59, 50), Qt::UTC));
    // The private flag stays at its default, since fill never sets it.
    QVERIFY(!posted.isPrivate);
    // The unread flag comes from the option set before Add.
    QVERIFY(posted.unread);
    // The copy is of the bookmark the server created.
    QCOMPARE(f.archive.requested.first().url, posted.url);
    QVERIFY(!f.archive.requested.first().id.isEmpty());

    // The next bookmark starts from an empty form.
    QCOMPARE(f.state().urlString(), QString());
    QCOMPARE(f.state().title(), QString());
    QCOMPARE(f.state().description(), QString());
    QCOMPARE(f.state().tagsString(), QString());
    QVERIFY(!f.state().markAsUnread());
    QVERIFY(!f.state().shouldArchive());
    QCOMPARE(f.cancelCount, 0);
}

// A save of a URL not checked yet asks the server about it first: lets that held question go and
// waits until the create is held in its place.
static void releaseTheCheck(Fixture &f)
{
    // The question held first must be the URL check, not the create.
    QTRY_COMPARE(f.client->heldCount(), 1);
    QCOMPARE(f.client->calls().constLast().operation, FakeBookmarkClient::Operation::checkLink);
    // The create count is taken before the release, so this works after earlier saves in the same
    // Fixture.
    const int createsBefore = f.creates();
    f.client->release();
    QTRY_COMPARE(f.creates(), createsBefore + 1);
    // One held call again means the create has taken the check's place in the hold queue.
    QCOMPARE(f.client->heldCount(), 1);
}

void TestLinkAddView::saveWithoutCopyAndTheOptionCountsAfterCreation()
{
    Fixture f;
    int completions = 0;
    f.state().setOnSaveComplete([&] { ++completions; });
    // The first save, with the copy option off: no copy is made and completion runs once.
    f.fill(QStringLiteral("https://example.org/a"));
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QTRY_COMPARE(f.dismissCount, 1);
    QCOMPARE(f.archive.requested.size(), 0);
    QCOMPARE(completions, 1);

    // Switched on while the bookmark is being created: the copy is made.
    f.client->setHolding(true);
    f.fill(QStringLiteral("https://example.org/b"));
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    releaseTheCheck(f);
    auto *option = f.find<QCheckBox>(QStringLiteral("shouldArchive"));
    // On the box itself: a check box takes clicks on its box and text only.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    QVERIFY(f.state().shouldArchive());
    // The option is read only after the create answers, so switching it on during the create still
    // makes a copy.
    f.client->release();
    QTRY_COMPARE(f.dismissCount, 2);
    QCOMPARE(f.archive.requested.size(), 1);
    // The copy is of the second bookmark.
    QCOMPARE(f.archive.requested.first().url, QUrl(QStringLiteral("https://example.org/b")));
}

// Add pressed while another list operation runs: the bookmark is created once that one has ended
// and the form closes; no failure is shown.
void TestLinkAddView::addWhileTheListIsBusyIsCarriedOut()
{
    Fixture f;
    f.fill(QStringLiteral("https://example.org/a"));
    // The URL is checked beforehand, so Add has no check of its own to make before the create.
    QVERIFY(orvel::test::waitForTask(f.state().checkUrl()).succeeded());
    f.client->setHolding(true);
    // A held list load keeps the list busy when Add is pressed.
    f.app->listState()->loadSearch(ListType::all());
    QTRY_COMPARE(f.client->heldCount(), 1);

    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    // Add is accepted and shown as saving, but the create waits behind the load.
    QVERIFY(f.state().isSaving());
    QCOMPARE(f.creates(), 0);
    // Holding goes off before the release, so the queued create goes through unheld once the load
    // ends.
    f.client->setHolding(false);
    f.client->release();

    QTRY_COMPARE(f.dismissCount, 1);
    QCOMPARE(f.creates(), 1);
    // The wait does not surface as a loading error.
    QVERIFY(!f.app->listState()->showLoadingError());
}

void TestLinkAddView::failedSaveKeepsTheFormOpen_data()
{
    QTest::addColumn<bool>("serverFails");
    QTest::addColumn<bool>("checkedBefore"); // the URL's check answered before Add
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("detail");

    // When the check answered earlier, the failure hits the create: one create attempt, and the
    // detail is the client's error text alone.
    QTest::newRow("server fails") << true << true << 1 << QStringLiteral("Connection refused (fake)");
    // Without the check's answer a create could empty a stored bookmark's notes, sharing and tags.
    QTest::newRow("check fails")
        << true << false << 0
        << QStringLiteral("Nothing was saved: the server could not say whether this URL is bookmarked already.\n"
                          "Connection refused (fake)");
}

void TestLinkAddView::failedSaveKeepsTheFormOpen()
{
    QFETCH(bool, serverFails);
    QFETCH(bool, checkedBefore);
    QFETCH(int, requests);
    QFETCH(QString, detail);

    Fixture f;
    int completions = 0;
    f.state().setOnSaveComplete([&] { ++completions; });
    f.fill(QStringLiteral("https://example.org/a"));
    // The copy option is on, which shows that a failed save makes no copy and keeps the option.
    f.state().setShouldArchive(true);
    if (checkedBefore)
        QVERIFY(orvel::test::waitForTask(f.state().checkUrl()).succeeded());
    // Failing is switched on after the optional check, so that check succeeds and only the save's
    // own calls fail.
    f.client->setFailing(serverFails);

    f.client->setHolding(true);
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    // Add shows that it is busy while the check or the create is on its way.
    QTRY_COMPARE(f.client->heldCount(), 1);
    QVERIFY(f.state().isSaving());
    QVERIFY(!f.addButton()->isEnabled());
    QVERIFY(f.addButton()->findChild<QWidget *>(QStringLiteral("addSpinner"))->isVisibleTo(f.addButton()));
    // Holding goes off before the release, so a later call is not held too.
    f.client->setHolding(false);
    f.client->release();
    QTRY_VERIFY(!f.state().isSaving());
    // A short wait so that a late dismissal, completion or copy would be seen.
    QTest::qWait(20);

    QCOMPARE(f.creates(), requests);
    // The failure is reported through the list state's error, with the detail from the row.
    QVERIFY(f.app->listState()->showLoadingError());
    QCOMPARE(f.app->listState()->loadingErrorDetail(), detail);
    QCOMPARE(f.dismissCount, 0);
    QCOMPARE(completions, 0);
    QCOMPARE(f.archive.requested.size(), 0);
    // The entries and the option are all kept for another try.
    QCOMPARE(f.state().urlString(), QStringLiteral("https://example.org/a"));
    QCOMPARE(f.state().title(), QStringLiteral("Example"));
    QVERIFY(f.state().shouldArchive());

    // Another try once the server answers again.
    f.client->setFailing(false);
    // The error is cleared, so only the client's recovery decides whether Add is usable again.
    f.app->listState()->setShowLoadingError(false);
    QVERIFY(f.addButton()->isEnabled());
    // In the "check fails" row, this retry runs the check and then the create.
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QTRY_COMPARE(f.dismissCount, 1);
    QCOMPARE(completions, 1);
}

void TestLinkAddView::saveCapturesTheEntriesWhenPressed()
{
    Fixture f;
    int completions = 0;
    f.state().setOnSaveComplete([&] { ++completions; });
    // Holding, so that the create is still on its way when the form goes away.
    f.client->setHolding(true);
    f.fill(QStringLiteral("https://example.org/a"));
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    releaseTheCheck(f);

    // The form closes and the entries change before the server answers.
    f.view.reset();
    // Changed after Add was pressed and after the form was gone.
    f.state().setTitle(QStringLiteral("Changed"));
    f.client->release();
    QTRY_COMPARE(completions, 1);

    // The create carries the title as it was when Add was pressed.
    QCOMPARE(f.client->calls().last().postLink->title, std::optional<QString>(QStringLiteral("Example")));
    QVERIFY(!f.state().isSaving());
    // The clearing that follows a completed save also wipes the title changed meanwhile.
    QCOMPARE(f.state().title(), QString());
}

void TestLinkAddView::keyboard()
{
    {
        Fixture f(true);
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        f.fill(QStringLiteral("https://example.org/a"));
        f.titleField()->setFocus();

        // Escape calls the cancel action once. It neither dismisses the form nor touches the
        // entries.
        QTest::keyClick(f.titleField(), Qt::Key_Escape);
        QCOMPARE(f.cancelCount, 1);
        QCOMPARE(f.dismissCount, 0);
        QCOMPARE(f.state().urlString(), QStringLiteral("https://example.org/a"));

        // Ctrl+S does nothing while Add is disabled.
        f.state().setLinkdingReachability(ServiceReachability::unreachable);
        // Ctrl+S with an unreachable server does nothing.
        QTest::keyClick(f.titleField(), Qt::Key_S, Qt::ControlModifier);
        // A short wait so that a create, if one were started, would be counted.
        QTest::qWait(20);
        QCOMPARE(f.creates(), 0);

        f.state().setLinkdingReachability(ServiceReachability::reachable);
        // With the server reachable, the same shortcut saves and dismisses.
        QTest::keyClick(f.titleField(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(f.dismissCount, 1);
        QCOMPARE(f.creates(), 1);
    }
    {
        // Without a cancel action Escape is not taken.
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        f.fill(QStringLiteral("https://example.org/a"));
        f.titleField()->setFocus();
        // Escape is sent to the title field, but with no cancel action it is neither counted nor
        // turned into a dismissal.
        QTest::keyClick(f.titleField(), Qt::Key_Escape);
        QCOMPARE(f.cancelCount, 0);
        QCOMPARE(f.dismissCount, 0);
        // Without a cancel action the cancel button does not exist at all.
        QVERIFY(!f.find<QPushButton>(QStringLiteral("cancelButton")));
    }
}

// Leaving the URL field of a bookmarked URL says so and fills what is empty; "Add" then updates
// that bookmark, and the list keeps one row for it.
void TestLinkAddView::typingDuringThePrefillStaysInItsField_data()
{
    QTest::addColumn<QString>("move"); // how the user leaves the URL field, or "stay"
    QTest::addColumn<QString>("field"); // where the focus is once the pre-fill has ended
    // After a Tab the focus ends up in the title field.
    QTest::newRow("Tab") << QStringLiteral("tab") << QStringLiteral("titleField");
    // Clicking into the description leaves the focus there.
    QTest::newRow("click on the description") << QStringLiteral("description") << QStringLiteral("descriptionEdit");
    // A pre-fill started by a call leaves the focus in the URL field.
    QTest::newRow("pre-fill started in the URL field") << QStringLiteral("stay") << QStringLiteral("urlField");
}

// The fields the pre-fill disables keep the keyboard focus: it does not jump on to the tag field,
// what is typed meanwhile goes nowhere, and once the pre-fill has ended typing goes to the field
// the user moved to.
void TestLinkAddView::typingDuringThePrefillStaysInItsField()
{
    QFETCH(QString, move);
    QFETCH(QString, field);
    FakeServer server;
    const QString page = server.url(QStringLiteral("/article")).toString();
    // The scrape answer has no title, so the title stays empty and later typing into it can be
    // checked.
    server.setScrapeResult(page, { { QStringLiteral("description"), QStringLiteral("Summary") } });
    server.script("POST", "/api/scrape", ScriptedResponse::holdUntilReleased());

    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.app->settingsState()->setMetadataEndpoint(server.tolvexEndpoint());
    f.urlField()->setFocus(Qt::MouseFocusReason);
    // The address is typed key by key, which keeps the focus in the URL field until the move
    // below.
    QTest::keyClicks(f.urlField(), page);
    auto *description = f.find<QPlainTextEdit>(QStringLiteral("descriptionEdit"));
    if (move == QLatin1String("tab"))
        QTest::keyClick(f.urlField(), Qt::Key_Tab);
    else if (move == QLatin1String("description"))
        QTest::mouseClick(description->viewport(), Qt::LeftButton);
    else
        f.state().prefill();
    QTRY_COMPARE(server.heldCount(), 1);
    QVERIFY(f.state().isLoadingMetadata());
    QVERIFY(!f.titleField()->isEnabled());

    // Typed while the fields are disabled, Tab included: nothing lands anywhere.
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClicks(focused, QStringLiteral("My title"));
    // The focus widget is looked up again, so a Tab that had moved the focus would show up in the
    // next typing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("more"));
    // Neither the tags nor the title got the typed text, and the address is unchanged.
    QCOMPARE(f.state().tagsString(), QString());
    QCOMPARE(f.state().title(), QString());
    QCOMPARE(f.state().urlString(), page);

    // Exactly one held request is released.
    QCOMPARE(server.releaseHeld(), 1);
    QTRY_VERIFY(!f.state().isLoadingMetadata());
    QVERIFY(QApplication::focusWidget());
    // The focus rests on the field the user moved to, or on the URL field when the pre-fill was
    // started by a call.
    QCOMPARE(QApplication::focusWidget()->objectName(), field);
    if (field == QLatin1String("titleField")) {
        // Typing now reaches the title and not the tags.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("My title"));
        QCOMPARE(f.state().title(), QStringLiteral("My title"));
        QCOMPARE(f.state().tagsString(), QString());
    }
    // The description still gets the scraped value even though the focus may sit in it.
    QCOMPARE(description->toPlainText(), QStringLiteral("Summary"));
}

void TestLinkAddView::reAddingUpdatesTheKnownBookmark()
{
    FakeServer server; // its page answers 404, so the pre-fill brings nothing
    const QString url = server.url(QStringLiteral("/known")).toString();
    Link stored = storedBookmark(url);
    // Private and read are the opposite of a new bookmark's defaults.
    stored.isPrivate = true;
    stored.unread = false;

    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.client->queuePage({ stored });
    // The list holds the stored bookmark, so the test can count its rows after the update.
    QVERIFY(orvel::test::waitForTask(f.app->listState()->loadSearch(ListType::all())).succeeded());
    // The fake answers the check for this URL with the stored bookmark.
    f.client->setCheckedLink(url, stored);
    QLabel *known = f.find<QLabel>(QStringLiteral("alreadyBookmarked"));
    QVERIFY(known);
    // The notice exists from the start but is hidden.
    QVERIFY(!known->isVisibleTo(f.view.get()));
    // Tags typed before the URL is left are kept over the stored ones.
    f.state().setTagsString(QStringLiteral("typed"));

    f.leaveUrlField(url);
    // Once the check answers, the notice shows and the empty title and description take the stored
    // values, while the typed tags stay.
    QTRY_VERIFY(known->isVisibleTo(f.view.get()));
    QCOMPARE(known->text(), QStringLiteral("This URL is already bookmarked"));
    QCOMPARE(f.titleField()->text(), QStringLiteral("Stored title"));
    QCOMPARE(f.state().description(), QStringLiteral("Stored description"));
    QCOMPARE(f.state().tagsString(), QStringLiteral("typed"));
    QTRY_VERIFY(f.addButton()->isEnabled());

    f.titleField()->selectAll();
    // The user replaces the stored title.
    QTest::keyClicks(f.titleField(), QStringLiteral("New title"));

    // A failed save asks again whether the bookmark is still there; the form keeps its entries.
    f.client->setFailing(true);
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    // The failed save causes a second check of the URL, and the form is not dismissed.
    QTRY_COMPARE(f.client->callCount(FakeBookmarkClient::Operation::checkLink), 2);
    QCOMPARE(f.dismissCount, 0);
    f.client->setFailing(false);
    f.app->listState()->setShowLoadingError(false);
    QTRY_VERIFY(f.addButton()->isEnabled());
    // The known bookmark survives the failed save.
    QVERIFY(f.state().knownLink());
    // The call log is cleared, so the counts below cover only the next save.
    f.client->clearCalls();

    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QTRY_COMPARE(f.dismissCount, 1);
    // A known bookmark is updated, never created.
    QCOMPARE(f.creates(), 0);
    QCOMPARE(f.client->callCount(FakeBookmarkClient::Operation::updateLink), 1);
    const Link sent = *f.client->calls().constLast().link;
    // The update goes to the stored id, with the new title and the typed tags.
    QCOMPARE(sent.id, QStringLiteral("7"));
    QCOMPARE(sent.title, std::optional<QString>(QStringLiteral("New title")));
    QCOMPARE(sent.tags, QStringList { QStringLiteral("typed") });
    const QList<Link> rows = f.app->listState()->links(ListType::all());
    // The list still has one row for the URL, and that row shows the new title.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().title, std::optional<QString>(QStringLiteral("New title")));
    // The cleared form has no known bookmark left.
    QVERIFY(!known->isVisibleTo(f.view.get()));
}

void TestLinkAddView::storedValuesWinOverThePrefill_data()
{
    QTest::addColumn<bool>("checkFirst"); // the check answers before the page's pre-fill
    QTest::addColumn<bool>("typeTitle"); // the user types a title before the check answers
    QTest::newRow("check answers after the pre-fill") << false << false;
    QTest::newRow("check answers before the pre-fill") << true << false;
    QTest::newRow("title typed over the pre-fill") << false << true;
}

// The page's pre-fill and the check run together (the server's check fetches the page too, so it
// is often the later one). Whichever answers first, a bookmarked URL shows its stored values in
// every field the user did not type in, and Add sends those: re-adding a page changes only what
// the user changed, and an unread bookmark stays unread.
void TestLinkAddView::storedValuesWinOverThePrefill()
{
    QFETCH(bool, checkFirst);
    QFETCH(bool, typeTitle);

    FakeServer server;
    const QString page = server.url(QStringLiteral("/article")).toString();
    // The scrape brings a title and a description, both of which the stored values must replace.
    server.setScrapeResult(page,
        { { QStringLiteral("title"), QStringLiteral("Scraped") },
            { QStringLiteral("description"), QStringLiteral("From the page") } });
    // The scrape is held, so the test decides which answer arrives first.
    server.script("POST", "/api/scrape", ScriptedResponse::holdUntilReleased());
    const Link stored = storedBookmark(page);

    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.app->settingsState()->setMetadataEndpoint(server.tolvexEndpoint());
    f.client->setCheckedLink(page, stored);
    // The check is held as well.
    f.client->setHolding(true);
    auto *description = f.find<QPlainTextEdit>(QStringLiteral("descriptionEdit"));
    auto *unread = f.find<QCheckBox>(QStringLiteral("markAsUnread"));
    QLabel *known = f.find<QLabel>(QStringLiteral("alreadyBookmarked"));

    f.leaveUrlField(page);
    QTRY_COMPARE(server.heldCount(), 1);
    // Both requests are running at the same time before either is released.
    QTRY_COMPARE(f.client->heldCount(), 1);
    if (checkFirst) {
        // The check answers first; then the scrape is released, and its values must not overwrite
        // the stored ones.
        f.client->release();
        QTRY_VERIFY(known->isVisibleTo(f.view.get()));
        QCOMPARE(server.releaseHeld(), 1);
        QTRY_VERIFY(!f.state().isLoadingMetadata());
    } else {
        // The scrape answers first and its values show, until the check arrives.
        QCOMPARE(server.releaseHeld(), 1);
        QTRY_COMPARE(f.titleField()->text(), QStringLiteral("Scraped"));
        QCOMPARE(description->toPlainText(), QStringLiteral("From the page"));
        if (typeTitle) {
            f.titleField()->setFocus();
            f.titleField()->selectAll();
            // Typed over the scraped title before the check answers, so the typed text counts as
            // the user's own.
            QTest::keyClicks(f.titleField(), QStringLiteral("Mine"));
        }
        f.client->release();
        QTRY_VERIFY(known->isVisibleTo(f.view.get()));
    }
    // A typed title wins over the stored one. Otherwise the stored title replaces the scraped one.
    const QString title = typeTitle ? QStringLiteral("Mine") : QStringLiteral("Stored title");
    QCOMPARE(f.titleField()->text(), title);
    QCOMPARE(description->toPlainText(), QStringLiteral("Stored description"));
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("tagsField"))->text(), QStringLiteral("news"));
    // Unread comes from the stored bookmark even though the form's default is off.
    QVERIFY(unread->isChecked());

    // Holding goes off, so the save's own calls are not held.
    f.client->setHolding(false);
    QTRY_VERIFY(f.addButton()->isEnabled());
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QTRY_COMPARE(f.dismissCount, 1);
    QCOMPARE(f.creates(), 0);
    const Link sent = *f.client->calls().constLast().link;
    QCOMPARE(sent.id, QStringLiteral("7"));
    QCOMPARE(sent.title, std::optional<QString>(title));
    QCOMPARE(sent.description, std::optional<QString>(QStringLiteral("Stored description")));
    QCOMPARE(sent.tags, QStringList { QStringLiteral("news") });
    // The update sends the stored values and keeps the bookmark unread.
    QVERIFY(sent.unread);
}

void TestLinkAddView::foundValuesStayWithTheirUrl_data()
{
    QTest::addColumn<QString>("typedTitle"); // typed over the first URL's values; empty: none
    QTest::addColumn<bool>("lateCheck"); // the first URL's check answers after the URL has changed
    QTest::addColumn<QString>("title"); // what the second URL shows and is added with
    QTest::addColumn<QString>("description");
    QTest::newRow("stored values leave") << QString() << false << QStringLiteral("B page")
                                         << QStringLiteral("B summary");
    // With a title typed, the second URL gets no pre-fill, so its description stays empty.
    QTest::newRow("typed title stays") << QStringLiteral("Mine") << false << QStringLiteral("Mine") << QString();
    QTest::newRow("page values and a late check leave")
        << QString() << true << QStringLiteral("B page") << QStringLiteral("B summary");
}

// The user types a bookmarked URL, sees its stored values (or its page's, while the check is on
// its way), then changes the URL to one not bookmarked: the values found for the first URL leave,
// the second one is pre-filled from its own page as a fresh form would be, and Add creates it with
// what the form then shows. What the user typed stays.
void TestLinkAddView::foundValuesStayWithTheirUrl()
{
    QFETCH(QString, typedTitle);
    QFETCH(bool, lateCheck);
    QFETCH(QString, title);
    QFETCH(QString, description);

    FakeServer server;
    const QString first = server.url(QStringLiteral("/a")).toString();
    const QString second = server.url(QStringLiteral("/b")).toString();
    // Both pages have scrape answers, and no hold is scripted, so the server answers at once.
    server.setScrapeResult(first,
        { { QStringLiteral("title"), QStringLiteral("A page") },
            { QStringLiteral("description"), QStringLiteral("A summary") } });
    server.setScrapeResult(second,
        { { QStringLiteral("title"), QStringLiteral("B page") },
            { QStringLiteral("description"), QStringLiteral("B summary") } });
    const Link stored = storedBookmark(first);

    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.app->settingsState()->setMetadataEndpoint(server.tolvexEndpoint());
    // Only the first URL is bookmarked.
    f.client->setCheckedLink(first, stored);
    // With lateCheck set, the first URL's check stays pending while the URL changes.
    f.client->setHolding(lateCheck);
    auto *descriptionEdit = f.find<QPlainTextEdit>(QStringLiteral("descriptionEdit"));
    auto *tags = f.find<QLineEdit>(QStringLiteral("tagsField"));
    auto *unread = f.find<QCheckBox>(QStringLiteral("markAsUnread"));
    QLabel *known = f.find<QLabel>(QStringLiteral("alreadyBookmarked"));

    f.leaveUrlField(first);
    QTRY_VERIFY(!f.state().isLoadingMetadata());
    if (lateCheck) {
        // While its check is held, the first URL shows only its page values.
        QCOMPARE(f.titleField()->text(), QStringLiteral("A page"));
        QCOMPARE(f.client->heldCount(), 1);
    } else {
        QTRY_VERIFY(known->isVisibleTo(f.view.get()));
        // With the check answered, the stored values show, tags and unread included.
        QCOMPARE(f.titleField()->text(), QStringLiteral("Stored title"));
        QCOMPARE(tags->text(), QStringLiteral("news"));
        QVERIFY(unread->isChecked());
    }
    if (!typedTitle.isEmpty()) {
        f.titleField()->setFocus(Qt::MouseFocusReason);
        f.titleField()->selectAll();
        QTest::keyClicks(f.titleField(), typedTitle);
    }

    // leaveUrlField clears first, so the second address replaces the first.
    f.leaveUrlField(second);
    QTRY_VERIFY(!f.state().isLoadingMetadata());
    if (lateCheck) {
        // The held first check is let go only after the URL has changed, and its answer must bring
        // nothing to the second URL.
        f.client->setHolding(false);
        f.client->release();
    }
    QTRY_VERIFY(!f.state().isCheckingUrl());
    // Exactly one check per URL.
    QCOMPARE(f.client->callCount(FakeBookmarkClient::Operation::checkLink), 2);
    QCOMPARE(f.titleField()->text(), title);
    QCOMPARE(descriptionEdit->toPlainText(), description);
    // The tags, the unread box and the notice all lose what the first URL's stored bookmark
    // brought.
    QCOMPARE(tags->text(), QString());
    QVERIFY(!unread->isChecked());
    QVERIFY(!known->isVisibleTo(f.view.get()));

    QTRY_VERIFY(f.addButton()->isEnabled());
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QTRY_COMPARE(f.dismissCount, 1);
    // The second URL is created, never treated as an update of the first.
    QCOMPARE(f.client->callCount(FakeBookmarkClient::Operation::updateLink), 0);
    const PostLink sent = *f.client->calls().constLast().postLink;
    QCOMPARE(sent.url, second);
    QCOMPARE(sent.title, std::optional<QString>(title));
    QCOMPARE(sent.description, std::optional<QString>(description));
    QCOMPARE(sent.tags, QStringList());
    QVERIFY(!sent.unread);
}

void TestLinkAddView::urlIsSentAsTyped_data()
{
    QTest::addColumn<QString>("url");
    // Each pair from urlTextsQtRewrites gives a row: its name, then its URL text.
    for (const auto &[name, url] : urlTextsQtRewrites())
        QTest::newRow(name) << url;
}

// The server matches bookmarks on the URL text: the check and the create carry the text typed
// (trimmed), never a URL parser's re-encoding, which would miss the stored bookmark.
void TestLinkAddView::urlIsSentAsTyped()
{
    QFETCH(QString, url);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    // A title is set, so leaving the field runs the check without a pre-fill.
    f.state().setTitle(QStringLiteral("Mine"));

    // Spaces are put around the text, so the check must trim them and change nothing else.
    f.leaveUrlField(QStringLiteral(" ") + url + QStringLiteral(" "));
    QTRY_COMPARE(f.client->callCount(FakeBookmarkClient::Operation::checkLink), 1);
    // The check carries the trimmed text itself.
    QCOMPARE(f.client->calls().constLast().urlText, std::optional<QString>(url));
    QTRY_VERIFY(f.addButton()->isEnabled());
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QTRY_COMPARE(f.dismissCount, 1);
    // The create carries the same text.
    QCOMPARE(f.client->calls().constLast().postLink->url, url);
}

void TestLinkAddView::urlTheServerTakesIsAddedAndAnotherSaysWhyNot_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message"); // empty when Add saves it
    QTest::addColumn<bool>("saidAtOnce"); // said while the URL is typed: typing on cannot mend it

    // A comma and a final dot in the path are still accepted.
    QTest::newRow("comma and final dot") << QStringLiteral("https://en.wikipedia.org/wiki/Washington,_D.C.")
                                         << QString() << false;
    QTest::newRow("final exclamation mark") << QStringLiteral("https://example.org/wow!") << QString() << false;
    QTest::newRow("final colon and bracket") << QStringLiteral("https://example.org/smile:)") << QString() << false;
    // A non-ASCII path is accepted as typed.
    QTest::newRow("non-ASCII path") << QString::fromUtf8("https://example.org/café") << QString() << false;

    const QString spaces = QStringLiteral("A URL cannot contain spaces or line breaks.");
    const QString scheme = QStringLiteral("Only web pages can be added: the URL must start with http:// or https://.");
    const QString noHost
        = QStringLiteral("The URL has no host name: enter it after the //, as in https://example.org.");
    // A space cannot be mended by typing on, so the message shows while the user is still typing.
    QTest::newRow("space in the host") << QStringLiteral("https://exa mple.org") << spaces << true;
    QTest::newRow("line break inside") << QStringLiteral("https://example.org/a\nb") << spaces << true;
    QTest::newRow("no scheme") << QStringLiteral("example.org") << scheme << true;
    QTest::newRow("ftp") << QStringLiteral("ftp://example.org/file") << scheme << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:someone@example.org") << scheme << true;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << scheme << true;
    // The start of a URL being typed is not refused before the user leaves the field.
    QTest::newRow("first key") << QStringLiteral("h") << scheme << false;
    // An uppercase scheme still being typed is judged as lacking a host, not as a wrong scheme.
    QTest::newRow("scheme being typed") << QStringLiteral("HTTPS:/") << noHost << false;
    QTest::newRow("no host") << QStringLiteral("https://") << noHost << false;
    // A port over the valid range is refused with the general message.
    QTest::newRow("port out of range") << QStringLiteral("https://example.org:99999/")
                                       << QStringLiteral("This is not a valid URL. Check the host name and the port.")
                                       << false;
}

// What the server takes, Add saves as typed; what it refuses keeps Add disabled, and the form says
// why under the URL field, so that the user can correct it: while they type only when typing on
// cannot mend it, else once they leave the field or ask for Add. The fields below never move.
void TestLinkAddView::urlTheServerTakesIsAddedAndAnotherSaysWhyNot()
{
    QFETCH(QString, url);
    QFETCH(QString, message);
    QFETCH(bool, saidAtOnce);

    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.state().setTitle(QStringLiteral("Mine"));
    // The title field's top in view coordinates, used to show that a message never shifts the
    // fields below.
    const auto titleTop = [&f] { return f.titleField()->mapTo(f.view.get(), QPoint()).y(); };
    const int titleBefore = titleTop();
    f.urlField()->setFocus(Qt::MouseFocusReason);
    QInputMethodEvent typed;
    // An input method commit carries the non-Latin-1 characters and the line break that key clicks
    // cannot.
    typed.setCommitString(url);
    QApplication::sendEvent(f.urlField(), &typed);
    // The state keeps the text exactly as committed.
    QCOMPARE(f.state().urlString(), url);
    // Add is enabled exactly when there is no message.
    QCOMPARE(f.addButton()->isEnabled(), message.isEmpty());

    auto *label = f.find<QLabel>(QStringLiteral("urlMessage"));
    QVERIFY(label);
    // Gives the label's text when it is visible, and an empty text otherwise.
    const auto shown = [&f, label] { return label->isVisibleTo(f.view.get()) ? label->text() : QString(); };
    // While the field has the focus, only the rows marked to show at once display their message.
    QCOMPARE(shown(), saidAtOnce ? message : QString());
    if (!message.isEmpty() && !saidAtOnce) {
        // Asked for Add, the form says why it cannot.
        QTest::keyClick(f.urlField(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(shown(), message);
    }
    f.titleField()->setFocus(Qt::TabFocusReason);
    // After leaving the field, every refused row shows its message.
    QCOMPARE(shown(), message);
    QCOMPARE(titleTop(), titleBefore);
    // The message sits right under the field it is about.
    if (!message.isEmpty()) {
        // The bottom edge of the URL field, in view coordinates.
        const QPoint fieldBottom = f.urlField()->mapTo(f.view.get(), QPoint(0, f.urlField()->height()));
        const QPoint labelTop = label->mapTo(f.view.get(), QPoint());
        // The label begins at or below the field's bottom and above the title.
        QVERIFY(labelTop.y() >= fieldBottom.y());
        QVERIFY(labelTop.y() < titleTop());
    }

    // For refused rows this click lands on a disabled button.
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    if (!message.isEmpty()) {
        QTest::qWait(20);
        // No client call at all, not even a check.
        QCOMPARE(f.client->calls().size(), 0);
        // Emptied, the field has nothing to correct: Add stays disabled without a word.
        f.urlField()->setFocus(Qt::MouseFocusReason);
        f.urlField()->selectAll();
        // The field is emptied by selecting all and deleting.
        QTest::keyClick(f.urlField(), Qt::Key_Backspace);
        QCOMPARE(f.state().urlString(), QString());
        QCOMPARE(shown(), QString());
        QVERIFY(!f.addButton()->isEnabled());
        // The title field is still where it was after the message went away.
        QCOMPARE(titleTop(), titleBefore);
        return;
    }
    QTRY_COMPARE(f.dismissCount, 1);
    QCOMPARE(f.creates(), 1);
    // An accepted address is created exactly as typed.
    QCOMPARE(f.client->calls().constLast().postLink->url, url);
}

// A URL the user did not type (handed over by the host) has nothing more coming: the reason shows
// at once, also while the field has the focus.
void TestLinkAddView::urlNotTypedIsToldWhyAtOnce()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.urlField()->setFocus(Qt::MouseFocusReason);
    // Set on the state rather than typed, while the URL field has the focus.
    f.state().setUrlString(QStringLiteral("https://"));
    auto *label = f.find<QLabel>(QStringLiteral("urlMessage"));
    QVERIFY(label && label->isVisibleTo(f.view.get()));
    QCOMPARE(
        label->text(), QStringLiteral("The URL has no host name: enter it after the //, as in https://example.org."));
    // The reason shows even though the field still has the focus, and Add is disabled.
    QVERIFY(!f.addButton()->isEnabled());
}

void TestLinkAddView::overLongEntriesAreNotSent_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message"); // empty when the bookmark is sent
    const QString url = QStringLiteral("https://example.org/");
    // The base address padded to exactly 2048 characters.
    const QString longUrl = url + QString(2048 - url.size(), QLatin1Char('u'));
    // One character made of two UTF-16 units.
    const QString emoji = QString::fromUtf8("😀");
    // Exactly 2048 URL characters and 512 title characters are still sent.
    QTest::newRow("at the limits") << longUrl << QString(512, QLatin1Char('t')) << QString();
    // Counted as typed: escaped, each "é" would count six characters.
    QTest::newRow("URL at the limit with characters that are escaped")
        << url + QString(2048 - url.size(), QChar(0xE9)) << QStringLiteral("T") << QString();
    // 512 such characters are 1024 UTF-16 units, yet the title is accepted: characters are
    // counted, not units.
    QTest::newRow("512 characters of 1024 units") << url << emoji.repeated(512) << QString();
    // One character over the limit gives a message with both numbers: 513 counted against 512.
    QTest::newRow("title too long") << url << QString(513, QLatin1Char('t'))
                                    << QStringLiteral(
                                           "The title is too long: 513 characters, at most 512 are allowed.");
    // One character over the URL limit gives 2049 against 2048.
    QTest::newRow("URL too long") << longUrl + QLatin1Char('u') << QStringLiteral("T")
                                  << QStringLiteral("The URL is too long: 2049 characters, at most 2048 are allowed.");
}

// What the server would refuse is not sent: the form says why and stays open with the entries.
void TestLinkAddView::overLongEntriesAreNotSent()
{
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, message);

    Fixture f;
    // Set on the state directly, so the limits are judged only when Add is pressed.
    f.state().setUrlString(url);
    f.state().setTitle(title);
    QLabel *label = f.find<QLabel>(QStringLiteral("limitMessage"));
    QVERIFY(label);
    // Add is enabled even when an entry is too long; the limits are checked on press.
    QVERIFY(f.addButton()->isEnabled());
    QTest::mouseClick(f.addButton(), Qt::LeftButton);

    if (message.isEmpty()) {
        QTRY_COMPARE(f.dismissCount, 1);
        QCOMPARE(f.creates(), 1);
        // When the bookmark is sent, the limit message never shows.
        QVERIFY(!label->isVisibleTo(f.view.get()));
        return;
    }
    QVERIFY(label->isVisibleTo(f.view.get()));
    QCOMPARE(label->text(), message);
    // A refused save never enters the saving state.
    QVERIFY(!f.state().isSaving());
    // A short wait so that a create or a dismissal, if one were started, would be counted.
    QTest::qWait(20);
    QCOMPARE(f.creates(), 0);
    QCOMPARE(f.dismissCount, 0);
    // The entries stay as they were.
    QCOMPARE(f.state().title(), title);
    // A change of the entries takes the message away.
    f.state().setTitle(QStringLiteral("Shorter"));
    QVERIFY(!label->isVisibleTo(f.view.get()));
}

void TestLinkAddView::pickedSuggestionMakesOneTag()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    // Two known tags that both match the partial word typed below.
    f.app->tagState()->setTags({ Tag { QStringLiteral("topic-001"), 3 }, Tag { QStringLiteral("topic-003"), 1 } });
    f.state().setUrlString(QStringLiteral("https://example.org/a"));
    // With a title the form fetches none when the address field loses focus.
    f.state().setTitle(QStringLiteral("Example"));
    auto *tags = f.find<QLineEdit>(QStringLiteral("tagsField"));
    tags->setFocus();
    // "cafe" is a finished tag; "topic-0" is the partial word the suggestions match.
    QTest::keyClicks(tags, QStringLiteral("cafe topic-0"));

    QPushButton *picked = nullptr;
    // Picks the visible suggestion row whose accessible name is the tag.
    for (QPushButton *row : f.view->findChildren<QPushButton *>(QStringLiteral("suggestionRow"))) {
        if (row->isVisibleTo(f.view.get()) && row->accessibleName() == QLatin1String("topic-003"))
            picked = row;
    }
    QVERIFY(picked);
    // The pick replaces the partial word, and Add follows straight away.
    QTest::mouseClick(picked, Qt::LeftButton);
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QTRY_COMPARE(f.dismissCount, 1);

    const PostLink posted = *f.client->calls().last().postLink;
    // Two tags: the finished word and the picked suggestion, with nothing left of the partial
    // word.
    QCOMPARE(posted.tags, (QStringList { QStringLiteral("cafe"), QStringLiteral("topic-003") }));
}

void TestLinkAddView::nextBookmarkStartsAtTheTop_data()
{
    QTest::addColumn<QString>("focused"); // the widget the user adds from
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Space on the focused Add button presses it.
    QTest::newRow("Add button") << QStringLiteral("addButton") << int(Qt::Key_Space)
                                << Qt::KeyboardModifiers(Qt::NoModifier);
    // Ctrl+S from the tags field saves.
    QTest::newRow("tag field") << QStringLiteral("tagsField") << int(Qt::Key_S)
                               << Qt::KeyboardModifiers(Qt::ControlModifier);
}

// The host keeps the form for the next bookmark: after an Add it shows the top of the form with the
// focus in the URL field, wherever the user was, and starts no pre-fill.
void TestLinkAddView::nextBookmarkStartsAtTheTop()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Fixture f;
    // Short enough that the form scrolls.
    f.view->resize(480, 160);
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.fill(QStringLiteral("https://example.org/a"));
    QWidget *from = f.find<QWidget>(focused);
    QVERIFY(from);
    from->setFocus(Qt::TabFocusReason);
    // The scroll bar of the form's scroll area.
    QScrollBar *scrolled = f.view->findChild<QScrollArea *>()->verticalScrollBar();
    // Waits until layout gives the form a scroll range.
    QTRY_VERIFY(scrolled->maximum() > 0);
    // Scrolls to the bottom, far from the URL field.
    scrolled->setValue(scrolled->maximum());

    // Adds from the chosen widget with the row's key.
    QTest::keyClick(from, Qt::Key(key), modifiers);
    QTRY_COMPARE(f.dismissCount, 1);
    QCOMPARE(f.creates(), 1);

    // The form is scrolled back to the top.
    QCOMPARE(scrolled->value(), 0);
    QCOMPARE(f.view->focusWidget(), f.urlField());
    // Waited for, since the focus can arrive after the event loop turns.
    QTRY_VERIFY(f.urlField()->hasFocus());
    QVERIFY(f.view->isEditingUrl());
    QCOMPARE(f.state().urlString(), QString());
    // The cleared form starts no pre-fill, even though the focus moved.
    QVERIFY(!f.state().isLoadingMetadata());
}

ORVEL_TEST_MAIN(TestLinkAddView)
#include "tst_linkaddview.moc"
