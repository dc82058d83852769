/*
 * Builds a tree of two bold section headers: fixed rows for the three lists, and favourite tag
 * rows rebuilt from the tag state. Each row carries its ListType under listTypeRole.
 * showSelectedListType copies the navigation state's selection into the tree while
 * m_updatingSelection is set, and takeSelection copies user selections back unless that flag is
 * set, so neither direction echoes into the other. A non-spontaneous show runs appear, which
 * checks the login only once the settings have loaded and starts the tag load.
 */
#include "app/mainwindow/SidebarView.h"

#include "navigation/NavigationState.h"
#include "settings/SettingsState.h"
#include "tag/TagState.h"
#include "views/ElidedLabel.h"
#include "views/Icons.h"

#include <QHeaderView>
#include <QMenu>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QTreeWidgetItem *makeSection(QTreeWidget *list, const QString &title)
{
    auto *section = new QTreeWidgetItem(list, { title });
    // A header, not a choice.
    section->setFlags(Qt::ItemIsEnabled);
    QFont font = section->font(0);
    font.setBold(true);
    section->setFont(0, font);
    return section;
}

QTreeWidgetItem *makeRow(QTreeWidgetItem *section, const QString &label, const QString &image, const ListType &type)
{
    auto *row = new QTreeWidgetItem(section, { label });
    row->setIcon(0, Icons::symbol(image));
    row->setData(0, SidebarView::listTypeRole, QVariant::fromValue(type));
    return row;
}

} // namespace

SidebarView::SidebarView(
    NavigationState *navigationState, TagState *tagState, SettingsState *settingsState, QWidget *parent)
    : QWidget(parent)
    , m_navigationState(navigationState)
    , m_tagState(tagState)
    , m_settingsState(settingsState)
    , m_list(new QTreeWidget(this))
{
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    // With expanding turned off, the expandAll below keeps both sections open for good.
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    m_linksSection = makeSection(m_list, tr("Links"));
    makeRow(m_linksSection, tr("All"), QStringLiteral("tray.2"), ListType::all());
    makeRow(m_linksSection, tr("Tags"), QStringLiteral("tray.2"), ListType::tags());
    makeRow(m_linksSection, tr("Unread"), QStringLiteral("book"), ListType::downloaded());
    m_favoritesSection = makeSection(m_list, tr("Favorites"));
    m_list->expandAll();

    rebuildFavorites();
    showSelectedListType();

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &SidebarView::takeSelection);
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, &SidebarView::showContextMenu);
    if (m_navigationState)
        connect(m_navigationState, &NavigationState::selectedListTypeChanged, this, &SidebarView::showSelectedListType);
    if (m_tagState)
        connect(m_tagState, &TagState::favoriteTagsChanged, this, &SidebarView::rebuildFavorites);
}

void SidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (a window restored from the taskbar);
    // the view coming on screen is the non-spontaneous one.
    if (!event->spontaneous())
        appear();
}

void SidebarView::appear()
{
    if (m_settingsState && m_navigationState) {
        // Until the stored settings are read, every start would look logged out.
        if (m_settingsState->didLoad()) {
            showSettingsIfLoggedOut();
        } else {
            // SingleShotConnection drops the connection after its first emission. UniqueConnection
            // keeps several shows before the load from adding several connections. The cast is
            // needed because OR-ing the flags yields an int.
            connect(m_settingsState, &SettingsState::didLoadChanged, this, &SidebarView::showSettingsIfLoggedOut,
                static_cast<Qt::ConnectionType>(Qt::SingleShotConnection | Qt::UniqueConnection));
        }
    }
    // Only while the tag state reports no load; once didLoad is true, later shows start nothing.
    if (m_tagState && !m_tagState->didLoad())
        m_tagState->load(); // runs on by itself; failures land in the tag state
}

void SidebarView::showSettingsIfLoggedOut()
{
    if (m_settingsState && m_navigationState && m_settingsState->isLoggedOut())
        m_navigationState->setShowsSettings(true);
}

void SidebarView::rebuildFavorites()
{
    // Blocks itemSelectionChanged while a selected favourite row is deleted; otherwise
    // takeSelection would write nullopt into the navigation state. takeChildren detaches the items
    // from the tree, so qDeleteAll must free them.
    const QSignalBlocker blocker(m_list);
    qDeleteAll(m_favoritesSection->takeChildren());
    if (m_tagState) {
        for (const Tag &tag : m_tagState->favoriteTags())
            makeRow(
                m_favoritesSection, ElidedLabel::singleLine(tag.name), QStringLiteral("tag"), ListType::tagScoped(tag));
    }
    m_favoritesSection->setExpanded(true);
    // The rows were recreated, so a selected favourite tag must be selected again in its new row.
    showSelectedListType();
}

void SidebarView::showSelectedListType()
{
    if (!m_navigationState)
        return;
    const std::optional<ListType> selected = m_navigationState->selectedListType();
    QTreeWidgetItem *match = nullptr;
    if (selected) {
        // Only section children are searched, so headers, which carry no ListType, are never
        // compared. The first matching row wins.
        for (QTreeWidgetItem *section : { m_linksSection, m_favoritesSection }) {
            for (int i = 0; i < section->childCount() && !match; ++i) {
                QTreeWidgetItem *row = section->child(i);
                if (row->data(0, listTypeRole).value<ListType>() == *selected)
                    match = row;
            }
        }
    }
    // The selection calls below emit itemSelectionChanged synchronously; the flag makes
    // takeSelection ignore them.
    m_updatingSelection = true;
    m_list->clearSelection();
    // When there is no match (nothing selected, or a favourite whose tag was removed), the list is
    // left with nothing selected.
    if (match) {
        match->setSelected(true);
        // NoUpdate moves the current item without touching the selection that was just set.
        m_list->setCurrentItem(match, 0, QItemSelectionModel::NoUpdate);
    }
    m_updatingSelection = false;
}

void SidebarView::takeSelection()
{
    if (m_updatingSelection || !m_navigationState)
        return;
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    // The user cleared the selection, so the navigation state gets no list type.
    if (selected.isEmpty()) {
        m_navigationState->setSelectedListType(std::nullopt);
        return;
    }
    const QVariant value = selected.first()->data(0, listTypeRole);
    if (value.canConvert<ListType>())
        m_navigationState->setSelectedListType(value.value<ListType>());
}

void SidebarView::showContextMenu(const QPoint &position)
{
    QTreeWidgetItem *row = m_list->itemAt(position);
    // Only favourite rows get a menu; headers, the fixed rows and empty space show none.
    if (!row || row->parent() != m_favoritesSection)
        return;
    const std::optional<Tag> tag = row->data(0, listTypeRole).value<ListType>().tag();
    if (!tag)
        return;

    auto *menu = new QMenu(this);
    // Each right-click creates a new menu, and closing it deletes it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(Icons::symbol(QStringLiteral("trash")), tr("Remove Favorite"));
    // The tag is captured by value, so the action still works if the favourites are rebuilt while
    // the menu is open.
    connect(remove, &QAction::triggered, this, [this, tag = *tag] { removeFavorite(tag); });
    // popup(), not exec(): no nested event loop while tasks may resume.
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

void SidebarView::removeFavorite(const Tag &tag)
{
    if (m_tagState)
        m_tagState->removeFavorite(tag);
}
