#pragma once

#include "model/ListType.h"
#include "model/Tag.h"

#include <QPointer>
#include <QWidget>

class NavigationState;
class QTreeWidget;
class QTreeWidgetItem;
class SettingsState;
class TagState;

// The main window's first column: the three lists (all bookmarks, the tag list, the unread list)
// and one row per favourite tag. The selected row is the navigation state's selected list type, in
// both directions.
//
// Each time it comes on screen it asks for the settings window when no server is configured, and
// starts the tag load once per process (the tag state's didLoad).
class SidebarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarView)

public:
    SidebarView(
        NavigationState *navigationState, TagState *tagState, SettingsState *settingsState, QWidget *parent = nullptr);

    // The row list, for tests: the section headers are top-level items, the rows their children
    // carrying their ListType under listTypeRole.
    QTreeWidget *list() const { return m_list; }
    static constexpr int listTypeRole = Qt::UserRole + 1;

    // Removes the tag from the favourites, as the favourite row's context menu does.
    void removeFavorite(const Tag &tag);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void appear();
    void showSettingsIfLoggedOut();
    void rebuildFavorites();
    void showSelectedListType();
    void takeSelection();
    void showContextMenu(const QPoint &position);

    QPointer<NavigationState> m_navigationState;
    QPointer<TagState> m_tagState;
    QPointer<SettingsState> m_settingsState;
    QTreeWidget *m_list = nullptr;
    QTreeWidgetItem *m_linksSection = nullptr;
    QTreeWidgetItem *m_favoritesSection = nullptr;
    // Set while the list is made to show the stored selection, so that doing so writes nothing back.
    bool m_updatingSelection = false;
};
