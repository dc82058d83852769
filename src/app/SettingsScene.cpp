/*
 * Builds the settings window on its first open and presents that same window on every later open.
 * The view gets two actions bound to a QPointer to the archive state, clearing all archives and
 * retrying every failed one, and the unread sync status is forwarded to the view whenever it
 * changes. When the window disappears, the navigation state's showsSettings flag is set back to
 * false.
 */
#include "SettingsScene.h"

#include "NavigationState.h"
#include "OverallAppState.h"
#include "ArchiveState.h"
#include "SceneWindow.h"
#include "SettingsView.h"
#include "WindowRouter.h"

namespace {

// A plain function rather than a coroutine lambda: a lambda's captures would go with the lambda
// while the retries still run.
QCoro::Task<> retryAllFailed(QPointer<ArchiveState> archiveState)
{
    // With the archive state already gone, the task ends without doing anything.
    if (archiveState)
        co_await archiveState->retryAllFailed();
}

} // namespace

SettingsScene::SettingsScene(OverallAppState *overallAppState, WindowRouter *router, QObject *parent)
    : QObject(parent)
    , m_overallAppState(overallAppState)
{
    if (router)
        router->setHandler(QString(WindowRouter::settingsRoute), this, [this] { open(); });
}

SettingsScene::~SettingsScene()
{
    // The window is created without a parent, so it is deleted here; if it is already gone, the
    // QPointer is null and deleting null does nothing.
    delete m_window.data();
}

void SettingsScene::open()
{
    if (!m_overallAppState)
        return;
    // Only the first open builds the window; later opens present the existing one.
    if (!m_window) {
        m_window = new SceneWindow;
        const QPointer<ArchiveState> archiveState = m_overallAppState->archiveState();
        auto *view = new SettingsView(
            m_overallAppState->settingsState(), m_overallAppState->unreadSyncStatus(),
            [archiveState] {
                if (archiveState)
                    archiveState->clearAllArchives();
            },
            [archiveState] { return retryAllFailed(archiveState); });
        m_window->setContent(view);
        // The view is the context, so this connection ends when the view is deleted.
        connect(m_overallAppState, &OverallAppState::unreadSyncStatusChanged, view,
                [view, state = m_overallAppState] {
                    if (state)
                        view->setSyncStatus(state->unreadSyncStatus());
                });
        // Fixed at the class constants, 500 by 400.
        m_window->setFixedSize(width, height);
        // Sent on close but not on minimise, so minimising leaves showsSettings set.
        connect(m_window, &SceneWindow::disappeared, this, [this] {
            if (m_overallAppState)
                m_overallAppState->navigationState()->setShowsSettings(false);
        });
    }
    m_window->present();
}
