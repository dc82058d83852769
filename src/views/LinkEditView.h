#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class BookmarkFormFields;
class EditState;
class QCheckBox;
class QLabel;
class QPushButton;
struct Tag;

// The form in which a bookmark, or a stored offline copy of one, is edited: the shared fields
// bound to its host's own EditState, an "Unread" switch for a bookmark, "Mark as Read" for a stored
// copy, and "Save". The hosts load EditState before showing the form and decide whether it offers
// "Cancel"; the form never loads or clears EditState.
//
// Closing the editor means clearing the navigation values the hosts watch (presentedEditLink,
// presentedEditArchiveLink, showLinkEditorSidebar, in this order). With "Cancel", Save closes the
// editor once the edit was saved; when it was not (server failure, list busy), the editor stays open
// with the user's values and the list state's showLoadingError tells the user. Without "Cancel"
// (the inspector) the editor always stays open. A URL or title longer than the server takes, or a
// URL text that is no URL (EditState::saveError), is not sent: the form says why and stays open.
// So does a stored copy that was saved while its bookmark could not be had.
class LinkEditView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkEditView)

public:
    LinkEditView(EditState *editState, bool showCancelButton, QWidget *parent = nullptr);
    ~LinkEditView() override;

    EditState *editState() const;
    bool showCancelButton() const { return m_showCancelButton; }
    // True from Save until its save has ended; Save and Ctrl+S are disabled meanwhile, so one edit
    // is not sent twice.
    bool isSaving() const { return m_isSaving; }

    // The size that shows the whole form without scrolling, for the host's window; the size hint
    // is the scroll page's, which is far smaller.
    QSize naturalSize() const;

    // Gives the URL field, the form's first, the keyboard focus, now or when its window is next
    // active.
    void focusFirstField();

    // What "Save" and Ctrl+S do.
    void save();
    void cancel();
    void markAsRead();

private:
    void buildLayout();
    void connectState();
    void refreshFields();
    void refreshKind();
    void showLimitMessage(const QString &message);
    void toggleFavorite(const Tag &tag, bool on);
    void setIsSaving(bool isSaving);
    // Runs without the form, which its host may take away meanwhile.
    static QCoro::Task<> runSave(QPointer<EditState> editState, QPointer<LinkEditView> view, bool closeWhenSaved);

    const QPointer<EditState> m_editState;
    const bool m_showCancelButton;
    bool m_isSaving = false;

    BookmarkFormFields *m_fields = nullptr;
    // Why the last Save sent nothing; hidden again when the URL or the title changes.
    QLabel *m_limitLabel = nullptr;
    QCheckBox *m_unread = nullptr;
    QPushButton *m_markAsRead = nullptr;
    QPushButton *m_saveButton = nullptr;
};
