/*
 * Tests EditState, the form that edits either a bookmark (Link) or a stored copy (ArchiveLink) and
 * saves it. Each test builds a Fixture that wires EditState to real TagState, ListState,
 * NavigationState and ArchiveState instances over a fake bookmark client and a GroupStore file in
 * a temporary folder, with a fixed clock. A test drives the form through load, setters and save or
 * markReadAndClose, and awaits each coroutine task with waitForTask. It then checks the updateLink
 * calls the fake recorded, the archive state's records, the navigation flags and the callbacks set
 * on the state. The fake client can queue pages, fail, or hold requests until released, so a test
 * can stage server failures and operations that overlap.
 */
#include "FakeBookmarkClient.h"
#include "Records.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "appstate/EditState.h"
#include "archive/ArchiveService.h"
#include "archive/ArchiveState.h"
#include "list/ListState.h"
#include "navigation/NavigationState.h"
#include "platform/GroupStore.h"
#include "tag/TagState.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using orvel::test::waitForTask;
using Operation = FakeBookmarkClient::Operation;

namespace {

// Fixed timestamps: created goes into every record built here, and now is what the fixture's clock
// returns, so a saved copy's dateAdded can be compared exactly.
const QDateTime created(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
const QDateTime now(QDate(2024, 6, 15), QTime(12, 30), Qt::UTC);

// Fills every field the form shows or passes through (isPrivate, created, previewImageUrl), so a
// test can tell which fields a save changed and which it only carried along; unread defaults to
// false.
Link makeLink(const QString &id, bool unread = false)
{
    Link link = orvel::test::bookmarkRecord(id);
    link.description = QStringLiteral("About ") + id;
    link.tags = { QStringLiteral("news"), QStringLiteral("qt") };
    link.isPrivate = true;
    link.created = created;
    link.previewImageUrl = QUrl(QStringLiteral("https://example.org/preview.png"));
    link.unread = unread;
    return link;
}
// With every field the edit form shows filled.
ArchiveLink makeCopy(const QString &id, std::optional<QString> originalLinkId, bool failed = false)
{
    // originalLinkId names the bookmark the copy belongs to; with std::nullopt a save touches no
    // bookmark, and failed turns the record into a failure record.
    ArchiveLink copy = orvel::test::storedCopyRecord(id, std::move(originalLinkId), failed);
    copy.description = QStringLiteral("Stored ") + id;
    copy.tags = { QStringLiteral("news") };
    copy.dateAdded = created;
    return copy;
}

// The edit state with real sibling states over an in-memory client and a store in a temp folder.
struct Fixture {
    // Declared first, the temporary folder is destroyed last, after the store member whose file
    // lives inside it.
    QTemporaryDir dir;
    // Shared with the tag and list states; tests read the calls it recorded and set it to fail or
    // hold.
    std::shared_ptr<FakeBookmarkClient> client = std::make_shared<FakeBookmarkClient>();
    std::shared_ptr<GroupStore> store;
    std::unique_ptr<TagState> tagState;
    std::unique_ptr<ListState> listState;
    std::unique_ptr<NavigationState> navigationState;
    std::unique_ptr<ArchiveState> archiveState;
    // Declared last, so it is destroyed first, before the sibling states it holds as raw pointers.
    std::unique_ptr<EditState> editState;

    // busyTimeout shortens how long the store waits on a lock held by another connection, so the
    // locked-store test fails within 200 ms.
    explicit Fixture(const QList<ArchiveLink> &storedCopies = {},
        std::chrono::milliseconds busyTimeout = GroupStore::defaultBusyTimeout)
    {
        store = std::make_shared<GroupStore>(QDir(dir.path()).filePath(QStringLiteral("store.sqlite")), busyTimeout);
        // The copies are written under the archive key before any state is built, so tests start
        // with them present in the archive state.
        for (const ArchiveLink &copy : storedCopies)
            store->append(
                ArchiveService::archiveLinksKey, copy.toJson(), copy.id, ArchiveService::recordOutline(copy.toJson()));
        tagState = std::make_unique<TagState>(client, store, QList<Tag> {});
        listState = std::make_unique<ListState>(client);
        navigationState = std::make_unique<NavigationState>(nullptr);
        archiveState = std::make_unique<ArchiveState>(
            store, QDir(dir.path()).filePath(QStringLiteral("Archives")), [] { return std::optional<QString>(); });
        // The clock lambda always returns now, which makes the date a save stamps on a stored copy
        // predictable.
        editState = std::make_unique<EditState>(
            tagState.get(), listState.get(), navigationState.get(), archiveState.get(), [] { return now; });
    }

    // Puts the links into the list state's all-bookmarks list, as a first page load would.
    void loadIntoList(const QList<Link> &links)
    {
        // The next page the fake serves is queued, loaded through the list state, then the
        // recorded calls are cleared so later counts see only what the test itself triggers.
        client->queuePage(links);
        QVERIFY(waitForTask(listState->loadSearch(ListType::all())).succeeded());
        client->clearCalls();
    }

    // Collects the link of each updateLink call in the order sent, skipping other operations, so
    // tests see exactly what saves sent to the server.
    QList<Link> updatesSent() const
    {
        QList<Link> links;
        for (const FakeBookmarkClient::Call &call : client->calls()) {
            if (call.operation == Operation::updateLink)
                links.append(*call.link);
        }
        return links;
    }
};

// One run of the unread-toggle callback, recording the link and value it got; updatesBefore shows
// whether the server update had already gone out.
struct ToggleCall {
    Link link;
    bool unread;
    int updatesBefore; // server updates already sent when the callback ran
};

} // namespace

class TestEditState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadingReplacesTheWholeForm();
    void setterAnnouncesOnlyChanges();
    void tagNames_data();
    void tagNames();
    void editedUrl_data();
    void editedUrl();
    void saveSendsTheEditedBookmark();
    void saveTogglesUnreadOnlyWhenChanged_data();
    void saveTogglesUnreadOnlyWhenChanged();
    void saveNotCarriedOutKeepsTheEdit();
    void saveWhileTheListIsBusyIsCarriedOut();
    void saveTakesTheFormWhenItBegins();
    void saveRefusesATextThatIsNoUrl_data();
    void saveRefusesATextThatIsNoUrl();
    void saveStoredCopy_data();
    void saveStoredCopy();
    void saveStoredCopyUpdatesItsBookmark_data();
    void saveStoredCopyUpdatesItsBookmark();
    void followsChangesMadeElsewhere_data();
    void followsChangesMadeElsewhere();
    void saveStoredCopyWhileTheStoreIsLockedKeepsTheEdit();
    void markReadAndClose();
};

