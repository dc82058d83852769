#include "list/ListState.h"

#include "list/ListLogging.h"
#include "model/BookmarkClient.h"
#include "model/OrvelError.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

// An operation waiting for its turn; granted once, when the operations before it have ended.
class ListState::Turn final : public QObject
{
    Q_OBJECT

public:
    // Set for a search: the list type it loads.
    std::optional<ListType> search;

Q_SIGNALS:
    void granted();
};

// A read again asked for and not started yet, with every request that joined it.
class ListState::ReadAgain final : public QObject
{
    Q_OBJECT

public:
    QList<ListType> lists;
    bool searched = false;
    bool finished = false;

    void finish()
    {
        finished = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

namespace {

// The server's order: newest first by the date added, the higher id first among equal dates.
bool listedBefore(const Link &first, const Link &second)
{
    if (first.created != second.created)
        return first.created > second.created;
    return first.id.toLongLong() > second.id.toLongLong();
}

// Whether the type's list is one of bookmarks that this state keeps in line with saved bookmarks:
// not the unread list (the archive's, refreshed from the server on its own), nor the tag list
// without a selected tag (its query is the all-bookmarks one).
bool followsSavedLinks(const ListType &type)
{
    switch (type.kind()) {
    case ListType::Case::all:
    case ListType::Case::tagScoped:
        return true;
    case ListType::Case::tags:
        return type.selectedTag().has_value();
    case ListType::Case::downloaded:
        return false;
    }
    return false;
}

}

ListState::ListState(std::shared_ptr<BookmarkClient> client, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
{
    Q_ASSERT(m_client);
}

ListState::~ListState()
{
    // Nothing waits forever for a state that is gone: each waiter resumes, finds it gone and ends.
    for (const std::shared_ptr<Turn> &turn : std::as_const(m_waiting))
        Q_EMIT turn->granted();
    if (m_pendingReadAgain)
        m_pendingReadAgain->finish();
}

QCoro::Task<bool> ListState::takeTurn(std::optional<ListType> search)
{
    if (!m_isLoading) {
        setIsLoading(true);
        co_return true;
    }
    const auto turn = std::make_shared<Turn>();
    turn->search = std::move(search);
    m_waiting.append(turn);
    const QPointer<ListState> self(this);
    co_await qCoro(turn.get(), &Turn::granted);
    co_return bool(self);
}

bool ListState::searchWaits(const ListType &type) const
{
    return std::any_of(m_waiting.cbegin(), m_waiting.cend(),
        [&type](const std::shared_ptr<Turn> &turn) { return turn->search == type; });
}

void ListState::runNext()
{
    m_readingAgain = false;
    if (!m_waiting.isEmpty()) {
        const std::shared_ptr<Turn> next = m_waiting.takeFirst();
        Q_EMIT next->granted();
        return;
    }
    if (m_pendingReadAgain) {
        const std::shared_ptr<ReadAgain> request = std::exchange(m_pendingReadAgain, nullptr);
        const QList<ListType> lists = listsToReadAgain(*request);
        if (!lists.isEmpty()) {
            readListsAgain(request, lists); // runs on by itself, and ends with runNext()
            return;
        }
        request->finish();
    }
    setIsLoading(false);
}

void ListState::setIsLoading(bool isLoading)
{
    if (m_isLoading == isLoading)
        return;
    m_isLoading = isLoading;
    Q_EMIT isLoadingChanged();
}

void ListState::setShowLoadingError(bool showLoadingError)
{
    if (!showLoadingError) {
        m_loadingErrorDetail.clear();
        m_loadingErrorIsRefusal = false;
        m_loadingErrorIsTokenRefusal = false;
    }
    if (m_showLoadingError == showLoadingError)
        return;
    m_showLoadingError = showLoadingError;
    Q_EMIT showLoadingErrorChanged();
}

void ListState::reportFailure(const std::exception &error, bool sentBookmark)
{
    // Only this system's own errors have texts fit to show; they never hold a secret.
    const auto *known = dynamic_cast<const OrvelError *>(&error);
    const auto *server = dynamic_cast<const ServerError *>(&error);
    m_loadingErrorDetail = known ? known->message() : QString();
    m_loadingErrorIsRefusal = sentBookmark && server && server->errorCase() == ServerError::Case::refused;
    m_loadingErrorIsTokenRefusal = isTokenRefusal(error);
    setShowLoadingError(true);
}

void ListState::reportFailure(const QString &detail, bool tokenRefused)
{
    m_loadingErrorDetail = detail;
    m_loadingErrorIsRefusal = false;
    m_loadingErrorIsTokenRefusal = tokenRefused;
    setShowLoadingError(true);
}

void ListState::removeFromLists(const QString &id)
{
    // By id, not by equal value: a list may hold an older copy of the bookmark (another unread
    // flag, say), and that copy must go too.
    const QList<ListType> types = m_listStates.keys();
    for (const ListType &type : types) {
        InternalListState updated = entry(type);
        updated.links.removeIf([&id](const Link &candidate) { return candidate.id == id; });
        storeEntry(type, updated);
    }
    Q_EMIT linkRemoved(id);
}

ListState::InternalListState ListState::entry(const ListType &type) const
{
    return m_listStates.value(type);
}

void ListState::storeEntry(const ListType &type, const InternalListState &entry)
{
    m_listStates.insert(type, entry);
    Q_EMIT listStatesChanged();
}

QString ListState::searchText(const ListType &type) const
{
    return entry(type).searchText;
}

void ListState::setSearchText(const QString &text, const ListType &type)
{
    const auto it = m_listStates.constFind(type);
    if (it == m_listStates.cend())
        return;
    InternalListState updated = *it;
    updated.searchText = text;
    storeEntry(type, updated);
}

bool ListState::canLoadMore(const ListType &type) const
{
    return entry(type).canLoadMore;
}

bool ListState::didLoad(const ListType &type) const
{
    return entry(type).didLoad;
}

QList<Link> ListState::links(const ListType &type) const
{
    return entry(type).links;
}

std::optional<Link> ListState::link(const QString &id) const
{
    for (const InternalListState &state : m_listStates) {
        for (const Link &link : state.links) {
            if (link.id == id)
                return link;
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QList<Link>>> ListState::awaitPage(std::function<QCoro::Task<QList<Link>>()> request)
{
    const QPointer<ListState> self(this);
    try {
        co_return co_await request();
    } catch (const std::exception &error) {
        if (self)
            reportFailure(error);
    }
    if (self)
        runNext();
    co_return std::nullopt;
}

QCoro::Task<> ListState::loadSearch(ListType type)
{
    // Refused while an operation the user asked for runs; a read again only delays it.
    if (m_isLoading && (!m_readingAgain || searchWaits(type)))
        co_return;
    if (!co_await takeTurn(type))
        co_return;

    const std::shared_ptr<BookmarkClient> client = m_client;
    const QPointer<ListState> self(this);
    // The server always gets a search text, "" when the list has none.
    const QString search = searchText(type);
    const std::optional<QList<Link>> page
        = co_await awaitPage([&] { return client->loadLinks(type.scopedTags(), search); });
    if (!self || !page)
        co_return;

    // Read again rather than before the request: the user may have typed a new search text while
    // the page was on its way, and that text stays.
    InternalListState updated = entry(type);
    updated.links = *page;
    updated.shownSearch = search;
    updated.canLoadMore = qint64(page->size()) == client->pageSize();
    updated.didLoad = true;
    storeEntry(type, updated);
    runNext();
}

QCoro::Task<> ListState::loadMoreIfNeeded(ListType type, Link link)
{
    if (m_isLoading)
        co_return;
    const InternalListState current = entry(type);
    // Only the last row asks for more; canLoadMore is the view's business, not checked here.
    if (current.links.isEmpty() || current.links.constLast().id != link.id)
        co_return;

    const std::shared_ptr<BookmarkClient> client = m_client;
    const QPointer<ListState> self(this);
    setIsLoading(true);
    const std::optional<QList<Link>> page = co_await awaitPage(
        [&] { return client->loadMoreLinks(current.links.size(), type.scopedTags(), current.shownSearch); });
    if (!self || !page)
        co_return;

    // The links cannot have changed meanwhile (every change waits for the busy flag), but the
    // search text can, and what the user typed stays.
    InternalListState updated = entry(type);
    updated.links.append(*page);
    updated.canLoadMore = qint64(page->size()) == client->pageSize();
    storeEntry(type, updated);
    runNext();
}

QCoro::Task<> ListState::changeSearchText(QString string, ListType type)
{
    InternalListState updated = entry(type);
    updated.searchText = string;
    storeEntry(type, updated);
    if (string.isEmpty())
        co_await loadSearch(type);
}

QCoro::Task<ListState::Outcome> ListState::deleteLink(Link link)
{
    if (!co_await takeTurn())
        co_return Outcome::failed;

    const std::shared_ptr<BookmarkClient> client = m_client;
    const QPointer<ListState> self(this);
    try {
        co_await client->deleteLink(link);
    } catch (const ServerError &error) {
        // Gone already: what the user asked for is so.
        if (error.errorCase() != ServerError::Case::bookmarkGone) {
            if (self) {
                runNext();
                reportFailure(error);
            }
            co_return Outcome::failed;
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return Outcome::failed;
        runNext();
        reportFailure(error);
        co_return Outcome::failed;
    }
    if (!self)
        co_return Outcome::done;

    removeFromLists(link.id);
    runNext();
    co_return Outcome::done;
}

QCoro::Task<ListState::Outcome> ListState::update(Link link)
{
    if (!co_await takeTurn())
        co_return Outcome::failed;

    const std::shared_ptr<BookmarkClient> client = m_client;
    const QPointer<ListState> self(this);
    SavedLink saved;
    try {
        saved = co_await client->updateLink(link);
    } catch (const ServerError &error) {
        if (self) {
            // A row for a bookmark that no longer exists could only fail again.
            if (error.errorCase() == ServerError::Case::bookmarkGone)
                removeFromLists(link.id);
            runNext();
            reportFailure(error, true);
        }
        co_return Outcome::failed;
    } catch (const std::exception &error) {
        if (self) {
            runNext();
            reportFailure(error, true);
        }
        co_return Outcome::failed;
    }
    if (self)
        co_await followSavedLink(saved);
    co_return Outcome::done;
}

void ListState::applyUnread(const QString &id, bool unread)
{
    const QList<ListType> types = m_listStates.keys();
    for (const ListType &type : types) {
        InternalListState updated = entry(type);
        bool changed = false;
        for (Link &candidate : updated.links) {
            if (candidate.id == id && candidate.unread != unread) {
                candidate.unread = unread;
                changed = true;
            }
        }
        if (changed)
            storeEntry(type, updated);
    }
}

QCoro::Task<> ListState::readAgain(QList<ListType> lists, bool searched)
{
    const bool first = !m_pendingReadAgain;
    if (first)
        m_pendingReadAgain = std::make_shared<ReadAgain>();
    const std::shared_ptr<ReadAgain> request = m_pendingReadAgain;
    request->lists.append(lists);
    request->searched = request->searched || searched;
    if (first && !m_isLoading) {
        if (listsToReadAgain(*request).isEmpty()) {
            m_pendingReadAgain.reset();
            co_return;
        }
        // Held from now, so that what the user asks for meanwhile waits rather than being refused;
        // started on the next turn of the event loop, so that the requests one change makes (the
        // read mark's own, and that of the list it was made from) are one read.
        m_readingAgain = true;
        setIsLoading(true);
        QTimer::singleShot(0, this, &ListState::runNext);
    }
    if (!request->finished)
        co_await qCoro(request.get(), &ReadAgain::done);
}

QList<ListType> ListState::listsToReadAgain(const ReadAgain &request) const
{
    QList<ListType> lists;
    const auto take = [&lists](const ListType &type) {
        if (!lists.contains(type))
            lists.append(type);
    };
    for (const ListType &type : request.lists) {
        if (didLoad(type))
            take(type);
    }
    if (request.searched) {
        for (auto it = m_listStates.cbegin(); it != m_listStates.cend(); ++it) {
            if (followsSavedLinks(it.key()) && it->didLoad && !it->shownSearch.isEmpty())
                take(it.key());
        }
    }
    return lists;
}

QCoro::Task<> ListState::readListsAgain(std::shared_ptr<ReadAgain> request, QList<ListType> lists)
{
    const QPointer<ListState> self(this);
    m_readingAgain = true;
    setIsLoading(true);
    qCInfo(lcLists) << "reading" << lists.size() << "lists again after a read mark";
    for (const ListType &type : std::as_const(lists)) {
        co_await reloadRows(type, false);
        if (!self)
            break;
    }
    if (self)
        runNext();
    request->finish();
}

QCoro::Task<ListState::AddResult> ListState::add(PostLink link, std::optional<Link> known)
{
    if (!co_await takeTurn())
        co_return AddResult { Outcome::failed, std::nullopt };

    const std::shared_ptr<BookmarkClient> client = m_client;
    const QPointer<ListState> self(this);
    SavedLink saved;
    try {
        if (known) {
            // The stored URL text stays, as in the server's own create of a bookmarked URL: the
            // form's text may differ from it only in the server's normalisation.
            Link changed = *known;
            changed.title = link.title;
            changed.description = link.description;
            changed.tags = link.tags;
            changed.unread = link.unread;
            saved = co_await client->updateLink(changed);
        } else {
            saved = co_await client->createLink(link);
        }
    } catch (const std::exception &error) {
        if (self) {
            runNext();
            reportFailure(error, true);
        }
        co_return AddResult { Outcome::failed, std::nullopt };
    }

    if (self)
        co_await followSavedLink(saved);
    co_return AddResult { Outcome::done, saved.link };
}

QCoro::Task<> ListState::followSavedLink(SavedLink saved)
{
    const QPointer<ListState> self(this);
    const QList<ListType> searched = placeSavedLink(saved);
    for (const ListType &type : searched) {
        co_await reloadRows(type, true);
        if (!self)
            co_return;
    }
    runNext();
    Q_EMIT linkSaved(saved);
}

QList<ListType> ListState::placeSavedLink(const SavedLink &saved)
{
    const Link &stored = saved.link;
    const auto hasTag = [&stored](const std::optional<Tag> &tag) {
        // The server matches tag names in any case.
        return tag && stored.tags.contains(tag->name, Qt::CaseInsensitive);
    };
    QList<ListType> searched;
    const QList<ListType> types = m_listStates.keys();
    for (const ListType &type : types) {
        // Whether the server's list holds the bookmark (archived ones are in none), and whether
        // this state places a new row into it.
        bool holds = !saved.isArchived;
        const bool placed = followsSavedLinks(type);
        switch (type.kind()) {
        case ListType::Case::all:
            break;
        case ListType::Case::tagScoped:
            holds = holds && hasTag(type.tag());
            break;
        case ListType::Case::tags:
            if (type.selectedTag())
                holds = holds && hasTag(type.selectedTag());
            break;
        case ListType::Case::downloaded:
            holds = holds && stored.unread;
            break;
        }

        InternalListState updated = entry(type);
        // Its search may or may not find the bookmark now: the server's answer decides. Until it
        // comes, a row it holds shows the server's record.
        if (holds && placed && updated.didLoad && !updated.shownSearch.isEmpty())
            searched.append(type);
        // A URL that was bookmarked already comes back as that bookmark: its row is replaced,
        // never joined by a second one, and goes where the server no longer lists it.
        const auto row = std::find_if(updated.links.begin(), updated.links.end(),
            [&stored](const Link &candidate) { return candidate.id == stored.id; });
        if (row != updated.links.end()) {
            if (holds)
                *row = stored;
            else
                updated.links.erase(row);
            storeEntry(type, updated);
            continue;
        }
        // A list not loaded yet (one whose search was typed before its first load) gets the
        // bookmark with that load.
        if (!holds || !placed || !updated.didLoad || !updated.shownSearch.isEmpty())
            continue;
        const auto place = std::find_if(updated.links.begin(), updated.links.end(),
            [&stored](const Link &candidate) { return listedBefore(stored, candidate); });
        // After the last loaded row, while more can be loaded, the bookmark sits on a page not
        // loaded yet, and a row for it here would shift the offset of that page.
        if (place == updated.links.end() && updated.canLoadMore)
            continue;
        updated.links.insert(place, stored);
        storeEntry(type, updated);
    }
    return searched;
}

QCoro::Task<> ListState::reloadRows(ListType type, bool reportsFailure)
{
    const std::shared_ptr<BookmarkClient> client = m_client;
    const QPointer<ListState> self(this);
    const InternalListState held = entry(type);
    QList<Link> rows;
    bool more = false;
    try {
        QList<Link> page = co_await client->loadLinks(type.scopedTags(), held.shownSearch);
        for (;;) {
            rows.append(page);
            more = qint64(page.size()) == client->pageSize();
            if (!more || rows.size() >= held.links.size())
                break;
            page = co_await client->loadMoreLinks(rows.size(), type.scopedTags(), held.shownSearch);
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        if (reportsFailure)
            reportFailure(error);
        else
            qCInfo(lcLists).noquote() << "a list read again could not be read; its rows stay as they were:"
                                      << error.what();
        co_return;
    }
    if (!self)
        co_return;

    // The search text typed meanwhile stays, as after any load.
    InternalListState updated = entry(type);
    updated.links = rows;
    updated.canLoadMore = more;
    storeEntry(type, updated);
}

#include "ListState.moc"
