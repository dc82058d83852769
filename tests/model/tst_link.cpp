/*
 * Checks Link's decoding of server JSON, its writer and its value semantics. fullLink supplies a
 * complete server object that modeltest::with alters one key at a time. Each read must either
 * yield the expected field or throw a DecodingError naming that key. The id arrives as a whole
 * JSON number and is held as text; toJson writes it back as text, which fromJson refuses, so round
 * trips put a number back first. Single-field variants of sampleLink show that operator== and
 * qHash cover every field, while the zone of a date does not count.
 */
#include "model/Link.h"

#include "ModelTestSupport.h"
#include "TestMain.h"

#include <QJsonArray>
#include <QSet>

using namespace modeltest;

class TestLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsIdOnlyAsWholeNumber_data();
    void readsIdOnlyAsWholeNumber();
    void readsOptionalTextAbsentNullOrEmpty_data();
    void readsOptionalTextAbsentNullOrEmpty();
    void failsOnMissingOrMistypedMember_data();
    void failsOnMissingOrMistypedMember();
    void readsAllFieldsAndIgnoresUnknownKeys();
    void writesIdAsTextThatDoesNotReadBack();
    void writesAbsentOptionalsAsNoKey();
    void writtenFieldsReadBackEqual();
    void equalityAndHashCoverEveryField();
};

// Contains a percent-encoded URL and an unrecognised nested key; the read must decode the first
// and ignore the second.
static QJsonObject fullLink()
{
    return object(R"({
        "id": 42,
        "url": "https://example.org/a%20b?q=1",
        "title": "Title",
        "description": "Description",
        "tags": ["news", "tech"],
        "private": false,
        "created": "2024-03-01T10:15:30.123Z",
        "previewImageUrl": "https://example.org/preview.png",
        "unread": true,
        "somethingElse": {"nested": [1, 2]}
    })");
}

static Link sampleLink()
{
    return Link {
        .id = QStringLiteral("42"),
        .url = QStringLiteral("https://example.org/page"),
        .title = QStringLiteral("Title"),
        .description = QStringLiteral("Description"),
        .tags = { QStringLiteral("news"), QStringLiteral("tech") },
        .isPrivate = true,
        .created = utc("2024-03-01T10:15:30.123Z"),
        .previewImageUrl = QUrl(QStringLiteral("https://example.org/preview.png")),
        .unread = false,
    };
}

void TestLink::readsIdOnlyAsWholeNumber_data()
{
    QTest::addColumn<QByteArray>("idJson"); // empty: key missing
    QTest::addColumn<std::optional<QString>>("expected"); // absent: the read fails

    QTest::newRow("positive") << QByteArray("42") << std::optional<QString>(QStringLiteral("42"));
    QTest::newRow("negative") << QByteArray("-7") << std::optional<QString>(QStringLiteral("-7"));
    QTest::newRow("zero") << QByteArray("0") << std::optional<QString>(QStringLiteral("0"));
    // The full signed 64-bit range is accepted and printed in decimal, and one past either end
    // fails.
    QTest::newRow("largest 64-bit") << QByteArray("9223372036854775807")
                                    << std::optional<QString>(QStringLiteral("9223372036854775807"));
    QTest::newRow("smallest 64-bit") << QByteArray("-9223372036854775808")
                                     << std::optional<QString>(QStringLiteral("-9223372036854775808"));
    // Values outside the 64-bit range, in either direction, fail instead of wrapping or
    // saturating.
    QTest::newRow("2^63") << QByteArray("9223372036854775808") << std::optional<QString>();
    QTest::newRow("below the range") << QByteArray("-1e19") << std::optional<QString>();
    QTest::newRow("huge") << QByteArray("1e30") << std::optional<QString>();
    // Any JSON number with a whole value is accepted however it is spelled: 1e3 gives 1000, and
    // -0.0 gives 0 without a sign.
    QTest::newRow("exponent") << QByteArray("1e3") << std::optional<QString>(QStringLiteral("1000"));
    QTest::newRow("negative zero") << QByteArray("-0.0") << std::optional<QString>(QStringLiteral("0"));
    // A fraction, a numeric string, null and a boolean all fail with the id key named.
    QTest::newRow("fraction") << QByteArray("4.5") << std::optional<QString>();
    QTest::newRow("text") << QByteArray("\"42\"") << std::optional<QString>();
    QTest::newRow("null") << QByteArray("null") << std::optional<QString>();
    QTest::newRow("boolean") << QByteArray("true") << std::optional<QString>();
    QTest::newRow("missing") << QByteArray() << std::optional<QString>();
}

