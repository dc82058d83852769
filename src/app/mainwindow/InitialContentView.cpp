/*
 * Lays out the sidebar, content and detail columns in one horizontal splitter above the sync
 * status bar, and keeps the splitter and the navigation state's column visibility in step in both
 * directions. showColumnVisibility turns the state into splitter sizes, and takeColumnVisibility
 * turns a user's drag back into the state. The m_applyingColumnVisibility flag keeps a size change
 * made here from being read back as the user's. The first show gives out real widths once, then
 * presents alerts raised earlier.
 */
#include "app/mainwindow/InitialContentView.h"

#include "app/mainwindow/ContentColumnView.h"
#include "app/mainwindow/DetailColumnView.h"
#include "app/mainwindow/MainWindowAlerts.h"
#include "app/mainwindow/SidebarView.h"
#include "app/mainwindow/SyncStatusBar.h"
#include "appstate/OverallAppState.h"
#include "navigation/NavigationState.h"
#include "platform/PreviewImageLoader.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace {
// The columns' widths when the window opens and when a collapsed column is shown again.
constexpr int sidebarWidth = 200;
constexpr int contentWidth = 340;
}

InitialContentView::InitialContentView(OverallAppState *overallAppState, std::shared_ptr<Pasteboard> pasteboard,
    AlertPresenter *presenter, QWidget *parent)
    : QWidget(parent)
    , m_overallAppState(overallAppState)
    , m_previewLoader(new PreviewImageLoader(this))
    , m_splitter(new QSplitter(Qt::Horizontal, this))
{
    m_sidebar = new SidebarView(
        overallAppState->navigationState(), overallAppState->tagState(), overallAppState->settingsState(), m_splitter);
    // The content and detail columns share the one preview loader owned by this view.
    m_contentColumn = new ContentColumnView(overallAppState, pasteboard, m_previewLoader, m_splitter);
    m_detailColumn = new DetailColumnView(overallAppState, pasteboard, presenter, m_previewLoader, m_splitter);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_contentColumn);
    m_splitter->addWidget(m_detailColumn);
    // Only the detail column has a non-zero stretch, so it alone takes the extra width when the
    // window is resized.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setStretchFactor(2, 1);
    // A column is hidden by giving it zero width, which needs collapsible children.
    m_splitter->setChildrenCollapsible(true);

    m_syncStatusBar = new SyncStatusBar(overallAppState->archiveState(), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_syncStatusBar);

    m_alerts = new MainWindowAlerts(
        overallAppState->listState(), overallAppState->tagState(), overallAppState->archiveState(), presenter, this);

    connect(overallAppState->navigationState(), &NavigationState::columnVisibilityChanged, this,
        &InitialContentView::showColumnVisibility);
    connect(m_splitter, &QSplitter::splitterMoved, this, &InitialContentView::takeColumnVisibility);
    showColumnVisibility();
}

void InitialContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_sizedColumns) {
        // Before the first show the splitter has no width to share out; from then on it keeps
        // what the user makes of it.
        m_sizedColumns = true;
        // This uses the view's own width, e.g. 1200 leaves 1200 - 200 - 340 = 660 for the detail
        // column; at 800 the 260 left is raised to 400.
        m_splitter->setSizes({ sidebarWidth, contentWidth, qMax(width() - sidebarWidth - contentWidth, 400) });
        showColumnVisibility();
    }
    // Flags raised before the window was on screen have their alerts now.
    m_alerts->presentPending();
}

void InitialContentView::showColumnVisibility()
{
    if (!m_overallAppState)
        return;
    bool sidebar = true;
    bool content = true;
    // Automatic shows both columns, like all.
    switch (m_overallAppState->navigationState()->columnVisibility()) {
    case ColumnVisibility::automatic:
    case ColumnVisibility::all:
        break;
    case ColumnVisibility::doubleColumn:
        sidebar = false;
        break;
    case ColumnVisibility::detailOnly:
        sidebar = false;
        content = false;
        break;
    }
    // Collapsed rather than hidden, so that the user can drag a column open again.
    QList<int> sizes = m_splitter->sizes();
    // This returns unless the splitter holds exactly the three columns.
    if (sizes.size() != 3)
        return;
    // A shown column keeps its current width, and only a collapsed one reopens at its default: a
    // sidebar at 0 becomes 200, a sidebar at 250 stays 250.
    const auto show = [&sizes](int column, bool shown, int width) {
        if (!shown)
            sizes[column] = 0;
        else if (sizes[column] == 0)
            sizes[column] = width;
    };
    show(0, sidebar, sidebarWidth);
    show(1, content, contentWidth);
    m_applyingColumnVisibility = true;
    m_splitter->setSizes(sizes);
    m_applyingColumnVisibility = false;
}

void InitialContentView::takeColumnVisibility()
{
    if (m_applyingColumnVisibility || !m_overallAppState)
        return;
    // The user dragged a column shut or open again.
    const QList<int> sizes = m_splitter->sizes();
    // value() yields 0 for a missing entry, which reads as closed.
    const bool sidebar = sizes.value(0) > 0;
    const bool content = sizes.value(1) > 0;
    NavigationState *navigation = m_overallAppState->navigationState();
    ColumnVisibility visibility = navigation->columnVisibility();
    // No state means "content shut, sidebar open", so that case falls to all, and automatic is
    // kept as long as the sidebar is open.
    if (!sidebar && !content)
        visibility = ColumnVisibility::detailOnly;
    else if (!sidebar)
        visibility = ColumnVisibility::doubleColumn;
    else if (visibility != ColumnVisibility::automatic)
        visibility = ColumnVisibility::all;
    navigation->setColumnVisibility(visibility);
}
