#include "app/scenes/LinkEditScene.h"

#include "app/scenes/SceneWindow.h"
#include "appstate/EditState.h"
#include "appstate/OverallAppState.h"
#include "navigation/NavigationState.h"
#include "platform/WindowRouter.h"
#include "views/LinkEditView.h"

#include <QLabel>

LinkEditScene::LinkEditScene(NavigationState *navigationState, OverallAppState *overallAppState, WindowRouter *router,
    QWidget *mainWindow, QObject *parent)
    : QObject(parent)
    , m_navigationState(navigationState)
    , m_overallAppState(overallAppState)
    , m_mainWindow(mainWindow)
{
    if (m_overallAppState)
        m_editState = m_overallAppState->makeEditState(this);
    // Only the route changes what the window shows. Another editor closing (a stored copy's sheet,
    // the inspector) clears presentedEditLink too, and must not take this window's form and entries.
    if (router)
        router->setHandler(QString(WindowRouter::editLinkRoute), this, [this] { open(); });
}

LinkEditScene::~LinkEditScene()
{
    delete m_window.data();
}

void LinkEditScene::open()
{
    if (!m_navigationState || !m_overallAppState)
        return;
    if (!m_window) {
        m_window = new SceneWindow;
        connect(m_window, &SceneWindow::disappeared, this, [this] {
            m_editState->reset();
            if (m_navigationState)
                m_navigationState->setPresentedEditLink(std::nullopt);
        });
    }
    const bool opening = !m_window->isVisible();
    const bool hadForm = m_showsForm;
    showContent();
    // A key meant for the form must not reach a control left focused at the last close: Space
    // would switch the Unread box of the bookmark now shown.
    if (m_showsForm && (opening || !hadForm))
        static_cast<LinkEditView *>(m_window->content())->focusFirstField();
    m_window->present(m_mainWindow);
}

bool LinkEditScene::isSaving() const
{
    if (!m_window || !m_window->isVisible() || !m_showsForm)
        return false;
    const auto *form = qobject_cast<const LinkEditView *>(m_window->content());
    return form && form->isSaving();
}

void LinkEditScene::showContent()
{
    const std::optional<Link> link = m_navigationState->presentedEditLink();
    if (!link) {
        m_editState->reset();
        m_showsForm = false;
        auto *text = new QLabel(tr("Edit Link 2"));
        text->setAlignment(Qt::AlignCenter);
        text->setWindowTitle(tr("Edit Link"));
        m_window->setContent(text);
        return;
    }
    // The same bookmark again only brings the window forward: the edit state follows newer
    // records of it by itself, and what the user typed stays.
    const std::optional<Link> editing = m_editState->currentLink();
    if (!editing || editing->id != link->id)
        m_editState->load(*link);
    LinkEditView *form = nullptr;
    if (!m_showsForm) {
        form = new LinkEditView(m_editState, false);
        m_window->setContent(form);
        m_showsForm = true;
    }
    // Sized once the form holds the bookmark, whose rows decide its height.
    if (form)
        m_window->resizeToFit(form->naturalSize());
}
