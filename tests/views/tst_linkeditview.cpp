/*
 * Tests the link editor form against an in-memory bookmark client. Each test builds a Fixture that
 * creates the application state, loads a bookmark, a stored copy or nothing into the edit state,
 * marks the editor as presented in navigation, and shows the form. Tests then drive the form with
 * clicks, keys or EditState setters, and check the client's recorded calls, the order of
 * navigation signals and which named child widgets are visible. The editor counts as open while
 * navigation presents a link, presents a stored copy or shows the sidebar, so closing shows up as
 * those flags clearing. Widgets are looked up by object name, so those names must match the ones
 * the view sets.
 */
#include "views/LinkEditView.h"

#include "FakeBookmarkClient.h"
#include "InMemoryKeychain.h"
#include "TestMain.h"
#include "appstate/EditState.h"
#include "appstate/OverallAppState.h"
#include "list/ListState.h"
#include "navigation/NavigationState.h"
#include "platform/GroupStore.h"
#include "tag/TagState.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// Chooses what the fixture loads before the form is built; nothing leaves the edit state as
// makeEditState returns it.
enum class Loaded { link, archiveLink, nothing };

// Its title "A" is what the title field shows after loading, and its id equals the stored copy's
// originalLinkId.
Link bookmark()
{
    Link link;
    link.id = QStringLiteral("7");
    link.url = QStringLiteral("https://example.org/a");
    link.title = QStringLiteral("A");
    link.tags = { QStringLiteral("blog") };
    link.created = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    link.unread = false;
    return link;
}

// markAsReadClosesTheEditor compares the copy passed to the callback with a fresh call of this
// function, so every call must build an equal value.
ArchiveLink storedCopy()
{
    ArchiveLink copy;
    copy.id = QStringLiteral("5F0C7E36-4C1B-4E0B-9F7C-2D7B8F0A1B2C");
    copy.originalLinkId = QStringLiteral("7");
    copy.title = QStringLiteral("A");
    copy.dataURL = QUrl(QStringLiteral("about:blank"));
    copy.url = QStringLiteral("https://example.org/a");
    copy.downloadFailed = true;
    copy.dateAdded = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    return copy;
}

// The application state over an in-memory client, the edit state loaded as a host does it and the
// editor presented, and the form in an active window.
struct Fixture {
    // Declared first, so it is destroyed last, after the app state that holds the group store file
    // inside it.
    QTemporaryDir dir;
    // Shared with the app state; tests read its recorded calls and switch it to holding or
    // failing.
    std::shared_ptr<FakeBookmarkClient> client = std::make_shared<FakeBookmarkClient>();
    std::unique_ptr<OverallAppState> app;
    EditState *edit = nullptr;
    std::unique_ptr<LinkEditView> view;
    // Signal names, appended in the order navigation emits them.
    QStringList navigationLog;

    // storedUrl, when given, is the loaded record's URL text.
    Fixture(Loaded loaded, bool showCancelButton, const QString &storedUrl = QString())
    {
        // The group store's database lives in the temporary directory, so every fixture starts
        // from an empty store.
        app = std::make_unique<OverallAppState>(client,
            std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite"))),
            std::make_shared<InMemoryKeychain>());
        // The stored copy's bookmark, which no list holds here.
        client->setLoadableLink(bookmark());
        edit = app->makeEditState(app.get());
        NavigationState *navigation = app->navigationState();
        if (loaded == Loaded::link) {
            Link link = bookmark();
            // An empty storedUrl keeps the bookmark's own URL.
            link.url = storedUrl.isEmpty() ? link.url : storedUrl;
            state().load(link);
            // Loading and presenting both happen before the form exists, so editorOpen() is true
            // from the start.
            navigation->setPresentedEditLink(link);
        } else if (loaded == Loaded::archiveLink) {
            ArchiveLink copy = storedCopy();
            copy.url = storedUrl.isEmpty() ? copy.url : storedUrl;
            state().load(copy);
            navigation->setPresentedEditArchiveLink(copy);
        }
        // Set in every case, including Loaded::nothing, so the editor counts as open even with
        // nothing loaded.
        navigation->setShowLinkEditorSidebar(true);
        // Connected only after the setup above, so the log holds just the changes the form causes;
        // a bookmark closing after a save logs "link" and then "sidebar".
        QObject::connect(navigation, &NavigationState::presentedEditLinkChanged, navigation,
            [this] { navigationLog.append(QStringLiteral("link")); });
        QObject::connect(navigation, &NavigationState::presentedEditArchiveLinkChanged, navigation,
            [this] { navigationLog.append(QStringLiteral("archiveLink")); });
        QObject::connect(navigation, &NavigationState::showLinkEditorSidebarChanged, navigation,
            [this] { navigationLog.append(QStringLiteral("sidebar")); });

        // Built after the load, so the form first shows the loaded record; the tests expect saving
        // to close the editor only when showCancelButton is true.
        view = std::make_unique<LinkEditView>(edit, showCancelButton);
        view->resize(420, 560);
        view->show();
        // Key clicks and focus need an active window; tests that type wait for it with
        // qWaitForWindowActive first.
        view->activateWindow();
    }

