#include "app/lists/ContentView.h"

#include "app/lists/BookmarkListModel.h"
#include "app/lists/LinkItemDelegate.h"
#include "app/lists/LinkItemView.h"
#include "app/lists/ListRoles.h"
#include "app/lists/ListSelection.h"
#include "app/lists/RowHeightCache.h"
#include "appstate/OverallAppState.h"
#include "list/ListState.h"
#include "navigation/NavigationState.h"
#include "platform/PreviewImageLoader.h"
#include "views/ElidedLabel.h"
#include "views/Icons.h"
#include "views/Pasteboard.h"
#include "views/Spinner.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The row actions run as tasks of their own that nobody waits for; their results reach the
// screen through the list state. After a mark the list is read again, whatever became of the mark,
// so that its row shows what the server holds; joined with the read of the searched lists that the
// mark itself asks for, that is one read.
QCoro::Task<> markReadThenReload(QPointer<OverallAppState> app, QPointer<ListState> list, Link link, ListType type)
{
    if (app)
        co_await app->markAsRead(std::move(link));
    if (list)
        co_await list->readAgain(QList<ListType>(1, type), false);
}

QCoro::Task<> markUnreadThenReload(QPointer<OverallAppState> app, QPointer<ListState> list, Link link, ListType type)
{
    if (app)
        co_await app->markAsUnread(std::move(link));
    if (list)
        co_await list->readAgain(QList<ListType>(1, type), false);
}

QToolButton *toolButton(const QString &text, const QString &symbol, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(text);
    button->setIcon(Icons::symbol(symbol));
    button->setAutoRaise(true);
    return button;
}

}

ContentView::ContentView(QString title, ListType listType, PresentationMode presentationMode,
    std::shared_ptr<Pasteboard> pasteboard, NavigationState *navigationState, ListState *listState,
    OverallAppState *overallAppState, PreviewImageLoader *previewLoader, QWidget *parent,
    std::shared_ptr<RowHeightCache> rowHeights)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_listType(std::move(listType))
    , m_presentationMode(presentationMode)
    , m_pasteboard(std::move(pasteboard))
    , m_navigationState(navigationState)
    , m_listState(listState)
    , m_overallAppState(overallAppState)
{
    setWindowTitle(m_title);
    if (!previewLoader)
        previewLoader = new PreviewImageLoader(this);

    // A tag's name may be thousands of characters long or hold line breaks: one line, elided.
    m_titleLabel = new ElidedLabel(m_title, this);
    QFont titleFont = m_titleLabel->font();
    titleFont = LinkItemView::scaledFont(titleFont, 1.25);
    titleFont.setWeight(QFont::Bold);
    m_titleLabel->setFont(titleFont);

    m_refreshButton = toolButton(tr("Refresh"), QStringLiteral("arrow.clockwise"), this);
    m_addButton = toolButton(tr("Add"), QStringLiteral("plus"), this);
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_searchField = new QLineEdit(this);
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);

    m_model = new BookmarkListModel(m_listState, m_listType, this);
    m_list = new QListView(this);
    // Before the model: changed after it, the mode lays out every row at once, in the turn that
    // made the model.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setModel(m_model);
    m_delegate = new LinkItemDelegate(m_list, previewLoader, std::move(rowHeights));
    m_list->setItemDelegate(m_delegate);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setSelectionMode(m_presentationMode == PresentationMode::list ? QAbstractItemView::SingleSelection
                                                                          : QAbstractItemView::NoSelection);

    m_loadingIndicator = new Spinner(20, m_list);
    m_loadingIndicator->setVisible(m_listState && m_listState->isLoading());

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 8, 6, 4);
    header->addWidget(m_titleLabel, 1);
    header->addWidget(m_refreshButton);
    header->addWidget(m_addButton);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 0, 8, 6);
    searchRow->addWidget(m_searchField);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(searchRow);
    layout->addWidget(m_list, 1);

    connect(m_searchField, &QLineEdit::returnPressed, this, &ContentView::submitSearch);
    connect(m_refreshButton, &QToolButton::clicked, this, &ContentView::refresh);
    connect(m_addButton, &QToolButton::clicked, this, [this] {
        // Set again even when already set: every assignment brings the add window up.
        if (m_navigationState)
            m_navigationState->setShowsAddView(true);
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &ContentView::showContextMenu);
    connect(m_list, &QListView::clicked, this, &ContentView::rowClicked);
    connect(
        m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ContentView::selectionChangedByUser);

    if (m_navigationState) {
        connect(m_navigationState, &NavigationState::selectedDetailDestinationChanged, this,
            &ContentView::syncSelectionFromState);
    }
    if (m_listState)
        connect(m_listState, &ListState::isLoadingChanged, this, &ContentView::listBusyChanged);

    for (auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved }) {
        connect(m_model, signal, this, [this] {
            syncSelectionFromState();
            scheduleLoadMoreCheck();
        });
    }
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ContentView::syncSelectionFromState);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ContentView::scheduleLoadMoreCheck);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);

    syncSelectionFromState();
}

