#include "archive/ArchiveState.h"
#include "archive/ArchiveLogging.h"

#include "archive/ArchiveService.h"
#include "archive/ArchiveServiceError.h"
#include "archive/ArchiveStateError.h"
#include "platform/GroupStore.h"
#include "platform/Network.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QString downloadFailedTitle = QStringLiteral("Download Failed");
const QString unreadableStoreTitle = QStringLiteral("Offline Copies Unreadable");
const QString notDeletedTitle = QStringLiteral("Offline Copies Not Deleted");

// The bookmark a failure record stands for, as far as the record knows it.
Link rebuiltLink(const ArchiveLink &record)
{
    Link link;
    link.id = record.originalLinkId.value_or(QString());
    link.url = record.url;
    link.title = record.title;
    link.description = record.description;
    link.tags = record.tags;
    link.isPrivate = false;
    link.created = record.dateAdded;
    link.unread = false;
    return link;
}

// A bookmark as a log line names it: its id and its address without user info or query.
QString logName(const Link &link)
{
    return QStringLiteral("%1 (%2)").arg(link.id, Network::displayText(QUrl(link.url)));
}

// Leaves one stored copy per bookmark; true when that removed any. A store that cannot be changed
// now keeps its duplicates until the next start.
bool removedDuplicates(ArchiveService &service)
{
    try {
        return service.removeDuplicateCopies();
    } catch (const GroupStoreError &) {
        return false;
    }
}

// Removes the files in the archive folder that no record names. A store that cannot be read now
// keeps them until the next start.
void removeStrayFiles(const ArchiveService &service)
{
    try {
        service.removeStrayFiles();
    } catch (const GroupStoreError &) {
    }
}

// Reading every stored article once frees hundreds of megabytes, which the allocator would keep
// until the process ends; given back once, when the conversion is over.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// How long a mark-as-read change that the store refused waits before it is tried again: a try at a
// store held by the other program has waited the busy time-out already, and any other failure
// would come again at once.
constexpr std::chrono::milliseconds markRetryPauseWhenBusy { 50 };
constexpr std::chrono::milliseconds markRetryPause { 1000 };

QString progressText(const char *verb, qsizetype position, qsizetype total)
{
    return QStringLiteral("%1 %2 of %3...").arg(QLatin1String(verb)).arg(position).arg(total);
}

// Which of the copies among records have their document. Asks the disk about every copy: for a
// worker thread.
ArchiveState::DocumentCheck checkDocumentsOf(const QList<ArchiveLink> &records, const QString &archivesFolder)
{
    ArchiveState::DocumentCheck check;
    for (const ArchiveLink &record : records) {
        if (record.downloadFailed)
            continue;
        check.checkedIds.insert(record.id);
        if (!ArchiveService::hasDocument(record, archivesFolder))
            check.withoutDocument.insert(record.id);
    }
    return check;
}

// Writes an edited record over a connection of its own, as the conversion uses: writing a record
// whose article is large takes its time even when the article is kept. False when the store could
// not be changed.
bool storeUpdate(const QString &storePath, const QString &archivesFolder, const ArchiveLink &link)
{
    try {
        ArchiveService(std::make_shared<GroupStore>(storePath), archivesFolder).updateArchiveRecord(link);
        return true;
    } catch (const GroupStoreError &) {
        return false;
    }
}

// Removes the records with their files over a connection of its own, on the pool. The future's
// results are the removal's steps, each with the records it removed, and last the failures.
QFuture<ArchiveService::Removal> removeOffThread(QThreadPool *pool, const QString &storePath,
    std::chrono::milliseconds busyTimeout, const QString &archivesFolder, const QList<ArchiveLink> &records)
{
    const auto remove = [storePath, busyTimeout, archivesFolder, records](QPromise<ArchiveService::Removal> &promise) {
        ArchiveService::Removal removal;
        try {
            removal = ArchiveService(std::make_shared<GroupStore>(storePath, busyTimeout), archivesFolder)
                          .removeCopies(records, [&promise](const QStringList &removedIds) {
                              promise.addResult(ArchiveService::Removal { removedIds, 0, {} });
                          });
        } catch (const GroupStoreError &error) {
            removal = ArchiveService::Removal { {}, records.size(), error.message() };
        }
        promise.addResult(ArchiveService::Removal { {}, removal.failedCount, removal.failure });
    };
    return QtConcurrent::run(pool, remove);
}

// The ids of the records that the removal's steps from begin to end removed.
QSet<QString> removedIds(const QFuture<ArchiveService::Removal> &removal, int begin, int end)
{
    QSet<QString> ids;
    for (int i = begin; i < end; ++i) {
        const QStringList removed = removal.resultAt(i).removedIds;
        ids.unite(QSet<QString>(removed.cbegin(), removed.cend()));
    }
    return ids;
}

