#include "app/mainwindow/ContentColumnView.h"

#include "app/lists/ContentView.h"
#include "app/lists/DownloadedListView.h"
#include "app/lists/RowHeightCache.h"
#include "app/lists/TagItemDelegate.h"
#include "app/lists/TagListModel.h"
#include "appstate/OverallAppState.h"
#include "navigation/DetailNavigationDestination.h"
#include "navigation/NavigationState.h"
#include "platform/PreviewImageLoader.h"
#include "settings/SettingsState.h"
#include "tag/TagState.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

ContentColumnView::ContentColumnView(OverallAppState *overallAppState, std::shared_ptr<Pasteboard> pasteboard,
    PreviewImageLoader *previewLoader, QWidget *parent)
    : QWidget(parent)
    , m_overallAppState(overallAppState)
    , m_pasteboard(std::move(pasteboard))
    , m_previewLoader(previewLoader)
    , m_rowHeights(std::make_shared<RowHeightCache>())
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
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

    if (branch == m_branch && m_current) {
        // Same branch: the view stays, except that a bookmark list is one list type.
        if (branch != Branch::bookmarks || m_bookmarksType == selected)
            return;
    }

    m_branch = branch;
    m_bookmarksType.reset();
    m_tagList = nullptr;
    m_tagModel = nullptr;
    switch (branch) {
    case Branch::none:
        replaceCurrent(new QLabel(tr("Select"), this));
        static_cast<QLabel *>(m_current)->setAlignment(Qt::AlignCenter);
        break;
    case Branch::bookmarks: {
        m_bookmarksType = selected;
        const QString title = selected->kind() == ListType::Case::all ? tr("Links") : selected->tag()->name;
        replaceCurrent(new ContentView(title, *selected, ContentView::PresentationMode::list, m_pasteboard, navigation,
            m_overallAppState->listState(), m_overallAppState, m_previewLoader, this, m_rowHeights));
        break;
    }
    case Branch::downloaded:
        replaceCurrent(new DownloadedListView(m_overallAppState->archiveState(), navigation, m_overallAppState,
            m_overallAppState->settingsState()->autoSyncUnread(), m_previewLoader, this, m_rowHeights));
        break;
    case Branch::tags:
        replaceCurrent(makeTagList());
        break;
    }
}

void ContentColumnView::replaceCurrent(QWidget *view)
{
    if (m_current) {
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
    TagState *tagState = m_overallAppState->tagState();
    m_tagList = new QListView(this);
    m_tagModel = new TagListModel(tagState, m_tagList);
    m_tagList->setModel(m_tagModel);
    m_tagList->setItemDelegate(new TagItemDelegate(m_tagList));
    m_tagList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tagList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A row without a count is one line shorter.
    m_tagList->setUniformItemSizes(false);
    showSelectedTag();

    connect(m_tagList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &ContentColumnView::takeTagSelection);
    // A reload may bring the selected tag back or move it.
    for (auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved }) {
        connect(m_tagModel, signal, m_tagList, [this] { showSelectedTag(); });
    }
    connect(m_overallAppState->navigationState(), &NavigationState::selectedDetailDestinationChanged, m_tagList,
        [this] { showSelectedTag(); });
    return m_tagList;
}

void ContentColumnView::showSelectedTag()
{
    if (!m_tagList || !m_tagModel || !m_overallAppState)
        return;
    const std::optional<DetailNavigationDestination> selected
        = m_overallAppState->navigationState()->selectedDetailDestination();
    const std::optional<Tag> tag = selected ? selected->asTag() : std::nullopt;
    const int row = tag ? m_tagModel->rowOf(*tag) : -1;
    m_updatingTagSelection = true;
    if (row < 0) {
        m_tagList->selectionModel()->clear();
    } else {
        m_tagList->selectionModel()->setCurrentIndex(m_tagModel->index(row), QItemSelectionModel::ClearAndSelect);
    }
    m_updatingTagSelection = false;
}

void ContentColumnView::takeTagSelection()
{
    if (m_updatingTagSelection || !m_tagList || !m_overallAppState)
        return;
    NavigationState *navigation = m_overallAppState->navigationState();
    const QModelIndexList selected = m_tagList->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        navigation->setSelectedDetailDestination(std::nullopt);
        return;
    }
    navigation->setSelectedDetailDestination(
        DetailNavigationDestination::tag(selected.first().data(TagRole::tag).value<Tag>()));
}
