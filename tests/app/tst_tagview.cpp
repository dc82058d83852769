/*
 * Tests TagView, a widget for one tag row: its countText gives singular, plural or no text, a row
 * without a count is shorter, and a click on its star button runs the given action once without
 * the row changing the favourite state it was built with.
 */
#include "TagView.h"
#include "TestMain.h"

#include <QTest>
#include <QToolButton>

#include <optional>

// Lets the data columns below carry optional values.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestTagView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countText_data();
    void countText();
    void starRunsTheActionOnce_data();
    void starRunsTheActionOnce();
};

void TestTagView::countText_data()
{
    QTest::addColumn<std::optional<qint64>>("occurrences");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("unknown") << std::optional<qint64>() << std::optional<QString>();
    QTest::newRow("one") << std::optional<qint64>(1) << std::optional<QString>(QStringLiteral("1 bookmark"));
    QTest::newRow("none") << std::optional<qint64>(0) << std::optional<QString>(QStringLiteral("0 bookmarks"));
    QTest::newRow("two") << std::optional<qint64>(2) << std::optional<QString>(QStringLiteral("2 bookmarks"));
    QTest::newRow("twelve") << std::optional<qint64>(12) << std::optional<QString>(QStringLiteral("12 bookmarks"));
}

void TestTagView::countText()
{
    QFETCH(std::optional<qint64>, occurrences);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(TagView::countText(occurrences), expected);

    // A row without a count is one line shorter.
    const TagView withCount(Tag { QStringLiteral("news"), 3 }, false, {});
    const TagView row(Tag { QStringLiteral("news"), occurrences }, false, {});
    QCOMPARE(row.sizeHint().height() == withCount.sizeHint().height(), expected.has_value());
}

void TestTagView::starRunsTheActionOnce_data()
{
    QTest::addColumn<bool>("isFavorite");
    QTest::addColumn<QString>("symbol");
    // The star button's "symbol" property names the filled star for a favourite and the plain star
    // otherwise.
    QTest::newRow("favourite") << true << QStringLiteral("star.fill");
    QTest::newRow("not favourite") << false << QStringLiteral("star");
}

void TestTagView::starRunsTheActionOnce()
{
    QFETCH(bool, isFavorite);
    QFETCH(QString, symbol);
    int runs = 0;
    // The third argument is the star's action; here it counts its runs.
    TagView row(Tag { QStringLiteral("news"), 4 }, isFavorite, [&runs] { ++runs; });
    // Sized to its own height hint at a width of 300, so the star's geometry below is measured in
    // a laid-out row.
    row.resize(300, row.sizeHint().height());
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QCOMPARE(row.starButton()->property("symbol").toString(), symbol);
    QCOMPARE(row.isFavorite(), isFavorite);

    QTest::mouseClick(row.starButton(), Qt::LeftButton);
    QCOMPARE(runs, 1);
    // The row shows what it was given; the creator builds a new one for the new state.
    QCOMPARE(row.isFavorite(), isFavorite);
    // The star sits at the trailing edge.
    QCOMPARE(row.starButton()->geometry().right(), row.width() - 1);
}

ORVEL_TEST_MAIN(TestTagView)
#include "tst_tagview.moc"
