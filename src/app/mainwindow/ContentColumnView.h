#pragma once

#include "model/ListType.h"

#include "platform/PreviewImageLoader.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class OverallAppState;
class Pasteboard;
class QListView;
class RowHeightCache;
class QVBoxLayout;
class TagListModel;

// The main window's second column: what the sidebar's selected list type shows. The bookmarks of
// all or of one tag (a ContentView, one per list type), the unread list, the tag list, or "Select"
// when nothing is selected. The view of a branch is kept while the selection stays in that branch,
// except that another list type of bookmarks gets a new ContentView.
class ContentColumnView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentColumnView)

public:
    enum class Branch { none, bookmarks, downloaded, tags };

    ContentColumnView(OverallAppState *overallAppState, std::shared_ptr<Pasteboard> pasteboard,
        PreviewImageLoader *previewLoader, QWidget *parent = nullptr);

    Branch branch() const { return m_branch; }
    // The view the column shows now.
    QWidget *currentView() const { return m_current; }
    // The tag list while the tag branch is shown; null otherwise. Its model is a TagListModel.
    QListView *tagList() const { return m_tagList; }

private:
    void showSelectedListType();
    void replaceCurrent(QWidget *view);
    QWidget *makeTagList();
    void showSelectedTag();
    void takeTagSelection();

    QPointer<OverallAppState> m_overallAppState;
    std::shared_ptr<Pasteboard> m_pasteboard;
    QPointer<PreviewImageLoader> m_previewLoader;
    // The bookmark rows' heights, kept while the lists come and go.
    const std::shared_ptr<RowHeightCache> m_rowHeights;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_current = nullptr;
    Branch m_branch = Branch::none;
    // The list type of the ContentView on screen, its identity.
    std::optional<ListType> m_bookmarksType;
    QListView *m_tagList = nullptr;
    TagListModel *m_tagModel = nullptr;
    bool m_updatingTagSelection = false;
};
