#pragma once

#include "AccountType.h"
#include "SettingsStateProtocol.h"

#include <QString>

#include <functional>
#include <memory>

class OrvelKeychain;

// The settings window's state: the five values of the credential store, mirrored for the views.
// Every assignment is written straight through to the store; the store is read only here, at
// construction, so this object is the one copy of the settings within its process and a value
// that the other program writes later is seen only by a newly created state.
class SettingsState final : public SettingsStateProtocol
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsState)

public:
    using AutoSyncChangedCallback = std::function<void()>;

    // Reads every value from the store and writes each one back, so the account type and the
    // sync flag items exist from the first start on. A value whose read failed is neither taken
    // nor written back: writing the empty text would delete the stored token or endpoint while
    // the keyring is only briefly unavailable.
    explicit SettingsState(std::shared_ptr<OrvelKeychain> keychain, QObject *parent = nullptr);
    ~SettingsState() override;

    AccountType accountType() const override { return m_accountType; }
    void setAccountType(const AccountType &accountType);

    // The API token.
    QString secret() const { return m_secret; }
    void setSecret(const QString &secret);

    // The bookmark server's base URL.
    QString endpoint() const { return m_endpoint; }
    void setEndpoint(const QString &endpoint);

    // The scraping service's base URL; empty when none is configured.
    QString metadataEndpoint() const { return m_metadataEndpoint; }
    void setMetadataEndpoint(const QString &metadataEndpoint);

    bool autoSyncUnread() const { return m_autoSyncUnread; }
    // Runs onAutoSyncChanged after the store is written, and only when the value really changed:
    // the application's callback deletes every offline copy.
    void setAutoSyncUnread(bool autoSyncUnread);

    // True while the token or the endpoint is empty. Nothing is trimmed: a space is a value.
    bool isLoggedOut() const override;

    // Why the most recent write to the credential store failed; empty when it succeeded. The
    // mirrored value keeps what the user assigned either way, so the window needs this to tell
    // that the value was not saved.
    QString lastSaveError() const { return m_lastSaveError; }

    // Why the stored values could not be read at construction (the first failed read); empty when
    // every read succeeded. Fixed for the life of this object, which reads the store only then.
    QString lastLoadError() const { return m_lastLoadError; }

    const AutoSyncChangedCallback &onAutoSyncChanged() const { return m_onAutoSyncChanged; }
    // Callbacks cannot be compared: every assignment announces a change.
    void setOnAutoSyncChanged(AutoSyncChangedCallback onAutoSyncChanged);

Q_SIGNALS:
    void secretChanged();
    void endpointChanged();
    void metadataEndpointChanged();
    void autoSyncUnreadChanged();
    void lastSaveErrorChanged();
    void onAutoSyncChangedChanged();

private:
    // Stores a text field, writes it through with the store's setter and announces what changed.
    template<typename Write>
    void assignText(QString &field, const QString &value, Write write, void (SettingsState::*changed)());
    void recordWriteOutcome();
    // Whether the read just made succeeded; a failure's reason is kept when it is the first.
    bool readSucceeded();
    void announceLoggedOutChange(bool wasLoggedOut);

    const std::shared_ptr<OrvelKeychain> m_keychain;
    AccountType m_accountType;
    QString m_secret;
    QString m_endpoint;
    QString m_metadataEndpoint;
    bool m_autoSyncUnread = false;
    QString m_lastSaveError;
    QString m_lastLoadError;
    AutoSyncChangedCallback m_onAutoSyncChanged;
};
