/*
 * Tests AddState, the state behind the form for adding a bookmark: its fields and change signals,
 * the URL check that fills empty entries from a bookmark stored for that URL text, and save, which
 * creates or updates the bookmark through the client. Field, fieldNamed and allSignals let one
 * data-driven test set each field in turn and see that only its own signal fires, and only on real
 * changes. The FakeBookmarkClient can hold its answers until release() and can fail its calls, so
 * tests act while a check is still out. Save tests pass a ListState as collaborator, where
 * failures show and where a save waits for a busy list.
 */
#include "appstate/AddState.h"
#include "list/ListState.h"

#include "FakeBookmarkClient.h"
#include "TaskWait.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

using ChangeSignal = void (AddState::*)();

// One observed field: how to give it a value other than its initial one, how to put the initial
// value back, and the signal that must announce it.
struct Field {
    // Sets a value unlike the initial one; calling it twice in a row must announce only once.
    std::function<void(AddState &)> assignOther;
    // Puts back the value a fresh AddState starts with, as startsEmpty checks.
    std::function<void(AddState &)> assignInitial;
    // Compared with the entries of allSignals to find the spy that watches it.
    ChangeSignal signal;
};

// An unknown name gives an empty Field, whose null signal fails the QVERIFY in the test, so a
// misspelled data row cannot pass unnoticed.
Field fieldNamed(const QString &name)
{
    if (name == QLatin1String("urlString"))
        return { [](AddState &s) { s.setUrlString(QStringLiteral("https://example.org/a")); },
            [](AddState &s) { s.setUrlString(QString()); }, &AddState::urlStringChanged };
    if (name == QLatin1String("title"))
        return { [](AddState &s) { s.setTitle(QStringLiteral("A page")); }, [](AddState &s) { s.setTitle(QString()); },
            &AddState::titleChanged };
    if (name == QLatin1String("description"))
        return { [](AddState &s) { s.setDescription(QStringLiteral("About it")); },
            [](AddState &s) { s.setDescription(QString()); }, &AddState::descriptionChanged };
    if (name == QLatin1String("tagsString"))
        return { [](AddState &s) { s.setTagsString(QStringLiteral("qt linux")); },
            [](AddState &s) { s.setTagsString(QString()); }, &AddState::tagsStringChanged };
    if (name == QLatin1String("shouldArchive"))
        return { [](AddState &s) { s.setShouldArchive(true); }, [](AddState &s) { s.setShouldArchive(false); },
            &AddState::shouldArchiveChanged };
    if (name == QLatin1String("markAsUnread"))
        return { [](AddState &s) { s.setMarkAsUnread(true); }, [](AddState &s) { s.setMarkAsUnread(false); },
            &AddState::markAsUnreadChanged };
    if (name == QLatin1String("isLoadingMetadata"))
        return { [](AddState &s) { s.setIsLoadingMetadata(true); }, [](AddState &s) { s.setIsLoadingMetadata(false); },
            &AddState::isLoadingMetadataChanged };
    if (name == QLatin1String("isSaving"))
        return { [](AddState &s) { s.setIsSaving(true); }, [](AddState &s) { s.setIsSaving(false); },
            &AddState::isSavingChanged };
    // The reachability fields start as unknown, so checking and unreachable serve as the other
    // values.
    if (name == QLatin1String("linkdingReachability"))
        return { [](AddState &s) { s.setLinkdingReachability(ServiceReachability::checking); },
            [](AddState &s) { s.setLinkdingReachability(ServiceReachability::unknown); },
            &AddState::linkdingReachabilityChanged };
    if (name == QLatin1String("metadataReachability"))
        return { [](AddState &s) { s.setMetadataReachability(ServiceReachability::unreachable); },
            [](AddState &s) { s.setMetadataReachability(ServiceReachability::unknown); },
            &AddState::metadataReachabilityChanged };
    return {};
}

