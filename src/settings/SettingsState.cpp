#include "SettingsState.h"

#include "OrvelKeychain.h"

#include <utility>

SettingsState::SettingsState(std::shared_ptr<OrvelKeychain> keychain, QObject *parent)
    : SettingsStateProtocol(parent)
    , m_keychain(std::move(keychain))
{
    Q_ASSERT(m_keychain);

    // The store answers a failed read as it answers a missing item, so each read is checked before
    // its value is taken and written back.
    const AccountType accountType = m_keychain->accountType();
    if (readSucceeded())
        setAccountType(accountType);
    const QString secret = m_keychain->secret();
    if (readSucceeded())
        setSecret(secret);
    const QString endpoint = m_keychain->endpoint();
    if (readSucceeded())
        setEndpoint(endpoint);
    const QString metadataEndpoint = m_keychain->metadataEndpoint();
    if (readSucceeded())
        setMetadataEndpoint(metadataEndpoint);
    const bool autoSyncUnread = m_keychain->autoSyncUnread();
    if (readSucceeded())
        setAutoSyncUnread(autoSyncUnread);
}

bool SettingsState::readSucceeded()
{
    if (!m_keychain->lastOperationFailed())
        return true;
    if (m_lastLoadError.isEmpty()) {
        m_lastLoadError = m_keychain->lastError();
        // A failure must still be told when the store gives no reason.
        if (m_lastLoadError.isEmpty())
            m_lastLoadError = QStringLiteral("The keyring could not be read");
    }
    return false;
}

SettingsState::~SettingsState() = default;

void SettingsState::setAccountType(const AccountType &accountType)
{
    const bool changed = !(m_accountType == accountType);
    m_accountType = accountType;
    m_keychain->setAccountType(m_accountType);
    recordWriteOutcome();
    if (changed)
        Q_EMIT accountTypeChanged();
}

void SettingsState::setSecret(const QString &secret)
{
    assignText(m_secret, secret, [this] { m_keychain->setSecret(m_secret); }, &SettingsState::secretChanged);
}

void SettingsState::setEndpoint(const QString &endpoint)
{
    assignText(m_endpoint, endpoint, [this] { m_keychain->setEndpoint(m_endpoint); }, &SettingsState::endpointChanged);
}

void SettingsState::setMetadataEndpoint(const QString &metadataEndpoint)
{
    assignText(m_metadataEndpoint, metadataEndpoint, [this] { m_keychain->setMetadataEndpoint(m_metadataEndpoint); },
               &SettingsState::metadataEndpointChanged);
}

template<typename Write>
void SettingsState::assignText(QString &field, const QString &value, Write write, void (SettingsState::*changed)())
{
    const bool wasLoggedOut = isLoggedOut();
    const bool differs = field != value;
    field = value;
    // Written even when unchanged: the store may have lost the item since it was read.
    write();
    recordWriteOutcome();
    if (differs)
        Q_EMIT(this->*changed)();
    announceLoggedOutChange(wasLoggedOut);
}

void SettingsState::setAutoSyncUnread(bool autoSyncUnread)
{
    const bool changed = m_autoSyncUnread != autoSyncUnread;
    m_autoSyncUnread = autoSyncUnread;
    m_keychain->setAutoSyncUnread(m_autoSyncUnread);
    recordWriteOutcome();
    if (!changed)
        return;
    // A copy, so that a callback which replaces itself still runs to its end.
    if (const AutoSyncChangedCallback callback = m_onAutoSyncChanged)
        callback();
    Q_EMIT autoSyncUnreadChanged();
}

bool SettingsState::isLoggedOut() const
{
    return m_secret.isEmpty() || m_endpoint.isEmpty();
}

void SettingsState::setOnAutoSyncChanged(AutoSyncChangedCallback onAutoSyncChanged)
{
    m_onAutoSyncChanged = std::move(onAutoSyncChanged);
    Q_EMIT onAutoSyncChangedChanged();
}

void SettingsState::recordWriteOutcome()
{
    const QString error = m_keychain->lastOperationFailed() ? m_keychain->lastError() : QString();
    if (error == m_lastSaveError)
        return;
    m_lastSaveError = error;
    Q_EMIT lastSaveErrorChanged();
}

void SettingsState::announceLoggedOutChange(bool wasLoggedOut)
{
    if (isLoggedOut() != wasLoggedOut)
        Q_EMIT isLoggedOutChanged();
}
