/*
 * Shows one view in the column, picked from the navigation state's selected list type: a "Select"
 * label when nothing is selected, a bookmark list, the downloaded list or the tag list.
 * showSelectedListType maps the list type to a branch and builds a new view only when the branch
 * changes, or when a different bookmark list type is chosen; replaceCurrent swaps the view in. The
 * tag list's selection is kept in step with the navigation's detail destination both ways:
 * showSelectedTag copies the destination into the list, and takeTagSelection writes the user's
 * choice back. m_updatingTagSelection keeps the first from setting off the second. Tag rows are
 * rebuilt through scheduleTagRows whenever the tags or the favourites change.
 */
#include "ContentColumnView.h"

#include "ContentView.h"
#include "DetailNavigationDestination.h"
#include "DownloadedListView.h"
#include "NavigationState.h"
#include "OverallAppState.h"
#include "PreviewImageLoader.h"
#include "SettingsState.h"
#include "TagState.h"
#include "TagView.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>


ContentColumnView::ContentColumnView(OverallAppState *overallAppState, std::shared_ptr<Pasteboard> pasteboard,
                                     PreviewImageLoader *previewLoader, QWidget *parent)
    : QWidget(parent)
    , m_overallAppState(overallAppState)
    , m_pasteboard(std::move(pasteboard))
    , m_previewLoader(previewLoader)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Run before the connections are made, so the column has a view from the start; with no app
    // state it returns at once and the column stays empty.
    showSelectedListType();
    if (m_overallAppState) {
        connect(m_overallAppState->navigationState(), &NavigationState::selectedListTypeChanged, this,
                &ContentColumnView::showSelectedListType);
        connect(m_overallAppState->settingsState(), &SettingsState::autoSyncUnreadChanged, this, [this] {
            // The unread list on screen follows the setting in place: made again, it would lose its
            // scroll position and an open "Edit Archive" sheet with what was typed there.
            if (auto *unread = qobject_cast<DownloadedListView *>(m_current); unread && m_overallAppState)
                unread->setShowDownloadStatus(m_overallAppState->settingsState()->autoSyncUnread());
        });
    }
}

void ContentColumnView::showSelectedListType()
{
    if (!m_overallAppState)
        return;
    NavigationState *navigation = m_overallAppState->navigationState();
    // No selection leaves the branch at none, which shows the "Select" label.
    const std::optional<ListType> selected = navigation->selectedListType();

    Branch branch = Branch::none;
    if (selected) {
        switch (selected->kind()) {
        case ListType::Case::all:
        case ListType::Case::tagScoped:
            branch = Branch::bookmarks;
            break;
        case ListType::Case::downloaded:
            branch = Branch::downloaded;
            break;
        case ListType::Case::tags:
            branch = Branch::tags;
            break;
        }
    }

    // Going from the downloaded list to the downloaded list keeps the view; going from "all" to a
    // tag-scoped list stays in the bookmarks branch, but m_bookmarksType differs, so a new
    // ContentView is built.
    if (branch == m_branch && m_current) {
        // Same branch: the view stays, except that a bookmark list is one list type.
        if (branch != Branch::bookmarks || m_bookmarksType == selected)
            return;
    }

    m_branch = branch;
    // Cleared before the new view is built: only the bookmarks branch sets the type again, and
    // only the tags branch sets a new tag list.
    m_bookmarksType.reset();
    m_tagList = nullptr;
    switch (branch) {
    case Branch::none:
        replaceCurrent(new QLabel(tr("Select"), this));
        // m_current is the label that was just passed in.
        static_cast<QLabel *>(m_current)->setAlignment(Qt::AlignCenter);
        break;
    case Branch::bookmarks: {
        m_bookmarksType = selected;
        // A tag-scoped list is titled with its tag's name, and the list of all bookmarks with
        // "Links".
        const QString title = selected->kind() == ListType::Case::all ? tr("Links") : selected->tag()->name;
        replaceCurrent(new ContentView(title, *selected, ContentView::PresentationMode::list, m_pasteboard, navigation,
                                       m_overallAppState->listState(), m_overallAppState, m_previewLoader, this));
        break;
    }
    case Branch::downloaded:
        // The setting is read only here; later changes reach the view in place through the
        // constructor's autoSyncUnreadChanged connection.
        replaceCurrent(new DownloadedListView(m_overallAppState->archiveState(), navigation, m_overallAppState,
                                              m_overallAppState->settingsState()->autoSyncUnread(), m_previewLoader,
                                              this));
        break;
    case Branch::tags:
        replaceCurrent(makeTagList());
        break;
    }
}

