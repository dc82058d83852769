#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class AlertPresenter;
class ContentColumnView;
class DetailColumnView;
class MainWindowAlerts;
class OverallAppState;
class Pasteboard;
class PreviewImageLoader;
class QSplitter;
class SidebarView;
class SyncStatusBar;

// The main window's content: the sidebar, the content column and the detail column side by side,
// the synchronisation bar below them, and the window's alerts. Everything it shows follows the
// navigation state; it starts no work of its own (the sidebar loads the tags).
class InitialContentView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InitialContentView)

public:
    // presenter shows the alerts and must outlive the view.
    InitialContentView(OverallAppState *overallAppState, std::shared_ptr<Pasteboard> pasteboard,
        AlertPresenter *presenter, QWidget *parent = nullptr);

    SidebarView *sidebar() const { return m_sidebar; }
    ContentColumnView *contentColumn() const { return m_contentColumn; }
    DetailColumnView *detailColumn() const { return m_detailColumn; }
    SyncStatusBar *syncStatusBar() const { return m_syncStatusBar; }
    QSplitter *splitter() const { return m_splitter; }
    MainWindowAlerts *alerts() const { return m_alerts; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showColumnVisibility();
    void takeColumnVisibility();

    QPointer<OverallAppState> m_overallAppState;
    PreviewImageLoader *m_previewLoader = nullptr;
    QSplitter *m_splitter = nullptr;
    SidebarView *m_sidebar = nullptr;
    ContentColumnView *m_contentColumn = nullptr;
    DetailColumnView *m_detailColumn = nullptr;
    SyncStatusBar *m_syncStatusBar = nullptr;
    MainWindowAlerts *m_alerts = nullptr;
    bool m_applyingColumnVisibility = false;
    bool m_sizedColumns = false;
};
