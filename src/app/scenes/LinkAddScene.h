#pragma once

#include "app/scenes/SceneWindow.h"

#include <QObject>
#include <QPointer>

class OverallAppState;
class WindowRouter;

// The add-link window, opened by the route "addLink": the add form over the application's add
// state. One window; the route shows it again or brings it to the front. Closing it sets the
// navigation state's showsAddView back to false.
class LinkAddScene final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkAddScene)

public:
    LinkAddScene(OverallAppState *overallAppState, WindowRouter *router, QObject *parent = nullptr);
    ~LinkAddScene() override;

    void open();
    // Null until first opened.
    SceneWindow *window() const { return m_window; }

private:
    QPointer<OverallAppState> m_overallAppState;
    QPointer<SceneWindow> m_window;
};
