/*
 * Exercises ArchiveLink's JSON reading and writing and its value semantics. Inputs are built from
 * olderRecord through modeltest::with, which sets or drops one key. They are passed to fromJson
 * with a fixed clock, so the fallback date is predictable. Failures are checked by the key the
 * thrown DecodingError names. Written records are read back and compared with the original, and
 * single-field variants of sampleRecord show that operator== and qHash both see every field.
 */
#include "model/ArchiveLink.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

#include <QSet>

using namespace modeltest;

class TestArchiveLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsFallbacks_data();
    void readsFallbacks();
    void fallbackDateIsTakenAtEachRead();
    void failsOnMissingOrMistypedMember_data();
    void failsOnMissingOrMistypedMember();
    void writesEveryFieldAndReadsBackEqual();
    void equalityAndHashCoverEveryField();
};

// A record as an older version stored it: no "downloadFailed", no "dateAdded".
static QJsonObject olderRecord()
{
    return object(R"({
        "id": "5D0C4B3E-0000-4000-8000-000000000001",
        "originalLinkId": "42",
        "title": "Title",
        "dataURL": "file:///data/Archives/5D0C4B3E-0000-4000-8000-000000000001.html",
        "tags": ["news"],
        "url": "https://example.org/article",
        "unknown": 1
    })");
}

// The returned clock ignores the wall clock and yields the captured instant on every call, so a
// fallback dateAdded can be compared exactly.
static Clock fixedClock(const QDateTime &now)
{
    return [now] { return now; };
}

// Every field holds a non-default value, including a file path with a space and non-ASCII content,
// so a round trip exercises URL and text encoding; dateAdded carries milliseconds to show they
// survive writing.
static ArchiveLink sampleRecord()
{
    return ArchiveLink {
        .id = QStringLiteral("5D0C4B3E-0000-4000-8000-000000000001"),
        .originalLinkId = QStringLiteral("42"),
        .title = QStringLiteral("Title"),
        .description = QStringLiteral("Description"),
        .content = QStringLiteral("<html><body>\u00e9</body></html>"),
        .dataURL = QUrl::fromLocalFile(QStringLiteral("/data/Archives/a b.html")),
        .tags = { QStringLiteral("news"), QStringLiteral("tech") },
        .url = QStringLiteral("https://example.org/article?id=1"),
        .downloadFailed = false,
        .dateAdded = utc("2024-03-01T10:15:30.123Z"),
    };
}

// A null value acts like a missing key: downloadFailed falls back to false and dateAdded to the
// clock's time. Only stored values override the fallbacks.
void TestArchiveLink::readsFallbacks_data()
{
    QTest::addColumn<QByteArray>("downloadFailedJson"); // empty: key missing
    QTest::addColumn<QByteArray>("dateAddedJson");
    QTest::addColumn<bool>("expectedFailed");
    QTest::addColumn<QDateTime>("expectedDate");

    const QDateTime now = utc("2025-01-02T03:04:05.678Z");
    const QDateTime stored = utc("2024-03-01T10:15:30.123Z");
    QTest::newRow("both absent") << QByteArray() << QByteArray() << false << now;
    QTest::newRow("both null") << QByteArray("null") << QByteArray("null") << false << now;
    QTest::newRow("both stored") << QByteArray("true") << QByteArray("\"2024-03-01T10:15:30.123Z\"") << true << stored;
    QTest::newRow("stored false") << QByteArray("false") << QByteArray() << false << now;
}

void TestArchiveLink::readsFallbacks()
{
    QFETCH(QByteArray, downloadFailedJson);
    QFETCH(QByteArray, dateAddedJson);
    QFETCH(bool, expectedFailed);
    QFETCH(QDateTime, expectedDate);

    // The two keys are altered independently, so a row can mix a stored value with a missing or
    // null one.
    QJsonObject input = with(olderRecord(), QStringLiteral("downloadFailed"), downloadFailedJson);
    input = with(input, QStringLiteral("dateAdded"), dateAddedJson);
    const ArchiveLink link = ArchiveLink::fromJson(input, fixedClock(utc("2025-01-02T03:04:05.678Z")));
    QCOMPARE(link.downloadFailed, expectedFailed);
    QCOMPARE(link.dateAdded, expectedDate);
    QCOMPARE(link.id, QStringLiteral("5D0C4B3E-0000-4000-8000-000000000001"));
    QCOMPARE(link.originalLinkId, QStringLiteral("42"));
    // olderRecord has neither description nor content, and neither is required, so both read as
    // empty optionals.
    QCOMPARE(link.description, std::nullopt);
    QCOMPARE(link.content, std::nullopt);
}

void TestArchiveLink::fallbackDateIsTakenAtEachRead()
{
    const QJsonObject stored = olderRecord();
    const ArchiveLink first = ArchiveLink::fromJson(stored, fixedClock(utc("2025-01-02T03:04:05.000Z")));
    const ArchiveLink second = ArchiveLink::fromJson(stored, fixedClock(utc("2025-01-02T03:04:06.000Z")));
    // Reading the same stored object with clocks one second apart gives unequal records, so the
    // fallback is taken fresh on each read and not cached.
    QVERIFY(first != second);

    // Once written, the date is fixed.
    const QJsonObject written = first.toJson();
    // The fallback date is written as UTC text with three fraction digits, and the fallback flag
    // as an explicit false. A later read with a far-off clock therefore returns the first record
    // unchanged.
    QCOMPARE(written.value(QLatin1String("dateAdded")), QJsonValue(QStringLiteral("2025-01-02T03:04:05.000Z")));
    QCOMPARE(written.value(QLatin1String("downloadFailed")), QJsonValue(false));
    QCOMPARE(ArchiveLink::fromJson(written, fixedClock(utc("2030-01-01T00:00:00.000Z"))), first);

    // The default clock is the wall clock.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // With no clock passed, the fallback date must fall between two wall-clock samples taken
    // around the read.
    const ArchiveLink now = ArchiveLink::fromJson(stored);
    QVERIFY(now.dateAdded >= before && now.dateAdded <= QDateTime::currentDateTimeUtc());
}