// Spies are made in this order, so a spy's index matches the signal's index here;
// onSaveCompleteChanged and knownLinkChanged are driven by no data row, so they must stay silent
// whatever field changes.
const ChangeSignal allSignals[] = {
    &AddState::urlStringChanged,
    &AddState::titleChanged,
    &AddState::descriptionChanged,
    &AddState::tagsStringChanged,
    &AddState::shouldArchiveChanged,
    &AddState::markAsUnreadChanged,
    &AddState::isLoadingMetadataChanged,
    &AddState::isSavingChanged,
    &AddState::onSaveCompleteChanged,
    &AddState::linkdingReachabilityChanged,
    &AddState::metadataReachabilityChanged,
    &AddState::knownLinkChanged,
};

// The URL text the fake client answers with the stored bookmark when a test sets it so.
const QString bookmarkedUrl = QStringLiteral("https://example.org/a");
// A fixed UTC time makes the creation time that makePostLink derives from it predictable.
const QDateTime noon(QDate(2026, 3, 14), QTime(12, 0, 0), Qt::UTC);

// Its values differ from every typed value, so the tests can tell filled entries from given ones:
// its tags join as "news Two-Words", and it is unread.
Link storedBookmark()
{
    Link link;
    link.id = QStringLiteral("7");
    link.url = bookmarkedUrl;
    link.title = QStringLiteral("Stored title");
    link.description = QStringLiteral("Stored description");
    link.tags = { QStringLiteral("news"), QStringLiteral("Two-Words") };
    link.isPrivate = true;
    link.created = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    link.unread = true;
    return link;
}

// What happens while the check is on its way.
enum class Meanwhile { nothing, typeTitle, changeUrl };

} // namespace

