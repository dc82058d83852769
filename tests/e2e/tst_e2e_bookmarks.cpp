/*
 * End-to-end tests for bookmarks that run the real application against a new FakeServer in each
 * test. Before each test, init wipes what an earlier run stored and points the stored settings at
 * this test's server. Each test then puts bookmarks on the server before it calls m_run.start(),
 * because the application loads its list as it starts. The test acts only through the screen
 * helpers and checks both the rows on screen and the records the server holds. After each test,
 * cleanup presses away leftover alerts, closes the application and only then drops the server.
 */
#include "E2E.h"
#include "TestMain.h"
#include "app/lists/ListRoles.h"
#include "navigation/DetailNavigationDestination.h"
#include "views/LinkAddView.h"
#include "views/LinkEditView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

using namespace orvel::test;

// The bookmarks of a configured server: browsing page by page, searching, reading a page, adding
// (with pre-fill and an offline copy), editing, marking read and unread, deleting.
class TestBookmarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Wipes first, then writes: forgetEverything clears the credential items and the group folder,
    // and storeSettings then fills those items with the new server's endpoints and token, with
    // auto-sync of unread off.
    void init();
    // Runs after every test, failed ones too. Open alerts are answered before quit, and the
    // application is gone before its server is released.
    void cleanup();

    void browsePageByPage();
    void searchOnServer();
    void selectShowsPage();
    void addWithPrefillAndOfflineCopy();
    void reAddKeepsOneRowAndWhatTheFormDoesNotShow();
    void editBookmark();
    void editKeepsTheServersUrlText_data();
    void editKeepsTheServersUrlText();
    void changeWhatTheServerNoLongerHas_data();
    void changeWhatTheServerNoLongerHas();
    void markReadAndUnread();
    void deleteBookmark();

private:
    // A new server for each test, so no bookmark or recorded request carries over from one test to
    // the next.
    std::unique_ptr<FakeServer> m_server;
    // Reused across tests. start() makes a new OrvelApp each time, and quit() resets it.
    AppRun m_run;
};

void TestBookmarks::init()
{
    forgetEverything();
    m_server = std::make_unique<FakeServer>();
    storeSettings(settingsFor(*m_server));
}

void TestBookmarks::cleanup()
{
    dismissMessageBoxes();
    m_run.quit();
    m_server.reset();
}

// 130 bookmarks make the list need a second page. The first page holds 100 rows, so the second
// holds the remaining 30.
void TestBookmarks::browsePageByPage()
{
    QStringList titles;
    for (int i = 1; i <= 130; ++i) {
        // Pads the number to three digits, so for example 7 gives "Bookmark 007".
        titles.append(QStringLiteral("Bookmark %1").arg(i, 3, 10, QLatin1Char('0')));
        m_server->addBookmark({ .url = QStringLiteral("http://127.0.0.1:1/%1").arg(i), .title = titles.constLast() });
    }
    // The server lists the last one added first.
    std::reverse(titles.begin(), titles.end());
    QVERIFY(m_run.start());

    // A full first page ends in the "Loading More" row; the rest comes when the user scrolls there.
    QTRY_COMPARE(m_run.rows().size(), 101);
    QCOMPARE(m_run.rows().mid(0, 100), titles.mid(0, 100));
    QCOMPARE(m_run.rows().constLast(), QStringLiteral("Loading More"));
    // Counts requests for the second page, which the application asks for with offset 100, the
    // size of the first page.
    const auto nextPageRequests = [this] {
        int count = 0;
        for (const RecordedRequest &request : m_server->requestsTo("/api/bookmarks/"))
            count += request.queryValue("offset") == QStringLiteral("100") ? 1 : 0;
        return count;
    };
    // Lets any request sent just after the first page reach the server before the count, so that a
    // zero is not read too early.
    settle(*m_server);
    QCOMPARE(nextPageRequests(), 0); // not asked for before it is needed

    QAbstractItemView *list = m_run.list();
    // Scrolling to the bottom brings the "Loading More" row into view, which is what asks for the
    // next page.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QTRY_COMPARE(m_run.rows(), titles);
    // The second page is asked for exactly once, even though the scroll and the load can both
    // touch the list.
    QCOMPARE(nextPageRequests(), 1);
    QVERIFY(visibleMessageBoxes().isEmpty());
}

