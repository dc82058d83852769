/*
 * Tests GroupStore, which keeps ordered JSON rows under entry keys in one SQLite file; each row
 * may carry a record id, an outline and an owner. init gives every test a fresh temporary folder
 * and store path. RawConnection opens the same file through plain sqlite3, to plant rows the store
 * would not write and to read back the exact stored text. The tests start with one connection
 * (order, replacing, removing, outlines, owners, unreadable rows). They then cover connections,
 * threads and processes sharing the file, and finally how open failures, damage, busy locks and
 * failed transactions surface as GroupStoreError kinds.
 */
#include "DamagedStore.h"
#include "TestMain.h"
#include "platform/GroupFolder.h"
#include "platform/GroupStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Builds a favourite tag. The occurrences member is present only when a count is passed, so
// tag("news") and tag("news", 2) are different values for removeByValue.
QJsonObject tag(const QString &name, std::optional<int> occurrences = std::nullopt)
{
    QJsonObject object { { QStringLiteral("name"), name } };
    if (occurrences)
        object.insert(QStringLiteral("occurrences"), *occurrences);
    return object;
}

// Makes a JSON string, so text("5") is the string "5" and never the number 5.
QJsonValue text(const char *value)
{
    return QJsonValue(QString::fromUtf8(value));
}

QList<QJsonValue> valuesOf(const QList<GroupStore::Row> &rows)
{
    // Projects rows onto their values, so whole lists can be compared in order.
    QList<QJsonValue> values;
    for (const GroupStore::Row &row : rows)
        values.append(row.value);
    return values;
}

QList<std::optional<QString>> idsOf(const QList<GroupStore::Row> &rows)
{
    // Projects rows onto their ids; a row without an id gives an empty optional.
    QList<std::optional<QString>> ids;
    for (const GroupStore::Row &row : rows)
        ids.append(row.id);
    return ids;
}

QString decodeString(const QJsonValue &value)
{
    // This decoder for readDecoded throws DecodingError on any value that is not a string. The
    // tests below show readDecoded then leaves that row out, as it does with the stored number 12.
    if (!value.isString())
        throw DecodingError(QString(), QStringLiteral("not a string"));
    return value.toString();
}

// A second, plain connection to the file, for what the store itself never writes: damaged rows
// and rows spelled differently from how the store spells them.
class RawConnection
{
public:
    explicit RawConnection(const QString &path)
    {
        // Without the raw connection nothing can be planted or inspected, so failing to open it
        // ends the run.
        if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
    }
    ~RawConnection() { sqlite3_close(m_db); }

    void insert(const QString &key, qint64 position, const char *valueText, const char *id = nullptr)
    {
        sqlite3_stmt *statement = nullptr;
        // Parameters are bound by number, not by their place in the text: ?3 is the value and ?4
        // the record id. When no id is given, ?4 stays unbound, which SQLite treats as NULL.
        sqlite3_prepare_v2(m_db, "INSERT INTO entries (entry_key, position, record_id, value) VALUES (?1, ?2, ?4, ?3)",
            -1, &statement, nullptr);
        const QByteArray keyText = key.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so keyText may go away
        // after binding.
        sqlite3_bind_text(statement, 1, keyText.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, position);
        sqlite3_bind_text(statement, 3, valueText, -1, SQLITE_TRANSIENT);
        if (id)
            sqlite3_bind_text(statement, 4, id, -1, SQLITE_TRANSIENT);
        const int code = sqlite3_step(statement);
        sqlite3_finalize(statement);
        // A failed step fails the test from inside this helper. The statement is finalized before
        // the comparison.
        QCOMPARE(code, SQLITE_DONE);
    }

    QByteArray single(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        QByteArray result;
        if (sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3 *m_db = nullptr;
};

}

class TestGroupStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void groupFolderLiesInTheDataHome();
    void opensTheFileInWalMode();
    void appendKeepsOrderAndDuplicatesAndPersists();
    void replaceFirstChangesOneRowInPlace();
    void replaceFirstKeepingLeavesTheKeptMember_data();
    void replaceFirstKeepingLeavesTheKeptMember();
    void removeById();
    void outlinesStandInForValues();
    void ownersFindTheirRows();
    void oneRowPerOwnerOnceRequired();
    void removeByValueComparesWholeValues();
    void replaceAllSetsTheWholeList();
    void undecodableRowsAreSkippedAndKept();
    void secondConnectionSeesChanges();
    void commitsOutliveAKilledProgram();
    void aLongLogIsCopiedIntoTheFile();
    void concurrentWritersLoseNothing_data();
    void concurrentWritersLoseNothing();
    void twoProgramsCreateTheStoreAtOnce();
    void openFailureIsReported_data();
    void openFailureIsReported();
    void damagedFileIsReported();
    void transactionHoldsOffTheOtherWriter();
    void failedTransactionKeepsNothing_data();
    void failedTransactionKeepsNothing();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
};

void TestGroupStore::init()
{
    // Qt Test calls init before each test. Replacing the unique_ptr drops the previous temporary
    // folder, so every test starts on a path that holds no file.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_path = m_folder->filePath(QStringLiteral("store.sqlite"));
}

void TestGroupStore::groupFolderLiesInTheDataHome()
{
    // XDG_DATA_HOME comes from the test environment. The group folder must not exist yet, so that
    // its creation can be observed.
    const QString expected = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral(ORVEL_GROUP_ID));
    QVERIFY(!QFileInfo::exists(expected));

    QCOMPARE(GroupFolder::path(), expected);
    // Asking for the path is enough to create the folder.
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(GroupFolder::storePath(), expected + QStringLiteral("/store.sqlite"));
    QCOMPARE(GroupFolder::archivesPath(), expected + QStringLiteral("/Archives"));

    GroupStore store(GroupFolder::storePath());
    store.append(QStringLiteral("favoriteTags"), tag(QStringLiteral("news")));
    // The store file is checked for only after the first append.
    QVERIFY(QFileInfo::exists(GroupFolder::storePath()));
}