void ContentColumnView::replaceCurrent(QWidget *view)
{
    if (m_current) {
        // Taken out of the layout at once, so the new view gets the space now rather than when the
        // deferred delete runs.
        m_layout->removeWidget(m_current);
        // Later: the old view may be the sender of the change that brought us here.
        m_current->hide();
        m_current->deleteLater();
    }
    m_current = view;
    m_layout->addWidget(view);
    view->show();
}

QWidget *ContentColumnView::makeTagList()
{
    // The direct rebuildTagRows call also clears m_tagRowsScheduled, which a queued rebuild for an
    // earlier list that was deleted first would have left set.
    m_tagList = new QListWidget(this);
    m_tagList->setSelectionMode(QAbstractItemView::SingleSelection);
    rebuildTagRows();
    connect(m_tagList, &QListWidget::itemSelectionChanged, this, &ContentColumnView::takeTagSelection);
    TagState *tagState = m_overallAppState->tagState();
    // A row's star shows the favourite state as it was when the row was made, so the rows are made
    // again whenever the tags or the favourites change.
    connect(tagState, &TagState::tagsChanged, m_tagList, [this] { scheduleTagRows(); });
    connect(tagState, &TagState::favoriteTagsChanged, m_tagList, [this] { scheduleTagRows(); });
    connect(m_overallAppState->navigationState(), &NavigationState::selectedDetailDestinationChanged, m_tagList,
            [this] { showSelectedTag(); });
    return m_tagList;
}

void ContentColumnView::scheduleTagRows()
{
    // Later, and once for a burst of changes: a star's click is what changes the favourites, and
    // its row must not be deleted while it is still handling that click.
    if (m_tagRowsScheduled)
        return;
    m_tagRowsScheduled = true;
    // Queued on m_tagList, so the rebuild is dropped if the list is deleted before it runs.
    QMetaObject::invokeMethod(m_tagList, [this] { rebuildTagRows(); }, Qt::QueuedConnection);
}

void ContentColumnView::rebuildTagRows()
{
    // Cleared first, so a change that arrives after this point schedules another rebuild.
    m_tagRowsScheduled = false;
    if (!m_tagList || !m_overallAppState)
        return;
    TagState *tagState = m_overallAppState->tagState();
    {
        // Without the blocker, clear() would emit itemSelectionChanged, and takeTagSelection would
        // clear the navigation's destination.
        const QSignalBlocker blocker(m_tagList);
        m_tagList->clear();
        for (const Tag &tag : tagState->tags()) {
            auto *item = new QListWidgetItem(m_tagList);
            item->setData(tagRole, QVariant::fromValue(tag));
            // The star's callback holds a QPointer and its own copy of the tag, so a click after
            // the tag state is gone does nothing.
            const QPointer<TagState> state(tagState);
            auto *row = new TagView(tag, tagState->isTagFavorite(tag), [state, tag] {
                if (state)
                    state->toggleFavorite(tag);
            });
            item->setSizeHint(row->sizeHint());
            m_tagList->setItemWidget(item, row);
        }
    }
    // clear() dropped the selection, so it is restored from the navigation state.
    showSelectedTag();
}

void ContentColumnView::showSelectedTag()
{
    if (!m_tagList || !m_overallAppState)
        return;
    const std::optional<DetailNavigationDestination> selected
        = m_overallAppState->navigationState()->selectedDetailDestination();
    // A destination that is not a tag selects no row.
    const std::optional<Tag> tag = selected ? selected->asTag() : std::nullopt;
    // The selection changes below emit itemSelectionChanged; this flag makes takeTagSelection
    // ignore them.
    m_updatingTagSelection = true;
    m_tagList->clearSelection();
    // Only the first row whose tag equals the destination's tag is selected.
    for (int row = 0; tag && row < m_tagList->count(); ++row) {
        QListWidgetItem *item = m_tagList->item(row);
        if (item->data(tagRole).value<Tag>() == *tag) {
            item->setSelected(true);
            break;
        }
    }
    m_updatingTagSelection = false;
}

void ContentColumnView::takeTagSelection()
{
    if (m_updatingTagSelection || !m_tagList || !m_overallAppState)
        return;
    NavigationState *navigation = m_overallAppState->navigationState();
    const QList<QListWidgetItem *> selected = m_tagList->selectedItems();
    // With the selection emptied, the detail destination is cleared too.
    if (selected.isEmpty()) {
        navigation->setSelectedDetailDestination(std::nullopt);
        return;
    }
    // Single selection mode allows at most one item, so the first is the chosen tag.
    navigation->setSelectedDetailDestination(DetailNavigationDestination::tag(selected.first()->data(tagRole).value<Tag>()));
}
