/*
 * Wraps a layout's visible items into rows by their size hints. rows() splits the sizes against a
 * proposed width, and sizeThatFits() and positions() build the height and the corners from that
 * same split. The QLayout overrides feed them sizes from itemSizes(), which skips empty items.
 * heightForWidth() and setGeometry() pass the width inside the contents margins, while sizeHint()
 * passes an open width and so measures a single row.
 */
#include "views/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

// A row is as high as its tallest item; an empty row is 0 high.
int rowHeight(const QList<QSize> &sizes, const QList<int> &row)
{
    int height = 0;
    for (const int index : row)
        height = std::max(height, sizes.at(index).height());
    return height;
}

}

FlowLayout::FlowLayout(int spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items. takeAt(0) hands each one back until none is left, so each is
    // deleted once.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

FlowLayout::Rows FlowLayout::rows(const QList<QSize> &sizes, std::optional<int> proposedWidth, int spacing)
{
    // 64 bits: x runs past the open width's "infinity" after a wide child.
    const qint64 maxWidth = proposedWidth ? *proposedWidth : std::numeric_limits<qint64>::max() / 2;
    // Starting with one empty row keeps result.last() valid and gives empty input its single empty
    // row.
    Rows result { QList<int> {} };
    qint64 x = 0;
    for (int index = 0; index < sizes.size(); ++index) {
        const qint64 width = sizes.at(index).width();
        // A row breaks only when it already holds an item, so an item wider than maxWidth takes a
        // row of its own. Example: widths 50, 50, 50, spacing 10, width 120. x goes 0, then 60,
        // then 120; 120 + 50 > 120 breaks, giving rows {0, 1} and {2}.
        if (x + width > maxWidth && !result.last().isEmpty()) {
            result.append(QList<int> {});
            x = 0;
        }
        result.last().append(index);
        x += width + spacing;
    }
    return result;
}

QSize FlowLayout::sizeThatFits(const QList<QSize> &sizes, std::optional<int> proposedWidth, int spacing)
{
    const Rows built = rows(sizes, proposedWidth, spacing);
    int height = 0;
    for (qsizetype i = 0; i < built.size(); ++i) {
        height += rowHeight(sizes, built.at(i));
        // Spacing goes only between rows: two rows 30 high with spacing 10 give 70.
        if (i + 1 < built.size())
            height += spacing;
    }
    return QSize(proposedWidth.value_or(0), height);
}

QList<QPoint> FlowLayout::positions(
    const QList<QSize> &sizes, QPoint origin, std::optional<int> proposedWidth, int spacing)
{
    // Sized up front so each index can be written directly; no items give an empty list.
    QList<QPoint> result(sizes.size());
    int y = origin.y();
    for (const QList<int> &row : rows(sizes, proposedWidth, spacing)) {
        int x = origin.x();
        for (const int index : row) {
            result[index] = QPoint(x, y);
            x += sizes.at(index).width() + spacing;
        }
        // An empty row (no items at all) still advances by the spacing; nothing follows it.
        y += rowHeight(sizes, row) + spacing;
    }
    return result;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // No expanding direction: the layout never asks for more room than its items' hints.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Items are offered the width left inside the left and right margins, never below 0.
    const int inner = std::max(0, width - margins.left() - margins.right());
    return sizeThatFits(itemSizes(), inner, m_spacing).height() + margins.top() + margins.bottom();
}

QSize FlowLayout::minimumSize() const
{
    // Wrapping is the point: the layout can be as narrow as its host wants, the height following
    // from heightForWidth.
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QSize open = sizeThatFits(itemSizes(), std::nullopt, m_spacing);
    // An open width makes sizeThatFits() report width 0, so the hint is only the margins wide and
    // one row high.
    return open.grownBy(margins);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QList<QLayoutItem *> items;
    const QList<QSize> sizes = itemSizes(&items);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    // Rows are rebuilt from the real inner width on every geometry change. corners, sizes and
    // items share one order because itemSizes() fills sizes and items together.
    const QList<QPoint> corners = positions(sizes, inner.topLeft(), inner.width(), m_spacing);
    for (qsizetype i = 0; i < items.size(); ++i)
        items.at(i)->setGeometry(QRect(corners.at(i), sizes.at(i)));
}

QList<QSize> FlowLayout::itemSizes(QList<QLayoutItem *> *items) const
{
    QList<QSize> sizes;
    for (QLayoutItem *item : m_items) {
        // A hidden widget's item reports isEmpty() and takes no place in any row.
        if (item->isEmpty())
            continue;
        sizes.append(item->sizeHint());
        if (items)
            items->append(item);
    }
    return sizes;
}
