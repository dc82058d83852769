#pragma once

#include "archive/ArchiveService.h"
#include "model/ArchiveLink.h"
#include "model/ArchiveStateProtocol.h"
#include "model/Link.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class GroupStore;

// The offline archive as the windows see it: the stored copies (newest dateAdded first), the error
// of the last download the user asked for, and the status of a synchronisation or retry pass. It
// makes, deletes and updates copies through its ArchiveService, keeps the mark-as-read retry
// queue, and keeps the stored copies in step with the unread bookmarks.
//
// GUI thread only. Setters announce a change only when the value differs; in-place changes
// (replacing records, adding or removing one pending id) always announce, and removing records
// announces when any of them was listed.
//
// The list is read from the store only at construction and by refresh(). Copies stored by an
// earlier version, which keeps no outlines, are converted first on a worker thread: the list is
// empty until then, a refresh waits for it, and a pass starts once it has been read. Its records leave out
// their articles (the viewer loads the copy's file; an update keeps the stored article), so a
// reread costs what the records' short fields cost. After its
// own changes the state changes its list in memory (a new record goes to the place a reread would
// give it), so a download, deletion or update costs the same with a thousand copies as with ten.
// Records that the share tool stores meanwhile show at the next refresh().
//
// Clearing removes the copies on a worker thread (ArchiveService::removeCopies()): the list keeps
// them until their records are gone, dropping them step by step, and a pass waits for it. A
// download that began before a clear and ends after it is removed as well.
//
// One synchronisation or retry pass runs at a time. A newer pass takes over: it waits until the
// older one has finished the download it is busy with, and the older one then stops, so no
// bookmark is downloaded twice and the status fields always describe one pass.
class ArchiveState final : public ArchiveStateProtocol
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArchiveState)
    Q_PROPERTY(QList<ArchiveLink> archiveLinks READ archiveLinks NOTIFY archiveLinksChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString syncProgress READ syncProgress NOTIFY syncProgressChanged)
    Q_PROPERTY(bool isClearing READ isClearing NOTIFY isClearingChanged)

