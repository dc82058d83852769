#include "ArchiveState.h"

#include "ArchiveService.h"
#include "ArchiveServiceError.h"
#include "ArchiveStateError.h"
#include "GroupStore.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

const QString downloadFailedTitle = QStringLiteral("Download Failed");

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

QString progressText(const char *verb, qsizetype position, qsizetype total)
{
    return QStringLiteral("%1 %2 of %3...").arg(QLatin1String(verb)).arg(position).arg(total);
}

}

ArchiveState::ArchiveState(std::shared_ptr<GroupStore> store, QString archivesFolder,
    MetadataEndpointProvider metadataEndpointProvider, QObject *parent)
    : ArchiveStateProtocol(parent)
    , m_service(std::make_unique<ArchiveService>(std::move(store), std::move(archivesFolder)))
    , m_metadataEndpointProvider(std::move(metadataEndpointProvider))
{
    Q_ASSERT(m_metadataEndpointProvider);
    reload();
}

ArchiveState::~ArchiveState() = default;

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

void ArchiveState::insertPendingDownloadId(const QString &id)
{
    m_pendingDownloadIds.insert(id);
    Q_EMIT pendingDownloadIdsChanged();
}

void ArchiveState::removePendingDownloadId(const QString &id)
{
    m_pendingDownloadIds.remove(id);
    Q_EMIT pendingDownloadIdsChanged();
}

