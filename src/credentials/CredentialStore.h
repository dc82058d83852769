#pragma once

#include "model/OrvelKeychain.h"
#include "platform/SecretStore.h"

#include <QString>

#include <chrono>
#include <memory>

// The credential store of both programs: each setting is one item of the Secret Service under the
// service name, which both programs share, so each sees the other's changes at its next read.
// Nothing is cached.
//
// lastOperationFailed() and lastError() belong to this object's most recent call; use one object
// per thread if that matters (the values themselves are safe from any thread). runInBackground()
// hands its work another object, used on the keyring thread only.
class CredentialStore final : public OrvelKeychain
{
public:
    static constexpr const char *accountTypeKey = "servicekey";
    static constexpr const char *secretKey = "secret";
    static constexpr const char *endpointKey = "endpoint";
    static constexpr const char *metadataEndpointKey = "metadataEndpoint";
    static constexpr const char *autoSyncUnreadKey = "autoSyncUnread";

    // How long runInBackground() waits for the keyring: far longer than a keyring that works takes,
    // shorter than the bus's own time-out (25 s), which a frozen Secret Service makes every call
    // wait out.
    static constexpr std::chrono::milliseconds defaultPatience = std::chrono::seconds(10);

    explicit CredentialStore(QString serviceName = QStringLiteral(ORVEL_KEYCHAIN_SERVICE),
        std::chrono::milliseconds patience = defaultPatience);
    Q_DISABLE_COPY_MOVE(CredentialStore)

    QString serviceName() const { return m_store.service(); }

    AccountType accountType() const override;
    QString secret() const override;
    QString endpoint() const override;
    QString metadataEndpoint() const override;
    void setAccountType(AccountType accountType) override;
    void setSecret(const QString &secret) override;
    void setEndpoint(const QString &endpoint) override;
    void setMetadataEndpoint(const QString &endpoint) override;
    bool autoSyncUnread() const override;
    void setAutoSyncUnread(bool enabled) override;

    bool lastOperationFailed() const override;
    QString lastError() const override;

    // Runs work on the one keyring thread of the process, so that the calls of every store keep
    // the order in which they were given.
    QCoro::Task<bool> runInBackground(std::function<void(OrvelKeychain &)> work) override;

private:
    // The stored text, or the empty text when there is none or it cannot be read.
    QString readText(const char *key) const;
    void writeText(const char *key, const QString &value);
    // The empty text removes the key's item rather than storing it.
    void writeOrRemove(const char *key, const QString &value);
    void record(bool failed, const QString &error) const;

    const SecretStore m_store;
    const std::chrono::milliseconds m_patience;
    // The store that background work gets, made at the first such work.
    std::shared_ptr<CredentialStore> m_background;
    // The outcome of the last call, kept so that the plain getters and setters stay plain.
    mutable bool m_lastOperationFailed = false;
    mutable QString m_lastError;
};