// Each load must replace every field instead of merging: the copy clears currentLink and unread,
// and the bare bookmark afterwards leaves no "Stored C" description behind.
void TestEditState::loadingReplacesTheWholeForm()
{
    Fixture f;
    EditState &state = *f.editState;
    const Link link = makeLink(QStringLiteral("7"), true);
    state.load(link);
    QCOMPARE(state.currentLink(), link);
    QCOMPARE(state.urlString(), QStringLiteral("https://example.org/7"));
    QCOMPARE(state.title(), QStringLiteral("Title 7"));
    QCOMPARE(state.tagsString(), QStringLiteral("news qt"));
    QVERIFY(state.unread());
    QVERIFY(!state.isArchiveLink());

    const ArchiveLink copy = makeCopy(QStringLiteral("C"), QStringLiteral("7"));
    state.load(copy);
    QVERIFY(!state.currentLink());
    QCOMPARE(state.currentArchiveLink(), copy);
    QVERIFY(state.isArchiveLink());
    // The page's address, never the stored file.
    QCOMPARE(state.urlString(), QStringLiteral("https://example.org/copy-C"));
    QCOMPARE(state.description(), QStringLiteral("Stored C"));
    QVERIFY(!state.unread());

    Link bare = makeLink(QStringLiteral("8"));
    bare.title.reset();
    bare.description.reset();
    bare.tags.clear();
    // A link with no title, description or tags must empty those fields, not keep the values from
    // the copy loaded before it.
    state.load(bare);
    QVERIFY(!state.isArchiveLink());
    QCOMPARE(state.title(), QString());
    QCOMPARE(state.description(), QString());
    QCOMPARE(state.tagsString(), QString());

    // reset clears both current records and the URL text.
    state.reset();
    QVERIFY(!state.currentLink());
    QVERIFY(!state.currentArchiveLink());
    QCOMPARE(state.urlString(), QString());
}