void ArchiveState::removeListedLinks(const QString &id)
{
    m_archiveLinks.removeIf([&id](const ArchiveLink &link) { return link.id == id; });
    Q_EMIT archiveLinksChanged();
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

void ArchiveState::reload()
{
    QList<ArchiveLink> links;
    try {
        links = m_service->loadArchiveLinks();
    } catch (const GroupStoreError &) {
        // The store cannot be read just now: the list shown stays rather than turning empty.
        return;
    }
    // Stable, so records of the same date keep their stored order.
    std::stable_sort(links.begin(), links.end(),
        [](const ArchiveLink &left, const ArchiveLink &right) { return left.dateAdded > right.dateAdded; });
    setArchiveLinks(links);
}

QString ArchiveState::errorMessage(const std::exception &error)
{
    if (const auto *serviceError = dynamic_cast<const ArchiveServiceError *>(&error)) {
        switch (serviceError->errorCase()) {
        case ArchiveServiceError::Case::invalidEndpoint:
            return QStringLiteral("Set the tolvex endpoint in Settings before downloading for offline reading.");
        case ArchiveServiceError::Case::networkError:
            return QStringLiteral("Unable to reach the tolvex readable endpoint. Check your connection and try again.");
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
    try {
        co_await m_service->archive(std::move(link), endpoint);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        setPresentedError(ArchiveError { QUuid::createUuid(), downloadFailedTitle, errorMessage(error) });
        co_return;
    }
    if (!self)
        co_return;
    setPresentedError(std::nullopt);
    reload();
}

void ArchiveState::deleteLink(const ArchiveLink &link)
{
    try {
        if (link.downloadFailed)
            m_service->removeArchiveRecord(link);
        else
            m_service->deleteArchive(link);
    } catch (const OrvelError &) {
        throw ArchiveStateError(ArchiveStateError::Case::unableToDelete);
    }
    removeListedLinks(link.id);
}

void ArchiveState::updateLink(const ArchiveLink &link)
{
    try {
        m_service->updateArchiveRecord(link);
    } catch (const GroupStoreError &) {
        // Not stored: showing the edit would show what the next reload takes back.
        return;
    }
    const auto found = std::find_if(m_archiveLinks.begin(), m_archiveLinks.end(),
        [&link](const ArchiveLink &listed) { return listed.id == link.id; });
    if (found == m_archiveLinks.end())
        return;
    *found = link;
    Q_EMIT archiveLinksChanged();
}

void ArchiveState::refresh()
{
    reload();
}

void ArchiveState::clearAllArchives()
{
    const QList<ArchiveLink> snapshot = m_archiveLinks;
    for (const ArchiveLink &link : snapshot) {
        try {
            m_service->deleteArchive(link);
        } catch (const OrvelError &) {
            // Left stored; it comes back at the next reload.
        }
    }
    setArchiveLinks({});
}

void ArchiveState::queuePendingMarkAsRead(const QString &linkId)
{
    try {
        m_service->queuePendingMarkAsRead(linkId);
    } catch (const GroupStoreError &) {
        // Nothing to tell the user; the bookmark stays unread on the server.
    }
}

QStringList ArchiveState::dequeuePendingMarkAsReadIds()
{
    try {
        return m_service->dequeuePendingMarkAsReadIds();
    } catch (const GroupStoreError &) {
        return {}; // the queue stays stored for the next attempt
    }
}

QStringList ArchiveState::pendingMarkAsReadIds() const
{
    try {
        return m_service->pendingMarkAsReadIds();
    } catch (const GroupStoreError &) {
        return {};
    }
}

void ArchiveState::removePendingMarkAsRead(const QString &linkId)
{
    try {
        m_service->removePendingMarkAsRead(linkId);
    } catch (const GroupStoreError &) {
        // Stays queued and is sent once more later, which the server takes as a no-op.
    }
}

QCoro::Task<> ArchiveState::downloadOrRecordFailure(Link link, std::optional<QString> endpoint)
{
    const QPointer<ArchiveState> self(this);
    bool failed = false;
    try {
        co_await m_service->archive(link, std::move(endpoint));
    } catch (...) {
        // A background pass records the failure instead of raising it.
        failed = true;
    }
    if (!self || !failed)
        co_return;
    try {
        m_service->recordFailedDownload(link);
    } catch (const GroupStoreError &) {
        // Without a record the next pass simply tries the bookmark again.
    }
}

QCoro::Task<bool> ArchiveState::beginPass(quint64 generation)
{
    const QPointer<ArchiveState> self(this);
    while (m_passRunning) {
        co_await qCoro(this, &ArchiveState::passEnded);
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

QCoro::Task<> ArchiveState::syncUnreadBookmarks(QList<Link> unreadLinks)
{
    const QPointer<ArchiveState> self(this);
    const quint64 generation = ++m_passGeneration;
    setIsSyncing(true);
    if (!co_await beginPass(generation))
        co_return;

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

    const QList<ArchiveLink> listed = m_archiveLinks;
    for (const ArchiveLink &record : listed) {
        if (record.originalLinkId && !unreadIds.contains(*record.originalLinkId)) {
            try {
                deleteLink(record);
            } catch (const ArchiveStateError &) {
                // The copy stays; the next pass tries again.
            }
        }
    }

    QSet<QString> present;
    for (const ArchiveLink &record : std::as_const(m_archiveLinks)) {
        if (record.originalLinkId)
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

    if (!toDownload.isEmpty()) {
        setPendingDownloadIds(toDownloadIds);
        const std::optional<QString> endpoint = m_metadataEndpointProvider();
        for (qsizetype i = 0; i < toDownload.size(); ++i) {
            const Link &link = toDownload.at(i);
            setSyncProgress(progressText("Downloading", i + 1, toDownload.size()));
            co_await downloadOrRecordFailure(link, endpoint);
            if (!self)
                co_return;
            removePendingDownloadId(link.id);
            reload();
            if (generation != m_passGeneration) {
                endPass(); // the newer pass sets the status from here on
                co_return;
            }
        }
    }

    setIsSyncing(false);
    setSyncProgress(QString());
    setPendingDownloadIds({});
    endPass();
}

QCoro::Task<> ArchiveState::retryAllFailed()
{
    const auto isFailed = [](const ArchiveLink &link) { return link.downloadFailed; };
    if (std::none_of(m_archiveLinks.cbegin(), m_archiveLinks.cend(), isFailed))
        co_return;

    const QPointer<ArchiveState> self(this);
    const quint64 generation = ++m_passGeneration;
    setIsSyncing(true);
    if (!co_await beginPass(generation))
        co_return;

    // Taken once the pass may run: a pass it took over may have changed the list meanwhile.
    QList<ArchiveLink> failed;
    std::copy_if(m_archiveLinks.cbegin(), m_archiveLinks.cend(), std::back_inserter(failed), isFailed);
    const std::optional<QString> endpoint = failed.isEmpty() ? std::nullopt : m_metadataEndpointProvider();
    for (qsizetype i = 0; i < failed.size(); ++i) {
        const ArchiveLink &record = failed.at(i);
        // A record that does not name its bookmark cannot be downloaded again; it still counts.
        if (!record.originalLinkId)
            continue;
        const QString bookmarkId = *record.originalLinkId;
        setSyncProgress(progressText("Retrying", i + 1, failed.size()));
        insertPendingDownloadId(bookmarkId);
        const Link link = rebuiltLink(record);
        try {
            deleteLink(record);
        } catch (const ArchiveStateError &) {
            // A failure record has no files; only its store row can resist, and then it stays.
        }
        co_await downloadOrRecordFailure(link, endpoint);
        if (!self)
            co_return;
        removePendingDownloadId(bookmarkId);
        reload();
        if (generation != m_passGeneration) {
            endPass();
            co_return;
        }
    }

    setIsSyncing(false);
    setSyncProgress(QString());
    setPendingDownloadIds({});
    endPass();
}

QCoro::Task<> ArchiveState::retryFailedDownload(ArchiveLink archiveLink)
{
    if (!archiveLink.downloadFailed || !archiveLink.originalLinkId)
        co_return;
    const QPointer<ArchiveState> self(this);
    const Link link = rebuiltLink(archiveLink);
    try {
        deleteLink(archiveLink);
    } catch (const ArchiveStateError &) {
        // The record stays beside whatever the download brings.
    }
    co_await downloadOrRecordFailure(link, m_metadataEndpointProvider());
    if (!self)
        co_return;
    reload();
}
