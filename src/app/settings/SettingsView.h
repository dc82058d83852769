#pragma once

#include "settings/UnreadSyncStatus.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AlertPresenter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class SettingsState;
class Spinner;

// The settings: the account (API token and server endpoint), the scraping service's endpoint
// with the automatic synchronisation of unread bookmarks and the state of the offline copies, and
// an about page. No save and no cancel: every keystroke and every flip of the switch is assigned
// to the settings state, which writes it to the credential store at once; an API key that a request
// cannot carry is not assigned, and the field says why. Stored values that could not be read, and a
// write that the store refused, are said under the fields.
class SettingsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)

public:
    using ClearAllDownloads = std::function<void()>;
    using RetryAllFailed = std::function<QCoro::Task<>()>;

    // Without a sync status the "Download Status" and "Manage Downloads" sections are not shown.
    // alerts asks before the switch deletes offline copies; null: message boxes.
    SettingsView(SettingsState *settingsState, std::optional<UnreadSyncStatus> syncStatus,
        ClearAllDownloads onClearAllDownloads = {}, RetryAllFailed onRetryAllFailed = {},
        AlertPresenter *alerts = nullptr, QWidget *parent = nullptr);
    ~SettingsView() override;

    // The host hands in a new snapshot whenever the synchronisation changes.
    void setSyncStatus(std::optional<UnreadSyncStatus> syncStatus);
    const std::optional<UnreadSyncStatus> &syncStatus() const { return m_syncStatus; }

    // 500 by 400, taller when a tab needs more room to show all of it.
    QSize sizeHint() const override;
    // The height at which the view, this wide, shows its tallest tab whole, without scrolling.
    int naturalHeight(int width) const;

    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *apiKeyField() const { return m_apiKeyField; }
    QLineEdit *endpointField() const { return m_endpointField; }
    QLineEdit *metadataEndpointField() const { return m_metadataEndpointField; }
    QCheckBox *autoSyncToggle() const { return m_autoSyncToggle; }
    QPushButton *retryAllFailedButton() const { return m_retryAllFailedButton; }
    QPushButton *clearAllDownloadsButton() const { return m_clearAllDownloadsButton; }
    // The sections of the "Metadata" tab, and the rows of "Download Status", by their titles.
    QWidget *metadataFetchingSection() const { return m_metadataFetchingSection; }
    QWidget *unreadSyncSection() const { return m_unreadSyncSection; }
    QWidget *downloadStatusSection() const { return m_downloadStatusSection; }
    QWidget *manageDownloadsSection() const { return m_manageDownloadsSection; }
    QWidget *syncingRow() const { return m_syncingRow; }
    QLabel *syncingText() const { return m_syncingText; }
    QWidget *failedRow() const { return m_failedRow; }
    QWidget *pendingRow() const { return m_pendingRow; }
    QLabel *totalValue() const { return m_totalValue; }
    QLabel *downloadedValue() const { return m_downloadedValue; }
    QLabel *failedValue() const { return m_failedValue; }
    QLabel *pendingValue() const { return m_pendingValue; }
    QLabel *apiKeyRefusal() const { return m_apiKeyRefusal; }
    QLabel *accountSaveError() const { return m_accountSaveError; }
    QLabel *metadataSaveError() const { return m_metadataSaveError; }
    QLabel *accountLoadError() const { return m_accountLoadError; }
    QLabel *metadataLoadError() const { return m_metadataLoadError; }
    QLabel *endpointCaption() const { return m_endpointCaption; }
    QLabel *metadataCaption() const { return m_metadataCaption; }

    static QColor orange();

Q_SIGNALS:
    // What a tab shows changed (a section, a row or a message came or went, a count changed):
    // naturalHeight() may answer otherwise.
    void contentsChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeAccountTab();
    QWidget *makeMetadataTab();
    QWidget *makeAboutTab();
    void showSettings();
    void updateSections();
    // Why the key in the field cannot be used, if it cannot; typed: it was refused as it was typed.
    void showApiKeyRefusal(bool typed);
    void showSaveError();
    void showLoadError();
    // Announces contentsChanged once the sections have told their page of their new sizes.
    void contentsUpdated();
    // The switch was flipped to autoSync: switching deletes every offline copy, so the user is
    // asked first when there are any; declined, the switch goes back.
    void autoSyncClicked(bool autoSync);

    const QPointer<SettingsState> m_settingsState;
    std::optional<UnreadSyncStatus> m_syncStatus;
    const ClearAllDownloads m_onClearAllDownloads;
    const RetryAllFailed m_onRetryAllFailed;
    AlertPresenter &m_alerts;

    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_apiKeyField = nullptr;
    QLabel *m_apiKeyRefusal = nullptr;
    QLineEdit *m_endpointField = nullptr;
    QLabel *m_endpointCaption = nullptr;
    QLabel *m_accountSaveError = nullptr;
    QLabel *m_accountLoadError = nullptr;
    QLineEdit *m_metadataEndpointField = nullptr;
    QLabel *m_metadataCaption = nullptr;
    QLabel *m_metadataSaveError = nullptr;
    QLabel *m_metadataLoadError = nullptr;
    QCheckBox *m_autoSyncToggle = nullptr;
    QWidget *m_metadataFetchingSection = nullptr;
    QWidget *m_unreadSyncSection = nullptr;
    QWidget *m_downloadStatusSection = nullptr;
    QWidget *m_manageDownloadsSection = nullptr;
    QWidget *m_syncingRow = nullptr;
    Spinner *m_syncingSpinner = nullptr;
    QLabel *m_syncingText = nullptr;
    QWidget *m_failedRow = nullptr;
    QWidget *m_pendingRow = nullptr;
    QLabel *m_totalValue = nullptr;
    QLabel *m_downloadedValue = nullptr;
    QLabel *m_failedValue = nullptr;
    QLabel *m_pendingValue = nullptr;
    QPushButton *m_retryAllFailedButton = nullptr;
    QPushButton *m_clearAllDownloadsButton = nullptr;
};
