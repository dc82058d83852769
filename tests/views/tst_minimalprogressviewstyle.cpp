/*
 * Tests the minimal progress style in two ways: barRect as a pure function of fraction, bounds and
 * layout direction, and a styled QProgressBar rendered to an image. For the rendered bar, draw()
 * scans the middle pixel row and counts pixels that exactly match barColor, so the tests can check
 * how wide the drawn bar is and where it starts.
 */
#include "TestMain.h"
#include "views/MinimalProgressViewStyle.h"

#include <QImage>
#include <QProgressBar>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The blue pixels in the middle row of the bar as drawn, and the first of them.
struct Drawn {
    int bluePixels = 0;
    // Stays -1 when no pixel matches.
    int firstBlue = -1;
};

Drawn draw(QProgressBar &bar)
{
    // grab() renders the widget off screen, so the bar never needs to be shown.
    const QImage image = bar.grab().toImage();
    Drawn drawn;
    const int row = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        // The colour must match exactly, so blended edge pixels are not counted.
        if (QColor(image.pixel(x, row)) == MinimalProgressViewStyle::barColor()) {
            if (drawn.firstBlue < 0)
                drawn.firstBlue = x;
            ++drawn.bluePixels;
        }
    }
    return drawn;
}

}

class TestMinimalProgressViewStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void barRectFollowsFraction_data()
    {
        QTest::addColumn<std::optional<qreal>>("fraction");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QRectF>("expected");

        const QRectF strip(0, 0, 600, 4);
        // Width is the fraction of the bounds width; the fraction is clamped to 0..1, NaN gives
        // zero width, and an indeterminate fraction gives a null rectangle.
        QTest::newRow("half") << std::optional<qreal>(0.5) << strip << Qt::LeftToRight << QRectF(0, 0, 300, 4);
        QTest::newRow("whole") << std::optional<qreal>(1.0) << strip << Qt::LeftToRight << QRectF(0, 0, 600, 4);
        QTest::newRow("zero") << std::optional<qreal>(0.0) << strip << Qt::LeftToRight << QRectF(0, 0, 0, 4);
        QTest::newRow("indeterminate") << std::optional<qreal>() << strip << Qt::LeftToRight << QRectF();
        QTest::newRow("past the end held to the width")
            << std::optional<qreal>(1.7) << strip << Qt::LeftToRight << QRectF(0, 0, 600, 4);
        QTest::newRow("negative held to nothing")
            << std::optional<qreal>(-0.2) << strip << Qt::LeftToRight << QRectF(0, 0, 0, 4);
        QTest::newRow("not a number draws nothing") << std::optional<qreal>(std::numeric_limits<qreal>::quiet_NaN())
                                                    << strip << Qt::LeftToRight << QRectF(0, 0, 0, 4);
        // The strip keeps its 4 pixel height and is centred: y = (20 - 4) / 2 = 8, width 400 *
        // 0.25 = 100, starting at x 10.
        QTest::newRow("taller container centres the strip")
            << std::optional<qreal>(0.25) << QRectF(10, 0, 400, 20) << Qt::LeftToRight << QRectF(10, 8, 100, 4);
        // Right to left, half of 600 is 300 wide and is anchored at the right edge, so x = 300.
        QTest::newRow("right to left starts at the right")
            << std::optional<qreal>(0.5) << strip << Qt::RightToLeft << QRectF(300, 0, 300, 4);
    }

    void barRectFollowsFraction()
    {
        QFETCH(std::optional<qreal>, fraction);
        QFETCH(QRectF, bounds);
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QRectF, expected);
        QCOMPARE(MinimalProgressViewStyle::barRect(fraction, bounds, direction), expected);
    }

    void drawsOnlyTheCompletedPart_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("bluePixels");

        // With rangeMaximum as the maximum, half the range fills 300 of the 600 pixels; a maximum
        // of 0 puts QProgressBar in its busy state, which is expected to draw nothing.
        const int full = MinimalProgressViewStyle::rangeMaximum;
        QTest::newRow("half") << full << full / 2 << 300;
        QTest::newRow("whole") << full << full << 600;
        QTest::newRow("none") << full << 0 << 0;
        QTest::newRow("indeterminate") << 0 << 0 << 0;
    }

    void drawsOnlyTheCompletedPart()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(int, bluePixels);

        QProgressBar bar;
        MinimalProgressViewStyle::apply(&bar);
        bar.setMaximum(maximum);
        bar.setValue(value);
        bar.resize(600, 4);
        // Checks that the style accepts the 4 pixel height rather than imposing a taller minimum.
        QCOMPARE(bar.height(), 4);

        const Drawn drawn = draw(bar);
        QCOMPARE(drawn.bluePixels, bluePixels);
        if (bluePixels > 0)
            QCOMPARE(drawn.firstBlue, 0);
        // No track: what is not bar stays see-through.
        const QImage image = bar.grab().toImage();
        // The right end of the middle row must stay fully transparent whenever the bar does not
        // reach it.
        if (bluePixels < 600)
            QCOMPARE(qAlpha(image.pixel(599, 2)), 0);
    }
};

ORVEL_TEST_MAIN(TestMinimalProgressViewStyle)
#include "tst_minimalprogressviewstyle.moc"
