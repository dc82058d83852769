/*
 * Builds the edit form on a scrolling page and binds it both ways to an EditState. Each field edit
 * is written into the state, and each state change rewrites every field, so the state holds the
 * only copy of the values. Save first checks the text it would send against the server's limits,
 * then hands the write to a coroutine that holds only guarded pointers, so the form may be
 * destroyed while the save runs. m_isSaving is set before that coroutine starts and cleared when
 * it ends, so one edit is not sent twice.
 */
#include "views/LinkEditView.h"

#include "appstate/EditState.h"
#include "model/BookmarkLimits.h"
#include "navigation/NavigationState.h"
#include "tag/TagState.h"
#include "views/BookmarkFormFields.h"
#include "views/FormStyle.h"
#include "views/Icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Does nothing without an edit state, or when the state has no navigation state; the state may be
// gone by the time a save ends.
void closeEditor(EditState *editState)
{
    if (!editState)
        return;
    if (NavigationState *navigation = editState->navigationState())
        navigation->closeLinkEditor();
}

// Takes a guarded pointer so that an edit state destroyed before the coroutine starts is never
// touched.
QCoro::Task<> runMarkReadAndClose(QPointer<EditState> editState)
{
    if (editState)
        co_await editState->markReadAndClose();
}

}

LinkEditView::LinkEditView(EditState *editState, bool showCancelButton, QWidget *parent)
    : QWidget(parent)
    , m_editState(editState)
    , m_showCancelButton(showCancelButton)
{
    // The title of a window that shows the form; a sheet for a stored copy titles itself.
    setWindowTitle(tr("Edit Link"));
    // The widgets exist before the state is connected, and the first refresh comes after both, so
    // the form opens showing what the host loaded into the state.
    buildLayout();
    connectState();
    refreshFields();
    refreshKind();
}

LinkEditView::~LinkEditView() = default;

EditState *LinkEditView::editState() const
{
    return m_editState;
}

QSize LinkEditView::naturalSize() const
{
    return FormStyle::naturalPageSize(this);
}

void LinkEditView::focusFirstField()
{
    m_fields->focusUrlField();
}

void LinkEditView::save()
{
    // A second Save while one is in flight returns here, and so does any call once the edit state
    // is gone.
    if (!m_editState || m_isSaving)
        return;
    // With nothing loaded there is nothing to write and nothing to lose.
    const bool loaded = m_editState->currentLink() || m_editState->currentArchiveLink();
    // With nothing loaded, a form that offers Cancel simply closes; the inspector form, which has
    // no Cancel, stays as it is.
    if (!loaded) {
        if (m_showCancelButton)
            closeEditor(m_editState);
        return;
    }
    // The server would refuse it with a 400 that says nothing to the user. It counts the text as
    // sent: the stored text when the field is empty or unchanged, else the typed one, whose
    // non-ASCII letters count once each. A text that is no URL is refused by the save itself.
    const QString sentUrl = m_editState->urlToSend().value_or(QString());
    // Both the URL text and the title are checked, and an absent URL is checked as an empty
    // string. A reason is shown under the fields and nothing is sent.
    if (const std::optional<QString> reason = BookmarkLimits::refusalReason(sentUrl, m_editState->title())) {
        showLimitMessage(*reason);
        return;
    }
    // The flag is set before the coroutine starts, so a Ctrl+S pressed while the save awaits is
    // turned away by the check above; runSave clears it.
    setIsSaving(true);
    runSave(m_editState, this, m_showCancelButton);
}

void LinkEditView::cancel()
{
    closeEditor(m_editState);
}

void LinkEditView::markAsRead()
{
    runMarkReadAndClose(m_editState);
}

void LinkEditView::buildLayout()
{
    QVBoxLayout *stack = FormStyle::scrollingPage(this);
    QWidget *content = stack->parentWidget();

    m_fields = new BookmarkFormFields(content);
    stack->addWidget(m_fields);
    m_limitLabel = new QLabel(content);
    m_limitLabel->setObjectName(QStringLiteral("limitMessage"));
    // A message may quote what the user typed: shown as written, never as rich text.
    m_limitLabel->setTextFormat(Qt::PlainText);
    m_limitLabel->setWordWrap(true);
    FormStyle::makeCaption(m_limitLabel);
    FormStyle::setTextColor(m_limitLabel, FormStyle::failureColor());
    m_limitLabel->hide();
    stack->addWidget(m_limitLabel);

    m_unread = new QCheckBox(tr("Unread"), content);
    m_unread->setObjectName(QStringLiteral("unreadSwitch"));
    stack->addWidget(m_unread);

    auto *buttons = new QHBoxLayout;
    m_markAsRead = new QPushButton(Icons::symbol(QStringLiteral("checkmark.circle")), tr("Mark as Read"), content);
    m_markAsRead->setObjectName(QStringLiteral("markAsReadButton"));
    connect(m_markAsRead, &QPushButton::clicked, this, &LinkEditView::markAsRead);
    buttons->addWidget(m_markAsRead);
    buttons->addStretch(1);

    // Only a host that asked for Cancel gets the button, and its action is cancel().
    if (m_showCancelButton)
        buttons->addWidget(FormStyle::cancelButton(this, content, [this] { cancel(); }));

    m_saveButton = new QPushButton(tr("Save"), content);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    m_saveButton->setToolTip(tr("Save (Ctrl+S)"));
    // As in the add form: a click leaves the focus where the user was typing.
    m_saveButton->setFocusPolicy(Qt::TabFocus);
    connect(m_saveButton, &QPushButton::clicked, this, &LinkEditView::save);
    buttons->addWidget(m_saveButton);
    stack->addLayout(buttons);
    stack->addStretch(1);

    // setIsSaving disables only the button, so the shortcut relies on the m_isSaving check in
    // save() during a save.
    auto *saveShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(saveShortcut, &QShortcut::activated, this, &LinkEditView::save);
}

