/*
 * Builds a toolbar with actions, the title and a share menu, then showCopy puts the body below it.
 * showCopy chooses between a DataWebView for a stored file and a live page from the factory for a
 * failed download. It reuses the body while that choice stays the same and replaces it when the
 * choice changes. The actions work only through the navigation state of OverallAppState. Mark as
 * Read runs a coroutine that empties the detail column once the state has finished.
 */
#include "app/mainwindow/StoredCopyPage.h"

#include "appstate/OverallAppState.h"
#include "navigation/DetailNavigationDestination.h"
#include "navigation/NavigationState.h"
#include "views/DataWebView.h"
#include "views/ElidedLabel.h"
#include "views/Icons.h"
#include "views/Pasteboard.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

StoredCopyPage::StoredCopyPage(const ArchiveLink &archiveLink, bool atRoot, OverallAppState *overallAppState,
    std::shared_ptr<Pasteboard> pasteboard, LivePageFactory livePageFactory, QWidget *parent)
    : QWidget(parent)
    , m_archiveLink(archiveLink)
    , m_atRoot(atRoot)
    , m_overallAppState(overallAppState)
    , m_pasteboard(std::move(pasteboard))
    , m_livePageFactory(std::move(livePageFactory))
    , m_layout(new QVBoxLayout(this))
    , m_toolBar(new QToolBar(this))
    // It takes the room the actions leave: sized to its text, a long title would push the actions
    // into the toolbar's overflow menu.
    , m_titleLabel(new ElidedLabel(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_toolBar);

    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_markAsReadAction = m_toolBar->addAction(Icons::symbol(QStringLiteral("checkmark.circle")), tr("Mark as Read"));
    m_openInBrowserAction = m_toolBar->addAction(Icons::symbol(QStringLiteral("globe")), tr("Open in Browser"));
    m_editAction = m_toolBar->addAction(tr("Edit"));

    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_toolBar->addWidget(m_titleLabel);

    // No share sheet here: the same two ways of passing the address on as the bookmark pane offers.
    m_shareMenu = new QMenu(this);
    QAction *copyLink = m_shareMenu->addAction(tr("Copy Link"));
    QAction *sendByEmail = m_shareMenu->addAction(tr("Send Link by Email"));
    // Copies the bookmark's address, not the stored file.
    connect(copyLink, &QAction::triggered, this, [this] {
        if (m_pasteboard)
            m_pasteboard->copy(m_archiveLink.url);
    });
    connect(sendByEmail, &QAction::triggered, this, [this] {
        // A mailto URL with only a body: the recipient and subject are left for the mail program,
        // and QUrlQuery encodes the address.
        QUrl mail(QStringLiteral("mailto:"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("body"), m_archiveLink.url);
        mail.setQuery(query);
        QDesktopServices::openUrl(mail);
    });
    m_shareAction = new QAction(Icons::symbol(QStringLiteral("square.and.arrow.up")), tr("Share"), this);
    m_shareAction->setMenu(m_shareMenu);
    m_toolBar->addAction(m_shareAction);
    // InstantPopup opens the share menu on a plain click; a tool button's default popup mode would
    // need the button held down first.
    if (auto *shareButton = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(m_shareAction)))
        shareButton->setPopupMode(QToolButton::InstantPopup);

    // Pushed pages never create this action, which is why its getter can answer null.
    if (m_atRoot) {
        m_showEditLinkAction
            = m_toolBar->addAction(Icons::symbol(QStringLiteral("sidebar.right")), tr("Show Edit Link"));
        connect(m_showEditLinkAction, &QAction::triggered, this, [this] {
            if (m_overallAppState)
                m_overallAppState->navigationState()->toggleShowLinkEditorSidebar();
        });
    }

    connect(m_markAsReadAction, &QAction::triggered, this, &StoredCopyPage::markAsRead);
    connect(m_openInBrowserAction, &QAction::triggered, this, &StoredCopyPage::openInBrowser);
    connect(m_editAction, &QAction::triggered, this, &StoredCopyPage::edit);

    // This runs after the actions exist, because showCopy sets the visibility of Open in Browser.
    showCopy();
}

