#include "app/lists/TagListModel.h"

#include "tag/TagState.h"

TagListModel::TagListModel(TagState *tagState, QObject *parent)
    : RowListModel(parent)
    , m_tagState(tagState)
{
    if (m_tagState) {
        connect(m_tagState, &TagState::tagsChanged, this, &TagListModel::sync);
        connect(m_tagState, &TagState::favoriteTagsChanged, this, &TagListModel::sync);
    }
    sync();
}

TagListModel::~TagListModel() = default;

void TagListModel::sync()
{
    QList<TagListModelDetail::Row> next;
    if (m_tagState) {
        const QList<Tag> tags = m_tagState->tags();
        const QList<Tag> favorites = m_tagState->favoriteTags();
        next.reserve(tags.size());
        for (const Tag &tag : tags)
            next.append({ tag, favorites.contains(tag) });
    }
    replaceRows(next);
}

QVariant TagListModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const TagListModelDetail::Row &row = rows().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.tag.name;
    case TagRole::tag:
        return QVariant::fromValue(row.tag);
    case TagRole::isFavorite:
        return row.isFavorite;
    case Qt::CheckStateRole:
        return row.isFavorite ? Qt::Checked : Qt::Unchecked;
    case Qt::AccessibleDescriptionRole:
        return row.isFavorite ? tr("Remove from Favorites") : tr("Add to Favorites");
    default:
        return {};
    }
}

bool TagListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !m_tagState || !isRow(index))
        return false;
    const TagListModelDetail::Row &row = rows().at(index.row());
    const bool favorite = value.toInt() == Qt::Checked;
    if (favorite == row.isFavorite)
        return true;
    // The row changes when the tag state reports the change.
    if (favorite)
        m_tagState->addFavorite(row.tag);
    else
        m_tagState->removeFavorite(row.tag);
    return true;
}

Qt::ItemFlags TagListModel::flags(const QModelIndex &index) const
{
    if (!isRow(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> TagListModel::roleNames() const
{
    QHash<int, QByteArray> names = RowListModel::roleNames();
    names.insert(TagRole::tag, "tag");
    names.insert(TagRole::isFavorite, "isFavorite");
    return names;
}

int TagListModel::rowOf(const Tag &tag) const
{
    for (int row = 0; row < rows().size(); ++row) {
        if (rows().at(row).tag == tag)
            return row;
    }
    return -1;
}
