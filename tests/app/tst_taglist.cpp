/*
 * Tests the tag list: a TagListModel built over a TagState that loads its tags through a
 * FakeBookmarkClient, and a TagItemDelegate that sizes, lays out and paints each row with a star
 * at its trailing edge. Before each test function, init builds a fresh fake client and a TagState
 * over a GroupStore file in a temporary directory, and cleanup drops both. Tests feed tags with
 * loadTags, which waits for the state's load before the model is read. Some tests call the
 * delegate's static countText and layout directly; others drive a real QListView with mouse
 * clicks, key presses and accessibility queries and check the model, the selection and the
 * favourites together.
 */
#include "FakeBookmarkClient.h"
#include "ModelChecking.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "app/lists/TagItemDelegate.h"
#include "app/lists/TagListModel.h"
#include "platform/GroupStore.h"
#include "tag/TagState.h"

#include <QAccessible>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>

// Registers the optional types with the meta-type system so QTest data columns can carry them; the
// "unknown" row uses an empty optional in both columns.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

using orvel::test::checkedModel;
using orvel::test::waitForTask;

// The tag list: its model over the tag state and the delegate that paints and stars its rows.
class TestTagList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void countText_data();
    void countText();
    void layoutKeepsTheStarAtTheTrailingEdge_data();
    void layoutKeepsTheStarAtTheTrailingEdge();
    void modelFollowsTheTagsAndTheFavorites();
    void aFavoriteChangeUpdatesOnlyItsRow();
    void starClickTogglesOnceAndLeavesTheSelection_data();
    void starClickTogglesOnceAndLeavesTheSelection();
    void spaceTogglesTheCurrentRowsStar();
    void longNamesStayOnOneLine_data();
    void longNamesStayOnOneLine();

private:
    void loadTags(const QList<Tag> &tags);

    // Holds the store files for the whole test object; each test function opens its own file in
    // it.
    QTemporaryDir m_dir;
    // Shared with the TagState built in init; the test keeps its own handle to set the tags that
    // the next load returns.
    std::shared_ptr<FakeBookmarkClient> m_client;
    // Held by pointer so that init can build a new state for every test function and cleanup can
    // destroy it.
    std::unique_ptr<TagState> m_state;
};

void TestTagList::init()
{
    m_client = std::make_shared<FakeBookmarkClient>();
    // The file name carries the current test function's name, for example
    // "store-countText.sqlite", so favourites stored by one function are not seen by another.
    auto store = std::make_shared<GroupStore>(
        m_dir.filePath(QStringLiteral("store-%1.sqlite").arg(QString::fromLatin1(QTest::currentTestFunction()))));
    // Starts with an empty tag list; rows appear only after loadTags.
    m_state = std::make_unique<TagState>(m_client, store, QList<Tag>());
}

void TestTagList::cleanup()
{
    m_state.reset();
    m_client.reset();
}

void TestTagList::loadTags(const QList<Tag> &tags)
{
    // The tags set on the client are what the state's next load returns; waitForTask runs the load
    // to its end and its success is checked.
    m_client->setTags(tags);
    QVERIFY(waitForTask(m_state->load()).succeeded());
}

void TestTagList::countText_data()
{
    // Only exactly one gives the singular; zero takes the plural, and an unknown count gives no
    // text at all.
    QTest::addColumn<std::optional<qint64>>("occurrences");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("unknown") << std::optional<qint64>() << std::optional<QString>();
    QTest::newRow("one") << std::optional<qint64>(1) << std::optional<QString>(QStringLiteral("1 bookmark"));
    QTest::newRow("none") << std::optional<qint64>(0) << std::optional<QString>(QStringLiteral("0 bookmarks"));
    QTest::newRow("two") << std::optional<qint64>(2) << std::optional<QString>(QStringLiteral("2 bookmarks"));
    QTest::newRow("twelve") << std::optional<qint64>(12) << std::optional<QString>(QStringLiteral("12 bookmarks"));
}

