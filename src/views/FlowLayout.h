#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Lays its items out left to right, starting a new row when the next item would pass the width,
// and stacks the rows top to bottom. Every item keeps its own size hint: nothing is stretched,
// shrunk or centred, and an item wider than the whole width stands alone on its row, overflowing.
// The same `spacing` separates neighbours in a row and the rows themselves.
//
// The measuring and placing are pure functions over sizes (below), so the rules can be checked
// without widgets; the QLayout overrides only feed them the items' size hints.
class FlowLayout final : public QLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlowLayout)

public:
    // A row is the indices of its items, in item order.
    using Rows = QList<QList<int>>;

    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // An absent width is an open proposal: everything fits in one row. Always at least one
    // (possibly empty) row.
    static Rows rows(const QList<QSize> &sizes, std::optional<int> proposedWidth, int spacing);
    // The proposed width (0 when open, not the width the row would take) by the rows' heights
    // and the spacing between them.
    static QSize sizeThatFits(const QList<QSize> &sizes, std::optional<int> proposedWidth, int spacing);
    // The top-left corner of every item, rows built from the proposed width, children top-aligned
    // within their row.
    static QList<QPoint> positions(
        const QList<QSize> &sizes, QPoint origin, std::optional<int> proposedWidth, int spacing);

    int flowSpacing() const { return m_spacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // The size hints of the items that take part (hidden widgets do not).
    QList<QSize> itemSizes(QList<QLayoutItem *> *items = nullptr) const;

    int m_spacing;
    QList<QLayoutItem *> m_items;
};
