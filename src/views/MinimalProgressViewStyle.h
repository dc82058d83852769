#pragma once

#include <QColor>
#include <QProxyStyle>
#include <QRectF>

#include <optional>

class QProgressBar;

// Draws a determinate progress bar as a thin blue line from the leading edge, as long as the
// completed fraction of the width; no track, no rounding, no text. An indeterminate bar (minimum
// equal to maximum) draws nothing.
class MinimalProgressViewStyle final : public QProxyStyle
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MinimalProgressViewStyle)

public:
    static constexpr qreal barHeight = 4;
    static QColor barColor();

    MinimalProgressViewStyle();

    // The completed fraction of a bar's range; absent for an indeterminate one.
    static std::optional<qreal> fractionCompleted(int minimum, int maximum, int value);
    // The blue rectangle drawn inside bounds: barHeight high, centred vertically, from the leading
    // edge. Empty for an absent fraction; the fraction is held to 0...1 (a value that is not a
    // number counts as 0).
    static QRectF barRect(std::optional<qreal> fraction, const QRectF &bounds, Qt::LayoutDirection direction);

    // Gives the bar this style (owned by the bar), its height and a range fine enough for a pixel.
    static void apply(QProgressBar *bar);
    // The range apply() sets: 0 to rangeMaximum.
    static constexpr int rangeMaximum = 10000;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
        const QWidget *widget = nullptr) const override;
};