void TestEditState::setterAnnouncesOnlyChanges()
{
    Fixture f;
    EditState &state = *f.editState;
    QSignalSpy urlSpy(&state, &EditState::urlStringChanged);
    QSignalSpy callbackSpy(&state, &EditState::onToggleUnreadChanged);
    // Setting the same URL twice emits urlStringChanged once, because the setter compares the new
    // text with the old one.
    state.setUrlString(QStringLiteral("https://example.org/a"));
    state.setUrlString(QStringLiteral("https://example.org/a"));
    QCOMPARE(urlSpy.count(), 1);
    // Callbacks cannot be compared: an empty one assigned twice still announces twice.
    state.setOnToggleUnread({});
    state.setOnToggleUnread({});
    QCOMPARE(callbackSpy.count(), 2);
}

// tagNames splits on spaces and drops empty pieces, so "news  qt " gives ["news", "qt"]; it keeps
// case, so "Qt qt" stays two names.
void TestEditState::tagNames_data()
{
    QTest::addColumn<QString>("tagsString");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("two names") << QStringLiteral("news qt")
                               << QStringList { QStringLiteral("news"), QStringLiteral("qt") };
    QTest::newRow("doubled and trailing spaces")
        << QStringLiteral("news  qt ") << QStringList { QStringLiteral("news"), QStringLiteral("qt") };
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringList();
    QTest::newRow("case kept") << QStringLiteral("Qt qt") << QStringList { QStringLiteral("Qt"), QStringLiteral("qt") };
}

void TestEditState::tagNames()
{
    QFETCH(QString, tagsString);
    QFETCH(QStringList, expected);
    QCOMPARE(EditState::tagNames(tagsString), expected);
}

// editedUrl(urlString, current) returns the address to send, or nullopt to refuse it. Empty text
// keeps current, text equal to current comes back as it is, and only newly typed text must parse
// as a URL.
void TestEditState::editedUrl_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("urlString");
    QTest::addColumn<std::optional<QString>>("expected");
    const QString old = QStringLiteral("https://example.org/old");
    // Non-ASCII host and path plus a percent escape; the expected result is this same text, not a
    // normalized form.
    const QString international = QStringLiteral("https://café.example/é?a=%7E");
    // Port 99999 is out of range, so it is refused when typed but kept when it is the unchanged
    // current address.
    const QString refusedPort = QStringLiteral("https://example.org:99999/x");
    const std::optional<QString> none;
    QTest::newRow("new address") << old << QStringLiteral("https://example.org/new?q=1")
                                 << std::optional<QString>(QStringLiteral("https://example.org/new?q=1"));
    QTest::newRow("empty keeps the old") << old << QString() << std::optional<QString>(old);
    QTest::newRow("unparsable is refused") << old << QStringLiteral("not a url") << none;
    QTest::newRow("percent-encoded kept") << old << QStringLiteral("https://example.org/a%20b")
                                          << std::optional<QString>(QStringLiteral("https://example.org/a%20b"));
    // The server's text goes back as it came, whatever a URL parser makes of it.
    QTest::newRow("unchanged international text")
        << international << international << std::optional<QString>(international);
    QTest::newRow("unchanged text Qt refuses") << refusedPort << refusedPort << std::optional<QString>(refusedPort);
    QTest::newRow("typed text Qt refuses") << old << refusedPort << none;
    QTest::newRow("typed international text") << old << international << std::optional<QString>(international);
}

