/*
 * Checks FlowLayout, which lays children out left to right and starts a new row when the next
 * child would pass the width. The static rows, sizeThatFits and positions functions are fed one
 * table of child sizes and widths with a spacing of 8. The same table is then run through real
 * widgets in a FlowLayout, whose heightForWidth and setGeometry must agree with it. A last test
 * shows that hidden children take no room.
 */
#include "views/FlowLayout.h"

#include "TestMain.h"

#include <QWidget>

#include <optional>

// Lets std::optional<int> be a test-data column; an empty optional means the width is left open.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A child whose ideal size is fixed, as a favourite button's is.
class Box final : public QWidget
{
public:
    Box(QSize size, QWidget *parent)
        : QWidget(parent)
        , m_size(size)
    {
    }
    // A fixed sizeHint, so each child's placed size is known in advance.
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// The middle child is 30 high and the others 20, so a row's height is decided by its tallest
// child.
const QList<QSize> threeChildren { { 50, 20 }, { 50, 30 }, { 50, 20 } };

}

class TestFlowLayout final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void widgetsFollowTheRows_data() { layout_data(); }
    void widgetsFollowTheRows();
    void hiddenChildrenTakeNoPlace();
};

void TestFlowLayout::layout_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<std::optional<int>>("width");
    QTest::addColumn<FlowLayout::Rows>("rows");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("positions");

    // 50 + 8 + 50 = 108 fits in 120, but adding the third gives 166, so it wraps. The height is 30
    // (tallest in row one) + 8 + 20 = 58, and the third child sits at y = 38.
    QTest::newRow("width 120: two, then one")
        << threeChildren << std::optional<int>(120) << FlowLayout::Rows { { 0, 1 }, { 2 } } << QSize(120, 58)
        << QList<QPoint> { { 0, 0 }, { 58, 0 }, { 0, 38 } };
    // 108 equals the width, so a child that ends exactly at the edge still shares the row.
    QTest::newRow("width 108: second ends exactly at the edge")
        << threeChildren << std::optional<int>(108) << FlowLayout::Rows { { 0, 1 }, { 2 } } << QSize(108, 58)
        << QList<QPoint> { { 0, 0 }, { 58, 0 }, { 0, 38 } };
    // 108 no longer fits in 107, so each child takes its own row: y = 0, 20 + 8 = 28 and 28 + 30 +
    // 8 = 66, for a height of 86.
    QTest::newRow("width 107: one row each")
        << threeChildren << std::optional<int>(107) << FlowLayout::Rows { { 0 }, { 1 }, { 2 } } << QSize(107, 86)
        << QList<QPoint> { { 0, 0 }, { 0, 28 }, { 0, 66 } };
    // Without a width nothing wraps. The children sit at x = 0, 58 and 116, and the reported width
    // is 0, not 166.
    QTest::newRow("open width: one row, width 0")
        << threeChildren << std::optional<int>() << FlowLayout::Rows { { 0, 1, 2 } } << QSize(0, 30)
        << QList<QPoint> { { 0, 0 }, { 58, 0 }, { 116, 0 } };
    // The 200-wide child takes a row by itself although it is wider than 120. The two 50-wide ones
    // share the next row at y = 20 + 8 = 28, for a height of 48.
    QTest::newRow("child wider than the width stands alone")
        << QList<QSize> { { 200, 20 }, { 50, 20 }, { 50, 20 } } << std::optional<int>(120)
        << FlowLayout::Rows { { 0 }, { 1, 2 } } << QSize(120, 48) << QList<QPoint> { { 0, 0 }, { 0, 28 }, { 58, 28 } };
    // An empty list still gives one empty row, and the height is 0.
    QTest::newRow("no children") << QList<QSize> {} << std::optional<int>(120) << FlowLayout::Rows { {} }
                                 << QSize(120, 0) << QList<QPoint> {};
    QTest::newRow("no children, open width")
        << QList<QSize> {} << std::optional<int>() << FlowLayout::Rows { {} } << QSize(0, 0) << QList<QPoint> {};
}

void TestFlowLayout::layout()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(std::optional<int>, width);
    QFETCH(FlowLayout::Rows, rows);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, positions);

    QCOMPARE(FlowLayout::rows(sizes, width, 8), rows);
    QCOMPARE(FlowLayout::sizeThatFits(sizes, width, 8), size);
    QCOMPARE(FlowLayout::positions(sizes, QPoint(0, 0), width, 8), positions);
    // Placing starts at the bounds' corner.
    QList<QPoint> shifted = positions;
    for (QPoint &point : shifted)
        point += QPoint(10, 5);
    // Every position moves by the bounds' origin and by nothing else.
    QCOMPARE(FlowLayout::positions(sizes, QPoint(10, 5), width, 8), shifted);
}

void TestFlowLayout::widgetsFollowTheRows()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(std::optional<int>, width);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, positions);
    // The widget rows need a concrete width, so the open-width rows are skipped.
    if (!width)
        QSKIP("a laid-out widget always has a width");

    QWidget container;
    auto *flow = new FlowLayout(8, &container);
    QList<Box *> boxes;
    for (const QSize &childSize : sizes) {
        boxes.append(new Box(childSize, &container));
        flow->addWidget(boxes.last());
    }

    // heightForWidth must give the same height as sizeThatFits for that width.
    QCOMPARE(flow->heightForWidth(*width), size.height());
    flow->setGeometry(QRect(0, 0, *width, size.height()));
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        // Children keep their ideal size and are top-aligned: the 20-high one next to the 30-high
        // one is not centred.
        QCOMPARE(boxes.at(i)->geometry(), QRect(positions.at(i), sizes.at(i)));
    }
}

void TestFlowLayout::hiddenChildrenTakeNoPlace()
{
    QWidget container;
    auto *flow = new FlowLayout(8, &container);
    auto *first = new Box({ 50, 20 }, &container);
    auto *hidden = new Box({ 50, 30 }, &container);
    auto *third = new Box({ 50, 20 }, &container);
    for (QWidget *box :
        { static_cast<QWidget *>(first), static_cast<QWidget *>(hidden), static_cast<QWidget *>(third) })
        flow->addWidget(box);
    hidden->setVisible(false);

    // The hidden child is left out, so the third takes its place at x = 50 + 8 = 58, and the row
    // is 20 high rather than 30.
    flow->setGeometry(QRect(0, 0, 108, 20));
    QCOMPARE(third->geometry(), QRect(58, 0, 50, 20));
    QCOMPARE(flow->heightForWidth(108), 20);
}

ORVEL_TEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
