#pragma once

#include "model/OrvelError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

struct sqlite3;

// The shared store could not be opened, or a read or change of it failed. Nothing of a failed
// change is kept.
class GroupStoreError final : public OrvelError
{
public:
    enum class Kind {
        openFailed, // the file or its folder cannot be opened, or it is not a store
        busy, // the other program held the store locked for longer than the busy time-out
        damaged, // SQLite found the file damaged while reading or changing it
        failed, // any other failure of a read or change (disk full, I/O error)
    };

    GroupStoreError(Kind kind, const QString &message);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The lists that the application and the share tool share, in one SQLite file that both open at
// once. A list is the rows under one key (such as "archiveLinks"), in the order they were added;
// each row holds one JSON value and optionally the id of the record it holds. Every change is one
// write transaction that waits for the other program's change to finish, so neither loses the
// other's changes, and a change to one record leaves the other rows untouched.
//
// A row may also carry an outline: a smaller stand-in for its value (the value less its bulky
// members, say), which readOutlines() gives instead of the value without reading the value at all,
// so a list of large values reads in the time its outlines take.
//
// A row may also name its owner: the id of what its record belongs to (an offline copy names its
// bookmark), by which its rows are found without reading the list. A row stored without one (by a
// program that does not know owners) counts as possibly anyone's until nameOwners() names it. The
// store can be made to hold at most one row per owner in a list (requireOneRowPerOwner()).
//
// Each GroupStore is a connection of its own: use one from one thread at a time. A process may open
// several (work on a worker thread opens its own, as the copies' writes and clean-ups do), beside
// the other program's: they are safe together, as the write-ahead log lets reads go on during a
// write and a write waits for another's to end, up to the busy time-out. Operations are synchronous
// and quick; every one throws GroupStoreError when it fails. A commit does not wait for the disk:
// every committed change outlives the program being killed (not a power loss), and the write-ahead
// log is copied into the file, which does wait for the disk, by a worker thread with a connection
// of its own.
class GroupStore final
{
public:
    struct Row {
        std::optional<QString> id;
        QJsonValue value;
    };

    static constexpr std::chrono::milliseconds defaultBusyTimeout { 5000 };

    // Opens the store at filePath, creating the file when missing; the folder must exist. Throws
    // GroupStoreError (openFailed or busy) when it cannot be opened.
    explicit GroupStore(const QString &filePath, std::chrono::milliseconds busyTimeout = defaultBusyTimeout);
    ~GroupStore();
    Q_DISABLE_COPY_MOVE(GroupStore)

    QString filePath() const { return m_filePath; }
    // How long an operation waits for the other program's change to end before it fails busy.
    std::chrono::milliseconds busyTimeout() const { return m_busyTimeout; }

    // The rows of the list in order. A row whose stored text is not JSON is skipped and stays
    // stored.
    QList<Row> read(const QString &key) const;

    // The values of the list that decode, in order: decode(const QJsonValue &) returns the decoded
    // value or throws DecodingError, and a row that does not decode is skipped and stays stored.
    template <typename Decode> auto readDecoded(const QString &key, Decode decode) const;

    // The rows of the list in order, each with its outline in place of its value. A row that has
    // no outline (it was stored without one, or by a program that does not write them) gives
    // outlineOf(value) instead, which is then stored as its outline, so the next read finds it;
    // outlineOf returns nothing for a value it cannot outline, and that row gives its value. A
    // row whose stored text is not JSON is skipped and stays stored.
    QList<Row> readOutlines(
        const QString &key, const std::function<std::optional<QJsonValue>(const QJsonValue &)> &outlineOf);

    // The stored texts of the rows of the list that readOutlines() skips because they are not JSON
    // (rows without an outline whose value is not JSON), so that what they name can still be
    // found.
    QList<QByteArray> readTextsNotJson(const QString &key) const;

    // Whether a row of the list with an id has no outline yet, which readOutlines() would make.
    bool hasRowsWithoutOutline(const QString &key) const;

    // The first row with the id, value and all; nothing when no row has it.
    std::optional<Row> readFirst(const QString &key, const QString &id) const;