void TestEditState::editedUrl()
{
    QFETCH(QString, current);
    QFETCH(QString, urlString);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(EditState::editedUrl(urlString, current), expected);
}

void TestEditState::saveSendsTheEditedBookmark()
{
    Fixture f;
    EditState &state = *f.editState;
    const Link link = makeLink(QStringLiteral("7"));
    state.load(link);
    // The emptied URL field must keep the loaded address, while the emptied title is sent as an
    // empty string.
    state.setUrlString(QString());
    state.setTitle(QString());
    state.setDescription(QStringLiteral("New words"));
    state.setTagsString(QStringLiteral("a  b "));

    // The task succeeds and its value is true when the save was carried out.
    const auto outcome = waitForTask(state.save());
    QVERIFY(outcome.succeeded());
    QVERIFY(*outcome.value);

    const QList<Link> sent = f.updatesSent();
    // A single edit produces exactly one updateLink call.
    QCOMPARE(sent.size(), 1);
    const Link &edited = sent.first();
    QCOMPARE(edited.id, link.id);
    QCOMPARE(edited.url, link.url); // the empty text keeps the address
    QCOMPARE(edited.title, std::optional<QString>(QString())); // present even when empty
    QCOMPARE(edited.description, std::optional<QString>(QStringLiteral("New words")));
    QCOMPARE(edited.tags, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    // What the form does not show stays as it was.
    QCOMPARE(edited.isPrivate, link.isPrivate);
    QCOMPARE(edited.created, link.created);
    QCOMPARE(edited.previewImageUrl, link.previewImageUrl);
    QCOMPARE(edited.unread, false);
    // The form is neither closed nor reloaded.
    QCOMPARE(state.currentLink(), link);
}

// The toggle callback runs only when the form's unread differs from the loaded bookmark's, in
// either direction.
void TestEditState::saveTogglesUnreadOnlyWhenChanged_data()
{
    QTest::addColumn<bool>("loadedUnread");
    QTest::addColumn<bool>("formUnread");
    QTest::addColumn<int>("expectedCalls");
    QTest::newRow("read, unchanged") << false << false << 0;
    QTest::newRow("unread, unchanged") << true << true << 0;
    QTest::newRow("marked unread") << false << true << 1;
    QTest::newRow("marked read") << true << false << 1;
}

void TestEditState::saveTogglesUnreadOnlyWhenChanged()
{
    QFETCH(bool, loadedUnread);
    QFETCH(bool, formUnread);
    QFETCH(int, expectedCalls);

    Fixture f;
    EditState &state = *f.editState;
    auto calls = std::make_shared<std::vector<ToggleCall>>();
    FakeBookmarkClient *client = f.client.get();
    // The callback records the link and value it got and how many updates preceded it:
    // updatesBefore of 1 shows the toggle runs after the server update, and the link matches the
    // one sent.
    state.setOnToggleUnread([calls, client](Link link, bool unread) -> QCoro::Task<> {
        calls->push_back({ link, unread, client->callCount(Operation::updateLink) });
        co_return;
    });
    state.load(makeLink(QStringLiteral("7"), loadedUnread));
    state.setUnread(formUnread);

    QVERIFY(*waitForTask(state.save()).value);
    QCOMPARE(int(calls->size()), expectedCalls);
    if (expectedCalls == 1) {
        QCOMPARE(calls->front().unread, formUnread);
        QCOMPARE(calls->front().link, f.updatesSent().constFirst());
        QCOMPARE(calls->front().updatesBefore, 1);
    }

    // A second save compares against the bookmark as loaded again.
    QVERIFY(*waitForTask(state.save()).value);
    // With a changed flag the count doubles, so the second save sees the same difference again and
    // toggles again.
    QCOMPARE(int(calls->size()), 2 * expectedCalls);
}

// The server failed the update: the form keeps the edit, and no toggle runs.
void TestEditState::saveNotCarriedOutKeepsTheEdit()
{
    Fixture f;
    EditState &state = *f.editState;
    int toggles = 0;
    state.setOnToggleUnread([&toggles](Link, bool) -> QCoro::Task<> {
        ++toggles;
        co_return;
    });
    state.load(makeLink(QStringLiteral("7"), false));
    state.setTitle(QStringLiteral("Edited"));
    state.setUnread(true);

    // From here the fake client fails each request, so the update sent by save is refused.
    f.client->setFailing(true);

    // The task itself succeeds but yields false; the list state shows a loading error, one update
    // was attempted, no toggle ran, and the form keeps the typed title and unread flag.
    const auto outcome = waitForTask(state.save());
    QVERIFY(outcome.succeeded());
    QCOMPARE(*outcome.value, false);
    QVERIFY(f.listState->showLoadingError());
    QCOMPARE(toggles, 0);
    QCOMPARE(f.updatesSent().size(), 1);
    QCOMPARE(state.title(), QStringLiteral("Edited"));
    QVERIFY(state.unread());
}

// A save asked for while another list operation runs waits for it and is then carried out, the
// unread toggle after it; nothing is shown as failed.
void TestEditState::saveWhileTheListIsBusyIsCarriedOut()
{
    Fixture f;
    EditState &state = *f.editState;
    QList<bool> toggles;
    state.setOnToggleUnread([&toggles](Link, bool unread) -> QCoro::Task<> {
        toggles.append(unread);
        co_return;
    });
    state.load(makeLink(QStringLiteral("7"), false));
    state.setTitle(QStringLiteral("Edited"));
    state.setUnread(true);
    // Holding parks the delete, so the list state stays busy while save is called.
    f.client->setHolding(true);
    f.listState->deleteLink(makeLink(QStringLiteral("other")));
    QVERIFY(f.listState->isLoading());

    auto saving = state.save();
    // Nothing may be sent while the other list operation is still running.
    QVERIFY(f.updatesSent().isEmpty());
    // Holding is turned off before the parked request is released, so the save's own update is not
    // held in turn.
    f.client->setHolding(false);
    f.client->release();
    const auto outcome = waitForTask(std::move(saving));
    QVERIFY(outcome.succeeded());
    QVERIFY(*outcome.value);
    // Waiting for the busy list must not count as a failure.
    QVERIFY(!f.listState->showLoadingError());
    QCOMPARE(f.updatesSent().size(), 1);
    QCOMPARE(f.updatesSent().constFirst().title, std::optional<QString>(QStringLiteral("Edited")));
    QCOMPARE(toggles, QList<bool> { true });
}

void TestEditState::saveTakesTheFormWhenItBegins()
{
    Fixture f;
    EditState &state = *f.editState;
    // Holding is on before load, so the update that save sends stays parked until release.
    f.client->setHolding(true);
    state.load(makeLink(QStringLiteral("7"), false));
    state.setTitle(QStringLiteral("Edited"));
    state.setUnread(true);
    bool toggledTo = false;
    int toggles = 0;
    // The callback captures by reference, which works because the task is awaited before these
    // locals go out of scope.
    state.setOnToggleUnread([&](Link, bool unread) -> QCoro::Task<> {
        ++toggles;
        toggledTo = unread;
        co_return;
    });

    auto save = state.save();
    // The window closes while the server has not answered yet.
    state.reset();
    f.client->release();
    const auto outcome = waitForTask(std::move(save));
    QVERIFY(*outcome.value);
    // The title sent is the one in the form when save began, even though reset cleared the form
    // before the server answered; the toggle still runs with true.
    QCOMPARE(f.updatesSent().constFirst().title, std::optional<QString>(QStringLiteral("Edited")));
    QCOMPARE(toggles, 1);
    QVERIFY(toggledTo);
}

void TestEditState::saveRefusesATextThatIsNoUrl_data()
{
    QTest::addColumn<bool>("storedCopy");
    QTest::newRow("bookmark") << false;
    QTest::newRow("stored copy") << true;
}

// Keeping the old address instead would report success for an edit that was dropped: nothing is
// sent or stored, the form keeps what was typed and says why.
void TestEditState::saveRefusesATextThatIsNoUrl()
{
    QFETCH(bool, storedCopy);

    const ArchiveLink copy = makeCopy(QStringLiteral("C"), QStringLiteral("7"));
    Fixture f({ copy });
    // Bookmark 7 is in the list in both cases, so the later successful save sends one update
    // whether a bookmark or its copy is loaded.
    f.loadIntoList({ makeLink(QStringLiteral("7")) });
    EditState &state = *f.editState;
    if (storedCopy)
        state.load(copy);
    else
        state.load(makeLink(QStringLiteral("7")));
    // The call log is cleared again, so the zero-call check counts only the refused save.
    f.client->clearCalls();
    state.setTitle(QStringLiteral("Edited"));
    state.setUrlString(QStringLiteral("https://example.org:99999/typed"));
    QSignalSpy errorChanged(&state, &EditState::saveErrorChanged);

    const auto outcome = waitForTask(state.save());
    QVERIFY(outcome.succeeded());
    QCOMPARE(*outcome.value, false);
    // The message quotes the typed text, and saveErrorChanged fires once.
    QVERIFY(state.saveError().contains(QLatin1String("\"https://example.org:99999/typed\" is not a valid URL")));
    QCOMPARE(errorChanged.count(), 1);
    QCOMPARE(f.client->calls().size(), 0);
    // The stored copy is unchanged, and the form still holds both the typed title and the refused
    // URL.
    QCOMPARE(f.archiveState->archiveLinks(), QList<ArchiveLink> { copy });
    QCOMPARE(state.title(), QStringLiteral("Edited"));
    QCOMPARE(state.urlString(), QStringLiteral("https://example.org:99999/typed"));

    // A new text clears the message; emptied, the field keeps the previous address.
    state.setUrlString(QString());
    QVERIFY(state.saveError().isEmpty());
    QVERIFY(*waitForTask(state.save()).value);
    QCOMPARE(f.updatesSent().size(), 1);
    // For both kinds of record, the emptied field falls back to the previous address.
    QCOMPARE(f.updatesSent().constFirst().url, makeLink(QStringLiteral("7")).url);
    QCOMPARE(f.archiveState->archiveLinks().constFirst().url, copy.url);
}

void TestEditState::saveStoredCopy_data()
{
    QTest::addColumn<bool>("failureRecord");
    QTest::newRow("copy") << false;
    QTest::newRow("failure record") << true;
}

void TestEditState::saveStoredCopy()
{
    QFETCH(bool, failureRecord);

    // Without originalLinkId, this save must send nothing to the server.
    const ArchiveLink copy = makeCopy(QStringLiteral("C"), std::nullopt, failureRecord);
    Fixture f({ copy });
    EditState &state = *f.editState;
    state.load(copy);
    state.setTitle(QStringLiteral("Better title"));
    // Leading and doubled spaces are dropped: " saved  later" becomes ["saved", "later"].
    state.setTagsString(QStringLiteral(" saved  later"));
    state.setUrlString(QStringLiteral("https://example.org/moved"));

    QVERIFY(*waitForTask(state.save()).value);

    ArchiveLink expected = copy;
    expected.title = QStringLiteral("Better title");
    expected.tags = { QStringLiteral("saved"), QStringLiteral("later") };
    expected.url = QStringLiteral("https://example.org/moved");
    // A plain copy takes the fixture clock's now as its new date added when saved.
    if (!failureRecord)
        expected.dateAdded = now;
    // A failure record stays one, at its place: it keeps its flag and date.
    QCOMPARE(f.archiveState->archiveLinks(), QList<ArchiveLink> { expected });
    // failedCount stays 1 for the failure record and 0 for a plain copy.
    QCOMPARE(f.archiveState->failedCount(), failureRecord ? 1 : 0);
    // Without originalLinkId no bookmark is touched.
    QCOMPARE(f.client->calls().size(), 0);
}

void TestEditState::saveStoredCopyUpdatesItsBookmark_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("unchanged") << false;
    QTest::newRow("description edited") << true;
}

