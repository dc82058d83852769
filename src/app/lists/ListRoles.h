#pragma once

#include <QMetaType>
#include <Qt>

// The data roles of the bookmark list models, declared once: the models answer them and
// LinkItemDelegate paints from them.
namespace ListRole {
enum : int {
    representation = Qt::UserRole + 1, // LinkItemViewRepresentation; absent on the "Loading More" row
    destination, // DetailNavigationDestination the row selects or pushes
    isLoadMore, // bool: the "Loading More" row
    downloadStatus, // DownloadStatus, or an invalid value when the row shows no status icon
    isDimmed, // bool: drawn at half opacity
};
}

// The state of a bookmark's offline copy as an unread row shows it.
enum class DownloadStatus {
    pending, // a running pass has still to download it
    downloaded,
    failed,
    none, // no copy and no failure record
};

Q_DECLARE_METATYPE(DownloadStatus)
