#include "appstate/OverallAppState.h"

#include "appstate/AddState.h"
#include "appstate/EditState.h"
#include "appstate/StateProperty.h"
#include "archive/ArchiveLogging.h"
#include "archive/ArchiveState.h"
#include "clients/LinkdingClient.h"
#include "clients/UniversalClient.h"
#include "list/ListState.h"
#include "model/OrvelError.h"
#include "navigation/NavigationState.h"
#include "platform/GroupStore.h"
#include "settings/SettingsState.h"
#include "tag/FavoriteTags.h"
#include "tag/TagState.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

// One fetch of the unread bookmarks, shared by the pass that started it and every pass that joined
// it while it ran.
class OverallAppState::UnreadFetch final : public QObject
{
    Q_OBJECT

public:
    bool finished = false;
    std::optional<QList<Link>> result;
    // The bookmarks saved (with the server's record), deleted or marked read (none) here while the
    // fetch waited: its answer may have been made before them.
    QList<std::pair<QString, std::optional<SavedLink>>> changes;
    // A bookmark was marked unread here while the fetch waited: an answer made before the mark
    // lacks it, and only the server can tell where it goes, so the list is read again.
    bool readAgain = false;

Q_SIGNALS:
    void done();
};

namespace {

QList<Tag> storedFavoriteTags(const GroupStore &store)
{
    try {
        return FavoriteTags::read(store);
    } catch (const GroupStoreError &) {
        // An unreadable store leaves the sidebar without favourites; nothing else depends on them.
        return {};
    }
}

// The edit form's callbacks hold the application state weakly. Free coroutines, so that nothing
// they need lives in a lambda object that may be gone by the time they resume.
QCoro::Task<> markArchiveLinkRead(QPointer<OverallAppState> state, ArchiveLink archiveLink)
{
    if (state)
        co_await state->markAsRead(std::move(archiveLink));
}

QCoro::Task<> toggleUnread(QPointer<OverallAppState> state, Link link, bool unread)
{
    if (!state)
        co_return;
    if (unread)
        co_await state->markAsUnread(std::move(link));
    else
        co_await state->markAsRead(std::move(link));
}

// Writes a copy's texts that its bookmark's save changed; nobody waits for it.
QCoro::Task<> storeCopyTexts(QPointer<ArchiveState> archiveState, ArchiveLink updated, QString bookmarkId)
{
    // Not stored (the store stayed locked): the copy keeps its texts until the bookmark's next save.
    if (archiveState && !co_await archiveState->updateLink(std::move(updated)))
        qCInfo(lcSync).noquote() << "the stored copy of bookmark" << bookmarkId << "keeps its texts: the store is busy";
}

// A stored copy's bookmark that no loaded list holds: the unread list's record, else the server's.
QCoro::Task<Link> findLink(QPointer<OverallAppState> state, QString id)
{
    if (!state)
        throw OrvelError(OverallAppState::tr("The application is closing."));
    const QList<Link> unread = state->unreadLinks();
    const auto listed = std::find_if(unread.cbegin(), unread.cend(), [&id](const Link &link) { return link.id == id; });
    if (listed != unread.cend())
        co_return *listed;
    const std::shared_ptr<BookmarkClient> client = state->client();
    co_return co_await client->loadLink(std::move(id));
}

// Brings an unread list in line with a bookmark saved (the server's record), or deleted or marked
// read (none): its rows take the record, or leave when the server's unread list, which leaves out
// read and archived bookmarks, no longer holds it. A bookmark the list did not hold comes with the
// next fetch. Answers whether the list changed.
bool applyChange(QList<Link> &unreadLinks, const QString &id, const std::optional<SavedLink> &saved)
{
    if (!saved || saved->isArchived || !saved->link.unread)
        return unreadLinks.removeIf([&id](const Link &unread) { return unread.id == id; }) > 0;
    bool changed = false;
    for (Link &row : unreadLinks) {
        if (row.id == id) {
            row = saved->link;
            changed = true;
        }
    }
    return changed;
}

} // namespace