void TestLink::readsIdOnlyAsWholeNumber()
{
    QFETCH(QByteArray, idJson);
    QFETCH(std::optional<QString>, expected);

    const QJsonObject input = with(fullLink(), QStringLiteral("id"), idJson);
    if (expected) {
        QCOMPARE(Link::fromJson(input).id, *expected);
    } else {
        QCOMPARE(decodingErrorKey([&] { Link::fromJson(input); }), QStringLiteral("id"));
    }
}

// For both title and description, a missing key and null both read as no value. An empty or
// all-space string is kept exactly as given, not trimmed and not treated as absent.
void TestLink::readsOptionalTextAbsentNullOrEmpty_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("valueJson");
    QTest::addColumn<std::optional<QString>>("expected");

    for (const QString &key : { QStringLiteral("title"), QStringLiteral("description") }) {
        const QByteArray name = key.toUtf8();
        QTest::addRow("%s absent", name.constData()) << key << QByteArray() << std::optional<QString>();
        QTest::addRow("%s null", name.constData()) << key << QByteArray("null") << std::optional<QString>();
        QTest::addRow("%s empty", name.constData()) << key << QByteArray("\"\"") << std::optional<QString>(QString(""));
        QTest::addRow("%s spaces", name.constData())
            << key << QByteArray("\"  \"") << std::optional<QString>(QStringLiteral("  "));
    }
}

void TestLink::readsOptionalTextAbsentNullOrEmpty()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, valueJson);
    QFETCH(std::optional<QString>, expected);

    const Link link = Link::fromJson(with(fullLink(), key, valueJson));
    QCOMPARE(key == QLatin1String("title") ? link.title : link.description, expected);
}

void TestLink::failsOnMissingOrMistypedMember_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("valueJson"); // empty: key missing

    // url must be a non-empty, parseable URL; tags must be a list of strings; private and unread
    // must be booleans; created must be a date text with a zone. title and previewImageUrl, when
    // present, must have the right type.
    QTest::newRow("url missing") << QStringLiteral("url") << QByteArray();
    QTest::newRow("url number") << QStringLiteral("url") << QByteArray("3");
    QTest::newRow("url not a URL") << QStringLiteral("url") << QByteArray("\"http://[::1\"");
    // An empty string is rejected even though it is valid JSON text.
    QTest::newRow("url empty") << QStringLiteral("url") << QByteArray("\"\"");
    QTest::newRow("title number") << QStringLiteral("title") << QByteArray("1");
    QTest::newRow("tags missing") << QStringLiteral("tags") << QByteArray();
    // Unlike title, neither tags nor unread accepts null.
    QTest::newRow("tags null") << QStringLiteral("tags") << QByteArray("null");
    QTest::newRow("tags of numbers") << QStringLiteral("tags") << QByteArray("[\"a\", 1]");
    QTest::newRow("tags text") << QStringLiteral("tags") << QByteArray("\"a\"");
    QTest::newRow("private missing") << QStringLiteral("private") << QByteArray();
    QTest::newRow("private text") << QStringLiteral("private") << QByteArray("\"true\"");
    QTest::newRow("private number") << QStringLiteral("private") << QByteArray("1");
    QTest::newRow("created missing") << QStringLiteral("created") << QByteArray();
    QTest::newRow("created number") << QStringLiteral("created") << QByteArray("1709288130");
    // A created text with no zone fails, like any date text lacking Z or an offset.
    QTest::newRow("created without zone") << QStringLiteral("created") << QByteArray("\"2024-03-01T10:15:30\"");
    QTest::newRow("previewImageUrl bool") << QStringLiteral("previewImageUrl") << QByteArray("false");
    QTest::newRow("unread missing") << QStringLiteral("unread") << QByteArray();
    QTest::newRow("unread null") << QStringLiteral("unread") << QByteArray("null");
}

void TestLink::failsOnMissingOrMistypedMember()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, valueJson);

    const QJsonObject input = with(fullLink(), key, valueJson);
    QCOMPARE(decodingErrorKey([&] { Link::fromJson(input); }), key);
}

void TestLink::readsAllFieldsAndIgnoresUnknownKeys()
{
    const Link link = Link::fromJson(fullLink());
    QCOMPARE(link.id, QStringLiteral("42"));
    // The %20 in the server URL is decoded, so the stored QUrl equals one built from a literal
    // space.
    QCOMPARE(link.url, QUrl(QStringLiteral("https://example.org/a b?q=1")));
    QCOMPARE(link.title, QStringLiteral("Title"));
    QCOMPARE(link.description, QStringLiteral("Description"));
    QCOMPARE(link.tags, QStringList({ QStringLiteral("news"), QStringLiteral("tech") }));
    QCOMPARE(link.isPrivate, false);
    QCOMPARE(link.created, utc("2024-03-01T10:15:30.123Z"));
    // created must come back in the UTC spec, not in a local or offset spec.
    QCOMPARE(link.created.timeSpec(), Qt::UTC);
    QCOMPARE(link.previewImageUrl, QUrl(QStringLiteral("https://example.org/preview.png")));
    QCOMPARE(link.unread, true);
}