ContentView::~ContentView() = default;

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeLoadingIndicator();
    firstLoadIfNeeded();
    scheduleLoadMoreCheck();
}

bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        placeLoadingIndicator();
    if (watched == m_list->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Paint))
        scheduleLoadMoreCheck();
    return QWidget::eventFilter(watched, event);
}

void ContentView::firstLoadIfNeeded()
{
    // A list type that loaded once is not reloaded when shown again; one whose first load failed
    // is tried again.
    if (m_listState && !m_listState->didLoad(m_listType))
        m_listState->loadSearch(m_listType);
}

void ContentView::submitSearch()
{
    if (!m_listState)
        return;
    m_listState->setSearchText(m_searchField->text(), m_listType);
    m_listState->loadSearch(m_listType);
}

void ContentView::refresh()
{
    if (m_listState)
        m_listState->loadSearch(m_listType);
}

void ContentView::rowClicked(const QModelIndex &index)
{
    if (m_presentationMode != PresentationMode::detail || !m_navigationState)
        return;
    const std::optional<Link> link = m_model->linkAt(index.row());
    if (!link)
        return;
    // A second click on the row on top pushes no second page of it, which Back would show again.
    const auto destination = DetailNavigationDestination::link(*link);
    const QList<DetailNavigationDestination> stack = m_navigationState->detailNavigationStack();
    if (!stack.isEmpty() && stack.constLast().isSameItem(destination))
        return;
    m_navigationState->appendToDetailNavigationStack(destination);
}

void ContentView::selectionChangedByUser()
{
    if (m_syncingSelection || m_presentationMode != PresentationMode::list || !m_navigationState)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    // Losing the selection because the row went away (a deletion, a reload) is not the user's
    // choice: the destination stays.
    if (selected.isEmpty())
        return;
    const std::optional<Link> link = m_model->linkAt(selected.constFirst().row());
    if (link)
        m_navigationState->setSelectedDetailDestination(DetailNavigationDestination::link(*link));
}

void ContentView::syncSelectionFromState()
{
    if (m_presentationMode != PresentationMode::list || !m_navigationState)
        return;
    const int row = m_model->rowOf(m_navigationState->selectedDetailDestination());
    m_syncingSelection = true;
    showOnlySelected(m_list->selectionModel(), row >= 0 ? m_model->index(row) : QModelIndex());
    m_syncingSelection = false;
    // The row holds a newer record of the selected bookmark (marked read, edited): the detail
    // column takes it, so that its labels and editor show the bookmark as it now is. Not from a
    // list the column has hidden on its way out, whose records may be older.
    if (const std::optional<Link> link = m_model->linkAt(row); link && !isHidden()) {
        const auto current = DetailNavigationDestination::link(*link);
        if (m_navigationState->selectedDetailDestination() != current)
            m_navigationState->setSelectedDetailDestination(current);
    }
}

