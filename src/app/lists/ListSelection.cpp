#include "app/lists/ListSelection.h"

#include <QItemSelectionModel>

void showOnlySelected(QItemSelectionModel *selection, const QModelIndex &current)
{
    const QModelIndexList selected = selection->selectedRows();
    if (current.isValid() && selected.size() == 1 && selected.constFirst() == current)
        return;
    if (!current.isValid() && selected.isEmpty())
        return;
    if (current.isValid())
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    else
        selection->clearSelection();
}
