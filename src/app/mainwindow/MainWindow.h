#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class AlertPresenter;
class InitialContentView;
class LinkCommands;
class OverallAppState;
class Pasteboard;
class QAction;

// The main window: the three-column content, and the menus with their shortcuts. Each time it
// comes on screen, and each time the application becomes active again while it is shown, it sends
// the queued mark-as-read requests and starts a new synchronisation of the unread bookmarks. The
// first activation after the window came on screen (the desktop giving it focus) belongs to the
// same start: only an activation after the application was inactive starts work again.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    // pasteboard is also what the "Link" menu copies with; presenter shows the alerts and must
    // outlive the window.
    MainWindow(OverallAppState *overallAppState, std::shared_ptr<Pasteboard> pasteboard, AlertPresenter *presenter,
        QWidget *parent = nullptr);
    ~MainWindow() override;

    InitialContentView *contentView() const { return m_contentView; }
    LinkCommands *linkCommands() const { return m_linkCommands; }

    QAction *newLinkAction() const { return m_newLinkAction; }
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *quitAction() const { return m_quitAction; }
    QAction *showLinkEditorAction() const { return m_showLinkEditorAction; }
    QAction *refreshAction() const { return m_refreshAction; }

    // The menu commands of the File, View and List menus.
    void newLink();
    void showLinkEditor();
    void refresh();

    // Sends the queued mark-as-read requests and restarts the synchronisation; neither waits for
    // the other.
    void startWork();

    // Asked each time the window is to close; false keeps it open (the guard closes it later
    // itself, once the user has answered or a save has ended).
    void setCloseGuard(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

Q_SIGNALS:
    void settingsRequested();
    void quitRequested();
    // The user closed the window.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void updateEnabled();

    QPointer<OverallAppState> m_overallAppState;
    std::shared_ptr<Pasteboard> m_pasteboard;
    InitialContentView *m_contentView = nullptr;
    LinkCommands *m_linkCommands = nullptr;
    QAction *m_newLinkAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_showLinkEditorAction = nullptr;
    QAction *m_refreshAction = nullptr;
    std::function<bool()> m_mayClose;
    // Work was started since the application was last inactive.
    bool m_workedSinceInactive = false;
};
