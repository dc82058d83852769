#include "settings/SettingsState.h"

#include "model/OrvelKeychain.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <optional>
#include <utility>

namespace {

const QString unreadableText = QStringLiteral("The keyring could not be read");

} // namespace

// What the start-up read found, each value absent when its read failed. Filled on the keyring's
// thread; read on this object's only once the work has answered.
struct SettingsState::LoadedValues {
    std::optional<AccountType> accountType;
    std::optional<QString> secret;
    std::optional<QString> endpoint;
    std::optional<QString> metadataEndpoint;
    std::optional<bool> autoSyncUnread;
    QString readError; // the first failed read's
};

SettingsState::SettingsState(std::shared_ptr<OrvelKeychain> keychain, QObject *parent)
    : SettingsStateProtocol(parent)
    , m_keychain(std::move(keychain))
{
    Q_ASSERT(m_keychain);
    load(); // runs on by itself
}

SettingsState::~SettingsState() = default;

// The store answers a failed read as it answers a missing item, so each read is checked before its
// value is taken. Nothing is written: a missing item reads as its default, and a write would make
// a keyring without a default collection ask the user for a new password at every start.
void SettingsState::readAll(OrvelKeychain &store, LoadedValues &values)
{
    const auto read = [&](auto &value, auto reader) {
        auto result = reader();
        if (!store.lastOperationFailed()) {
            value = std::move(result);
        } else if (values.readError.isEmpty()) {
            values.readError = store.lastError().isEmpty() ? unreadableText : store.lastError();
        }
    };
    read(values.accountType, [&] { return store.accountType(); });
    read(values.secret, [&] { return store.secret(); });
    read(values.endpoint, [&] { return store.endpoint(); });
    read(values.metadataEndpoint, [&] { return store.metadataEndpoint(); });
    read(values.autoSyncUnread, [&] { return store.autoSyncUnread(); });
}

QCoro::Task<> SettingsState::load()
{
    auto values = std::make_shared<LoadedValues>();
    const QPointer<SettingsState> self(this);
    // A named task: g++ 12 destroys a temporary closure inside a co_await expression twice.
    QCoro::Task<bool> reading
        = m_keychain->runInBackground([values](OrvelKeychain &store) { readAll(store, *values); });
    const bool answered = co_await std::move(reading);
    if (!self)
        co_return;
    if (answered) {
        takeLoadedValues(*values);
    } else {
        // The work may still run later; nothing it fills is read from here on.
        m_lastLoadError = OrvelKeychain::noAnswerText();
    }
    if (!m_lastLoadError.isEmpty())
        Q_EMIT lastLoadErrorChanged();
    m_didLoad = true;
    Q_EMIT didLoadChanged();
}

void SettingsState::takeLoadedValues(const LoadedValues &values)
{
    const bool wasLoggedOut = isLoggedOut();
    const auto take = [this](Field which, auto &field, const auto &value, void (SettingsState::*changed)()) {
        if (!value || (m_assignedBeforeLoad & which))
            return;
        if (field == *value)
            return;
        field = *value;
        Q_EMIT(this->*changed)();
    };
    take(accountTypeField, m_accountType, values.accountType, &SettingsState::accountTypeChanged);
    take(secretField, m_secret, values.secret, &SettingsState::secretChanged);
    take(endpointField, m_endpoint, values.endpoint, &SettingsState::endpointChanged);
    take(metadataEndpointField, m_metadataEndpoint, values.metadataEndpoint, &SettingsState::metadataEndpointChanged);
    // Taken without the callback: reading the stored flag changes no offline copy.
    take(autoSyncUnreadField, m_autoSyncUnread, values.autoSyncUnread, &SettingsState::autoSyncUnreadChanged);
    announceLoggedOutChange(wasLoggedOut);
    m_lastLoadError = values.readError;
}

QCoro::Task<> SettingsState::waitUntilLoaded()
{
    if (!m_didLoad)
        co_await qCoro(this, &SettingsState::didLoadChanged);
}