    EditState &state() const { return *edit; }
    template <typename W> W *find(const QString &name) const { return view->findChild<W *>(name); }
    // isVisibleTo checks visibility relative to the form rather than on screen; a name with no
    // matching child gives false.
    bool shows(const QString &name) const
    {
        auto *widget = find<QWidget>(name);
        return widget && widget->isVisibleTo(view.get());
    }
    bool editorOpen() const
    {
        const NavigationState *navigation = app->navigationState();
        return navigation->presentedEditLink() || navigation->presentedEditArchiveLink()
            || navigation->showLinkEditorSidebar();
    }
    // Counts only updateLink calls, so other client traffic does not change it.
    int updates() const { return client->callCount(FakeBookmarkClient::Operation::updateLink); }
    QLineEdit *titleField() const { return find<QLineEdit>(QStringLiteral("titleField")); }
};

}

// Lets QTest data columns and QFETCH carry Loaded values.
Q_DECLARE_METATYPE(Loaded)

class TestLinkEditView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controls_data();
    void controls();
    void saveWithoutCancelKeepsTheEditorOpen();
    void saveWithCancelClosesOnceSaved_data();
    void saveWithCancelClosesOnceSaved();
    void escapeClosesWithoutSaving();
    void favoritesRewriteTheTags();
    void markAsReadClosesTheEditor();
    void overLongEntriesAreNotSent_data();
    void overLongEntriesAreNotSent();
    void urlTheServerTakesIsSaved_data();
    void urlTheServerTakesIsSaved();
};

void TestLinkEditView::controls_data()
{
    QTest::addColumn<Loaded>("loaded");
    QTest::addColumn<bool>("showCancelButton");
    QTest::addColumn<bool>("unreadSwitch");
    QTest::addColumn<bool>("markAsRead");

    // A bookmark shows the unread switch, a stored copy shows Mark as Read instead, and the cancel
    // button follows the flag; with nothing loaded the form shows the bookmark controls.
    QTest::newRow("bookmark, inspector") << Loaded::link << false << true << false;
    QTest::newRow("bookmark, window") << Loaded::link << true << true << false;
    QTest::newRow("stored copy, sheet") << Loaded::archiveLink << true << false << true;
    QTest::newRow("nothing loaded") << Loaded::nothing << false << true << false;
}

void TestLinkEditView::controls()
{
    QFETCH(Loaded, loaded);
    QFETCH(bool, showCancelButton);
    QFETCH(bool, unreadSwitch);
    QFETCH(bool, markAsRead);

    Fixture f(loaded, showCancelButton);
    QCOMPARE(f.shows(QStringLiteral("unreadSwitch")), unreadSwitch);
    QCOMPARE(f.shows(QStringLiteral("markAsReadButton")), markAsRead);
    QCOMPARE(f.shows(QStringLiteral("cancelButton")), showCancelButton);
    // Save stays enabled even when nothing is loaded.
    QVERIFY(f.find<QPushButton>(QStringLiteral("saveButton"))->isEnabled());
    QCOMPARE(f.titleField()->text(), loaded == Loaded::nothing ? QString() : QStringLiteral("A"));

    // Loading the other kind while the form shows switches the controls.
    if (loaded == Loaded::link) {
        // Reloading with the other record kind while the form is on screen is expected to swap the
        // switch for the button.
        f.state().load(storedCopy());
        QVERIFY(!f.shows(QStringLiteral("unreadSwitch")));
        QVERIFY(f.shows(QStringLiteral("markAsReadButton")));
    }
}

