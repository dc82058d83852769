/*
 * Builds the detail pane for one bookmark at a time and keeps its widgets in step with the page
 * data and the archive. The constructor creates the shared WebViewData first, then the progress
 * bar, web view and action bar that use it, then the toolbar actions. It then connects the data's
 * progress and history signals, and the archive's list changes, to the update methods, and calls
 * each update once so the starting state shows. setLink() swaps the bookmark in place and reloads
 * only when the address changes. The readable and mark actions are coroutines: they copy the
 * bookmark before awaiting, guard this object with a QPointer, and apply a result only while the
 * same bookmark is still shown.
 */
#include "views/ItemDetailView.h"

#include "appstate/OverallAppState.h"
#include "archive/ArchiveState.h"
#include "navigation/DetailNavigationDestination.h"
#include "navigation/NavigationState.h"
#include "platform/LinkDetector.h"
#include "views/AlertPresenter.h"
#include "views/Icons.h"
#include "views/MinimalProgressViewStyle.h"
#include "views/Pasteboard.h"
#include "views/Spinner.h"
#include "views/WebView.h"
#include "views/WebViewData.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// One size for every action-bar symbol, used both as the buttons' icon size and for the tinted
// pixmaps drawn for them.
constexpr QSize symbolSize(16, 16);
constexpr int smallSpinnerDiameter = 10; // a small indicator at 0.6 of its size

// plain turns on auto-raise, which hides the button's frame until it is hovered. The readable
// button passes true; back, forward and the browser button pass false.
QToolButton *symbolButton(const QString &objectName, const QString &toolTip, bool plain, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setAutoRaise(plain);
    button->setIconSize(symbolSize);
    return button;
}

// Colours a button's symbol; the colour is kept on the button so that it can be read back.
void setSymbol(QToolButton *button, const QIcon &symbol, const QColor &color)
{
    button->setIcon(Icons::tinted(symbol, color, symbolSize));
    button->setProperty("symbolColor", color);
}

}

