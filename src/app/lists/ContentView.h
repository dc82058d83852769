#pragma once

#include "model/ListType.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class BookmarkListModel;
class LinkItemDelegate;
class ListState;
class NavigationState;
class OverallAppState;
class Pasteboard;
class PreviewImageLoader;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QModelIndex;
class QToolButton;
class RowHeightCache;
class Spinner;

// The bookmarks of one list type (all bookmarks, or those of one tag) as the server returns them:
// the first page when first shown, a server search when the search field is submitted, the next
// page when the "Loading More" row comes on screen, and per-bookmark actions in a context menu.
// It owns no bookmark data: lists, paging and the busy flag live in ListState. A new list type
// gets a new view; the search field starts empty.
class ContentView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)

public:
    enum class PresentationMode {
        list, // rows select: the selection is the navigation state's detail destination
        detail, // rows push their bookmark onto the detail column's stack; no selection
    };

    // previewLoader and rowHeights may be shared between lists so that images are fetched and rows
    // measured once; without them the view makes its own.
    ContentView(QString title, ListType listType, PresentationMode presentationMode,
        std::shared_ptr<Pasteboard> pasteboard, NavigationState *navigationState, ListState *listState,
        OverallAppState *overallAppState, PreviewImageLoader *previewLoader = nullptr, QWidget *parent = nullptr,
        std::shared_ptr<RowHeightCache> rowHeights = nullptr);
    ~ContentView() override;

    QString title() const { return m_title; }
    const ListType &listType() const { return m_listType; }
    PresentationMode presentationMode() const { return m_presentationMode; }

    QListView *listView() const { return m_list; }
    BookmarkListModel *model() const { return m_model; }
    QLineEdit *searchField() const { return m_searchField; }
    QToolButton *addButton() const { return m_addButton; }
    QToolButton *refreshButton() const { return m_refreshButton; }
    Spinner *loadingIndicator() const { return m_loadingIndicator; }

    // The row's actions, built for the bookmark at index; null for the "Loading More" row. The
    // caller owns the menu. Shown by the context-menu request with popup().
    QMenu *makeContextMenu(const QModelIndex &index);

    // Hands the field's text to the list state as the search text and loads the first page.
    void submitSearch();
    // Loads the first page again with the search text the list state holds (not the field's).
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void firstLoadIfNeeded();
    void showContextMenu(const QPoint &position);
    void rowClicked(const QModelIndex &index);
    void selectionChangedByUser();
    void syncSelectionFromState();
    void scheduleLoadMoreCheck();
    void checkLoadMoreVisibility();
    bool isLoadMoreRowOnScreen() const;
    void requestNextPage();
    void listBusyChanged();
    void placeLoadingIndicator();

    const QString m_title;
    const ListType m_listType;
    const PresentationMode m_presentationMode;
    const std::shared_ptr<Pasteboard> m_pasteboard;
    const QPointer<NavigationState> m_navigationState;
    const QPointer<ListState> m_listState;
    const QPointer<OverallAppState> m_overallAppState;

    QLabel *m_titleLabel = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_addButton = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QListView *m_list = nullptr;
    Spinner *m_loadingIndicator = nullptr;
    BookmarkListModel *m_model = nullptr;
    LinkItemDelegate *m_delegate = nullptr;

    bool m_syncingSelection = false;
    bool m_loadMoreVisible = false;
    bool m_loadMoreCheckScheduled = false;
    // A next-page request came while the list state was busy and was dropped by it: it is asked
    // again once the state is free, so the list never stalls with "Loading More" on screen.
    bool m_nextPageRefused = false;
};