void TestLinkEditView::saveWithoutCancelKeepsTheEditorOpen()
{
    Fixture f(Loaded::link, false);
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    f.titleField()->setFocus();
    // The typed "!" lands after "A", and the edit state already holds "A!" before any save, so the
    // field writes through on each keystroke.
    QTest::keyClicks(f.titleField(), QStringLiteral("!"));
    QCOMPARE(f.state().title(), QStringLiteral("A!"));

    // Ctrl+S from inside the title field is expected to start a save.
    QTest::keyClick(f.titleField(), Qt::Key_S, Qt::ControlModifier);
    // The save runs asynchronously, so the count is polled until the update reaches the client.
    QTRY_COMPARE(f.updates(), 1);
    QTRY_VERIFY(!f.view->isSaving());
    QCOMPARE(f.client->calls().last().link->title, std::optional<QString>(QStringLiteral("A!")));
    // Without a cancel button, a finished save leaves the editor open and the typed title in the
    // edit state.
    QVERIFY(f.editorOpen());
    QCOMPARE(f.state().title(), QStringLiteral("A!"));
}

void TestLinkEditView::saveWithCancelClosesOnceSaved_data()
{
    QTest::addColumn<bool>("serverFails");
    QTest::newRow("saved") << false;
    QTest::newRow("server fails") << true;
}

void TestLinkEditView::saveWithCancelClosesOnceSaved()
{
    QFETCH(bool, serverFails);

    Fixture f(Loaded::link, true);
    // Holding keeps the update pending until release(), so the test can inspect the form mid-save;
    // failing makes it return an error.
    f.client->setHolding(true);
    f.client->setFailing(serverFails);
    f.state().setTitle(QStringLiteral("Edited"));
    QTest::mouseClick(f.find<QPushButton>(QStringLiteral("saveButton")), Qt::LeftButton);

    // While the server is slow the editor waits, and Save is not taken twice.
    QTRY_COMPARE(f.client->heldCount(), 1);
    QVERIFY(f.editorOpen());
    // While the save is pending, Save is disabled, and the direct save() call below must not send
    // a second update.
    QVERIFY(!f.find<QPushButton>(QStringLiteral("saveButton"))->isEnabled());
    f.view->save();
    f.client->release();

    QTRY_VERIFY(!f.view->isSaving());
    QCOMPARE(f.updates(), 1);
    // The editor closes only on success; on failure the list state reports a loading error and the
    // edited title stays in the form.
    QCOMPARE(f.editorOpen(), serverFails);
    QCOMPARE(f.app->listState()->showLoadingError(), serverFails);
    QCOMPARE(f.state().title(), QStringLiteral("Edited"));
    if (!serverFails)
        QCOMPARE(f.navigationLog, (QStringList { QStringLiteral("link"), QStringLiteral("sidebar") }));
    // Save is enabled again after either outcome.
    QVERIFY(f.find<QPushButton>(QStringLiteral("saveButton"))->isEnabled());
}

void TestLinkEditView::escapeClosesWithoutSaving()
{
    Fixture f(Loaded::link, true);
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    auto *unread = f.find<QCheckBox>(QStringLiteral("unreadSwitch"));
    // The click lands near the left edge, on the check box itself, and turns unread from false to
    // true.
    QTest::mouseClick(unread, Qt::LeftButton, {}, QPoint(6, unread->height() / 2));
    QVERIFY(f.state().unread());

    f.titleField()->setFocus();
    QTest::keyClick(f.titleField(), Qt::Key_Escape);

    QVERIFY(!f.editorOpen());
    QCOMPARE(f.navigationLog, (QStringList { QStringLiteral("link"), QStringLiteral("sidebar") }));
    // The wait gives any asynchronous save time to reach the client before the client's call list
    // is checked for zero calls.
    QTest::qWait(20);
    QCOMPARE(f.client->calls().size(), 0);
    // The hosts clear the edit state; the form leaves it as it is.
    QVERIFY(f.state().unread());
}

