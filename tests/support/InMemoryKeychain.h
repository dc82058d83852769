#pragma once

#include "model/OrvelKeychain.h"

#include <QCoro/QCoroSignal>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// An OrvelKeychain held in memory, with the real store's rules (keys, the empty text removes,
// only "true" is on, a failed read gives the default, a failed write changes nothing), and
// switches that make reads or writes fail. Background work runs at once, in place, unless it is
// held: then it waits for the test to release it, or to let it go unanswered as a frozen keyring
// would.
class InMemoryKeychain final : public OrvelKeychain
{
public:
    InMemoryKeychain() = default;
    Q_DISABLE_COPY_MOVE(InMemoryKeychain)

    // The raw stored text of a key ("servicekey", "secret", "endpoint", "metadataEndpoint",
    // "autoSyncUnread"), absent when there is no item. Writing here fails nothing and counts as
    // no write.
    std::optional<QString> stored(const QString &key) const
    {
        const auto it = m_items.constFind(key);
        return it == m_items.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    void setStored(const QString &key, const std::optional<QString> &value)
    {
        if (value)
            m_items.insert(key, *value);
        else
            m_items.remove(key);
    }

    void setFailReads(bool fail, const QString &error = QStringLiteral("The keyring is locked"))
    {
        m_failReads = fail;
        m_readError = error;
    }
    void setFailWrites(bool fail, const QString &error = QStringLiteral("The keyring could not save the value"))
    {
        m_failWrites = fail;
        m_writeError = error;
    }

    // The keys of every write and remove that was asked for, failed ones included, in order.
    QStringList writtenKeys() const { return m_writtenKeys; }
    void clearWrittenKeys() { m_writtenKeys.clear(); }

    AccountType accountType() const override
    {
        return AccountType::fromRawValue(read(QStringLiteral("servicekey"))).value_or(AccountType::linkding());
    }
    QString secret() const override { return read(QStringLiteral("secret")); }
    QString endpoint() const override { return read(QStringLiteral("endpoint")); }
    QString metadataEndpoint() const override { return read(QStringLiteral("metadataEndpoint")); }
    void setAccountType(AccountType accountType) override
    {
        write(QStringLiteral("servicekey"), accountType.rawValue());
    }
    void setSecret(const QString &secret) override { writeOrRemove(QStringLiteral("secret"), secret); }
    void setEndpoint(const QString &endpoint) override { writeOrRemove(QStringLiteral("endpoint"), endpoint); }
    void setMetadataEndpoint(const QString &endpoint) override
    {
        writeOrRemove(QStringLiteral("metadataEndpoint"), endpoint);
    }
    bool autoSyncUnread() const override { return read(QStringLiteral("autoSyncUnread")) == QLatin1String("true"); }
    void setAutoSyncUnread(bool enabled) override
    {
        write(QStringLiteral("autoSyncUnread"), enabled ? QStringLiteral("true") : QStringLiteral("false"));
    }

    bool lastOperationFailed() const override { return m_lastOperationFailed; }
    QString lastError() const override { return m_lastOperationFailed ? m_lastError : QString(); }

    QCoro::Task<bool> runInBackground(std::function<void(OrvelKeychain &)> work) override
    {
        if (!m_holdBackgroundWork) {
            runAsBackground(work);
            co_return true;
        }
        auto answer = std::make_shared<QPromise<bool>>();
        answer->start();
        m_held.append({ std::move(work), answer });
        // Nothing of this object is used after the wait: the test may have dropped it.
        QFutureWatcher<bool> watcher;
        watcher.setFuture(answer->future());
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
        co_return watcher.result();
    }

    // While set, background work waits; clearing it leaves the waiting work waiting.
    void setHoldBackgroundWork(bool hold) { m_holdBackgroundWork = hold; }
    int heldBackgroundWork() const { return int(m_held.size()); }
    // Runs the waiting work in the order it came and answers it; the waiting callers go on at the
    // event loop's next turns.
    void releaseBackgroundWork()
    {
        const QList<Held> held = std::exchange(m_held, {});
        for (const Held &work : held) {
            runAsBackground(work.work);
            answer(*work.answer, true);
        }
    }
    // Answers the waiting work "no answer in time" without running it.
    void expireBackgroundWork()
    {
        const QList<Held> held = std::exchange(m_held, {});
        for (const Held &work : held)
            answer(*work.answer, false);
    }
    // Reads and writes made outside background work, that is where a real keyring would block
    // the caller.
    int directCalls() const { return m_directCalls; }

private:
    struct Held {
        std::function<void(OrvelKeychain &)> work;
        std::shared_ptr<QPromise<bool>> answer;
    };

    static void answer(QPromise<bool> &promise, bool answered)
    {
        promise.addResult(answered);
        promise.finish();
    }

    void runAsBackground(const std::function<void(OrvelKeychain &)> &work)
    {
        m_inBackground = true;
        work(*this);
        m_inBackground = false;
    }

    void noteCall() const
    {
        if (!m_inBackground)
            ++m_directCalls;
    }

    QString read(const QString &key) const
    {
        noteCall();
        m_lastOperationFailed = m_failReads;
        m_lastError = m_readError;
        return m_failReads ? QString() : m_items.value(key);
    }

    void write(const QString &key, const std::optional<QString> &value)
    {
        noteCall();
        m_writtenKeys.append(key);
        m_lastOperationFailed = m_failWrites;
        m_lastError = m_writeError;
        if (!m_failWrites)
            setStored(key, value);
    }

    void writeOrRemove(const QString &key, const QString &value)
    {
        write(key, value.isEmpty() ? std::nullopt : std::optional<QString>(value));
    }

    QHash<QString, QString> m_items;
    bool m_failReads = false;
    bool m_failWrites = false;
    QString m_readError;
    QString m_writeError;
    QStringList m_writtenKeys;
    mutable bool m_lastOperationFailed = false;
    mutable QString m_lastError;
    bool m_holdBackgroundWork = false;
    bool m_inBackground = false;
    mutable int m_directCalls = 0;
    QList<Held> m_held;
};
