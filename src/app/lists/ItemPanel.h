#pragma once

class QPainter;
class QStyleOptionViewItem;

// Draws a list row's background as the style draws an item view's (selection, hover), without the
// option's text or icon, and a clear ring around the row that has the keyboard focus: the row's
// delegate paints its own content over it. panel is the row's option after the delegate's
// initStyleOption().
void drawItemPanel(QPainter *painter, QStyleOptionViewItem panel);
