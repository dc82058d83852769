/*
 * Checks ListType, a value whose cases are all, downloaded, tags with an optional selected tag,
 * and tagScoped with one tag. scopedTags gives the tag names a list is limited to, while equality
 * and qHash tell every case and payload apart, so each value works as its own QHash key.
 */
#include "model/ListType.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

#include <QHash>

class TestListType : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scopedTags_data();
    void scopedTags();
    void equalityAndHashAsHashKeys();
};

// The same name with and without a count, so equality and hashing must take the count into
// account.
static const Tag news { QStringLiteral("news"), std::nullopt };
static const Tag news12 { QStringLiteral("news"), 12 };
static const Tag tech { QStringLiteral("tech"), 3 };

void TestListType::scopedTags_data()
{
    QTest::addColumn<ListType>("type");
    QTest::addColumn<QStringList>("expected");

    // Only a selected or scoping tag yields a name; every other case gives an empty list.
    QTest::newRow("all") << ListType::all() << QStringList();
    QTest::newRow("default is all") << ListType() << QStringList();
    QTest::newRow("downloaded") << ListType::downloaded() << QStringList();
    QTest::newRow("tag list without selection") << ListType::tags() << QStringList();
    QTest::newRow("tag list with selection") << ListType::tags(tech) << QStringList { QStringLiteral("tech") };
    QTest::newRow("tag scoped, counted") << ListType::tagScoped(news12) << QStringList { QStringLiteral("news") };
    QTest::newRow("tag scoped, no count") << ListType::tagScoped(news) << QStringList { QStringLiteral("news") };
}

void TestListType::scopedTags()
{
    QFETCH(ListType, type);
    QFETCH(QStringList, expected);
    QCOMPARE(type.scopedTags(), expected);
}

void TestListType::equalityAndHashAsHashKeys()
{
    // Every one of these is a distinct key, though several share their scopedTags or carry no
    // payload at all.
    const QList<ListType> distinct {
        ListType::all(),
        ListType::downloaded(),
        ListType::tags(),
        ListType::tags(news),
        ListType::tags(news12),
        ListType::tagScoped(news),
        ListType::tagScoped(news12),
        ListType::tagScoped(tech),
    };
    // Each value must equal itself and no other, so i == j is the expected comparison result for
    // every pair.
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        for (qsizetype j = 0; j < distinct.size(); ++j)
            QCOMPARE(distinct.at(i) == distinct.at(j), i == j);
    }

    QHash<ListType, int> lists;
    for (qsizetype i = 0; i < distinct.size(); ++i)
        lists.insert(distinct.at(i), int(i));
    // Equal sizes mean no two values were merged into one key.
    QCOMPARE(lists.size(), distinct.size());

    // Values built afresh find the same entries.
    QCOMPARE(lists.value(ListType::tagScoped(Tag { QStringLiteral("news"), 12 }), -1), 6);
    QCOMPARE(lists.value(ListType::tagScoped(Tag { QStringLiteral("news"), std::nullopt }), -1), 5);
    QCOMPARE(lists.value(ListType::tags(std::nullopt), -1), 2);
    QCOMPARE(lists.value(ListType(), -1), 0);
    QCOMPARE(qHash(ListType::tags(news12)), qHash(ListType::tags(Tag { QStringLiteral("news"), 12 })));

    // tagScoped keeps its tag but reports no selection; of the cases shown, only tags has a
    // selectedTag.
    QCOMPARE(ListType::tagScoped(news12).tag(), news12);
    QCOMPARE(ListType::tagScoped(news12).selectedTag(), std::nullopt);
    QCOMPARE(ListType::tags(tech).selectedTag(), tech);
    QCOMPARE(ListType::tags(tech).kind(), ListType::Case::tags);
}

ORVEL_TEST_GUILESS_MAIN(TestListType)
#include "tst_listtype.moc"