// Sorts links newest dateAdded first and, of equal dates, in stored order (places: each link's
// place in the store's order, kept parallel). What a stable sort of the stored list gives.
void sortNewestFirst(QList<ArchiveLink> &links, QList<quint64> &places)
{
    std::vector<qsizetype> order(size_t(links.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&](qsizetype left, qsizetype right) {
        const QDateTime &leftDate = links.at(left).dateAdded;
        const QDateTime &rightDate = links.at(right).dateAdded;
        if (leftDate != rightDate)
            return leftDate > rightDate;
        return places.at(left) < places.at(right);
    });
    QList<ArchiveLink> sortedLinks;
    QList<quint64> sortedPlaces;
    sortedLinks.reserve(links.size());
    sortedPlaces.reserve(places.size());
    for (const qsizetype i : order) {
        sortedLinks.append(links.at(i));
        sortedPlaces.append(places.at(i));
    }
    links = std::move(sortedLinks);
    places = std::move(sortedPlaces);
}

}

ArchiveState::ArchiveState(std::shared_ptr<GroupStore> store, QString archivesFolder,
    MetadataEndpointProvider metadataEndpointProvider, QObject *parent)
    : ArchiveStateProtocol(parent)
    , m_service(std::make_unique<ArchiveService>(std::move(store), std::move(archivesFolder)))
    , m_metadataEndpointProvider(std::move(metadataEndpointProvider))
    , m_writes(new QThreadPool(QCoreApplication::instance()))
{
    Q_ASSERT(m_metadataEndpointProvider);
    m_writes->setMaxThreadCount(1);
    bool unconverted = false;
    try {
        unconverted = m_service->hasUnconvertedRecords();
    } catch (const GroupStoreError &) {
        // The reload below meets the same failure and says so.
    }
    if (unconverted) {
        startConversion();
    } else if (reload()) {
        // After the load, which gives every stored record its outline, so that finding the
        // duplicates reads outlines only.
        if (removedDuplicates(*m_service))
            reload();
        // On a worker thread over a connection of its own, as walking the folder takes its time;
        // nobody waits for it.
        QThreadPool::globalInstance()->start(
            [storePath = m_service->storePath(), folder = m_service->archivesFolder()] {
                if (QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                    return;
                try {
                    removeStrayFiles(ArchiveService(std::make_shared<GroupStore>(storePath), folder));
                } catch (const GroupStoreError &) {
                    // The store did not open: tried again at the next start.
                }
            });
    }
}

void ArchiveState::startConversion()
{
    m_converting = true;
    m_changedWhileConverting = false;
    // A service over a connection of its own, as reload() and the construction use theirs.
    const auto convert = [storePath = m_service->storePath(),
                             folder = m_service->archivesFolder()]() -> std::optional<QList<ArchiveLink>> {
        std::optional<QList<ArchiveLink>> links;
        try {
            ArchiveService service(std::make_shared<GroupStore>(storePath), folder);
            links = service.loadArchiveLinks();
            if (removedDuplicates(service))
                links = service.loadArchiveLinks();
            removeStrayFiles(service);
        } catch (const GroupStoreError &) {
            links.reset();
        }
        giveBackFreedMemory();
        return links;
    };
    using Watcher = QFutureWatcher<std::optional<QList<ArchiveLink>>>;
    auto *watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        finishConversion(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(convert));
}

void ArchiveState::removeInBackground(const QList<ArchiveLink> &records)
{
    for (const ArchiveLink &record : records) {
        if (!m_removingIds.contains(record.id)) {
            m_removingIds.insert(record.id);
            m_toRemove.append(record);
        }
    }
    if (!m_toRemove.isEmpty() && !m_isClearing)
        startRemoval();
}

void ArchiveState::startRemoval()
{
    setIsClearing(true);
    const QList<ArchiveLink> records = std::exchange(m_toRemove, {});
    // A service over a connection of its own, as the conversion uses.
    using Watcher = QFutureWatcher<ArchiveService::Removal>;
    auto *watcher = new Watcher(this);
    // The list drops each step's copies once their records are gone, before their files go, so
    // that no listed copy says its file is gone while the rest are still being removed.
    connect(watcher, &Watcher::resultsReadyAt, this,
        [this, watcher](int begin, int end) { removeListed(removedIds(watcher->future(), begin, end)); });
    connect(watcher, &Watcher::finished, this, [this, watcher, records] {
        watcher->deleteLater();
        finishRemoval(records, watcher->future().results().constLast());
    });
    watcher->setFuture(removeOffThread(QThreadPool::globalInstance(), m_service->storePath(),
        GroupStore::defaultBusyTimeout, m_service->archivesFolder(), records));
}

void ArchiveState::finishRemoval(const QList<ArchiveLink> &records, const ArchiveService::Removal &removal)
{
    for (const ArchiveLink &record : records)
        m_removingIds.remove(record.id);
    if (removal.failedCount > 0) {
        const QString message = removal.failedCount == 1
            ? QStringLiteral("1 offline copy could not be deleted: %1").arg(removal.failure)
            : QStringLiteral("%1 offline copies could not be deleted: %2")
                  .arg(removal.failedCount)
                  .arg(removal.failure);
        setPresentedError(ArchiveError { QUuid::createUuid(), notDeletedTitle, message });
    }
    if (!m_toRemove.isEmpty())
        startRemoval();
    else
        setIsClearing(false);
}

void ArchiveState::finishConversion(const std::optional<QList<ArchiveLink>> &links)
{
    m_converting = false;
    // A failed read is made again here, which tells the user of a damaged store.
    if (links && !m_changedWhileConverting)
        replaceListed(*links);
    else
        reload();
    if (std::exchange(m_clearWhenConverted, false))
        clearAllArchives();
    Q_EMIT converted();
}

ArchiveState::~ArchiveState()
{
    // The updates asked for are still stored, without the GUI thread waiting for them here: the
    // pool goes once its last write is done, or with the application, which waits for it.
    QThreadPool *writes = std::exchange(m_writes, nullptr);
    if (!m_unstoredMarkChanges.isEmpty()) {
        // The last try, after one that may be running: both are made again in full. At quit the
        // windows are gone by now, and the wait is bounded by the usual busy time-out.
        writes->start([storePath = m_service->storePath(), folder = m_service->archivesFolder(),
                          changes = m_unstoredMarkChanges] {
            if (writeMarkChanges(storePath, GroupStore::defaultBusyTimeout, folder, changes) != MarkWrite::stored)
                qCWarning(lcArchive) << changes.size()
                                     << "mark-as-read requests were lost: the store did not take them";
        });
    }
    writes->start([writes] {
        QMetaObject::invokeMethod(
            writes, [writes] { delete writes; }, Qt::QueuedConnection);
    });
}

void ArchiveState::setArchiveLinks(const QList<ArchiveLink> &archiveLinks)
{
    if (m_archiveLinks == archiveLinks)
        return;
    m_archiveLinks = archiveLinks;
    Q_EMIT archiveLinksChanged();
}

void ArchiveState::setPresentedError(const std::optional<ArchiveError> &presentedError)
{
    if (m_presentedError == presentedError)
        return;
    m_presentedError = presentedError;
    Q_EMIT presentedErrorChanged();
}

void ArchiveState::setIsSyncing(bool isSyncing)
{
    if (m_isSyncing == isSyncing)
        return;
    m_isSyncing = isSyncing;
    Q_EMIT isSyncingChanged();
}

void ArchiveState::setSyncProgress(const QString &syncProgress)
{
    if (m_syncProgress == syncProgress)
        return;
    m_syncProgress = syncProgress;
    Q_EMIT syncProgressChanged();
}

void ArchiveState::setPendingDownloadIds(const QSet<QString> &pendingDownloadIds)
{
    if (m_pendingDownloadIds == pendingDownloadIds)
        return;
    m_pendingDownloadIds = pendingDownloadIds;
    Q_EMIT pendingDownloadIdsChanged();
}

void ArchiveState::setIsClearing(bool isClearing)
{
    if (m_isClearing == isClearing)
        return;
    m_isClearing = isClearing;
    Q_EMIT isClearingChanged();
}

void ArchiveState::insertPendingDownloadId(const QString &id)
{
    m_pendingDownloadIds.insert(id);
    Q_EMIT pendingDownloadIdsChanged();
}

void ArchiveState::removeListed(const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return;
    m_changedWhileConverting |= m_converting;
    QList<ArchiveLink> links;
    QList<quint64> places;
    for (qsizetype i = 0; i < m_archiveLinks.size(); ++i) {
        if (ids.contains(m_archiveLinks.at(i).id))
            continue;
        links.append(m_archiveLinks.at(i));
        places.append(m_storedPlaces.at(i));
    }
    if (links.size() == m_archiveLinks.size())
        return;
    m_archiveLinks = std::move(links);
    m_storedPlaces = std::move(places);
    Q_EMIT archiveLinksChanged();
}

void ArchiveState::insertListed(const ArchiveLink &stored)
{
    m_changedWhileConverting |= m_converting;
    const quint64 place = m_nextStoredPlace++;
    if (m_inOrder) {
        // Every listed record was stored before this one, so it goes after those of its date.
        const auto at = std::upper_bound(m_archiveLinks.cbegin(), m_archiveLinks.cend(), stored.dateAdded,
            [](const QDateTime &date, const ArchiveLink &listed) { return date > listed.dateAdded; });
        const qsizetype index = at - m_archiveLinks.cbegin();
        m_archiveLinks.insert(index, stored);
        m_storedPlaces.insert(index, place);
    } else {
        // An update moved a date in place: the whole list goes in order, as a reread puts it.
        m_archiveLinks.append(stored);
        m_storedPlaces.append(place);
        sortNewestFirst(m_archiveLinks, m_storedPlaces);
        m_inOrder = true;
    }
    Q_EMIT archiveLinksChanged();
}

void ArchiveState::listStored(const ArchiveLink &stored)
{
    // The store keeps one record per bookmark: any other listed record of the bookmark is gone
    // from it, and the one kept may be listed already.
    m_changedWhileConverting |= m_converting;
    bool listed = false;
    bool removed = false;
    for (qsizetype i = m_archiveLinks.size(); i-- > 0;) {
        const ArchiveLink &link = m_archiveLinks.at(i);
        if (link.id == stored.id) {
            listed = true;
        } else if (stored.originalLinkId && link.originalLinkId == stored.originalLinkId) {
            m_archiveLinks.removeAt(i);
            m_storedPlaces.removeAt(i);
            removed = true;
        }
    }
    if (!listed)
        insertListed(stored);
    else if (removed)
        Q_EMIT archiveLinksChanged();
}

void ArchiveState::replaceListed(const QList<ArchiveLink> &storedOrder)
{
    QList<ArchiveLink> links = storedOrder;
    QList<quint64> places(storedOrder.size());
    std::iota(places.begin(), places.end(), quint64(0));
    sortNewestFirst(links, places);
    m_storedPlaces = std::move(places);
    m_nextStoredPlace = quint64(storedOrder.size());
    m_inOrder = true;
    setArchiveLinks(links);
}

qsizetype ArchiveState::failedCount() const
{
    return std::count_if(
        m_archiveLinks.cbegin(), m_archiveLinks.cend(), [](const ArchiveLink &link) { return link.downloadFailed; });
}

qsizetype ArchiveState::downloadedCount() const
{
    return m_archiveLinks.size() - failedCount();
}

bool ArchiveState::reload()
{
    if (m_converting)
        return false;
    QList<ArchiveLink> links;
    try {
        links = m_service->loadArchiveLinks();
    } catch (const GroupStoreError &error) {
        // The store cannot be read just now: the list shown stays rather than turning empty. A
        // damaged file will not come right by itself: the user is told, or an empty list would
        // pass for copies that are gone.
        if (error.kind() == GroupStoreError::Kind::damaged)
            setPresentedError(ArchiveError { QUuid::createUuid(), unreadableStoreTitle, error.message() });
        return false;
    }
    replaceListed(links);
    return true;
}

QString ArchiveState::errorMessage(const std::exception &error)
{
    if (const auto *serviceError = dynamic_cast<const ArchiveServiceError *>(&error)) {
        switch (serviceError->errorCase()) {
        case ArchiveServiceError::Case::invalidEndpoint:
            return QStringLiteral("Set the tolvex endpoint in Settings before downloading for offline reading.");
        case ArchiveServiceError::Case::networkError:
            // Its own text names the status.
            return serviceError->message();
        case ArchiveServiceError::Case::decodingError:
            return QStringLiteral("Received an unexpected response from tolvex.");
        case ArchiveServiceError::Case::missingContent:
            return QStringLiteral("tolvex couldn't generate a readable version for this page.");
        }
    }
    return QString::fromUtf8(error.what());
}

QCoro::Task<> ArchiveState::archiveLink(Link link)
{
    const QPointer<ArchiveState> self(this);
    const std::optional<QString> endpoint = m_metadataEndpointProvider();
    const quint64 clears = m_clearCount;
    ArchiveLink stored;
    try {
        stored = co_await m_service->archive(link, endpoint, ArchiveService::Request::user);
    } catch (const std::exception &error) {
        qCInfo(lcArchive).noquote() << "download of bookmark" << logName(link) << "failed:" << error.what();
        if (!self)
            co_return;
        setPresentedError(ArchiveError { QUuid::createUuid(), downloadFailedTitle, errorMessage(error) });
        co_return;
    }
    if (!self)
        co_return;
    setPresentedError(std::nullopt);
    keepStored(stored, clears);
}

void ArchiveState::deleteLink(const ArchiveLink &link)
{
    try {
        if (link.downloadFailed)
            m_service->removeArchiveRecord(link);
        else
            m_service->deleteArchive(link);
    } catch (const OrvelError &error) {
        qCWarning(lcArchive).noquote() << "stored copy" << link.id << "could not be deleted:" << error.what();
        throw ArchiveStateError(ArchiveStateError::Case::unableToDelete);
    }
    removeListed({ link.id });
}

void ArchiveState::removeLinkInBackground(const ArchiveLink &link)
{
    removeNotRemoving({ link });
}

void ArchiveState::removeNotRemoving(QList<ArchiveLink> records)
{
    records.removeIf([this](const ArchiveLink &record) {
        return m_removingIds.contains(record.id) || m_removingInOrderIds.contains(record.id);
    });
    if (!records.isEmpty())
        removeInOrder(std::move(records)); // runs on by itself
}

QCoro::Task<bool> ArchiveState::removeInOrder(QList<ArchiveLink> records)
{
    const QPointer<ArchiveState> self(this);
    for (const ArchiveLink &record : std::as_const(records))
        m_removingInOrderIds.insert(record.id);
    ++m_removalsInOrder;
    // On the writes' worker, so that an update of a copy asked for before it is stored first and
    // one asked for after it finds no record to store.
    const QFuture<ArchiveService::Removal> removal = removeOffThread(
        m_writes, m_service->storePath(), m_service->storeBusyTimeout(), m_service->archivesFolder(), records);
    using Watcher = QFutureWatcher<ArchiveService::Removal>;
    auto *watcher = new Watcher(this);
    // Dropped once their records are gone, before their files go, as a clear drops its copies.
    connect(watcher, &Watcher::resultsReadyAt, this,
        [this, watcher](int begin, int end) { removeListed(removedIds(watcher->future(), begin, end)); });
    connect(watcher, &Watcher::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(removal);
    co_await removal;
    if (!self)
        co_return false;
    removeListed(removedIds(removal, 0, removal.resultCount()));
    for (const ArchiveLink &record : std::as_const(records))
        m_removingInOrderIds.remove(record.id);
    const ArchiveService::Removal outcome = removal.results().constLast();
    if (outcome.failedCount > 0 && records.size() == 1) {
        qCWarning(lcArchive).noquote() << "stored copy" << records.constFirst().id
                                       << "could not be deleted:" << outcome.failure;
    } else if (outcome.failedCount > 0) {
        qCWarning(lcArchive).noquote() << outcome.failedCount << "of" << records.size()
                                       << "stored copies could not be deleted:" << outcome.failure;
    }
    if (--m_removalsInOrder == 0)
        Q_EMIT removalsInOrderDone();
    co_return outcome.failedCount == 0;
}

QCoro::Task<bool> ArchiveState::updateLink(ArchiveLink link)
{
    m_changedWhileConverting |= m_converting;
    const QPointer<ArchiveState> self(this);
    const QFuture<bool> written
        = QtConcurrent::run(m_writes, storeUpdate, m_service->storePath(), m_service->archivesFolder(), link);
    const bool stored = co_await written;
    // Not stored: showing the edit would show what the next reload takes back.
    if (!self || !stored)
        co_return stored;
    const auto found = std::find_if(m_archiveLinks.begin(), m_archiveLinks.end(),
        [&link](const ArchiveLink &listed) { return listed.id == link.id; });
    if (found == m_archiveLinks.end())
        co_return true;
    // Left in place even when its date changed; the next insertion sorts again.
    if (found->dateAdded != link.dateAdded)
        m_inOrder = false;
    *found = link;
    Q_EMIT archiveLinksChanged();
    co_return true;
}

void ArchiveState::refresh()
{
    reload();
}

void ArchiveState::clearAllArchives()
{
    // A running pass must not bring copies back: it stops at its next download boundary and
    // removes what that download stored.
    ++m_clearCount;
    if (m_passRunning)
        m_generationStoppedByClear = ++m_passGeneration;
    if (m_converting) {
        // Whatever is listed meanwhile is read again when the conversion ends.
        m_clearWhenConverted = true;
        return;
    }
    removeInBackground(m_archiveLinks);
}

void ArchiveState::queuePendingMarkAsRead(const QString &linkId)
{
    changePendingMarkAsRead(linkId, true);
}

void ArchiveState::removePendingMarkAsRead(const QString &linkId)
{
    changePendingMarkAsRead(linkId, false);
}

QStringList ArchiveState::dequeuePendingMarkAsReadIds()
{
    const QStringList ids = pendingMarkAsReadIds();
    for (const QString &id : ids)
        removePendingMarkAsRead(id);
    return ids;
}

QStringList ArchiveState::pendingMarkAsReadIds() const
{
    QStringList ids;
    try {
        ids = m_service->pendingMarkAsReadIds();
    } catch (const GroupStoreError &) {
    }
    // Made again over what is stored: each change gives the same queue once more, so those that a
    // worker has stored meanwhile change nothing.
    for (const ArchiveService::MarkAsReadChange &change : m_unstoredMarkChanges) {
        if (!change.queued)
            ids.removeAll(change.linkId);
        else if (!ids.contains(change.linkId))
            ids.append(change.linkId);
    }
    return ids;
}

void ArchiveState::changePendingMarkAsRead(const QString &linkId, bool queued)
{
    m_unstoredMarkChanges.append(ArchiveService::MarkAsReadChange { linkId, queued });
    storeMarkChanges();
}

ArchiveState::MarkWrite ArchiveState::writeMarkChanges(const QString &storePath, std::chrono::milliseconds busyTimeout,
    const QString &archivesFolder, const QList<ArchiveService::MarkAsReadChange> &changes)
{
    try {
        ArchiveService(std::make_shared<GroupStore>(storePath, busyTimeout), archivesFolder)
            .changePendingMarkAsRead(changes);
        return MarkWrite::stored;
    } catch (const GroupStoreError &error) {
        return error.kind() == GroupStoreError::Kind::busy ? MarkWrite::busy : MarkWrite::failed;
    }
}

void ArchiveState::storeMarkChanges()
{
    if (m_markChangesBeingStored > 0 || m_unstoredMarkChanges.isEmpty())
        return;
    m_markChangesBeingStored = m_unstoredMarkChanges.size();
    using Watcher = QFutureWatcher<MarkWrite>;
    auto *watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        finishStoringMarkChanges(watcher->result());
    });
    // Over a connection of its own, which waits for the store as long as this state's does.
    watcher->setFuture(QtConcurrent::run(m_writes, writeMarkChanges, m_service->storePath(),
        m_service->storeBusyTimeout(), m_service->archivesFolder(), m_unstoredMarkChanges));
}

