#pragma once

#include "model/Tag.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AddState;
class BookmarkFormFields;
class OverallAppState;
class QCheckBox;
class QLabel;
class QPushButton;
class Spinner;
class TagState;

// The form in which one bookmark is added: the shared fields, the two options, the state of the
// two services (only where a host probes them), and the buttons. The application shows it as its
// add window; the share tool shows it in its own window with a cancel action and the probes.
//
// The form keeps no entries and runs no operation: every field writes straight into AddState, so
// it shows what the host put there and leaves there what the user typed, and the add flow (pre-fill,
// check, save) is the add state's. Leaving the URL field pre-fills the form from the page and asks
// the server whether the URL is bookmarked already; the form then says so. "Add" saves through the
// add state; once that has created the bookmark the form asks the host to close it
// (dismissRequested). A save that sent nothing keeps the form open and shows why; so does a URL
// that "Add" cannot save, under the URL field: at once when typing on cannot mend it, else once the
// user leaves the field or asks for Add (AddState::urlRefusalWhileTyping), so that a URL being typed
// is not refused. The room for that reason is kept, so that the fields below never move.
//
// Whenever the form comes on screen (its window opens, or it appears in an open one) the keyboard
// focus is in the URL field, wherever it was when the form last closed: what the user types first
// is the address, and no keystroke reaches an option out of sight.
class LinkAddView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkAddView)

public:
    using CancelAction = std::function<void()>;

    // The states the form binds to; they belong to the host's application state and may go before
    // the form.
    struct States {
        AddState *addState = nullptr;
        TagState *tagState = nullptr;
    };

    // With onCancel the form shows "Cancel" (also Escape), which calls it and does nothing else.
    explicit LinkAddView(OverallAppState *appState, CancelAction onCancel = {}, QWidget *parent = nullptr);
    explicit LinkAddView(States states, CancelAction onCancel = {}, QWidget *parent = nullptr);
    ~LinkAddView() override;

    // The size that shows the whole form without scrolling, for the host's window; the size hint
    // is the scroll page's, which is far smaller.
    QSize naturalSize() const;

    // Whether "Add" and its shortcut are enabled.
    bool isAddEnabled() const;
    // The URL field has keyboard focus.
    bool isEditingUrl() const { return m_isEditingUrl; }

    // What "Add" and Ctrl+S do; nothing while they are disabled.
    void save();

Q_SIGNALS:
    // The bookmark was created (and its copy stored or failed): the host closes the form.
    void dismissRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void connectStates();
    // After a bookmark was created: back to the top, the focus in the URL field.
    void startAgain();
    void refreshFields();
    void refreshOptions();
    void refreshServices();
    void refreshAddButton();
    void refreshMessages();
    void toggleFavorite(const Tag &tag, bool on);

    const QPointer<AddState> m_addState;
    const QPointer<TagState> m_tagState;
    const CancelAction m_onCancel;

    bool m_isEditingUrl = false;
    // The user has typed in the URL field since its focus came.
    bool m_isTypingUrl = false;
    // Add (or Ctrl+S) was asked for with the URL text refused; cleared once the text is taken.
    bool m_urlReasonAsked = false;

    BookmarkFormFields *m_fields = nullptr;
    QLabel *m_knownLabel = nullptr;
    QLabel *m_limitLabel = nullptr;
    QCheckBox *m_markAsUnread = nullptr;
    QCheckBox *m_shouldArchive = nullptr;
    QWidget *m_servicesBlock = nullptr;
    struct ServiceRow {
        QWidget *row = nullptr;
        Spinner *spinner = nullptr;
        QLabel *icon = nullptr;
        QLabel *status = nullptr;
    };
    ServiceRow m_linkdingRow;
    ServiceRow m_metadataRow;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_addButton = nullptr;
    Spinner *m_addSpinner = nullptr;
};
