#pragma once

#include "app/scenes/SceneWindow.h"

#include <QObject>
#include <QPointer>

class OverallAppState;
class WindowRouter;

// The add-link window, opened by the route "addLink": the add form over the application's add
// state. One window; the route shows it again or brings it to the front, over the main window.
// Closing it sets the navigation state's showsAddView back to false.
class LinkAddScene final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkAddScene)

public:
    // mainWindow (may be null) is the window it belongs to.
    LinkAddScene(OverallAppState *overallAppState, WindowRouter *router, QWidget *mainWindow = nullptr,
        QObject *parent = nullptr);
    ~LinkAddScene() override;

    void open();
    // Null until first opened.
    SceneWindow *window() const { return m_window; }

private:
    QPointer<OverallAppState> m_overallAppState;
    QPointer<QWidget> m_mainWindow;
    QPointer<SceneWindow> m_window;
};
