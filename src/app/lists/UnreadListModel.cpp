#include "app/lists/UnreadListModel.h"

#include "app/lists/LinkItemViewRepresentation.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "model/UrlText.h"

#include <algorithm>

QString UnreadListModelDetail::Row::id() const
{
    if (const Link *link = std::get_if<Link>(&record))
        return link->id;
    return std::get<ArchiveLink>(record).id;
}

UnreadListModel::UnreadListModel(
    OverallAppState *overallAppState, ArchiveState *archiveState, bool showDownloadStatus, QObject *parent)
    : RowListModel(parent)
    , m_overallAppState(overallAppState)
    , m_archiveState(archiveState)
    , m_showDownloadStatus(showDownloadStatus)
{
    if (m_overallAppState) {
        connect(m_overallAppState, &OverallAppState::unreadLinksChanged, this, &UnreadListModel::sync);
        connect(m_overallAppState, &OverallAppState::useOfflineFallbackChanged, this, &UnreadListModel::sync);
    }
    if (m_archiveState) {
        connect(m_archiveState, &ArchiveState::archiveLinksChanged, this, &UnreadListModel::sync);
        connect(
            m_archiveState, &ArchiveState::pendingDownloadIdsChanged, this, &UnreadListModel::followPendingDownloads);
    }
    sync();
}

UnreadListModel::~UnreadListModel() = default;

UnreadListModel::Row UnreadListModel::copyRow(
    const ArchiveLink &archiveLink, const QSet<QString> &pendingDownloadIds, bool showDownloadStatus)
{
    Row row { archiveLink, std::nullopt, std::nullopt, DetailNavigationDestination::archiveLink(archiveLink), false };
    row.pending = archiveLink.originalLinkId && pendingDownloadIds.contains(*archiveLink.originalLinkId);
    if (showDownloadStatus) {
        row.status = row.pending         ? DownloadStatus::pending
            : archiveLink.downloadFailed ? DownloadStatus::failed
                                         : DownloadStatus::downloaded;
    }
    return row;
}

UnreadListModel::Row UnreadListModel::unreadRow(const Link &link, std::optional<ArchiveLink> storedCopy,
    const QSet<QString> &pendingDownloadIds, bool showDownloadStatus)
{
    Row row { link, std::move(storedCopy), std::nullopt, DetailNavigationDestination::link(link), false };
    row.pending = pendingDownloadIds.contains(link.id);
    if (showDownloadStatus) {
        if (row.pending)
            row.status = DownloadStatus::pending;
        else if (!row.storedCopy)
            row.status = DownloadStatus::none;
        else
            row.status = row.storedCopy->downloadFailed ? DownloadStatus::failed : DownloadStatus::downloaded;
        // A good copy opens offline; a failed one or none opens the live page.
        if (row.storedCopy && !row.storedCopy->downloadFailed)
            row.destination = DetailNavigationDestination::archiveLink(*row.storedCopy);
    }
    return row;
}

QList<UnreadListModel::Row> UnreadListModel::rowsFor(bool useOfflineFallback, const QList<Link> &unreadLinks,
    const QList<ArchiveLink> &archiveLinks, const QSet<QString> &pendingDownloadIds, bool showDownloadStatus)
{
    QList<Row> rows;
    if (useOfflineFallback) {
        rows.reserve(archiveLinks.size());
        for (const ArchiveLink &archiveLink : archiveLinks)
            rows.append(copyRow(archiveLink, pendingDownloadIds, showDownloadStatus));
        return rows;
    }

    // Each bookmark's first record, found once for all rows rather than by a search per row.
    QHash<QString, qsizetype> firstRecords;
    firstRecords.reserve(archiveLinks.size());
    for (qsizetype i = 0; i < archiveLinks.size(); ++i) {
        const std::optional<QString> &bookmarkId = archiveLinks.at(i).originalLinkId;
        if (bookmarkId && !firstRecords.contains(*bookmarkId))
            firstRecords.insert(*bookmarkId, i);
    }
    rows.reserve(unreadLinks.size());
    for (const Link &link : unreadLinks) {
        const auto first = firstRecords.constFind(link.id);
        std::optional<ArchiveLink> copy;
        if (first != firstRecords.cend())
            copy = archiveLinks.at(*first);
        rows.append(unreadRow(link, std::move(copy), pendingDownloadIds, showDownloadStatus));
    }
    return rows;
}