// Two of the three titles hold "Kiwi". The expected order, salad before tart, is the server's
// newest-first order, since salad is added last.
void TestBookmarks::searchOnServer()
{
    addBookmark(*m_server, QStringLiteral("Kiwi tart"));
    addBookmark(*m_server, QStringLiteral("Apple pie"));
    addBookmark(*m_server, QStringLiteral("Kiwi salad"));
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows().size(), 3);

    auto *search = m_run.column()->findChild<QLineEdit *>();
    QVERIFY(search);
    typeInto(search, QStringLiteral("kiwi"));
    // Typing alone asks nothing: the search runs when the field is submitted.
    QTest::qWait(100);
    // After the fixed wait, still three rows: typing alone has not filtered the list.
    QCOMPARE(m_run.rows().size(), 3);
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Kiwi salad"), QStringLiteral("Kiwi tart") }));

    // Clearing the field and submitting it brings back the full list of 3.
    retype(search, QString());
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_COMPARE(m_run.rows().size(), 3);
}

// Beta is added unread and Alpha read, so each page shows the opposite mark button.
void TestBookmarks::selectShowsPage()
{
    addBookmark(*m_server, QStringLiteral("Alpha"));
    const QString betaUrl = addBookmark(*m_server, QStringLiteral("Beta"), true);
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows().size(), 2);
    // Before any selection the detail column holds no web view at all.
    QVERIFY(m_run.detail()->findChild<QWebEngineView *>() == nullptr);

    clickRow(m_run.list(), rowWithText(m_run.list(), QStringLiteral("Beta")));
    // Looks the view up again on each call, because the detail column may replace its web view.
    const auto detailView = [this] { return m_run.detailWebView(); };
    QTRY_VERIFY(m_run.detailWebView());
    QVERIFY(waitForPageText(detailView, QStringLiteral("The page called Beta")));
    // The address shown is exactly the one servePage returned.
    QCOMPARE(m_run.detailWebView()->url().toString(), betaUrl);
    // Beta is unread: its page offers to mark it read.
    QVERIFY(buttonWithText<QToolButton>(m_run.detail(), QStringLiteral("Mark as Read")));

    // The next bookmark goes to the same place.
    clickRow(m_run.list(), rowWithText(m_run.list(), QStringLiteral("Alpha")));
    QVERIFY(waitForPageText(detailView, QStringLiteral("The page called Alpha")));
    QVERIFY(buttonWithText<QToolButton>(m_run.detail(), QStringLiteral("Mark as Unread")));
}

