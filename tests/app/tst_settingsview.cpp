/*
 * Qt Test cases for the settings window. Each test builds a Fixture that seeds an in-memory
 * keychain, wraps it in a SettingsState and shows a SettingsView over that state, with counting
 * callbacks for clearing and retrying downloads. Tests drive the view through its accessors, key
 * clicks and button clicks, then check widget visibility and text, the state's values and what the
 * keychain holds. Each data-driven test pairs a _data method, which adds named columns and rows,
 * with the same-named test that fetches them; names and types must match. An optional
 * UnreadSyncStatus snapshot goes in at construction or later through setSyncStatus.
 */
#include "InMemoryKeychain.h"
#include "TestMain.h"
#include "app/settings/SettingsView.h"
#include "settings/SettingsState.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

// Registers std::optional<UnreadSyncStatus> with the meta-type system so it can be a QTest data
// column and be read back with QFETCH.
Q_DECLARE_METATYPE(std::optional<UnreadSyncStatus>)

namespace {

// Whether the widget as drawn holds pixels of a clear red.
bool drawsRed(QWidget *widget)
{
    // grab renders the widget as it now looks, disabled palette included. The scan stops at the
    // first pixel that passes the test.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Red above 150 with green and blue below 110: (200, 60, 60) counts, while orange
            // (255, 165, 0) does not, since its green is 165.
            if (colour.red() > 150 && colour.green() < 110 && colour.blue() < 110)
                return true;
        }
    }
    return false;
}

// Members are destroyed in reverse order, so the view goes before the settings it points at, and
// the settings go before the keychain they share.
struct Fixture {
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<SettingsState> settings;
    std::unique_ptr<SettingsView> view;
    // Counters raised by the callbacks handed to the view. Those lambdas capture this, so a
    // Fixture must stay where it is while its view lives.
    int clears = 0;
    int retries = 0;

    // With a readError every read of the store fails with it.
    explicit Fixture(
        const QString &metadataEndpoint, std::optional<UnreadSyncStatus> status, const QString &readError = QString())
    {
        // Seeded before SettingsState is built, so the endpoint is already in the store when the
        // state starts. An empty string seeds nothing.
        if (!metadataEndpoint.isEmpty())
            keychain->setStored(QStringLiteral("metadataEndpoint"), metadataEndpoint);
        // Set before the state exists, so its very first read meets the failure, as
        // unreadableStoreIsShownAtOnce needs.
        if (!readError.isEmpty())
            keychain->setFailReads(true, readError);
        settings = std::make_unique<SettingsState>(keychain);
        view = std::make_unique<SettingsView>(
            settings.get(), std::move(status), [this] { ++clears; },
            [this]() -> QCoro::Task<> {
                ++retries;
                co_return;
            });
        // Shown so that isVisibleTo, layout sizes and grab reflect a real window.
        view->show();
    }

    // Shown as the window would show it, on the tab that holds the widget.
    bool shown(QWidget *widget) const { return !widget->isHidden() && widget->isVisibleTo(view.get()); }
};

// Arguments are positional: syncing, progress text, total, downloaded, failed, pending, clearing.
// status(false, QString(), 4, 2, 2, 0) is an idle snapshot with 4 copies, 2 downloaded, 2 failed
// and none pending.
UnreadSyncStatus status(
    bool syncing, const QString &progress, int total, int downloaded, int failed, int pending, bool clearing = false)
{
    return UnreadSyncStatus(syncing, progress, total, downloaded, failed, pending, clearing);
}

}

// QTest runs each private slot as one test; a slot ending in _data feeds the test of the same
// name.
class TestSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabs();
    void metadataSections_data();
    void metadataSections();
    void sectionsFollowTheEndpointAsTyped();
    void naturalHeightShowsTheTallestTabWhole_data();
    void naturalHeightShowsTheTallestTabWhole();
    void downloadStatus_data();
    void downloadStatus();
    void buttonsRunTheirCallbacks();
    void everyKeystrokeIsAssigned();
    void apiKeyIsMasked();
    void apiKeyThatCannotBeSentIsRefused_data();
    void apiKeyThatCannotBeSentIsRefused();
    void endpointExampleIsTheServersBaseAddress();
    void refusedWriteIsShown();
    void unreadableStoreIsShownAtOnce();
};

