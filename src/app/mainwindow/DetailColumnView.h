#pragma once

#include "model/Link.h"
#include "navigation/DetailNavigationDestination.h"

#include "platform/PreviewImageLoader.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AlertPresenter;
class EditState;
class ItemDetailView;
class LinkEditView;
class OverallAppState;
class Pasteboard;
class QStackedWidget;
class QToolButton;
class StoredCopySheet;

// The main window's third column: a stack of pages whose root follows the selected detail
// destination and whose pushed pages are the navigation state's detail stack, last on top; the
// link-editing inspector beside the page on top; and the sheet that edits a stored copy. The
// inspector and the sheet each have their own edit state, apart from the edit window's.
//
// The root keeps its view while the selection stays of one kind: the next bookmark goes to the same
// bookmark pane, the next copy to the same stored-copy page; the bookmarks of another tag get a new
// list. A pushed page is kept while the stack below it and its own element stay the same.
class DetailColumnView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailColumnView)

public:
    enum class RootKind { empty, tag, link, archiveLink };

    // alertPresenter (for the bookmark pages' page-load alerts) must outlive the view.
    DetailColumnView(OverallAppState *overallAppState, std::shared_ptr<Pasteboard> pasteboard,
        AlertPresenter *alertPresenter, PreviewImageLoader *previewLoader, QWidget *parent = nullptr);
    ~DetailColumnView() override;

    RootKind rootKind() const { return m_rootKind; }
    QWidget *rootPage() const { return m_root; }
    // The pushed pages, bottom first.
    QList<QWidget *> pushedPages() const { return m_pushed; }
    // The page on screen: the last pushed one, or the root.
    QWidget *topPage() const;
    QToolButton *backButton() const { return m_backButton; }

    // The inspector panel and its form; the panel is visible while the editor is asked for and the
    // page on top has an inspector. The form is loaded when another item comes on top, and keeps
    // what the user typed while the same item stays (in a newer record, too).
    QWidget *inspector() const { return m_inspector; }
    LinkEditView *inspectorForm() const { return m_inspectorForm; }
    EditState *inspectorEditState() const { return m_inspectorEditState; }

    // The sheet editing a stored copy while one is presented; null otherwise.
    QDialog *editSheet() const;

private:
    void showSelectedDestination();
    void showStack();
    void goBack();
    QWidget *makePushedPage(const DetailNavigationDestination &destination);
    // A bookmark page, or reuse (a bookmark page) given the next bookmark.
    QWidget *makeBookmarkPage(const Link &link, QWidget *reuse);
    // The bookmark pane alone, or reuse (a pane) given the next bookmark.
    ItemDetailView *makeLivePage(const Link &link, QWidget *reuse, QWidget *parent);
    void setRoot(QWidget *page);

    // What the inspector of the page on top edits (a bookmark or a stored copy); none when that
    // page has no inspector.
    std::optional<DetailNavigationDestination> inspectorSubject() const;
    void updateInspector();

    QPointer<OverallAppState> m_overallAppState;
    std::shared_ptr<Pasteboard> m_pasteboard;
    AlertPresenter *m_alertPresenter = nullptr;
    QPointer<PreviewImageLoader> m_previewLoader;

    QWidget *m_navigationBar = nullptr;
    QToolButton *m_backButton = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_inspector = nullptr;
    EditState *m_inspectorEditState = nullptr;
    LinkEditView *m_inspectorForm = nullptr;

    RootKind m_rootKind = RootKind::empty;
    std::optional<Tag> m_rootTag;
    QWidget *m_root = nullptr;
    QList<QWidget *> m_pushed;
    QList<DetailNavigationDestination> m_pushedDestinations;

    // The item loaded into the inspector; none while the inspector is hidden.
    std::optional<DetailNavigationDestination> m_inspectorItem;

    // The one host of the "Edit Archive" sheet, whichever list or page presents the copy.
    StoredCopySheet *m_editSheet = nullptr;
};