void ArchiveState::finishStoringMarkChanges(MarkWrite outcome)
{
    const qsizetype tried = std::exchange(m_markChangesBeingStored, 0);
    if (outcome == MarkWrite::stored) {
        m_unstoredMarkChanges.remove(0, tried);
        if (std::exchange(m_markChangesWaiting, false))
            qCInfo(lcArchive) << "the mark-as-read requests that waited are stored";
        storeMarkChanges();
        return;
    }
    if (!std::exchange(m_markChangesWaiting, true)) {
        // Kept here and tried again, so that the bookmarks are still marked read on the server.
        qCInfo(lcArchive) << m_unstoredMarkChanges.size() << "mark-as-read requests wait to be stored";
    }
    QTimer::singleShot(
        outcome == MarkWrite::busy ? markRetryPauseWhenBusy : markRetryPause, this, &ArchiveState::storeMarkChanges);
}

QCoro::Task<std::optional<ArchiveLink>> ArchiveState::downloadOrRecordFailure(
    Link link, std::optional<QString> endpoint)
{
    const QPointer<ArchiveState> self(this);
    try {
        co_return co_await m_service->archive(link, std::move(endpoint), ArchiveService::Request::sync);
    } catch (const std::exception &error) {
        // A background pass records the failure instead of raising it.
        qCInfo(lcArchive).noquote() << "download of bookmark" << logName(link) << "failed:" << error.what();
    } catch (...) {
        qCInfo(lcArchive).noquote() << "download of bookmark" << logName(link) << "failed";
    }
    if (!self)
        co_return std::nullopt;
    try {
        co_return m_service->recordFailedDownload(link);
    } catch (const OrvelError &) {
        // Without a record the next pass simply tries the bookmark again.
        co_return std::nullopt;
    }
}

