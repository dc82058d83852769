#include "app/mainwindow/MainWindow.h"

#include "app/mainwindow/InitialContentView.h"
#include "app/mainwindow/LinkCommands.h"
#include "app/mainwindow/TextFieldShortcutGuard.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "list/ListState.h"
#include "navigation/NavigationState.h"
#include "tag/TagState.h"
#include "views/FormWindowFit.h"
#include "views/PageRendering.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>

MainWindow::MainWindow(OverallAppState *overallAppState, std::shared_ptr<Pasteboard> pasteboard,
    AlertPresenter *presenter, QWidget *parent)
    : QMainWindow(parent)
    , m_overallAppState(overallAppState)
    , m_pasteboard(std::move(pasteboard))
{
    setWindowTitle(tr("orvel"));
    // It shows pages: made so from the start, it is never re-created when the first one comes.
    prepareWebViewHost(this);
    // Less on a small screen: the page's bar, the list's last rows and the status line at the
    // bottom stay in sight, the window's frame included.
    FormWindowFit::resizeWithin(this, QSize(1200, 760));

    m_contentView = new InitialContentView(overallAppState, m_pasteboard, presenter, this);
    setCentralWidget(m_contentView);

    m_linkCommands = new LinkCommands(overallAppState->navigationState(), overallAppState->listState(),
        overallAppState->archiveState(), m_pasteboard.get(), this);
    buildMenus();
    new TextFieldShortcutGuard(this);

    connect(overallAppState->navigationState(), &NavigationState::selectedDetailDestinationChanged, this,
        &MainWindow::updateEnabled);
    updateEnabled();

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            m_workedSinceInactive = false;
            return;
        }
        // Only while the window is on screen: a closed main window starts no work. The work that
        // the window's coming on screen started answers the activation that follows it; a second
        // read of the unread bookmarks would restart the pass it began.
        if (isVisible() && !m_workedSinceInactive)
            startWork();
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    m_newLinkAction = file->addAction(tr("New Link"));
    m_newLinkAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    file->addSeparator();
    m_settingsAction = file->addAction(tr("Settings…"));
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settingsAction->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    m_quitAction = file->addAction(tr("Quit"));
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setMenuRole(QAction::QuitRole);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    m_showLinkEditorAction = view->addAction(tr("Show Link Editor"));
    m_showLinkEditorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0));

    QMenu *list = menuBar()->addMenu(tr("List"));
    m_refreshAction = list->addAction(tr("Refresh"));
    m_refreshAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));

    m_linkCommands->addMenuTo(menuBar());

    connect(m_newLinkAction, &QAction::triggered, this, &MainWindow::newLink);
    connect(m_settingsAction, &QAction::triggered, this, &MainWindow::settingsRequested);
    connect(m_quitAction, &QAction::triggered, this, &MainWindow::quitRequested);
    connect(m_showLinkEditorAction, &QAction::triggered, this, &MainWindow::showLinkEditor);
    connect(m_refreshAction, &QAction::triggered, this, &MainWindow::refresh);
}

void MainWindow::updateEnabled()
{
    const std::optional<DetailNavigationDestination> selected
        = m_overallAppState ? m_overallAppState->navigationState()->selectedDetailDestination() : std::nullopt;
    m_showLinkEditorAction->setEnabled(selected && selected->isLinkSelected());
}

void MainWindow::newLink()
{
    if (m_overallAppState)
        m_overallAppState->navigationState()->setShowsAddView(true);
}

void MainWindow::showLinkEditor()
{
    if (m_overallAppState)
        m_overallAppState->navigationState()->toggleShowLinkEditorSidebar();
}

void MainWindow::refresh()
{
    if (!m_overallAppState)
        return;
    OverallAppState *state = m_overallAppState;
    if (const std::optional<ListType> type = state->navigationState()->selectedListType()) {
        // The unread list is not one of the list state's lists: refreshing it is a new
        // synchronisation pass, which fetches the unread bookmarks.
        if (type->kind() == ListType::Case::downloaded)
            state->startSync();
        else
            state->listState()->loadSearch(*type); // runs on by itself
    }
    state->tagState()->load(); // runs on by itself
    state->archiveState()->refresh();
}

void MainWindow::startWork()
{
    if (!m_overallAppState)
        return;
    m_overallAppState->flushPendingMarkAsRead(); // runs on by itself
    m_overallAppState->startSync();
    m_workedSinceInactive = true;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Not for a window restored from being minimised: that is the desktop's show, and the
    // application becoming active covers it.
    if (!event->spontaneous())
        startWork();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
