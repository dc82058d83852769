/*
 * Builds a tag-entry widget from a line edit with a suggestion list stacked below it in one
 * vertical layout. Every text change runs updateSuggestions, which sets the m_showSuggestions
 * flag; refreshList then rebuilds the row buttons only when the computed suggestions differ from
 * m_shownRows. The static helpers split the text on single spaces and do all the matching without
 * touching the widget. A click on a row calls selectSuggestion, which rewrites the text and emits
 * tagsStringEdited, and a focus loss hides the list after hideDelay.
 */
#include "views/TagTextField.h"

#include "views/FormStyle.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Two spaces in a row make an empty word, which KeepEmptyParts keeps in currentToken and
// selectingSuggestion but SkipEmptyParts drops in existingTags.
const QChar separator = u' ';

// A focus change that only follows the window (another window activated, a context menu opened)
// is no edit ending: the field keeps its focus within its window.
bool isWindowLevelReason(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

QPushButton *makeRow(const Tag &tag, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("suggestionRow"));
    row->setAccessibleName(tag.name);
    row->setFlat(true);
    // Clicking a row must not take the focus from the text field: the typing goes on there.
    row->setFocusPolicy(Qt::NoFocus);
    row->setCursor(Qt::PointingHandCursor);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);

    auto *name = new QLabel(tag.name, row);
    name->setObjectName(QStringLiteral("suggestionName"));
    name->setTextFormat(Qt::PlainText);
    // The labels let clicks through to the row button, so a click anywhere on the row selects its
    // tag.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    FormStyle::makeSubheadline(name);
    layout->addWidget(name);
    layout->addStretch(1);

    // The count label appears only when the tag's number of occurrences is known.
    if (tag.occurrences) {
        auto *count = new QLabel(QString::number(*tag.occurrences), row);
        count->setObjectName(QStringLiteral("suggestionCount"));
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        FormStyle::makeCaption(count);
        FormStyle::makeSecondary(count);
        layout->addWidget(count);
    }
    return row;
}

}

TagTextField::TagTextField(const QString &placeholder, QWidget *parent)
    : QWidget(parent)
    , m_lineEdit(new QLineEdit(this))
    , m_list(new QWidget(this))
    , m_listLayout(new QVBoxLayout(m_list))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_lineEdit->setObjectName(QStringLiteral("tagsField"));
    m_lineEdit->setPlaceholderText(placeholder);
    m_lineEdit->setClearButtonEnabled(false);
    // The filter watches the line edit's focus loss to schedule the list's hiding.
    m_lineEdit->installEventFilter(this);
    layout->addWidget(m_lineEdit);

    m_list->setObjectName(QStringLiteral("suggestionList"));
    m_listLayout->setContentsMargins(0, 4, 0, 0);
    m_listLayout->setSpacing(0);
    m_list->hide();
    layout->addWidget(m_list);

    // textChanged fires on every change, host-set or picked text included, so the list re-decides
    // each time; textEdited fires only for typing, so host-set text emits nothing and
    // selectSuggestion emits for itself.
    connect(m_lineEdit, &QLineEdit::textChanged, this, [this] { updateSuggestions(); });
    connect(m_lineEdit, &QLineEdit::textEdited, this, [this](const QString &text) { Q_EMIT tagsStringEdited(text); });
}

TagTextField::~TagTextField() = default;

QString TagTextField::tagsString() const
{
    return m_lineEdit->text();
}

void TagTextField::setTagsString(const QString &tagsString)
{
    // Skipping an equal text leaves the cursor, selection and undo history as the user left them.
    if (m_lineEdit->text() != tagsString)
        m_lineEdit->setText(tagsString);
}

void TagTextField::setAllTags(const QList<Tag> &allTags)
{
    m_allTags = allTags;
    // The list follows the new tags while it may show; whether it may is decided by the text.
    refreshList();
}

QString TagTextField::currentToken(const QString &tagsString)
{
    // split always yields at least one part, so constLast is valid: "a b" gives "b", "a b " and ""
    // give "".
    return tagsString.split(separator, Qt::KeepEmptyParts).constLast();
}

