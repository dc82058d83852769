#pragma once

// Header only: for the tests and benchmarks that link the application's lists.

#include "app/lists/LinkItemDelegate.h"
#include "app/lists/LinkItemView.h"
#include "app/lists/LinkItemViewRepresentation.h"
#include "app/lists/ListRoles.h"

#include <QAbstractItemModel>
#include <QList>
#include <QListView>

#include <algorithm>

namespace orvel::test {

// The bookmark rows of a list whose height is not what their texts take at the list's width now.
inline QList<int> mismeasuredRows(const QListView *list)
{
    const LinkItemView::Fonts fonts = LinkItemView::Fonts::forBase(list->font());
    const int width = list->viewport()->width() - 2 * LinkItemDelegate::sideMargin;
    QList<int> rows;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QVariant representation = index.data(ListRole::representation);
        if (!representation.isValid())
            continue;
        const bool hasStatus = index.data(ListRole::downloadStatus).isValid();
        const int textWidth
            = hasStatus ? width - LinkItemDelegate::statusIconSide - LinkItemDelegate::statusIconSpacing : width;
        const LinkItemView view(representation.value<LinkItemViewRepresentation>());
        const int height = std::max(view.layout(fonts, textWidth).size.height(),
            hasStatus ? LinkItemDelegate::statusIconSide + 2 * LinkItemView::verticalInset : 0);
        if (list->visualRect(index).height() != height)
            rows.append(row);
    }
    return rows;
}

// The rows of a list whose top is not where the row above ends.
inline QList<int> overlappingRows(const QListView *list)
{
    QList<int> rows;
    QRect above;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        if (above.isValid() && rect.isValid() && rect.top() != above.bottom() + 1)
            rows.append(row);
        above = rect;
    }
    return rows;
}

}
