#pragma once

#include <QObject>
#include <QString>

#include <memory>

class AlertPresenter;
class GroupStore;
class LinkAddScene;
class LinkEditScene;
class MainWindow;
class OrvelKeychain;
class OverallAppState;
class Pasteboard;
class SettingsScene;
class SingleInstance;
class UniversalClient;
class WindowRouter;

// The application: builds every long-lived collaborator once, in order (pasteboard, credential
// store, bookmark client, shared store, application state), and the windows: the main window and
// the add, edit and settings windows that the navigation state opens by route.
class OrvelApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrvelApp)

public:
    // What the program takes from the desktop; tests hand in their own.
    struct Collaborators {
        // Empty: the general clipboard.
        std::shared_ptr<Pasteboard> pasteboard;
        // Empty: the Secret Service store under the build's service name.
        std::shared_ptr<OrvelKeychain> keychain;
        // Empty: the store in the group folder.
        QString storePath;
        // Null: message boxes.
        AlertPresenter *alertPresenter = nullptr;
    };

    // The bookmark server's page size.
    static constexpr qint64 pageSize = 100;

    // Throws GroupStoreError when the shared store cannot be opened; no window exists then.
    explicit OrvelApp(QObject *parent = nullptr);
    explicit OrvelApp(Collaborators collaborators, QObject *parent = nullptr);
    ~OrvelApp() override;

    OverallAppState *overallAppState() const { return m_overallAppState.get(); }
    WindowRouter *router() const { return m_router; }
    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    LinkAddScene *addScene() const { return m_addScene; }
    LinkEditScene *editScene() const { return m_editScene; }
    SettingsScene *settingsScene() const { return m_settingsScene; }
    const std::shared_ptr<Pasteboard> &pasteboard() const { return m_pasteboard; }

    void show();
    // Brings the main window to the front, restored when minimised (a later start of the program
    // asks for it); the windows that belong to it stay above it.
    void bringForward();
    // Brings the main window forward whenever a later start of the program asks; once quitting,
    // stops answering, so that a start in the meantime waits for this program to end and runs.
    void answerLaterStarts(SingleInstance &instance);

Q_SIGNALS:
    // The user closed the main window or chose Quit.
    void quitRequested();

private:
    WindowRouter *m_router = nullptr;
    std::shared_ptr<Pasteboard> m_pasteboard;
    std::shared_ptr<OrvelKeychain> m_keychain;
    std::shared_ptr<UniversalClient> m_client;
    std::shared_ptr<GroupStore> m_store;
    std::unique_ptr<OverallAppState> m_overallAppState;
    std::unique_ptr<AlertPresenter> m_ownAlertPresenter;
    std::unique_ptr<MainWindow> m_mainWindow;
    LinkAddScene *m_addScene = nullptr;
    LinkEditScene *m_editScene = nullptr;
    SettingsScene *m_settingsScene = nullptr;
};