void UnreadListModel::sync()
{
    if (!m_overallAppState || !m_archiveState) {
        m_pendingDownloadIds.clear();
        replaceRows({});
        return;
    }
    m_pendingDownloadIds = m_archiveState->pendingDownloadIds();
    replaceRows(rowsFor(m_overallAppState->useOfflineFallback(), m_overallAppState->unreadLinks(),
        m_archiveState->archiveLinks(), m_pendingDownloadIds, m_showDownloadStatus));
}

void UnreadListModel::followPendingDownloads()
{
    if (!m_archiveState)
        return;
    const QSet<QString> pending = m_archiveState->pendingDownloadIds();
    // The ids in one set and not in the other.
    QSet<QString> changedIds = pending;
    changedIds.unite(m_pendingDownloadIds).subtract(QSet<QString>(pending).intersect(m_pendingDownloadIds));
    m_pendingDownloadIds = pending;
    if (changedIds.isEmpty())
        return;

    QList<std::pair<qsizetype, Row>> changes;
    for (qsizetype i = 0; i < rows().size(); ++i) {
        const Row &row = rows().at(i);
        if (const auto *copy = std::get_if<ArchiveLink>(&row.record)) {
            if (copy->originalLinkId && changedIds.contains(*copy->originalLinkId))
                changes.append({ i, copyRow(*copy, pending, m_showDownloadStatus) });
        } else if (const Link &link = std::get<Link>(row.record); changedIds.contains(link.id)) {
            changes.append({ i, unreadRow(link, row.storedCopy, pending, m_showDownloadStatus) });
        }
    }
    replaceValues(changes);
}

void UnreadListModel::setShowDownloadStatus(bool showDownloadStatus)
{
    if (m_showDownloadStatus == showDownloadStatus)
        return;
    m_showDownloadStatus = showDownloadStatus;
    sync();
}

const UnreadListModel::Row *UnreadListModel::rowAt(int row) const
{
    if (row < 0 || row >= rows().size())
        return nullptr;
    return &rows().at(row);
}

int UnreadListModel::rowOf(const std::optional<DetailNavigationDestination> &destination) const
{
    if (!destination)
        return -1;
    // The same item, perhaps in a newer record.
    for (int row = 0; row < rows().size(); ++row) {
        if (rows().at(row).destination.isSameItem(*destination))
            return row;
    }
    return -1;
}

bool UnreadListModel::hasPendingRows() const
{
    return std::any_of(
        rows().cbegin(), rows().cend(), [](const Row &row) { return row.status == DownloadStatus::pending; });
}

QVariant UnreadListModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const Row &row = rows().at(index.row());
    // Built only for the roles that show it: a list asks for the others of every row.
    const auto representation = [&row] {
        return row.isStoredCopy() ? LinkItemViewRepresentation(std::get<ArchiveLink>(row.record))
                                  : LinkItemViewRepresentation(std::get<Link>(row.record));
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const LinkItemViewRepresentation shown = representation();
        return shown.title.value_or(UrlText::withoutUserInfo(shown.url));
    }
    case ListRole::representation:
        return QVariant::fromValue(representation());
    case ListRole::destination:
        return QVariant::fromValue(row.destination);
    case ListRole::isLoadMore:
        return false;
    case ListRole::downloadStatus:
        return row.status ? QVariant::fromValue(*row.status) : QVariant();
    case ListRole::isDimmed:
        return row.isStoredCopy() && row.pending;
    default:
        return {};
    }
}

Qt::ItemFlags UnreadListModel::flags(const QModelIndex &index) const
{
    if (!isRow(index))
        return Qt::NoItemFlags;
    // Enabled either way: the row's menu stays available while it cannot be chosen.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (rows().at(index.row()).isSelectable())
        flags |= Qt::ItemIsSelectable;
    return flags;
}

QHash<int, QByteArray> UnreadListModel::roleNames() const
{
    QHash<int, QByteArray> names = RowListModel::roleNames();
    names.insert(ListRole::representation, "representation");
    names.insert(ListRole::destination, "destination");
    names.insert(ListRole::isLoadMore, "isLoadMore");
    names.insert(ListRole::downloadStatus, "downloadStatus");
    names.insert(ListRole::isDimmed, "isDimmed");
    return names;
}
