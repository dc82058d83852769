#include "app/mainwindow/DetailColumnView.h"

#include "app/lists/ContentView.h"
#include "app/mainwindow/EmptyDetailView.h"
#include "app/mainwindow/StoredCopyPage.h"
#include "app/mainwindow/StoredCopySheet.h"
#include "appstate/EditState.h"
#include "appstate/OverallAppState.h"
#include "model/ArchiveLink.h"
#include "navigation/NavigationState.h"
#include "views/Icons.h"
#include "views/ItemDetailView.h"
#include "views/LinkEditView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A bookmark's page: the bookmark pane under a toolbar with the pane's own actions.
class BookmarkPage final : public QWidget
{
public:
    BookmarkPage(ItemDetailView *pane, QWidget *parent)
        : QWidget(parent)
        , m_pane(pane)
    {
        auto *toolBar = new QToolBar(this);
        toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        auto *spacer = new QWidget(toolBar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        toolBar->addWidget(spacer);
        toolBar->addActions(pane->toolbarActions());
        if (auto *share = qobject_cast<QToolButton *>(toolBar->widgetForAction(pane->shareAction())))
            share->setPopupMode(QToolButton::InstantPopup);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(toolBar);
        layout->addWidget(pane, 1);
    }

    ItemDetailView *pane() const { return m_pane; }

private:
    ItemDetailView *m_pane;
};

DetailColumnView::RootKind kindOf(const std::optional<DetailNavigationDestination> &destination)
{
    if (!destination)
        return DetailColumnView::RootKind::empty;
    switch (destination->kind()) {
    case DetailNavigationDestination::Case::link:
        return DetailColumnView::RootKind::link;
    case DetailNavigationDestination::Case::archiveLink:
        return DetailColumnView::RootKind::archiveLink;
    case DetailNavigationDestination::Case::tag:
        return DetailColumnView::RootKind::tag;
    case DetailNavigationDestination::Case::empty:
        break;
    }
    return DetailColumnView::RootKind::empty;
}

} // namespace