void TestBookmarks::addWithPrefillAndOfflineCopy()
{
    addBookmark(*m_server, QStringLiteral("Alpha"));
    // The served page's own HTML title is "fresh", unlike the scrape result "Fresh page". A title
    // field reading "Fresh page" therefore shows that the scraping service filled it, not the
    // page.
    const QString url = servePage(*m_server, QStringLiteral("fresh"));
    m_server->setScrapeResult(url,
        { { QStringLiteral("title"), QStringLiteral("Fresh page") },
            { QStringLiteral("description"), QStringLiteral("What the page is about") } });
    m_server->setReadableResult(url,
        { { QStringLiteral("title"), QStringLiteral("Fresh page") },
            { QStringLiteral("content"),
                QStringLiteral("<article><p>The fresh article, kept offline.</p></article>") } });
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Alpha") }));

    click(buttonWithText<QToolButton>(m_run.column(), QStringLiteral("Add")));
    QTRY_VERIFY(windowShowing<LinkAddView>());
    QWidget *add = windowShowing<LinkAddView>();
    // The add form opens in a window of its own, not inside the main window.
    QVERIFY(add != m_run.window());

    // Leaving the address field fills the title and description from the scraping service.
    auto *urlField = add->findChild<QLineEdit *>(QStringLiteral("urlField"));
    auto *titleField = add->findChild<QLineEdit *>(QStringLiteral("titleField"));
    auto *descriptionEdit = add->findChild<QPlainTextEdit *>(QStringLiteral("descriptionEdit"));
    typeInto(urlField, url);
    // Tab moves focus out of the address field, which starts the pre-fill.
    QTest::keyClick(urlField, Qt::Key_Tab);
    QTRY_COMPARE(titleField->text(), QStringLiteral("Fresh page"));
    QTRY_COMPARE(descriptionEdit->toPlainText(), QStringLiteral("What the page is about"));

    // Space-separated tags: "news later" is saved as the tag_names list ["news", "later"], as
    // checked below.
    typeInto(add->findChild<QLineEdit *>(QStringLiteral("tagsField")), QStringLiteral("news later"));
    // The click helper aims at the check box's indicator, since the box spans its row.
    click(buttonWithText<QCheckBox>(add, QStringLiteral("Download for offline reading")));
    auto *addButton = add->findChild<QPushButton *>(QStringLiteral("addButton"));
    // Waits for the button to be enabled, as the form may hold it disabled while the pre-fill
    // runs.
    QTRY_VERIFY(addButton->isEnabled());
    click(addButton);

    // Saved and downloaded: the window closes and the bookmark heads the list.
    QTRY_VERIFY(!add->isVisible());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Fresh page"), QStringLiteral("Alpha") }));
    const std::optional<QJsonObject> created = bookmarkTitled(*m_server, QStringLiteral("Fresh page"));
    QVERIFY(created);
    QCOMPARE(created->value(QLatin1String("url")).toString(), url);
    QCOMPARE(created->value(QLatin1String("description")).toString(), QStringLiteral("What the page is about"));
    QCOMPARE(created->value(QLatin1String("tag_names")).toVariant().toStringList(),
        QStringList({ QStringLiteral("news"), QStringLiteral("later") }));
    // Exactly one request to tolvex: the offline copy was downloaded when the bookmark was saved.
    QCOMPARE(m_server->requestsTo("/api/readable").size(), 1);
    QVERIFY(visibleMessageBoxes().isEmpty());

    // The readable article opens from the stored copy, without asking tolvex again.
    const auto detailView = [this] { return m_run.detailWebView(); };
    // Row 0 is "Fresh page", the newest bookmark.
    clickRow(m_run.list(), 0);
    QTRY_VERIFY(m_run.detailWebView());
    QWidget *readable = m_run.detail()->findChild<QWidget *>(QStringLiteral("readableButton"));
    QVERIFY(readable);
    click(readable);
    // Pressing the readable button pushes a page onto the detail column.
    QTRY_VERIFY(!m_run.detail()->pushedPages().isEmpty());
    QVERIFY(waitForPageText(detailView, QStringLiteral("The fresh article, kept offline.")));
    // Still one request, so the article came from the stored copy.
    QCOMPARE(m_server->requestsTo("/api/readable").size(), 1);
}

// Adding a URL that is bookmarked already: the form says so and shows the stored entries, and the
// save changes that bookmark, leaving its notes and sharing, with one row for it in the list.
void TestBookmarks::reAddKeepsOneRowAndWhatTheFormDoesNotShow()
{
    const QString url = addBookmark(
        *m_server, QStringLiteral("Alpha"), false, { QStringLiteral("old") }, QStringLiteral("About Alpha"));
    // Alpha is the only bookmark at this point. Its record gets notes and sharing, which the form
    // does not show, and is put back raw so that the server holds those fields.
    QJsonObject record = m_server->bookmarks().constFirst();
    record.insert(QLatin1String("notes"), QStringLiteral("My notes"));
    record.insert(QLatin1String("shared"), true);
    m_server->clearBookmarks();
    m_server->addRawBookmark(record);
    // Beta is added after Alpha, so the server lists it first.
    addBookmark(*m_server, QStringLiteral("Beta"));
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta"), QStringLiteral("Alpha") }));

    click(buttonWithText<QToolButton>(m_run.column(), QStringLiteral("Add")));
    QTRY_VERIFY(windowShowing<LinkAddView>());
    QWidget *add = windowShowing<LinkAddView>();
    auto *urlField = add->findChild<QLineEdit *>(QStringLiteral("urlField"));
    auto *titleField = add->findChild<QLineEdit *>(QStringLiteral("titleField"));
    // The server matches the URL without its trailing "/".
    typeInto(urlField, url + QLatin1Char('/'));
    QTest::keyClick(urlField, Qt::Key_Tab);
    QLabel *known = add->findChild<QLabel *>(QStringLiteral("alreadyBookmarked"));
    // The form shows its "already bookmarked" label and fills in the stored title, description and
    // tags.
    QTRY_VERIFY(known->isVisible());
    QTRY_COMPARE(titleField->text(), QStringLiteral("Alpha"));
    QCOMPARE(add->findChild<QPlainTextEdit *>(QStringLiteral("descriptionEdit"))->toPlainText(),
        QStringLiteral("About Alpha"));
    QCOMPARE(add->findChild<QLineEdit *>(QStringLiteral("tagsField"))->text(), QStringLiteral("old"));

    retype(titleField, QStringLiteral("Alpha again"));
    auto *addButton = add->findChild<QPushButton *>(QStringLiteral("addButton"));
    QTRY_VERIFY(addButton->isEnabled());
    click(addButton);

    QTRY_VERIFY(!add->isVisible());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta"), QStringLiteral("Alpha again") }));
    // Still two bookmarks: the save changed Alpha instead of creating a third.
    QCOMPARE(m_server->bookmarks().size(), 2);
    const std::optional<QJsonObject> stored = bookmarkTitled(*m_server, QStringLiteral("Alpha again"));
    QVERIFY(stored);
    QCOMPARE(stored->value(QLatin1String("url")).toString(), url);
    // Notes and sharing survive a save from a form that never showed them.
    QCOMPARE(stored->value(QLatin1String("notes")).toString(), QStringLiteral("My notes"));
    QCOMPARE(stored->value(QLatin1String("shared")).toBool(), true);
    QVERIFY(visibleMessageBoxes().isEmpty());
}