public:
    // A failed download the user asked for, as an alert shows it. Every error gets a fresh id, so
    // two failures with the same texts are two values.
    struct ArchiveError {
        QUuid id;
        QString title;
        QString message;

        bool operator==(const ArchiveError &other) const = default;
    };

    // The tolvex endpoint as the settings hold it at the moment a download starts.
    using MetadataEndpointProvider = std::function<std::optional<QString>()>;

    // archivesFolder: where the copies' files go (GroupFolder::archivesPath() in the programs).
    // Leaves one stored copy per bookmark (ArchiveService::removeDuplicateCopies()), loads the
    // stored copies and, on a worker thread, removes the files that no record names (left behind
    // by downloads that were cut off, ArchiveService::removeStrayFiles()); the provider is not
    // called here.
    ArchiveState(std::shared_ptr<GroupStore> store, QString archivesFolder,
        MetadataEndpointProvider metadataEndpointProvider, QObject *parent = nullptr);
    ~ArchiveState() override;

    QList<ArchiveLink> archiveLinks() const override { return m_archiveLinks; }

    std::optional<ArchiveError> presentedError() const { return m_presentedError; }
    // The views set it back to none when its alert closes.
    void setPresentedError(const std::optional<ArchiveError> &presentedError);

    bool isSyncing() const { return m_isSyncing; }
    // "Downloading i of n..." or "Retrying i of n..." while a pass runs; empty otherwise.
    QString syncProgress() const { return m_syncProgress; }
    // Bookmarks the running pass has still to download; the unread list shows them as downloading.
    QSet<QString> pendingDownloadIds() const { return m_pendingDownloadIds; }
    // True while copies that a clear asked for are being removed.
    bool isClearing() const { return m_isClearing; }

    qsizetype failedCount() const;
    qsizetype downloadedCount() const;

    // The message an alert shows for a failed download.
    static QString errorMessage(const std::exception &error);

    // Downloads one copy, which the user asked for: it replaces the bookmark's stored record.
    // Success clears presentedError and lists the copy; a failure becomes presentedError
    // ("Download Failed") and leaves list and store as they were. Never throws.
    QCoro::Task<> archiveLink(Link link) override;

    // Removes a copy with its files, or a failure record, and drops it from archiveLinks. Throws
    // ArchiveStateError (unableToDelete) when the copy's HTML file or its record cannot be
    // removed; the list then stays as it was.
    void deleteLink(const ArchiveLink &link);
    // Removes a copy, or a failure record, that the program gives up by itself (its bookmark was
    // marked read, or a pass found it read) as deleteLink() does, but on the worker thread of the
    // writes, after those asked for before it; returns at once, so that nobody waits here while the
    // other program holds the store. The copy leaves archiveLinks once its record is gone, before
    // its files go; one that cannot be removed stays listed, and the reason is logged. Does nothing
    // for a copy that a removal is taking already. A pass begins once the removals asked for
    // before it are done, so that it never counts a copy that is about to go.
    void removeLinkInBackground(const ArchiveLink &link);
    // Writes an edited copy back on a worker thread and, once it is stored, replaces it in
    // archiveLinks in place (no new sort). Updates are stored and listed in the order they were
    // asked for. False when the store could not be changed; the list then stays as it was. A
    // record that is no longer stored (a clear or deletion took it meanwhile) is not stored again.
    QCoro::Task<bool> updateLink(ArchiveLink link);
    // Reloads the stored list, which also brings in copies the share tool stored meanwhile.
    void refresh();
    // Deletes every listed copy with its files on a worker thread; returns at once. The copies leave
    // archiveLinks as their records go, a few at a time, and once all are gone isClearing turns
    // false. Copies that could not be deleted stay listed and become presentedError ("Offline
    // Copies Not Deleted").
    void clearAllArchives();

    // The mark-as-read retry queue: each id once, in order of first queuing. dequeue takes the
    // whole queue and empties it; pendingMarkAsReadIds reads it and removePendingMarkAsRead takes
    // one id off, so a caller can drop an id only once its request has succeeded. The queue as
    // read here includes the changes not stored yet: they are stored on a worker thread in the
    // order they were made, so this thread never waits for the store. A change that the store
    // does not take (the other program holds it past the busy time-out) is tried again until it
    // does, and once more when this object goes; the application waits for that try as it ends.
    void queuePendingMarkAsRead(const QString &linkId);
    QStringList dequeuePendingMarkAsReadIds();
    QStringList pendingMarkAsReadIds() const;
    void removePendingMarkAsRead(const QString &linkId);

    // What a look at the stored copies' documents found: the ids of the copies it looked at, and of
    // those among them whose document is not there.
    struct DocumentCheck {
        QSet<QString> checkedIds;
        QSet<QString> withoutDocument;
    };
    // Looks, on a worker thread, at the documents of the copies listed now. Made while the unread
    // bookmarks are fetched and handed to the pass that follows, it is ready when the pass begins,
    // which then goes from its start to its first download without waiting for the disk.
    QFuture<DocumentCheck> checkDocuments() const;

    // Keeps a copy of every unread bookmark (in the server's order): removes the copies and failure
    // records of bookmarks that are not in the list or wait to be marked read (as
    // removeLinkInBackground() does, without waiting for it), then downloads, one
    // after another, every other bookmark that has neither a copy whose document is there nor a
    // failure record; a failed download leaves a failure record. A copy whose document is gone
    // gives way to what its bookmark's download stores. A copy with its document stored meanwhile (by the user, or
    // by the other program) stays in place of the pass's. The documents are those that
    // documentCheck found, when given one; the copies it did not look at (listed since it was
    // made), or all without one, are looked at by the pass. Never throws.
    QCoro::Task<> syncUnreadBookmarks(
        QList<Link> unreadLinks, std::optional<QFuture<DocumentCheck>> documentCheck = std::nullopt);
    // Downloads again every failure record that names its bookmark, one after another. Never throws.
    QCoro::Task<> retryAllFailed();
    // Downloads one failure record's bookmark again; does nothing for a real copy or a record that
    // names no bookmark. Leaves the pass status alone. Never throws.
    QCoro::Task<> retryFailedDownload(ArchiveLink archiveLink);

Q_SIGNALS:
    void presentedErrorChanged();
    void isSyncingChanged();
    void syncProgressChanged();
    void pendingDownloadIdsChanged();
    void isClearingChanged();
    // A synchronisation or retry pass has finished, or stopped for a newer one.
    void passEnded();
    // The stored copies of an earlier version were converted and the list read.
    void converted();
    // The removals that removeLinkInBackground() and the retries asked for are all done.
    void removalsInOrderDone();

