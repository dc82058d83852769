#pragma once

#include "model/ArchiveLink.h"
#include "model/Link.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class DataWebView;
class OverallAppState;
class Pasteboard;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QVBoxLayout;

// The detail column's page for one stored offline copy: the stored file in a web view, or, for the
// record of a failed download, the bookmark's live page; with a toolbar of "Mark as Read", "Open in
// Browser" (real copies only), "Edit", the copy's title, "Share" and, at the root of the detail
// column only, "Show Edit Link".
class StoredCopyPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoredCopyPage)

public:
    // Makes the live page of a failure record; the main window hands in one that builds an
    // ItemDetailView. Called again with the next copy only when the page already shows a live page.
    using LivePageFactory = std::function<QWidget *(const Link &link, QWidget *reuse, QWidget *parent)>;

    StoredCopyPage(const ArchiveLink &archiveLink, bool atRoot, OverallAppState *overallAppState,
        std::shared_ptr<Pasteboard> pasteboard, LivePageFactory livePageFactory, QWidget *parent = nullptr);

    ArchiveLink archiveLink() const { return m_archiveLink; }
    // Shows another copy in the same page: the stored-copy view is kept and loads the new file.
    void setArchiveLink(const ArchiveLink &archiveLink);

    // The bookmark a copy stands for: its id (or the copy's own when it names none), address,
    // texts and tags; not private, not unread, created now.
    static Link linkBuiltFrom(const ArchiveLink &archiveLink, const QDateTime &now = QDateTime::currentDateTimeUtc());

    QToolBar *toolBar() const { return m_toolBar; }
    QAction *markAsReadAction() const { return m_markAsReadAction; }
    QAction *openInBrowserAction() const { return m_openInBrowserAction; }
    QAction *editAction() const { return m_editAction; }
    QAction *shareAction() const { return m_shareAction; }
    // Null on a pushed page.
    QAction *showEditLinkAction() const { return m_showEditLinkAction; }
    QMenu *shareMenu() const { return m_shareMenu; }
    QLabel *titleLabel() const { return m_titleLabel; }
    // The stored-copy view or the live page, whichever shows the copy now.
    QWidget *body() const { return m_body; }

    // The toolbar actions.
    void markAsRead();
    void openInBrowser();
    void edit();

private:
    void showCopy();
    QCoro::Task<> markAsReadAndLeave(ArchiveLink archiveLink);

    ArchiveLink m_archiveLink;
    const bool m_atRoot;
    QPointer<OverallAppState> m_overallAppState;
    std::shared_ptr<Pasteboard> m_pasteboard;
    LivePageFactory m_livePageFactory;

    QVBoxLayout *m_layout = nullptr;
    QToolBar *m_toolBar = nullptr;
    QAction *m_markAsReadAction = nullptr;
    QAction *m_openInBrowserAction = nullptr;
    QAction *m_editAction = nullptr;
    QAction *m_shareAction = nullptr;
    QAction *m_showEditLinkAction = nullptr;
    QMenu *m_shareMenu = nullptr;
    QLabel *m_titleLabel = nullptr;
    QWidget *m_body = nullptr;
    bool m_bodyIsLivePage = false;
};
