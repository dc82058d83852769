/*
 * Runs the Link menu on the destination the navigation state reports as shown, and re-enables the
 * three actions whenever the selection or the pushed stack changes. Copy puts the destination's
 * address on the pasteboard. Delete removes a bookmark through the list state in a coroutine, or a
 * stored copy through the archive state at once. Either way it ends in leaveDeleted, which pops
 * the item's pushed page or clears the selection.
 */
#include "app/mainwindow/LinkCommands.h"

#include "archive/ArchiveState.h"
#include "list/ListState.h"
#include "model/ArchiveLink.h"
#include "navigation/NavigationState.h"
#include "views/Pasteboard.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <exception>

LinkCommands::LinkCommands(NavigationState *navigationState, ListState *listState, ArchiveState *archiveState,
    Pasteboard *pasteboard, QObject *parent)
    : QObject(parent)
    , m_navigationState(navigationState)
    , m_listState(listState)
    , m_archiveState(archiveState)
    , m_pasteboard(pasteboard)
    , m_editAction(new QAction(tr("Edit link"), this))
    , m_copyAction(new QAction(tr("Copy link to clipboard"), this))
    , m_deleteAction(new QAction(tr("Delete"), this))
{
    m_editAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_copyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_deleteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));

    connect(m_editAction, &QAction::triggered, this, &LinkCommands::editLink);
    connect(m_copyAction, &QAction::triggered, this, &LinkCommands::copyLink);
    connect(m_deleteAction, &QAction::triggered, this, &LinkCommands::deleteLink);

    // Without a navigation state nothing updates the actions, and updateEnabled leaves them
    // disabled.
    if (m_navigationState) {
        connect(
            m_navigationState, &NavigationState::selectedDetailDestinationChanged, this, &LinkCommands::updateEnabled);
        connect(m_navigationState, &NavigationState::detailNavigationStackChanged, this, &LinkCommands::updateEnabled);
    }
    updateEnabled();
}

QMenu *LinkCommands::addMenuTo(QMenuBar *menuBar)
{
    QMenu *menu = menuBar->addMenu(tr("Link"));
    menu->addAction(m_editAction);
    menu->addAction(m_copyAction);
    menu->addAction(m_deleteAction);
    return menu;
}

void LinkCommands::updateEnabled()
{
    const std::optional<DetailNavigationDestination> shown
        = m_navigationState ? m_navigationState->shownDetailDestination() : std::nullopt;
    // A tag, an empty destination or nothing shown disables all three commands.
    const bool linkSelected = shown && shown->isLinkSelected();
    m_editAction->setEnabled(linkSelected);
    m_copyAction->setEnabled(linkSelected);
    m_deleteAction->setEnabled(linkSelected);
}

void LinkCommands::editLink()
{
    if (m_navigationState)
        m_navigationState->editSelectedLink();
}

void LinkCommands::copyLink()
{
    if (!m_navigationState || !m_pasteboard)
        return;
    const std::optional<DetailNavigationDestination> shown = m_navigationState->shownDetailDestination();
    // url() is the page's address, for a stored copy too; never its file.
    if (const std::optional<QString> url = shown ? shown->url() : std::nullopt)
        m_pasteboard->copy(*url);
}

void LinkCommands::deleteLink()
{
    if (!m_navigationState)
        return;
    const std::optional<DetailNavigationDestination> shown = m_navigationState->shownDetailDestination();
    if (!shown)
        return;

    // The bookmark branch returns before the deletion ends, and leaveDeleted runs later from the
    // coroutine.
    if (const std::optional<Link> link = shown->asLink()) {
        deleteBookmark(*link); // runs on by itself
    } else if (const std::optional<ArchiveLink> archiveLink = shown->asArchiveLink()) {
        if (!m_archiveState)
            return;
        // deleteLink reports failure by throwing, and the copy is then left selected.
        try {
            m_archiveState->deleteLink(*archiveLink);
        } catch (const std::exception &) {
            // The copy is still there, so it stays selected; there is nothing to tell.
            return;
        }
        // The archive deletion is synchronous, so the page can be left at once.
        leaveDeleted(*shown);
    }
}

void LinkCommands::leaveDeleted(const DetailNavigationDestination &deleted)
{
    if (!m_navigationState)
        return;
    QList<DetailNavigationDestination> stack = m_navigationState->detailNavigationStack();
    // Only a page on top of the stack is popped; a deleted item lower down falls through to the
    // selection check.
    if (!stack.isEmpty() && stack.constLast().isSameItem(deleted)) {
        stack.removeLast();
        m_navigationState->setDetailNavigationStack(stack);
        return;
    }
    // Its page has gone already (a copy's, with the archive's list), or the user has gone to
    // another item meanwhile: what is shown now stays.
    const std::optional<DetailNavigationDestination> selected = m_navigationState->selectedDetailDestination();
    // When the selection is the deleted item or nothing at all, it is reset to the empty
    // destination; another item keeps it.
    if (selected && !selected->isSameItem(deleted))
        return;
    m_navigationState->setSelectedDetailDestination(DetailNavigationDestination::empty());
}

// The link is taken by value so the coroutine frame keeps its own copy across the suspension; a
// reference could dangle.
QCoro::Task<> LinkCommands::deleteBookmark(Link link)
{
    // Both guards are checked after the await, since the commands or the list state may be
    // destroyed while the deletion runs.
    const QPointer<LinkCommands> self(this);
    const QPointer<ListState> listState = m_listState;
    if (!listState)
        co_return;

    const ListState::Outcome outcome = co_await listState->deleteLink(link);
    // Failed: nothing was deleted, so the bookmark stays selected.
    if (outcome != ListState::Outcome::done || !self)
        co_return;
    // The destination is rebuilt from the deleted link so that leaveDeleted can match it by item
    // against the stack and the selection.
    leaveDeleted(DetailNavigationDestination::link(link));
}
