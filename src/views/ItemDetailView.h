#pragma once

#include "model/ArchiveLink.h"
#include "model/Link.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AlertPresenter;
class OverallAppState;
class Pasteboard;
class QAction;
class QMenu;
class QProgressBar;
class QToolButton;
class Spinner;
class WebView;
class WebViewData;

// What the detail pane reaches outside the application state. Null members take the desktop's own:
// message boxes, and QDesktopServices for opening addresses. Without a pasteboard there is no
// "Copy Link".
struct ItemDetailServices {
    Pasteboard *pasteboard = nullptr;
    AlertPresenter *alerts = nullptr;
    std::function<bool(const QUrl &)> openUrl;
};

// The detail column's content for a bookmark: its live page with a thin load-progress bar above
// it and a bar of page actions below (back, forward, the readable stored copy, the page in the
// default browser), plus three actions for the window's toolbar (mark read or unread, share, show
// the link editor) that the main window places.
//
// The main window keeps one pane while the selection moves from bookmark to bookmark and hands it
// each new bookmark through setLink(); a new address gets a fresh web view with empty history.
class ItemDetailView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemDetailView)

public:
    using Services = ItemDetailServices;

    ItemDetailView(
        const Link &link, OverallAppState *overallAppState, Services services = {}, QWidget *parent = nullptr);
    ~ItemDetailView() override;

    Link link() const { return m_link; }
    // Shows another bookmark, or the same one as it now is. The unread flag follows the bookmark.
    void setLink(const Link &link);

    WebViewData *webViewData() const { return m_webViewData; }
    WebView *webView() const { return m_webView; }

    // Which mark the toolbar offers: "Mark as Read" while true.
    bool isUnread() const { return m_isUnread; }
    // A readable copy is being downloaded at the user's request.
    bool isLoadingReadable() const { return m_isLoadingReadable; }

    // The stored copy of this bookmark: the first one naming it by id, else the first one of the
    // same address, in the archive's order. Failure records count.
    std::optional<ArchiveLink> archivedLink() const;

    // Pushes the stored copy onto the detail column's stack, unless an equal page is on it.
    void showArchivedLink(const ArchiveLink &archiveLink);

    // The readable-article action: shows the stored copy, downloading it first when there is none.
    QCoro::Task<> showReadableArticle();
    // The mark action: marks the bookmark read when it is unread, else unread. The label changes
    // only when the server took the mark.
    QCoro::Task<> toggleRead();
    void toggleLinkEditor();
    void openInDefaultBrowser();
    void copyLink();
    void sendLinkByEmail();

    // For the window's toolbar, in this order: mark, share (with its menu), editor.
    QList<QAction *> toolbarActions() const;
    QAction *markAction() const { return m_markAction; }
    QAction *shareAction() const { return m_shareAction; }
    QAction *editorAction() const { return m_editorAction; }

Q_SIGNALS:
    void isUnreadChanged();
    void isLoadingReadableChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildActionBar();
    void buildToolbarActions();
    void setUnread(bool isUnread);
    void setLoadingReadable(bool isLoadingReadable);
    void updateProgressBar();
    void updateActionBar();
    void updateMarkAction();
    static std::optional<ArchiveLink> archivedLink(const Link &link, const QList<ArchiveLink> &archiveLinks);

    Link m_link;
    QPointer<OverallAppState> m_overallAppState;
    Services m_services;

    WebViewData *m_webViewData = nullptr;
    bool m_isLoadingReadable = false;
    bool m_isUnread = false;

    QProgressBar *m_progressBar = nullptr;
    WebView *m_webView = nullptr;
    QWidget *m_actionBar = nullptr;
    QToolButton *m_backButton = nullptr;
    QToolButton *m_forwardButton = nullptr;
    QToolButton *m_readableButton = nullptr;
    Spinner *m_readableSpinner = nullptr;
    QToolButton *m_browserButton = nullptr;

    QAction *m_markAction = nullptr;
    QAction *m_shareAction = nullptr;
    QMenu *m_shareMenu = nullptr;
    QAction *m_copyLinkAction = nullptr;
    QAction *m_emailLinkAction = nullptr;
    QAction *m_editorAction = nullptr;
};
