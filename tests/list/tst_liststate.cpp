/*
 * Tests ListState against FakeBookmarkClient, with a page size of 3. The tests cover loading and
 * paging each ListType, keeping search text, and the isLoading flag: searches and next pages are
 * refused while it is set, and adds, updates and deletes are queued behind it. They also cover
 * merged read-agains, the order in which the error flags are set, and how add, update and delete
 * rewrite every loaded list. Each slot starts from a new client and state made in init(). The
 * helpers load() and start() drive the state through waitForTask, which runs a QCoro task and
 * reports whether it finished, whether it succeeded and its value. The fake's holding switch keeps
 * requests open so a test can act while an operation is in flight; release() then lets them
 * answer.
 */
#include "FakeBookmarkClient.h"
#include "Records.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "list/ListState.h"
#include "model/OrvelError.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using orvel::test::idsOf;
using orvel::test::waitForTask;
using Operation = FakeBookmarkClient::Operation;

namespace {

// Builds the shared test record for the id and overwrites only tags and unread, so tests can
// compare whole Link values with what the state holds.
Link makeLink(const QString &id, const QStringList &tags = {}, bool unread = false)
{
    Link link = orvel::test::bookmarkRecord(id);
    link.tags = tags;
    link.unread = unread;
    return link;
}
// Ids are the prefix plus the index: makeLinks(3) gives l0, l1, l2 and makeLinks(2, "r") gives r0,
// r1. The idsOf comparisons below rely on these exact ids.
QList<Link> makeLinks(int count, const QString &prefix = QStringLiteral("l"))
{
    QList<Link> links;
    for (int i = 0; i < count; ++i)
        links.append(makeLink(prefix + QString::number(i)));
    return links;
}

// Every call gives the same url and title; addInsertsIntoLoadedMatchingLists compares the added
// bookmark's url with makePost({}).url, which holds only because the url is fixed here.
PostLink makePost(const QStringList &tags, bool unread = false)
{
    PostLink post;
    post.url = QStringLiteral("https://example.org/new");
    post.title = QStringLiteral("New");
    post.tags = tags;
    // Given in UTC, so the value does not shift with the local time zone of the machine running
    // the tests.
    post.created = QDateTime(QDate(2024, 3, 2), QTime(9, 0), Qt::UTC);
    post.unread = unread;
    return post;
}

// news carries a count and tech none; addInsertsIntoLoadedMatchingLists shows that a tag-scoped
// list with the same name and another count (99) receives an added bookmark, while a list with
// count 7 that was never loaded stays empty.
const Tag news { QStringLiteral("news"), 3 };
const Tag tech { QStringLiteral("tech"), std::nullopt };

// The operations start() can launch, used as a data column; changeSearchTextEmpty reloads because
// an empty text triggers a load (see changeSearchText_data).
enum class Op { loadSearch, loadMore, changeSearchTextEmpty, deleteLink, update, add };

}

// Needed so QTest::addColumn<Op> and QFETCH(Op, ...) can store the enum in a QVariant.
Q_DECLARE_METATYPE(Op)

class TestListState : public QObject
{
    Q_OBJECT

private:
    // Shared with the state, which takes it in its constructor; the tests steer the fake (pages,
    // holding, failing) while the state uses it.
    std::shared_ptr<FakeBookmarkClient> m_client;
    // Held by unique_ptr so operationOutlivingStateIsHarmless can destroy the state while one of
    // its operations is still held.
    std::unique_ptr<ListState> m_state;

    // Runs a fresh loadSearch on a queued page and checks that the list then holds exactly that
    // page, replacing what it held before. A failing QVERIFY or QCOMPARE returns only from this
    // helper, so the calling slot carries on after reporting it.
    void load(const ListType &type, const QList<Link> &page)
    {
        // Queued before the load starts, because the request reaches the fake as the task starts:
        // in loadKeepsSearchTextTypedMeanwhile the call is already recorded straight after
        // loadSearch returns.
        m_client->queuePage(page);
        QVERIFY(waitForTask(m_state->loadSearch(type)).succeeded());
        QCOMPARE(m_state->links(type), page);
    }

    // Runs op against the list type all, whose last bookmark is lastLink.
    QCoro::Task<> start(Op op, const Link &lastLink)
    {
        // Each case returns a task the caller can hold, await or start while another is held.
        // deleteLink and update yield an Outcome, so they are wrapped to give the plain
        // QCoro::Task<> the callers treat alike.
        switch (op) {
        case Op::loadSearch:
            return m_state->loadSearch(ListType::all());
        case Op::loadMore:
            return m_state->loadMoreIfNeeded(ListType::all(), lastLink);
        case Op::changeSearchTextEmpty:
            return m_state->changeSearchText(QString(), ListType::all());
        case Op::deleteLink:
            // The lambdas capture nothing and take the state and the link as parameters. Coroutine
            // parameters are copied into the coroutine frame, whereas captures would live in the
            // temporary lambda object, which is destroyed once start() returns while the task may
            // still be suspended.
            return [](ListState *state, Link link) -> QCoro::Task<> { co_await state->deleteLink(std::move(link)); }(
                                                       m_state.get(), lastLink);
        case Op::update:
            return [](ListState *state, Link link) -> QCoro::Task<> { co_await state->update(std::move(link)); }(
                                                       m_state.get(), lastLink);
        case Op::add:
            // An untagged post, so the add matches only the lists that take every bookmark.
            return [](ListState *state) -> QCoro::Task<> { co_await state->add(makePost({})); }(m_state.get());
        }
        // Every enumerator returns above; this tells the compiler that control cannot fall off the
        // end of a function that returns a task.
        Q_UNREACHABLE();
    }

private Q_SLOTS:
    void init()
    {
        // With a page size of 3, a page of exactly three rows counts as possibly followed by more
        // (canLoadMoreAtPageSize). The counts in the data rows below are chosen around this
        // number.
        m_client = std::make_shared<FakeBookmarkClient>();
        m_client->setPageSize(3);
        // A new state for every slot; busyOperationSendsNothing also calls init() itself to start
        // each round from scratch.
        m_state = std::make_unique<ListState>(m_client);
    }

    void cleanup()
    {
        m_state.reset();
        m_client.reset();
    }

    // A list type never loaded reads as empty defaults: no rows, no text, nothing more to load,
    // not loaded, and no bookmark findable by id.
    void unknownListReadsEmpty()
    {
        const ListType type = ListType::tagScoped(news);
        QCOMPARE(m_state->links(type), QList<Link> {});
        QCOMPARE(m_state->searchText(type), QString());
        QVERIFY(!m_state->canLoadMore(type));
        QVERIFY(!m_state->didLoad(type));
        QVERIFY(!m_state->link(QStringLiteral("1")));

        // A search text for a list never loaded is not kept.
        m_state->setSearchText(QStringLiteral("kept?"), type);
        QCOMPARE(m_state->searchText(type), QString());
    }

    void loadSearchSendsScopeAndSearchText_data()
    {
        // The tags column is what the fake must receive as the request's tag filter for each list
        // type.
        QTest::addColumn<ListType>("type");
        QTest::addColumn<QStringList>("tags");
        QTest::newRow("all") << ListType::all() << QStringList {};
        // A tag-scoped list sends its tag's name; the tags list sends its selected tag, and sends
        // no tag when none is selected.
        QTest::newRow("tagScoped") << ListType::tagScoped(news) << QStringList { news.name };
        QTest::newRow("tags with selection") << ListType::tags(tech) << QStringList { tech.name };
        QTest::newRow("tags without selection") << ListType::tags() << QStringList {};
    }