void TestTagList::countText()
{
    QFETCH(std::optional<qint64>, occurrences);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(TagItemDelegate::countText(occurrences), expected);

    // A row without a count is one line shorter.
    loadTags({ Tag { QStringLiteral("news"), 3 }, Tag { QStringLiteral("tech"), occurrences } });
    // Rows come out in name order, so row 0 is "news" with count 3, the reference row, and row 1
    // is "tech" with this data row's occurrences.
    TagListModel model(m_state.get());
    TagItemDelegate delegate;
    QStyleOptionViewItem option;
    // A fixed font makes both size hints use the same metrics, so a difference in height can only
    // come from the count line.
    option.font = QFont(QStringLiteral("Sans"), 12);
    const int withCount = delegate.sizeHint(option, model.index(0)).height();
    const int row = delegate.sizeHint(option, model.index(1)).height();
    // The heights match exactly when the second tag has a count; for the "unknown" row they must
    // differ.
    QCOMPARE(row == withCount, expected.has_value());
}

void TestTagList::layoutKeepsTheStarAtTheTrailingEdge_data()
{
    // The rows vary in height (44 or 36), in vertical position (y 440) and in width (60 is too
    // narrow for the name).
    QTest::addColumn<QRect>("row");
    QTest::addColumn<int>("countHeight");
    QTest::newRow("with a count") << QRect(0, 0, 300, 44) << 14;
    QTest::newRow("without a count") << QRect(0, 0, 300, 36) << 0;
    QTest::newRow("lower in the list") << QRect(0, 440, 300, 44) << 14;
    QTest::newRow("too narrow for the name") << QRect(0, 0, 60, 44) << 14;
}

void TestTagList::layoutKeepsTheStarAtTheTrailingEdge()
{
    QFETCH(QRect, row);
    QFETCH(int, countHeight);
    // The middle argument is fixed at 16 here; the star-click test passes 0 for both trailing
    // arguments and relies on the star not moving with them.
    const TagItemDelegate::Layout layout = TagItemDelegate::layout(row, 16, countHeight);
    // The star is flush right and vertically centred: for the row at y 440 with height 44, the
    // centre y is (440 + 483) / 2 = 461.
    QCOMPARE(layout.star.right(), row.right());
    QCOMPARE(layout.star.center().y(), row.center().y());
    QCOMPARE(layout.icon.left(), row.left());
    QVERIFY(row.contains(layout.icon) && row.contains(layout.star));
    // The texts lie between the icon and the star and never under either; with no room, they show
    // nothing.
    QVERIFY(layout.name.left() > layout.icon.right());
    // In the 60-pixel row the name may collapse to width 0, which is allowed instead of running
    // under the star.
    QVERIFY(layout.name.width() == 0 || layout.name.right() < layout.star.left());
    if (countHeight == 0) {
        QVERIFY(layout.count.isNull());
    } else {
        // The count lies under the name, in a column of the same width and of the requested
        // height.
        QCOMPARE(layout.count.height(), countHeight);
        QCOMPARE(layout.count.width(), layout.name.width());
        QVERIFY(layout.count.top() > layout.name.bottom());
    }
}

void TestTagList::modelFollowsTheTagsAndTheFavorites()
{
    // The model is built before the load, so it must follow the state's change rather than read a
    // finished list.
    TagListModel model(m_state.get());
    // The checking object is kept in a local so that it exists for every change below.
    const auto tester = checkedModel(&model);
    const Tag news { QStringLiteral("news"), 2 };
    const Tag tech { QStringLiteral("tech"), 1 };
    // Loaded as tech, news; the rows below come back as news, tech, the reverse of the load order.
    loadTags({ tech, news });

    QCOMPARE(model.rowCount(), 2);
    // The tag role gives the whole Tag, while the accessible text and the display text give only
    // its name.
    QCOMPARE(model.index(0).data(TagRole::tag).value<Tag>(), news);
    QCOMPARE(model.index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("news"));
    QCOMPARE(model.index(1).data(Qt::DisplayRole).toString(), QStringLiteral("tech"));
    // rowOf finds a tag's row, and gives -1 once the tag is no longer listed.
    QCOMPARE(model.rowOf(tech), 1);
    QVERIFY(!model.index(1).data(TagRole::isFavorite).toBool());

    // A favourite added through the state shows in the model without a reload, and only on tech's
    // row.
    m_state->addFavorite(tech);
    QVERIFY(model.index(1).data(TagRole::isFavorite).toBool());
    QVERIFY(!model.index(0).data(TagRole::isFavorite).toBool());

    // A reload without tech drops its row; removing the favourite of a tag that is no longer
    // listed leaves news unstarred.
    loadTags({ news });
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.rowOf(tech), -1);
    m_state->removeFavorite(tech);
    QVERIFY(!model.index(0).data(TagRole::isFavorite).toBool());
}