QSet<QString> TagTextField::existingTags(const QString &tagsString)
{
    const QStringList words = tagsString.split(separator, Qt::SkipEmptyParts);
    return QSet<QString>(words.cbegin(), words.cend());
}

QList<Tag> TagTextField::suggestions(const QString &tagsString, const QList<Tag> &allTags)
{
    // Lowered once so matching ignores case: the word "q" finds "Qt" as well as "sql".
    const QString token = currentToken(tagsString).toLower();
    if (token.isEmpty())
        return {};
    const QSet<QString> existing = existingTags(tagsString);
    QList<Tag> found;
    for (const Tag &tag : allTags) {
        const QString lowered = tag.name.toLower();
        // Example: for "Qt q" the word is "q" and existing is {"Qt", "q"}; a tag "qt" contains
        // "q", differs from it and is not in existing exactly, so it is offered.
        if (lowered.contains(token) && lowered != token && !existing.contains(tag.name)) {
            found.append(tag);
            if (found.size() == maxSuggestions)
                break;
        }
    }
    return found;
}

QString TagTextField::selectingSuggestion(const Tag &tag, const QString &tagsString)
{
    // The list is never empty (see currentToken), so last() exists: "news q" with tag "qt" becomes
    // "news qt ".
    QStringList words = tagsString.split(separator, Qt::KeepEmptyParts);
    words.last() = tag.name;
    return words.join(separator) + separator;
}

void TagTextField::selectSuggestion(const Tag &tag)
{
    const QString text = selectingSuggestion(tag, tagsString());
    // setText fires textChanged; the new text ends with a space, so its word is empty and the list
    // already closes there.
    m_lineEdit->setText(text);
    setShowSuggestions(false);
    Q_EMIT tagsStringEdited(text);
}

bool TagTextField::eventFilter(QObject *watched, QEvent *event)
{
    // The event is always passed on unfiltered, so the line edit handles its focus loss as usual.
    if (watched == m_lineEdit && event->type() == QEvent::FocusOut) {
        const auto *focus = static_cast<QFocusEvent *>(event);
        if (!isWindowLevelReason(focus->reason())) {
            // Never cancelled: it also runs when the field has regained focus in the meantime.
            QTimer::singleShot(hideDelay, this, [this] { setShowSuggestions(false); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TagTextField::updateSuggestions()
{
    const QString text = tagsString();
    // For "ne" with a tag "news" the list opens; for "news " the word is empty and it closes.
    setShowSuggestions(!currentToken(text).isEmpty() && !suggestions(text, m_allTags).isEmpty());
}

void TagTextField::setShowSuggestions(bool show)
{
    m_showSuggestions = show;
    refreshList();
}

void TagTextField::refreshList()
{
    // When the rows would be the same, the existing buttons are kept rather than rebuilt.
    const QList<Tag> rows = m_showSuggestions ? suggestions(tagsString(), m_allTags) : QList<Tag> {};
    if (rows == m_shownRows)
        return;
    clearRows();
    m_shownRows = rows;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Tag tag = rows.at(i);
        QPushButton *row = makeRow(tag, m_list);
        // The tag is captured by value, so the click selects this row's tag even after m_shownRows
        // changes.
        connect(row, &QPushButton::clicked, this, [this, tag] { selectSuggestion(tag); });
        m_listLayout->addWidget(row);
        row->show();
        // Every row but the last is followed by a divider.
        if (tag.name != rows.constLast().name) {
            auto *divider = new QFrame(m_list);
            divider->setObjectName(QStringLiteral("suggestionDivider"));
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            m_listLayout->addWidget(divider);
            divider->show();
        }
    }
    // No rows hides the whole list, its top margin included.
    m_list->setVisible(!rows.isEmpty());
}

void TagTextField::clearRows()
{
    // takeAt(0) returns null once the layout is empty; rows and dividers are removed alike.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The row being clicked may be the one going: let its click handler finish first.
            widget->hide();
            widget->deleteLater();
        }
        // Only the layout item is deleted here; its widget goes through deleteLater.
        delete item;
    }
}