void TestBookmarks::editBookmark()
{
    addBookmark(*m_server, QStringLiteral("Alpha"), false, { QStringLiteral("old") });
    addBookmark(*m_server, QStringLiteral("Beta"));
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows().size(), 2);

    // Opens the edit form through the row's context menu, as a user would.
    QVERIFY(chooseForRow(m_run.list(), QStringLiteral("Alpha"), QStringLiteral("Edit")));
    QTRY_VERIFY(windowShowing<LinkEditView>());
    QWidget *edit = windowShowing<LinkEditView>();
    QVERIFY(edit != m_run.window());
    auto *titleField = edit->findChild<QLineEdit *>(QStringLiteral("titleField"));
    auto *tagsField = edit->findChild<QLineEdit *>(QStringLiteral("tagsField"));
    QCOMPARE(titleField->text(), QStringLiteral("Alpha"));
    QCOMPARE(tagsField->text(), QStringLiteral("old"));

    retype(titleField, QStringLiteral("Alpha, revised"));
    retype(tagsField, QStringLiteral("new"));
    click(edit->findChild<QPushButton *>(QStringLiteral("saveButton")));

    // Waits for the server to hold the new title before reading its tags, since the save is
    // asynchronous.
    QTRY_VERIFY(bookmarkTitled(*m_server, QStringLiteral("Alpha, revised")));
    QCOMPARE(bookmarkTitled(*m_server, QStringLiteral("Alpha, revised"))
                 ->value(QLatin1String("tag_names"))
                 .toVariant()
                 .toStringList(),
        QStringList({ QStringLiteral("new") }));
    // The revised row keeps Alpha's place after Beta.
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta"), QStringLiteral("Alpha, revised") }));
    QVERIFY(visibleMessageBoxes().isEmpty());
}

// Each URL text is compared as an exact string with what the form shows and what the server gets
// back.
void TestBookmarks::editKeepsTheServersUrlText_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("port Qt refuses") << QStringLiteral("https://example.org:99999/x");
    QTest::newRow("IDN host, non-ASCII path, escaped tilde") << QStringLiteral("https://café.example/é?a=%7E");
}