// The copy's texts are the scraping service's (an excerpt as description): only what the user
// changed reaches the bookmark, which the save marks read.
void TestEditState::saveStoredCopyUpdatesItsBookmark()
{
    QFETCH(bool, edited);

    const ArchiveLink copy = makeCopy(QStringLiteral("C"), QStringLiteral("7"));
    Fixture f({ copy });
    // The bookmark starts unread, and the expected update has unread false, so saving the copy
    // marks its bookmark read within the update itself.
    const Link bookmark = makeLink(QStringLiteral("7"), true);
    f.loadIntoList({ bookmark });
    EditState &state = *f.editState;
    int toggles = 0;
    state.setOnToggleUnread([&toggles](Link, bool) -> QCoro::Task<> {
        ++toggles;
        co_return;
    });
    QSignalSpy saved(&state, &EditState::linkSaved);
    state.load(copy);
    if (edited)
        state.setDescription(QStringLiteral("Edited"));

    QVERIFY(*waitForTask(state.save()).value);

    const QList<Link> sent = f.updatesSent();
    QCOMPARE(sent.size(), 1);
    // In the unchanged case the only difference sent is unread; the copy's own description never
    // reaches the bookmark.
    Link expected = bookmark;
    if (edited)
        expected.description = QStringLiteral("Edited");
    expected.unread = false;
    QCOMPARE(sent.first(), expected);
    // The list state's entry is replaced by the sent bookmark, no toggle callback runs, and
    // linkSaved fires once carrying that same link.
    QCOMPARE(f.listState->links(ListType::all()), QList<Link> { expected });
    QCOMPARE(toggles, 0);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().value<Link>(), expected);
}

