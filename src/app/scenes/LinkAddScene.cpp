/*
 * Keeps one add-link window for the scene's lifetime: built on the first route call, only
 * presented again on later ones, and reported back to the navigation state when it closes.
 */
#include "app/scenes/LinkAddScene.h"

#include "app/scenes/SceneWindow.h"
#include "appstate/OverallAppState.h"
#include "navigation/NavigationState.h"
#include "platform/WindowRouter.h"
#include "views/LinkAddView.h"

LinkAddScene::LinkAddScene(OverallAppState *overallAppState, WindowRouter *router, QWidget *mainWindow, QObject *parent)
    : QObject(parent)
    , m_overallAppState(overallAppState)
    , m_mainWindow(mainWindow)
{
    if (router)
        router->setHandler(QString(WindowRouter::addLinkRoute), this, [this] { open(); });
}

LinkAddScene::~LinkAddScene()
{
    // The window has no Qt parent, so the scene deletes it; data() is null once it is gone, and
    // deleting null does nothing.
    delete m_window.data();
}

void LinkAddScene::open()
{
    if (!m_overallAppState)
        return;
    // Built once: later calls skip this and present the same form, with its entries.
    if (!m_window) {
        m_window = new SceneWindow;
        // No cancel action: the window's own close button is the way out.
        auto *form = new LinkAddView(m_overallAppState);
        m_window->setContent(form);
        m_window->resizeToFit(form->naturalSize());
        connect(form, &LinkAddView::dismissRequested, m_window, &QWidget::close);
        connect(m_window, &SceneWindow::disappeared, this, [this] {
            if (m_overallAppState)
                m_overallAppState->navigationState()->setShowsAddView(false);
        });
    }
    m_window->present(m_mainWindow);
}