QCoro::Task<bool> ArchiveState::beginPass(quint64 generation)
{
    const QPointer<ArchiveState> self(this);
    // A pass compares the bookmarks with the stored copies, which must all be listed, and none of
    // them about to go.
    for (;;) {
        if (m_converting)
            co_await qCoro(this, &ArchiveState::converted);
        else if (m_isClearing)
            co_await qCoro(this, &ArchiveState::isClearingChanged);
        else if (m_removalsInOrder > 0)
            co_await qCoro(this, &ArchiveState::removalsInOrderDone);
        else if (m_passRunning)
            co_await qCoro(this, &ArchiveState::passEnded);
        else
            break;
        if (!self || generation != m_passGeneration)
            co_return false;
    }
    if (generation != m_passGeneration)
        co_return false;
    m_passRunning = true;
    // An older pass that stopped for this one left its status behind.
    setSyncProgress(QString());
    setPendingDownloadIds({});
    co_return true;
}

void ArchiveState::endPass()
{
    m_passRunning = false;
    Q_EMIT passEnded();
}

void ArchiveState::stopPass()
{
    // After a clear with no newer pass, nobody else would reset the status.
    if (m_passGeneration == m_generationStoppedByClear)
        clearSyncStatus();
    endPass();
}

void ArchiveState::finishPass()
{
    clearSyncStatus();
    endPass();
}