void TestLinkEditView::favoritesRewriteTheTags()
{
    Fixture f(Loaded::link, false);
    // Making "news" a favourite adds a favourite button for it to the form.
    f.app->tagState()->toggleFavorite(Tag { QStringLiteral("news"), std::nullopt });
    QPushButton *news = nullptr;
    // Several buttons share the object name, so the match is by accessible name and visibility.
    for (QPushButton *button : f.view->findChildren<QPushButton *>(QStringLiteral("favoriteButton"))) {
        if (button->accessibleName() == QStringLiteral("news") && button->isVisibleTo(f.view.get()))
            news = button;
    }
    QVERIFY(news);

    QTest::mouseClick(news, Qt::LeftButton);
    // Clicking an unchecked favourite appends the tag after the existing ones, separated by a
    // space.
    QCOMPARE(f.state().tagsString(), QStringLiteral("blog news"));
    QVERIFY(news->isChecked());
    // Clicking a checked favourite removes every copy of the tag: "news blog news" becomes "blog".
    f.state().setTagsString(QStringLiteral("news blog news"));
    QTest::mouseClick(news, Qt::LeftButton);
    QCOMPARE(f.state().tagsString(), QStringLiteral("blog"));
    QVERIFY(!news->isChecked());
}

void TestLinkEditView::markAsReadClosesTheEditor()
{
    Fixture f(Loaded::archiveLink, false);
    QList<ArchiveLink> marked;
    // The callback only records the copy it receives, so the test sees exactly what the form
    // passed on.
    f.state().setOnMarkAsRead([&marked](ArchiveLink copy) -> QCoro::Task<> {
        marked.append(copy);
        co_return;
    });

    QTest::mouseClick(f.find<QPushButton>(QStringLiteral("markAsReadButton")), Qt::LeftButton);
    QTRY_VERIFY(!f.editorOpen());
    QCOMPARE(marked, QList<ArchiveLink> { storedCopy() });
}

void TestLinkEditView::overLongEntriesAreNotSent_data()
{
    QTest::addColumn<Loaded>("loaded");
    // Limits are 512 characters for the title and 2048 for the URL; each row is built to sit
    // exactly at a limit or one character past it.
    QTest::addColumn<QString>("storedUrl"); // empty for the record's usual one
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message"); // empty when the edit is saved
    const QString url = QStringLiteral("https://example.org/");
    // Padding to 2048 characters makes longUrl exactly as long as the limit allows.
    const QString longUrl = url + QString(2048 - url.size(), QLatin1Char('u'));
    // Each "é" is one character as sent, six once percent-encoded.
    const QString accents = url + QString(100, QChar(0xE9));
    // storedAccents has 1800 characters, but 100 six-byte encodings would push it to 2300, so
    // these rows pass only if the stored URL is counted in characters.
    const QString storedAccents = accents + QString(1800 - accents.size(), QLatin1Char('u'));
    // longAccents has 2048 characters, so one more character gives 2049 and the refusal message.
    const QString longAccents = accents + QString(2048 - accents.size(), QLatin1Char('u'));
    for (const Loaded loaded : { Loaded::link, Loaded::archiveLink }) {
        const char *kind = loaded == Loaded::link ? "bookmark" : "stored copy";
        QTest::addRow("%s at the limits", kind)
            << loaded << QString() << longUrl << QString(512, QLatin1Char('t')) << QString();
        QTest::addRow("%s title too long", kind)
            << loaded << QString() << url << QString(513, QLatin1Char('t'))
            << QStringLiteral("The title is too long: 513 characters, at most 512 are allowed.");
        QTest::addRow("%s URL too long", kind)
            << loaded << QString() << longUrl + QLatin1Char('u') << QStringLiteral("T")
            << QStringLiteral("The URL is too long: 2049 characters, at most 2048 are allowed.");
        QTest::addRow("%s stored URL with accents, unchanged", kind)
            << loaded << storedAccents << storedAccents << QStringLiteral("T") << QString();
        // With the field emptied, the update is expected to carry the stored URL instead.
        QTest::addRow("%s stored URL with accents, field emptied", kind)
            << loaded << storedAccents << QString() << QStringLiteral("T") << QString();
        QTest::addRow("%s typed URL with accents at the limit", kind)
            << loaded << QString() << longAccents << QStringLiteral("T") << QString();
        QTest::addRow("%s typed URL with accents too long", kind)
            << loaded << QString() << longAccents + QLatin1Char('u') << QStringLiteral("T")
            << QStringLiteral("The URL is too long: 2049 characters, at most 2048 are allowed.");
    }
}

