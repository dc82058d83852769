#pragma once

#include <QString>

#include <utility>

// A snapshot of the offline synchronisation of unread bookmarks, built by the application state
// from the archive state each time it is read and shown by the settings window. A plain value:
// never compared, hashed or stored.
class UnreadSyncStatus final
{
public:
    UnreadSyncStatus(bool isSyncing, QString syncProgress, qsizetype totalCount, qsizetype downloadedCount,
        qsizetype failedCount, qsizetype pendingCount, bool isClearing = false)
        : m_isSyncing(isSyncing)
        , m_syncProgress(std::move(syncProgress))
        , m_totalCount(totalCount)
        , m_downloadedCount(downloadedCount)
        , m_failedCount(failedCount)
        , m_pendingCount(pendingCount)
        , m_isClearing(isClearing)
    {
    }

    bool isSyncing() const { return m_isSyncing; }
    // Empty when there is no progress message.
    QString syncProgress() const { return m_syncProgress; }
    // Offline-copy records, failed downloads included.
    qsizetype totalCount() const { return m_totalCount; }
    qsizetype downloadedCount() const { return m_downloadedCount; }
    qsizetype failedCount() const { return m_failedCount; }
    // Downloads still waiting.
    qsizetype pendingCount() const { return m_pendingCount; }
    // Offline copies are being deleted.
    bool isClearing() const { return m_isClearing; }

private:
    bool m_isSyncing;
    QString m_syncProgress;
    qsizetype m_totalCount;
    qsizetype m_downloadedCount;
    qsizetype m_failedCount;
    qsizetype m_pendingCount;
    bool m_isClearing;
};
