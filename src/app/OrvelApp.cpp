#include "app/OrvelApp.h"

#include "app/UnsavedEntriesGuard.h"
#include "app/mainwindow/DetailColumnView.h"
#include "app/mainwindow/InitialContentView.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowAlerts.h"
#include "app/scenes/LinkAddScene.h"
#include "app/scenes/LinkEditScene.h"
#include "app/scenes/SceneWindow.h"
#include "app/scenes/SettingsScene.h"
#include "appstate/AddState.h"
#include "appstate/OverallAppState.h"
#include "clients/LinkdingClient.h"
#include "clients/UniversalClient.h"
#include "credentials/CredentialStore.h"
#include "platform/GroupFolder.h"
#include "platform/GroupStore.h"
#include "platform/SingleInstance.h"
#include "platform/WindowRouter.h"
#include "views/AlertPresenter.h"
#include "views/LinkEditView.h"
#include "views/Pasteboard.h"

#include <QDialog>
#include <QGuiApplication>

OrvelApp::OrvelApp(QObject *parent)
    : OrvelApp(Collaborators(), parent)
{
}

OrvelApp::OrvelApp(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_router(new WindowRouter(this))
{
    m_pasteboard = collaborators.pasteboard ? std::move(collaborators.pasteboard)
                                            : std::make_shared<DefaultPasteboard>(QGuiApplication::clipboard());
    m_keychain = collaborators.keychain ? std::move(collaborators.keychain) : std::make_shared<CredentialStore>();
    m_client = std::make_shared<UniversalClient>(std::make_shared<LinkdingClient>(pageSize, m_keychain), m_keychain);
    const QString storePath = collaborators.storePath.isEmpty() ? GroupFolder::storePath() : collaborators.storePath;
    m_store = std::make_shared<GroupStore>(storePath); // throws when it cannot be opened
    m_overallAppState = std::make_unique<OverallAppState>(m_client, m_store, m_keychain, m_router);

    AlertPresenter *presenter = collaborators.alertPresenter;
    if (!presenter) {
        m_ownAlertPresenter = std::make_unique<MessageBoxAlertPresenter>();
        presenter = m_ownAlertPresenter.get();
    }
    m_mainWindow = std::make_unique<MainWindow>(m_overallAppState.get(), m_pasteboard, presenter);
    m_addScene = new LinkAddScene(m_overallAppState.get(), m_router, m_mainWindow.get(), this);
    m_editScene = new LinkEditScene(
        m_overallAppState->navigationState(), m_overallAppState.get(), m_router, m_mainWindow.get(), this);
    m_settingsScene = new SettingsScene(m_overallAppState.get(), m_router, m_mainWindow.get(), presenter, this);

    auto *guard = new UnsavedEntriesGuard(
        m_mainWindow.get(), m_overallAppState.get(), m_addScene, m_editScene, *presenter, this);
    // A failed add or save is told in the window that saves, over the form the user is looking at:
    // the main window lies under it, and an alert there would open unseen and without the keyboard.
    m_mainWindow->contentView()->alerts()->setListErrorWindow([this]() -> QWidget * {
        SceneWindow *add = m_addScene ? m_addScene->window() : nullptr;
        if (add && add->isVisible() && m_overallAppState->addState()->isSaving())
            return add;
        if (m_editScene && m_editScene->isSaving())
            return m_editScene->window();
        if (QDialog *sheet = m_mainWindow->contentView()->detailColumn()->editSheet(); sheet && sheet->isVisible()) {
            if (const auto *form = sheet->findChild<LinkEditView *>(); form && form->isSaving())
                return sheet;
        }
        return nullptr;
    });

    connect(m_mainWindow.get(), &MainWindow::settingsRequested, m_settingsScene, &SettingsScene::open);
    connect(m_mainWindow.get(), &MainWindow::quitRequested, this, [this, guard] {
        // Asks what closing the main window asks; when it may not quit now, the guard closes the
        // main window once that is settled, which quits.
        if (guard->mayClose())
            Q_EMIT quitRequested();
    });
    // The secondary windows do not keep the application running on their own.
    connect(m_mainWindow.get(), &MainWindow::closed, this, &OrvelApp::quitRequested);
}

OrvelApp::~OrvelApp()
{
    // The windows go before the state they show.
    delete m_addScene;
    delete m_editScene;
    delete m_settingsScene;
    m_mainWindow.reset();
}

void OrvelApp::show()
{
    m_mainWindow->show();
}

void OrvelApp::bringForward()
{
    if (m_mainWindow->isMinimized())
        m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void OrvelApp::answerLaterStarts(SingleInstance &instance)
{
    connect(&instance, &SingleInstance::activationRequested, this, &OrvelApp::bringForward);
    connect(this, &OrvelApp::quitRequested, &instance, &SingleInstance::stopListening);
}
