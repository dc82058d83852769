#include "platform/GroupStore.h"

#include "platform/Logging.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThreadPool>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

GroupStoreError::GroupStoreError(Kind kind, const QString &message)
    : OrvelError(message)
    , m_kind(kind)
{
    // Every failure of the store is made here; its text names the list and the cause, not values.
    qCWarning(lcStore).noquote() << message;
}

namespace {

// A failed SQLite call, turned into a GroupStoreError by the operation that knows what it was doing.
struct SqliteFailure {
    int code;
    QString text;
};

[[noreturn]] void throwFailure(sqlite3 *db, int code)
{
    throw SqliteFailure { code, QString::fromUtf8(sqlite3_errmsg(db)) };
}

// SQLite found the file damaged, or not a store at all.
bool isDamaged(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isBusy(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void execute(sqlite3 *db, const char *sql)
{
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throwFailure(db, code);
}

// Runs a statement for which SQLite calls no busy handler (changing the journal mode of a file
// that the other program is creating or opening at the same moment fails at once), retrying
// while the store is busy, as other statements wait, for at most the busy time-out.
void executeWaiting(sqlite3 *db, const char *sql, std::chrono::milliseconds busyTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + busyTimeout;
    std::chrono::milliseconds pause { 1 };
    for (;;) {
        const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            return;
        if (!isBusy(code) || std::chrono::steady_clock::now() >= deadline)
            throwFailure(db, code);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds { 50 });
    }
}

class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        const int code = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
        if (code != SQLITE_OK)
            throwFailure(db, code);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Q_DISABLE_COPY_MOVE(Statement)

    void bind(int index, const QByteArray &text)
    {
        check(sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, const QString &text) { bind(index, text.toUtf8()); }
    void bind(int index, const std::optional<QString> &text)
    {
        if (text)
            bind(index, *text);
        else
            check(sqlite3_bind_null(m_statement, index));
    }
    void bind(int index, qint64 number) { check(sqlite3_bind_int64(m_statement, index, number)); }

    // True while there is a row to read.
    bool step()
    {
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_ROW)
            return true;
        if (code == SQLITE_DONE)
            return false;
        throwFailure(m_db, code);
    }

    void run()
    {
        while (step()) { }
    }

    // Makes the statement ready to run again with new bindings.
    void reset() { sqlite3_reset(m_statement); }

    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QByteArray bytes(int column) const
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }
    std::optional<QString> optionalText(int column) const
    {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return std::nullopt;
        return QString::fromUtf8(bytes(column));
    }

private:
    void check(int code)
    {
        if (code != SQLITE_OK)
            throwFailure(m_db, code);
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// Values are stored as compact JSON text. QJsonDocument holds only arrays and objects, so a bare
// value (a string, a number) goes through a one-element array.
QByteArray encodeValue(const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

std::optional<QJsonValue> decodeValue(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// The path of an object's member for SQLite's JSON functions.
QByteArray memberPath(const QString &member)
{
    return "$.\"" + member.toUtf8() + '"';
}

QString busyText(const QString &action)
{
    return QStringLiteral("The shared store could not %1: the other program kept it locked for too long.").arg(action);
}

// Runs one operation and turns a SQLite failure into the error its caller sees.
template <typename Body> auto guarded(const QString &action, Body body)
{
    try {
        return body();
    } catch (const SqliteFailure &failure) {
        if (isBusy(failure.code))
            throw GroupStoreError(GroupStoreError::Kind::busy, busyText(action));
        throw GroupStoreError(isDamaged(failure.code) ? GroupStoreError::Kind::damaged : GroupStoreError::Kind::failed,
            QStringLiteral("The shared store could not %1: %2").arg(action, failure.text));
    }
}

QString readAction(const QString &key)
{
    return QStringLiteral("read the list \"%1\"").arg(key);
}

QString changeAction(const QString &key)
{
    return QStringLiteral("save a change to the list \"%1\"").arg(key);
}

// Gives the row its outline, or takes the one it had away.
void writeOutline(sqlite3 *db, qint64 rowId, const std::optional<QString> &id, const std::optional<QJsonValue> &outline)
{
    if (id && outline) {
        Statement insert(
            db, "INSERT OR REPLACE INTO entry_outlines (entry_rowid, record_id, outline) VALUES (?1, ?2, ?3)");
        insert.bind(1, rowId);
        insert.bind(2, *id);
        insert.bind(3, encodeValue(*outline));
        insert.run();
    } else {
        Statement remove(db, "DELETE FROM entry_outlines WHERE entry_rowid = ?1");
        remove.bind(1, rowId);
        remove.run();
    }
}

}

// One write transaction, taken with BEGIN IMMEDIATE so that it waits for the other program's write
// at the start rather than failing halfway. Nested inside another it only joins it: a failure then
// spoils the outer one, which keeps nothing, since SQLite may already have rolled it back.
class GroupStore::Transaction
{
public:
    explicit Transaction(GroupStore &store)
        : m_store(store)
    {
        if (m_store.m_transactionDepth == 0) {
            execute(m_store.m_db, "BEGIN IMMEDIATE");
            m_store.m_transactionFailed = false;
        } else if (m_store.m_transactionFailed) {
            throw spoiled();
        }
        ++m_store.m_transactionDepth;
    }

    ~Transaction()
    {
        --m_store.m_transactionDepth;
        if (m_committed)
            return;
        if (m_store.m_transactionDepth > 0) {
            m_store.m_transactionFailed = true;
        } else if (!sqlite3_get_autocommit(m_store.m_db)) {
            sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Q_DISABLE_COPY_MOVE(Transaction)

    void commit()
    {
        if (m_store.m_transactionDepth == 1) {
            if (m_store.m_transactionFailed)
                throw spoiled();
            execute(m_store.m_db, "COMMIT");
        }
        m_committed = true;
    }

private:
    static GroupStoreError spoiled()
    {
        return GroupStoreError(GroupStoreError::Kind::failed,
            QStringLiteral("A change to the shared store failed inside a transaction; "
                           "none of the transaction's changes were saved."));
    }

    GroupStore &m_store;
    bool m_committed = false;
};

// The write-ahead log is copied into the store file once it holds this many pages (SQLite's own
// threshold, 4 MB with the default page size).
constexpr int checkpointPages = 1000;

struct GroupStore::Checkpoints {
    QString filePath;
    std::atomic_bool running = false;
};

// Runs on the thread of the connection after each commit: a log grown past checkpointPages is
// copied into the file on a worker thread, one copy at a time. A passive copy never waits for
// either program's readers or writers; what it leaves is copied by the next one.
int GroupStore::afterCommit(void *store, sqlite3 *, const char *, int logPages)
{
    const std::shared_ptr<Checkpoints> checkpoints = static_cast<GroupStore *>(store)->m_checkpoints;
    if (logPages < checkpointPages || checkpoints->running.exchange(true))
        return SQLITE_OK;
    QThreadPool::globalInstance()->start([checkpoints] {
        sqlite3 *db = nullptr;
        const QByteArray name = QFile::encodeName(checkpoints->filePath);
        // A connection finds the log when it first reads the file.
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_busy_timeout(db, 5000) == SQLITE_OK
            && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK)
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        sqlite3_close_v2(db);
        checkpoints->running = false;
    });
    return SQLITE_OK;
}

GroupStore::GroupStore(const QString &filePath, std::chrono::milliseconds busyTimeout)
    : m_filePath(filePath)
    , m_busyTimeout(busyTimeout)
    , m_checkpoints(std::make_shared<Checkpoints>())
{
    m_checkpoints->filePath = filePath;
    const auto openError = [&](const QString &reason) {
        return GroupStoreError(GroupStoreError::Kind::openFailed,
            QStringLiteral("The shared store %1 could not be opened: %2").arg(filePath, reason));
    };

    const QByteArray name = QFile::encodeName(filePath);
    const int code = sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        const QString reason = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
        sqlite3_close_v2(m_db);
        throw openError(reason);
    }
    sqlite3_busy_timeout(m_db, int(busyTimeout.count()));

    try {
        // WAL lets one program read while the other writes. The file is first touched here, so a
        // damaged or foreign file is found now rather than at the first read.
        executeWaiting(m_db, "PRAGMA journal_mode = WAL", busyTimeout);
        // With the log, NORMAL keeps every commit when the program is killed, and a commit does
        // not wait for the disk; the copies of the log into the file do, off this thread.
        execute(m_db, "PRAGMA synchronous = NORMAL");
        // SQLite as Debian builds it zeroes every removed page, also the freed pages of a copy's
        // article, through the log: clearing a thousand copies would write their 100 MB again.
        // FAST zeroes what is written anyway.
        execute(m_db, "PRAGMA secure_delete = FAST");
        sqlite3_wal_hook(m_db, &GroupStore::afterCommit, this);
        Transaction transaction(*this);
        execute(m_db,
            "CREATE TABLE IF NOT EXISTS entries ("
            " entry_key TEXT NOT NULL,"
            " position INTEGER NOT NULL,"
            " record_id TEXT,"
            " owner_id TEXT,"
            " value TEXT NOT NULL,"
            " UNIQUE (entry_key, position))");
        // A store made before rows named their owners gets the column at the end, where adding it
        // rewrites nothing; its rows name no owner until nameOwners() comes to them.
        bool hasOwners = true;
        {
            Statement ownerColumn(m_db, "SELECT COUNT(*) FROM pragma_table_info('entries') WHERE name = 'owner_id'");
            hasOwners = ownerColumn.step() && ownerColumn.integer(0) > 0;
        }
        if (!hasOwners)
            execute(m_db, "ALTER TABLE entries ADD COLUMN owner_id TEXT");
        // By owner and then place, so that an owner's rows are found without scanning the list.
        execute(m_db, "CREATE INDEX IF NOT EXISTS entries_by_owner_place ON entries (entry_key, owner_id, position)");
        // By id and then place, so that the first row of an id is found without scanning the list.
        execute(m_db, "DROP INDEX IF EXISTS entries_by_record");
        execute(m_db, "CREATE INDEX IF NOT EXISTS entries_by_record_place ON entries (entry_key, record_id, position)");
        // An outline belongs to the row of that rowid only while the row keeps that id: a program
        // that does not know outlines may remove the row, and its rowid may come back.
        execute(m_db,
            "CREATE TABLE IF NOT EXISTS entry_outlines ("
            " entry_rowid INTEGER PRIMARY KEY,"
            " record_id TEXT NOT NULL,"
            " outline TEXT NOT NULL)");
        transaction.commit();
    } catch (const SqliteFailure &failure) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (isBusy(failure.code))
            throw GroupStoreError(GroupStoreError::Kind::busy, busyText(QStringLiteral("be opened")));
        throw openError(failure.text);
    }
}

// A read inside a transaction: refused once an earlier step has failed, and a failure spoils the
// transaction, since a change built on a read that failed would drop what could not be read.
template <typename Body> auto GroupStore::readInTransaction(const QString &key, Body body) const
{
    if (m_transactionDepth > 0 && m_transactionFailed)
        throw GroupStoreError(GroupStoreError::Kind::failed,
            QStringLiteral("The shared store could not %1: an earlier change in the same "
                           "transaction failed.")
                .arg(readAction(key)));
    try {
        return guarded(readAction(key), body);
    } catch (const GroupStoreError &) {
        if (m_transactionDepth > 0)
            m_transactionFailed = true;
        throw;
    }
}

GroupStore::~GroupStore()
{
    sqlite3_close_v2(m_db);
}

QList<GroupStore::Row> GroupStore::read(const QString &key) const
{
    return readInTransaction(key, [&] {
        Statement select(m_db, "SELECT record_id, value FROM entries WHERE entry_key = ?1 ORDER BY position");
        select.bind(1, key);
        QList<Row> rows;
        while (select.step()) {
            if (std::optional<QJsonValue> value = decodeValue(select.bytes(1)))
                rows.append(Row { select.optionalText(0), std::move(*value) });
        }
        return rows;
    });
}

QList<GroupStore::Row> GroupStore::readOutlines(
    const QString &key, const std::function<std::optional<QJsonValue>(const QJsonValue &)> &outlineOf)
{
    struct NewOutline {
        qint64 rowId;
        QString id;
        QJsonValue outline;
    };
    QList<NewOutline> newOutlines;
    // Read as read() reads: a failure spoils the transaction it is part of.
    QList<Row> rows = [&] {
        return readInTransaction(key, [&] {
            // The value is read only for a row without an outline.
            Statement select(m_db,
                "SELECT e.rowid, e.record_id, o.outline, CASE WHEN o.outline IS NULL THEN e.value END"
                " FROM entries e LEFT JOIN entry_outlines o"
                " ON o.entry_rowid = e.rowid AND o.record_id = e.record_id"
                " WHERE e.entry_key = ?1 ORDER BY e.position");
            select.bind(1, key);
            QList<Row> found;
            while (select.step()) {
                const std::optional<QString> id = select.optionalText(1);
                if (std::optional<QJsonValue> outline = decodeValue(select.bytes(2))) {
                    found.append(Row { id, std::move(*outline) });
                    continue;
                }
                std::optional<QJsonValue> value = decodeValue(select.bytes(3));
                if (!value)
                    continue;
                std::optional<QJsonValue> outline = id ? outlineOf(*value) : std::nullopt;
                if (outline) {
                    newOutlines.append(NewOutline { select.integer(0), *id, *outline });
                    found.append(Row { id, std::move(*outline) });
                } else {
                    found.append(Row { id, std::move(*value) });
                }
            }
            return found;
        });
    }();

    // Kept for the next read. Not inside another transaction, whose fate a failure here would
    // decide; and a failure is no failure of the read.
    if (!newOutlines.isEmpty() && m_transactionDepth == 0) {
        try {
            guarded(changeAction(key), [&] {
                Transaction transaction(*this);
                Statement insert(m_db,
                    "INSERT OR REPLACE INTO entry_outlines (entry_rowid, record_id, outline)"
                    " SELECT rowid, record_id, ?3 FROM entries WHERE rowid = ?1 AND record_id = ?2");
                for (const NewOutline &outline : std::as_const(newOutlines)) {
                    insert.bind(1, outline.rowId);
                    insert.bind(2, outline.id);
                    insert.bind(3, encodeValue(outline.outline));
                    insert.run();
                    insert.reset();
                }
                transaction.commit();
            });
        } catch (const GroupStoreError &) {
            // The outlines are made again at the next read.
        }
    }
    return rows;
}

QList<QByteArray> GroupStore::readTextsNotJson(const QString &key) const
{
    return readInTransaction(key, [&] {
        Statement select(m_db,
            "SELECT e.value FROM entries e LEFT JOIN entry_outlines o"
            " ON o.entry_rowid = e.rowid AND o.record_id = e.record_id"
            " WHERE e.entry_key = ?1 AND o.outline IS NULL ORDER BY e.position");
        select.bind(1, key);
        QList<QByteArray> texts;
        while (select.step()) {
            QByteArray text = select.bytes(0);
            if (!decodeValue(text))
                texts.append(std::move(text));
        }
        return texts;
    });
}

bool GroupStore::hasRowsWithoutOutline(const QString &key) const
{
    return readInTransaction(key, [&] {
        Statement select(m_db,
            "SELECT 1 FROM entries e LEFT JOIN entry_outlines o"
            " ON o.entry_rowid = e.rowid AND o.record_id = e.record_id"
            " WHERE e.entry_key = ?1 AND e.record_id IS NOT NULL AND o.outline IS NULL LIMIT 1");
        select.bind(1, key);
        return select.step();
    });
}

std::optional<GroupStore::Row> GroupStore::readFirst(const QString &key, const QString &id) const
{
    return readInTransaction(key, [&]() -> std::optional<Row> {
        Statement select(m_db,
            "SELECT record_id, value FROM entries WHERE entry_key = ?1 AND record_id = ?2"
            " ORDER BY position LIMIT 1");
        select.bind(1, key);
        select.bind(2, id);
        if (!select.step())
            return std::nullopt;
        std::optional<QJsonValue> value = decodeValue(select.bytes(1));
        if (!value)
            return std::nullopt;
        return Row { select.optionalText(0), std::move(*value) };
    });
}

QList<GroupStore::Row> GroupStore::readOwnedOutlines(const QString &key, const QString &owner) const
{
    return readInTransaction(key, [&] {
        // The value is read only for a row without an outline. The rows are picked by rowid, as
        // SQLite would otherwise walk the whole list in its order.
        Statement select(m_db,
            "SELECT e.record_id, o.outline, CASE WHEN o.outline IS NULL THEN e.value END"
            " FROM entries e LEFT JOIN entry_outlines o"
            " ON o.entry_rowid = e.rowid AND o.record_id = e.record_id"
            " WHERE e.rowid IN (SELECT rowid FROM entries WHERE entry_key = ?1 AND owner_id = ?2"
            " UNION ALL SELECT rowid FROM entries WHERE entry_key = ?1 AND owner_id IS NULL)"
            " ORDER BY e.position");
        select.bind(1, key);
        select.bind(2, owner);
        QList<Row> rows;
        while (select.step()) {
            std::optional<QJsonValue> value = decodeValue(select.bytes(1));
            if (!value)
                value = decodeValue(select.bytes(2));
            if (value)
                rows.append(Row { select.optionalText(0), std::move(*value) });
        }
        return rows;
    });
}

bool GroupStore::hasRowsWithoutOwner(const QString &key) const
{
    return readInTransaction(key, [&] {
        Statement select(m_db, "SELECT 1 FROM entries WHERE entry_key = ?1 AND owner_id IS NULL LIMIT 1");
        select.bind(1, key);
        return select.step();
    });
}

QStringList GroupStore::ownersOfSeveralRows(const QString &key) const
{
    return readInTransaction(key, [&] {
        Statement select(m_db,
            "SELECT owner_id FROM entries WHERE entry_key = ?1 AND owner_id IS NOT NULL"
            " GROUP BY owner_id HAVING COUNT(*) > 1");
        select.bind(1, key);
        QStringList owners;
        while (select.step())
            owners.append(*select.optionalText(0));
        return owners;
    });
}

QStringList GroupStore::nameOwners(
    const QString &key, const std::function<std::optional<QString>(const QJsonValue &)> &ownerOf)
{
    return guarded(changeAction(key), [&] {
        Transaction transaction(*this);
        QList<std::pair<qint64, QString>> owners;
        {
            Statement select(m_db,
                "SELECT e.rowid, o.outline, CASE WHEN o.outline IS NULL THEN e.value END"
                " FROM entries e LEFT JOIN entry_outlines o"
                " ON o.entry_rowid = e.rowid AND o.record_id = e.record_id"
                " WHERE e.entry_key = ?1 AND e.owner_id IS NULL");
            select.bind(1, key);
            while (select.step()) {
                std::optional<QJsonValue> value = decodeValue(select.bytes(1));
                if (!value)
                    value = decodeValue(select.bytes(2));
                if (!value)
                    continue;
                if (std::optional<QString> owner = ownerOf(*value))
                    owners.append({ select.integer(0), std::move(*owner) });
            }
        }
        // A row that would be its owner's second is left as it is.
        Statement update(m_db, "UPDATE OR IGNORE entries SET owner_id = ?2 WHERE rowid = ?1");
        QStringList unnamed;
        for (const auto &[rowId, owner] : std::as_const(owners)) {
            update.bind(1, rowId);
            update.bind(2, owner);
            update.run();
            update.reset();
            if (sqlite3_changes(m_db) == 0 && !unnamed.contains(owner))
                unnamed.append(owner);
        }
        transaction.commit();
        return unnamed;
    });
}

bool GroupStore::holdsOneRowPerOwner() const
{
    return guarded(QStringLiteral("read its indexes"), [&] {
        Statement select(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'entries_one_per_owner'");
        return select.step();
    });
}

bool GroupStore::requireOneRowPerOwner()
{
    return guarded(QStringLiteral("keep one row per owner"), [&] {
        Transaction transaction(*this);
        bool several = false;
        {
            Statement select(m_db,
                "SELECT 1 FROM entries WHERE owner_id IS NOT NULL"
                " GROUP BY entry_key, owner_id HAVING COUNT(*) > 1 LIMIT 1");
            several = select.step();
        }
        // A program that does not know owners stores rows without one, which the index leaves
        // alone.
        if (!several) {
            execute(m_db,
                "CREATE UNIQUE INDEX IF NOT EXISTS entries_one_per_owner ON entries (entry_key, owner_id)"
                " WHERE owner_id IS NOT NULL");
        }
        transaction.commit();
        return !several;
    });
}

void GroupStore::append(const QString &key, const QJsonValue &value, const std::optional<QString> &id,
    const std::optional<QJsonValue> &outline, const std::optional<QString> &owner)
{
    guarded(changeAction(key), [&] {
        Transaction transaction(*this);
        Statement insert(m_db,
            "INSERT INTO entries (entry_key, position, record_id, value, owner_id) VALUES (?1,"
            " (SELECT COALESCE(MAX(position), 0) + 1 FROM entries WHERE entry_key = ?1), ?2, ?3, ?4)");
        insert.bind(1, key);
        insert.bind(2, id);
        insert.bind(3, encodeValue(value));
        insert.bind(4, owner);
        insert.run();
        writeOutline(m_db, sqlite3_last_insert_rowid(m_db), id, outline);
        transaction.commit();
    });
}

bool GroupStore::replaceFirst(
    const QString &key, const QString &id, const QJsonValue &value, const std::optional<QJsonValue> &outline)
{
    return guarded(changeAction(key), [&] {
        Transaction transaction(*this);
        std::optional<qint64> rowId;
        {
            Statement select(m_db,
                "SELECT rowid FROM entries WHERE entry_key = ?1 AND record_id = ?2"
                " ORDER BY position LIMIT 1");
            select.bind(1, key);
            select.bind(2, id);
            if (select.step())
                rowId = select.integer(0);
        }
        if (rowId) {
            Statement update(m_db, "UPDATE entries SET value = ?2 WHERE rowid = ?1");
            update.bind(1, *rowId);
            update.bind(2, encodeValue(value));
            update.run();
            writeOutline(m_db, *rowId, id, outline);
        }
        transaction.commit();
        return rowId.has_value();
    });
}

bool GroupStore::replaceFirstKeeping(const QString &key, const QString &id, const QJsonObject &value,
    const QString &kept, const std::optional<QJsonValue> &outline)
{
    return guarded(changeAction(key), [&] {
        Transaction transaction(*this);
        // The kept member is taken over as its stored JSON text, escapes and all; the rest of the
        // stored value is only parsed, by SQLite.
        Statement update(m_db,
            "UPDATE entries SET value = CASE WHEN value -> ?4 IS NULL THEN ?3 ELSE json_set(?3, ?4, value -> ?4) END"
            " WHERE rowid = (SELECT rowid FROM entries WHERE entry_key = ?1 AND record_id = ?2"
            " ORDER BY position LIMIT 1)"
            " AND CASE WHEN json_valid(value) THEN json_type(value) = 'object' ELSE 0 END"
            " RETURNING rowid");
        update.bind(1, key);
        update.bind(2, id);
        update.bind(3, encodeValue(value));
        update.bind(4, memberPath(kept));
        std::optional<qint64> rowId;
        if (update.step())
            rowId = update.integer(0);
        update.run();
        if (rowId)
            writeOutline(m_db, *rowId, id, outline);
        transaction.commit();
        return rowId.has_value();
    });
}

int GroupStore::removeById(const QString &key, const QString &id)
{
    return guarded(changeAction(key), [&] {
        Transaction transaction(*this);
        Statement forget(m_db,
            "DELETE FROM entry_outlines WHERE entry_rowid IN"
            " (SELECT rowid FROM entries WHERE entry_key = ?1 AND record_id = ?2)");
        forget.bind(1, key);
        forget.bind(2, id);
        forget.run();
        Statement remove(m_db, "DELETE FROM entries WHERE entry_key = ?1 AND record_id = ?2");
        remove.bind(1, key);
        remove.bind(2, id);
        remove.run();
        const int removed = sqlite3_changes(m_db);
        transaction.commit();
        return removed;
    });
}

int GroupStore::removeByIds(const QString &key, const QStringList &ids)
{
    return guarded(changeAction(key), [&] {
        Transaction transaction(*this);
        Statement forget(m_db,
            "DELETE FROM entry_outlines WHERE entry_rowid IN"
            " (SELECT rowid FROM entries WHERE entry_key = ?1 AND record_id = ?2)");
        Statement remove(m_db, "DELETE FROM entries WHERE entry_key = ?1 AND record_id = ?2");
        int removed = 0;
        for (const QString &id : ids) {
            for (Statement *statement : { &forget, &remove }) {
                statement->bind(1, key);
                statement->bind(2, id);
                statement->run();
                statement->reset();
            }
            removed += sqlite3_changes(m_db);
        }
        transaction.commit();
        return removed;
    });
}

int GroupStore::removeByValue(const QString &key, const QJsonValue &value)
{
    return guarded(changeAction(key), [&] {
        Transaction transaction(*this);
        // Compared as JSON values rather than as stored text, so that spelling differences of the
        // same value (key order, number format) do not keep a row.
        QList<qint64> matching;
        {
            Statement select(m_db, "SELECT rowid, value FROM entries WHERE entry_key = ?1");
            select.bind(1, key);
            while (select.step()) {
                const std::optional<QJsonValue> stored = decodeValue(select.bytes(1));
                if (stored && *stored == value)
                    matching.append(select.integer(0));
            }
        }
        Statement remove(m_db, "DELETE FROM entries WHERE rowid = ?1");
        for (qint64 rowId : std::as_const(matching)) {
            remove.bind(1, rowId);
            remove.run();
            remove.reset();
            writeOutline(m_db, rowId, std::nullopt, std::nullopt);
        }
        transaction.commit();
        return int(matching.size());
    });
}

void GroupStore::replaceAll(const QString &key, const QList<Row> &rows)
{
    guarded(changeAction(key), [&] {
        Transaction transaction(*this);
        Statement forget(
            m_db, "DELETE FROM entry_outlines WHERE entry_rowid IN (SELECT rowid FROM entries WHERE entry_key = ?1)");
        forget.bind(1, key);
        forget.run();
        Statement clear(m_db, "DELETE FROM entries WHERE entry_key = ?1");
        clear.bind(1, key);
        clear.run();
        Statement insert(m_db, "INSERT INTO entries (entry_key, position, record_id, value) VALUES (?1, ?2, ?3, ?4)");
        qint64 position = 0;
        for (const Row &row : rows) {
            insert.bind(1, key);
            insert.bind(2, ++position);
            insert.bind(3, row.id);
            insert.bind(4, encodeValue(row.value));
            insert.run();
            insert.reset();
        }
        transaction.commit();
    });
}

void GroupStore::transaction(const std::function<void()> &changes)
{
    guarded(QStringLiteral("save a group of changes"), [&] {
        Transaction transaction(*this);
        changes();
        transaction.commit();
    });
}
