#pragma once

#include "app/lists/RowListModel.h"
#include "model/Tag.h"

#include <QPointer>

class TagState;

// The data roles of the tag list, declared once: TagListModel answers them and TagItemDelegate
// paints from them.
namespace TagRole {
enum : int {
    tag = Qt::UserRole + 1, // Tag
    isFavorite, // bool
};
}

namespace TagListModelDetail {
struct Row {
    Tag tag;
    bool isFavorite = false;

    bool operator==(const Row &other) const = default;
    bool sameItem(const Row &other) const { return tag == other.tag; }
};
}

// The server's tags as the tag state holds them, in its order, each marked when it is a favourite.
// A favourite change updates the rows of that tag only.
//
// A row's check state is whether its tag is a favourite, and what its star does is the row's
// accessible description: assistive technology reads the star with the row. Setting the check
// state makes the tag a favourite or removes it from the favourites.
class TagListModel final : public RowListModel<TagListModelDetail::Row>
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TagListModel)

public:
    explicit TagListModel(TagState *tagState, QObject *parent = nullptr);
    ~TagListModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first row of the tag; -1 when none shows it.
    int rowOf(const Tag &tag) const;

private:
    void sync();

    QPointer<TagState> m_tagState;
};