void ArchiveState::clearSyncStatus()
{
    setIsSyncing(false);
    setSyncProgress(QString());
    setPendingDownloadIds({});
}

bool ArchiveState::keepPassDownload(
    const QString &bookmarkId, const std::optional<ArchiveLink> &stored, quint64 clearsAtStart, quint64 generation)
{
    // Announced once the copy is listed, so that nobody sees the bookmark with neither.
    m_pendingDownloadIds.remove(bookmarkId);
    if (stored)
        keepStored(*stored, clearsAtStart);
    Q_EMIT pendingDownloadIdsChanged();
    if (generation != m_passGeneration) {
        qCInfo(lcSync) << "pass" << generation << "stopped: a newer pass or clearing the copies took over";
        stopPass();
        return false;
    }
    return true;
}

void ArchiveState::keepStored(const ArchiveLink &stored, quint64 clearsAtStart)
{
    if (m_clearCount == clearsAtStart)
        listStored(stored);
    else
        removeInBackground({ stored });
}

QFuture<ArchiveState::DocumentCheck> ArchiveState::checkDocuments() const
{
    return QtConcurrent::run(checkDocumentsOf, m_archiveLinks, m_service->archivesFolder());
}

QCoro::Task<QSet<QString>> ArchiveState::copiesWithoutDocument(std::optional<QFuture<DocumentCheck>> documentCheck)
{
    const QPointer<ArchiveState> self(this);
    DocumentCheck found;
    if (documentCheck) {
        // Made before it is awaited, as the one below: no temporary lives across the suspension.
        const QFuture<DocumentCheck> ahead = *documentCheck;
        found = co_await ahead;
        if (!self)
            co_return {};
    }
    QList<ArchiveLink> unchecked;
    for (const ArchiveLink &record : std::as_const(m_archiveLinks)) {
        if (!record.downloadFailed && !found.checkedIds.contains(record.id))
            unchecked.append(record);
    }
    if (!unchecked.isEmpty()) {
        const QFuture<DocumentCheck> rest = QtConcurrent::run(checkDocumentsOf, unchecked, m_service->archivesFolder());
        const DocumentCheck more = co_await rest;
        found.withoutDocument.unite(more.withoutDocument);
    }
    co_return found.withoutDocument;
}