ItemDetailView::ItemDetailView(const Link &link, OverallAppState *overallAppState, Services services, QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_overallAppState(overallAppState)
    , m_services(std::move(services))
    , m_isUnread(link.unread)
{
    // A caller that gives no opener gets the desktop's own, so every later call through
    // m_services.openUrl can assume it is set.
    if (!m_services.openUrl)
        m_services.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    // Created before the web view and the action bar, which take it or connect to it. The
    // constructor gives it no address; showEvent() supplies one on each show.
    m_webViewData = new WebViewData(std::nullopt, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    MinimalProgressViewStyle::apply(m_progressBar);
    layout->addWidget(m_progressBar);

    m_webView = new WebView(m_webViewData, m_services.alerts, this);
    // Stretch factor 1 gives the web view all the height that the progress bar and the action bar
    // leave.
    layout->addWidget(m_webView, 1);

    m_actionBar = buildActionBar();
    layout->addWidget(m_actionBar);

    // Must run before updateMarkAction() below, which writes to m_markAction.
    buildToolbarActions();

    connect(m_webViewData, &WebViewData::progressChanged, this, &ItemDetailView::updateProgressBar);
    connect(m_webViewData, &WebViewData::canGoBackChanged, this, &ItemDetailView::updateActionBar);
    connect(m_webViewData, &WebViewData::canGoForwardChanged, this, &ItemDetailView::updateActionBar);
    // Without an app state nothing follows the archive, and archivedLink() returns nothing, so the
    // readable button keeps the primary colour.
    if (m_overallAppState) {
        connect(m_overallAppState->archiveState(), &ArchiveStateProtocol::archiveLinksChanged, this,
            &ItemDetailView::updateActionBar);
    }
    // Each update runs once so the bar, buttons and mark label match the starting state before any
    // signal arrives.
    updateProgressBar();
    updateActionBar();
    updateMarkAction();
}

ItemDetailView::~ItemDetailView() = default;

QWidget *ItemDetailView::buildActionBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("actionBar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Base);
    bar->setMinimumHeight(32);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    m_backButton = symbolButton(QStringLiteral("backButton"), tr("Go Back"), false, bar);
    // Clicks go straight to the web data. updateActionBar() disables each button while there is no
    // history in its direction.
    connect(m_backButton, &QToolButton::clicked, m_webViewData, &WebViewData::goBack);
    m_forwardButton = symbolButton(QStringLiteral("forwardButton"), tr("Go Forward"), false, bar);
    connect(m_forwardButton, &QToolButton::clicked, m_webViewData, &WebViewData::goForward);

    m_readableButton = symbolButton(QStringLiteral("readableButton"), tr("Show Readable Article"), true, bar);
    // A child of the button, not of the bar, so the spinner is drawn on top of the symbol.
    m_readableSpinner = new Spinner(smallSpinnerDiameter, m_readableButton);
    m_readableSpinner->setObjectName(QStringLiteral("readableSpinner"));
    m_readableSpinner->hide();
    // Centred over the symbol, whatever size the button gets.
    auto *overSymbol = new QHBoxLayout(m_readableButton);
    overSymbol->setContentsMargins(0, 0, 0, 0);
    overSymbol->addWidget(m_readableSpinner, 0, Qt::AlignCenter);
    // The returned task is dropped; the coroutine's own QPointer checks cover the pane being
    // destroyed during a download.
    connect(m_readableButton, &QToolButton::clicked, this, [this] { showReadableArticle(); });

    m_browserButton = symbolButton(QStringLiteral("browserButton"), tr("Open in Default Browser"), false, bar);
    connect(m_browserButton, &QToolButton::clicked, this, &ItemDetailView::openInDefaultBrowser);

    row->addWidget(m_backButton, 0, Qt::AlignVCenter);
    row->addWidget(m_forwardButton, 0, Qt::AlignVCenter);
    // Pushes back and forward to the left edge, and the readable and browser buttons to the right.
    row->addStretch(1);
    row->addWidget(m_readableButton, 0, Qt::AlignVCenter);
    row->addWidget(m_browserButton, 0, Qt::AlignVCenter);
    return bar;
}

void ItemDetailView::buildToolbarActions()
{
    m_markAction = new QAction(this);
    m_markAction->setObjectName(QStringLiteral("markAction"));
    connect(m_markAction, &QAction::triggered, this, [this] { toggleRead(); });

    m_shareAction = new QAction(Icons::symbol(QStringLiteral("square.and.arrow.up")), tr("Share"), this);
    m_shareAction->setObjectName(QStringLiteral("shareAction"));
    m_shareMenu = new QMenu(this);
    // The services are fixed at construction, so without a pasteboard, Copy Link stays disabled
    // for the pane's whole life.
    m_copyLinkAction = m_shareMenu->addAction(tr("Copy Link"), this, &ItemDetailView::copyLink);
    m_copyLinkAction->setEnabled(m_services.pasteboard != nullptr);
    m_emailLinkAction = m_shareMenu->addAction(tr("Send Link by Email"), this, &ItemDetailView::sendLinkByEmail);
    m_shareAction->setMenu(m_shareMenu);
    // A toolbar button's own click opens the same choices as its arrow.
    connect(m_shareAction, &QAction::triggered, this, [this] {
        // The check keeps a trigger that arrives while the menu is open from reopening it at a new
        // cursor position.
        if (!m_shareMenu->isVisible())
            m_shareMenu->popup(QCursor::pos());
    });

    m_editorAction = new QAction(Icons::symbol(QStringLiteral("sidebar.right")), tr("Show Edit Link"), this);
    m_editorAction->setObjectName(QStringLiteral("editorAction"));
    connect(m_editorAction, &QAction::triggered, this, &ItemDetailView::toggleLinkEditor);
}

QList<QAction *> ItemDetailView::toolbarActions() const
{
    return { m_markAction, m_shareAction, m_editorAction };
}

void ItemDetailView::setLink(const Link &link)
{
    // An equal bookmark changes nothing, so a reload that hands back the same bookmark neither
    // reloads the page nor touches the mark.
    if (m_link == link)
        return;
    // previous keeps the old bookmark for the comparisons below, once m_link already holds the new
    // one.
    const Link previous = std::exchange(m_link, link);
    // Another bookmark brings its own flag; for the same one, only a flag that changed outside
    // (a reloaded list) is taken, so that a stale copy of the bookmark does not undo a mark.
    if (previous.id != link.id || previous.unread != link.unread)
        setUnread(link.unread);
    // Only a changed address resets and reloads; an edit to the title or tags of the same address
    // keeps the loaded page and its history.
    if (previous.url != link.url) {
        m_webViewData->reset();
        m_webViewData->setUrl(QUrl(link.url));
    }
    // The browser button depends on the address and the readable colour on the id and address, so
    // both are recomputed on every change.
    updateActionBar();
}

void ItemDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on every show, including the first, because the constructor hands the web data no
    // address.
    m_webViewData->setUrl(QUrl(m_link.url));
}

void ItemDetailView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The symbols are tinted from the palette, so a palette or style change redraws them in the
    // new colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateActionBar();
}

