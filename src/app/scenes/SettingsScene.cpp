#include "app/scenes/SettingsScene.h"

#include "app/scenes/SceneWindow.h"
#include "app/settings/SettingsView.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "navigation/NavigationState.h"
#include "platform/WindowRouter.h"
#include "views/FormWindowFit.h"

namespace {

// A plain function rather than a coroutine lambda: a lambda's captures would go with the lambda
// while the retries still run.
QCoro::Task<> retryAllFailed(QPointer<ArchiveState> archiveState)
{
    if (archiveState)
        co_await archiveState->retryAllFailed();
}

} // namespace

SettingsScene::SettingsScene(OverallAppState *overallAppState, WindowRouter *router, QWidget *mainWindow,
    AlertPresenter *alerts, QObject *parent)
    : QObject(parent)
    , m_overallAppState(overallAppState)
    , m_mainWindow(mainWindow)
    , m_alerts(alerts)
{
    if (router)
        router->setHandler(QString(WindowRouter::settingsRoute), this, [this] { open(); });
}

SettingsScene::~SettingsScene()
{
    delete m_window.data();
}

void SettingsScene::open()
{
    if (!m_overallAppState)
        return;
    if (!m_window) {
        m_window = new SceneWindow;
        const QPointer<ArchiveState> archiveState = m_overallAppState->archiveState();
        auto *view = new SettingsView(
            m_overallAppState->settingsState(), m_overallAppState->unreadSyncStatus(),
            [archiveState] {
                if (archiveState)
                    archiveState->clearAllArchives();
            },
            [archiveState] { return retryAllFailed(archiveState); }, m_alerts);
        m_window->setContent(view);
        connect(m_overallAppState, &OverallAppState::unreadSyncStatusChanged, view, [view, state = m_overallAppState] {
            if (state)
                view->setSyncStatus(state->unreadSyncStatus());
        });
        // At least what the contents need, so that nothing in them is cut off.
        m_window->setMinimumSize(m_window->minimumSizeHint());
        m_window->resize(QSize(width, height).expandedTo(m_window->minimumSizeHint()));
        connect(view, &SettingsView::contentsChanged, this, [this] { fitTallestTab(/*comingUp=*/false); });
        connect(m_window, &SceneWindow::disappeared, this, [this] {
            if (m_overallAppState)
                m_overallAppState->navigationState()->setShowsSettings(false);
        });
    }
    // Sized before it is placed: it comes up centred at the size it shows.
    if (!m_window->isVisible())
        fitTallestTab(/*comingUp=*/true);
    m_window->present(m_mainWindow);
}

void SettingsScene::fitTallestTab(bool comingUp)
{
    const auto *view = m_window ? qobject_cast<SettingsView *>(m_window->content()) : nullptr;
    if (!view)
        return;
    const int needed = view->naturalHeight(m_window->width());
    const bool grew = needed > m_neededHeight;
    m_neededHeight = needed;
    // Up, it grows only for room a tab did not need before: a height the user gave it stays while
    // the counts tick on.
    if (!comingUp && (!grew || !m_window->isVisible()))
        return;
    FormWindowFit::growToFit(m_window, QSize(m_window->width(), needed));
}