    void loadSearchSendsScopeAndSearchText()
    {
        QFETCH(ListType, type);
        QFETCH(QStringList, tags);

        load(type, makeLinks(2));
        // constLast() is the request of the load that load() just made.
        QCOMPARE(m_client->calls().constLast().tags, tags);
        // Always a present text, "" when the list has none.
        QCOMPARE(m_client->calls().constLast().searchText, std::optional<QString>(QString()));
        QVERIFY(m_state->didLoad(type));

        // setSearchText only stores the text for a list that has an entry; the next loadSearch
        // sends it, and the stored text is still there afterwards.
        m_state->setSearchText(QStringLiteral("web view"), type);
        load(type, makeLinks(1, QStringLiteral("m")));
        QCOMPARE(m_client->calls().constLast().searchText, std::optional<QString>(QStringLiteral("web view")));
        QCOMPARE(m_state->searchText(type), QStringLiteral("web view"));
    }

    void canLoadMoreAtPageSize_data()
    {
        QTest::addColumn<int>("pageLength");
        QTest::addColumn<bool>("canLoadMore");
        // The fake returns as many rows as queued, whatever the page size. Only a page of exactly
        // 3 rows leaves canLoadMore true: 2 is short, and 4, longer than a page, is judged as no
        // more to come.
        QTest::newRow("one short") << 2 << false;
        QTest::newRow("exactly page size") << 3 << true;
        QTest::newRow("one over") << 4 << false;
    }

    void canLoadMoreAtPageSize()
    {
        QFETCH(int, pageLength);
        QFETCH(bool, canLoadMore);

        load(ListType::all(), makeLinks(pageLength));
        QCOMPARE(m_state->canLoadMore(ListType::all()), canLoadMore);

        // The next page is judged the same way.
        m_client->queuePage(makeLinks(3, QStringLiteral("a")));
        m_client->queuePage(makeLinks(pageLength, QStringLiteral("b")));
        QVERIFY(waitForTask(m_state->loadSearch(ListType::all())).succeeded());
        // Passing the list's own last row is what makes loadMoreIfNeeded ask for the next page.
        QVERIFY(waitForTask(m_state->loadMoreIfNeeded(ListType::all(), m_state->links(ListType::all()).constLast()))
                    .succeeded());
        QCOMPARE(m_state->links(ListType::all()).size(), 3 + pageLength);
        QCOMPARE(m_state->canLoadMore(ListType::all()), canLoadMore);
    }

    void loadMoreOnlyAtLastRow_data()
    {
        // The data row decides how many rows the list holds before the call (-1: never loaded),
        // which id the passed link has, whether its other fields differ from the loaded row, and
        // whether a request is expected.
        QTest::addColumn<int>("loaded"); // -1: the list was never loaded
        QTest::addColumn<QString>("linkId");
        QTest::addColumn<bool>("changeOtherFields");
        QTest::addColumn<bool>("requests");
        // Only the id is compared with the last row: a link whose title and unread flag differ
        // still counts as the last row.
        QTest::newRow("last row") << 2 << QStringLiteral("l1") << false << true;
        QTest::newRow("last id, other fields differ") << 2 << QStringLiteral("l1") << true << true;
        QTest::newRow("not the last row") << 2 << QStringLiteral("l0") << false << false;
        QTest::newRow("id in no list") << 2 << QStringLiteral("x") << false << false;
        // With no rows, or no entry at all, no link can be the last row, so no request is made.
        QTest::newRow("empty list") << 0 << QStringLiteral("l0") << false << false;
        QTest::newRow("never loaded") << -1 << QStringLiteral("l0") << false << false;
    }

