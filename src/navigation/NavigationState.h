#pragma once

#include "model/ArchiveLink.h"
#include "model/Link.h"
#include "model/ListType.h"
#include "navigation/ColumnVisibility.h"
#include "navigation/DetailNavigationDestination.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class WindowRouter;

// What the application's windows show and which secondary windows are wanted: the sidebar's list,
// the detail column and its stack, the columns shown, the editing inspector, the bookmark or stored
// copy presented for editing, and the add-link and settings windows.
//
// Three properties open a window through the router after every assignment, also of the value they
// already hold: showsAddView and showsSettings when true, presentedEditLink when a bookmark is
// present. Opening again is how the user brings a window that is already open back to the front.
class NavigationState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationState)

public:
    // router may be null (or go away first): the window steps then open nothing.
    explicit NavigationState(WindowRouter *router, QObject *parent = nullptr);

    // Selecting another list type also clears the detail destination and the detail stack: the
    // detail column then shows the new list's (empty) selection, not a page from the old one.
    std::optional<ListType> selectedListType() const { return m_selectedListType; }
    void setSelectedListType(const std::optional<ListType> &selectedListType);

    // Selecting another item clears the detail stack, so that the column shows the selection and
    // no page pushed over the previous one. A newer record of the same item (same id, another
    // unread flag, say) keeps the stack.
    std::optional<DetailNavigationDestination> selectedDetailDestination() const { return m_selectedDetailDestination; }
    void setSelectedDetailDestination(const std::optional<DetailNavigationDestination> &destination);
    // What the detail column shows on top: the last pushed page's destination, or the selection.
    // The link commands and editSelectedLink() act on it.
    std::optional<DetailNavigationDestination> shownDetailDestination() const;

    bool showsSettings() const { return m_showsSettings; }
    void setShowsSettings(bool showsSettings);

    // The detail column's pushed pages, last on top.
    QList<DetailNavigationDestination> detailNavigationStack() const { return m_detailNavigationStack; }
    void setDetailNavigationStack(const QList<DetailNavigationDestination> &stack);
    // In place: announces even when the stack already ended with an equal destination.
    void appendToDetailNavigationStack(const DetailNavigationDestination &destination);

    ColumnVisibility columnVisibility() const { return m_columnVisibility; }
    void setColumnVisibility(ColumnVisibility columnVisibility);

    bool showLinkEditorSidebar() const { return m_showLinkEditorSidebar; }
    void setShowLinkEditorSidebar(bool showLinkEditorSidebar);
    // In place: always announces.
    void toggleShowLinkEditorSidebar();

    std::optional<Link> presentedEditLink() const { return m_presentedEditLink; }
    void setPresentedEditLink(const std::optional<Link> &link);

    // A stored copy is edited in the main window's own sheet: presenting one opens no window.
    std::optional<ArchiveLink> presentedEditArchiveLink() const { return m_presentedEditArchiveLink; }
    void setPresentedEditArchiveLink(const std::optional<ArchiveLink> &archiveLink);

    bool showsAddView() const { return m_showsAddView; }
    void setShowsAddView(bool showsAddView);

    // Presents the shown detail destination for editing: a bookmark through presentedEditLink
    // (which opens the edit window), a stored copy through presentedEditArchiveLink. A tag, the
    // empty destination or no selection changes nothing.
    void editSelectedLink();
    // Closes the link editor wherever it shows: clears presentedEditLink, presentedEditArchiveLink
    // and showLinkEditorSidebar, in this order.
    void closeLinkEditor();

    // The stored copies as the archive now lists them: every copy shown or presented (the
    // selection, a pushed page, the sheet's item) takes its listed record, found by its id, else
    // the one that its bookmark's copy has been replaced with. A copy no longer listed leaves: the
    // selection is cleared, its pushed page taken off the stack, the sheet's item cleared.
    void followArchive(const QList<ArchiveLink> &archiveLinks);

Q_SIGNALS:
    void selectedListTypeChanged();
    void selectedDetailDestinationChanged();
    void showsSettingsChanged();
    void detailNavigationStackChanged();
    void columnVisibilityChanged();
    void showLinkEditorSidebarChanged();
    void presentedEditLinkChanged();
    void presentedEditArchiveLinkChanged();
    void showsAddViewChanged();

private:
    QPointer<WindowRouter> m_router;
    std::optional<ListType> m_selectedListType = ListType::all();
    std::optional<DetailNavigationDestination> m_selectedDetailDestination;
    bool m_showsSettings = false;
    QList<DetailNavigationDestination> m_detailNavigationStack;
    ColumnVisibility m_columnVisibility = ColumnVisibility::automatic;
    bool m_showLinkEditorSidebar = false;
    std::optional<Link> m_presentedEditLink;
    std::optional<ArchiveLink> m_presentedEditArchiveLink;
    bool m_showsAddView = false;
};
