/*
 * Two helpers for the bookmark list views: one brings the selection model to a single current row,
 * the other shows a row's context menu.
 */
#include "app/lists/ListSelection.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMenu>

void showOnlySelected(QItemSelectionModel *selection, const QModelIndex &current)
{
    const QModelIndexList selected = selection->selectedRows();
    if (current.isValid() && selected.size() == 1 && selected.constFirst() == current)
        return;
    if (!current.isValid() && selected.isEmpty())
        return;
    // ClearAndSelect drops any other selected rows and makes current both selected and current in
    // one call.
    if (current.isValid())
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    else
        selection->clearSelection();
}

void popupRowMenu(QAbstractItemView *view, QMenu *menu, const QPoint &position)
{
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(position));
}