void StoredCopyPage::setArchiveLink(const ArchiveLink &archiveLink)
{
    // An equal copy causes no reload of the body.
    if (archiveLink == m_archiveLink)
        return;
    m_archiveLink = archiveLink;
    showCopy();
}

Link StoredCopyPage::linkBuiltFrom(const ArchiveLink &archiveLink, const QDateTime &now)
{
    Link link;
    // Example: a copy with id 7 and originalLinkId 3 gives a link with id 3; with no
    // originalLinkId it gives 7.
    link.id = archiveLink.originalLinkId.value_or(archiveLink.id);
    link.url = archiveLink.url;
    link.title = archiveLink.title;
    link.description = archiveLink.description;
    link.tags = archiveLink.tags;
    link.isPrivate = false;
    link.created = now;
    link.previewImageUrl = std::nullopt;
    link.unread = false;
    return link;
}

void StoredCopyPage::showCopy()
{
    m_titleLabel->setText(m_archiveLink.title.value_or(QString()));
    // A failure record has no stored file to leave for; openInBrowser checks this as well.
    m_openInBrowserAction->setVisible(!m_archiveLink.downloadFailed);

    // A failure record has no stored file: its bookmark's live page stands in for it.
    const bool livePage = m_archiveLink.downloadFailed;
    // The body keeps its kind here. For a live page, the factory gets the current body as reuse
    // and its return value is dropped, so m_body stays the widget passed in.
    if (m_body && livePage == m_bodyIsLivePage) {
        if (livePage)
            m_livePageFactory(linkBuiltFrom(m_archiveLink), m_body, this);
        else
            static_cast<DataWebView *>(m_body)->setArchiveLink(m_archiveLink);
        return;
    }

    // The kind changed. deleteLater lets pending events for the old body finish before it is
    // freed.
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->deleteLater();
        m_body = nullptr;
    }
    m_bodyIsLivePage = livePage;
    // The first call, with m_body null, always ends up here.
    m_body = livePage ? m_livePageFactory(linkBuiltFrom(m_archiveLink), nullptr, this)
                      : new DataWebView(m_archiveLink, this);
    // Stretch 1 gives the body all the height the toolbar leaves.
    m_layout->addWidget(m_body, 1);
}

void StoredCopyPage::markAsRead()
{
    // The task is not awaited: this returns at once, and the page may be gone by the time the task
    // resumes.
    markAsReadAndLeave(m_archiveLink); // runs on by itself
}

// archiveLink is taken by value so that it lives in the coroutine frame, not in the page.
QCoro::Task<> StoredCopyPage::markAsReadAndLeave(ArchiveLink archiveLink)
{
    // This page goes away with the selection: hold on to the state, not to the page.
    const QPointer<OverallAppState> state = m_overallAppState;
    if (!state)
        co_return;
    co_await state->markAsRead(archiveLink);
    // The state may have been destroyed during the await.
    if (!state)
        co_return;
    // Whatever the server said: a failure is queued for a retry by the state.
    state->navigationState()->setSelectedDetailDestination(std::nullopt);
    state->navigationState()->setDetailNavigationStack({});
}

void StoredCopyPage::openInBrowser()
{
    // For a failure record the live page is already showing, so nothing is pushed.
    if (!m_overallAppState || m_archiveLink.downloadFailed)
        return;
    // The pushed link comes from linkBuiltFrom, with its creation time set to now.
    m_overallAppState->navigationState()->appendToDetailNavigationStack(
        DetailNavigationDestination::link(linkBuiltFrom(m_archiveLink)));
}

void StoredCopyPage::edit()
{
    // StoredCopySheet follows this navigation value and opens or refreshes its Edit Archive
    // dialog.
    if (m_overallAppState)
        m_overallAppState->navigationState()->setPresentedEditArchiveLink(m_archiveLink);
}
