#pragma once

#include "app/lists/RowListModel.h"
#include "model/Link.h"
#include "model/ListType.h"
#include "navigation/DetailNavigationDestination.h"

#include <QPointer>

#include <optional>

class ListState;

namespace BookmarkListModelDetail {
// One bookmark, or the "Loading More" row that ends the list while a further page may exist.
struct Row {
    std::optional<Link> link; // absent: the "Loading More" row

    bool operator==(const Row &other) const = default;
    bool sameItem(const Row &other) const
    {
        return link.has_value() == other.link.has_value() && (!link || link->id == other.link->id);
    }
};
}

// The bookmarks of one list type as the list state holds them, followed by the "Loading More" row
// while the last page received was full.
class BookmarkListModel final : public RowListModel<BookmarkListModelDetail::Row>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookmarkListModel)

public:
    BookmarkListModel(ListState *listState, ListType listType, QObject *parent = nullptr);
    ~BookmarkListModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    const ListType &listType() const { return m_listType; }

    std::optional<Link> linkAt(int row) const;
    // The "Loading More" row; invalid while there is none.
    QModelIndex loadMoreIndex() const;
    // The row of the bookmark the destination names (by id, so a row holding a newer record of it
    // counts); -1 when none shows it.
    int rowOf(const std::optional<DetailNavigationDestination> &destination) const;

private:
    void sync();

    QPointer<ListState> m_listState;
    const ListType m_listType;
};
