#pragma once

#include "archive/ArchiveState.h"
#include "model/ArchiveLink.h"
#include "model/Link.h"
#include "model/SavedLink.h"
#include "settings/UnreadSyncStatus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AddState;
class BookmarkClient;
class EditState;
class GroupStore;
class LinkdingClient;
class ListState;
class NavigationState;
class OrvelKeychain;
class SettingsState;
class TagState;
class UniversalClient;
class WindowRouter;

// The root of the application's state: it builds the six sub-states and wires them together,
// makes the edit state of each editor,
// holds the unread bookmarks and keeps their offline copies in step, and marks bookmarks read or
// unread on the server, keeping failed mark-as-read requests in a queue that outlives the process.
//
// The unread list and the read marks are not part of BookmarkClient: they go through the Linkding
// client of a UniversalClient. Given any other client, those operations do nothing.
//
// No operation throws or reports a failure: each leaves a defined state instead (an unchanged
// list, the offline fallback, a queued id). GUI thread only.
class OverallAppState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverallAppState)

public:
    // Builds, in this order, the tag, settings, archive, list, add and navigation states, and
    // installs the callbacks between them. Sends nothing and starts nothing. store must not be null;
    // the offline copies' files go to "Archives" beside its file. router opens the secondary
    // windows; without one, presenting them opens nothing.
    OverallAppState(std::shared_ptr<BookmarkClient> client, std::shared_ptr<GroupStore> store,
        std::shared_ptr<OrvelKeychain> keychain, WindowRouter *router = nullptr, QObject *parent = nullptr);
    ~OverallAppState() override;

    const std::shared_ptr<BookmarkClient> &client() const { return m_client; }
    // The client again when it is a UniversalClient, else null.
    const std::shared_ptr<UniversalClient> &universalClient() const { return m_universalClient; }

    NavigationState *navigationState() const { return m_navigationState; }
    TagState *tagState() const { return m_tagState; }
    SettingsState *settingsState() const { return m_settingsState; }
    ArchiveState *archiveState() const { return m_archiveState; }
    ListState *listState() const { return m_listState; }
    AddState *addState() const { return m_addState; }
    // A new edit state for one editor, owned by parent, with its callbacks installed; a bookmark it
    // saves as read leaves the unread list, and a stored copy's bookmark that no loaded list holds
    // is taken from the unread list or fetched from the server. Editors do not share one: each
    // keeps its own bookmark and entries.
    EditState *makeEditState(QObject *parent);

    // The unread bookmarks as last fetched, in the server's order, less those marked read since.
    QList<Link> unreadLinks() const { return m_unreadLinks; }
    void setUnreadLinks(const QList<Link> &unreadLinks);
    // True while a fetch of the unread bookmarks waits for the server.
    bool isLoadingUnread() const { return m_isLoadingUnread; }
    void setIsLoadingUnread(bool isLoadingUnread);
    // True once a fetch failed while offline copies existed: the unread list then shows the
    // copies. Cleared only by the next successful fetch.
    bool useOfflineFallback() const { return m_useOfflineFallback; }
    void setUseOfflineFallback(bool useOfflineFallback);

    // Counts the synchronisation passes started by startSync(); the latest one is the current
    // pass, and an older one gives way at its next step.
    quint64 syncGeneration() const { return m_syncGeneration; }

    // Fetches the unread bookmarks and, with automatic synchronisation on, brings the offline
    // copies in line with them; finishes when that synchronisation has. Returns at once, fetching
    // nothing, while another fetch is running.
    QCoro::Task<> refreshUnreadLinks();

    // Starts a new synchronisation pass, which takes over from the running one: the older pass
    // stops downloading at its next download boundary. A fetch of the unread bookmarks already
    // running is not repeated: the new pass waits for it and goes on with its answer.
    void startSync();

    // Removes the bookmark from the unread list (and from the answer of a fetch running meanwhile),
    // deletes its first offline copy, and marks it read on the server; a failed request queues its
    // id for flushPendingMarkAsRead(). Once the server took the mark, the loaded lists that show a
    // search are read again (ListState::readAgain). Answers whether the server took the mark.
    QCoro::Task<bool> markAsRead(Link link);
    // The same for the bookmark of a stored copy, deleting that copy. A copy that names no
    // bookmark is left alone.
    QCoro::Task<bool> markAsRead(ArchiveLink archiveLink);
    // Marks the bookmark unread on the server and then starts a new pass, which brings it into
    // the unread list (a fetch running meanwhile is read again for it), and has the loaded lists
    // that show a search read again. A failure is dropped. Answers whether the server took the mark.
    QCoro::Task<bool> markAsUnread(Link link);

    // Sends the queued mark-as-read requests again, one at a time in queue order. An id leaves the
    // queue only when its request succeeded, or when the server no longer knows the bookmark (404);
    // the queue is never emptied ahead, so a crash mid-way loses nothing, and ids the other
    // program queues meanwhile stay queued.
    QCoro::Task<> flushPendingMarkAsRead();

    // A snapshot of the archive's synchronisation for the settings window; read it again on
    // unreadSyncStatusChanged.
    UnreadSyncStatus unreadSyncStatus() const;

