#pragma once

#include "model/Link.h"
#include "navigation/DetailNavigationDestination.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class ArchiveState;
class ListState;
class NavigationState;
class Pasteboard;
class QAction;
class QMenu;
class QMenuBar;

// The "Link" menu: edit, copy the address of, or delete the bookmark or stored copy the main
// window's detail column shows (a page pushed over the selection, or the selection itself). Each
// command is enabled only while such a page is shown, so neither the menu nor the shortcut acts on
// a tag or on nothing.
class LinkCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkCommands)

public:
    // pasteboard must outlive the commands.
    LinkCommands(NavigationState *navigationState, ListState *listState, ArchiveState *archiveState,
        Pasteboard *pasteboard, QObject *parent = nullptr);

    // Adds the "Link" menu with the three commands to the menu bar.
    QMenu *addMenuTo(QMenuBar *menuBar);

    QAction *editAction() const { return m_editAction; }
    QAction *copyAction() const { return m_copyAction; }
    QAction *deleteAction() const { return m_deleteAction; }

    // The actions of the three commands; each does nothing when nothing is selected.
    void editLink();
    void copyLink();
    void deleteLink();

private:
    void updateEnabled();
    QCoro::Task<> deleteBookmark(Link link);
    // Takes the deleted item's page away: pops it when it was pushed, else clears the selection.
    void leaveDeleted(const DetailNavigationDestination &deleted);

    QPointer<NavigationState> m_navigationState;
    QPointer<ListState> m_listState;
    QPointer<ArchiveState> m_archiveState;
    Pasteboard *m_pasteboard = nullptr;
    QAction *m_editAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_deleteAction = nullptr;
};
