#pragma once

#include "app/scenes/SceneWindow.h"

#include <QObject>
#include <QPointer>

class AlertPresenter;
class OverallAppState;
class WindowRouter;

// The settings window, 500 by 400 at first and larger when its contents need it, opened by the
// route "settings" and by the Settings command. It belongs to the main window: kept above it, and
// centred on it, wholly on screen, each time it comes up. Closing it sets the navigation state's
// showsSettings back to false.
class SettingsScene final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsScene)

public:
    static constexpr int width = 500;
    static constexpr int height = 400;

    // mainWindow (may be null) is the window it belongs to; alerts asks the settings' questions
    // (null: message boxes).
    SettingsScene(OverallAppState *overallAppState, WindowRouter *router, QWidget *mainWindow = nullptr,
        AlertPresenter *alerts = nullptr, QObject *parent = nullptr);
    ~SettingsScene() override;

    void open();
    SceneWindow *window() const { return m_window; }

private:
    QPointer<OverallAppState> m_overallAppState;
    QPointer<QWidget> m_mainWindow;
    AlertPresenter *m_alerts = nullptr;
    QPointer<SceneWindow> m_window;
};
