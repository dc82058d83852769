/*
 * Checks how a tag is read from and written to JSON, how it compares and hashes, and how a list of
 * tags is built from a name-to-count dictionary. A tag is its name plus an optional occurrence
 * count. Decoding must reject a wrong type and report the offending key. Equality, hashing and set
 * membership all take the count into account, while the tag's id comes from its name alone.
 */
#include "model/Tag.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

#include <QSet>

// QTest can only hold column types known to the meta-type system, so the optional count needs this
// declaration.
Q_DECLARE_METATYPE(std::optional<qint64>)

using namespace modeltest;

class TestTag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsOccurrences_data();
    void readsOccurrences();
    void failsOnBadName_data();
    void failsOnBadName();
    void writesCountOnlyWhenPresent();
    void equalityTakesTheCount();
    void fromDictionary();
};

void TestTag::readsOccurrences_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::optional<qint64>>("expected");

    // An absent key and an explicit null both decode to no count. Keys the tag does not know, such
    // as id and date_added, are ignored rather than rejected.
    QTest::newRow("absent") << QByteArray(R"({"name": "news"})") << true << std::optional<qint64>();
    QTest::newRow("null") << QByteArray(R"({"name": "news", "occurrences": null})") << true << std::optional<qint64>();
    QTest::newRow("number") << QByteArray(R"({"name": "news", "occurrences": 12})") << true
                            << std::optional<qint64>(12);
    QTest::newRow("unknown keys") << QByteArray(R"({"id": 3, "name": "news", "date_added": "x"})") << true
                                  << std::optional<qint64>();
    // A quoted number is not coerced: a string count fails decoding, and so does a fraction such
    // as 1.5 instead of being truncated to 1.
    QTest::newRow("text") << QByteArray(R"({"name": "news", "occurrences": "12"})") << false << std::optional<qint64>();
    QTest::newRow("fraction") << QByteArray(R"({"name": "news", "occurrences": 1.5})") << false
                              << std::optional<qint64>();
}

void TestTag::readsOccurrences()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(std::optional<qint64>, expected);

    if (!ok) {
        // For the failing rows, only the key named by the decoding error is checked, and it must
        // be occurrences, not name.
        QCOMPARE(decodingErrorKey([&] { Tag::fromJson(object(json)); }), QStringLiteral("occurrences"));
        return;
    }
    const Tag tag = Tag::fromJson(object(json));
    QCOMPARE(tag.name, QStringLiteral("news"));
    // The id equals the name whatever the count, so two tags with different counts share an id.
    QCOMPARE(tag.id(), QStringLiteral("news"));
    QCOMPARE(tag.occurrences, expected);
}

void TestTag::failsOnBadName_data()
{
    QTest::addColumn<QByteArray>("json");
    // A missing key, a null and a number are all rejected for the name, because the name is
    // required and must be a string.
    QTest::newRow("missing") << QByteArray(R"({"occurrences": 1})");
    QTest::newRow("null") << QByteArray(R"({"name": null})");
    QTest::newRow("number") << QByteArray(R"({"name": 5})");
}

void TestTag::failsOnBadName()
{
    QFETCH(QByteArray, json);
    QCOMPARE(decodingErrorKey([&] { Tag::fromJson(object(json)); }), QStringLiteral("name"));
}

void TestTag::writesCountOnlyWhenPresent()
{
    // An absent count produces no occurrences key at all, rather than a null.
    QCOMPARE((Tag { QStringLiteral("news"), std::nullopt }.toJson()), object(R"({"name": "news"})"));
    QCOMPARE((Tag { QStringLiteral("news"), 3 }.toJson()), object(R"({"name": "news", "occurrences": 3})"));
    const Tag big { QStringLiteral("big"), std::numeric_limits<qint64>::max() };
    // The largest qint64 must survive the round trip exactly, which a count passed through a
    // double could not, since 2^63−1 has no exact double value.
    QCOMPARE(Tag::fromJson(big.toJson()), big);
}

void TestTag::equalityTakesTheCount()
{
    const Tag plain { QStringLiteral("news"), std::nullopt };
    const Tag counted { QStringLiteral("news"), 12 };
    const Tag zero { QStringLiteral("news"), 0 };
    QCOMPARE(plain, (Tag { QStringLiteral("news"), std::nullopt }));
    QCOMPARE(qHash(counted), qHash(Tag { QStringLiteral("news"), 12 }));
    QVERIFY(plain != counted);
    // A count of zero is still a count, so it differs from a tag with no count.
    QVERIFY(plain != zero);
    QCOMPARE(plain.id(), counted.id());
    // Four inserts give three entries: the second news-with-12 duplicates counted and collapses
    // into it, while the no-count, 12 and 0 tags stay apart.
    QCOMPARE((QSet<Tag> { plain, counted, zero, Tag { QStringLiteral("news"), 12 } }).size(), 3);
}

void TestTag::fromDictionary()
{
    // An empty dictionary yields an empty list.
    QCOMPARE(Tag::fromDictionary({}), QList<Tag>());

    const QList<Tag> tags = Tag::fromDictionary({ { QStringLiteral("news"), 12 }, { QStringLiteral("tech"), 0 } });
    // The result is compared as a set because the order of the returned list is not asserted. The
    // size check that follows catches duplicates that the set would merge away.
    QCOMPARE(QSet<Tag>(tags.cbegin(), tags.cend()),
        (QSet<Tag> { Tag { QStringLiteral("news"), 12 }, Tag { QStringLiteral("tech"), 0 } }));
    QCOMPARE(tags.size(), 2);
}

ORVEL_TEST_GUILESS_MAIN(TestTag)
#include "tst_tag.moc"