// What the server would refuse is not sent: the form says why and stays open with the entries.
void TestLinkEditView::overLongEntriesAreNotSent()
{
    QFETCH(Loaded, loaded);
    QFETCH(QString, storedUrl);
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, message);

    Fixture f(loaded, true, storedUrl);
    f.state().setUrlString(url);
    f.state().setTitle(title);
    QTest::mouseClick(f.find<QPushButton>(QStringLiteral("saveButton")), Qt::LeftButton);
    // An empty message means the edit is expected to be saved and the editor to close.
    if (message.isEmpty()) {
        QTRY_VERIFY(!f.editorOpen());
        QVERIFY(!f.shows(QStringLiteral("limitMessage")));
        // The URL goes out as the server's text, or as typed.
        QCOMPARE(f.updates(), 1);
        if (loaded == Loaded::link)
            QCOMPARE(f.client->calls().constLast().link->url, url.isEmpty() ? storedUrl : url);
        return;
    }
    QVERIFY(f.shows(QStringLiteral("limitMessage")));
    QCOMPARE(f.find<QLabel>(QStringLiteral("limitMessage"))->text(), message);
    // After a refusal, nothing is in flight, no update goes out even after a short wait, and the
    // entered title stays in the form.
    QVERIFY(!f.view->isSaving());
    QTest::qWait(20);
    QCOMPARE(f.updates(), 0);
    QVERIFY(f.editorOpen());
    QCOMPARE(f.state().title(), title);
    // A stored copy stays loaded with its original title "A", so a refused save leaves the record
    // unchanged.
    QCOMPARE(f.state().currentArchiveLink().has_value(), loaded == Loaded::archiveLink);
    if (loaded == Loaded::archiveLink)
        QCOMPARE(f.state().currentArchiveLink()->title, QStringLiteral("A"));
    // Any further edit clears the limit message.
    f.state().setTitle(QStringLiteral("Shorter"));
    QVERIFY(!f.shows(QStringLiteral("limitMessage")));
}

void TestLinkEditView::urlTheServerTakesIsSaved_data()
{
    QTest::addColumn<Loaded>("loaded");
    QTest::addColumn<QString>("url");
    for (const Loaded loaded : { Loaded::link, Loaded::archiveLink }) {
        const char *kind = loaded == Loaded::link ? "bookmark" : "stored copy";
        // Each URL ends in punctuation, and each must reach the server exactly as typed.
        QTest::addRow("%s, comma and final dot", kind)
            << loaded << QStringLiteral("https://en.wikipedia.org/wiki/Washington,_D.C.");
        QTest::addRow("%s, final exclamation mark", kind) << loaded << QStringLiteral("https://example.org/wow!");
        QTest::addRow("%s, final colon and bracket", kind) << loaded << QStringLiteral("https://example.org/smile:)");
    }
}

// An address the server takes is saved as typed, whatever punctuation it ends with.
void TestLinkEditView::urlTheServerTakesIsSaved()
{
    QFETCH(Loaded, loaded);
    QFETCH(QString, url);

    // The fixture closes the editor when a save succeeds, so a closed editor here means the
    // address was accepted.
    Fixture f(loaded, true);
    f.state().setUrlString(url);
    QTest::mouseClick(f.find<QPushButton>(QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_VERIFY(!f.editorOpen());
    QVERIFY(!f.shows(QStringLiteral("limitMessage")));
    // A stored copy's bookmark takes the address too.
    QCOMPARE(f.updates(), 1);
    // The update carries the typed text unchanged, for a stored copy as well.
    QCOMPARE(f.client->calls().constLast().link->url, url);
}

ORVEL_TEST_MAIN(TestLinkEditView)
#include "tst_linkeditview.moc"