void TestSettingsView::tabs()
{
    Fixture fixture(QString(), std::nullopt);
    QTabWidget *tabs = fixture.view->tabs();
    // Three tabs, with Account selected first. With no snapshot the size hint stays at its usual
    // 500 by 400.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Account"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Metadata"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("About"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(fixture.view->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(fixture.view->sizeHint(), QSize(500, 400));
}

void TestSettingsView::metadataSections_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<std::optional<UnreadSyncStatus>>("status");
    QTest::addColumn<bool>("unreadSync");
    QTest::addColumn<bool>("downloads");

    // 3 total, 2 downloaded, 1 failed. The rows say the unread-sync section needs only an
    // endpoint, while both download sections need an endpoint and a snapshot.
    const std::optional<UnreadSyncStatus> snapshot = status(false, QString(), 3, 2, 1, 0);
    const QString endpoint = QStringLiteral("http://tolvex.local");
    QTest::newRow("no endpoint, no snapshot") << QString() << std::optional<UnreadSyncStatus>() << false << false;
    QTest::newRow("no endpoint, snapshot") << QString() << snapshot << false << false;
    QTest::newRow("endpoint, no snapshot") << endpoint << std::optional<UnreadSyncStatus>() << true << false;
    QTest::newRow("endpoint, snapshot") << endpoint << snapshot << true << true;
}

void TestSettingsView::metadataSections()
{
    QFETCH(QString, endpoint);
    QFETCH(std::optional<UnreadSyncStatus>, status);
    QFETCH(bool, unreadSync);
    QFETCH(bool, downloads);

    Fixture fixture(endpoint, status);
    // Index 1 is the Metadata tab. Selecting it lets shown depend on each section's own hidden
    // flag.
    fixture.view->tabs()->setCurrentIndex(1);
    QVERIFY(fixture.shown(fixture.view->metadataFetchingSection()));
    QCOMPARE(fixture.shown(fixture.view->unreadSyncSection()), unreadSync);
    QCOMPARE(fixture.shown(fixture.view->downloadStatusSection()), downloads);
    QCOMPARE(fixture.shown(fixture.view->manageDownloadsSection()), downloads);
}

void TestSettingsView::sectionsFollowTheEndpointAsTyped()
{
    Fixture fixture(QString(), status(false, QString(), 1, 1, 0, 0));
    fixture.view->tabs()->setCurrentIndex(1);
    QLineEdit *field = fixture.view->metadataEndpointField();
    field->setFocus();
    // One key makes the endpoint "h", which is enough to count as set. Backspace empties it and
    // the sections hide again.
    QTest::keyClick(field, Qt::Key_H);
    QCOMPARE(fixture.settings->metadataEndpoint(), QStringLiteral("h"));
    QVERIFY(fixture.shown(fixture.view->unreadSyncSection()));
    QVERIFY(fixture.shown(fixture.view->downloadStatusSection()));
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(fixture.settings->metadataEndpoint().isEmpty());
    QVERIFY(!fixture.shown(fixture.view->unreadSyncSection()));
    QVERIFY(!fixture.shown(fixture.view->manageDownloadsSection()));
}