// The share tool holds the store past the busy time-out: the save reports failure, sends nothing,
// and the typed entries stay for another try, which succeeds once the store is free.
void TestEditState::saveStoredCopyWhileTheStoreIsLockedKeepsTheEdit()
{
    const ArchiveLink copy = makeCopy(QStringLiteral("C"), QStringLiteral("7"));
    // A 200 ms busy time-out keeps the lock wait short.
    Fixture f({ copy }, std::chrono::milliseconds(200));
    f.loadIntoList({ makeLink(QStringLiteral("7"), true) });
    EditState &state = *f.editState;
    state.load(copy);
    state.setTitle(QStringLiteral("Better title"));

    // A second GroupStore on the same file stands for the share tool; saving inside its
    // transaction runs into the held lock.
    GroupStore shareTool(f.store->filePath());
    std::optional<bool> saved;
    shareTool.transaction([&] { saved = waitForTask(state.save()).value; });

    // The save reports false, and the form, the loaded copy, the stored record and the server are
    // all left as they were.
    QCOMPARE(saved, std::optional<bool>(false));
    QCOMPARE(state.title(), QStringLiteral("Better title"));
    QCOMPARE(state.currentArchiveLink(), copy);
    QCOMPARE(f.archiveState->archiveLinks(), QList<ArchiveLink> { copy });
    QVERIFY(f.updatesSent().isEmpty());

    // Once the transaction has ended, the same save succeeds: the title is stored and one update
    // goes to bookmark 7.
    QVERIFY(*waitForTask(state.save()).value);
    QCOMPARE(f.archiveState->archiveLinks().constFirst().title, QStringLiteral("Better title"));
    QCOMPARE(f.updatesSent().size(), 1);
}

