#pragma once

#include "SceneWindow.h"

#include <QObject>
#include <QPointer>

class OverallAppState;
class WindowRouter;

// The settings window, 500 by 400, opened by the route "settings" and by the Settings command.
// Closing it sets the navigation state's showsSettings back to false.
class SettingsScene final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsScene)

public:
    static constexpr int width = 500;
    static constexpr int height = 400;

    SettingsScene(OverallAppState *overallAppState, WindowRouter *router, QObject *parent = nullptr);
    ~SettingsScene() override;

    void open();
    SceneWindow *window() const { return m_window; }

private:
    QPointer<OverallAppState> m_overallAppState;
    QPointer<SceneWindow> m_window;
};
