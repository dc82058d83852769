/*
 * Builds the pieces the forms share: a frameless, vertically scrolling page whose inner stack the
 * caller fills, and a cancel action bound to both a button and Escape. It also makes bold
 * secondary section labels and offers helpers for font scaling and palette text colours.
 * naturalPageSize() finds the page that scrollingPage() built as the form's direct QScrollArea
 * child and measures its content rather than the scroll area.
 */
#include "views/FormStyle.h"

#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace FormStyle {

namespace {

constexpr int blockSpacing = 16;

void scaleFont(QWidget *widget, qreal factor)
{
    QFont font = widget->font();
    // A font set in pixels reports a non-positive point size, so it is scaled through its pixel
    // size instead, never below 1. Example: 0.85 of 13 pixels rounds to 11.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    widget->setFont(font);
}

}

QVBoxLayout *scrollingPage(QWidget *form)
{
    auto *outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(form);
    // Resizable content follows the viewport's width, so the page only ever needs to scroll
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Clicks on the form's background or its buttons leave the keyboard focus in the field.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // Created without a parent; setWidget() reparents it into the scroll area, which then owns it.
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setSpacing(blockSpacing);
    scroll->setWidget(content);
    return stack;
}

QSize naturalPageSize(const QWidget *form)
{
    const auto *scroll = form->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    if (!scroll || !scroll->widget())
        return form->sizeHint();
    const QWidget *content = scroll->widget();
    const int frame = 2 * scroll->frameWidth();
    // Content gets at least pageWidth, or more if it asks for more. Its height is then measured at
    // that width wherever it supports heightForWidth.
    const int width = qMax(pageWidth - frame, content->sizeHint().width());
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return QSize(width + frame, height + frame);
}

QPushButton *cancelButton(QWidget *form, QWidget *parent, std::function<void()> onCancel)
{
    auto *button = new QPushButton(QObject::tr("Cancel"), parent);
    button->setObjectName(QStringLiteral("cancelButton"));
    button->setToolTip(QObject::tr("Cancel (Esc)"));
    button->setFocusPolicy(Qt::TabFocus);
    // onCancel is copied into the button's connection before being moved into the shortcut's. Both
    // connections use form as context, so they end when form does.
    QObject::connect(button, &QPushButton::clicked, form, onCancel);
    // A shortcut on form with the default window context, so Escape fires wherever the focus is in
    // that window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), form);
    QObject::connect(escape, &QShortcut::activated, form, std::move(onCancel));
    return button;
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
    // Takes the widget's own PlaceholderText colour, so it follows the current palette, light or
    // dark.
    setTextColor(widget, widget->palette().color(QPalette::PlaceholderText));
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // All three text roles are set, so labels, fields and buttons alike show the colour.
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