Q_SIGNALS:
    void unreadLinksChanged();
    void isLoadingUnreadChanged();
    void useOfflineFallbackChanged();
    // A new synchronisation pass was started; announced for every one.
    void syncTaskChanged();
    void unreadSyncStatusChanged();
    // A bookmark was marked read or unread here (locally at once for read, once the server took
    // it for unread).
    void unreadMarked(const QString &id, bool unread);

private:
    class UnreadFetch;

    // Fetches and applies the unread bookmarks, or, when a fetch is running and joinRunning is set,
    // waits for that one. The bookmarks on success, none on failure.
    QCoro::Task<std::optional<QList<Link>>> fetchUnreadLinks(bool joinRunning);
    QCoro::Task<> runSync(quint64 generation);
    // Sends one mark-as-read; a failed request queues the id for a later flush, one the server took
    // has the loaded lists that show a search read again.
    QCoro::Task<bool> sendMarkAsRead(std::shared_ptr<LinkdingClient> client, QString id);
    // The stored copies' documents, looked at while the unread bookmarks are fetched, so that the
    // pass finds the answer ready; none while automatic synchronisation is known to be off.
    std::optional<QFuture<ArchiveState::DocumentCheck>> checkDocumentsAhead() const;
    QCoro::Task<> synchronise(
        QList<Link> unreadLinks, quint64 generation, std::optional<QFuture<ArchiveState::DocumentCheck>> documents);
    // A bookmark saved (the server's record), or deleted or marked read (none) here: the unread
    // list and the answer of a fetch running meanwhile, which may have been made before the change,
    // follow it. Answers whether the list changed.
    bool applyUnreadChange(const QString &id, const std::optional<SavedLink> &saved);
    // Takes a bookmark marked read out of the unread list; announced even when it held none.
    void removeUnread(const QString &id);
    // A bookmark the list state saved (the server's record) or removed (none): its row in the
    // unread list takes the record, or leaves when the server's unread list no longer holds it, also
    // in the answer of a fetch running meanwhile. Bookmarks that the list did not hold come with
    // its next fetch.
    void followChange(const QString &id, const std::optional<SavedLink> &saved);
    // A bookmark the list state saved: its stored copy takes the bookmark's address, tags and, where
    // the bookmark has them, title and description, as a download of it would. The copy keeps its
    // own texts where the bookmark's are empty.
    void updateCopyOf(const Link &bookmark);
    // The Linkding client of a UniversalClient, else null.
    std::shared_ptr<LinkdingClient> linkdingClient() const;

    const std::shared_ptr<BookmarkClient> m_client;
    const std::shared_ptr<UniversalClient> m_universalClient;
    const std::shared_ptr<GroupStore> m_store;

    TagState *m_tagState = nullptr;
    SettingsState *m_settingsState = nullptr;
    ArchiveState *m_archiveState = nullptr;
    ListState *m_listState = nullptr;
    AddState *m_addState = nullptr;
    NavigationState *m_navigationState = nullptr;

    QList<Link> m_unreadLinks;
    bool m_isLoadingUnread = false;
    bool m_isFlushing = false;
    bool m_useOfflineFallback = false;
    quint64 m_syncGeneration = 0;
    std::shared_ptr<UnreadFetch> m_runningFetch;
};