private:
    void setArchiveLinks(const QList<ArchiveLink> &archiveLinks);
    void setIsSyncing(bool isSyncing);
    void setSyncProgress(const QString &syncProgress);
    void setPendingDownloadIds(const QSet<QString> &pendingDownloadIds);
    void setIsClearing(bool isClearing);
    void insertPendingDownloadId(const QString &id);
    // Lists a record just appended to the store where a reread would place it.
    void insertListed(const ArchiveLink &stored);
    // Drops the listed records with these ids, announcing once when any was listed.
    void removeListed(const QSet<QString> &ids);
    // Changes the mark-as-read queue: stored on a worker thread, listed meanwhile.
    void changePendingMarkAsRead(const QString &linkId, bool queued);
    // Has a worker store the mark-as-read changes not stored yet, unless one is at it.
    void storeMarkChanges();
    // How a worker's try at storing mark-as-read changes ended.
    enum class MarkWrite { stored, busy, failed };
    static MarkWrite writeMarkChanges(const QString &storePath, std::chrono::milliseconds busyTimeout,
        const QString &archivesFolder, const QList<ArchiveService::MarkAsReadChange> &changes);
    // Takes the outcome of a worker's try at storing the changes that were unstored when it began.
    void finishStoringMarkChanges(MarkWrite outcome);
    // Lists the record that the store kept for a bookmark after a download, which may be one listed
    // already or one the other program stored, in place of any other listed record of the bookmark.
    void listStored(const ArchiveLink &stored);
    // Lists these records, given in the store's order, newest first.
    void replaceListed(const QList<ArchiveLink> &storedOrder);

    // False when the store could not be read, or is being converted; the list then stays as it was.
    bool reload();
    // Converts the stored records and reads the list on a worker thread.
    void startConversion();
    // Lists what the conversion read (none when it failed).
    void finishConversion(const std::optional<QList<ArchiveLink>> &links);
    // Removes the copies and their records on a worker thread, after those queued before them.
    void removeInBackground(const QList<ArchiveLink> &records);
    // Starts removing the queued copies.
    void startRemoval();
    // Takes the failures of a removal whose removed copies have left the list, and starts the next
    // one.
    void finishRemoval(const QList<ArchiveLink> &records, const ArchiveService::Removal &removal);
    // Removes the copies with their files on the worker thread of the writes, after those asked
    // for before them, and drops each from the list once its record is gone. True when all were
    // removed; a failure is logged.
    QCoro::Task<bool> removeInOrder(QList<ArchiveLink> records);
    // Has removeInOrder() remove those of the records that no removal is taking already.
    void removeNotRemoving(QList<ArchiveLink> records);
    // Downloads with the service and records a failure record when that fails; gives back
    // whichever record was stored, none when neither could be.
    QCoro::Task<std::optional<ArchiveLink>> downloadOrRecordFailure(Link link, std::optional<QString> endpoint);
    // The ids of the listed copies whose document is not there: what the check found, and what a
    // look at the copies it did not look at finds. Empty when this object is gone.
    QCoro::Task<QSet<QString>> copiesWithoutDocument(std::optional<QFuture<DocumentCheck>> documentCheck);
    // Waits until no older pass runs; false when a newer pass took over meanwhile or this object
    // is gone (then the caller must stop without touching anything).
    QCoro::Task<bool> beginPass(quint64 generation);
    // Lists a copy or failure record that a download stored, or removes it again when the archive
    // was cleared since the download began.
    void keepStored(const ArchiveLink &stored, quint64 clearsAtStart);
    // Takes one finished download of a pass: the bookmark is no longer pending and what was stored
    // is kept. False when a newer pass or a clear took over meanwhile: the pass has then stopped.
    bool keepPassDownload(
        const QString &bookmarkId, const std::optional<ArchiveLink> &stored, quint64 clearsAtStart, quint64 generation);
    // Ends a pass that a newer one or a clear took over from.
    void stopPass();
    // Ends a pass that ran to its end.
    void finishPass();
    void endPass();
    void clearSyncStatus();

    std::unique_ptr<ArchiveService> m_service;
    MetadataEndpointProvider m_metadataEndpointProvider;
    QList<ArchiveLink> m_archiveLinks;
    // For each listed record, its place in the store's order (which breaks ties of dateAdded),
    // parallel to m_archiveLinks; the next appended record gets m_nextStoredPlace.
    QList<quint64> m_storedPlaces;
    quint64 m_nextStoredPlace = 0;
    // False once an update changed a record's dateAdded in place: the list is then out of order
    // until the next insertion sorts it again, as a reread would.
    bool m_inOrder = true;
    bool m_converting = false;
    // The list changed while converting, so what the conversion read is out of date.
    bool m_changedWhileConverting = false;
    // A clear asked for while converting, done once the list has been read.
    bool m_clearWhenConverted = false;
    std::optional<ArchiveError> m_presentedError;
    bool m_isSyncing = false;
    QString m_syncProgress;
    QSet<QString> m_pendingDownloadIds;
    quint64 m_passGeneration = 0;
    bool m_passRunning = false;
    // Counts clearAllArchives() calls, so a pass can tell that what it downloads is no longer
    // wanted; and the generation that the last clear stopped, whose status nobody else resets.
    quint64 m_clearCount = 0;
    quint64 m_generationStoppedByClear = 0;
    bool m_isClearing = false;
    // Copies waiting for the next removal, and the ids of those of the running or waiting ones.
    QList<ArchiveLink> m_toRemove;
    QSet<QString> m_removingIds;
    // The ids of the copies that removeInOrder() is removing, and how many of its removals run.
    QSet<QString> m_removingInOrderIds;
    qsizetype m_removalsInOrder = 0;
    // Changes of the mark-as-read queue that the store has not taken yet, in the order made; a
    // worker is storing the first m_markChangesBeingStored of them.
    QList<ArchiveService::MarkAsReadChange> m_unstoredMarkChanges;
    qsizetype m_markChangesBeingStored = 0;
    // Whether the store refused the changes since they were last all stored (said once a wait).
    bool m_markChangesWaiting = false;
    // The writes made off this thread (updates, removals in order, mark-as-read changes), one at a
    // time in the order asked for. Outlives this object until the writes asked for are done (see
    // the destructor).
    QThreadPool *m_writes = nullptr;
};