// The server's URL text is listed, shown in the form and saved back as it came; a text that is no
// URL is refused in the form, which stays open with what was typed.
void TestBookmarks::editKeepsTheServersUrlText()
{
    QFETCH(QString, url);
    m_server->addBookmark({ .url = url, .title = QStringLiteral("Alpha") });
    addBookmark(*m_server, QStringLiteral("Beta"));
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta"), QStringLiteral("Alpha") }));
    QVERIFY(visibleMessageBoxes().isEmpty());

    QVERIFY(chooseForRow(m_run.list(), QStringLiteral("Alpha"), QStringLiteral("Edit")));
    QTRY_VERIFY(windowShowing<LinkEditView>());
    QWidget *edit = windowShowing<LinkEditView>();
    auto *urlField = edit->findChild<QLineEdit *>(QStringLiteral("urlField"));
    QCOMPARE(urlField->text(), url);

    // A space makes any text no URL; typed at the end, it can be taken back key by key.
    urlField->setFocus();
    // Moves the cursor to the end without selecting, so " x" is appended rather than typed over
    // the text.
    urlField->end(false);
    QTest::keyClicks(urlField, QStringLiteral(" x"));
    click(edit->findChild<QPushButton *>(QStringLiteral("saveButton")));
    // The form shows the save error in this label.
    auto *saveError = edit->findChild<QLabel *>(QStringLiteral("limitMessage"));
    QTRY_VERIFY(saveError->isVisible());
    QVERIFY(saveError->text().contains(QLatin1String("is not a valid URL")));
    // The refused save leaves the same edit window on screen.
    QCOMPARE(windowShowing<LinkEditView>(), edit);
    QCOMPARE(urlField->text(), url + QStringLiteral(" x"));

    QTest::keyClick(urlField, Qt::Key_Backspace);
    QTest::keyClick(urlField, Qt::Key_Backspace);
    QCOMPARE(urlField->text(), url);
    // The error hides again once the two backspaces have taken the text back to a valid URL.
    QVERIFY(!saveError->isVisible());
    retype(edit->findChild<QLineEdit *>(QStringLiteral("titleField")), QStringLiteral("Alpha, revised"));
    click(edit->findChild<QPushButton *>(QStringLiteral("saveButton")));
    QTRY_VERIFY(bookmarkTitled(*m_server, QStringLiteral("Alpha, revised")));
    QCOMPARE(bookmarkTitled(*m_server, QStringLiteral("Alpha, revised"))->value(QLatin1String("url")).toString(), url);
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta"), QStringLiteral("Alpha, revised") }));
    QVERIFY(visibleMessageBoxes().isEmpty());

    // Deleting works for a bookmark with this URL text too.
    QVERIFY(chooseForRow(m_run.list(), QStringLiteral("Alpha, revised"), QStringLiteral("Delete")));
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta") }));
    QVERIFY(!bookmarkTitled(*m_server, QStringLiteral("Alpha, revised")));
}

void TestBookmarks::changeWhatTheServerNoLongerHas_data()
{
    // False runs the delete case.
    QTest::addColumn<bool>("edit"); // else delete
    QTest::newRow("delete") << false;
    QTest::newRow("edit") << true;
}

// Another device deleted the bookmark meanwhile. Deleting it here is done; saving an edit says that
// the bookmark no longer exists and keeps what was typed. Either way its row goes.
void TestBookmarks::changeWhatTheServerNoLongerHas()
{
    QFETCH(bool, edit);
    addBookmark(*m_server, QStringLiteral("Alpha"));
    addBookmark(*m_server, QStringLiteral("Beta"));
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows().size(), 2);
    // Settling first lets the start-up requests be answered before the server's records change
    // under the application.
    settle(*m_server);
    // Keeps only Beta on the server, so Alpha is gone there while the application still lists it.
    const QJsonObject beta = *bookmarkTitled(*m_server, QStringLiteral("Beta"));
    m_server->clearBookmarks();
    m_server->addRawBookmark(beta);

    if (!edit) {
        QVERIFY(chooseForRow(m_run.list(), QStringLiteral("Alpha"), QStringLiteral("Delete")));
        QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta") }));
        settle(*m_server);
        // No alert: deleting a bookmark the server lacks counts as done.
        QVERIFY(visibleMessageBoxes().isEmpty());
        return;
    }

    QVERIFY(chooseForRow(m_run.list(), QStringLiteral("Alpha"), QStringLiteral("Edit")));
    QTRY_VERIFY(windowShowing<LinkEditView>());
    QWidget *editWindow = windowShowing<LinkEditView>();
    auto *titleField = editWindow->findChild<QLineEdit *>(QStringLiteral("titleField"));
    retype(titleField, QStringLiteral("Alpha, revised"));
    click(editWindow->findChild<QPushButton *>(QStringLiteral("saveButton")));

    // The alert's text and first paragraph. messageBoxReason reads the paragraph after the blank
    // line.
    QTRY_COMPARE(messageBoxTexts(), QStringList({ QStringLiteral("Networking Error: Please try again.") }));
    QCOMPARE(messageBoxReason(visibleMessageBoxes().constFirst()),
        QStringLiteral("The bookmark no longer exists on the server."));
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta") }));
    // The edit window stays open with what was typed, so the user can try again.
    QCOMPARE(windowShowing<LinkEditView>(), editWindow);
    QCOMPARE(titleField->text(), QStringLiteral("Alpha, revised"));
    // The failed save did not recreate Alpha on the server.
    QCOMPARE(m_server->bookmarks().size(), 1);
}