void LinkEditView::connectState()
{
    // Each field edit goes straight into the edit state; the guard skips it once the state is
    // gone.
    connect(m_fields, &BookmarkFormFields::urlStringEdited, this, [this](const QString &text) {
        if (m_editState)
            m_editState->setUrlString(text);
    });
    connect(m_fields, &BookmarkFormFields::titleEdited, this, [this](const QString &text) {
        if (m_editState)
            m_editState->setTitle(text);
    });
    connect(m_fields, &BookmarkFormFields::descriptionEdited, this, [this](const QString &text) {
        if (m_editState)
            m_editState->setDescription(text);
    });
    connect(m_fields, &BookmarkFormFields::tagsStringEdited, this, [this](const QString &text) {
        if (m_editState)
            m_editState->setTagsString(text);
    });
    connect(m_fields, &BookmarkFormFields::favoriteToggled, this, &LinkEditView::toggleFavorite);
    connect(m_unread, &QCheckBox::toggled, this, [this](bool on) {
        if (m_editState)
            m_editState->setUnread(on);
    });

    // Without a state the field edits stay connected, but there are no state signals to watch.
    if (!m_editState)
        return;
    EditState *state = m_editState;
    // Any of these five changes rewrites all the fields from the state, not only the one that
    // changed.
    for (auto signal : { &EditState::urlStringChanged, &EditState::titleChanged, &EditState::descriptionChanged,
             &EditState::tagsStringChanged, &EditState::unreadChanged })
        connect(state, signal, this, &LinkEditView::refreshFields);
    connect(state, &EditState::currentArchiveLinkChanged, this, &LinkEditView::refreshKind);
    // A changed URL or title may fit now, so the earlier limit message is cleared.
    for (auto signal : { &EditState::urlStringChanged, &EditState::titleChanged })
        connect(state, signal, this, [this] { showLimitMessage(QString()); });
    // A refusal of the edit state (a URL text that is no URL) shows in the same place.
    connect(state, &EditState::saveErrorChanged, this, [this] {
        if (m_editState)
            showLimitMessage(m_editState->saveError());
    });

    // Tags are offered only when the edit state has a tag state.
    if (TagState *tags = state->tagState())
        m_fields->showTagsOf(tags);
}

void LinkEditView::refreshFields()
{
    if (!m_editState)
        return;
    m_fields->setUrlString(m_editState->urlString());
    m_fields->setTitle(m_editState->title());
    m_fields->setDescription(m_editState->description());
    m_fields->setTagsString(m_editState->tagsString());
    m_unread->setChecked(m_editState->unread());
}

void LinkEditView::refreshKind()
{
    // A stored copy has no Unread switch but can be marked read, and a bookmark is the reverse.
    // With no state, the form shows the bookmark controls.
    const bool isArchiveLink = m_editState && m_editState->isArchiveLink();
    m_unread->setVisible(!isArchiveLink);
    m_markAsRead->setVisible(isArchiveLink);
}

void LinkEditView::showLimitMessage(const QString &message)
{
    m_limitLabel->setText(message);
    // Empty text hides the label, so showLimitMessage(QString()) is how the message is cleared.
    m_limitLabel->setVisible(!message.isEmpty());
}

void LinkEditView::toggleFavorite(const Tag &tag, bool on)
{
    if (!m_editState)
        return;
    const QString text = m_editState->tagsString();
    // The tag is added to or removed from the current tag text, and the result goes through the
    // state; its tagsStringChanged signal then refreshes the fields.
    m_editState->setTagsString(on ? TagState::addingTag(tag, text) : TagState::removingTag(tag, text));
}

QCoro::Task<> LinkEditView::runSave(QPointer<EditState> editState, QPointer<LinkEditView> view, bool closeWhenSaved)
{
    if (!editState)
        co_return;
    const bool saved = co_await editState->save();
    // Both pointers are checked again after the await, because the host may have destroyed the
    // form or the state meanwhile.
    if (view)
        view->setIsSaving(false);
    // Only a successful save closes, and only in a form that offers Cancel. If the state went
    // during the save, the guarded pointer is null and closeEditor does nothing.
    if (saved && closeWhenSaved)
        closeEditor(editState);
}

void LinkEditView::setIsSaving(bool isSaving)
{
    // Disables only the button; the shortcut is held back by m_isSaving in save().
    m_isSaving = isSaving;
    m_saveButton->setEnabled(!isSaving);
}
