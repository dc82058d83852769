#pragma once

#include "SceneWindow.h"

#include <QObject>
#include <QPointer>

class NavigationState;
class OverallAppState;
class WindowRouter;

// The edit-link window, opened by the route "editLink": the edit form for the bookmark presented
// in the navigation state, or "Edit Link 2" while none is. The form is loaded with the presented
// bookmark every time the route comes, so a window that stayed open never keeps showing the
// previous one. Closing it clears presentedEditLink.
class LinkEditScene final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkEditScene)

public:
    LinkEditScene(NavigationState *navigationState, OverallAppState *overallAppState, WindowRouter *router,
                  QObject *parent = nullptr);
    ~LinkEditScene() override;

    void open();
    SceneWindow *window() const { return m_window; }
    // True while the window shows the form rather than the text.
    bool showsForm() const { return m_showsForm; }

private:
    void showContent();

    QPointer<NavigationState> m_navigationState;
    QPointer<OverallAppState> m_overallAppState;
    QPointer<SceneWindow> m_window;
    bool m_showsForm = false;
};
