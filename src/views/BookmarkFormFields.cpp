#include "views/BookmarkFormFields.h"

#include "tag/TagState.h"
#include "views/FlowLayout.h"
#include "views/FocusFrameStyle.h"
#include "views/FormStyle.h"
#include "views/TagTextField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int sectionSpacing = 16;
constexpr int labelSpacing = 4;
constexpr int favoriteSpacing = 8;
constexpr int descriptionMinimumHeight = 80;

// Starts at a few lines and grows only when the form has room to spare.
class DescriptionEdit final : public QPlainTextEdit
{
public:
    QSize sizeHint() const override { return QSize(QPlainTextEdit::sizeHint().width(), 96); }
};

QWidget *section(const QString &label, QWidget *control, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(labelSpacing);
    layout->addWidget(FormStyle::sectionLabel(label, box));
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

// Button texts read "&" as a mnemonic mark; a tag name is shown as it is.
QString buttonText(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}

BookmarkFormFields::BookmarkFormFields(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(sectionSpacing);

    m_urlField = new QLineEdit;
    m_urlField->setObjectName(QStringLiteral("urlField"));
    m_urlField->setPlaceholderText(tr("URL"));
    m_urlField->installEventFilter(this);
    QWidget *urlSection = section(QStringLiteral("URL"), m_urlField, this);
    m_urlMessage = new QLabel(urlSection);
    m_urlMessage->setObjectName(QStringLiteral("urlMessage"));
    m_urlMessage->setTextFormat(Qt::PlainText);
    m_urlMessage->setWordWrap(true);
    FormStyle::makeCaption(m_urlMessage);
    FormStyle::setTextColor(m_urlMessage, FormStyle::failureColor());
    // Its room stays while it is hidden: the fields below keep their places as it comes and goes,
    // so that a click meant for one of them lands on it.
    QSizePolicy keepsRoom = m_urlMessage->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_urlMessage->setSizePolicy(keepsRoom);
    // A line's room, as the label takes it for a line of text.
    m_urlMessage->setText(QStringLiteral(" "));
    m_urlMessage->setMinimumHeight(m_urlMessage->sizeHint().height());
    m_urlMessage->clear();
    m_urlMessage->hide();
    urlSection->layout()->addWidget(m_urlMessage);
    layout->addWidget(urlSection);

    m_titleField = new QLineEdit;
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setPlaceholderText(tr("Title"));
    layout->addWidget(section(QStringLiteral("Title"), m_titleField, this));

    m_descriptionEdit = new DescriptionEdit;
    m_descriptionEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    m_descriptionEdit->setMinimumHeight(descriptionMinimumHeight);
    m_descriptionEdit->setTabChangesFocus(true);
    // Framed as the other fields are, with the same ring while it has the focus: the style sheet takes
    // the style's own frame away.
    const QPalette colours = m_descriptionEdit->palette();
    const QColor ring
        = FocusFrameStyle::ringColor(colours, QPalette::Active, colours.color(QPalette::Active, QPalette::Base));
    m_descriptionEdit->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 77); border-radius: 5px; padding: 1px; }"
                       "QPlainTextEdit:focus { border: 2px solid %1; padding: 0px; }")
            .arg(ring.name()));
    layout->addWidget(section(QStringLiteral("Description"), m_descriptionEdit, this));

    auto *favorites = new QWidget;
    favorites->setObjectName(QStringLiteral("favoriteButtons"));
    m_favoritesLayout = new FlowLayout(favoriteSpacing, favorites);
    m_favoritesSection = section(QStringLiteral("Favorites"), favorites, this);
    m_favoritesSection->setObjectName(QStringLiteral("favoritesSection"));
    m_favoritesSection->hide();
    layout->addWidget(m_favoritesSection);

    m_tagField = new TagTextField(tr("Space-separated tags"));
    layout->addWidget(section(QStringLiteral("Tags"), m_tagField, this));

    connect(m_urlField, &QLineEdit::textEdited, this, &BookmarkFormFields::urlStringEdited);
    connect(m_titleField, &QLineEdit::textEdited, this, &BookmarkFormFields::titleEdited);
    connect(m_descriptionEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingDescription)
            Q_EMIT descriptionEdited(m_descriptionEdit->toPlainText());
    });
    connect(m_tagField, &TagTextField::tagsStringEdited, this, &BookmarkFormFields::tagsStringEdited);
    // Typing a word that names a favourite switches its button on with no callback.
    connect(m_tagField->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshFavoriteStates(); });
}

BookmarkFormFields::~BookmarkFormFields() = default;

void BookmarkFormFields::focusUrlField()
{
    m_urlField->setFocus(Qt::OtherFocusReason);
}

QString BookmarkFormFields::urlString() const
{
    return m_urlField->text();
}

void BookmarkFormFields::setUrlString(const QString &urlString)
{
    // Writing back the text the user has just typed would move the cursor to the end.
    if (m_urlField->text() != urlString)
        m_urlField->setText(urlString);
}

void BookmarkFormFields::setUrlMessage(const QString &message)
{
    m_urlMessage->setText(message);
    m_urlMessage->setVisible(!message.isEmpty());
}

