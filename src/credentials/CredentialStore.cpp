#include "credentials/CredentialStore.h"

#include <QCoro/QCoroSignal>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <utility>

namespace {

// One thread for the keyring calls of the whole process. Never destroyed: its destructor would
// wait for a call that a frozen Secret Service holds, and so would keep the process from ending.
QThreadPool *keyringThread()
{
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return pool;
}

} // namespace

CredentialStore::CredentialStore(QString serviceName, std::chrono::milliseconds patience)
    : m_store(std::move(serviceName))
    , m_patience(patience)
{
}

AccountType CredentialStore::accountType() const
{
    // There is one account type, so anything else stored, or nothing, is still linkding.
    return AccountType::fromRawValue(readText(accountTypeKey)).value_or(AccountType::linkding());
}

QString CredentialStore::secret() const
{
    return readText(secretKey);
}

QString CredentialStore::endpoint() const
{
    return readText(endpointKey);
}

QString CredentialStore::metadataEndpoint() const
{
    return readText(metadataEndpointKey);
}

void CredentialStore::setAccountType(AccountType accountType)
{
    writeText(accountTypeKey, accountType.rawValue());
}

void CredentialStore::setSecret(const QString &secret)
{
    writeOrRemove(secretKey, secret);
}

void CredentialStore::setEndpoint(const QString &endpoint)
{
    writeOrRemove(endpointKey, endpoint);
}

void CredentialStore::setMetadataEndpoint(const QString &endpoint)
{
    writeOrRemove(metadataEndpointKey, endpoint);
}

bool CredentialStore::autoSyncUnread() const
{
    // Exactly "true"; "TRUE", "1" or "yes" are off.
    return readText(autoSyncUnreadKey) == QLatin1String("true");
}

void CredentialStore::setAutoSyncUnread(bool enabled)
{
    // "false" is stored, not removed: an item holding "false" is an explicit choice.
    writeText(autoSyncUnreadKey, enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

bool CredentialStore::lastOperationFailed() const
{
    return m_lastOperationFailed;
}

QString CredentialStore::lastError() const
{
    return m_lastError;
}

QString CredentialStore::readText(const char *key) const
{
    SecretStore::ReadResult result = m_store.read(QLatin1String(key));
    record(result.failed(), result.error);
    return result.found() ? std::move(result.value) : QString();
}

void CredentialStore::writeText(const char *key, const QString &value)
{
    const SecretStore::WriteResult result = m_store.write(QLatin1String(key), value);
    record(!result.ok, result.error);
}

void CredentialStore::writeOrRemove(const char *key, const QString &value)
{
    if (value.isEmpty()) {
        const SecretStore::WriteResult result = m_store.remove(QLatin1String(key));
        record(!result.ok, result.error);
        return;
    }
    writeText(key, value);
}

void CredentialStore::record(bool failed, const QString &error) const
{
    m_lastOperationFailed = failed;
    m_lastError = failed ? error : QString();
}

QCoro::Task<bool> CredentialStore::runInBackground(std::function<void(OrvelKeychain &)> work)
{
    if (!m_background)
        m_background = std::make_shared<CredentialStore>(serviceName(), m_patience);
    const std::chrono::milliseconds patience = m_patience;

    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    keyringThread()->start([promise, store = m_background, work = std::move(work)] {
        work(*store);
        promise->finish();
    });

    // Nothing of this object is used from here on: it may be gone when the answer comes.
    QFutureWatcher<void> watcher;
    watcher.setFuture(future);
    if (future.isFinished())
        co_return true;
    const auto answered = co_await qCoro(&watcher, &QFutureWatcher<void>::finished, patience);
    co_return answered.has_value();
}