QCoro::Task<> ArchiveState::syncUnreadBookmarks(
    QList<Link> unreadLinks, std::optional<QFuture<DocumentCheck>> documentCheck)
{
    const QPointer<ArchiveState> self(this);
    const quint64 generation = ++m_passGeneration;
    setIsSyncing(true);
    if (!co_await beginPass(generation)) {
        qCDebug(lcSync) << "pass" << generation << "dropped: a newer pass took its place before it began";
        co_return;
    }
    const quint64 clears = m_clearCount;

    const QStringList queued = pendingMarkAsReadIds();
    const QSet<QString> pending(queued.cbegin(), queued.cend());
    QList<Link> candidates;
    QSet<QString> unreadIds;
    for (const Link &link : std::as_const(unreadLinks)) {
        // Waiting to be marked read counts as read.
        if (pending.contains(link.id))
            continue;
        candidates.append(link);
        unreadIds.insert(link.id);
    }

    // Off this thread; a copy that stays is tried again by the next pass, which begins once these
    // are done. What is downloaded below is no bookmark of theirs.
    QList<ArchiveLink> readCopies;
    for (const ArchiveLink &record : std::as_const(m_archiveLinks)) {
        if (record.originalLinkId && !unreadIds.contains(*record.originalLinkId))
            readCopies.append(record);
    }
    const qsizetype removed = readCopies.size();
    removeNotRemoving(std::move(readCopies));

    // A copy whose document is gone (a kill, a file removed by hand, a folder moved without its
    // files) is no copy: its bookmark is downloaded again, and what that stores takes its place.
    const QSet<QString> withoutDocument = co_await copiesWithoutDocument(std::move(documentCheck));
    if (!self)
        co_return;
    if (generation != m_passGeneration) {
        qCInfo(lcSync) << "pass" << generation << "stopped: a newer pass or clearing the copies took over";
        stopPass();
        co_return;
    }
    QSet<QString> present;
    qsizetype withoutDocumentCount = 0;
    for (const ArchiveLink &record : std::as_const(m_archiveLinks)) {
        if (!record.originalLinkId)
            continue;
        if (withoutDocument.contains(record.id))
            withoutDocumentCount += unreadIds.contains(*record.originalLinkId);
        else
            present.insert(*record.originalLinkId);
    }
    QList<Link> toDownload;
    QSet<QString> toDownloadIds;
    for (const Link &link : std::as_const(candidates)) {
        if (!present.contains(link.id)) {
            toDownload.append(link);
            toDownloadIds.insert(link.id);
        }
    }

    qCInfo(lcSync).nospace() << "pass " << generation << " started: " << unreadLinks.size() << " unread, "
                             << toDownload.size() << " to download (" << withoutDocumentCount
                             << " whose document is gone), copies of read bookmarks removed: " << removed;
    qsizetype failures = 0;
    if (!toDownload.isEmpty()) {
        setPendingDownloadIds(toDownloadIds);
        const std::optional<QString> endpoint = m_metadataEndpointProvider();
        for (qsizetype i = 0; i < toDownload.size(); ++i) {
            const Link &link = toDownload.at(i);
            setSyncProgress(progressText("Downloading", i + 1, toDownload.size()));
            const std::optional<ArchiveLink> stored = co_await downloadOrRecordFailure(link, endpoint);
            if (!self || !keepPassDownload(link.id, stored, clears, generation))
                co_return;
            if (!stored || stored->downloadFailed)
                ++failures;
        }
    }

    qCInfo(lcSync) << "pass" << generation << "finished:" << toDownload.size() - failures << "stored," << failures
                   << "failed";
    finishPass();
}