void TestSettingsView::naturalHeightShowsTheTallestTabWhole_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<std::optional<UnreadSyncStatus>>("first");
    QTest::addColumn<std::optional<UnreadSyncStatus>>("later"); // handed in once the view is up
    QTest::addColumn<bool>("taller"); // than its usual 400

    const QString endpoint = QStringLiteral("http://tolvex.local");
    const std::optional<UnreadSyncStatus> none;
    const std::optional<UnreadSyncStatus> failures = status(false, QString(), 4, 2, 2, 0);
    // Syncing with progress text, 2 failed and 3 pending, so the progress, failed and pending rows
    // all show.
    const std::optional<UnreadSyncStatus> everyRow = status(true, QStringLiteral("Downloading 2 of 5..."), 4, 2, 2, 3);
    QTest::newRow("no scraping service") << QString() << failures << none << false;
    QTest::newRow("copies with failures") << endpoint << failures << none << true;
    QTest::newRow("every row") << endpoint << everyRow << none << true;
    // The rows come while their tab is not the one shown.
    const std::optional<UnreadSyncStatus> nothingStored = status(false, QString(), 0, 0, 0, 0);
    // The zero snapshot comes first. The later one, with every row, arrives after the window is
    // exposed, so the natural height must follow setSyncStatus.
    QTest::newRow("failures counted later") << endpoint << nothingStored << everyRow << true;
}

// The view asks for the height at which its tallest tab shows whole: with offline copies, the
// Metadata tab with its download status and buttons, all in sight without scrolling.
void TestSettingsView::naturalHeightShowsTheTallestTabWhole()
{
    QFETCH(QString, endpoint);
    QFETCH(std::optional<UnreadSyncStatus>, first);
    QFETCH(std::optional<UnreadSyncStatus>, later);
    QFETCH(bool, taller);

    Fixture fixture(endpoint, first);
    SettingsView &view = *fixture.view;
    // Waits for exposure so that layout and sizes are settled before measuring.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (later)
        view.setSyncStatus(later);
    const int natural = view.naturalHeight(500);
    // The hint takes the larger of 400 and the natural height at width 500. A natural height of
    // 350 gives 500 by 400; 520 gives 500 by 520.
    QCOMPARE(view.sizeHint(), QSize(500, qMax(400, natural)));
    QCOMPARE(view.sizeHint().height() > 400, taller);

    view.resize(500, natural);
    for (const int tab : { 0, 1 }) {
        view.tabs()->setCurrentIndex(tab);
        // A tab page may be wrapped in a scroll area or be a plain widget. The viewport is the
        // part that shows in either case.
        auto *scroll = qobject_cast<QScrollArea *>(view.tabs()->currentWidget());
        QWidget *page = scroll ? scroll->widget() : view.tabs()->currentWidget();
        const QWidget *viewport = scroll ? scroll->viewport() : page;
        // The last thing on the page is inside what shows of it.
        QWidget *last = tab == 0                        ? static_cast<QWidget *>(view.endpointCaption())
            : view.manageDownloadsSection()->isHidden() ? view.metadataFetchingSection()
                                                        : view.clearAllDownloadsButton();
        // The QTRY macros process events and retry until a timeout, because a tab switch may lay
        // out only later.
        QTRY_VERIFY(last->isVisible());
        // The last widget's rectangle, mapped into viewport coordinates, must end at or above the
        // viewport's bottom edge. A widget cut off by the window's height would end below it.
        QTRY_VERIFY2(QRect(last->mapTo(viewport, QPoint(0, 0)), last->size()).bottom() <= viewport->rect().bottom(),
            qPrintable(QStringLiteral("tab %1: %2 below %3")
                           .arg(tab)
                           .arg(QRect(last->mapTo(viewport, QPoint(0, 0)), last->size()).bottom())
                           .arg(viewport->rect().bottom())));
        // A scroll bar still at 0 shows that the fit came without scrolling down.
        if (scroll)
            QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    }
}

