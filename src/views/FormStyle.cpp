#include "FormStyle.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace FormStyle {

namespace {

void scaleFont(QWidget *widget, qreal factor)
{
    QFont font = widget->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    widget->setFont(font);
}

}

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Data-like texts ("URL", tag names) must not be read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    makeSecondary(label);
    return label;
}

void makeCaption(QWidget *widget)
{
    scaleFont(widget, 0.85);
}

void makeSubheadline(QWidget *widget)
{
    scaleFont(widget, 0.93);
}

void makeSecondary(QWidget *widget)
{
    setTextColor(widget, widget->palette().color(QPalette::PlaceholderText));
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QColor successColor()
{
    return QColor(0x28, 0xa7, 0x45);
}

QColor failureColor()
{
    return QColor(0xd7, 0x3a, 0x49);
}

}