void TestTagList::aFavoriteChangeUpdatesOnlyItsRow()
{
    QList<Tag> tags;
    // Names are padded to two digits, for example 7 gives "tag-07", so name order matches index
    // order and tags.at(20) sits at row 20.
    for (int i = 0; i < 50; ++i)
        tags.append(Tag { QStringLiteral("tag-%1").arg(i, 2, 10, QLatin1Char('0')), i });
    loadTags(tags);
    TagListModel model(m_state.get());
    const auto tester = checkedModel(&model);
    // The spies show that the toggle leads to a single dataChanged for row 20 alone (first and
    // last index both row 20), with no reset and no rows removed.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    m_state->toggleFavorite(tags.at(20));

    QCOMPARE(reset.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 20);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 20);
    QVERIFY(model.index(20).data(TagRole::isFavorite).toBool());
}

void TestTagList::starClickTogglesOnceAndLeavesTheSelection_data()
{
    // Each run starts from one of the two star states and expects the opposite after the click.
    QTest::addColumn<bool>("isFavorite");
    QTest::newRow("favourite") << true;
    QTest::newRow("not favourite") << false;
}

void TestTagList::starClickTogglesOnceAndLeavesTheSelection()
{
    QFETCH(bool, isFavorite);
    const Tag news { QStringLiteral("news"), 4 };
    const Tag tech { QStringLiteral("tech"), 1 };
    loadTags({ news, tech });
    if (isFavorite)
        m_state->addFavorite(news);

    QListView view;
    TagListModel model(m_state.get());
    view.setModel(&model);
    // The delegate is parented to the view, which then owns and deletes it.
    view.setItemDelegate(new TagItemDelegate(&view));
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Row 1 is selected first, so any change of selection caused by the star click would show.
    view.selectionModel()->setCurrentIndex(model.index(1), QItemSelectionModel::ClearAndSelect);
    // The spy is made after the setup, so the addFavorite above is not counted.
    QSignalSpy favorites(m_state.get(), &TagState::favoriteTagsChanged);

    // The star's place depends on the row's rectangle only.
    const QRect row = view.visualRect(model.index(0));
    // visualRect gives viewport coordinates, the same space the click on the viewport uses, so the
    // star's centre there hits row 0's star.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, TagItemDelegate::layout(row, 0, 0).star.center());

    // Exactly one favouriteTagsChanged: the click toggles once, not on both press and release.
    QCOMPARE(favorites.count(), 1);
    QCOMPARE(m_state->isTagFavorite(news), !isFavorite);
    QCOMPARE(model.index(0).data(TagRole::isFavorite).toBool(), !isFavorite);
    // The star is not the row: the selected row stays selected.
    QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList { model.index(1) });

    // A click beside the star selects its row as any row click does, and stars nothing: also at the
    // leading edge, where a check box would sit.
    for (const QPoint &beside :
        { QPoint(row.left() + 2, row.center().y()), QPoint(row.center().x(), row.center().y()) }) {
        // Row 1 is selected again before each click, so each click must move the selection to row
        // 0 itself.
        view.selectionModel()->setCurrentIndex(model.index(1), QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, beside);
        // The count stays at 1, left over from the star click.
        QCOMPARE(favorites.count(), 1);
        QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList { model.index(0) });
    }
}

// With the keyboard: Space presses the star of the current row, whose accessible description says
// what the star does and whose check state says whether the tag is a favourite.
void TestTagList::spaceTogglesTheCurrentRowsStar()
{
    const Tag news { QStringLiteral("news"), 4 };
    const Tag tech { QStringLiteral("tech"), 1 };
    loadTags({ news, tech });

    QListView view;
    TagListModel model(m_state.get());
    view.setModel(&model);
    view.setItemDelegate(new TagItemDelegate(&view));
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Focus lets the key clicks below reach the view's key handling.
    view.setFocus();
    view.selectionModel()->setCurrentIndex(model.index(0), QItemSelectionModel::ClearAndSelect);
    // Down moves the current row from news to tech, so the Space below must act on the row reached
    // by the keyboard.
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(view.currentIndex(), model.index(1));

    // The list's accessible children are taken one per row here, so child(1) is tech's cell.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(list);
    // Gives one row's accessible description and check state as a pair, so a single comparison
    // covers both the star's label and the favourite state.
    const auto star = [&](int row) {
        QAccessibleInterface *cell = list->child(row);
        return std::pair(cell->text(QAccessible::Description), cell->state().checked ? Qt::Checked : Qt::Unchecked);
    };
    QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("tech"));
    QVERIFY(list->child(1)->state().checkable);
    QCOMPARE(star(1), std::pair(QStringLiteral("Add to Favorites"), Qt::Unchecked));

    // Space stars only the current row, tech; news stays unstarred.
    QTest::keyClick(&view, Qt::Key_Space);
    QVERIFY(m_state->isTagFavorite(tech));
    QVERIFY(!m_state->isTagFavorite(news));
    QCOMPARE(star(1), std::pair(QStringLiteral("Remove from Favorites"), Qt::Checked));
    QCOMPARE(star(0), std::pair(QStringLiteral("Add to Favorites"), Qt::Unchecked));
    // The row stays the current and selected one.
    QCOMPARE(view.currentIndex(), model.index(1));
    QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList { model.index(1) });

    // A second Space takes the star away again and the description changes back.
    QTest::keyClick(&view, Qt::Key_Space);
    QVERIFY(!m_state->isTagFavorite(tech));
    QCOMPARE(star(1), std::pair(QStringLiteral("Add to Favorites"), Qt::Unchecked));
}

