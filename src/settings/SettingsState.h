#pragma once

#include "model/AccountType.h"
#include "model/SettingsStateProtocol.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class OrvelKeychain;

// The settings window's state: the five values of the credential store, mirrored for the views.
// Every assignment is written straight through to the store; the store is read only here, when
// this object is made, so this object is the one copy of the settings within its process and a
// value that the other program writes later is seen only by a newly created state.
//
// The store is read and written through its runInBackground(), so a keyring that is slow or does
// not answer holds up no window: the values arrive after construction (at once from a store that
// never blocks), announced by their change signals and then by didLoadChanged.
class SettingsState final : public SettingsStateProtocol
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsState)

public:
    using AutoSyncChangedCallback = std::function<void()>;

    // Starts reading every value from the store; nothing is written until a value is assigned. A
    // value that is not stored keeps its default, and so does one whose read failed. A value
    // assigned before the read ends keeps what was assigned.
    explicit SettingsState(std::shared_ptr<OrvelKeychain> keychain, QObject *parent = nullptr);
    ~SettingsState() override;

    // Set once the start-up read has ended, whether or not the values could be read; never
    // cleared. Until then every value is its default and isLoggedOut() is true.
    bool didLoad() const { return m_didLoad; }
    // Finishes once didLoad() is set.
    QCoro::Task<> waitUntilLoaded();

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

    // Why the stored values could not be read at start-up (the first failed read, or a keyring
    // that did not answer in time); empty when every read succeeded. Fixed from didLoad() on for
    // the life of this object, which reads the store only then.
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
    void lastLoadErrorChanged();
    void didLoadChanged();
    void autoSyncCallbackChanged();

private:
    struct LoadedValues;
    // The fields, as bits of m_assignedBeforeLoad.
    enum Field : unsigned {
        accountTypeField = 1,
        secretField = 2,
        endpointField = 4,
        metadataEndpointField = 8,
        autoSyncUnreadField = 16
    };
    using Write = std::function<void(OrvelKeychain &)>;

    static void readAll(OrvelKeychain &store, LoadedValues &values);
    QCoro::Task<> load();
    void takeLoadedValues(const LoadedValues &values);
    // Stores a text field, writes it through with the store's setter and announces what changed.
    void assignText(QString &field, Field which, const QString &value, Write write, void (SettingsState::*changed)());
    // Writes through to the store and records the outcome in lastSaveError.
    QCoro::Task<> save(Write write);
    QCoro::Task<> saveAutoSyncUnread(bool autoSyncUnread, bool changed);
    void setLastSaveError(const QString &error);
    void announceLoggedOutChange(bool wasLoggedOut);

    const std::shared_ptr<OrvelKeychain> m_keychain;
    AccountType m_accountType;
    QString m_secret;
    QString m_endpoint;
    QString m_metadataEndpoint;
    bool m_autoSyncUnread = false;
    QString m_lastSaveError;
    QString m_lastLoadError;
    bool m_didLoad = false;
    unsigned m_assignedBeforeLoad = 0;
    AutoSyncChangedCallback m_onAutoSyncChanged;
};