void TestSettingsView::downloadStatus_data()
{
    QTest::addColumn<UnreadSyncStatus>("snapshot");
    QTest::addColumn<QString>("syncingText"); // empty: no progress row
    QTest::addColumn<bool>("failedRow");
    QTest::addColumn<bool>("pendingRow");
    QTest::addColumn<bool>("retryShown");
    QTest::addColumn<bool>("retryEnabled");
    QTest::addColumn<bool>("clearEnabled");

    // Columns: snapshot, progress text, failed row, pending row, retry shown, retry enabled, clear
    // enabled. With nothing stored, clear is disabled, and retry is enabled but hidden because
    // nothing failed.
    QTest::newRow("idle, nothing stored")
        << status(false, QString(), 0, 0, 0, 0) << QString() << false << false << false << true << false;
    QTest::newRow("idle, copies") << status(false, QString(), 4, 4, 0, 0) << QString() << false << false << false
                                  << true << true;
    QTest::newRow("idle, failures") << status(false, QString(), 4, 2, 2, 0) << QString() << true << false << true
                                    << true << true;
    // Syncing with no text falls back to "Syncing...". Both buttons are disabled while a pass
    // runs, even though failures exist.
    QTest::newRow("syncing, no text yet") << status(true, QString(), 4, 2, 2, 3) << QStringLiteral("Syncing...") << true
                                          << true << true << false << false;
    QTest::newRow("syncing with progress")
        << status(true, QStringLiteral("Downloading 2 of 5..."), 1, 1, 0, 4) << QStringLiteral("Downloading 2 of 5...")
        << false << true << false << false << false;
    // A running clear fills the progress row with its own text and disables both buttons while
    // failures remain.
    QTest::newRow("clearing") << status(false, QString(), 4, 2, 2, 0, true)
                              << QStringLiteral("Deleting offline copies...") << true << false << true << false
                              << false;
}

void TestSettingsView::downloadStatus()
{
    QFETCH(UnreadSyncStatus, snapshot);
    QFETCH(QString, syncingText);
    QFETCH(bool, failedRow);
    QFETCH(bool, pendingRow);
    QFETCH(bool, retryShown);
    QFETCH(bool, retryEnabled);
    QFETCH(bool, clearEnabled);

    // No snapshot at construction. The one under test is handed to the live view, so it must
    // update rows already built.
    Fixture fixture(QStringLiteral("http://tolvex.local"), std::nullopt);
    fixture.view->tabs()->setCurrentIndex(1);
    fixture.view->setSyncStatus(snapshot);
    SettingsView &view = *fixture.view;

    QCOMPARE(fixture.shown(view.syncingRow()), !syncingText.isEmpty());
    if (!syncingText.isEmpty())
        QCOMPARE(view.syncingText()->text(), syncingText);
    // Total and downloaded always show as plain numbers.
    QCOMPARE(view.totalValue()->text(), QString::number(snapshot.totalCount()));
    QCOMPARE(view.downloadedValue()->text(), QString::number(snapshot.downloadedCount()));
    QCOMPARE(fixture.shown(view.failedRow()), failedRow);
    if (failedRow) {
        QCOMPARE(view.failedValue()->text(), QString::number(snapshot.failedCount()));
        // The failed count is drawn in the view's orange through the WindowText role.
        QCOMPARE(view.failedValue()->palette().color(QPalette::WindowText), SettingsView::orange());
    }
    QCOMPARE(fixture.shown(view.pendingRow()), pendingRow);
    QCOMPARE(fixture.shown(view.retryAllFailedButton()), retryShown);
    QCOMPARE(view.retryAllFailedButton()->isEnabled(), retryEnabled);
    QVERIFY(fixture.shown(view.clearAllDownloadsButton()));
    QCOMPARE(view.clearAllDownloadsButton()->isEnabled(), clearEnabled);
    // Red says it destroys; disabled (nothing to clear, a clear or a pass running) it looks as any
    // disabled button does, its text and its icon.
    QCOMPARE(drawsRed(view.clearAllDownloadsButton()), clearEnabled);
}

void TestSettingsView::buttonsRunTheirCallbacks()
{
    Fixture fixture(QStringLiteral("http://tolvex.local"), status(false, QString(), 3, 1, 2, 0));
    fixture.view->tabs()->setCurrentIndex(1);
    // Each button is clicked once and both counters are checked after each click, so crossed
    // callbacks would show.
    fixture.view->clearAllDownloadsButton()->click();
    QCOMPARE(fixture.clears, 1);
    QCOMPARE(fixture.retries, 0);
    fixture.view->retryAllFailedButton()->click();
    QCOMPARE(fixture.retries, 1);
    QCOMPARE(fixture.clears, 1);

    // Absent callbacks do nothing.
    SettingsView bare(fixture.settings.get(), status(false, QString(), 3, 1, 2, 0));
    // A view built without callbacks; clicking both buttons must simply return.
    bare.clearAllDownloadsButton()->click();
    bare.retryAllFailedButton()->click();
}