QCoro::Task<> ArchiveState::retryAllFailed()
{
    const auto isFailed = [](const ArchiveLink &link) { return link.downloadFailed; };
    if (std::none_of(m_archiveLinks.cbegin(), m_archiveLinks.cend(), isFailed))
        co_return;

    const QPointer<ArchiveState> self(this);
    const quint64 generation = ++m_passGeneration;
    setIsSyncing(true);
    if (!co_await beginPass(generation)) {
        qCDebug(lcSync) << "retry pass" << generation << "dropped: a newer pass took its place before it began";
        co_return;
    }
    const quint64 clears = m_clearCount;

    // Taken once the pass may run: a pass it took over may have changed the list meanwhile.
    QList<ArchiveLink> failed;
    std::copy_if(m_archiveLinks.cbegin(), m_archiveLinks.cend(), std::back_inserter(failed), isFailed);
    const std::optional<QString> endpoint = failed.isEmpty() ? std::nullopt : m_metadataEndpointProvider();
    qCInfo(lcSync) << "retry pass" << generation << "started:" << failed.size() << "failed downloads";
    qsizetype failures = 0;
    for (qsizetype i = 0; i < failed.size(); ++i) {
        const ArchiveLink &record = failed.at(i);
        // A record that does not name its bookmark cannot be downloaded again; it still counts.
        if (!record.originalLinkId)
            continue;
        const QString bookmarkId = *record.originalLinkId;
        setSyncProgress(progressText("Retrying", i + 1, failed.size()));
        insertPendingDownloadId(bookmarkId);
        const Link link = rebuiltLink(record);
        // Gone before the download stores, which would keep the failure record in place of
        // another. A failure record has no files; only its store row can resist, and then it stays.
        co_await removeInOrder(QList<ArchiveLink>(1, record));
        if (!self)
            co_return;
        const std::optional<ArchiveLink> stored = co_await downloadOrRecordFailure(link, endpoint);
        if (!self || !keepPassDownload(bookmarkId, stored, clears, generation))
            co_return;
        if (!stored || stored->downloadFailed)
            ++failures;
    }

    qCInfo(lcSync) << "retry pass" << generation << "finished:" << failures << "still failing";
    finishPass();
}

QCoro::Task<> ArchiveState::retryFailedDownload(ArchiveLink archiveLink)
{
    if (!archiveLink.downloadFailed || !archiveLink.originalLinkId)
        co_return;
    const QPointer<ArchiveState> self(this);
    const Link link = rebuiltLink(archiveLink);
    const quint64 clears = m_clearCount;
    // When it cannot go, the record stays beside whatever the download brings.
    co_await removeInOrder(QList<ArchiveLink>(1, archiveLink));
    if (!self)
        co_return;
    const std::optional<ArchiveLink> stored = co_await downloadOrRecordFailure(link, m_metadataEndpointProvider());
    if (!self)
        co_return;
    if (stored)
        keepStored(*stored, clears);
}
