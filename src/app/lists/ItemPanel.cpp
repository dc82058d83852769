#include "app/lists/ItemPanel.h"

#include "views/FocusFrameStyle.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>

void drawItemPanel(QPainter *painter, QStyleOptionViewItem panel)
{
    panel.text.clear();
    panel.icon = QIcon();
    const QWidget *widget = panel.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    if (!(panel.state & QStyle::State_HasFocus))
        return;
    // The row with the keyboard focus, whether a click or a key moved it there: a ring 2 pixels
    // inside the row's edges, so that a selection shows on both sides of it, and 3:1 or more from the
    // row's background. A row that paints its own content never gets the style's focus frame.
    const QPalette::ColorGroup group = !(panel.state & QStyle::State_Enabled) ? QPalette::Disabled
        : panel.state & QStyle::State_Active                                  ? QPalette::Active
                                                                              : QPalette::Inactive;
    const QColor background = panel.state & QStyle::State_Selected ? panel.palette.color(group, QPalette::Highlight)
        : panel.backgroundBrush.style() == Qt::SolidPattern        ? panel.backgroundBrush.color()
                                                                   : panel.palette.color(group, QPalette::Base);
    FocusFrameStyle::drawRing(painter, QRectF(panel.rect).adjusted(3, 3, -3, -3),
        FocusFrameStyle::ringColor(panel.palette, group, background));
}