// Without WAL a reader in one program would wait for, or fail on, the other program's write.
void TestGroupStore::opensTheFileInWalMode()
{
    GroupStore store(m_path);
    RawConnection raw(m_path);
    QCOMPARE(raw.single("PRAGMA journal_mode"), QByteArray("wal"));
}

void TestGroupStore::appendKeepsOrderAndDuplicatesAndPersists()
{
    const QString favourites = QStringLiteral("favoriteTags");
    const QString pending = QStringLiteral("pendingMarkAsReadIds");
    const QString archive = QStringLiteral("archiveLinks");
    {
        // The store is closed at the end of this block, so the reads below come from the file
        // rather than from a live connection.
        GroupStore store(m_path);
        store.append(favourites, tag(QStringLiteral("b")));
        store.append(favourites, tag(QStringLiteral("a"), 3));
        store.append(favourites, tag(QStringLiteral("b")));
        store.append(pending, text("42"));
        store.append(pending, text("7"));
        store.append(
            archive, QJsonObject { { QStringLiteral("title"), QStringLiteral("Zürich ✓") } }, QStringLiteral("ID-1"));
    }

    GroupStore reopened(m_path);
    const QList<GroupStore::Row> rows = reopened.read(favourites);
    QCOMPARE(valuesOf(rows),
        (QList<QJsonValue> { tag(QStringLiteral("b")), tag(QStringLiteral("a"), 3), tag(QStringLiteral("b")) }));
    // Rows appended without an id read back with an empty optional.
    QCOMPARE(idsOf(rows), (QList<std::optional<QString>> { std::nullopt, std::nullopt, std::nullopt }));
    QCOMPARE(
        reopened.readDecoded(pending, decodeString), (QList<QString> { QStringLiteral("42"), QStringLiteral("7") }));

    const QList<GroupStore::Row> archived = reopened.read(archive);
    QCOMPARE(archived.size(), 1);
    QCOMPARE(archived.first().id, std::optional<QString>(QStringLiteral("ID-1")));
    QCOMPARE(archived.first().value.toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Zürich ✓"));
    // An unknown key reads as an empty list, not as an error.
    QVERIFY(reopened.read(QStringLiteral("unknown")).isEmpty());
}

void TestGroupStore::replaceFirstChangesOneRowInPlace()
{
    const QString key = QStringLiteral("archiveLinks");
    GroupStore store(m_path);
    store.append(key, text("first"), QStringLiteral("A"));
    store.append(key, text("second"), QStringLiteral("B"));
    store.append(key, text("third"), QStringLiteral("A"));
    store.append(QStringLiteral("other"), text("untouched"), QStringLiteral("B"));

    // Only the first row with id A changes. The third row, also A, keeps "third", and the B row
    // under another key is untouched.
    QVERIFY(store.replaceFirst(key, QStringLiteral("B"), text("second, updated")));
    QVERIFY(store.replaceFirst(key, QStringLiteral("A"), text("first, updated")));
    // An id that no row has gives false and changes nothing.
    QVERIFY(!store.replaceFirst(key, QStringLiteral("C"), text("nowhere")));

    QCOMPARE(valuesOf(store.read(key)),
        (QList<QJsonValue> { text("first, updated"), text("second, updated"), text("third") }));
    QCOMPARE(valuesOf(store.read(QStringLiteral("other"))), QList<QJsonValue> { text("untouched") });
}

void TestGroupStore::outlinesStandInForValues()
{
    const QString key = QStringLiteral("archiveLinks");
    const auto record = [](const char *title, const QString &content) {
        QJsonObject object { { QStringLiteral("title"), QString::fromUtf8(title) } };
        if (!content.isEmpty())
            object.insert(QStringLiteral("content"), content);
        return object;
    };
    // At 200,000 characters each full value is large, so outlines and full values are easy to tell
    // apart.
    const QString article(200'000, u'x');
    GroupStore store(m_path);
    // A is stored with its outline. B and C are stored without one, which leaves readOutlines to
    // ask outlineOf.
    store.append(key, record("A", article), QStringLiteral("A"), record("A", {}));
    store.append(key, record("B", article), QStringLiteral("B")); // as earlier versions stored it
    store.append(key, text("no id"));
    store.append(key, record("C", article), QStringLiteral("C"));

    int outlined = 0;
    // The counter records how often readOutlines falls back to outlineOf. C gets no outline, and
    // neither does a value that is not an object.
    const auto outlineOf = [&outlined](const QJsonValue &value) -> std::optional<QJsonValue> {
        ++outlined;
        if (!value.isObject() || value.toObject().value(QLatin1String("title")) == QLatin1String("C"))
            return std::nullopt;
        QJsonObject object = value.toObject();
        object.remove(QStringLiteral("content"));
        return object;
    };
    // A row with no outline, such as C or the plain string, comes back as its full value.
    const QList<QJsonValue> outlines { record("A", {}), record("B", {}), text("no id"), record("C", article) };
    QCOMPARE(valuesOf(store.readOutlines(key, outlineOf)), outlines);
    QCOMPARE(idsOf(store.readOutlines(key, outlineOf)),
        (QList<std::optional<QString>> {
            QStringLiteral("A"), QStringLiteral("B"), std::nullopt, QStringLiteral("C") }));
    // B's outline was kept at the first read; C has none, and a row without an id cannot keep one.
    outlined = 0;
    QCOMPARE(valuesOf(store.readOutlines(key, outlineOf)), outlines);
    // On this pass outlineOf is called for one row only; the others are served from what was
    // stored or kept.
    QCOMPARE(outlined, 1);
    // Outlines never replace stored values: read still returns the full articles.
    QCOMPARE(valuesOf(store.read(key)),
        (QList<QJsonValue> { record("A", article), record("B", article), text("no id"), record("C", article) }));

    // A replacement brings its own outline, or none; a removed row takes its outline along.
    QVERIFY(store.replaceFirst(key, QStringLiteral("A"), record("A2", article), record("A2", {})));
    // Without an outline argument, the replacement carries none of B's old outline. The expected
    // B2 outline below is the one outlineOf derives from the new value.
    QVERIFY(store.replaceFirst(key, QStringLiteral("B"), record("B2", article)));
    store.removeById(key, QStringLiteral("C"));
    store.append(key, record("D", article), QStringLiteral("D"), record("D", {}));
    QCOMPARE(valuesOf(store.readOutlines(key, outlineOf)),
        (QList<QJsonValue> { record("A2", {}), record("B2", {}), text("no id"), record("D", {}) }));
    // readFirst gives the full value even when an outline exists, and the removed C is no longer
    // found.
    QCOMPARE(store.readFirst(key, QStringLiteral("D"))->value, QJsonValue(record("D", article)));
    QVERIFY(!store.readFirst(key, QStringLiteral("C")));

    // The other program, which knows no outlines, removes the last row and stores another in its
    // place: D's outline does not stand in for it.
    RawConnection raw(m_path);
    raw.single("DELETE FROM entries WHERE record_id = 'D'");
    raw.single("INSERT INTO entries (entry_key, position, record_id, value) VALUES ('archiveLinks', 9, 'E', '\"e\"')");
    // The outlineOf passed here returns nothing. So E can only come back as its full value "e",
    // which shows that no outline of D survived the raw delete.
    QCOMPARE(valuesOf(store.readOutlines(key, [](const QJsonValue &) { return std::nullopt; })),
        (QList<QJsonValue> { record("A2", {}), record("B2", {}), text("no id"), text("e") }));
}

// Rows are found by the owner they name, also in a store made before rows named owners, whose
// rows count as anyone's until they are named.
void TestGroupStore::ownersFindTheirRows()
{
    const QString key = QStringLiteral("archiveLinks");
    const auto record = [](const char *owner, const char *name, const QString &content = QString()) {
        QJsonObject object { { QStringLiteral("owner"), QString::fromUtf8(owner) },
            { QStringLiteral("name"), QString::fromUtf8(name) } };
        if (!content.isEmpty())
            object.insert(QStringLiteral("content"), content);
        return object;
    };
    {
        RawConnection raw(m_path);
        // This is a table as an older store made it: no owner column and no outline table. It
        // holds one row, 'old', whose value names owner 2.
        raw.single("CREATE TABLE entries (entry_key TEXT NOT NULL, position INTEGER NOT NULL, record_id TEXT,"
                   " value TEXT NOT NULL, UNIQUE (entry_key, position))");
        raw.single(R"(INSERT INTO entries VALUES ('archiveLinks', 1, 'old', '{"owner":"2","name":"old"}'))");
    }
    GroupStore store(m_path);
    const QString article(100'000, u'x');
    // append's last two arguments are the outline and the owner: a has both, b and c have an owner
    // only, and d has neither.
    store.append(key, record("1", "a", article), QStringLiteral("a"), record("1", "a"), QStringLiteral("1"));
    store.append(key, record("2", "b"), QStringLiteral("b"), std::nullopt, QStringLiteral("2"));
    store.append(key, record("1", "c"), QStringLiteral("c"), std::nullopt, QStringLiteral("1"));
    store.append(key, text("no owner"), QStringLiteral("d"));
    store.append(QStringLiteral("other"), record("1", "e"), QStringLiteral("e"), std::nullopt, QStringLiteral("1"));

    const auto ids = [](const QList<GroupStore::Row> &rows) {
        QStringList list;
        for (const GroupStore::Row &row : rows)
            list.append(row.id.value_or(QString()));
        return list;
    };
    // Owner 1 gets the unnamed rows old and d besides its own a and c, in stored order. b belongs
    // to owner 2, and e lies under another key.
    QCOMPARE(ids(store.readOwnedOutlines(key, QStringLiteral("1"))), (QStringList { "old", "a", "c", "d" }));
    // Owned reads return the kept outline where there is one, so a's value comes back without its
    // article.
    QCOMPARE(store.readOwnedOutlines(key, QStringLiteral("1")).at(1).value, QJsonValue(record("1", "a")));
    QCOMPARE(ids(store.readOwnedOutlines(key, QStringLiteral("2"))), (QStringList { "old", "b", "d" }));
    // Only named rows count. Owner 1 names a and c; owner 2 names just b, because old is still
    // unnamed.
    QCOMPARE(store.ownersOfSeveralRows(key), QStringList { "1" });

    // nameOwners reads an owner from each unnamed row's value. old gets 2. d's value is a string,
    // whose toObject is empty, so d stays unnamed.
    store.nameOwners(key, [](const QJsonValue &value) -> std::optional<QString> {
        const QJsonValue owner = value.toObject().value(QLatin1String("owner"));
        return owner.isString() ? std::optional<QString>(owner.toString()) : std::nullopt;
    });
    // Now that old is named, it leaves owner 1's list; d, still unnamed, stays in both lists.
    QCOMPARE(ids(store.readOwnedOutlines(key, QStringLiteral("1"))), (QStringList { "a", "c", "d" }));
    QCOMPARE(ids(store.readOwnedOutlines(key, QStringLiteral("2"))), (QStringList { "old", "b", "d" }));
    QStringList several = store.ownersOfSeveralRows(key);
    several.sort();
    QCOMPARE(several, (QStringList { "1", "2" }));
    // Naming rewrites no rows: the five rows under this key remain.
    QCOMPARE(store.read(key).size(), 5);
}

// Once required, a list holds one row per owner for every connection: a second is refused, and a
// row stored without an owner (by a program that does not know them) that would be its owner's
// second stays unnamed. It cannot be required while an owner has several rows.
void TestGroupStore::oneRowPerOwnerOnceRequired()
{
    const QString key = QStringLiteral("archiveLinks");
    const auto owned = [](const char *owner) { return QJsonObject { { QStringLiteral("owner"), owner } }; };
    const auto ownerOf = [](const QJsonValue &value) -> std::optional<QString> {
        const QJsonValue owner = value.toObject().value(QLatin1String("owner"));
        return owner.isString() ? std::optional<QString>(owner.toString()) : std::nullopt;
    };
    GroupStore store(m_path);
    // A second connection to the same file shows whether the requirement is kept in the file
    // rather than in one connection.
    GroupStore other(m_path);
    store.append(key, owned("1"), QStringLiteral("a"), std::nullopt, QStringLiteral("1"));
    store.append(key, owned("1"), QStringLiteral("b"), std::nullopt, QStringLiteral("1"));
    QVERIFY(!store.holdsOneRowPerOwner());
    // While owner 1 holds both a and b, the requirement is refused and nothing is recorded, as the
    // other connection confirms.
    QVERIFY(!store.requireOneRowPerOwner());
    QVERIFY(!other.holdsOneRowPerOwner());

    QCOMPARE(store.removeById(key, QStringLiteral("b")), 1);
    // After b is removed each owner has one row, and the requirement is accepted.
    QVERIFY(store.requireOneRowPerOwner());
    QVERIFY(other.holdsOneRowPerOwner());
    try {
        other.append(key, owned("1"), QStringLiteral("c"), std::nullopt, QStringLiteral("1"));
        QFAIL("a second row of the owner was stored");
    } catch (const GroupStoreError &error) {
        // The refused append surfaces as a GroupStoreError of kind failed.
        QCOMPARE(error.kind(), GroupStoreError::Kind::failed);
    }
    // These appends are accepted: the first row of owner 1 in a different list, the first row of
    // owner 2, and two rows without an owner, f and g.
    other.append(QStringLiteral("other list"), owned("1"), QStringLiteral("d"), std::nullopt, QStringLiteral("1"));
    other.append(key, owned("2"), QStringLiteral("e"), std::nullopt, QStringLiteral("2"));
    other.append(key, owned("1"), QStringLiteral("f"));
    other.append(key, owned("3"), QStringLiteral("g"));

    // f's value names owner 1, who already has a, so f stays unnamed and 1 is returned. g is named
    // 3.
    QCOMPARE(store.nameOwners(key, ownerOf), QStringList { "1" });
    QVERIFY(store.hasRowsWithoutOwner(key));
    // The row left unnamed still counts as possibly anyone's.
    QCOMPARE(idsOf(store.readOwnedOutlines(key, QStringLiteral("3"))),
        (QList<std::optional<QString>> { QStringLiteral("f"), QStringLiteral("g") }));
    // Owner 1 sees its own a and the unnamed f.
    QCOMPARE(idsOf(store.readOwnedOutlines(key, QStringLiteral("1"))),
        (QList<std::optional<QString>> { QStringLiteral("a"), QStringLiteral("f") }));
    // The four rows are a, e, f and g; the refused append stored nothing.
    QCOMPARE(store.read(key).size(), 4);
}

void TestGroupStore::replaceFirstKeepingLeavesTheKeptMember_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QJsonObject>("value");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QJsonValue>("expected");

    // The new value has no content member, so the kept member can only come from the stored row,
    // or stay absent.
    const QJsonObject edited { { QStringLiteral("id"), QStringLiteral("A") },
        { QStringLiteral("title"), QStringLiteral("New") },
        { QStringLiteral("tags"), QJsonArray { QStringLiteral("t") } } };
    // Spelled as no program of ours spells it, so that a re-encoding shows.
    const QByteArray article = R"("<p class=\"a\">Gr\u00fc\u00DFe \/ \ud83d\ude00</p>\n")";
    // This is the same article as parsed text, for comparison with what the escaped spelling above
    // decodes to.
    const QString articleText = QStringLiteral("<p class=\"a\">Grüße / \U0001F600</p>\n");
    QJsonObject withArticle = edited;
    withArticle.insert(QStringLiteral("content"), articleText);

    // The value's members replace id, title and tags. content, which the value lacks, is taken as
    // stored.
    QTest::newRow("members replaced, the kept one as stored")
        << QByteArray(R"({"content":)" + article + R"(,"id":"A","title":"Old","tags":[]})") << edited << true
        << QJsonValue(withArticle);
    // description exists only in the stored row and is dropped, because content is the one kept
    // member.
    QTest::newRow("a member the value lacks is removed")
        << QByteArray(R"({"description":"gone","id":"A","title":"Old","content":)" + article + "}") << edited << true
        << QJsonValue(withArticle);
    QJsonObject withNull = edited;
    withNull.insert(QStringLiteral("content"), QJsonValue::Null);
    // A stored null is kept as null rather than dropped.
    QTest::newRow("a kept member stored as null stays null")
        << QByteArray(R"({"id":"A","content":null})") << edited << true << QJsonValue(withNull);
    // With no content stored, the result is just the new value.
    QTest::newRow("a value without the kept member stays without it")
        << QByteArray(R"({"id":"A","title":"Old"})") << edited << true << QJsonValue(edited);
    // Truncated JSON, with its closing brace missing, cannot be merged, so nothing is replaced and
    // expected goes unused.
    QTest::newRow("a row that is not JSON stays")
        << QByteArray(R"({"id":"A","content":"x")") << edited << false << QJsonValue();
    // An array has no members to keep, so nothing is replaced.
    QTest::newRow("a row that is no object stays") << QByteArray(R"(["A","x"])") << edited << false << QJsonValue();
}

void TestGroupStore::replaceFirstKeepingLeavesTheKeptMember()
{
    QFETCH(QByteArray, stored);
    QFETCH(QJsonObject, value);
    QFETCH(bool, replaced);
    QFETCH(QJsonValue, expected);
    const QString key = QStringLiteral("archiveLinks");
    // The store is opened first, so that its tables exist for the raw inserts.
    GroupStore store(m_path);
    {
        RawConnection raw(m_path);
        // Two rows with id A hold the same text, so any change to the second row would show.
        raw.insert(key, 1, stored.constData(), "A");
        raw.insert(key, 2, stored.constData(), "A");
    }
    store.append(key, text("B"), QStringLiteral("B"));
    // SQLite's -> operator returns the member as JSON text. Comparing those bytes shows whether
    // the stored spelling of content was rewritten.
    const auto storedMember = [this](qint64 position) {
        const QByteArray sql
            = "SELECT value -> '$.content' FROM entries WHERE position = " + QByteArray::number(position);
        return RawConnection(m_path).single(sql.constData());
    };
    const QByteArray storedArticle = storedMember(1);
    QJsonObject outline = value;
    // The outline is marked, so it cannot be mistaken for the value.
    outline.insert(QStringLiteral("outline"), true);

    QCOMPARE(store.replaceFirstKeeping(key, QStringLiteral("A"), value, QStringLiteral("content"), outline), replaced);

    RawConnection raw(m_path);
    if (replaced) {
        QCOMPARE(store.readFirst(key, QStringLiteral("A"))->value, expected);
        // The content bytes are the same as before the call, escapes and all.
        QCOMPARE(storedMember(1), storedArticle);
        const QList<GroupStore::Row> outlines
            = store.readOutlines(key, [](const QJsonValue &) { return std::nullopt; });
        // The outlineOf here returns nothing, so the marked outline can only be the one passed to
        // replaceFirstKeeping.
        QCOMPARE(outlines.first().value, QJsonValue(outline));
    } else {
        QCOMPARE(raw.single("SELECT value FROM entries WHERE position = 1"), stored);
        // A refused replacement writes no outline either.
        QCOMPARE(raw.single("SELECT COUNT(*) FROM entry_outlines"), QByteArray("0"));
    }
    // Only the first row with the id changes.
    QCOMPARE(raw.single("SELECT value FROM entries WHERE position = 2"), stored);
    QCOMPARE(store.readFirst(key, QStringLiteral("B"))->value, text("B"));
    // An id that no row has gives false; here the outline argument is left out.
    QVERIFY(!store.replaceFirstKeeping(key, QStringLiteral("C"), value, QStringLiteral("content")));
}

void TestGroupStore::removeById()
{
    const QString key = QStringLiteral("archiveLinks");
    GroupStore store(m_path);
    store.append(key, text("a1"), QStringLiteral("A"));
    store.append(key, text("b"), QStringLiteral("B"));
    store.append(key, text("a2"), QStringLiteral("A"));
    store.append(key, text("no id"));
    store.append(QStringLiteral("other"), text("other a"), QStringLiteral("A"));

    // The result counts the rows removed: both A rows under this key, and none under other.
    QCOMPARE(store.removeById(key, QStringLiteral("A")), 2);
    QCOMPARE(store.removeById(key, QStringLiteral("A")), 0);

    QCOMPARE(valuesOf(store.read(key)), (QList<QJsonValue> { text("b"), text("no id") }));
    QCOMPARE(store.read(QStringLiteral("other")).size(), 1);

    // Several ids at once, as clearing all copies removes them; an id that no row has counts none.
    store.append(key, text("c"), QStringLiteral("C"), text("outline c"));
    // B and C go, while A is already gone and counts nothing, so the count is 2. C's outline goes
    // with C.
    QCOMPARE(store.removeByIds(key, { QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C") }), 2);
    QCOMPARE(valuesOf(store.read(key)), QList<QJsonValue> { text("no id") });
    QCOMPARE(store.read(QStringLiteral("other")).size(), 1);
}

// Favourite tags are equal only when name and count are; a row spelled with another key order is
// still the same value.
void TestGroupStore::removeByValueComparesWholeValues()
{
    const QString key = QStringLiteral("favoriteTags");
    GroupStore store(m_path);
    store.append(key, tag(QStringLiteral("news"), 2));
    store.append(key, tag(QStringLiteral("news")));
    store.append(key, tag(QStringLiteral("tech")));
    // This is the same tag, spelled with the other key order and extra spaces, written past the
    // store.
    RawConnection(m_path).insert(key, 10, R"({ "occurrences": 2, "name": "news" })");
    store.append(key, tag(QStringLiteral("news"), 2));
    store.append(QStringLiteral("other"), tag(QStringLiteral("news"), 2));

    // Three rows equal news with count 2: the two appended ones and the one spelled differently.
    // The row under other stays.
    QCOMPARE(store.removeByValue(key, tag(QStringLiteral("news"), 2)), 3);
    QCOMPARE(
        valuesOf(store.read(key)), (QList<QJsonValue> { tag(QStringLiteral("news")), tag(QStringLiteral("tech")) }));
    QCOMPARE(store.read(QStringLiteral("other")).size(), 1);

    store.append(QStringLiteral("pendingMarkAsReadIds"), text("5"));
    // A number never equals a string of the same digits.
    QCOMPARE(store.removeByValue(QStringLiteral("pendingMarkAsReadIds"), QJsonValue(5)), 0);
    QCOMPARE(store.removeByValue(QStringLiteral("pendingMarkAsReadIds"), text("5")), 1);
}

void TestGroupStore::replaceAllSetsTheWholeList()
{
    const QString key = QStringLiteral("pendingMarkAsReadIds");
    GroupStore store(m_path);
    store.append(key, text("1"));
    store.append(key, text("2"));
    store.append(QStringLiteral("other"), text("kept"));

    // Ids in the new rows are kept as given, and duplicate values are allowed.
    store.replaceAll(
        key, { { QStringLiteral("X"), text("3") }, { std::nullopt, text("3") }, { std::nullopt, text("1") } });
    const QList<GroupStore::Row> rows = store.read(key);
    QCOMPARE(valuesOf(rows), (QList<QJsonValue> { text("3"), text("3"), text("1") }));
    QCOMPARE(idsOf(rows), (QList<std::optional<QString>> { QStringLiteral("X"), std::nullopt, std::nullopt }));

    store.append(key, text("after"));
    // An append after replaceAll still lands at the end.
    QCOMPARE(valuesOf(store.read(key)).last(), text("after"));

    // An empty list clears this key and leaves the other keys alone.
    store.replaceAll(key, {});
    QVERIFY(store.read(key).isEmpty());
    QCOMPARE(valuesOf(store.read(QStringLiteral("other"))), QList<QJsonValue> { text("kept") });
}

// A row this version cannot read (damaged, or from a newer version) hides nothing else and
// survives every change to the other rows.
void TestGroupStore::undecodableRowsAreSkippedAndKept()
{
    const QString key = QStringLiteral("pendingMarkAsReadIds");
    GroupStore store(m_path);
    store.append(key, text("1"));
    {
        RawConnection raw(m_path);
        // These are three rows the store would never write: text that is not JSON, a bare number,
        // and two values separated by a comma, which is not one JSON value.
        raw.insert(key, 2, "{not json");
        raw.insert(key, 3, "12");
        raw.insert(key, 4, "\"2\", \"3\"");
    }
    store.append(key, text("4"), QStringLiteral("ID"));

    // read skips only text that is not JSON, so the number 12 is returned. readDecoded drops it as
    // well, since decodeString refuses anything that is not a string.
    QCOMPARE(valuesOf(store.read(key)), (QList<QJsonValue> { text("1"), QJsonValue(12), text("4") }));
    QCOMPARE(store.readDecoded(key, decodeString), (QList<QString> { QStringLiteral("1"), QStringLiteral("4") }));
    // What the reads skip can still be looked at as it is stored.
    QCOMPARE(store.readTextsNotJson(key), (QList<QByteArray> { "{not json", R"("2", "3")" }));

    store.append(key, text("5"));
    QVERIFY(store.replaceFirst(key, QStringLiteral("ID"), text("4b")));
    // removeByValue finds "1" despite the unreadable rows around it.
    QCOMPARE(store.removeByValue(key, text("1")), 1);
    QCOMPARE(store.removeById(key, QStringLiteral("ID")), 1);

    QCOMPARE(store.readDecoded(key, decodeString), QList<QString> { QStringLiteral("5") });
    // The raw text, in position order, shows the three planted rows unchanged and in place; of the
    // store's own rows only "5" is left.
    QCOMPARE(RawConnection(m_path).single("SELECT group_concat(value, '|') FROM (SELECT value FROM entries "
                                          "WHERE entry_key = 'pendingMarkAsReadIds' ORDER BY position)"),
        QByteArray(R"({not json|12|"2", "3"|"5")"));
}

// The application and the share tool each hold one connection; neither caches what it read.
void TestGroupStore::secondConnectionSeesChanges()
{
    const QString key = QStringLiteral("favoriteTags");
    GroupStore application(m_path);
    GroupStore shareTool(m_path);

    application.append(key, tag(QStringLiteral("a")));
    // The writes alternate between the two connections, and each read sees all of them in append
    // order.
    shareTool.append(key, tag(QStringLiteral("b")));
    application.append(key, tag(QStringLiteral("c")));
    QCOMPARE(valuesOf(application.read(key)),
        (QList<QJsonValue> { tag(QStringLiteral("a")), tag(QStringLiteral("b")), tag(QStringLiteral("c")) }));

    // A removal through one connection shows in the other connection's next read.
    shareTool.removeByValue(key, tag(QStringLiteral("a")));
    QCOMPARE(
        valuesOf(application.read(key)), (QList<QJsonValue> { tag(QStringLiteral("b")), tag(QStringLiteral("c")) }));
}

// A commit does not wait for the disk, yet what was committed stays when the program is killed
// before it could close the store.
void TestGroupStore::commitsOutliveAKilledProgram()
{
    const QString key = QStringLiteral("favoriteTags");
    // The child process appends and then kills itself with SIGKILL, so no destructor or close
    // runs. The parent checks only what reached the file.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        auto *store = new GroupStore(m_path); // never closed
        store->append(key, tag(QStringLiteral("kept")));
        ::raise(SIGKILL);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // The child must have ended by the signal, not by returning.
    QVERIFY(WIFSIGNALED(status));

    GroupStore store(m_path);
    QCOMPARE(valuesOf(store.read(key)), QList<QJsonValue> { tag(QStringLiteral("kept")) });
}

// The log is copied into the file once it has grown, by a worker thread: without that copy it
// would grow for as long as the program runs. The copy starts when the log passes 4 MB and takes
// what was committed by the time it runs, so how much of the 6 MB written reaches the file depends
// on when the worker gets to run; half the log reaches it however late or early that is.
void TestGroupStore::aLongLogIsCopiedIntoTheFile()
{
    const QString key = QStringLiteral("archiveLinks");
    GroupStore store(m_path);
    const qint64 before = QFileInfo(m_path).size();
    const QString article(100'000, u'x');
    // 60 rows of 100,000 characters each write about 6,000,000 characters.
    for (int i = 0; i < 60; ++i)
        store.append(key, QJsonObject { { QStringLiteral("content"), article } }, QString::number(i));
    // Waits up to 30 seconds for the main file to grow by more than 2,000,000 bytes, which happens
    // only once log content is copied into it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_path).size() > before + 2'000'000, 30'000);
    // All 60 rows stay readable after the copy.
    QCOMPARE(store.read(key).size(), 60);
}

void TestGroupStore::concurrentWritersLoseNothing_data()
{
    QTest::addColumn<bool>("readModifyWrite");
    QTest::newRow("append") << false;
    // This case reads the whole list, adds one row and writes it all back. Without the
    // transaction, the two writers would overwrite each other's rows.
    QTest::newRow("read, change and write back in one transaction") << true;
}

// Two writers, each with its own connection, as the two programs have. Each writer's values must
// all arrive, in its own order.
void TestGroupStore::concurrentWritersLoseNothing()
{
    QFETCH(bool, readModifyWrite);
    const QString key = QStringLiteral("pendingMarkAsReadIds");
    constexpr int perWriter = 150;
    // Creating the file first keeps this test apart from the creation race, which is tested on its
    // own.
    GroupStore(m_path).append(QStringLiteral("created first"), text("so both writers open an existing file"));

    // Qt Test's assertions cannot catch exceptions thrown on other threads. So each writer stores
    // its own failure by index, and the main thread rethrows it after both joins.
    std::exception_ptr failures[2];
    auto write = [&](int writer) {
        try {
            GroupStore store(m_path);
            for (int i = 0; i < perWriter; ++i) {
                const QJsonValue value(QStringLiteral("%1-%2").arg(writer).arg(i));
                if (readModifyWrite) {
                    store.transaction([&] {
                        QList<GroupStore::Row> rows = store.read(key);
                        rows.append({ std::nullopt, value });
                        store.replaceAll(key, rows);
                    });
                } else {
                    store.append(key, value);
                }
            }
        } catch (...) {
            failures[writer] = std::current_exception();
        }
    };
    std::thread first(write, 0);
    std::thread second(write, 1);
    first.join();
    second.join();
    for (const std::exception_ptr &failure : failures) {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            // A writer's exception becomes a test failure carrying its message.
            QFAIL(e.what());
        }
    }

    const QList<QString> stored = GroupStore(m_path).readDecoded(key, decodeString);
    // 2 × 150 = 300 rows must arrive.
    QCOMPARE(stored.size(), 2 * perWriter);
    for (int writer = 0; writer < 2; ++writer) {
        const QString prefix = QStringLiteral("%1-").arg(writer);
        QList<QString> own;
        for (const QString &value : stored) {
            if (value.startsWith(prefix))
                own.append(value);
        }
        // Each writer's rows, picked out by prefix, must run from 0 to 149 in order, even where
        // the two writers interleave.
        QCOMPARE(own.size(), perWriter);
        for (int i = 0; i < perWriter; ++i)
            QCOMPARE(own.at(i), prefix + QString::number(i));
    }
}

// Both programs start on a data folder without a store and create it at the same moment. Turning
// a fresh file to WAL takes a lock for which SQLite waits on nobody's behalf: each open must wait
// for the other's as it waits for any write, and both stores must then work. Rounds of two opens,
// as a collision is a matter of timing.
void TestGroupStore::twoProgramsCreateTheStoreAtOnce()
{
    constexpr int rounds = 200;
    int failures = 0;
    QString firstFailure;
    for (int round = 0; round < rounds; ++round) {
        // Each round uses a file of its own, so every round starts without a store.
        const QString path = m_folder->filePath(QStringLiteral("round-%1.sqlite").arg(round));
        // The latch releases both threads together, so the two opens collide.
        std::latch start(2);
        QString failed[2];
        auto open = [&](int program) {
            start.arrive_and_wait();
            try {
                GroupStore store(path);
                store.append(QStringLiteral("favoriteTags"), tag(QString::number(program)));
            } catch (const std::exception &error) {
                failed[program] = QString::fromUtf8(error.what());
            }
        };
        std::thread first(open, 0);
        std::thread second(open, 1);
        first.join();
        second.join();
        // Failures are counted over all rounds instead of stopping at the first, so the final
        // message tells how often they happen.
        for (const QString &failure : failed) {
            if (failure.isEmpty())
                continue;
            ++failures;
            if (firstFailure.isEmpty())
                firstFailure = failure;
        }
        // When both opens succeeded, both appended rows must be there and the file must be in WAL
        // mode.
        if (failed[0].isEmpty() && failed[1].isEmpty()) {
            QCOMPARE(GroupStore(path).read(QStringLiteral("favoriteTags")).size(), 2);
            QCOMPARE(RawConnection(path).single("PRAGMA journal_mode"), QByteArray("wal"));
        }
    }
    // With 2 opens a round, 400 opens are counted in all.
    QVERIFY2(failures == 0,
        qPrintable(QStringLiteral("%1 of %2 opens failed, first: %3").arg(failures).arg(2 * rounds).arg(firstFailure)));
}

void TestGroupStore::openFailureIsReported_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("folder is read-only") << QStringLiteral("read-only");
    QTest::newRow("folder is a file") << QStringLiteral("file as folder");
    QTest::newRow("file is not a store") << QStringLiteral("garbage");
}

void TestGroupStore::openFailureIsReported()
{
    QFETCH(QString, setup);
    QString path = m_path;
    if (setup == QStringLiteral("read-only")) {
        const QString folder = m_folder->filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        // Owner and group may read and enter the folder but not write to it.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
        QFile probe(folder + QStringLiteral("/probe"));
        // If writing works anyway, this user ignores permissions and the case cannot be shown.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("This user can write into read-only folders (root)");
        }
        path = folder + QStringLiteral("/store.sqlite");
    } else if (setup == QStringLiteral("file as folder")) {
        QFile blocker(m_folder->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // A regular file stands where the path needs a folder.
        path = blocker.fileName() + QStringLiteral("/store.sqlite");
    } else {
        QFile garbage(m_path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // SQLite does not recognise 8192 bytes of x as a database.
        garbage.write(QByteArray(8192, 'x'));
    }

    try {
        GroupStore store(path);
        QFAIL("the store opened");
    } catch (const GroupStoreError &error) {
        QCOMPARE(error.kind(), GroupStoreError::Kind::openFailed);
        // The message must name the path that failed.
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
}

// A file that SQLite finds damaged is told apart from other failures: it will not come right by
// itself, and an empty list must not stand for what it held.
void TestGroupStore::damagedFileIsReported()
{
    // The helper's own success is checked first. The store still opens, and only reading the
    // damaged list fails.
    QVERIFY(orvel::test::damageStoreFile(m_path, QStringLiteral("archiveLinks")));
    GroupStore store(m_path);
    try {
        (void)store.read(QStringLiteral("archiveLinks"));
        QFAIL("the damaged list was read");
    } catch (const GroupStoreError &error) {
        QCOMPARE(error.kind(), GroupStoreError::Kind::damaged);
        // The message names the list whose read failed.
        QVERIFY2(error.message().contains(QStringLiteral("archiveLinks")), qPrintable(error.message()));
    }
}

// While one program's transaction runs, the other's write waits for it; past the busy time-out it
// fails with a clear error and writes nothing.
void TestGroupStore::transactionHoldsOffTheOtherWriter()
{
    const QString key = QStringLiteral("archiveLinks");
    GroupStore application(m_path);
    // The share tool's connection waits at most 200 ms for a lock before giving up.
    GroupStore shareTool(m_path, 200ms);

    application.transaction([&] {
        application.append(key, text("one"), QStringLiteral("1"));
        application.append(key, text("two"), QStringLiteral("2"));
        QVERIFY(application.replaceFirst(key, QStringLiteral("1"), text("one, updated")));
        QCOMPARE(application.removeById(key, QStringLiteral("2")), 1);
        // The open transaction's uncommitted changes are invisible to the other connection, and
        // its read is not held off.
        QVERIFY(shareTool.read(key).isEmpty());
        try {
            shareTool.append(key, text("share tool"));
            QFAIL("the second writer was not held off");
        } catch (const GroupStoreError &error) {
            QCOMPARE(error.kind(), GroupStoreError::Kind::busy);
            // Once its wait runs out, the append fails with kind busy, and the message mentions
            // the lock.
            QVERIFY2(error.message().contains(QStringLiteral("locked")), qPrintable(error.message()));
        }
    });

    // After the commit, only the updated first row is seen; the removed second row never appears.
    QCOMPARE(valuesOf(shareTool.read(key)), QList<QJsonValue> { text("one, updated") });
    shareTool.append(key, text("share tool"));
    // The share tool's append now succeeds, and the application sees both rows.
    QCOMPARE(application.read(key).size(), 2);
}

void TestGroupStore::failedTransactionKeepsNothing_data()
{
    QTest::addColumn<bool>("failureCaughtInside");
    QTest::newRow("the changes throw") << false;
    QTest::newRow("a nested transaction fails and the failure is caught") << true;
}

void TestGroupStore::failedTransactionKeepsNothing()
{
    QFETCH(bool, failureCaughtInside);
    const QString key = QStringLiteral("archiveLinks");
    GroupStore store(m_path);
    store.append(key, text("before"), QStringLiteral("0"));

    bool threw = false;
    try {
        store.transaction([&] {
            store.append(key, text("new"), QStringLiteral("1"));
            // An append and an in-place change both happen before the failure, so the rollback
            // must undo each of them.
            store.replaceFirst(key, QStringLiteral("0"), text("before, changed"));
            if (!failureCaughtInside)
                throw std::runtime_error("the caller gave up");
            try {
                // The nested transaction fails and its failure is caught inside the outer one.
                store.transaction([&] {
                    store.append(key, text("nested"));
                    throw std::runtime_error("nested failure");
                });
            } catch (const std::runtime_error &) {
            }
            // The append after the nested failure may throw and is caught. The outer transaction
            // still ends with a GroupStoreError of kind failed, as the catch below checks.
            try {
                store.append(key, text("after the failure"));
            } catch (const GroupStoreError &) {
            }
        });
    } catch (const std::runtime_error &error) {
        threw = true;
        QVERIFY(!failureCaughtInside);
        // An exception thrown by the body comes out unchanged after the rollback.
        QCOMPARE(error.what(), "the caller gave up");
    } catch (const GroupStoreError &error) {
        threw = true;
        QVERIFY(failureCaughtInside);
        QCOMPARE(error.kind(), GroupStoreError::Kind::failed);
    }
    QVERIFY(threw);

    // A fresh connection confirms that only the row from before the transaction is on disk,
    // unchanged.
    QCOMPARE(valuesOf(GroupStore(m_path).read(key)), QList<QJsonValue> { text("before") });
    // The store stays usable after the rollback.
    store.append(key, text("later"));
    QCOMPARE(store.read(key).size(), 2);
}

ORVEL_TEST_GUILESS_MAIN(TestGroupStore)
#include "tst_groupstore.moc"
