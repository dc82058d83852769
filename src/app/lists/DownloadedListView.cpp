/*
 * Shows the unread list through UnreadListModel, which reads OverallAppState and ArchiveState, and
 * keeps the row selection and NavigationState's detail destination in step both ways.
 * m_syncingSelection guards that loop so the view's own selection changes are not taken as the
 * user's choice. A centred overlay covers the empty list during the first load, a timer repaints
 * rows while any are pending, and each row gets a context menu whose actions differ for a bookmark
 * and a stored copy.
 */
#include "app/lists/DownloadedListView.h"

#include "app/lists/LinkItemDelegate.h"
#include "app/lists/LinkItemView.h"
#include "app/lists/ListSelection.h"
#include "app/lists/RowHeightCache.h"
#include "app/lists/UnreadListModel.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "navigation/NavigationState.h"
#include "platform/PreviewImageLoader.h"
#include "views/Icons.h"
#include "views/Spinner.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The task may outlive both objects, so each is checked again through its QPointer before use.
QCoro::Task<> markCopyReadThenDeselect(
    QPointer<OverallAppState> app, QPointer<NavigationState> navigation, ArchiveLink archiveLink)
{
    if (app)
        co_await app->markAsRead(std::move(archiveLink));
    // Cleared whatever the mark did, also for a copy that names no bookmark.
    if (navigation)
        navigation->setSelectedDetailDestination(std::nullopt);
}

// Awaits the refresh and reports its end, so the refresh button can wait for it.
QCoro::Task<> refreshUnread(QPointer<OverallAppState> app)
{
    // With no app state the task ends at once, so the refresh button is enabled again straight
    // away.
    if (app)
        co_await app->refreshUnreadLinks();
}

}

DownloadedListView::DownloadedListView(ArchiveState *archiveState, NavigationState *navigationState,
    OverallAppState *overallAppState, bool showDownloadStatus, PreviewImageLoader *previewLoader, QWidget *parent,
    std::shared_ptr<RowHeightCache> rowHeights)
    : QWidget(parent)
    , m_archiveState(archiveState)
    , m_navigationState(navigationState)
    , m_overallAppState(overallAppState)
    , m_showDownloadStatus(showDownloadStatus)
{
    setWindowTitle(tr("Unread"));
    // Without a shared loader the view makes one it owns as its child.
    if (!previewLoader)
        previewLoader = new PreviewImageLoader(this);

    m_titleLabel = new QLabel(tr("Unread"), this);
    QFont titleFont = m_titleLabel->font();
    titleFont = LinkItemView::scaledFont(titleFont, 1.25);
    titleFont.setWeight(QFont::Bold);
    m_titleLabel->setFont(titleFont);

    m_refreshButton = new QToolButton(this);
    m_refreshButton->setText(tr("Refresh"));
    m_refreshButton->setToolTip(tr("Refresh"));
    m_refreshButton->setIcon(Icons::symbol(QStringLiteral("arrow.clockwise")));
    m_refreshButton->setAutoRaise(true);

    // The model builds its rows from both states; showDownloadStatus decides whether rows carry a
    // download status.
    m_model = new UnreadListModel(m_overallAppState, m_archiveState, m_showDownloadStatus, this);
    m_list = new QListView(this);
    // Before the model: changed after it, the mode lays out every row at once, in the turn that
    // made the model.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setModel(m_model);
    m_delegate = new LinkItemDelegate(m_list, previewLoader, std::move(rowHeights));
    m_list->setItemDelegate(m_delegate);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    // A child of the list, not of the layout, so it floats over the rows; placeOverlay sets its
    // geometry by hand.
    m_loadingOverlay = new QWidget(m_list);
    auto *overlayLayout = new QVBoxLayout(m_loadingOverlay);
    overlayLayout->setSpacing(8);
    overlayLayout->addWidget(new Spinner(24, m_loadingOverlay), 0, Qt::AlignHCenter);
    auto *loadingLabel = new QLabel(tr("Loading unread..."), m_loadingOverlay);
    QFont caption = loadingLabel->font();
    caption = LinkItemView::scaledFont(caption, 0.9);
    loadingLabel->setFont(caption);
    QPalette secondary = loadingLabel->palette();
    QColor text = secondary.color(QPalette::WindowText);
    // 60% opacity marks the caption as secondary text.
    text.setAlphaF(0.6);
    secondary.setColor(QPalette::WindowText, text);
    loadingLabel->setPalette(secondary);
    loadingLabel->setAlignment(Qt::AlignCenter);
    overlayLayout->addWidget(loadingLabel, 0, Qt::AlignHCenter);
    // Hidden until updateOverlay finds a first load running with nothing to show.
    m_loadingOverlay->hide();

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 8, 6, 6);
    header->addWidget(m_titleLabel, 1);
    header->addWidget(m_refreshButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_list, 1);

    // While rows are pending, the viewport is repainted every 80 ms so their drawing stays
    // current.
    m_spinnerTimer.setInterval(80);
    // The viewport as context ends the connection together with the viewport.
    connect(&m_spinnerTimer, &QTimer::timeout, m_list->viewport(), [this] { m_list->viewport()->update(); });

    connect(m_refreshButton, &QToolButton::clicked, this, &DownloadedListView::refresh);
    connect(m_list, &QListView::customContextMenuRequested, this, &DownloadedListView::showContextMenu);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &DownloadedListView::selectionChangedByUser);
    // Any change of rows may move or remove the selected row and change whether rows are pending,
    // so both are checked again.
    for (auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved }) {
        connect(m_model, signal, this, [this] {
            syncSelectionFromState();
            updateSpinnerTimer();
        });
    }
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        syncSelectionFromState();
        updateSpinnerTimer();
    });

    if (m_navigationState) {
        connect(m_navigationState, &NavigationState::selectedDetailDestinationChanged, this,
            &DownloadedListView::syncSelectionFromState);
    }
    if (m_overallAppState) {
        // The overlay depends on the loading flag and on both lists being empty, so a change to
        // any of the three re-evaluates it.
        connect(m_overallAppState, &OverallAppState::isLoadingUnreadChanged, this, &DownloadedListView::updateOverlay);
        connect(m_overallAppState, &OverallAppState::unreadLinksChanged, this, &DownloadedListView::updateOverlay);
    }
    if (m_archiveState)
        connect(m_archiveState, &ArchiveState::archiveLinksChanged, this, &DownloadedListView::updateOverlay);
    // Watches the list's resizes to keep the overlay centred.
    m_list->installEventFilter(this);

    // Signals report only changes, so the state at construction is applied once here.
    syncSelectionFromState();
    updateOverlay();
    updateSpinnerTimer();
}

