#pragma once

#include <QModelIndex>

class QItemSelectionModel;

// Makes a single-selection list show exactly `current` selected, or nothing when it is invalid,
// and leaves the selection alone when it already does (so no change signal goes out needlessly).
void showOnlySelected(QItemSelectionModel *selection, const QModelIndex &current);