void TestArchiveLink::failsOnMissingOrMistypedMember_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("valueJson"); // empty: key missing

    // Removing any of these keys fails the read, and the error names that key.
    for (const char *key : { "id", "dataURL", "tags", "url" })
        QTest::addRow("%s missing", key) << QString::fromLatin1(key) << QByteArray();
    QTest::newRow("id number") << QStringLiteral("id") << QByteArray("7");
    // A boolean given as text or as a number is rejected, not coerced.
    QTest::newRow("downloadFailed text") << QStringLiteral("downloadFailed") << QByteArray("\"true\"");
    QTest::newRow("downloadFailed number") << QStringLiteral("downloadFailed") << QByteArray("1");
    // dateAdded must be text holding a date with a time; a number or a bare date is rejected.
    QTest::newRow("dateAdded number") << QStringLiteral("dateAdded") << QByteArray("730000000");
    QTest::newRow("dateAdded bare date") << QStringLiteral("dateAdded") << QByteArray("\"2024-03-01\"");
    QTest::newRow("content number") << QStringLiteral("content") << QByteArray("0");
    QTest::newRow("originalLinkId number") << QStringLiteral("originalLinkId") << QByteArray("42");
    // The unclosed IPv6 bracket makes the value a string that cannot be parsed as a URL, and the
    // error still names dataURL.
    QTest::newRow("dataURL not a URL") << QStringLiteral("dataURL") << QByteArray("\"http://[::1\"");
}

void TestArchiveLink::failsOnMissingOrMistypedMember()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, valueJson);

    const QJsonObject input = with(olderRecord(), key, valueJson);
    // decodingErrorKey returns a marker on success or on any other exception, so this passes only
    // when fromJson throws a DecodingError naming exactly the altered key.
    QCOMPARE(decodingErrorKey([&] { ArchiveLink::fromJson(input); }), key);
}

void TestArchiveLink::writesEveryFieldAndReadsBackEqual()
{
    const ArchiveLink record = sampleRecord();
    const QJsonObject written = record.toJson();
    // The space in the local path is written percent-encoded as %20, and reading decodes it back
    // to an equal URL.
    QCOMPARE(written.value(QLatin1String("dataURL")), QJsonValue(QStringLiteral("file:///data/Archives/a%20b.html")));
    QCOMPARE(ArchiveLink::fromJson(written), record);

    // A failure record: no content, "about:blank", and the optionals left out when written.
    ArchiveLink failure = record;
    failure.content.reset();
    failure.originalLinkId.reset();
    failure.dataURL = QUrl(QStringLiteral("about:blank"));
    failure.downloadFailed = true;
    const QJsonObject failureJson = failure.toJson();
    // Empty optionals must be left out of the object, not written as null, and a non-file dataURL
    // must still round-trip.
    QVERIFY(!failureJson.contains(QLatin1String("content")));
    QVERIFY(!failureJson.contains(QLatin1String("originalLinkId")));
    QCOMPARE(failureJson.value(QLatin1String("dataURL")), QJsonValue(QStringLiteral("about:blank")));
    QCOMPARE(ArchiveLink::fromJson(failureJson), failure);
}

void TestArchiveLink::equalityAndHashCoverEveryField()
{
    const ArchiveLink base = sampleRecord();
    QCOMPARE(qHash(base), qHash(sampleRecord()));

    QList<ArchiveLink> variants;
    // Each vary call copies base, changes one field and keeps the copy, so every variant differs
    // from base in exactly one field.
    auto vary = [&](auto change) {
        ArchiveLink link = base;
        change(link);
        variants.append(link);
    };
    vary([](ArchiveLink &l) { l.id = QStringLiteral("other"); });
    vary([](ArchiveLink &l) { l.originalLinkId.reset(); });
    vary([](ArchiveLink &l) { l.title = QStringLiteral("Other"); });
    vary([](ArchiveLink &l) { l.description.reset(); });
    vary([](ArchiveLink &l) { l.content = QStringLiteral(""); });
    vary([](ArchiveLink &l) { l.dataURL = QUrl(QStringLiteral("about:blank")); });
    vary([](ArchiveLink &l) { l.tags.removeLast(); });
    vary([](ArchiveLink &l) { l.url = QStringLiteral("https://example.org/"); });
    vary([](ArchiveLink &l) { l.downloadFailed = true; });
    vary([](ArchiveLink &l) { l.dateAdded = l.dateAdded.addSecs(1); });

    QSet<ArchiveLink> all { base };
    for (const ArchiveLink &variant : variants) {
        QVERIFY(variant != base);
        all.insert(variant);
    }
    // Ten variants plus base give eleven entries. The count holds only if no variant collapses
    // into base or into another variant under qHash and operator==.
    QCOMPARE(all.size(), variants.size() + 1);
}

ORVEL_TEST_GUILESS_MAIN(TestArchiveLink)
#include "tst_archivelink.moc"
