#pragma once

#include "app/lists/ListRoles.h"
#include "app/lists/RowListModel.h"
#include "model/ArchiveLink.h"
#include "model/Link.h"
#include "navigation/DetailNavigationDestination.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

class ArchiveState;
class OverallAppState;

namespace UnreadListModelDetail {
// One unread bookmark, or one stored copy while the list falls back to the copies.
struct Row {
    std::variant<Link, ArchiveLink> record;
    // For a bookmark: its stored copy (or failure record) in the archive, the newest first.
    std::optional<ArchiveLink> storedCopy;
    // Absent when the row shows no status icon.
    std::optional<DownloadStatus> status;
    DetailNavigationDestination destination;
    bool pending = false;

    bool isStoredCopy() const { return std::holds_alternative<ArchiveLink>(record); }
    // A stored copy that a running pass is downloading again cannot be chosen.
    bool isSelectable() const { return !(isStoredCopy() && pending); }
    QString id() const;

    bool operator==(const Row &other) const = default;
    bool sameItem(const Row &other) const { return record.index() == other.record.index() && id() == other.id(); }
};
}

// The unread bookmarks with the state of their offline copies, or, after a failed load of the
// unread bookmarks while copies existed, the stored copies instead. Follows the application and
// archive states by itself.
class UnreadListModel final : public RowListModel<UnreadListModelDetail::Row>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnreadListModel)

public:
    using Row = UnreadListModelDetail::Row;

    // showDownloadStatus: the automatic-sync setting, which gives unread rows their status icon
    // and the stored copy as destination; stored-copy rows get their icon from it too.
    UnreadListModel(OverallAppState *overallAppState, ArchiveState *archiveState, bool showDownloadStatus,
        QObject *parent = nullptr);
    ~UnreadListModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool showDownloadStatus() const { return m_showDownloadStatus; }
    // The setting changed: the rows take their icons and destinations from the new value.
    void setShowDownloadStatus(bool showDownloadStatus);
    const Row *rowAt(int row) const;
    // The row showing the destination's item, perhaps in a newer record; -1 when none does.
    int rowOf(const std::optional<DetailNavigationDestination> &destination) const;
    bool hasPendingRows() const;

    // The rows for the given state; a plain function of it. A bookmark's stored copy is the first
    // record of archiveLinks that names it. Costs what the two lists' lengths cost together.
    static QList<Row> rowsFor(bool useOfflineFallback, const QList<Link> &unreadLinks,
        const QList<ArchiveLink> &archiveLinks, const QSet<QString> &pendingDownloadIds, bool showDownloadStatus);

private:
    // A stored copy's row, and an unread bookmark's with its stored copy.
    static Row copyRow(
        const ArchiveLink &archiveLink, const QSet<QString> &pendingDownloadIds, bool showDownloadStatus);
    static Row unreadRow(const Link &link, std::optional<ArchiveLink> storedCopy,
        const QSet<QString> &pendingDownloadIds, bool showDownloadStatus);
    void sync();
    // Makes again only the rows of the bookmarks that began or stopped waiting for a download: a
    // pass changes a few of them, while the list may hold thousands.
    void followPendingDownloads();

    QPointer<OverallAppState> m_overallAppState;
    QPointer<ArchiveState> m_archiveState;
    bool m_showDownloadStatus;
    // The pending download ids the rows show.
    QSet<QString> m_pendingDownloadIds;
};