void TestSettingsView::everyKeystrokeIsAssigned()
{
    Fixture fixture(QString(), std::nullopt);
    QLineEdit *endpoint = fixture.view->endpointField();
    endpoint->setFocus();
    QStringList seen;
    // Records the endpoint at each change signal. Four keys give four emissions, each holding the
    // text so far.
    connect(fixture.settings.get(), &SettingsState::endpointChanged, this,
        [&] { seen.append(fixture.settings->endpoint()); });
    QTest::keyClicks(endpoint, QStringLiteral("http"));
    QCOMPARE(seen,
        (QStringList { QStringLiteral("h"), QStringLiteral("ht"), QStringLiteral("htt"), QStringLiteral("http") }));
    QCOMPARE(fixture.keychain->stored(QStringLiteral("endpoint")), std::optional(QStringLiteral("http")));

    // The switch assigns its new state, and the state's changes come back to the fields.
    fixture.view->tabs()->setCurrentIndex(1);
    // Set from the state side, to check that changes flow back into the field.
    fixture.settings->setMetadataEndpoint(QStringLiteral("http://t"));
    QCOMPARE(fixture.view->metadataEndpointField()->text(), QStringLiteral("http://t"));
    // The toggle starts off; one click turns it on, and the store holds the string "true".
    fixture.view->autoSyncToggle()->click();
    QVERIFY(fixture.settings->autoSyncUnread());
    QCOMPARE(fixture.keychain->stored(QStringLiteral("autoSyncUnread")), std::optional(QStringLiteral("true")));
    fixture.settings->setAutoSyncUnread(false);
    QVERIFY(!fixture.view->autoSyncToggle()->isChecked());
}

void TestSettingsView::apiKeyIsMasked()
{
    Fixture fixture(QString(), std::nullopt);
    QLineEdit *key = fixture.view->apiKeyField();
    // In password mode displayText holds mask characters, so the typed value never appears in it.
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("s3cr"));
    QCOMPARE(fixture.settings->secret(), QStringLiteral("s3cr"));
    QVERIFY(!key->displayText().contains(QStringLiteral("s3cr")));
}

void TestSettingsView::apiKeyThatCannotBeSentIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");

    // A space inside is accepted. CR and LF, a trailing line feed, a tab and the non-ASCII é are
    // refused.
    QTest::newRow("plain") << QStringLiteral("0123abcdef") << false;
    QTest::newRow("space inside") << QStringLiteral("0123 abcdef") << false;
    QTest::newRow("line break and a header") << QStringLiteral("0123abcdef\r\nX-Injected: yes") << true;
    QTest::newRow("trailing line feed") << QStringLiteral("0123abcdef\n") << true;
    QTest::newRow("tab") << QStringLiteral("0123\tabcdef") << true;
    QTest::newRow("non-ASCII") << QStringLiteral("0123abcd\u00e9f") << true;
}

