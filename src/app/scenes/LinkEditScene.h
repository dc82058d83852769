#pragma once

#include "app/scenes/SceneWindow.h"

#include <QObject>
#include <QPointer>

class EditState;
class NavigationState;
class OverallAppState;
class WindowRouter;

// The edit-link window, opened by the route "editLink": the edit form for the bookmark presented
// in the navigation state, or "Edit Link 2" when opened while none is. It has its own edit state,
// so that neither the inspector nor a selection in the main window changes what it edits. The form
// is loaded when the route comes with another bookmark, so a window that stayed open never keeps
// showing the previous one; the same bookmark again brings the window forward with the user's
// entries kept. It comes up over the main window. presentedEditLink cleared elsewhere (another
// editor closing) leaves the form and the entries as they are: only closing the window clears
// them, and presentedEditLink with them. The keyboard focus starts in the form's first field
// whenever the window opens, wherever it was when the window closed.
class LinkEditScene final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkEditScene)

public:
    // mainWindow (may be null) is the window it belongs to.
    LinkEditScene(NavigationState *navigationState, OverallAppState *overallAppState, WindowRouter *router,
        QWidget *mainWindow = nullptr, QObject *parent = nullptr);
    ~LinkEditScene() override;

    void open();
    SceneWindow *window() const { return m_window; }
    // True while the window shows the form rather than the text.
    bool showsForm() const { return m_showsForm; }
    // True while the window is open and its form saves.
    bool isSaving() const;
    EditState *editState() const { return m_editState; }

private:
    void showContent();

    QPointer<NavigationState> m_navigationState;
    QPointer<OverallAppState> m_overallAppState;
    QPointer<QWidget> m_mainWindow;
    QPointer<SceneWindow> m_window;
    EditState *m_editState = nullptr;
    bool m_showsForm = false;
};
