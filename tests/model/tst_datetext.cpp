/*
 * Tests the server date reader and the ISO writer. decodeServerDate must accept full date-times
 * with a zone, either Z or a colon-separated offset, and any number of fraction digits, and it
 * must return UTC with millisecond precision. Every other shape must throw the single invalidDate
 * DateError, and parseIsoDateTime must give no value for it. isoDateTimeText writes UTC with
 * exactly three fraction digits, and parseIsoDateTime reads that text back to the same instant.
 */
#include "model/DateError.h"
#include "model/DateText.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

using namespace modeltest;

class TestDateText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesServerDates_data();
    void decodesServerDates();
    void writesUtcWithMilliseconds_data();
    void writesUtcWithMilliseconds();
};

void TestDateText::decodesServerDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: DateError

    // A default QDateTime is invalid, and the test reads that as a row that must fail.
    const QDateTime fails;
    const QDateTime base = utc("2024-03-01T10:15:30.000Z");
    QTest::newRow("Z, no fraction") << QStringLiteral("2024-03-01T10:15:30Z") << base;
    QTest::newRow("Z, milliseconds") << QStringLiteral("2024-03-01T10:15:30.123Z") << base.addMSecs(123);
    QTest::newRow("one digit") << QStringLiteral("2024-03-01T10:15:30.5Z") << base.addMSecs(500);
    // Digits past the third are dropped: .123999 gives 123 ms, not 124.
    QTest::newRow("six digits cut, not rounded") << QStringLiteral("2024-03-01T10:15:30.123999Z") << base.addMSecs(123);
    QTest::newRow("nine digits") << QStringLiteral("2024-03-01T10:15:30.999999999Z") << base.addMSecs(999);
    // The offset is subtracted to reach UTC: 10:15:30.123456 at +02:00 becomes 08:15:30.123 UTC.
    QTest::newRow("six digits, +02:00") << QStringLiteral("2024-03-01T10:15:30.123456+02:00")
                                        << utc("2024-03-01T08:15:30.123Z");
    // A negative offset is added back: 22:15:30 at -05:30 becomes 03:45:30 UTC on the next day.
    QTest::newRow("negative offset") << QStringLiteral("2024-03-01T22:15:30-05:30") << utc("2024-03-02T03:45:30Z");
    QTest::newRow("offset zero") << QStringLiteral("2024-03-01T10:15:30+00:00") << base;
    // An offset with seconds is accepted and applied, so +00:00:10 moves the instant ten seconds
    // earlier.
    QTest::newRow("offset with seconds") << QStringLiteral("2024-03-01T10:15:30+00:00:10") << base.addSecs(-10);
    QTest::newRow("leap day") << QStringLiteral("2024-02-29T00:00:00Z") << utc("2024-02-29T00:00:00Z");

    // Every row from here must fail. The zone is mandatory, the offset needs a colon with both
    // hours and minutes, seconds are required, and out-of-range or non-ASCII fields are rejected
    // rather than normalised.
    QTest::newRow("date only") << QStringLiteral("2024-03-01") << fails;
    QTest::newRow("no zone") << QStringLiteral("2024-03-01T10:15:30") << fails;
    QTest::newRow("no zone, fraction") << QStringLiteral("2024-03-01T10:15:30.123") << fails;
    QTest::newRow("compact offset") << QStringLiteral("2024-03-01T10:15:30+0200") << fails;
    QTest::newRow("hour-only offset") << QStringLiteral("2024-03-01T10:15:30+02") << fails;
    QTest::newRow("no seconds") << QStringLiteral("2024-03-01T10:15Z") << fails;
    QTest::newRow("dot without digits") << QStringLiteral("2024-03-01T10:15:30.Z") << fails;
    QTest::newRow("space for T") << QStringLiteral("2024-03-01 10:15:30Z") << fails;
    QTest::newRow("lower-case z") << QStringLiteral("2024-03-01T10:15:30z") << fails;
    QTest::newRow("trailing text") << QStringLiteral("2024-03-01T10:15:30Zx") << fails;
    QTest::newRow("leading space") << QStringLiteral(" 2024-03-01T10:15:30Z") << fails;
    // The year 2023 has no 29 February, so this fails instead of rolling over into March.
    QTest::newRow("no such day") << QStringLiteral("2023-02-29T10:15:30Z") << fails;
    QTest::newRow("month 13") << QStringLiteral("2024-13-01T10:15:30Z") << fails;
    QTest::newRow("hour 24") << QStringLiteral("2024-03-01T24:00:00Z") << fails;
    QTest::newRow("single-digit month") << QStringLiteral("2024-3-01T10:15:30Z") << fails;
    QTest::newRow("non-ASCII digits") << QStringLiteral("\u0662\u0660\u0662\u0664-03-01T10:15:30Z") << fails;
    QTest::newRow("empty") << QString() << fails;
}

void TestDateText::decodesServerDates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    if (!expected.isValid()) {
        QVERIFY(!parseIsoDateTime(text));
        try {
            decodeServerDate(text);
            QFAIL("the date was read");
        } catch (const DateError &error) {
            QCOMPARE(error.errorCase(), DateError::Case::invalidDate);
            // Whatever text it failed on, it is the one invalidDate value.
            const DateError fresh;
            QVERIFY(error == fresh);
            QCOMPARE(qHash(error), qHash(fresh));
        }
        return;
    }
    const QDateTime date = decodeServerDate(text);
    QCOMPARE(date, expected);
    // QDateTime equality compares instants only, so this spec check is what proves that the result
    // is stored as UTC.
    QCOMPARE(date.timeSpec(), Qt::UTC);
    QCOMPARE(date.time().msec(), expected.time().msec());
}

void TestDateText::writesUtcWithMilliseconds_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("expected");

    QTest::newRow("utc") << utc("2024-03-01T10:15:30.123Z") << QStringLiteral("2024-03-01T10:15:30.123Z");
    QTest::newRow("whole second") << utc("2024-03-01T10:15:30Z") << QStringLiteral("2024-03-01T10:15:30.000Z");
    // The offset is 7200 seconds, so 12:15:30.007 local is 10:15:30.007 UTC, and the single
    // millisecond is padded to three digits.
    QTest::newRow("offset") << QDateTime(QDate(2024, 3, 1), QTime(12, 15, 30, 7), Qt::OffsetFromUTC, 7200)
                            << QStringLiteral("2024-03-01T10:15:30.007Z");
}

void TestDateText::writesUtcWithMilliseconds()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, expected);

    QCOMPARE(isoDateTimeText(date), expected);
    // The text reads back equal even to an input that carried an offset, because equality compares
    // instants.
    QCOMPARE(parseIsoDateTime(expected), date);
}

ORVEL_TEST_GUILESS_MAIN(TestDateText)
#include "tst_datetext.moc"