void TestEditState::followsChangesMadeElsewhere_data()
{
    QTest::addColumn<bool>("byRefresh"); // else by a read mark made elsewhere
    QTest::newRow("marked read elsewhere") << false;
    QTest::newRow("changed on the server, then refreshed") << true;
}

// The bookmark changes while the editor is open: the fields the user left alone follow it, the
// typing stays, and the save changes only what the user changed.
void TestEditState::followsChangesMadeElsewhere()
{
    QFETCH(bool, byRefresh);

    Fixture f;
    const Link bookmark = makeLink(QStringLiteral("7"), true);
    f.loadIntoList({ bookmark, makeLink(QStringLiteral("8")) });
    EditState &state = *f.editState;
    int toggles = 0;
    state.setOnToggleUnread([&toggles](Link, bool) -> QCoro::Task<> {
        ++toggles;
        co_return;
    });
    state.load(bookmark);
    state.setTitle(QStringLiteral("Typed"));

    // latest is the bookmark as changed elsewhere: read in both cases, with a new description and
    // title only in the refresh case.
    Link latest = bookmark;
    latest.unread = false;
    if (byRefresh) {
        latest.description = QStringLiteral("Written elsewhere");
        latest.title = QStringLiteral("Renamed elsewhere");
        // The refresh path loads a new page with the changed bookmark, then clears the calls so
        // only the save's update is counted.
        f.client->queuePage({ latest, makeLink(QStringLiteral("8")) });
        QVERIFY(waitForTask(f.listState->loadSearch(ListType::all())).succeeded());
        f.client->clearCalls();
    } else {
        // The read-mark path changes only the unread flag in the list state.
        f.listState->applyUnread(bookmark.id, false);
    }

    // The state's current link follows the list, and so do the fields the user left alone (unread,
    // description); the typed title stays.
    QCOMPARE(state.currentLink(), std::optional<Link>(latest));
    QVERIFY(!state.unread());
    QCOMPARE(state.description(), *latest.description);
    QCOMPARE(state.title(), QStringLiteral("Typed"));

    QVERIFY(*waitForTask(state.save()).value);
    // The update is latest with only the typed title changed; no toggle runs, since the form's
    // unread already matches latest.
    Link expected = latest;
    expected.title = QStringLiteral("Typed");
    QCOMPARE(f.updatesSent(), QList<Link> { expected });
    QCOMPARE(toggles, 0);

    // An untouched form has nothing to write.
    state.load(makeLink(QStringLiteral("8")));
    QVERIFY(*waitForTask(state.save()).value);
    // The count stays at 1, so bookmark 8 was not updated.
    QCOMPARE(f.updatesSent().size(), 1);
}