    void loadMoreOnlyAtLastRow()
    {
        QFETCH(int, loaded);
        QFETCH(QString, linkId);
        QFETCH(bool, changeOtherFields);
        QFETCH(bool, requests);

        // A tag-scoped list with a search text, so the load-more request can be checked for both
        // the tag and the text.
        const ListType type = ListType::tagScoped(news);
        if (loaded >= 0) {
            // A non-empty text is only stored (changeSearchText), but storing it through
            // changeSearchText creates the list's entry, so the following load sends "q".
            QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("q"), type)).succeeded());
            load(type, makeLinks(loaded)); // short page: canLoadMore false, yet a request is made
        }
        Link link = makeLink(linkId);
        if (changeOtherFields) {
            link.title = QStringLiteral("changed");
            link.unread = true;
        }
        // The next page repeats l1 on purpose, to show that rows are appended as received and not
        // merged by id.
        const QList<Link> next = { makeLink(QStringLiteral("l1")), makeLink(QStringLiteral("n")) };
        m_client->queuePage(next);
        // Clears the calls so the assertions below see only what loadMoreIfNeeded sent.
        m_client->clearCalls();

        QVERIFY(waitForTask(m_state->loadMoreIfNeeded(type, link)).succeeded());

        QCOMPARE(m_client->calls().size(), requests ? 1 : 0);
        // isLoading is cleared again whether or not a request was made.
        QVERIFY(!m_state->isLoading());
        if (!requests)
            return;
        const FakeBookmarkClient::Call call = m_client->calls().constFirst();
        QCOMPARE(call.operation, Operation::loadMoreLinks);
        // The offset is the number of rows already held: two loaded rows give offset 2.
        QCOMPARE(call.offset, qint64(loaded));
        QCOMPARE(call.tags, QStringList { news.name });
        QCOMPARE(call.searchText, std::optional<QString>(QStringLiteral("q")));
        // Appended as received, a repeated bookmark included.
        QCOMPARE(idsOf(m_state->links(type)),
            (QStringList { QStringLiteral("l0"), QStringLiteral("l1"), QStringLiteral("l1"), QStringLiteral("n") }));
    }

    // A search or a next page asked for while an operation the user asked for runs; a change then
    // waits instead (changesAskedWhileBusyRunInTurn).
    void busyOperationSendsNothing_data()
    {
        // The operations that are refused while another runs; adds, updates and deletes are queued
        // instead.
        QTest::addColumn<Op>("op");
        QTest::newRow("loadSearch") << Op::loadSearch;
        QTest::newRow("loadMoreIfNeeded") << Op::loadMore;
        QTest::newRow("changeSearchText empty") << Op::changeSearchTextEmpty;
    }

    void busyOperationSendsNothing()
    {
        QFETCH(Op, op);

        // Three rows, a full page, so the last row can trigger a load-more.
        load(ListType::all(), makeLinks(3));
        const QList<Link> before = m_state->links(ListType::all());
        const Link last = before.constLast();

        // Each kind of operation holds the flag in turn, so every pair is covered.
        for (Op running : { Op::loadSearch, Op::deleteLink, Op::add }) {
            // Holding keeps the running operation's request open, so isLoading stays set while op
            // is tried.
            m_client->setHolding(true);
            // Queued for the running operation, in case it is a load that asks for a page.
            m_client->queuePage(before);
            QCoro::Task<> held = start(running, last);
            QVERIFY(m_state->isLoading());
            const qsizetype callsBefore = m_client->calls().size();

            // A zero timeout: a refused operation has to complete without waiting on the event
            // loop.
            const auto outcome = waitForTask(start(op, last), std::chrono::milliseconds(0));
            QVERIFY2(outcome.finished, "a refused operation must return at once");
            QCOMPARE(m_client->calls().size(), callsBefore);
            QVERIFY(m_state->isLoading());

            m_client->setHolding(false);
            m_client->release();
            // The held operation still completes normally once released, and leaves no error
            // behind.
            QVERIFY(waitForTask(std::move(held)).succeeded());
            QVERIFY(!m_state->isLoading());
            QVERIFY(!m_state->showLoadingError());
            // A new client and state, loaded again, so the next round starts just as the first one
            // did.
            init();
            load(ListType::all(), before);
        }
    }

    void changesAskedWhileBusyRunInTurn_data()
    {
        QTest::addColumn<int>("running"); // 0: a search, 1: a delete, 2: an add, 3: a read again
        QTest::newRow("while a search loads") << 0;
        QTest::newRow("while a delete runs") << 1;
        QTest::newRow("while an add runs") << 2;
        QTest::newRow("while the lists are read again") << 3;
    }

    // An add, an update and a delete asked for while another operation runs are neither refused
    // nor dropped: each waits for the ones before it and is then sent and done, in the order
    // asked, with isLoading held throughout, so that nothing slips in between.
    void changesAskedWhileBusyRunInTurn()
    {
        QFETCH(int, running);
        const ListType all = ListType::all();
        // The searched list gives the read-again case (running 3) a list to read again, since
        // readAgain reads searched lists (readMarkReadsSearchedListsAgain).
        QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("web"), all)).succeeded());
        const QList<Link> rows = makeLinks(3);
        load(all, rows);
        m_client->clearCalls();
        m_client->setHolding(true);
        // Only used for rows 0 to 2; row 3 starts a read-again instead, so its value here does
        // nothing.
        const Op runningOp = running == 0 ? Op::loadSearch : running == 1 ? Op::deleteLink : Op::add;
        QCoro::Task<> held = running == 3 ? m_state->readAgain({}, true) : start(runningOp, rows.at(1));
        // Waits until the running operation's request has reached the fake and is held, before the
        // changes are asked for.
        QTRY_COMPARE(m_client->heldCount(), 1);
        QVERIFY(m_state->isLoading());
        // The count before the three changes, so the comparison below proves they sent nothing
        // while the first operation was held.
        const qsizetype callsBefore = m_client->calls().size();

        // Connected once isLoading is already set: a count of 1 at the end means the flag fell
        // once, after the last change, and never dropped between operations.
        QSignalSpy loadingChanged(m_state.get(), &ListState::isLoadingChanged);
        auto adding = m_state->add(makePost({}));
        Link edited = rows.at(0);
        edited.title = QStringLiteral("edited");
        auto updating = m_state->update(edited);
        auto deleting = m_state->deleteLink(rows.at(2));
        QCOMPARE(m_client->calls().size(), callsBefore);

        m_client->setHolding(false);
        m_client->release();
        // The tasks are awaited in the order asked; each must report done, and the add must hand
        // back the created link.
        const auto added = waitForTask(std::move(adding));
        QCOMPARE(added.value->outcome, ListState::Outcome::done);
        QVERIFY(added.value->link);
        QCOMPARE(*waitForTask(std::move(updating)).value, ListState::Outcome::done);
        QCOMPARE(*waitForTask(std::move(deleting)).value, ListState::Outcome::done);
        QVERIFY(waitForTask(std::move(held)).succeeded());
        QVERIFY(!m_state->isLoading());
        QCOMPARE(loadingChanged.count(), 1);
        QVERIFY(!m_state->showLoadingError());

        // Only changes are collected; loads come from the running search or read-again and are
        // left out.
        QList<Operation> changes;
        for (const FakeBookmarkClient::Call &call : m_client->calls()) {
            if (call.operation != Operation::loadLinks && call.operation != Operation::loadMoreLinks)
                changes.append(call.operation);
        }
        // When a delete or an add was the running operation, its own call comes first. It is
        // dropped so that only the three queued changes remain, in the order they were asked.
        if (running == 1 || running == 2)
            changes.removeFirst(); // the running operation's own
        QCOMPARE(changes, (QList<Operation> { Operation::createLink, Operation::updateLink, Operation::deleteLink }));
    }

    // Lists read again after a read mark are work the user did not ask for: a search submitted
    // meanwhile waits for them instead of being refused, and a failure to read them leaves the rows
    // and shows nothing, while the change asked for meanwhile is done.
    void readAgainNeitherRefusesNorFailsWhatTheUserAsks()
    {
        const ListType all = ListType::all();
        const ListType techList = ListType::tagScoped(tech);
        QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("web"), all)).succeeded());
        const QList<Link> rows = makeLinks(3);
        load(all, rows);
        // The tech list is loaded with a single row, which gets a search text below.
        load(techList, { rows.at(0) });

        m_client->setHolding(true);
        // Failing is on while the read-again's request is made and off before anything else is
        // queued, so that only the held read-again is meant to fail.
        m_client->setFailing(true);
        auto reading = m_state->readAgain({}, true);
        QTRY_COMPARE(m_client->heldCount(), 1);
        m_client->setFailing(false);
        m_client->clearCalls();
        // Stores a text for the tech list, which the search below then sends.
        m_state->setSearchText(QStringLiteral("news"), techList);
        const QList<Link> found = makeLinks(2, QStringLiteral("n"));
        m_client->queuePage(found);
        auto searching = m_state->loadSearch(techList);
        auto deleting = m_state->deleteLink(rows.at(1));
        // Neither the search nor the delete sent anything: both wait behind the read-again.
        QVERIFY(m_client->calls().isEmpty());

        m_client->setHolding(false);
        m_client->release();
        QVERIFY(waitForTask(std::move(searching)).succeeded());
        QCOMPARE(*waitForTask(std::move(deleting)).value, ListState::Outcome::done);
        QVERIFY(waitForTask(std::move(reading)).succeeded());
        QVERIFY(!m_state->isLoading());
        QVERIFY(!m_state->showLoadingError());
        // The tech list holds what the search found, and the all list has lost the deleted l1
        // while keeping its other rows, even though reading it again failed.
        QCOMPARE(m_state->links(techList), found);
        QCOMPARE(m_state->links(all), (QList<Link> { rows.at(0), rows.at(2) }));
        // The read-again's own request was recorded before clearCalls, so the single load counted
        // here is the search's.
        QCOMPARE(m_client->callCount(Operation::loadLinks), 1);
        QCOMPARE(m_client->callCount(Operation::deleteLink), 1);
    }

    void readAgainRequestsMerge_data()
    {
        QTest::addColumn<bool>("whileReading");
        // Asked in one turn (a mark's own request and that of the list it was made from).
        QTest::newRow("asked together") << false;
        // Each asked while a read runs: that read may predate them, one more follows for all.
        QTest::newRow("asked while reading") << true;
    }

    // Reads again asked for before one starts are one read of every list any of them named; the
    // rows of a list are read once for all of them.
    void readAgainRequestsMerge()
    {
        QFETCH(bool, whileReading);
        const ListType all = ListType::all();
        const ListType techList = ListType::tagScoped(tech);
        const ListType newsList = ListType::tagScoped(news);
        // Only the all list has a search text; the tech and news lists have none, so they are read
        // only when named.
        QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("web"), all)).succeeded());
        load(all, makeLinks(2));
        load(techList, makeLinks(1, QStringLiteral("t")));
        load(newsList, makeLinks(1, QStringLiteral("n")));

        // Optional because a held first read exists only in the "asked while reading" row.
        std::optional<QCoro::Task<>> first;
        if (whileReading) {
            m_client->setHolding(true);
            first = m_state->readAgain({}, true);
            QTRY_COMPARE(m_client->heldCount(), 1);
        }
        m_client->clearCalls();
        std::vector<QCoro::Task<>> requests;
        // Three identical requests for the searched lists, then two naming the tech list, the
        // second of them also naming a list that was never loaded.
        for (int i = 0; i < 3; ++i)
            requests.push_back(m_state->readAgain({}, true));
        requests.push_back(m_state->readAgain({ techList }, false));
        const ListType neverLoaded = ListType::tagScoped(Tag { QStringLiteral("never"), 0 });
        requests.push_back(m_state->readAgain({ techList, neverLoaded }, false));
        if (whileReading) {
            QVERIFY(m_client->calls().isEmpty());
            m_client->setHolding(false);
            m_client->release();
            QVERIFY(waitForTask(std::move(*first)).succeeded());
        }
        for (QCoro::Task<> &request : requests)
            QVERIFY(waitForTask(std::move(request)).succeeded());
        QVERIFY(!m_state->isLoading());

        // The searched list and the named list that was loaded, once each.
        QStringList read;
        for (const FakeBookmarkClient::Call &call : m_client->calls()) {
            QCOMPARE(call.operation, Operation::loadLinks);
            // Each read is written as "tags/search": the all list with search web gives "/web",
            // and the tech list without a search gives "tech/".
            read.append(call.tags.join(QLatin1Char(',')) + QLatin1Char('/') + call.searchText.value_or(QString()));
        }
        read.sort();
        // Two reads in both rows: the news list was neither named nor searched, and the
        // never-loaded list was skipped. In the "asked while reading" row the held first read was
        // recorded before clearCalls.
        QCOMPARE(read, (QStringList { QStringLiteral("/web"), QStringLiteral("tech/") }));
    }

    void failureSetsFlagsInOrder_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QStringList>("order");
        // Failed loads set the error before clearing isLoading; failed changes clear isLoading
        // first.
        const QStringList errorFirst = { QStringLiteral("showLoadingError"), QStringLiteral("isLoading") };
        const QStringList loadingFirst = { QStringLiteral("isLoading"), QStringLiteral("showLoadingError") };
        QTest::newRow("loadSearch") << Op::loadSearch << errorFirst;
        QTest::newRow("loadMoreIfNeeded") << Op::loadMore << errorFirst;
        QTest::newRow("delete") << Op::deleteLink << loadingFirst;
        QTest::newRow("update") << Op::update << loadingFirst;
        QTest::newRow("add") << Op::add << loadingFirst;
    }

    void failureSetsFlagsInOrder()
    {
        QFETCH(Op, op);
        QFETCH(QStringList, order);

        load(ListType::all(), makeLinks(3));
        const QList<Link> before = m_state->links(ListType::all());
        m_client->setFailing(true);

        QStringList seen;
        connect(m_state.get(), &ListState::showLoadingErrorChanged, this,
            [&] { seen.append(QStringLiteral("showLoadingError")); });
        // Only the falling edge of isLoading is recorded, since the rise at the start of the
        // operation is not part of the order under test.
        connect(m_state.get(), &ListState::isLoadingChanged, this, [&] {
            if (!m_state->isLoading())
                seen.append(QStringLiteral("isLoading"));
        });
        const auto outcome = waitForTask(start(op, before.constLast()));

        // succeeded() means the task completed without an exception, even though the server call
        // failed.
        QVERIFY2(outcome.succeeded(), "a failure is recorded, never thrown");
        QCOMPARE(seen, order);
        QVERIFY(m_state->showLoadingError());
        QVERIFY(!m_state->isLoading());
        // A failure leaves the rows exactly as they were loaded.
        QCOMPARE(m_state->links(ListType::all()), before);

        // The next operation is not blocked by the failed one.
        m_client->setFailing(false);
        m_client->queuePage(makeLinks(1, QStringLiteral("z")));
        QVERIFY(waitForTask(m_state->loadSearch(ListType::all())).succeeded());
        QCOMPARE(idsOf(m_state->links(ListType::all())), QStringList { QStringLiteral("z0") });
        // Dismissing the alert is the window's business.
        QVERIFY(m_state->showLoadingError());
    }

    // Each change reports failed; the add hands back no link, and the single row stays.
    void failedAddUpdateAndDeleteSayFailed()
    {
        load(ListType::all(), makeLinks(1));
        m_client->setFailing(true);
        const auto added = waitForTask(m_state->add(makePost({})));
        QCOMPARE(added.value->outcome, ListState::Outcome::failed);
        QVERIFY(!added.value->link);
        const auto updated = waitForTask(m_state->update(makeLink(QStringLiteral("l0"))));
        QCOMPARE(*updated.value, ListState::Outcome::failed);
        const auto deleted = waitForTask(m_state->deleteLink(makeLink(QStringLiteral("l0"))));
        QCOMPARE(*deleted.value, ListState::Outcome::failed);
        QCOMPARE(m_state->links(ListType::all()).size(), 1);
    }

    void failureKeepsItsReason_data()
    {
        QTest::addColumn<Op>("op");
        // With -1 no ServerError is set, and the fake's own failure supplies the message.
        QTest::addColumn<int>("errorCase"); // a ServerError::Case, or -1 for the fake's NetworkError
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("rowKept");
        QTest::addColumn<QString>("detail"); // empty: no error shown

        const int network = -1;
        const QString gone = QStringLiteral("gone");
        const QString refused = QStringLiteral("A bookmark with this URL already exists.");
        const int goneCase = int(ServerError::Case::bookmarkGone);
        const int refusedCase = int(ServerError::Case::refused);
        // Deleting what the server no longer has is done: the row goes, and nothing is wrong.
        QTest::newRow("delete, gone") << Op::deleteLink << goneCase << true << false << QString();
        // An update of it cannot be done: the row goes, and the user is told why.
        QTest::newRow("update, gone") << Op::update << goneCase << false << false << gone;
        // A refusal keeps the row and shows the server's text; an update of a bookmark that is
        // gone removes the row and still shows the reason.
        QTest::newRow("delete, refused") << Op::deleteLink << refusedCase << false << true << refused;
        QTest::newRow("update, refused") << Op::update << refusedCase << false << true << refused;
        // Without an answer the row stays and the detail is the fake's own message.
        QTest::newRow("update, no answer")
            << Op::update << network << false << true << QStringLiteral("Connection refused (fake)");
        // A load refused for its token marks the error as a token refusal, which
        // loadingErrorIsTokenRefusal reports.
        QTest::newRow("load, token refused")
            << Op::loadSearch << int(ServerError::Case::tokenRefused) << false << true << QStringLiteral("token");
    }

    void failureKeepsItsReason()
    {
        QFETCH(Op, op);
        QFETCH(int, errorCase);
        QFETCH(bool, done);
        QFETCH(bool, rowKept);
        QFETCH(QString, detail);

        // The target is in both lists and other only in the all list, so rowKept can be checked in
        // both.
        const Link target = makeLink(QStringLiteral("7"), { news.name });
        const Link other = makeLink(QStringLiteral("8"));
        load(ListType::all(), { other, target });
        load(ListType::tagScoped(news), { target });
        // setFailing turns failure on; setFailure then replaces the fake's default failure with a
        // ServerError of the row's case and HTTP status 400.
        m_client->setFailing(true);
        if (errorCase >= 0) {
            // The text is chosen per case so that the detail column of each data row matches it.
            const QString text = ServerError::Case(errorCase) == ServerError::Case::refused
                ? QStringLiteral("A bookmark with this URL already exists.")
                : ServerError::Case(errorCase) == ServerError::Case::tokenRefused ? QStringLiteral("token")
                                                                                  : QStringLiteral("gone");
            m_client->setFailure(std::make_exception_ptr(ServerError(ServerError::Case(errorCase), 400, text)));
        }

        std::optional<ListState::Outcome> outcome;
        // Only delete and update yield an Outcome; for the load, outcome stays empty and only the
        // flags and rows are checked.
        if (op == Op::deleteLink)
            outcome = waitForTask(m_state->deleteLink(target)).value;
        else if (op == Op::update)
            outcome = waitForTask(m_state->update(target)).value;
        else
            QVERIFY(waitForTask(m_state->loadSearch(ListType::tagScoped(news))).succeeded());

        if (outcome)
            QCOMPARE(*outcome, done ? ListState::Outcome::done : ListState::Outcome::failed);
        // An empty detail in the data row means no error is shown at all.
        QCOMPARE(m_state->showLoadingError(), !detail.isEmpty());
        QCOMPARE(m_state->loadingErrorDetail(), detail);
        QCOMPARE(
            m_state->loadingErrorIsTokenRefusal(), ServerError::Case(errorCase) == ServerError::Case::tokenRefused);
        // rowKept false removes the target from both lists, leaving only other in the all list.
        QCOMPARE(m_state->links(ListType::all()), rowKept ? (QList<Link> { other, target }) : QList<Link> { other });
        QCOMPARE(m_state->links(ListType::tagScoped(news)).size(), rowKept ? 1 : 0);
        QVERIFY(!m_state->isLoading());

        // Dismissing the alert clears its reason with it.
        m_state->setShowLoadingError(false);
        QVERIFY(m_state->loadingErrorDetail().isEmpty());
        QVERIFY(!m_state->loadingErrorIsTokenRefusal());
    }

    void addInsertsIntoLoadedMatchingLists()
    {
        // The same tag name with another count: the list it scopes matches the added bookmark like
        // the news list does.
        const Tag newsOtherCount { news.name, 99 };
        const ListType all = ListType::all();
        const ListType newsList = ListType::tagScoped(news);
        const ListType newsOtherCountList = ListType::tagScoped(newsOtherCount);
        const ListType techList = ListType::tagScoped(tech);
        const ListType selectedNews = ListType::tags(news);
        const ListType noSelection = ListType::tags();
        const ListType downloaded = ListType::downloaded();
        // Every list type gets the same two rows, l0 and l1, so the ones the add reaches can be
        // told apart by their length.
        for (const ListType &type :
            { all, newsList, newsOtherCountList, techList, selectedNews, noSelection, downloaded })
            load(type, makeLinks(2));
        // The same tag name with count 7, never loaded: the add must not create an entry for it.
        const ListType neverLoaded = ListType::tagScoped(Tag { news.name, 7 });

        // The fake hands out id 41 for the next create, so the test can check the added link
        // carries the server's id.
        m_client->setNextCreatedId(41);
        // The tags differ only in case ("News" and "news"), and the post is unread.
        const auto outcome = waitForTask(m_state->add(makePost({ QStringLiteral("News"), news.name }, true)));

        QVERIFY(outcome.succeeded());
        QCOMPARE(outcome.value->outcome, ListState::Outcome::done);
        QVERIFY(outcome.value->link);
        const Link added = *outcome.value->link;
        // The server's id and unread flag, so the bookmark can be changed at once.
        QCOMPARE(added.id, QStringLiteral("41"));
        QVERIFY(added.unread);
        QCOMPARE(added.url, makePost({}).url);
        QCOMPARE(added.tags, (QStringList { QStringLiteral("News"), news.name }));
        QVERIFY(!added.previewImageUrl);
        // The post sent to the server carries the tags exactly as given, both spellings included.
        QCOMPARE(m_client->calls().constLast().postLink->tags, added.tags);

        // The added bookmark goes to the front of the all list, both news lists whatever their
        // count, and the tags list with news selected; it stays out of the tech list, the tags
        // list without a selection and the downloaded list.
        for (const ListType &type : { all, newsList, newsOtherCountList, selectedNews }) {
            QCOMPARE(m_state->links(type).size(), 3);
            QCOMPARE(m_state->links(type).constFirst(), added);
        }
        for (const ListType &type : { techList, noSelection, downloaded })
            QCOMPARE(idsOf(m_state->links(type)), (QStringList { QStringLiteral("l0"), QStringLiteral("l1") }));
        QVERIFY(!m_state->didLoad(neverLoaded));
        QVERIFY(m_state->links(neverLoaded).isEmpty());
        QCOMPARE(m_state->link(QStringLiteral("41")), std::optional<Link>(added));

        // Deleting it at once names the id the server knows.
        QVERIFY(waitForTask(m_state->deleteLink(added)).succeeded());
        // The delete names 41, the id the server gave, not an id made up on the client.
        QCOMPARE(m_client->calls().constLast().link->id, QStringLiteral("41"));
        QVERIFY(!m_state->link(QStringLiteral("41")));
    }

    void addKeepsOneRowPerBookmark_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<QDateTime>("storedCreated");
        QTest::addColumn<QStringList>("expectedIds");
        const QDateTime newer(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC);
        const QDateTime older(QDate(2023, 1, 1), QTime(9, 0), Qt::UTC);
        const QStringList loaded { QStringLiteral("l0"), QStringLiteral("l1"), QStringLiteral("l2") };
        // A new bookmark dated after the loaded rows goes first, making four rows.
        QTest::newRow("new bookmark") << false << "41" << newer << QStringList { "41", "l0", "l1", "l2" };
        // The create of a bookmarked URL answers with that bookmark.
        QTest::newRow("created, row loaded") << false << "l1" << older << loaded;
        // An older bookmark that is not loaded belongs to a later page, so no row is added and the
        // list keeps its three rows.
        QTest::newRow("created, on a later page") << false << "99" << older << loaded;
        // A known bookmark is saved with an update instead of a create, and its rows are handled
        // the same way.
        QTest::newRow("known, row loaded") << true << "l1" << older << loaded;
        QTest::newRow("known, on a later page") << true << "99" << older << loaded;
    }

    // The server's record takes the bookmark's one row, and the next page starts where it should.
    void addKeepsOneRowPerBookmark()
    {
        QFETCH(bool, known);
        QFETCH(QString, storedId);
        QFETCH(QDateTime, storedCreated);
        QFETCH(QStringList, expectedIds);
        const ListType all = ListType::all();
        load(all, makeLinks(3));
        QVERIFY(m_state->canLoadMore(all));

        // The server stores "Two-Words" and its own title, while the post sends "Two Words": the
        // rows must show the stored record.
        Link stored = makeLink(storedId, { QStringLiteral("Two-Words") });
        stored.title = QStringLiteral("Stored title");
        stored.created = storedCreated;
        m_client->queueStoredLink(stored);
        PostLink post = makePost({ QStringLiteral("Two Words") });
        Link knownLink = makeLink(storedId);
        // The url's case and trailing slash and the private flag differ from the post. The sent
        // update keeps them from the known link and takes only title, description, tags and unread
        // from the form.
        knownLink.url = QStringLiteral("https://EXAMPLE.org/new/");
        knownLink.isPrivate = true;
        const auto outcome = waitForTask(m_state->add(post, known ? std::optional<Link>(knownLink) : std::nullopt));

        QCOMPARE(outcome.value->outcome, ListState::Outcome::done);
        QCOMPARE(outcome.value->link, std::optional<Link>(stored));
        QCOMPARE(m_client->callCount(Operation::createLink), known ? 0 : 1);
        QCOMPARE(m_client->callCount(Operation::updateLink), known ? 1 : 0);
        if (known) {
            // The known bookmark with the form's fields: its id and what the form does not show.
            Link sent = knownLink;
            sent.title = post.title;
            sent.description = post.description;
            sent.tags = post.tags;
            sent.unread = post.unread;
            QCOMPARE(m_client->calls().constLast().link, std::optional<Link>(sent));
        }
        QCOMPARE(idsOf(m_state->links(all)), expectedIds);
        if (expectedIds.contains(storedId))
            QCOMPARE(m_state->link(storedId), std::optional<Link>(stored));

        m_client->queuePage(makeLinks(1, QStringLiteral("m")));
        QVERIFY(waitForTask(m_state->loadMoreIfNeeded(all, m_state->links(all).constLast())).succeeded());
        // The next page starts after the held rows: offset 4 when a row was added, 3 otherwise.
        QCOMPARE(m_client->calls().constLast().offset, qint64(expectedIds.size()));
    }

    void addFollowsTheServersLists_data()
    {
        // The server's answer: which bookmark, its day of March 2024, its tags, whether archived.
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("archived");
        // The ids of the all-bookmarks list (one page loaded, more to come) and of the news list
        // (loaded whole) afterwards.
        QTest::addColumn<QStringList>("allIds");
        QTest::addColumn<QStringList>("newsIds");

        const QStringList news { QStringLiteral("news") };
        // The all list holds 50, 40 and 30 on days 5, 4 and 3, and the news list holds 50 and 30.
        const QStringList all { "50", "40", "30" };
        // Day 6 is the newest, so 60 goes to the front of both lists.
        QTest::newRow("new bookmark") << false << "60" << 6 << news << false << QStringList { "60", "50", "40", "30" }
                                      << QStringList { "60", "50", "30" };
        // Archived by the save, 40 leaves the all list; it was not in the news list.
        QTest::newRow("archived, row loaded")
            << true << "40" << 4 << news << true << QStringList { "50", "30" } << QStringList { "50", "30" };
        // An archived bookmark created again is added to no list.
        QTest::newRow("archived, created again, dated inside the page")
            << false << "45" << 4 << news << true << all << QStringList { "50", "30" };
        // With its tag removed, 30 leaves the news list and stays in the all list.
        QTest::newRow("tag removed") << true << "30" << 3 << QStringList {} << false << all << QStringList { "50" };
        // 40 gains the news tag; dated day 4, it goes between 50 and 30 in the news list.
        QTest::newRow("tag added, dated inside the pages")
            << true << "40" << 4 << news << false << all << QStringList { "50", "40", "30" };
        // 35 has the same time as 30 (day 3); the higher id goes first, so it lands before 30 in
        // both lists.
        QTest::newRow("same day, higher id")
            << false << "35" << 3 << news << false << QStringList { "50", "40", "35", "30" }
            << QStringList { "50", "35", "30" };
        // 20, on day 2, is older than the all list's last row (30), and that list has more pages,
        // so 20 belongs to a later page there. The news list is loaded whole, so 20 is appended at
        // its end.
        QTest::newRow("older than the loaded page")
            << true << "20" << 2 << news << false << all << QStringList { "50", "30", "20" };
    }

    // After a save the loaded lists hold what the server's lists hold, in their order, and the
    // next page of the all-bookmarks list starts where the server's does.
    void addFollowsTheServersLists()
    {
        QFETCH(bool, known);
        QFETCH(QString, storedId);
        QFETCH(int, day);
        QFETCH(QStringList, tags);
        QFETCH(bool, archived);
        QFETCH(QStringList, allIds);
        QFETCH(QStringList, newsIds);

        // Every dated link has the same hour, so the day alone orders them, and a tie falls back
        // to the id (see "same day, higher id").
        const auto dated = [](const QString &id, int onDay, const QStringList &withTags) {
            Link link = makeLink(id, withTags);
            link.created = QDateTime(QDate(2024, 3, onDay), QTime(10, 0), Qt::UTC);
            return link;
        };
        const ListType all = ListType::all();
        const ListType newsList = ListType::tagScoped(news);
        load(all, { dated("50", 5, { news.name }), dated("40", 4, {}), dated("30", 3, { news.name }) });
        load(newsList, { dated("50", 5, { news.name }), dated("30", 3, { news.name }) });
        // Three rows (a full page) leave more to load; the news list's two rows mark it as
        // complete.
        QVERIFY(m_state->canLoadMore(all));
        QVERIFY(!m_state->canLoadMore(newsList));

        const Link stored = dated(storedId, day, tags);
        // The fake answers the save with this record, flagged as archived or not.
        m_client->queueStoredLink(stored, archived);
        const auto outcome = waitForTask(
            m_state->add(makePost(tags), known ? std::optional<Link>(dated(storedId, day, {})) : std::nullopt));
        QCOMPARE(outcome.value->outcome, ListState::Outcome::done);
        QCOMPARE(outcome.value->link, std::optional<Link>(stored));

        QCOMPARE(idsOf(m_state->links(all)), allIds);
        QCOMPARE(idsOf(m_state->links(newsList)), newsIds);
        for (const ListType &type : { all, newsList }) {
            for (const Link &row : m_state->links(type)) {
                if (row.id == storedId)
                    QCOMPARE(row, stored);
            }
        }
        // An empty page is enough, since only the offset of the request is checked.
        m_client->queuePage({});
        QVERIFY(waitForTask(m_state->loadMoreIfNeeded(all, m_state->links(all).constLast())).succeeded());
        QCOMPARE(m_client->calls().constLast().offset, qint64(allIds.size()));
    }

    // Deleting by id removes every row with that id, including a stale copy whose title and unread
    // flag differ.
    void deleteRemovesEveryCopyById()
    {
        const Link target = makeLink(QStringLiteral("7"), { news.name });
        Link staleCopy = target;
        staleCopy.unread = true;
        staleCopy.title = QStringLiteral("old title");
        const Link other = makeLink(QStringLiteral("8"));
        load(ListType::all(), { target, other, staleCopy });
        load(ListType::tagScoped(news), { staleCopy });

        QVERIFY(waitForTask(m_state->deleteLink(target)).succeeded());

        QCOMPARE(m_client->calls().constLast().operation, Operation::deleteLink);
        // The delete sends the link exactly as passed.
        QCOMPARE(m_client->calls().constLast().link, std::optional<Link>(target));
        QCOMPARE(m_state->links(ListType::all()), QList<Link> { other });
        QVERIFY(m_state->links(ListType::tagScoped(news)).isEmpty());
        QVERIFY(!m_state->link(target.id));
    }

    void updateReplacesFirstByIdInEveryList()
    {
        const Link original = makeLink(QStringLiteral("7"));
        const Link other = makeLink(QStringLiteral("8"));
        // Id 7 appears twice in the all list: the update replaces only the first row with that id.
        load(ListType::all(), { other, original, original });
        load(ListType::tagScoped(tech), { original });
        Link edited = original;
        edited.title = QStringLiteral("edited");
        edited.tags = { tech.name };

        QSignalSpy changed(m_state.get(), &ListState::listStatesChanged);
        const auto outcome = waitForTask(m_state->update(edited));

        QCOMPARE(*outcome.value, ListState::Outcome::done);
        QCOMPARE(m_client->calls().constLast().link, std::optional<Link>(edited));
        // Worked: other, original, original becomes other, edited, original.
        QCOMPARE(m_state->links(ListType::all()), (QList<Link> { other, edited, original }));
        QCOMPARE(m_state->links(ListType::tagScoped(tech)), QList<Link> { edited });
        QVERIFY(changed.count() >= 1);

        // The rows show what the server stored, not what was sent.
        Link stored = edited;
        stored.tags = { QStringLiteral("Two-Words") };
        stored.title = QStringLiteral("Scraped");
        // The fake answers the next update with this stored record instead of echoing what was
        // sent.
        m_client->queueStoredLink(stored);
        Link sent = edited;
        sent.tags = { QStringLiteral("Two Words") };
        sent.title = QString();
        // The sent link has "Two Words" and an empty title; the rows take the server's "Two-Words"
        // and "Scraped".
        QCOMPARE(*waitForTask(m_state->update(sent)).value, ListState::Outcome::done);
        QCOMPARE(m_state->links(ListType::all()), (QList<Link> { other, stored, original }));
    }

    void searchedListsAreReadAgainAsFarAsLoaded_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("read again") << false;
        QTest::newRow("reading again fails") << true;
    }

    // After an update, a list showing a search is read again from its first page for as many rows as
    // it held (here two pages of three, more to come), and the next page starts after them; a
    // search list of a tag the bookmark lost is not asked, the row leaves it. When the reading
    // fails, the update is still done and the rows stay, with the server's record.
    void searchedListsAreReadAgainAsFarAsLoaded()
    {
        QFETCH(bool, fails);
        const ListType all = ListType::all();
        const ListType techList = ListType::tagScoped(tech);
        // The target carries the tech tag, so it is in the tech list until the edit removes the
        // tag.
        const Link target = makeLink(QStringLiteral("l1"), { tech.name });
        for (const ListType &type : { all, techList })
            QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("web"), type)).succeeded());
        // Six rows, with l1 at index 1 replaced by the target, loaded as two pages of three, so
        // the list can load more.
        QList<Link> held = makeLinks(6);
        held[1] = target;
        load(all, held.mid(0, 3));
        m_client->queuePage(held.mid(3));
        QVERIFY(waitForTask(m_state->loadMoreIfNeeded(all, m_state->links(all).constLast())).succeeded());
        load(techList, { target });

        Link edited = target;
        edited.title = QStringLiteral("edited");
        // The edit drops every tag, so the row must leave the tech list without that list being
        // read.
        edited.tags = {};
        // The update's request is held, and failing is switched on only after it is made. In the
        // failing row the update itself is done and only the reads that follow fail.
        m_client->setHolding(true);
        auto updating = m_state->update(edited);
        m_client->setFailing(fails);
        const QList<Link> reread = makeLinks(6, QStringLiteral("r"));
        // Two pages of three answer the reread, matching the six rows held before.
        m_client->queuePage(reread.mid(0, 3));
        m_client->queuePage(reread.mid(3));
        // Drops the update's own call, so the calls then hold only the rereads.
        m_client->clearCalls();
        m_client->setHolding(false);
        m_client->release();
        const auto outcome = waitForTask(std::move(updating));
        QCOMPARE(*outcome.value, ListState::Outcome::done);
        QVERIFY(!m_state->isLoading());
        QCOMPARE(m_state->showLoadingError(), fails);
        QVERIFY(m_state->links(techList).isEmpty());

        const QList<FakeBookmarkClient::Call> calls = m_client->calls();
        // When reading fails, only the first page is asked for; otherwise both pages are.
        QCOMPARE(calls.size(), fails ? 1 : 2);
        QCOMPARE(calls.at(0).operation, Operation::loadLinks);
        QCOMPARE(calls.at(0).searchText, std::optional<QString>(QStringLiteral("web")));
        QVERIFY(calls.at(0).tags.isEmpty());
        if (fails) {
            // With failure the rows stay, with the edited record in place of the target.
            held[1] = edited;
            QCOMPARE(m_state->links(all), held);
            return;
        }
        QCOMPARE(calls.at(1).operation, Operation::loadMoreLinks);
        QCOMPARE(calls.at(1).offset, qint64(3));
        QCOMPARE(m_state->links(all), reread);
        // The second reread page was exactly 3 rows, so more can still be loaded, and the next
        // page starts at offset 6.
        QVERIFY(m_state->canLoadMore(all));
        QVERIFY(waitForTask(m_state->loadMoreIfNeeded(all, reread.constLast())).succeeded());
        QCOMPARE(m_client->calls().constLast().offset, qint64(6));
    }

    void readsAgainAskForTheShownSearch_data()
    {
        QTest::addColumn<int>("way"); // 0: an edit, 1: the next page, 2: after a read mark
        QTest::newRow("read again after an edit") << 0;
        QTest::newRow("next page") << 1;
        QTest::newRow("read again after a read mark") << 2;
    }

    // The rows answer the search that was loaded; a text typed (stored) since and not loaded yet
    // is not what a later page or a read again asks for.
    void readsAgainAskForTheShownSearch()
    {
        QFETCH(int, way);
        const ListType all = ListType::all();
        QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("shown"), all)).succeeded());
        const QList<Link> rows = makeLinks(3);
        load(all, rows);
        // Stored without loading, so the rows still answer "shown".
        m_state->setSearchText(QStringLiteral("typed"), all);
        m_client->clearCalls();
        // A page for whichever request the chosen way makes.
        m_client->queuePage(rows);

        switch (way) {
        case 0: {
            Link edited = rows.at(1);
            edited.title = QStringLiteral("edited");
            QCOMPARE(*waitForTask(m_state->update(edited)).value, ListState::Outcome::done);
            break;
        }
        case 1:
            QVERIFY(waitForTask(m_state->loadMoreIfNeeded(all, rows.constLast())).succeeded());
            break;
        case 2:
            QVERIFY(waitForTask(m_state->readAgain({}, true)).succeeded());
            break;
        }
        QVERIFY(!m_state->isLoading());
        bool asked = false;
        for (const FakeBookmarkClient::Call &call : m_client->calls()) {
            if (call.operation == Operation::loadLinks || call.operation == Operation::loadMoreLinks) {
                QCOMPARE(call.searchText, std::optional<QString>(QStringLiteral("shown")));
                asked = true;
            }
        }
        QVERIFY(asked);
        // The typed text is still stored after the requests, so it is sent once the user loads it.
        QCOMPARE(m_state->searchText(all), QStringLiteral("typed"));
    }

    // After a read mark the server took, every loaded list of bookmarks that shows a search is read
    // again as far as it was loaded; lists without a search, the unread list and the tag list
    // without a selected tag are not. A list state busy with another operation is waited for, not refused.
    void readMarkReadsSearchedListsAgain()
    {
        const ListType all = ListType::all();
        const ListType techList = ListType::tagScoped(tech);
        const ListType newsList = ListType::tagScoped(news);
        // Only the all list searches "!unread" and is read again; the tag-scoped lists have no
        // search.
        QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("!unread"), all)).succeeded());
        // Five rows, loaded as 3 + 2, so the list cannot load more before the read mark.
        const QList<Link> held = makeLinks(5);
        load(all, held.mid(0, 3));
        m_client->queuePage(held.mid(3));
        QVERIFY(waitForTask(m_state->loadMoreIfNeeded(all, m_state->links(all).constLast())).succeeded());
        load(techList, { held.at(0) });
        load(newsList, { held.at(1) });
        // The tags list without a selection and the downloaded list get a search, yet they are not
        // read again.
        QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("web"), ListType::tags())).succeeded());
        load(ListType::tags(), { held.at(2) });
        QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("web"), ListType::downloaded())).succeeded());
        load(ListType::downloaded(), { held.at(2) });

        // Another operation is running when the mark's answer comes.
        m_client->setHolding(true);
        m_client->queuePage({ held.at(1) });
        // A load of the news list, held, is running when the read-again is asked for.
        auto running = m_state->loadSearch(newsList);
        m_client->clearCalls();
        auto reading = m_state->readAgain({}, true);
        const QList<Link> reread = makeLinks(4, QStringLiteral("r"));
        // Three rows and then one: the four reread rows replace the five, and the short second
        // page leaves nothing more to load.
        m_client->queuePage(reread.mid(0, 3));
        m_client->queuePage(reread.mid(3));
        m_client->setHolding(false);
        m_client->release();
        QVERIFY(waitForTask(std::move(running)).succeeded());
        QVERIFY(waitForTask(std::move(reading)).succeeded());
        QVERIFY(!m_state->isLoading());
        QVERIFY(!m_state->showLoadingError());

        QCOMPARE(m_state->links(all), reread);
        QVERIFY(!m_state->canLoadMore(all));
        QCOMPARE(m_state->links(techList), QList<Link> { held.at(0) });
        // The news list shows the page of the load that was running, not a reread.
        QCOMPARE(m_state->links(newsList), QList<Link> { held.at(1) });
        QCOMPARE(m_state->links(ListType::tags()), QList<Link> { held.at(2) });
        QCOMPARE(m_state->links(ListType::downloaded()), QList<Link> { held.at(2) });
        // The running load's page was asked before; then the searched list's two pages.
        const QList<FakeBookmarkClient::Call> calls = m_client->calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).operation, Operation::loadLinks);
        QCOMPARE(calls.at(1).operation, Operation::loadMoreLinks);
        QCOMPARE(calls.at(1).offset, qint64(3));
        for (const FakeBookmarkClient::Call &call : calls) {
            QVERIFY(call.tags.isEmpty());
            QCOMPARE(call.searchText, std::optional<QString>(QStringLiteral("!unread")));
        }
    }

    // A read mark made elsewhere reaches every loaded record of the bookmark, sending nothing; a
    // flag the lists already hold announces nothing.
    void applyUnreadChangesEveryRecord()
    {
        Link original = makeLink(QStringLiteral("7"));
        original.unread = true;
        const Link other = makeLink(QStringLiteral("8"));
        load(ListType::all(), { other, original });
        load(ListType::tagScoped(tech), { original });
        m_client->clearCalls();
        Link read = original;
        read.unread = false;

        QSignalSpy changed(m_state.get(), &ListState::listStatesChanged);
        // Applied by id to every loaded record, without a request to the server.
        m_state->applyUnread(original.id, false);
        QCOMPARE(m_state->links(ListType::all()), (QList<Link> { other, read }));
        QCOMPARE(m_state->links(ListType::tagScoped(tech)), QList<Link> { read });
        QVERIFY(changed.count() >= 1);
        QVERIFY(m_client->calls().isEmpty());

        changed.clear();
        // Setting the flag the rows already hold, or naming an id in no list, emits no signal.
        m_state->applyUnread(original.id, false);
        m_state->applyUnread(QStringLiteral("unknown"), true);
        QCOMPARE(changed.count(), 0);
    }

    void loadKeepsSearchTextTypedMeanwhile()
    {
        const ListType type = ListType::all();
        QVERIFY(waitForTask(m_state->changeSearchText(QStringLiteral("old"), type)).succeeded());
        load(type, makeLinks(1));

        // The same check for a search and for a next page.
        for (bool more : { false, true }) {
            m_client->setHolding(true);
            m_client->queuePage(makeLinks(1, QStringLiteral("x")));
            QCoro::Task<> running
                = more ? m_state->loadMoreIfNeeded(type, m_state->links(type).constLast()) : m_state->loadSearch(type);
            // The held request already carries the old text.
            QCOMPARE(m_client->calls().constLast().searchText, std::optional<QString>(QStringLiteral("old")));
            // Typed while the load runs; the load's completion must not overwrite it.
            m_state->setSearchText(QStringLiteral("typed"), type);
            m_client->release();
            QVERIFY(waitForTask(std::move(running)).succeeded());
            QCOMPARE(m_state->searchText(type), QStringLiteral("typed"));
            // Restores "old" so the second round also sends the old text.
            m_state->setSearchText(QStringLiteral("old"), type);
        }
    }

    void changeSearchText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reloads");
        // An empty text reloads the list; any other text is only stored until a load.
        QTest::newRow("empty reloads") << QString() << true;
        QTest::newRow("text only stored") << QStringLiteral("rust") << false;
    }

    void changeSearchText()
    {
        QFETCH(QString, text);
        QFETCH(bool, reloads);

        const ListType type = ListType::tagScoped(tech);
        m_client->queuePage(makeLinks(1));
        // The queued page is used only in the row that reloads.
        QVERIFY(waitForTask(m_state->changeSearchText(text, type)).succeeded());

        QCOMPARE(m_state->searchText(type), text);
        QCOMPARE(m_client->callCount(Operation::loadLinks), reloads ? 1 : 0);
        // The list counts as loaded only when the empty text reloaded it.
        QCOMPARE(m_state->didLoad(type), reloads);
        // The entry exists now, so later search texts are kept.
        m_state->setSearchText(QStringLiteral("later"), type);
        QCOMPARE(m_state->searchText(type), QStringLiteral("later"));
    }

    // The state is destroyed while its load is held; once released, the load still completes
    // without an exception.
    void operationOutlivingStateIsHarmless()
    {
        load(ListType::all(), makeLinks(1));
        m_client->setHolding(true);
        QCoro::Task<> loading = m_state->loadSearch(ListType::all());
        m_state.reset();
        m_client->release();
        QVERIFY(waitForTask(std::move(loading)).succeeded());
    }
};

ORVEL_TEST_GUILESS_MAIN(TestListState)
#include "tst_liststate.moc"