void TestBookmarks::markReadAndUnread()
{
    addBookmark(*m_server, QStringLiteral("Alpha"));
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows().size(), 1);
    // Reads the unread flag from the server's record of Alpha.
    const auto unreadOnServer = [this] {
        return bookmarkTitled(*m_server, QStringLiteral("Alpha"))->value(QLatin1String("unread")).toBool();
    };
    // The server holds the mark before the application has its answer.
    const auto unreadInList = [this] {
        // Reads row 0's navigation destination as a link. A row that is no link gives an empty
        // optional, which counts as not unread.
        const std::optional<Link> link = m_run.list()
                                             ->model()
                                             ->index(0, 0)
                                             .data(ListRole::destination)
                                             .value<DetailNavigationDestination>()
                                             .asLink();
        return link && link->unread;
    };

    QMenu *menu = openContextMenu(m_run.list(), 0);
    // Alpha starts read (addBookmark's default), so the menu offers only "Mark as Unread".
    QVERIFY(menuTexts(menu).contains(QStringLiteral("Mark as Unread")));
    QVERIFY(!menuTexts(menu).contains(QStringLiteral("Mark as Read")));
    QVERIFY(chooseFromMenu(menu, QStringLiteral("Mark as Unread")));
    QTRY_VERIFY(unreadOnServer());

    // Once the server has answered, the row offers the other mark; the Unread list has it.
    QTRY_VERIFY(unreadInList());
    menu = openContextMenu(m_run.list(), 0);
    QVERIFY(menuTexts(menu).contains(QStringLiteral("Mark as Read")));
    // The menu is closed by hand, since openContextMenu leaves it open and the popup would take
    // the next clicks.
    menu->close();
    m_run.chooseInSidebar(QStringLiteral("Unread"));
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Alpha") }));
    // A refresh of the unread list that the server answers after the mark would bring the row back
    // until the next refresh; the user looks at the list before acting on it.
    QVERIFY(waitUntilIdle(m_run));
    QVERIFY(chooseForRow(m_run.list(), QStringLiteral("Alpha"), QStringLiteral("Mark as Read")));
    QTRY_VERIFY(!unreadOnServer());
    // Marked read, Alpha drops out of the Unread list.
    QTRY_VERIFY(m_run.rows().isEmpty());

    m_run.chooseInSidebar(QStringLiteral("All"));
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Alpha") }));
    // A refresh reloads from the server, and the menu afterwards shows that the read mark held.
    click(buttonWithText<QToolButton>(m_run.column(), QStringLiteral("Refresh")));
    QVERIFY(waitUntilIdle(m_run));
    menu = openContextMenu(m_run.list(), 0);
    QVERIFY(menuTexts(menu).contains(QStringLiteral("Mark as Unread")));
    menu->close();
    QVERIFY(visibleMessageBoxes().isEmpty());
}

void TestBookmarks::deleteBookmark()
{
    addBookmark(*m_server, QStringLiteral("Alpha"));
    addBookmark(*m_server, QStringLiteral("Beta"));
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows().size(), 2);

    QVERIFY(chooseForRow(m_run.list(), QStringLiteral("Alpha"), QStringLiteral("Delete")));
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta") }));
    // The server no longer holds Alpha, while Beta remains.
    QVERIFY(!bookmarkTitled(*m_server, QStringLiteral("Alpha")));
    QVERIFY(bookmarkTitled(*m_server, QStringLiteral("Beta")));

    // Gone for good: a fresh start does not bring it back.
    m_run.quit();
    // Restarting reuses the settings stored in init, so the new run loads the server's list again.
    QVERIFY(m_run.start());
    QTRY_COMPARE(m_run.rows(), QStringList({ QStringLiteral("Beta") }));
}

ORVEL_TEST_MAIN(TestBookmarks)
#include "tst_e2e_bookmarks.moc"