    // The rows of the list that name the owner, and those that name none, in order, each with its
    // outline in place of its value when it has one. Costs what those rows cost, however long the
    // list. A row whose stored text is not JSON is skipped and stays stored.
    QList<Row> readOwnedOutlines(const QString &key, const QString &owner) const;

    // The owners that more than one row of the list names.
    QStringList ownersOfSeveralRows(const QString &key) const;

    // Whether a row of the list names no owner (nameOwners() has still to come to it, or it has
    // none).
    bool hasRowsWithoutOwner(const QString &key) const;

    // Names the owner of every row of the list that names none: ownerOf(outline, or value when the
    // row has no outline) gives it, or nothing for a row that has none, which then stays as it is.
    // Once the store holds one row per owner, a row whose owner has a row already stays as it is
    // too; the owners of those rows are given back.
    QStringList nameOwners(
        const QString &key, const std::function<std::optional<QString>(const QJsonValue &)> &ownerOf);

    // Whether the store refuses a second row of one owner in a list (see requireOneRowPerOwner()).
    bool holdsOneRowPerOwner() const;

    // From now on the store refuses a second row of one owner in any list, for both programs:
    // append() throws GroupStoreError (failed) instead. Only when no owner has several rows of a
    // list already; false when one has, and then nothing changes.
    bool requireOneRowPerOwner();

    // Rows with an id may carry an outline (see readOutlines()).
    void append(const QString &key, const QJsonValue &value, const std::optional<QString> &id = std::nullopt,
        const std::optional<QJsonValue> &outline = std::nullopt, const std::optional<QString> &owner = std::nullopt);

    // Replaces the value and the outline of the first row with the id, keeping its place. False
    // when no row has it.
    bool replaceFirst(const QString &key, const QString &id, const QJsonValue &value,
        const std::optional<QJsonValue> &outline = std::nullopt);

    // Replaces the value and the outline of the first row with the id as replaceFirst() does, except
    // that the value's member named kept stays as stored, or absent when the stored value has none;
    // the value should not hold it. The stored value is not read into this program, so that a change
    // of a large value's small members costs what they cost. A row whose stored text is not a JSON
    // object stays as it is. False when no row has the id, or when its row stays.
    bool replaceFirstKeeping(const QString &key, const QString &id, const QJsonObject &value, const QString &kept,
        const std::optional<QJsonValue> &outline = std::nullopt);

    // Remove every row of the list with the id, or with a value equal to the given one. They give
    // the number of rows removed.
    int removeById(const QString &key, const QString &id);
    int removeByValue(const QString &key, const QJsonValue &value);
    // Removes every row of the list with one of the ids, as removeById() does for each.
    int removeByIds(const QString &key, const QStringList &ids);

    // Makes the list exactly these rows, in this order.
    void replaceAll(const QString &key, const QList<Row> &rows);

    // Runs changes as one transaction: the other program sees all of them or none, and nothing it
    // writes comes between a read inside and a change after it. When changes throws, or an
    // operation inside fails (even if changes catches that), nothing is kept and the error is
    // thrown on. May nest; only the outermost commits.
    void transaction(const std::function<void()> &changes);

private:
    class Transaction;
    struct Checkpoints;

    static int afterCommit(void *store, sqlite3 *db, const char *database, int logPages);

    template <typename Body> auto readInTransaction(const QString &key, Body body) const;

    sqlite3 *m_db = nullptr;
    QString m_filePath;
    std::chrono::milliseconds m_busyTimeout;
    std::shared_ptr<Checkpoints> m_checkpoints;
    int m_transactionDepth = 0;
    // Set when an operation inside a transaction failed; a read counts, hence mutable.
    mutable bool m_transactionFailed = false;
};

template <typename Decode> auto GroupStore::readDecoded(const QString &key, Decode decode) const
{
    using Value = std::decay_t<std::invoke_result_t<Decode &, const QJsonValue &>>;
    QList<Value> values;
    for (const Row &row : read(key)) {
        try {
            values.append(decode(row.value));
        } catch (const DecodingError &) {
            // A record this version cannot read (damaged, or written by a newer one) must not
            // hide the others.
        }
    }
    return values;
}