class TestAddState final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsEmpty()
    {
        // Built with no client; only the initial values are read.
        AddState state;
        QCOMPARE(state.urlString(), QString());
        QCOMPARE(state.title(), QString());
        QCOMPARE(state.description(), QString());
        QCOMPARE(state.tagsString(), QString());
        QCOMPARE(state.shouldArchive(), false);
        QCOMPARE(state.markAsUnread(), false);
        QCOMPARE(state.isLoadingMetadata(), false);
        QCOMPARE(state.isSaving(), false);
        QVERIFY(!state.onSaveComplete());
        QCOMPARE(state.linkdingReachability(), ServiceReachability::unknown);
        QCOMPARE(state.metadataReachability(), ServiceReachability::unknown);
    }

    void announcesOnlyRealChangesOfItsOwnField_data()
    {
        // One row for each field that fieldNamed knows.
        QTest::addColumn<QString>("field");
        for (const char *name : { "urlString", "title", "description", "tagsString", "shouldArchive", "markAsUnread",
                 "isLoadingMetadata", "isSaving", "linkdingReachability", "metadataReachability" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void announcesOnlyRealChangesOfItsOwnField()
    {
        QFETCH(QString, field);
        const Field f = fieldNamed(field);
        QVERIFY(f.signal);

        AddState state;
        // One spy for each entry of allSignals, at the same index.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (ChangeSignal signal : allSignals)
            spies.push_back(std::make_unique<QSignalSpy>(&state, signal));
        // Gives -1 for a signal that is not in allSignals, which would fail every comparison
        // below.
        const auto countOf = [&](ChangeSignal signal) -> qsizetype {
            for (size_t i = 0; i < std::size(allSignals); ++i) {
                if (allSignals[i] == signal)
                    return spies[i]->count();
            }
            return -1;
        };
        const auto othersSilent = [&] {
            for (size_t i = 0; i < std::size(allSignals); ++i) {
                if (allSignals[i] != f.signal && spies[i]->count() != 0)
                    return false;
            }
            return true;
        };

        // Setting the value the field already has stays silent (0); a new value announces (1); the
        // same value again stays silent (1); going back announces (2).
        f.assignInitial(state);
        QCOMPARE(countOf(f.signal), 0);
        f.assignOther(state);
        QCOMPARE(countOf(f.signal), 1);
        f.assignOther(state);
        QCOMPARE(countOf(f.signal), 1);
        f.assignInitial(state);
        QCOMPARE(countOf(f.signal), 2);
        QVERIFY(othersSilent());
    }

    void holdsTheLastValueAssigned()
    {
        AddState state;
        state.setUrlString(QStringLiteral("https://example.org/"));
        state.setTagsString(QStringLiteral("a b"));
        state.setMarkAsUnread(true);
        // Two assignments in a row keep the second; metadataReachability, never set, stays
        // unknown.
        state.setLinkdingReachability(ServiceReachability::checking);
        state.setLinkdingReachability(ServiceReachability::reachable);
        QCOMPARE(state.urlString(), QStringLiteral("https://example.org/"));
        QCOMPARE(state.tagsString(), QStringLiteral("a b"));
        QCOMPARE(state.markAsUnread(), true);
        QCOMPARE(state.linkdingReachability(), ServiceReachability::reachable);
        QCOMPARE(state.metadataReachability(), ServiceReachability::unknown);
    }

    void checkFillsWhatNothingElseFilled_data()
    {
        QTest::addColumn<bool>("bookmarked");
        QTest::addColumn<bool>("failing");
        // Meanwhile is passed as an int and cast back in the test.
        QTest::addColumn<int>("meanwhile");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("tagsString");
        const QString stored = QStringLiteral("Stored title");
        const QString storedTags = QStringLiteral("news Two-Words");
        QTest::newRow("bookmarked") << true << false << int(Meanwhile::nothing) << true << stored << storedTags;
        QTest::newRow("typed title wins")
            << true << false << int(Meanwhile::typeTitle) << true << QStringLiteral("Typed") << storedTags;
        // The URL changes while the check is out, so the answer for the old text is dropped: no
        // known link and nothing filled.
        QTest::newRow("late answer for an old URL")
            << true << false << int(Meanwhile::changeUrl) << false << QString() << QString();
        QTest::newRow("not bookmarked") << false << false << int(Meanwhile::nothing) << false << QString() << QString();
        // A failed check fills nothing, even for a bookmarked URL.
        QTest::newRow("failed check") << true << true << int(Meanwhile::nothing) << false << QString() << QString();
    }

    // The check runs while the entries stay writable, and never overwrites what is there.
    void checkFillsWhatNothingElseFilled()
    {
        QFETCH(bool, bookmarked);
        QFETCH(bool, failing);
        QFETCH(int, meanwhile);
        QFETCH(bool, known);
        QFETCH(QString, title);
        QFETCH(QString, tagsString);

        auto client = std::make_shared<FakeBookmarkClient>();
        if (bookmarked)
            client->setCheckedLink(bookmarkedUrl, storedBookmark());
        client->setFailing(failing);
        // Holding keeps the check's answer back until release() below, so the test can type or
        // change the URL while it is out.
        client->setHolding(true);
        AddState state(client);
        state.setUrlString(bookmarkedUrl);
        // The description is given before the check, so the stored description must not replace
        // it.
        state.setDescription(QStringLiteral("Shared description"));

        QCoro::Task<> check = state.checkUrl();
        // checkUrl sends its request at once, with the URL text as it stands.
        QCOMPARE(client->callCount(FakeBookmarkClient::Operation::checkLink), 1);
        QCOMPARE(client->calls().constLast().urlText, std::optional<QString>(bookmarkedUrl));
        if (Meanwhile(meanwhile) == Meanwhile::typeTitle)
            state.setTitle(QStringLiteral("Typed"));
        if (Meanwhile(meanwhile) == Meanwhile::changeUrl)
            state.setUrlString(QStringLiteral("https://example.org/b"));
        client->release();
        QVERIFY(orvel::test::waitForTask(std::move(check)).succeeded());

        // A known link is kept only when the check succeeded and answered for the current text.
        QCOMPARE(state.knownLink(), known ? std::optional<Link>(storedBookmark()) : std::nullopt);
        QCOMPARE(state.title(), title);
        QCOMPARE(state.description(), QStringLiteral("Shared description"));
        QCOMPARE(state.tagsString(), tagsString);
        // The stored bookmark is unread, and the user did not choose.
        QCOMPARE(state.markAsUnread(), known);

        // The same text is asked once, unless its check failed.
        client->setHolding(false);
        // Without holding, this second check answers without a release.
        QVERIFY(orvel::test::waitForTask(state.checkUrl()).succeeded());
        // For example, "failed check" asks again (2 calls), and so does "late answer", whose
        // current text is new, while "bookmarked" reuses its earlier answer (1 call).
        const bool askedAgain = failing || Meanwhile(meanwhile) == Meanwhile::changeUrl;
        QCOMPARE(client->callCount(FakeBookmarkClient::Operation::checkLink), askedAgain ? 2 : 1);
        // A known bookmark belongs to its URL text only.
        state.setUrlString(QStringLiteral("https://example.org/c"));
        QCOMPARE(state.knownLink(), std::nullopt);
    }

    // After a failed save the known bookmark is asked for again; only an answer changes it.
    void checkAgainFollowsOnlyAnAnswer()
    {
        auto client = std::make_shared<FakeBookmarkClient>();
        client->setCheckedLink(bookmarkedUrl, storedBookmark());
        AddState state(client);
        state.setUrlString(bookmarkedUrl);
        // The first check finds the stored bookmark.
        QVERIFY(orvel::test::waitForTask(state.checkUrl()).succeeded());
        QVERIFY(state.knownLink());

        // A failing second check is no answer, so the known link stays as it was.
        client->setFailing(true);
        QVERIFY(orvel::test::waitForTask(state.checkUrlAgain()).succeeded());
        QCOMPARE(state.knownLink(), std::optional<Link>(storedBookmark()));

        client->setFailing(false);
        // Now the fake reports the URL as not bookmarked; this successful answer clears the known
        // link.
        client->setCheckedLink(bookmarkedUrl, std::nullopt);
        QVERIFY(orvel::test::waitForTask(state.checkUrlAgain()).succeeded());
        QCOMPARE(state.knownLink(), std::nullopt);
        // Three calls: the first check and both checkUrlAgain calls, so checkUrlAgain asks even
        // for text that already had an answer.
        QCOMPARE(client->callCount(FakeBookmarkClient::Operation::checkLink), 3);
        // The title filled by the first check stays after the known link is cleared.
        QCOMPARE(state.title(), QStringLiteral("Stored title"));
    }

    void foundValuesLeaveWithTheirUrl_data()
    {
        QTest::addColumn<QString>("given"); // the entry the user typed or the host handed over
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("tagsString");
        QTest::addColumn<bool>("unread");
        // Only the "unread" value of given changes the steps; the other rows differ in which of
        // title, description and tags is not empty.
        QTest::newRow("nothing given") << QString() << QString() << QString() << QString() << false;
        QTest::newRow("title typed") << QStringLiteral("title") << QStringLiteral("Typed") << QString() << QString()
                                     << false;
        QTest::newRow("description handed over")
            << QStringLiteral("description") << QString() << QStringLiteral("Shared") << QString() << false;
        QTest::newRow("tags typed") << QStringLiteral("tags") << QString() << QString() << QStringLiteral("mine")
                                    << false;
        // Ticked off and on again: chosen, though the stored bookmark is unread too.
        QTest::newRow("unread chosen") << QStringLiteral("unread") << QString() << QString() << QString() << true;
    }

    // The stored values of a bookmarked URL belong to that URL text: another text takes them out of
    // the entries, keeps what was given, and saves as a fresh form would. Its own check then fills
    // the entries anew, and so does the first text's when it comes back.
    void foundValuesLeaveWithTheirUrl()
    {
        QFETCH(QString, given);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, tagsString);
        QFETCH(bool, unread);

        const QString otherUrl = QStringLiteral("https://example.org/b");
        auto client = std::make_shared<FakeBookmarkClient>();
        client->setCheckedLink(bookmarkedUrl, storedBookmark());
        ListState lists(client);
        // With a ListState as collaborator, the save below goes through the list.
        AddState state(client, AddState::Collaborators { .listState = &lists });
        state.setUrlString(bookmarkedUrl);
        state.setTitle(title);
        state.setDescription(description);
        state.setTagsString(tagsString);
        if (given == QLatin1String("unread")) {
            state.setMarkAsUnread(!unread);
            state.setMarkAsUnread(unread);
        }
        QVERIFY(orvel::test::waitForTask(state.checkUrl()).succeeded());
        QVERIFY(state.knownLink());
        // The stored tags fill the entry only when none were typed.
        QCOMPARE(state.tagsString(), tagsString.isEmpty() ? QStringLiteral("news Two-Words") : tagsString);

        QSignalSpy titleChanges(&state, &AddState::titleChanged);
        // Another URL text takes the filled values out and leaves the given ones: an empty title
        // filled with "Stored title" goes back to empty with one titleChanged, while a typed title
        // never changes and announces nothing.
        state.setUrlString(otherUrl);
        QCOMPARE(state.knownLink(), std::nullopt);
        QCOMPARE(state.title(), title);
        QCOMPARE(state.description(), description);
        QCOMPARE(state.tagsString(), tagsString);
        QCOMPARE(state.markAsUnread(), unread);
        QCOMPARE(titleChanges.count(), title.isEmpty() ? 1 : 0);

        // Back to the bookmarked text: its check fills what was not given, as the first time.
        state.setUrlString(bookmarkedUrl);
        QVERIFY(orvel::test::waitForTask(state.checkUrl()).succeeded());
        QCOMPARE(state.title(), title.isEmpty() ? QStringLiteral("Stored title") : title);
        QCOMPARE(state.description(), description.isEmpty() ? QStringLiteral("Stored description") : description);
        // True in every row: either taken from the stored bookmark or chosen by the user in the
        // "unread chosen" row.
        QCOMPARE(state.markAsUnread(), true);

        QSignalSpy saved(&state, &AddState::saved);
        // Saving under the other text creates a new bookmark, as a fresh form would, rather than
        // updating the stored one.
        state.setUrlString(otherUrl);
        state.save();
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(client->callCount(FakeBookmarkClient::Operation::checkLink), 3);
        QCOMPARE(client->calls().constLast().operation, FakeBookmarkClient::Operation::createLink);
        const PostLink sent = *client->calls().constLast().postLink;
        QCOMPARE(sent.url, otherUrl);
        QCOMPARE(sent.title, std::optional<QString>(title));
        QCOMPARE(sent.description, std::optional<QString>(description));
        // The typed tags "mine" contain no space, so they are sent as a single tag; no tags typed
        // sends an empty list.
        QCOMPARE(sent.tags, tagsString.isEmpty() ? QStringList() : QStringList { tagsString });
        // Unread is sent as given: false unless the user chose it.
        QCOMPARE(sent.unread, unread);
    }

    void saveWaitsForTheCheck_data()
    {
        QTest::addColumn<bool>("bookmarked");
        QTest::addColumn<bool>("checkFails");
        QTest::addColumn<QString>("typedTitle");
        QTest::addColumn<bool>("chosenUnread"); // the user ticked "Mark as Unread" off and on again
        QTest::addColumn<QString>("sentTitle"); // empty: nothing is sent
        QTest::addColumn<bool>("sentUnread");
        // Nothing typed: the stored title and the stored unread value are sent.
        QTest::newRow("bookmarked, title left empty")
            << true << false << QString() << false << QStringLiteral("Stored title") << true;
        // Ticked on and off, the user's false wins over the stored bookmark's unread.
        QTest::newRow("bookmarked, title typed, unread chosen")
            << true << false << QStringLiteral("Typed") << true << QStringLiteral("Typed") << false;
        QTest::newRow("not bookmarked") << false << false << QStringLiteral("Typed") << false << QStringLiteral("Typed")
                                        << false;
        QTest::newRow("check fails") << true << true << QStringLiteral("Typed") << false << QString() << false;
    }

    // Add pressed while the URL's check is on its way: a create would make the server empty the
    // stored bookmark's notes, sharing and tags, so the save waits for that check (no second one)
    // and updates the bookmark it finds. A failed check fails the save and keeps the entries.
    void saveWaitsForTheCheck()
    {
        QFETCH(bool, bookmarked);
        QFETCH(bool, checkFails);
        QFETCH(QString, typedTitle);
        QFETCH(bool, chosenUnread);
        QFETCH(QString, sentTitle);
        QFETCH(bool, sentUnread);

        auto client = std::make_shared<FakeBookmarkClient>();
        if (bookmarked)
            client->setCheckedLink(bookmarkedUrl, storedBookmark());
        ListState lists(client);
        AddState state(client, AddState::Collaborators { .listState = &lists });
        // The leading spaces stay in the entry (checked on failure) while the check's request
        // carries the text without them.
        state.setUrlString(QStringLiteral("  ") + bookmarkedUrl);
        state.setTitle(typedTitle);
        if (chosenUnread) {
            state.setMarkAsUnread(true);
            state.setMarkAsUnread(false);
        }
        QSignalSpy saved(&state, &AddState::saved);

        client->setFailing(checkFails);
        client->setHolding(true);
        state.checkUrl();
        state.save();
        // With the check held, save has started but Add is disabled, and the check is still out.
        QVERIFY(state.isSaving());
        QVERIFY(!state.isAddEnabled());
        QVERIFY(state.isCheckingUrl());
        // Failing is turned off before the release, yet the "check fails" row still fails, so the
        // held check keeps the failure it was sent with while any later call would succeed.
        client->setFailing(false);
        client->setHolding(false);
        client->release();
        QTRY_VERIFY(!state.isCheckingUrl());

        if (sentTitle.isEmpty()) {
            QTRY_VERIFY(!state.isSaving());
            // The failure shows on the ListState with the fake's message; nothing is saved and the
            // entries stay as they were typed.
            QVERIFY(lists.showLoadingError());
            QCOMPARE(lists.loadingErrorDetail(),
                QStringLiteral("Nothing was saved: the server could not say whether this URL is bookmarked "
                               "already.\nConnection refused (fake)"));
            QCOMPARE(saved.count(), 0);
            QCOMPARE(state.urlString(), QStringLiteral("  ") + bookmarkedUrl);
            QCOMPARE(state.title(), typedTitle);
        } else {
            QTRY_COMPARE(saved.count(), 1);
        }
        // A single check in every row: the save waited for the pending one and asked nothing more.
        QCOMPARE(client->callCount(FakeBookmarkClient::Operation::checkLink), 1);
        QCOMPARE(client->calls().constFirst().urlText, std::optional<QString>(bookmarkedUrl));
        // A create happens only when the URL was not bookmarked, an update only when it was, and
        // neither when the check failed.
        QCOMPARE(client->callCount(FakeBookmarkClient::Operation::createLink), !sentTitle.isEmpty() && !bookmarked);
        QCOMPARE(client->callCount(FakeBookmarkClient::Operation::updateLink), !sentTitle.isEmpty() && bookmarked);
        if (sentTitle.isEmpty())
            return;
        const FakeBookmarkClient::Call sent = client->calls().constLast();
        if (bookmarked) {
            // The update keeps the stored id and tags and sends the typed title, or the stored one
            // when none was typed.
            QCOMPARE(sent.link->id, storedBookmark().id);
            QCOMPARE(sent.link->title, std::optional<QString>(sentTitle));
            QCOMPARE(sent.link->tags, storedBookmark().tags);
            QCOMPARE(sent.link->unread, sentUnread);
        } else {
            QCOMPARE(sent.postLink->url, bookmarkedUrl);
            QCOMPARE(sent.postLink->title, std::optional<QString>(sentTitle));
        }
    }

    // Add pressed while another list operation runs: the bookmark is created once that one has
    // ended, and nothing is shown as failed.
    void saveWhileTheListIsBusyIsCarriedOut()
    {
        auto client = std::make_shared<FakeBookmarkClient>();
        ListState lists(client);
        AddState state(client, AddState::Collaborators { .listState = &lists });
        state.setUrlString(bookmarkedUrl);
        state.setTitle(QStringLiteral("Typed"));
        QSignalSpy saved(&state, &AddState::saved);
        state.checkUrl();
        // The check ends first; with no stored bookmark set, the save later creates.
        QTRY_VERIFY(!state.isCheckingUrl());

        // Holding keeps the list's search loading, so the save is made while the list is busy.
        client->setHolding(true);
        lists.loadSearch(ListType::all());
        QVERIFY(lists.isLoading());
        state.save();
        QVERIFY(state.isSaving());
        // No create is sent while the list operation is still running.
        QCOMPARE(client->callCount(FakeBookmarkClient::Operation::createLink), 0);
        client->setHolding(false);
        client->release();

        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(client->callCount(FakeBookmarkClient::Operation::createLink), 1);
        // Waiting for the list is not shown as an error; after the save the title entry is empty
        // again.
        QVERIFY(!lists.showLoadingError());
        QVERIFY(!state.isSaving());
        QVERIFY(state.title().isEmpty());
    }

    void postLink_data()
    {
        QTest::addColumn<QString>("tagsString");
        QTest::addColumn<QStringList>("tags");

        QTest::newRow("two words") << QStringLiteral("news blog")
                                   << QStringList { QStringLiteral("news"), QStringLiteral("blog") };
        // Splitting on spaces drops the empty parts, so "news  blog" gives two names and no empty
        // one.
        QTest::newRow("two spaces make no empty name")
            << QStringLiteral("news  blog") << QStringList { QStringLiteral("news"), QStringLiteral("blog") };
        QTest::newRow("trailing space makes no empty name")
            << QStringLiteral("news ") << QStringList { QStringLiteral("news") };
        QTest::newRow("empty text is no tag") << QString() << QStringList {};
    }

    void postLink()
    {
        QFETCH(QString, tagsString);
        QFETCH(QStringList, tags);

        // The arguments are URL, title, description, tags text, the unread flag (true here) and
        // the current time.
        const PostLink link = AddState::makePostLink(
            QStringLiteral("https://example.org"), QString(), QString(), tagsString, true, noon);
        QCOMPARE(link.tags, tags);
        // The creation time is ten seconds before the given time: 12:00:00 gives 11:59:50.
        QCOMPARE(link.created, noon.addSecs(-10));
        // An empty title and description are sent as present empty strings, not left absent.
        QCOMPARE(link.title, std::optional<QString>(QString()));
        QCOMPARE(link.description, std::optional<QString>(QString()));
        QVERIFY(!link.isPrivate);
        QVERIFY(link.unread);
    }

    void everySaveCompleteAssignmentAnnounces()
    {
        AddState state;
        QSignalSpy spy(&state, &AddState::onSaveCompleteChanged);

        // Even assigning an empty callback over an empty one announces.
        state.setOnSaveComplete({});
        QCOMPARE(spy.count(), 1);

        int runs = 0;
        const auto callback = [&runs] { ++runs; };
        state.setOnSaveComplete(callback);
        // std::function values cannot be compared for equality, so assigning the same callback
        // twice announces twice, three signals in all.
        state.setOnSaveComplete(callback);
        QCOMPARE(spy.count(), 3);

        QVERIFY(state.onSaveComplete());
        // The stored callable is the one given: calling it once counts one run.
        state.onSaveComplete()();
        QCOMPARE(runs, 1);

        state.setOnSaveComplete({});
        QCOMPARE(spy.count(), 4);
        QVERIFY(!state.onSaveComplete());
    }
};

// The .moc include after it supplies the meta-object code for the Q_OBJECT class defined in this
// file.
ORVEL_TEST_GUILESS_MAIN(TestAddState)
#include "tst_addstate.moc"
