/*
 * Holds the main window's navigation: the selected list, the selected detail destination with a
 * stack of destinations pushed over it, the column layout, the editors and the settings and add
 * views. Each setter stores its value through assign() and signals only a real change. Changing
 * the list clears the selection, and selecting another item clears the stack. followArchive moves
 * stored offline copies onto their listed records.
 */
#include "navigation/NavigationState.h"

#include "navigation/WindowRoutes.h"
#include "platform/WindowRouter.h"

namespace {

// Stores the value and reports whether it differed, so the caller announces only real changes.
template <typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// The listed record of a copy: the same copy, else the copy of its bookmark that took its place;
// none when neither is listed.
std::optional<ArchiveLink> listedRecord(const ArchiveLink &copy, const QList<ArchiveLink> &archiveLinks)
{
    // Only the first copy of the same bookmark is remembered, but the scan goes on, because a
    // later exact id match still wins.
    const ArchiveLink *replacement = nullptr;
    for (const ArchiveLink &listed : archiveLinks) {
        if (listed.id == copy.id)
            return listed;
        // A copy with no originalLinkId never gets a replacement; only a match by its id keeps it.
        if (!replacement && copy.originalLinkId && listed.originalLinkId == copy.originalLinkId)
            replacement = &listed;
    }
    return replacement ? std::optional<ArchiveLink>(*replacement) : std::nullopt;
}

// The destination with its copy's listed record; none when the copy is gone. Other destinations
// stay as they are.
std::optional<DetailNavigationDestination> followed(
    const DetailNavigationDestination &destination, const QList<ArchiveLink> &archiveLinks)
{
    const std::optional<ArchiveLink> copy = destination.asArchiveLink();
    if (!copy)
        return destination;
    const std::optional<ArchiveLink> listed = listedRecord(*copy, archiveLinks);
    if (!listed)
        return std::nullopt;
    return DetailNavigationDestination::archiveLink(*listed);
}

} // namespace

NavigationState::NavigationState(WindowRouter *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
{
}

void NavigationState::setSelectedListType(const std::optional<ListType> &selectedListType)
{
    if (!assign(m_selectedListType, selectedListType))
        return;
    // Cleared before the announcement, so that the new list's view starts with no selection.
    setSelectedDetailDestination(std::nullopt);
    Q_EMIT selectedListTypeChanged();
}

void NavigationState::setSelectedDetailDestination(const std::optional<DetailNavigationDestination> &destination)
{
    // Re-selecting the same item, for instance a newer record of a bookmark with the same id,
    // keeps the pushed stack.
    const bool sameItem
        = m_selectedDetailDestination && destination && m_selectedDetailDestination->isSameItem(*destination);
    // Cleared first, so that the column never shows the old stack over the new selection.
    if (!sameItem)
        setDetailNavigationStack({});
    if (assign(m_selectedDetailDestination, destination))
        Q_EMIT selectedDetailDestinationChanged();
}

std::optional<DetailNavigationDestination> NavigationState::shownDetailDestination() const
{
    // The top of the stack wins over the selection; with an empty stack the selection is shown.
    if (!m_detailNavigationStack.isEmpty())
        return m_detailNavigationStack.constLast();
    return m_selectedDetailDestination;
}

void NavigationState::setShowsSettings(bool showsSettings)
{
    if (assign(m_showsSettings, showsSettings))
        Q_EMIT showsSettingsChanged();
    // The route opens on every call with true, even when the flag was already set.
    if (m_showsSettings)
        WindowRoutes::settings().open(m_router);
}

void NavigationState::setDetailNavigationStack(const QList<DetailNavigationDestination> &stack)
{
    if (assign(m_detailNavigationStack, stack))
        Q_EMIT detailNavigationStackChanged();
}

void NavigationState::appendToDetailNavigationStack(const DetailNavigationDestination &destination)
{
    // Appending always changes the stack, so it signals without comparing; the same destination
    // can be pushed twice.
    m_detailNavigationStack.append(destination);
    Q_EMIT detailNavigationStackChanged();
}

void NavigationState::setColumnVisibility(ColumnVisibility columnVisibility)
{
    if (assign(m_columnVisibility, columnVisibility))
        Q_EMIT columnVisibilityChanged();
}

void NavigationState::setShowLinkEditorSidebar(bool showLinkEditorSidebar)
{
    if (assign(m_showLinkEditorSidebar, showLinkEditorSidebar))
        Q_EMIT showLinkEditorSidebarChanged();
}

void NavigationState::toggleShowLinkEditorSidebar()
{
    m_showLinkEditorSidebar = !m_showLinkEditorSidebar;
    Q_EMIT showLinkEditorSidebarChanged();
}

void NavigationState::setPresentedEditLink(const std::optional<Link> &link)
{
    if (assign(m_presentedEditLink, link))
        Q_EMIT presentedEditLinkChanged();
    // The editor route opens for each link set here, an unchanged one too; clearing the link opens
    // nothing.
    if (m_presentedEditLink)
        WindowRoutes::editLink().open(m_router);
}

void NavigationState::setPresentedEditArchiveLink(const std::optional<ArchiveLink> &archiveLink)
{
    if (assign(m_presentedEditArchiveLink, archiveLink))
        Q_EMIT presentedEditArchiveLinkChanged();
}

void NavigationState::setShowsAddView(bool showsAddView)
{
    if (assign(m_showsAddView, showsAddView))
        Q_EMIT showsAddViewChanged();
    if (m_showsAddView)
        WindowRoutes::addLink().open(m_router);
}

void NavigationState::editSelectedLink()
{
    const std::optional<DetailNavigationDestination> shown = shownDetailDestination();
    if (!shown)
        return;
    // Only a bookmark or an offline copy can be edited; a shown tag leaves both editors as they
    // are.
    if (const std::optional<Link> link = shown->asLink())
        setPresentedEditLink(link);
    else if (const std::optional<ArchiveLink> archiveLink = shown->asArchiveLink())
        setPresentedEditArchiveLink(archiveLink);
}

void NavigationState::closeLinkEditor()
{
    setPresentedEditLink(std::nullopt);
    setPresentedEditArchiveLink(std::nullopt);
    setShowLinkEditorSidebar(false);
}

void NavigationState::followArchive(const QList<ArchiveLink> &archiveLinks)
{
    QList<DetailNavigationDestination> stack;
    // Each stacked copy is swapped for its listed record, and a copy with none is dropped, e.g.
    // the stack [bookmark, copy 7] becomes [bookmark] once copy 7 is gone.
    for (const DetailNavigationDestination &destination : std::as_const(m_detailNavigationStack)) {
        if (const std::optional<DetailNavigationDestination> kept = followed(destination, archiveLinks))
            stack.append(*kept);
    }
    setDetailNavigationStack(stack);
    // This goes through setSelectedDetailDestination, so a copy replaced under another id also
    // clears the stack just rebuilt, and a vanished copy clears the selection.
    if (m_selectedDetailDestination)
        setSelectedDetailDestination(followed(*m_selectedDetailDestination, archiveLinks));
    // An open copy editor follows the same rule: it moves to the replacing copy, or closes when
    // none is listed.
    if (m_presentedEditArchiveLink)
        setPresentedEditArchiveLink(listedRecord(*m_presentedEditArchiveLink, archiveLinks));
}
