#pragma once

#include "app/scenes/SceneWindow.h"

#include <QObject>
#include <QPointer>

class AlertPresenter;
class OverallAppState;
class WindowRouter;

// The settings window, 500 by 400 at first and larger when its contents need it, opened by the
// route "settings" and by the Settings command. Each time it comes up it is tall enough to show
// its tallest tab whole (the download status with its buttons, once there are offline copies), as
// far as the screen lets it, and while it is up it grows when a tab comes to need more room; a
// height the user gave it stays otherwise. It belongs to the main window: kept above it, and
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
    // Grows the window to show its tallest tab whole: as it comes up, or when that tab needs more
    // room than it did.
    void fitTallestTab(bool comingUp);

    QPointer<OverallAppState> m_overallAppState;
    QPointer<QWidget> m_mainWindow;
    AlertPresenter *m_alerts = nullptr;
    QPointer<SceneWindow> m_window;
    // The height the tallest tab needed when last asked.
    int m_neededHeight = 0;
};