QMenu *ContentView::makeContextMenu(const QModelIndex &index)
{
    const std::optional<Link> found = m_model->linkAt(index.row());
    if (!index.isValid() || !found)
        return nullptr;
    const Link link = *found;
    const ListType type = m_listType;
    const QPointer<OverallAppState> app = m_overallAppState;
    const QPointer<ListState> list = m_listState;
    const QPointer<NavigationState> navigation = m_navigationState;

    auto *menu = new QMenu(this);
    menu->addAction(Icons::symbol(QStringLiteral("pencil")), tr("Edit"), menu, [navigation, link] {
        // Every assignment opens the edit window, also for the bookmark already presented.
        if (navigation)
            navigation->setPresentedEditLink(link);
    });
    menu->addSeparator();
    if (link.unread) {
        menu->addAction(Icons::symbol(QStringLiteral("checkmark.circle")), tr("Mark as Read"), menu,
            [app, list, link, type] { markReadThenReload(app, list, link, type); });
    } else {
        menu->addAction(Icons::symbol(QStringLiteral("circle")), tr("Mark as Unread"), menu,
            [app, list, link, type] { markUnreadThenReload(app, list, link, type); });
    }
    menu->addSeparator();
    const std::shared_ptr<Pasteboard> pasteboard = m_pasteboard;
    menu->addAction(Icons::symbol(QStringLiteral("doc.on.clipboard")), tr("Copy URL"), menu, [pasteboard, link] {
        if (pasteboard)
            pasteboard->copy(link.url);
    });
    menu->addSeparator();
    // No confirmation; the row goes only once the server has accepted the deletion.
    menu->addAction(Icons::symbol(QStringLiteral("trash")), tr("Delete"), menu, [list, link] {
        if (list)
            list->deleteLink(link);
    });
    return menu;
}

void ContentView::showContextMenu(const QPoint &position)
{
    popupRowMenu(m_list, makeContextMenu(m_list->indexAt(position)), position);
}

void ContentView::scheduleLoadMoreCheck()
{
    // Layout of the list happens later than the model's signals; look once it has settled.
    if (m_loadMoreCheckScheduled)
        return;
    m_loadMoreCheckScheduled = true;
    QTimer::singleShot(0, this, &ContentView::checkLoadMoreVisibility);
}

bool ContentView::isLoadMoreRowOnScreen() const
{
    const QModelIndex loadMore = m_model->loadMoreIndex();
    if (!loadMore.isValid() || !m_list->isVisible())
        return false;
    // visualRect lays out rows that the model added since the last layout first.
    const QRect rect = m_list->visualRect(loadMore);
    return rect.isValid() && rect.intersects(m_list->viewport()->rect());
}

void ContentView::checkLoadMoreVisibility()
{
    m_loadMoreCheckScheduled = false;
    const bool visible = isLoadMoreRowOnScreen();
    const bool cameOnScreen = visible && !m_loadMoreVisible;
    m_loadMoreVisible = visible;
    if (!visible)
        m_nextPageRefused = false;
    if (cameOnScreen)
        requestNextPage();
}

void ContentView::requestNextPage()
{
    if (!m_listState)
        return;
    const QList<Link> links = m_listState->links(m_listType);
    if (links.isEmpty())
        return;
    // The list state drops a request while it is busy; remember it to ask again when it is free.
    m_nextPageRefused = m_listState->isLoading();
    m_listState->loadMoreIfNeeded(m_listType, links.constLast());
}

void ContentView::listBusyChanged()
{
    const bool busy = m_listState && m_listState->isLoading();
    m_loadingIndicator->setVisible(busy);
    if (busy)
        m_loadingIndicator->raise();
    if (!busy && m_nextPageRefused) {
        m_nextPageRefused = false;
        // The operation that kept the state busy may have moved the row off screen (a reload).
        m_loadMoreVisible = isLoadMoreRowOnScreen();
        if (m_loadMoreVisible)
            requestNextPage();
    }
}

void ContentView::placeLoadingIndicator()
{
    const QSize size = m_loadingIndicator->sizeHint();
    m_loadingIndicator->setGeometry((m_list->width() - size.width()) / 2, 8, size.width(), size.height());
    m_loadingIndicator->raise();
}
