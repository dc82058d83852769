#include "app/lists/ItemPanel.h"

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
}
