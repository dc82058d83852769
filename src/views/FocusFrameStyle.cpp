/*
 * Wraps the platform style and, for three primitives, draws a rounded ring 2 pixels wide in a
 * colour chosen by WCAG contrast against what the primitive sits on. Every other element goes
 * straight to the base style. The focus rect replaces the base drawing and appears only after the
 * keyboard moved the focus. The command button panel and the line edit frame are drawn by the base
 * style first, with the ring on top.
 */
#include "views/FocusFrameStyle.h"

#include <QPainter>
#include <QStyleOption>
#include <QtMath>

namespace {

// WCAG contrast ratio of two colours: 1 (none) to 21 (black on white).
qreal contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        // Each sRGB channel is linearised, then weighted green most and blue least to give
        // relative luminance.
        const auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // Example: white (luminance 1) against black (0) gives 1.05 / 0.05 = 21; two equal colours
    // give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QPalette::ColorGroup groupOf(const QStyleOption &option)
{
    // Disabled takes precedence; an enabled option picks Active or Inactive from its window's
    // state.
    if (!(option.state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
}

}

FocusFrameStyle::FocusFrameStyle(const QString &key)
    : QProxyStyle(key)
{
}

QColor FocusFrameStyle::ringColor(const QPalette &palette, QPalette::ColorGroup group, const QColor &background)
{
    // Highlight is tried before HighlightedText, and the first to reach 3:1 against the background
    // wins. Text is the fallback even when it falls short of 3:1.
    for (const QPalette::ColorRole role : { QPalette::Highlight, QPalette::HighlightedText }) {
        const QColor candidate = palette.color(group, role);
        if (contrast(candidate, background) >= 3)
            return candidate;
    }
    return palette.color(group, QPalette::Text);
}

void FocusFrameStyle::drawRing(QPainter *painter, const QRectF &rect, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect, 3, 3);
    painter->restore();
}

void FocusFrameStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_FrameFocusRect: {
        // Where buttons, check boxes and the rows of plain lists show the focus; as on the
        // platform, once the keyboard has moved it (a click leaves no ring).
        if (!(option->state & State_KeyboardFocusChange))
            return;
        const QPalette::ColorGroup group = groupOf(*option);
        QColor background = option->palette.color(group, QPalette::Button);
        // A focus rect option may carry the colour it is drawn on, such as a selected row; when
        // valid, it replaces the Button colour.
        if (const auto *focus = qstyleoption_cast<const QStyleOptionFocusRect *>(option);
            focus && focus->backgroundColor.isValid())
            background = focus->backgroundColor;
        // Inset by 1 so the 2-pixel pen, centred on the edges, stays inside option->rect.
        drawRing(painter, QRectF(option->rect).adjusted(1, 1, -1, -1), ringColor(option->palette, group, background));
        return;
    }
    case PE_PanelButtonCommand:
        // Push buttons: the platform style marks their focus on the panel itself.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // The ring is drawn after the base panel so that it lies on top of it.
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
            const QPalette::ColorGroup group = groupOf(*option);
            drawRing(painter, QRectF(option->rect).adjusted(1, 1, -1, -1),
                ringColor(option->palette, group, option->palette.color(group, QPalette::Button)));
        }
        return;
    case PE_FrameLineEdit:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // A line edit gets the ring whenever it has focus, clicked or tabbed into, measured
        // against Base, the field's fill.
        if (option->state & State_HasFocus) {
            const QPalette::ColorGroup group = groupOf(*option);
            drawRing(painter, QRectF(option->rect).adjusted(1, 1, -1, -1),
                ringColor(option->palette, group, option->palette.color(group, QPalette::Base)));
        }
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
}