void TestLink::writesIdAsTextThatDoesNotReadBack()
{
    const QJsonObject written = sampleLink().toJson();
    // The writer emits id as a JSON string, and the reader, which takes only numbers, rejects this
    // output and names the id key.
    QVERIFY(written.value(QLatin1String("id")).isString());
    QCOMPARE(written.value(QLatin1String("id")).toString(), QStringLiteral("42"));
    QCOMPARE(decodingErrorKey([&] { Link::fromJson(written); }), QStringLiteral("id"));
}

void TestLink::writesAbsentOptionalsAsNoKey()
{
    Link link = sampleLink();
    link.title.reset();
    link.description.reset();
    link.previewImageUrl.reset();

    const QJsonObject written = link.toJson();
    const QStringList keys = written.keys();
    // With all three optionals reset, only the six required keys remain; none of the empty ones is
    // written as null.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
        QSet<QString>({ QStringLiteral("id"), QStringLiteral("url"), QStringLiteral("tags"), QStringLiteral("private"),
            QStringLiteral("created"), QStringLiteral("unread") }));
    // isPrivate is written under the key private, and created as UTC text with three fraction
    // digits.
    QCOMPARE(written.value(QLatin1String("private")), QJsonValue(true));
    QCOMPARE(written.value(QLatin1String("created")), QJsonValue(QStringLiteral("2024-03-01T10:15:30.123Z")));
}

// With the id put back as a number, everything else the writer produced reads back to the same
// value: URLs with characters that need encoding, dates made in another zone.
void TestLink::writtenFieldsReadBackEqual()
{
    Link link = sampleLink();
    // Non-ASCII letters, spaces, an escaped ampersand and a fragment must all survive encoding on
    // write and decoding on read.
    link.url = QStringLiteral("https://example.org/caf\u00e9 au lait?x=a b&y=%26#frag");
    // At +02:00 this date reads back as UTC but still compares equal, since equality compares the
    // instant.
    link.created = QDateTime(QDate(2024, 3, 1), QTime(12, 15, 30, 7), Qt::OffsetFromUTC, 7200);
    // An empty title must be written and read back as empty text, not dropped the way an absent
    // title is.
    link.title = QString("");

    QJsonObject written = link.toJson();
    // id goes back in as the number 42, because the text form the writer produced would fail the
    // read.
    written.insert(QStringLiteral("id"), 42);
    const Link read = Link::fromJson(written);
    QCOMPARE(read, link);
    QCOMPARE(qHash(read), qHash(link));
}

void TestLink::equalityAndHashCoverEveryField()
{
    const Link base = sampleLink();
    QCOMPARE(base, sampleLink());
    QCOMPARE(qHash(base), qHash(sampleLink()));

    // The same instant written in another zone is the same date.
    Link sameInstant = base;
    // Moving created to +01:00 keeps the same instant, so both equality and hash must ignore the
    // zone.
    sameInstant.created = base.created.toOffsetFromUtc(3600);
    QCOMPARE(sameInstant, base);
    QCOMPARE(qHash(sameInstant), qHash(base));

    QList<Link> variants;
    auto vary = [&](auto change) {
        Link link = base;
        change(link);
        variants.append(link);
    };
    vary([](Link &l) { l.id = QStringLiteral("43"); });
    vary([](Link &l) { l.url = QStringLiteral("https://example.org/other"); });
    vary([](Link &l) { l.title.reset(); });
    vary([](Link &l) { l.description = QString(""); });
    // The same tags in reverse order count as a change, so tag order is part of the value.
    vary([](Link &l) { l.tags = { QStringLiteral("tech"), QStringLiteral("news") }; });
    vary([](Link &l) { l.isPrivate = false; });
    vary([](Link &l) { l.created = l.created.addMSecs(1); });
    vary([](Link &l) { l.previewImageUrl.reset(); });
    vary([](Link &l) { l.unread = true; });

    QSet<Link> all { base };
    for (const Link &variant : variants) {
        QVERIFY(variant != base);
        all.insert(variant);
    }
    // Nine variants plus base must give ten distinct set entries.
    QCOMPARE(all.size(), variants.size() + 1);
    // Reassigning the tags changes the value but not the bookmark's identity.
    QCOMPARE(variants.at(4).id, base.id);
}

ORVEL_TEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
