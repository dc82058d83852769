/*
 * Works out where the filled part of a progress bar lies from the style option and paints only
 * that rectangle, in a fixed blue. The groove, contents and label of the bar are suppressed, and
 * all other elements are drawn by the proxied style. apply() installs the style on one bar and
 * sets the range and height the drawing assumes.
 */
#include "views/MinimalProgressViewStyle.h"

#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionProgressBar>

#include <cmath>

QColor MinimalProgressViewStyle::barColor()
{
    return QColor(0, 122, 255);
}

MinimalProgressViewStyle::MinimalProgressViewStyle() = default;

std::optional<qreal> MinimalProgressViewStyle::fractionCompleted(int minimum, int maximum, int value)
{
    // An empty or reversed range has no fraction, which also keeps the division below from
    // dividing by zero.
    if (maximum <= minimum)
        return std::nullopt;
    // Example: a range of 0 to 10000 at 2500 gives 0.25. A value outside the range gives a
    // fraction outside 0 to 1, which barRect clamps.
    return qreal(value - minimum) / qreal(maximum - minimum);
}

QRectF MinimalProgressViewStyle::barRect(
    std::optional<qreal> fraction, const QRectF &bounds, Qt::LayoutDirection direction)
{
    if (!fraction)
        return {};
    qreal held = *fraction;
    // NaN compares false both ways and would pass through std::clamp unchanged, so it becomes 0
    // first.
    if (std::isnan(held))
        held = 0;
    held = std::clamp<qreal>(held, 0, 1);
    const qreal width = held * bounds.width();
    // In bounds shorter than barHeight, the line takes their whole height.
    const qreal height = std::min(barHeight, bounds.height());
    const qreal top = bounds.center().y() - height / 2;
    // Right to left, the line grows from the right edge. Example: a fraction of 0.25 in bounds
    // from 0 to 200 wide gives width 50 and left 150.
    const qreal left = direction == Qt::RightToLeft ? bounds.right() - width : bounds.left();
    return QRectF(left, top, width, height);
}

void MinimalProgressViewStyle::apply(QProgressBar *bar)
{
    // The style is parented to the bar so it is deleted with it, which gives each bar its own
    // instance.
    auto *style = new MinimalProgressViewStyle;
    style->setParent(bar);
    bar->setStyle(style);
    bar->setTextVisible(false);
    bar->setRange(0, rangeMaximum);
    bar->setFixedHeight(int(barHeight));
    bar->setAttribute(Qt::WA_TranslucentBackground);
    bar->setAutoFillBackground(false);
}

void MinimalProgressViewStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case CE_ProgressBar: {
        const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
        if (!bar)
            return;
        const QRectF rect
            = barRect(fractionCompleted(bar->minimum, bar->maximum, bar->progress), QRectF(bar->rect), bar->direction);
        // A zero fraction or an indeterminate bar gives an empty rectangle, and nothing is
        // painted.
        if (rect.isEmpty())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(rect, barColor());
        painter->restore();
        return;
    }
    case CE_ProgressBarGroove:
    case CE_ProgressBarContents:
    case CE_ProgressBarLabel:
        // Drawn as one piece by CE_ProgressBar: there is no track and no label.
        return;
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
    }
}

QSize MinimalProgressViewStyle::sizeFromContents(
    ContentsType type, const QStyleOption *option, const QSize &size, const QWidget *widget) const
{
    // The height is fixed at barHeight whatever the contents ask for; the width is kept as given.
    if (type == CT_ProgressBar)
        return QSize(size.width(), int(barHeight));
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}
