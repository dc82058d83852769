/*
 * Mirrors the list state's bookmarks for one list type as rows: sync rebuilds the whole row list
 * from ListState on every listStatesChanged and hands it to replaceRows, and data, flags and the
 * lookups read only those rows. A row without a link is the "Loading More" row; sync adds it last,
 * and only while canLoadMore is true, so loadMoreIndex checks the last row alone.
 */
#include "app/lists/BookmarkListModel.h"

#include "app/lists/LinkItemViewRepresentation.h"
#include "app/lists/ListRoles.h"
#include "list/ListState.h"
#include "model/UrlText.h"

#include <utility>

BookmarkListModel::BookmarkListModel(ListState *listState, ListType listType, QObject *parent)
    : RowListModel(parent)
    , m_listState(listState)
    , m_listType(std::move(listType))
{
    if (m_listState)
        connect(m_listState, &ListState::listStatesChanged, this, &BookmarkListModel::sync);
    // Run once at construction so the rows exist before any signal; with a null list state the
    // model stays empty.
    sync();
}

BookmarkListModel::~BookmarkListModel() = default;

void BookmarkListModel::sync()
{
    QList<BookmarkListModelDetail::Row> next;
    if (m_listState) {
        const QList<Link> links = m_listState->links(m_listType);
        // One slot more than the bookmarks, for the "Loading More" row that may follow.
        next.reserve(links.size() + 1);
        for (const Link &link : links)
            next.append({ link });
        if (m_listState->canLoadMore(m_listType))
            next.append({ std::nullopt });
    }
    replaceRows(next);
}

QVariant BookmarkListModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const auto &row = rows().at(index.row());
    // Answered before the link check, so every row reports it, including the "Loading More" row.
    if (role == ListRole::isLoadMore)
        return !row.link.has_value();
    if (!row.link) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return tr("Loading More");
        return {};
    }
    const Link &link = *row.link;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // A bookmark without a title shows its URL with any user info removed.
        return link.title.value_or(UrlText::withoutUserInfo(link.url));
    case ListRole::representation:
        return QVariant::fromValue(LinkItemViewRepresentation(link));
    case ListRole::destination:
        return QVariant::fromValue(DetailNavigationDestination::link(link));
    case ListRole::isDimmed:
        return false;
    default:
        return {};
    }
}

Qt::ItemFlags BookmarkListModel::flags(const QModelIndex &index) const
{
    if (!isRow(index))
        return Qt::NoItemFlags;
    // The "Loading More" row is shown, never chosen.
    if (!rows().at(index.row()).link)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> BookmarkListModel::roleNames() const
{
    QHash<int, QByteArray> names = RowListModel::roleNames();
    names.insert(ListRole::representation, "representation");
    names.insert(ListRole::destination, "destination");
    names.insert(ListRole::isLoadMore, "isLoadMore");
    names.insert(ListRole::isDimmed, "isDimmed");
    return names;
}

std::optional<Link> BookmarkListModel::linkAt(int row) const
{
    if (row < 0 || row >= rows().size())
        return std::nullopt;
    return rows().at(row).link;
}

QModelIndex BookmarkListModel::loadMoreIndex() const
{
    if (rows().isEmpty() || rows().constLast().link)
        return {};
    // Safe to take the last row: sync appends the "Loading More" row only at the end.
    return index(int(rows().size() - 1));
}

int BookmarkListModel::rowOf(const std::optional<DetailNavigationDestination> &destination) const
{
    if (!destination)
        return -1;
    const std::optional<Link> link = destination->asLink();
    if (!link)
        return -1;
    // By id: the row may hold a newer record of the bookmark (marked read, edited) than the
    // destination, and it is still the same row.
    for (int row = 0; row < rows().size(); ++row) {
        // The "Loading More" row has no link and is skipped.
        if (rows().at(row).link && rows().at(row).link->id == link->id)
            return row;
    }
    return -1;
}