void SettingsState::setAccountType(const AccountType &accountType)
{
    const bool changed = !(m_accountType == accountType);
    m_accountType = accountType;
    if (!m_didLoad)
        m_assignedBeforeLoad |= accountTypeField;
    save([accountType](OrvelKeychain &store) { store.setAccountType(accountType); }); // runs on by itself
    if (changed)
        Q_EMIT accountTypeChanged();
}

void SettingsState::setSecret(const QString &secret)
{
    assignText(
        m_secret, secretField, secret, [secret](OrvelKeychain &store) { store.setSecret(secret); },
        &SettingsState::secretChanged);
}

void SettingsState::setEndpoint(const QString &endpoint)
{
    assignText(
        m_endpoint, endpointField, endpoint, [endpoint](OrvelKeychain &store) { store.setEndpoint(endpoint); },
        &SettingsState::endpointChanged);
}

void SettingsState::setMetadataEndpoint(const QString &metadataEndpoint)
{
    assignText(
        m_metadataEndpoint, metadataEndpointField, metadataEndpoint,
        [metadataEndpoint](OrvelKeychain &store) { store.setMetadataEndpoint(metadataEndpoint); },
        &SettingsState::metadataEndpointChanged);
}

void SettingsState::assignText(
    QString &field, Field which, const QString &value, Write write, void (SettingsState::*changed)())
{
    const bool wasLoggedOut = isLoggedOut();
    const bool differs = field != value;
    field = value;
    if (!m_didLoad)
        m_assignedBeforeLoad |= which;
    // Written even when unchanged: the store may have lost the item since it was read.
    save(std::move(write)); // runs on by itself
    if (differs)
        Q_EMIT(this->*changed)();
    announceLoggedOutChange(wasLoggedOut);
}

QCoro::Task<> SettingsState::save(Write write)
{
    auto error = std::make_shared<QString>();
    const QPointer<SettingsState> self(this);
    QCoro::Task<bool> writing = m_keychain->runInBackground([write = std::move(write), error](OrvelKeychain &store) {
        write(store);
        *error = store.lastOperationFailed() ? store.lastError() : QString();
    });
    const bool answered = co_await std::move(writing);
    if (!self)
        co_return;
    // The keyring's thread keeps the order of the writes, and so does their answering here.
    setLastSaveError(answered ? *error : OrvelKeychain::noAnswerText());
}

void SettingsState::setAutoSyncUnread(bool autoSyncUnread)
{
    const bool changed = m_autoSyncUnread != autoSyncUnread;
    m_autoSyncUnread = autoSyncUnread;
    if (!m_didLoad)
        m_assignedBeforeLoad |= autoSyncUnreadField;
    saveAutoSyncUnread(autoSyncUnread, changed); // runs on by itself
}

QCoro::Task<> SettingsState::saveAutoSyncUnread(bool autoSyncUnread, bool changed)
{
    const QPointer<SettingsState> self(this);
    QCoro::Task<> saving = save([autoSyncUnread](OrvelKeychain &store) { store.setAutoSyncUnread(autoSyncUnread); });
    co_await std::move(saving);
    if (!self || !changed)
        co_return;
    // After the write: the application's callback deletes every offline copy. A copy, so that a
    // callback which replaces itself still runs to its end.
    if (const AutoSyncChangedCallback callback = m_onAutoSyncChanged)
        callback();
    if (self)
        Q_EMIT autoSyncUnreadChanged();
}

bool SettingsState::isLoggedOut() const
{
    return m_secret.isEmpty() || m_endpoint.isEmpty();
}

void SettingsState::setOnAutoSyncChanged(AutoSyncChangedCallback onAutoSyncChanged)
{
    m_onAutoSyncChanged = std::move(onAutoSyncChanged);
    Q_EMIT autoSyncCallbackChanged();
}

void SettingsState::setLastSaveError(const QString &error)
{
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
