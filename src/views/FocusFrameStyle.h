#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

class QRectF;

// The programs' style: the platform's own, with the keyboard focus marked so that it shows in light
// and dark palettes alike. A field with the focus, and a button, check box or row that the keyboard
// moved to, get a ring 2 pixels wide where the style marks the focus. The platform style marks it
// with a thin line in a shade of the selection colour, which some dark palettes pick close to
// their base, so the mark is lost there.
class FocusFrameStyle final : public QProxyStyle
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusFrameStyle)

public:
    // Over the style named key, as QStyleFactory knows it.
    explicit FocusFrameStyle(const QString &key);

    // The ring's colour on background: the selection colour where it stands 3:1 or more from it,
    // else the selected text colour where that does (on the selection itself, on a dark base), else
    // the text colour.
    static QColor ringColor(const QPalette &palette, QPalette::ColorGroup group, const QColor &background);
    // A rounded ring 2 pixels wide, centred on the edges of rect.
    static void drawRing(QPainter *painter, const QRectF &rect, const QColor &color);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
};