// A pasted key that a request header cannot carry is not stored: the key in use stays, and the
// field says why until it holds a key that can be sent.
void TestSettingsView::apiKeyThatCannotBeSentIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    Fixture fixture(QString(), std::nullopt);
    // Stores a key, then clears the record of written keys, so later checks see only writes caused
    // by the paste.
    fixture.settings->setSecret(QStringLiteral("stored-key"));
    fixture.keychain->clearWrittenKeys();
    QLineEdit *key = fixture.view->apiKeyField();
    QLabel *refusal = fixture.view->apiKeyRefusal();
    QVERIFY(!fixture.shown(refusal));

    key->setFocus();
    key->selectAll();
    // insert replaces the selection in one edit.
    key->insert(typed); // as a paste does
    QCOMPARE(key->text(), typed);
    QCOMPARE(fixture.shown(refusal), refused);
    QCOMPARE(fixture.settings->secret(), refused ? QStringLiteral("stored-key") : typed);
    // Refused or not, the store always matches the state's secret.
    QCOMPARE(fixture.keychain->stored(QStringLiteral("secret")), std::optional(fixture.settings->secret()));
    if (!refused)
        return;
    // A refused paste writes nothing at all.
    QVERIFY(fixture.keychain->writtenKeys().isEmpty());
    QVERIFY2(refusal->text().startsWith(QStringLiteral("Not saved: The API key can")), qPrintable(refusal->text()));

    // Mended in the field, the key is stored and the message goes.
    key->selectAll();
    // Typing replaces the selection. "0" alone is already sendable, so the message goes at the
    // first key and the store ends with the full key.
    QTest::keyClicks(key, QStringLiteral("0123abcdef"));
    QVERIFY(!fixture.shown(refusal));
    QCOMPARE(fixture.keychain->stored(QStringLiteral("secret")), std::optional(QStringLiteral("0123abcdef")));

    // A stored key that cannot be sent is said as soon as it shows.
    fixture.settings->setSecret(typed);
    // A refused key set directly on the state is reported without the "Not saved:" prefix.
    QVERIFY(fixture.shown(refusal));
    QVERIFY2(refusal->text().startsWith(QStringLiteral("The API key can")), qPrintable(refusal->text()));
}

void TestSettingsView::endpointExampleIsTheServersBaseAddress()
{
    Fixture fixture(QString(), std::nullopt);
    const QString caption = fixture.view->endpointCaption()->text();
    QVERIFY(caption.startsWith(QStringLiteral("Enter the endpoint in the following format: https://")));
    // The client appends "/api/..." itself.
    QVERIFY2(!caption.endsWith(QStringLiteral("/api")), qPrintable(caption));
    QVERIFY(fixture.view->metadataCaption()->text().endsWith(
        QStringLiteral("Leave empty to read titles from the pages themselves.")));
}

void TestSettingsView::refusedWriteIsShown()
{
    Fixture fixture(QString(), std::nullopt);
    QVERIFY(!fixture.shown(fixture.view->accountSaveError()));
    // Every write now fails with this reason, and the next keystroke must show it.
    fixture.keychain->setFailWrites(true, QStringLiteral("No Secret Service is running"));
    fixture.view->apiKeyField()->setFocus();
    QTest::keyClick(fixture.view->apiKeyField(), Qt::Key_A);
    QVERIFY(fixture.shown(fixture.view->accountSaveError()));
    QVERIFY(fixture.view->accountSaveError()->text().contains(QStringLiteral("No Secret Service is running")));
    // Nothing of the value reaches the message.
    QVERIFY(!fixture.view->accountSaveError()->text().contains(QStringLiteral("\"a\"")));

    // Once writes succeed again, the next keystroke hides the error.
    fixture.keychain->setFailWrites(false);
    QTest::keyClick(fixture.view->apiKeyField(), Qt::Key_B);
    QVERIFY(!fixture.shown(fixture.view->accountSaveError()));
}

void TestSettingsView::unreadableStoreIsShownAtOnce()
{
    // Baseline: a readable store shows no load error.
    Fixture readable(QString(), std::nullopt);
    QVERIFY(!readable.shown(readable.view->accountLoadError()));

    // Before anything is typed: the empty fields are not what is stored.
    Fixture fixture(QString(), std::nullopt, QStringLiteral("No Secret Service is available"));
    // Shown straight after construction, before any key is typed.
    QVERIFY(fixture.shown(fixture.view->accountLoadError()));
    const QString text = fixture.view->accountLoadError()->text();
    QVERIFY2(text.contains(QStringLiteral("stored settings could not be read")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("No Secret Service is available")), qPrintable(text));
    // A read failure does not also show as a save failure.
    QVERIFY(!fixture.shown(fixture.view->accountSaveError()));
}

// The moc include that follows compiles the meta-object code for the Q_OBJECT class defined in
// this file.
ORVEL_TEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