void TestTagList::longNamesStayOnOneLine_data()
{
    QTest::addColumn<QString>("name");
    // The first row's name is 21 characters repeated 200 times, 4200 in all; the others join 50
    // lines with "\n", or repeat a mix of CR, CRLF, U+2028, U+2029 and vertical tab 8 times.
    QTest::newRow("thousands of characters") << QStringLiteral("a-very-long-tag-name-").repeated(200);
    QTest::newRow("line breaks") << QStringList(50, QStringLiteral("line")).join(QLatin1Char('\n'));
    QTest::newRow("other breaks") << QStringLiteral("first\r\nsecond\rthird\u2028fourth\u2029fifth\vsixth").repeated(8);
}

// A row is as high as any other and as wide as the list, its star in sight; its name is painted on
// one line, within the row.
void TestTagList::longNamesStayOnOneLine()
{
    QFETCH(QString, name);
    // Both tags have count 3, so any difference in row height can only come from the name.
    loadTags({ Tag { QStringLiteral("news"), 3 }, Tag { name, 3 } });
    TagListModel model(m_state.get());
    QListView list;
    list.setModel(&model);
    TagItemDelegate delegate;
    list.setItemDelegate(&delegate);
    // With no horizontal scroll bar, a row wider than the list could not be brought into view, so
    // the row must fit.
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without uniform item sizes, each row's own size hint decides its height instead of the first
    // row's hint being used for all.
    list.setUniformItemSizes(false);
    list.resize(320, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QModelIndex longRow;
    QModelIndex shortRow;
    // The two rows are found by name, so the test does not depend on their order.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        (index.data(TagRole::tag).value<Tag>().name == name ? longRow : shortRow) = index;
    }
    QVERIFY(longRow.isValid() && shortRow.isValid());
    QCOMPARE(list.visualRect(longRow).height(), list.visualRect(shortRow).height());
    // The whole long row, star included, lies within the viewport.
    QVERIFY(list.viewport()->rect().contains(list.visualRect(longRow)));

    // Painted in the middle of a white picture three rows high: nothing lands above or below.
    const int height = list.visualRect(longRow).height();
    // The picture is three rows high and the row is painted into the middle band, y from height to
    // 2 * height - 1; any pixel that is not white in the top or bottom band was painted outside
    // the row.
    QImage picture(320, 3 * height, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QStyleOptionViewItem option;
    // The option takes its state and palette from the list, and its widget is set, so the delegate
    // paints as it would inside the list.
    option.initFrom(&list);
    option.font = list.font();
    option.rect = QRect(0, height, 320, height);
    option.widget = &list;
    {
        // The painter lives only in this block, so painting has ended before the pixels are read.
        QPainter painter(&picture);
        delegate.paint(&painter, option, longRow);
    }
    int paintedOutside = 0;
    for (int y = 0; y < picture.height(); ++y) {
        // The middle band is the row itself and is not checked.
        if (y >= height && y < 2 * height)
            continue;
        for (int x = 0; x < picture.width(); ++x)
            paintedOutside += picture.pixel(x, y) != QColor(Qt::white).rgb() ? 1 : 0;
    }
    QCOMPARE(paintedOutside, 0);
}

// The .moc include after it supplies the meta-object code for the Q_OBJECT class defined in this
// file.
ORVEL_TEST_MAIN(TestTagList)
#include "tst_taglist.moc"