std::optional<ArchiveLink> ItemDetailView::archivedLink(const Link &link, const QList<ArchiveLink> &archiveLinks)
{
    // The id pass covers the whole list before any address is compared, so a copy naming the
    // bookmark by id wins even if an address match comes earlier in the list.
    for (const ArchiveLink &archiveLink : archiveLinks) {
        if (archiveLink.originalLinkId && *archiveLink.originalLinkId == link.id)
            return archiveLink;
    }
    // Copies stored before URLs were kept as the server's text hold the fully encoded form.
    const QString encoded = QUrl(link.url).toString(QUrl::FullyEncoded);
    // The emptiness check keeps an address that encodes to nothing from matching through the
    // second test.
    for (const ArchiveLink &archiveLink : archiveLinks) {
        if (archiveLink.url == link.url || (!encoded.isEmpty() && archiveLink.url == encoded))
            return archiveLink;
    }
    return std::nullopt;
}

std::optional<ArchiveLink> ItemDetailView::archivedLink() const
{
    if (!m_overallAppState)
        return std::nullopt;
    return archivedLink(m_link, m_overallAppState->archiveState()->archiveLinks());
}

void ItemDetailView::showArchivedLink(const ArchiveLink &archiveLink)
{
    if (!m_overallAppState)
        return;
    NavigationState *navigation = m_overallAppState->navigationState();
    const auto destination = DetailNavigationDestination::archiveLink(archiveLink);
    // Comparing against the stack keeps repeated clicks from pushing the same copy twice.
    if (navigation->detailNavigationStack().contains(destination))
        return;
    navigation->appendToDetailNavigationStack(destination);
}

QCoro::Task<> ItemDetailView::showReadableArticle()
{
    if (!m_overallAppState)
        co_return;
    // Copied because m_link may change while the download runs.
    const Link link = m_link;
    // Held as a QPointer because the archive state may be destroyed during the await; it is
    // checked again afterwards.
    QPointer<ArchiveState> archive = m_overallAppState->archiveState();
    if (auto found = archivedLink(link, archive->archiveLinks())) {
        showArchivedLink(*found);
        co_return;
    }
    // A second request during a download is dropped; updateActionBar() also disables the button
    // for as long as the download runs.
    if (m_isLoadingReadable)
        co_return;
    setLoadingReadable(true);
    const QPointer<ItemDetailView> self(this);
    // The download's result is not read; the outcome is judged by searching the archive list again
    // below.
    co_await archive->archiveLink(link);
    // If the pane was destroyed meanwhile, no member may be touched, not even the loading flag.
    if (!self)
        co_return;
    // The pane may show another bookmark by now: the copy is not what the user is reading.
    if (archive && m_link.id == link.id) {
        if (auto found = archivedLink(link, archive->archiveLinks()))
            showArchivedLink(*found);
    }
    // Cleared even when the pane has moved to another bookmark, so the spinner does not stay on
    // for the new one.
    setLoadingReadable(false);
}

QCoro::Task<> ItemDetailView::toggleRead()
{
    const QPointer<OverallAppState> state = m_overallAppState;
    if (!state)
        co_return;
    const Link link = m_link;
    // wasUnread decides both the request and the flag set afterwards, so a setLink() during the
    // await cannot reverse the direction.
    const bool wasUnread = m_isUnread;
    const QPointer<ItemDetailView> self(this);

    const bool succeeded = wasUnread ? co_await state->markAsRead(link) : co_await state->markAsUnread(link);
    // On failure the label stays as it was, matching the server.
    if (!self || !succeeded)
        co_return;
    // The pane may show another bookmark by now; its label is that bookmark's.
    if (m_link.id == link.id)
        setUnread(!wasUnread);
}

void ItemDetailView::toggleLinkEditor()
{
    if (m_overallAppState)
        m_overallAppState->navigationState()->toggleShowLinkEditorSidebar();
}

void ItemDetailView::openInDefaultBrowser()
{
    // Non-web addresses are not handed to the opener; updateActionBar() disables the button for
    // them by the same test.
    if (!LinkDetector::isWebLink(QUrl(m_link.url)))
        return;
    (void)m_services.openUrl(QUrl(m_link.url));
}

