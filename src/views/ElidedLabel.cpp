/*
 * Paints a label's text on one line, with line breaks and control characters turned into spaces
 * and the end elided to fit the contents width. Its size hints ask only for a small fixed width
 * and one line of height.
 */
#include "views/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget *parent)
    : ElidedLabel(QString(), parent)
{
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // A name is data: shown as it is, never as markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ElidedLabel::singleLine(const QString &text)
{
    QString result = text;
    // A CRLF pair becomes one space here. The loop below would otherwise turn it into two.
    result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // Tab, CR and LF fall in Other_Control. Line and paragraph separators belong to other
    // categories, so they are checked by name.
    for (QChar &character : result) {
        if (character.category() == QChar::Other_Control || character == QChar::LineSeparator
            || character == QChar::ParagraphSeparator)
            character = QLatin1Char(' ');
    }
    return result;
}

QString ElidedLabel::shownText(const QString &text, const QFontMetrics &metrics, int width)
{
    // A contents area narrower than its margins gives a negative width, which is clamped to 0
    // before eliding.
    return metrics.elidedText(singleLine(text), Qt::ElideRight, qMax(0, width));
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int height = fontMetrics().height() + 2 * margin() + margins.top() + margins.bottom();
    // Asks for a fixed 40 pixels of text width whatever the text holds, so a long name never
    // widens its layout.
    return QSize(leastWidth + margins.left() + margins.right(), height);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return sizeHint();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    // Elides the label's current text on every paint, so no elided copy has to be kept in step
    // with resizes.
    const QString shown = shownText(text(), fontMetrics(), area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
