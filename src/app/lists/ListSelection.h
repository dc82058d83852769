#pragma once

#include <QModelIndex>

class QAbstractItemView;
class QItemSelectionModel;
class QMenu;
class QPoint;

// Makes a single-selection list show exactly `current` selected, or nothing when it is invalid,
// and leaves the selection alone when it already does (so no change signal goes out needlessly).
void showOnlySelected(QItemSelectionModel *selection, const QModelIndex &current);

// Opens menu (made for the row under position; may be null, and then nothing opens) at position in
// view's viewport, without a nested event loop; the menu deletes itself when it closes.
void popupRowMenu(QAbstractItemView *view, QMenu *menu, const QPoint &position);
