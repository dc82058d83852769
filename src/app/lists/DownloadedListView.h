#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class ArchiveState;
class LinkItemDelegate;
class NavigationState;
class OverallAppState;
class PreviewImageLoader;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QToolButton;
class RowHeightCache;
class UnreadListModel;

// The "Unread" column: the unread bookmarks, each with the state of its offline copy while
// automatic synchronisation is on, or the stored copies when the last load of the unread bookmarks
// failed while copies existed. Rows select the detail destination; a context menu offers
// "Mark as Read", retries of failed downloads and "Edit". It owns no data.
//
// "Edit" on an unread bookmark opens the separate edit window only; on a stored copy it presents the
// copy for the main window's "Edit Archive" sheet (StoredCopySheet).
class DownloadedListView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadedListView)

public:
    // showDownloadStatus: the current automatic-sync setting. previewLoader and rowHeights may be
    // shared between lists; without them the view makes its own.
    DownloadedListView(ArchiveState *archiveState, NavigationState *navigationState, OverallAppState *overallAppState,
        bool showDownloadStatus, PreviewImageLoader *previewLoader = nullptr, QWidget *parent = nullptr,
        std::shared_ptr<RowHeightCache> rowHeights = nullptr);
    ~DownloadedListView() override;

    bool showDownloadStatus() const { return m_showDownloadStatus; }
    // Follows the automatic-sync setting while the list is on screen; the rows, their menus and
    // any open sheet stay.
    void setShowDownloadStatus(bool showDownloadStatus);

    QListView *listView() const { return m_list; }
    UnreadListModel *model() const { return m_model; }
    QToolButton *refreshButton() const { return m_refreshButton; }
    // The centred "Loading unread..." overlay; shown only while the first load runs with nothing
    // to list.
    QWidget *loadingOverlay() const { return m_loadingOverlay; }

    // The row's actions; null for no row. The caller owns the menu.
    QMenu *makeContextMenu(const QModelIndex &index);

    // Loads the unread bookmarks again; the refresh button stays disabled until that has ended.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showContextMenu(const QPoint &position);
    void selectionChangedByUser();
    void syncSelectionFromState();
    void updateOverlay();
    void updateSpinnerTimer();
    void placeOverlay();

    const QPointer<ArchiveState> m_archiveState;
    const QPointer<NavigationState> m_navigationState;
    const QPointer<OverallAppState> m_overallAppState;
    bool m_showDownloadStatus;

    QLabel *m_titleLabel = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_loadingOverlay = nullptr;
    UnreadListModel *m_model = nullptr;
    LinkItemDelegate *m_delegate = nullptr;
    // Turns the pending spinners while some row shows one.
    QTimer m_spinnerTimer;
    bool m_syncingSelection = false;
};