OverallAppState::OverallAppState(std::shared_ptr<BookmarkClient> client, std::shared_ptr<GroupStore> store,
    std::shared_ptr<OrvelKeychain> keychain, WindowRouter *router, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_universalClient(std::dynamic_pointer_cast<UniversalClient>(m_client))
    , m_store(std::move(store))
{
    m_tagState = new TagState(m_client, m_store, storedFavoriteTags(*m_store), this);
    m_settingsState = new SettingsState(std::move(keychain), this);
    const QPointer<SettingsState> settings(m_settingsState);
    // The copies' files live beside the store, in the shared folder of both programs.
    const QString archivesFolder = QFileInfo(m_store->filePath()).dir().filePath(QStringLiteral("Archives"));
    m_archiveState = new ArchiveState(
        m_store, archivesFolder,
        [settings]() -> std::optional<QString> {
            if (!settings)
                return std::nullopt;
            return settings->metadataEndpoint();
        },
        this);
    m_listState = new ListState(m_client, this);
    m_addState = new AddState(m_client, AddState::Collaborators { m_listState, m_archiveState, m_settingsState }, this);
    m_navigationState = new NavigationState(router, this);
    connect(m_listState, &ListState::linkSaved, this, [this](const SavedLink &saved) {
        followChange(saved.link.id, saved);
        updateCopyOf(saved.link);
    });
    connect(m_listState, &ListState::linkRemoved, this, [this](const QString &id) { followChange(id, std::nullopt); });

    m_settingsState->setOnAutoSyncChanged([archive = QPointer<ArchiveState>(m_archiveState)] {
        if (archive)
            archive->clearAllArchives();
    });
    connect(m_archiveState, &ArchiveState::archiveLinksChanged, this, &OverallAppState::unreadSyncStatusChanged);
    connect(m_archiveState, &ArchiveState::isSyncingChanged, this, &OverallAppState::unreadSyncStatusChanged);
    connect(m_archiveState, &ArchiveState::syncProgressChanged, this, &OverallAppState::unreadSyncStatusChanged);
    connect(m_archiveState, &ArchiveState::pendingDownloadIdsChanged, this, &OverallAppState::unreadSyncStatusChanged);
    connect(m_archiveState, &ArchiveState::isClearingChanged, this, &OverallAppState::unreadSyncStatusChanged);
    // What the windows show of a copy is its record as listed now, not the one they were given.
    connect(m_archiveState, &ArchiveState::archiveLinksChanged, m_navigationState,
        [this] { m_navigationState->followArchive(m_archiveState->archiveLinks()); });
}

OverallAppState::~OverallAppState() = default;

EditState *OverallAppState::makeEditState(QObject *parent)
{
    auto *editState = new EditState(m_tagState, m_listState, m_navigationState, m_archiveState, systemClock(), parent);
    const QPointer<OverallAppState> self(this);
    editState->setOnMarkAsRead(
        [self](ArchiveLink archiveLink) { return markArchiveLinkRead(self, std::move(archiveLink)); });
    editState->setOnToggleUnread(
        [self](Link link, bool unread) { return toggleUnread(self, std::move(link), unread); });
    editState->setOnFindLink([self](QString id) { return findLink(self, std::move(id)); });
    connect(this, &OverallAppState::unreadMarked, editState, &EditState::followUnread);
    return editState;
}

void OverallAppState::setUnreadLinks(const QList<Link> &unreadLinks)
{
    if (StateProperty::assign(m_unreadLinks, unreadLinks))
        Q_EMIT unreadLinksChanged();
}

void OverallAppState::setIsLoadingUnread(bool isLoadingUnread)
{
    if (StateProperty::assign(m_isLoadingUnread, isLoadingUnread))
        Q_EMIT isLoadingUnreadChanged();
}

void OverallAppState::setUseOfflineFallback(bool useOfflineFallback)
{
    if (StateProperty::assign(m_useOfflineFallback, useOfflineFallback))
        Q_EMIT useOfflineFallbackChanged();
}

std::shared_ptr<LinkdingClient> OverallAppState::linkdingClient() const
{
    return m_universalClient ? m_universalClient->linkdingClient() : nullptr;
}

QCoro::Task<> OverallAppState::refreshUnreadLinks()
{
    if (!linkdingClient() || m_isLoadingUnread)
        co_return;
    const quint64 generation = m_syncGeneration;
    const QPointer<OverallAppState> self(this);
    std::optional<QFuture<ArchiveState::DocumentCheck>> documents = checkDocumentsAhead();
    const std::optional<QList<Link>> links = co_await fetchUnreadLinks(false);
    if (!self || !links)
        co_return;
    co_await synchronise(*links, generation, std::move(documents));
}

void OverallAppState::startSync()
{
    ++m_syncGeneration;
    Q_EMIT syncTaskChanged();
    // Runs on by itself; the generation, not the task, is what a newer pass supersedes.
    runSync(m_syncGeneration);
}

QCoro::Task<> OverallAppState::runSync(quint64 generation)
{
    const QPointer<OverallAppState> self(this);
    std::optional<QFuture<ArchiveState::DocumentCheck>> documents = checkDocumentsAhead();
    const std::optional<QList<Link>> links = co_await fetchUnreadLinks(true);
    if (!self || !links)
        co_return;
    co_await synchronise(*links, generation, std::move(documents));
}

std::optional<QFuture<ArchiveState::DocumentCheck>> OverallAppState::checkDocumentsAhead() const
{
    // Before the settings are read the pass may still come.
    if (m_settingsState->didLoad() && !m_settingsState->autoSyncUnread())
        return std::nullopt;
    return m_archiveState->checkDocuments();
}

QCoro::Task<> OverallAppState::synchronise(
    QList<Link> unreadLinks, quint64 generation, std::optional<QFuture<ArchiveState::DocumentCheck>> documents)
{
    const QPointer<OverallAppState> self(this);
    co_await m_settingsState->waitUntilLoaded();
    // A pass started meanwhile has the same answer and synchronises with it itself.
    if (!self || generation != m_syncGeneration)
        co_return;
    if (!m_settingsState->autoSyncUnread()) {
        qCDebug(lcSync) << "no pass: keeping unread bookmarks offline is off";
        co_return;
    }
    co_await m_archiveState->syncUnreadBookmarks(std::move(unreadLinks), std::move(documents));
}

QCoro::Task<std::optional<QList<Link>>> OverallAppState::fetchUnreadLinks(bool joinRunning)
{
    if (m_runningFetch) {
        if (!joinRunning)
            co_return std::nullopt;
        const std::shared_ptr<UnreadFetch> fetch = m_runningFetch;
        if (!fetch->finished)
            co_await qCoro(fetch.get(), &UnreadFetch::done);
        // A copy: QCoro 0.8 moves from any lvalue handed to co_return, which would empty the
        // answer for the other passes that share it.
        std::optional<QList<Link>> shared = fetch->result;
        co_return shared;
    }

    const std::shared_ptr<LinkdingClient> client = linkdingClient();
    if (!client)
        co_return std::nullopt;
    const auto fetch = std::make_shared<UnreadFetch>();
    m_runningFetch = fetch;
    setIsLoadingUnread(true);

    const QPointer<OverallAppState> self(this);
    std::optional<QList<Link>> result;
    try {
        do {
            fetch->readAgain = false;
            result = co_await client->loadUnreadLinks();
        } while (fetch->readAgain);
    } catch (const std::exception &error) {
        // Any failure (network, decoding, a bad endpoint) shows the offline copies instead, below.
        qCInfo(lcSync).noquote() << "the unread bookmarks could not be loaded:" << error.what();
        result.reset();
    }
    if (result) {
        for (const auto &[id, saved] : std::as_const(fetch->changes))
            applyChange(*result, id, saved);
    }
    fetch->result = result;
    fetch->finished = true;

    if (self) {
        m_runningFetch.reset();
        if (result) {
            setUnreadLinks(*result);
            setUseOfflineFallback(false);
        } else if (!m_archiveState->archiveLinks().isEmpty()) {
            setUseOfflineFallback(true);
        }
        setIsLoadingUnread(false);
    }
    // After the answer is applied, so that joined passes see the state it left.
    Q_EMIT fetch->done();
    co_return result;
}

bool OverallAppState::applyUnreadChange(const QString &id, const std::optional<SavedLink> &saved)
{
    if (m_runningFetch)
        m_runningFetch->changes.append({ id, saved });
    return applyChange(m_unreadLinks, id, saved);
}

void OverallAppState::followChange(const QString &id, const std::optional<SavedLink> &saved)
{
    if (applyUnreadChange(id, saved))
        Q_EMIT unreadLinksChanged();
}

void OverallAppState::updateCopyOf(const Link &bookmark)
{
    const QList<ArchiveLink> archiveLinks = m_archiveState->archiveLinks();
    const auto copy = std::find_if(archiveLinks.cbegin(), archiveLinks.cend(),
        [&bookmark](const ArchiveLink &candidate) { return candidate.originalLinkId == bookmark.id; });
    if (copy == archiveLinks.cend())
        return;
    const auto filled = [](const std::optional<QString> &own, const std::optional<QString> &kept) {
        return own && !own->isEmpty() ? own : kept;
    };
    ArchiveLink updated = *copy;
    updated.url = bookmark.url;
    updated.title = filled(bookmark.title, copy->title);
    updated.description = filled(bookmark.description, copy->description);
    updated.tags = bookmark.tags;
    if (updated != *copy)
        storeCopyTexts(m_archiveState, std::move(updated), bookmark.id);
}

void OverallAppState::removeUnread(const QString &id)
{
    applyUnreadChange(id, std::nullopt);
    // An in-place change: announced whether or not anything was removed.
    Q_EMIT unreadLinksChanged();
}

QCoro::Task<bool> OverallAppState::markAsRead(Link link)
{
    const std::shared_ptr<LinkdingClient> client = linkdingClient();
    if (!client)
        co_return false;

    removeUnread(link.id);
    m_listState->applyUnread(link.id, false);
    Q_EMIT unreadMarked(link.id, false);
    const QList<ArchiveLink> archiveLinks = m_archiveState->archiveLinks();
    for (const ArchiveLink &archiveLink : archiveLinks) {
        if (archiveLink.originalLinkId == link.id) {
            // Off this thread: the mark does not wait for the store. A copy that stays does not
            // keep the bookmark from being marked read.
            m_archiveState->removeLinkInBackground(archiveLink);
            break;
        }
    }

    co_return co_await sendMarkAsRead(client, link.id);
}

QCoro::Task<bool> OverallAppState::sendMarkAsRead(std::shared_ptr<LinkdingClient> client, QString id)
{
    const QPointer<OverallAppState> self(this);
    bool sent = false;
    try {
        co_await client->markAsRead(id);
        sent = true;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return sent;
    if (sent)
        m_listState->readAgain({}, true); // runs on by itself
    else
        m_archiveState->queuePendingMarkAsRead(id);
    co_return sent;
}

QCoro::Task<bool> OverallAppState::markAsRead(ArchiveLink archiveLink)
{
    if (!archiveLink.originalLinkId)
        co_return false;
    const std::shared_ptr<LinkdingClient> client = linkdingClient();
    if (!client)
        co_return false;
    const QString id = *archiveLink.originalLinkId;

    removeUnread(id);
    m_listState->applyUnread(id, false);
    Q_EMIT unreadMarked(id, false);
    // Off this thread, as above.
    m_archiveState->removeLinkInBackground(archiveLink);

    co_return co_await sendMarkAsRead(client, id);
}

QCoro::Task<bool> OverallAppState::markAsUnread(Link link)
{
    const std::shared_ptr<LinkdingClient> client = linkdingClient();
    if (!client)
        co_return false;

    const QPointer<OverallAppState> self(this);
    try {
        co_await client->markAsUnread(link.id);
    } catch (const std::exception &) {
        // Nothing changed locally and nothing is queued: the bookmark simply stays read.
        co_return false;
    }
    if (self) {
        m_listState->applyUnread(link.id, true);
        Q_EMIT unreadMarked(link.id, true);
        if (m_runningFetch) {
            // The answer read again holds the mark, and the changes made before it are the server's
            // too: one that took the bookmark out of the list (a read mark) must not do so again.
            m_runningFetch->changes.removeIf([&link](const auto &change) { return change.first == link.id; });
            m_runningFetch->readAgain = true;
        }
        startSync();
        m_listState->readAgain({}, true); // runs on by itself
    }
    co_return true;
}

QCoro::Task<> OverallAppState::flushPendingMarkAsRead()
{
    const std::shared_ptr<LinkdingClient> client = linkdingClient();
    if (!client)
        co_return;

    // The queue stays stored while it is sent, so a second flush at the same time (the window
    // appearing and the application becoming active) would send every id twice.
    if (m_isFlushing)
        co_return;
    m_isFlushing = true;
    const QPointer<OverallAppState> self(this);
    const QStringList ids = m_archiveState->pendingMarkAsReadIds();
    for (const QString &id : ids) {
        bool done = false;
        try {
            co_await client->markAsRead(id);
            done = true;
        } catch (const ServerError &error) {
            // The server says the bookmark is gone: asking again would fail forever. A 404 from an
            // address that is no bookmark API says nothing about the bookmark, and the id stays.
            done = error.errorCase() == ServerError::Case::bookmarkGone;
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
        if (done)
            m_archiveState->removePendingMarkAsRead(id);
    }
    m_isFlushing = false;
}

UnreadSyncStatus OverallAppState::unreadSyncStatus() const
{
    const ArchiveState &archive = *m_archiveState;
    return UnreadSyncStatus(archive.isSyncing(), archive.syncProgress(), archive.archiveLinks().size(),
        archive.downloadedCount(), archive.failedCount(), archive.pendingDownloadIds().size(), archive.isClearing());
}

#include "OverallAppState.moc"