DownloadedListView::~DownloadedListView() = default;

void DownloadedListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeOverlay();
    // Only an empty list with no load running starts one; the load runs in a task of its own.
    if (m_overallAppState && m_overallAppState->unreadLinks().isEmpty() && !m_overallAppState->isLoadingUnread())
        m_overallAppState->startSync();
}

bool DownloadedListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        placeOverlay();
    return QWidget::eventFilter(watched, event);
}

void DownloadedListView::setShowDownloadStatus(bool showDownloadStatus)
{
    // The same value needs no new layout.
    if (m_showDownloadStatus == showDownloadStatus)
        return;
    m_showDownloadStatus = showDownloadStatus;
    m_model->setShowDownloadStatus(showDownloadStatus);
    // The status icon takes width from the text: the rows are measured again.
    m_list->doItemsLayout();
    // The model's rows may count as pending differently once the setting changed.
    updateSpinnerTimer();
}

void DownloadedListView::refresh()
{
    // Disabled until the refresh task ends, so a second click cannot start another refresh on top
    // of it.
    m_refreshButton->setEnabled(false);
    // With this as context the callback is dropped if the view is gone when the task ends.
    QCoro::connect(refreshUnread(m_overallAppState), this, [this] { m_refreshButton->setEnabled(true); });
}

void DownloadedListView::updateOverlay()
{
    // Shown only while loading with both lists empty: a load running with, say, three stored
    // copies leaves the overlay hidden, as those rows already show.
    const bool visible = m_overallAppState && m_archiveState && m_overallAppState->isLoadingUnread()
        && m_overallAppState->unreadLinks().isEmpty() && m_archiveState->archiveLinks().isEmpty();
    m_loadingOverlay->setVisible(visible);
    if (visible) {
        placeOverlay();
        m_loadingOverlay->raise();
    }
}

void DownloadedListView::placeOverlay()
{
    const QSize size = m_loadingOverlay->sizeHint();
    // Centred in the list: a 400 by 300 list with a 120 by 60 overlay puts it at 140, 120.
    m_loadingOverlay->setGeometry(
        (m_list->width() - size.width()) / 2, (m_list->height() - size.height()) / 2, size.width(), size.height());
}