DetailColumnView::DetailColumnView(OverallAppState *overallAppState, std::shared_ptr<Pasteboard> pasteboard,
    AlertPresenter *alertPresenter, PreviewImageLoader *previewLoader, QWidget *parent)
    : QWidget(parent)
    , m_overallAppState(overallAppState)
    , m_pasteboard(std::move(pasteboard))
    , m_alertPresenter(alertPresenter)
    , m_previewLoader(previewLoader)
    , m_navigationBar(new QWidget(this))
    , m_backButton(new QToolButton(m_navigationBar))
    , m_pages(new QStackedWidget(this))
    , m_inspector(new QWidget(this))
{
    m_backButton->setIcon(Icons::symbol(QStringLiteral("chevron.backward")));
    m_backButton->setText(tr("Back"));
    m_backButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_backButton->setAutoRaise(true);
    auto *barLayout = new QHBoxLayout(m_navigationBar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->addWidget(m_backButton);
    barLayout->addStretch(1);
    m_navigationBar->hide();

    auto *pageColumn = new QVBoxLayout;
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    pageColumn->addWidget(m_navigationBar);
    pageColumn->addWidget(m_pages, 1);

    m_inspectorEditState = m_overallAppState->makeEditState(this);
    m_inspectorForm = new LinkEditView(m_inspectorEditState, false, m_inspector);
    auto *inspectorLayout = new QVBoxLayout(m_inspector);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->addWidget(m_inspectorForm);
    m_inspector->setMinimumWidth(280);
    m_inspector->setMaximumWidth(400);
    m_inspector->hide();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(pageColumn, 1);
    layout->addWidget(m_inspector);

    connect(m_backButton, &QToolButton::clicked, this, &DetailColumnView::goBack);

    NavigationState *navigation = m_overallAppState->navigationState();
    connect(navigation, &NavigationState::selectedDetailDestinationChanged, this,
        &DetailColumnView::showSelectedDestination);
    connect(navigation, &NavigationState::detailNavigationStackChanged, this, &DetailColumnView::showStack);
    connect(navigation, &NavigationState::showLinkEditorSidebarChanged, this, &DetailColumnView::updateInspector);

    m_editSheet = new StoredCopySheet(m_overallAppState, this);

    showSelectedDestination();
    showStack();
}

DetailColumnView::~DetailColumnView() = default;

QDialog *DetailColumnView::editSheet() const
{
    return m_editSheet->sheet();
}

QWidget *DetailColumnView::topPage() const
{
    return m_pushed.isEmpty() ? m_root : m_pushed.last();
}

void DetailColumnView::showSelectedDestination()
{
    NavigationState *navigation = m_overallAppState->navigationState();
    const std::optional<DetailNavigationDestination> selected = navigation->selectedDetailDestination();
    const RootKind kind = kindOf(selected);

    if (m_root && kind == m_rootKind) {
        switch (kind) {
        case RootKind::link:
            makeBookmarkPage(*selected->asLink(), m_root);
            updateInspector();
            return;
        case RootKind::archiveLink:
            static_cast<StoredCopyPage *>(m_root)->setArchiveLink(*selected->asArchiveLink());
            updateInspector();
            return;
        case RootKind::tag:
            if (m_rootTag == selected->asTag())
                return;
            break;
        case RootKind::empty:
            return;
        }
    }

    m_rootKind = kind;
    m_rootTag.reset();
    switch (kind) {
    case RootKind::empty:
        setRoot(new EmptyDetailView(navigation, m_pages));
        break;
    case RootKind::tag: {
        m_rootTag = selected->asTag();
        setRoot(new ContentView(m_rootTag->name, ListType::tagScoped(*m_rootTag), ContentView::PresentationMode::detail,
            m_pasteboard, navigation, m_overallAppState->listState(), m_overallAppState, m_previewLoader, m_pages));
        break;
    }
    case RootKind::link:
        setRoot(makeBookmarkPage(*selected->asLink(), nullptr));
        break;
    case RootKind::archiveLink:
        setRoot(new StoredCopyPage(
            *selected->asArchiveLink(), true, m_overallAppState, m_pasteboard,
            [this](const Link &link, QWidget *reuse, QWidget *parent) { return makeLivePage(link, reuse, parent); },
            m_pages));
        break;
    }
    updateInspector();
}

void DetailColumnView::setRoot(QWidget *page)
{
    if (m_root) {
        m_pages->removeWidget(m_root);
        // Later: the old page may be the sender of the change that brought us here.
        m_root->deleteLater();
    }
    m_root = page;
    m_pages->insertWidget(0, page);
    if (m_pushed.isEmpty())
        m_pages->setCurrentWidget(page);
}

void DetailColumnView::showStack()
{
    const QList<DetailNavigationDestination> stack = m_overallAppState->navigationState()->detailNavigationStack();

    // A page stays for a newer record of its item, which it then shows.
    qsizetype kept = 0;
    while (kept < stack.size() && kept < m_pushedDestinations.size()
        && stack[kept].isSameItem(m_pushedDestinations[kept])) {
        if (stack[kept] != m_pushedDestinations[kept]) {
            m_pushedDestinations[kept] = stack[kept];
            if (const std::optional<ArchiveLink> archiveLink = stack[kept].asArchiveLink())
                static_cast<StoredCopyPage *>(m_pushed[kept])->setArchiveLink(*archiveLink);
            else if (const std::optional<Link> link = stack[kept].asLink())
                makeBookmarkPage(*link, m_pushed[kept]);
        }
        ++kept;
    }
    while (m_pushed.size() > kept) {
        QWidget *page = m_pushed.takeLast();
        m_pushedDestinations.removeLast();
        m_pages->removeWidget(page);
        page->deleteLater();
    }
    for (qsizetype i = kept; i < stack.size(); ++i) {
        QWidget *page = makePushedPage(stack[i]);
        m_pushed.append(page);
        m_pushedDestinations.append(stack[i]);
        m_pages->addWidget(page);
    }

    m_pages->setCurrentWidget(topPage());
    m_navigationBar->setVisible(!m_pushed.isEmpty());
    updateInspector();
}

void DetailColumnView::goBack()
{
    QList<DetailNavigationDestination> stack = m_overallAppState->navigationState()->detailNavigationStack();
    if (stack.isEmpty())
        return;
    stack.removeLast();
    m_overallAppState->navigationState()->setDetailNavigationStack(stack);
}

QWidget *DetailColumnView::makePushedPage(const DetailNavigationDestination &destination)
{
    if (const std::optional<Link> link = destination.asLink())
        return makeBookmarkPage(*link, nullptr);
    if (const std::optional<ArchiveLink> archiveLink = destination.asArchiveLink()) {
        return new StoredCopyPage(
            *archiveLink, false, m_overallAppState, m_pasteboard,
            [this](const Link &link, QWidget *reuse, QWidget *parent) { return makeLivePage(link, reuse, parent); },
            m_pages);
    }
    auto *empty = new QLabel(tr("Empty"), m_pages);
    empty->setAlignment(Qt::AlignCenter);
    return empty;
}

QWidget *DetailColumnView::makeBookmarkPage(const Link &link, QWidget *reuse)
{
    if (auto *page = dynamic_cast<BookmarkPage *>(reuse)) {
        page->pane()->setLink(link);
        return page;
    }
    return new BookmarkPage(makeLivePage(link, nullptr, nullptr), m_pages);
}

ItemDetailView *DetailColumnView::makeLivePage(const Link &link, QWidget *reuse, QWidget *parent)
{
    if (auto *pane = qobject_cast<ItemDetailView *>(reuse)) {
        pane->setLink(link);
        return pane;
    }
    return new ItemDetailView(link, m_overallAppState, { m_pasteboard.get(), m_alertPresenter, {} }, parent);
}

std::optional<DetailNavigationDestination> DetailColumnView::inspectorSubject() const
{
    // Of the pushed pages only a bookmark's has an inspector.
    const std::optional<DetailNavigationDestination> shown = m_pushed.isEmpty()
        ? m_overallAppState->navigationState()->selectedDetailDestination()
        : std::optional<DetailNavigationDestination>(m_pushedDestinations.last());
    if (!shown || !(shown->asLink() || (m_pushed.isEmpty() && shown->asArchiveLink())))
        return std::nullopt;
    return shown;
}

void DetailColumnView::updateInspector()
{
    if (!m_overallAppState)
        return;
    const std::optional<DetailNavigationDestination> subject = inspectorSubject();
    const bool visible = m_overallAppState->navigationState()->showLinkEditorSidebar() && subject;
    if (!visible) {
        if (m_inspectorItem)
            m_inspectorEditState->reset();
        m_inspectorItem.reset();
    } else if (!m_inspectorItem || !m_inspectorItem->isSameItem(*subject)) {
        // Another item: the form is filled for it. The same item in a newer record is followed by
        // the edit state itself, keeping what the user typed.
        if (const std::optional<Link> link = subject->asLink())
            m_inspectorEditState->load(*link);
        else if (const std::optional<ArchiveLink> archiveLink = subject->asArchiveLink())
            m_inspectorEditState->load(*archiveLink);
        m_inspectorItem = subject;
    }
    m_inspector->setVisible(visible);
}