void ItemDetailView::copyLink()
{
    if (m_services.pasteboard)
        m_services.pasteboard->copy(m_link.url);
}

void ItemDetailView::sendLinkByEmail()
{
    const QString address = m_link.url;
    // A missing or empty title falls back to the address, so the subject is blank only when the
    // address is.
    const QString subject = m_link.title && !m_link.title->isEmpty() ? *m_link.title : address;
    // Both parts are percent-encoded, so "A & B" becomes "A%20%26%20B" and cannot break the query.
    // The result is then parsed as already encoded bytes in strict mode.
    const QByteArray mailto
        = "mailto:?subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(address);
    (void)m_services.openUrl(QUrl::fromEncoded(mailto, QUrl::StrictMode));
}

void ItemDetailView::setUnread(bool isUnread)
{
    // Only a real change updates the label and emits the signal, so repeated setLink() calls with
    // the same flag stay silent.
    if (m_isUnread == isUnread)
        return;
    m_isUnread = isUnread;
    updateMarkAction();
    Q_EMIT isUnreadChanged();
}

void ItemDetailView::setLoadingReadable(bool isLoadingReadable)
{
    // Same rule: an unchanged flag neither redraws the bar nor emits a signal.
    if (m_isLoadingReadable == isLoadingReadable)
        return;
    m_isLoadingReadable = isLoadingReadable;
    updateActionBar();
    Q_EMIT isLoadingReadableChanged();
}

void ItemDetailView::updateProgressBar()
{
    const qreal progress = m_webViewData->progress();
    // Shown only while a load runs: not at 0, not at 1 or above, not for a value that is no number.
    const bool loading = !std::isnan(progress) && progress > 0 && progress < 1;
    // A progress of 0.5 sets the value to round(0.5 × rangeMaximum), half the bar. Outside a load,
    // the value goes back to 0 and the bar hides.
    m_progressBar->setValue(loading ? int(std::lround(progress * MinimalProgressViewStyle::rangeMaximum)) : 0);
    m_progressBar->setVisible(loading);
}

void ItemDetailView::updateActionBar()
{
    // Secondary is the text colour at half opacity, used for back or forward with nothing to go
    // to; the accent colour marks a readable button whose copy is stored.
    const QColor primary = palette().color(QPalette::WindowText);
    QColor secondary = primary;
    secondary.setAlphaF(0.5);
    const QColor accent = palette().color(QPalette::Highlight);

    const bool canGoBack = m_webViewData->canGoBack();
    setSymbol(m_backButton, Icons::symbol(QStringLiteral("chevron.backward")), canGoBack ? primary : secondary);
    // The disabled look is the tinted pixmap itself, because tinted() stores the same pixmap for
    // the Disabled mode; the secondary colour is what shows.
    m_backButton->setEnabled(canGoBack);
    const bool canGoForward = m_webViewData->canGoForward();
    setSymbol(m_forwardButton, Icons::symbol(QStringLiteral("chevron.forward")), canGoForward ? primary : secondary);
    m_forwardButton->setEnabled(canGoForward);

    // The archive list is searched on every refresh.
    setSymbol(m_readableButton, Icons::symbol(QStringLiteral("doc.richtext")), archivedLink() ? accent : primary);
    m_readableButton->setEnabled(!m_isLoadingReadable);
    m_readableSpinner->setVisible(m_isLoadingReadable);

    setSymbol(m_browserButton, Icons::symbol(QStringLiteral("safari")), primary);
    // The same test openInDefaultBrowser() applies, so the button is disabled exactly when a click
    // would do nothing.
    m_browserButton->setEnabled(LinkDetector::isWebLink(QUrl(m_link.url)));
}

void ItemDetailView::updateMarkAction()
{
    // Unread offers the check mark, for marking read; read offers the empty circle. The "symbol"
    // property records the name shown, since an icon cannot be read back as a name.
    if (m_isUnread) {
        m_markAction->setText(tr("Mark as Read"));
        m_markAction->setIcon(Icons::symbol(QStringLiteral("checkmark.circle")));
        m_markAction->setProperty("symbol", QStringLiteral("checkmark.circle"));
    } else {
        m_markAction->setText(tr("Mark as Unread"));
        m_markAction->setIcon(Icons::symbol(QStringLiteral("circle")));
        m_markAction->setProperty("symbol", QStringLiteral("circle"));
    }
}