void DownloadedListView::updateSpinnerTimer()
{
    // Started only when idle, since starting an active QTimer restarts its interval and a stream
    // of model signals would keep postponing the repaint.
    if (m_model->hasPendingRows()) {
        if (!m_spinnerTimer.isActive())
            m_spinnerTimer.start();
    } else {
        m_spinnerTimer.stop();
    }
}

void DownloadedListView::selectionChangedByUser()
{
    // Set by syncSelectionFromState around its own selection change, which must not be written
    // back as the user's choice.
    if (m_syncingSelection || !m_navigationState)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    // A row that went away (marked read, deleted) is not the user's choice of nothing.
    if (selected.isEmpty())
        return;
    // A null row (index outside the rows) leaves the destination as it is.
    if (const UnreadListModel::Row *row = m_model->rowAt(selected.constFirst().row()))
        m_navigationState->setSelectedDetailDestination(row->destination);
}

void DownloadedListView::syncSelectionFromState()
{
    if (!m_navigationState)
        return;
    // -1 when no row shows the destination; the empty index then clears the selection.
    const int row = m_model->rowOf(m_navigationState->selectedDetailDestination());
    m_syncingSelection = true;
    showOnlySelected(m_list->selectionModel(), row >= 0 ? m_model->index(row) : QModelIndex());
    m_syncingSelection = false;
    // A newer record of the selected item: the detail column takes it (not from a list hidden on
    // its way out).
    if (const UnreadListModel::Row *found = m_model->rowAt(row);
        found && !isHidden() && m_navigationState->selectedDetailDestination() != found->destination)
        m_navigationState->setSelectedDetailDestination(found->destination);
}

QMenu *DownloadedListView::makeContextMenu(const QModelIndex &index)
{
    // A click on empty space gives an invalid index and no menu.
    const UnreadListModel::Row *found = index.isValid() ? m_model->rowAt(index.row()) : nullptr;
    if (!found)
        return nullptr;
    // A copy: the model may replace its rows before an action is chosen, and the lambdas must not
    // point into them.
    const UnreadListModel::Row row = *found;
    const QPointer<OverallAppState> app = m_overallAppState;
    const QPointer<ArchiveState> archive = m_archiveState;
    const QPointer<NavigationState> navigation = m_navigationState;
    const QIcon retryIcon = Icons::symbol(QStringLiteral("arrow.clockwise"));
    const QIcon markIcon = Icons::symbol(QStringLiteral("checkmark.circle"));
    const QIcon editIcon = Icons::symbol(QStringLiteral("pencil"));

    auto *menu = new QMenu(this);
    // The row's record holds either a bookmark or a stored copy; each gets its own set of actions.
    if (!row.isStoredCopy()) {
        const Link link = std::get<Link>(row.record);
        menu->addAction(markIcon, tr("Mark as Read"), menu, [app, link] {
            // Not awaited, and unlike the stored-copy branch nothing clears the selection
            // afterwards.
            if (app)
                app->markAsRead(link);
        });
        // The edit window alone: a bookmark has one editor window, a stored copy its sheet.
        menu->addAction(editIcon, tr("Edit"), menu, [navigation, link] {
            if (navigation)
                navigation->setPresentedEditLink(link);
        });
        // For a bookmark, retry is offered only when the status is shown and its stored copy
        // failed.
        if (m_showDownloadStatus && row.storedCopy && row.storedCopy->downloadFailed) {
            const ArchiveLink copy = *row.storedCopy;
            menu->addAction(retryIcon, tr("Retry Download"), menu, [archive, copy] {
                if (archive)
                    archive->retryFailedDownload(copy);
            });
        }
        return menu;
    }

    const ArchiveLink copy = std::get<ArchiveLink>(row.record);
    // For a stored copy, retry is offered on a failed download whether or not the status is shown.
    if (copy.downloadFailed) {
        menu->addAction(retryIcon, tr("Retry Download"), menu, [archive, copy] {
            if (archive)
                archive->retryFailedDownload(copy);
        });
    }
    // Goes through markCopyReadThenDeselect, which also clears the detail destination.
    menu->addAction(markIcon, tr("Mark as Read"), menu,
        [app, navigation, copy] { markCopyReadThenDeselect(app, navigation, copy); });
    menu->addAction(editIcon, tr("Edit"), menu, [navigation, copy] {
        if (navigation)
            navigation->setPresentedEditArchiveLink(copy);
    });
    return menu;
}

void DownloadedListView::showContextMenu(const QPoint &position)
{
    // A null menu, for a point with no row, is passed on as it is.
    popupRowMenu(m_list, makeContextMenu(m_list->indexAt(position)), position);
}