QString BookmarkFormFields::title() const
{
    return m_titleField->text();
}

void BookmarkFormFields::setTitle(const QString &title)
{
    if (m_titleField->text() != title)
        m_titleField->setText(title);
}

QString BookmarkFormFields::description() const
{
    return m_descriptionEdit->toPlainText();
}

void BookmarkFormFields::setDescription(const QString &description)
{
    if (m_descriptionEdit->toPlainText() == description)
        return;
    m_settingDescription = true;
    m_descriptionEdit->setPlainText(description);
    m_settingDescription = false;
}

QString BookmarkFormFields::tagsString() const
{
    return m_tagField->tagsString();
}

void BookmarkFormFields::setTagsString(const QString &tagsString)
{
    m_tagField->setTagsString(tagsString);
}

void BookmarkFormFields::setAllTags(const QList<Tag> &allTags)
{
    m_tagField->setAllTags(allTags);
}

void BookmarkFormFields::setFavoriteTags(const QList<Tag> &favoriteTags)
{
    if (favoriteTags == m_favoriteTags)
        return;
    m_favoriteTags = favoriteTags;
    rebuildFavoriteButtons();
}

void BookmarkFormFields::showTagsOf(TagState *tagState)
{
    connect(tagState, &TagState::tagsChanged, this, [this, tagState] { setAllTags(tagState->tags()); });
    connect(tagState, &TagState::favoriteTagsChanged, this,
        [this, tagState] { setFavoriteTags(tagState->favoriteTags()); });
    setAllTags(tagState->tags());
    setFavoriteTags(tagState->favoriteTags());
}

void BookmarkFormFields::setIsDisabled(bool isDisabled)
{
    const QList<QWidget *> fields { m_urlField, m_titleField, m_descriptionEdit };
    if (isDisabled) {
        // Qt would hand the focus of a field it disables to the next enabled one, the tag field:
        // what the user types next, meant for this field, would become tags.
        QWidget *focused = window()->focusWidget();
        for (QWidget *field : fields) {
            if (focused && (focused == field || field->isAncestorOf(focused))) {
                m_waitingFocus = field;
                setFocus(Qt::OtherFocusReason);
            }
        }
    }
    for (QWidget *field : fields)
        field->setDisabled(isDisabled);
    if (!isDisabled && m_waitingFocus) {
        QWidget *field = std::exchange(m_waitingFocus, nullptr);
        if (hasFocus()) {
            field->setFocus(Qt::OtherFocusReason);
        } else if (field == m_urlField && m_urlHasFocus) {
            // The user has gone to another part of the window meanwhile: the URL field is left now.
            m_urlHasFocus = false;
            Q_EMIT urlFocusChanged(false);
        }
    }
}

bool BookmarkFormFields::event(QEvent *event)
{
    // While the focus waits for a disabled field, Tab does not move it on to the tag field.
    if (event->type() == QEvent::KeyPress && m_waitingFocus && hasFocus()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return true;
    }
    return QWidget::event(event);
}

bool BookmarkFormFields::isFavoriteOn(const Tag &tag, const QString &tagsString)
{
    return tagsString.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(tag.name);
}

bool BookmarkFormFields::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_urlField && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const auto *focus = static_cast<QFocusEvent *>(event);
        const bool hasFocus = event->type() == QEvent::FocusIn;
        // Another window or a context menu taking the focus leaves the field focused in its window,
        // and so does the form holding the focus for it while it is disabled.
        const bool windowLevelLoss
            = !hasFocus && (focus->reason() == Qt::ActiveWindowFocusReason || focus->reason() == Qt::PopupFocusReason);
        const bool heldForIt = !hasFocus && m_waitingFocus == m_urlField;
        if (!windowLevelLoss && !heldForIt && hasFocus != m_urlHasFocus) {
            m_urlHasFocus = hasFocus;
            Q_EMIT urlFocusChanged(hasFocus);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BookmarkFormFields::rebuildFavoriteButtons()
{
    for (QPushButton *button : std::as_const(m_favoriteButtons)) {
        // It may be the button whose click is being handled.
        button->hide();
        button->deleteLater();
    }
    m_favoriteButtons.clear();
    QWidget *container = m_favoritesLayout->parentWidget();
    for (const Tag &tag : std::as_const(m_favoriteTags)) {
        auto *button = new QPushButton(buttonText(tag.name), container);
        button->setObjectName(QStringLiteral("favoriteButton"));
        button->setAccessibleName(tag.name);
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, tag](bool on) {
            Q_EMIT favoriteToggled(tag, on);
            // The host may have left the text as it was: show what the text says, not the click.
            refreshFavoriteStates();
        });
        m_favoritesLayout->addWidget(button);
        button->show();
        m_favoriteButtons.append(button);
    }
    m_favoritesSection->setVisible(!m_favoriteTags.isEmpty());
    refreshFavoriteStates();
}

void BookmarkFormFields::refreshFavoriteStates()
{
    const QString text = tagsString();
    for (qsizetype i = 0; i < m_favoriteButtons.size(); ++i)
        m_favoriteButtons.at(i)->setChecked(isFavoriteOn(m_favoriteTags.at(i), text));
}
