#include "app/lists/ItemPanel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QtMath>

namespace {

// WCAG contrast ratio of two colours: 1 (none) to 21 (black on white).
qreal contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : qPow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The row that has the keyboard focus gets a ring 2 pixels wide, 2 pixels inside its edges so that
// a selection shows on both sides of it, at least 3:1 from the row's background: in the selection
// colour where it stands out that much (some dark palettes pick a selection colour close to their
// base), else in the text colour; on a selected row in the selection's text colour. The style's own
// focus frame is faint, or drawn only after a Tab press, and a row that paints its own content
// never gets it.
void drawFocusRing(QPainter *painter, const QStyleOptionViewItem &panel)
{
    const QPalette::ColorGroup group = !(panel.state & QStyle::State_Enabled) ? QPalette::Disabled
        : panel.state & QStyle::State_Active                                  ? QPalette::Active
                                                                              : QPalette::Inactive;
    QColor colour;
    if (panel.state & QStyle::State_Selected) {
        colour = panel.palette.color(group, QPalette::HighlightedText);
    } else {
        const QColor background = panel.backgroundBrush.style() == Qt::SolidPattern
            ? panel.backgroundBrush.color()
            : panel.palette.color(group, QPalette::Base);
        colour = panel.palette.color(group, QPalette::Highlight);
        if (contrast(colour, background) < 3)
            colour = panel.palette.color(group, QPalette::Text);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(panel.rect).adjusted(3, 3, -3, -3), 4, 4);
    painter->restore();
}

}

void drawItemPanel(QPainter *painter, QStyleOptionViewItem panel)
{
    panel.text.clear();
    panel.icon = QIcon();
    const QWidget *widget = panel.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    if (panel.state & QStyle::State_HasFocus)
        drawFocusRing(painter, panel);
}