// With a copy loaded, markReadAndClose passes it to the mark-as-read callback and closes the
// editor sidebar, clearing both presented records; with a bookmark loaded, it does nothing.
void TestEditState::markReadAndClose()
{
    const ArchiveLink copy = makeCopy(QStringLiteral("C"), QStringLiteral("7"));
    Fixture f;
    EditState &state = *f.editState;
    NavigationState &navigation = *f.navigationState;
    QList<ArchiveLink> marked;
    state.setOnMarkAsRead([&marked](ArchiveLink archiveLink) -> QCoro::Task<> {
        marked.append(archiveLink);
        co_return;
    });
    // The sidebar is opened with the copy presented, so the close can be seen afterwards.
    navigation.setShowLinkEditorSidebar(true);
    navigation.setPresentedEditArchiveLink(copy);

    // A bookmark loaded: nothing happens and the editor stays open.
    state.load(makeLink(QStringLiteral("7")));
    QVERIFY(waitForTask(state.markReadAndClose()).succeeded());
    QVERIFY(marked.isEmpty());
    // With a bookmark loaded, the sidebar stays open and the callback is never called.
    QVERIFY(navigation.showLinkEditorSidebar());

    state.load(copy);
    QVERIFY(waitForTask(state.markReadAndClose()).succeeded());
    QCOMPARE(marked, QList<ArchiveLink> { copy });
    QVERIFY(!navigation.showLinkEditorSidebar());
    QVERIFY(!navigation.presentedEditArchiveLink());
    QVERIFY(!navigation.presentedEditLink());
}

ORVEL_TEST_GUILESS_MAIN(TestEditState)

#include "tst_editstate.moc"
