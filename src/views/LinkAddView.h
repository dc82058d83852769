#pragma once

#include "Clock.h"
#include "ListState.h"
#include "PostLink.h"
#include "ServiceReachability.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AddState;
class ArchiveStateProtocol;
class BookmarkFormFields;
class OverallAppState;
class QCheckBox;
class QLabel;
class QPushButton;
class SettingsState;
class Spinner;
class TagState;

// The form in which one bookmark is added: the shared fields, the two options, the state of the
// two services (only where a host probes them), and the buttons. The application shows it as its
// add window; the share tool shows it in its own window with a cancel action and the probes.
//
// The form keeps no entries: every field writes straight into AddState, so it shows what the host
// put there and leaves there what the user typed. Leaving the URL field of a form whose title and
// description are empty fetches them from the page. "Add" creates the bookmark, optionally stores
// an offline copy, clears the add state, runs its onSaveComplete and asks the host to close the
// form (dismissRequested). A bookmark that was not created keeps the form open with its entries;
// the list state's showLoadingError tells the user.
//
// Leaving the URL field also asks the server whether the URL is bookmarked already (see
// AddState::checkUrl); the form then says so, and "Add" updates that bookmark, keeping what the
// form does not show. A URL or title longer than the server takes is not sent: the form says why
// and stays open.
class LinkAddView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkAddView)

public:
    using CancelAction = std::function<void()>;

    // The states the form works on; they belong to the host's application state and may go before
    // the form or while its operations run.
    struct States {
        AddState *addState = nullptr;
        TagState *tagState = nullptr;
        ListState *listState = nullptr;
        SettingsState *settingsState = nullptr;
        ArchiveStateProtocol *archiveState = nullptr;
        // "Now" for the new bookmark's creation date.
        Clock clock = systemClock();
    };

    // With onCancel the form shows "Cancel" (also Escape), which calls it and does nothing else.
    explicit LinkAddView(OverallAppState *appState, CancelAction onCancel = {}, QWidget *parent = nullptr);
    explicit LinkAddView(States states, CancelAction onCancel = {}, QWidget *parent = nullptr);
    ~LinkAddView() override;

    // A new bookmark is dated this much before now.
    static constexpr qint64 createdOffsetSeconds = 10;

    // The address a URL text stands for: the text, trimmed, must be one http or https URL with a
    // host and nothing else. None when it is not.
    static std::optional<QUrl> checkedLink(const QString &urlString);
    // Whether "Add" and its shortcut are enabled.
    static bool isAddEnabled(const QString &urlString, bool isLoadingMetadata, bool isSaving,
                             ServiceReachability linkdingReachability);
    // The bookmark a save creates. Tags split at every single space, empty names kept; title and
    // description present even when empty; never private.
    static PostLink makePostLink(const QUrl &url, const QString &title, const QString &description,
                                 const QString &tagsString, bool markAsUnread, const QDateTime &now);

    // The size that shows the whole form without scrolling, for the host's window; the size hint
    // is the scroll page's, which is far smaller.
    QSize naturalSize() const;

    bool isAddEnabled() const;
    // The URL field has keyboard focus.
    bool isEditingUrl() const { return m_isEditingUrl; }

    // Fetches title and description for the URL text when it is a link and both are still empty;
    // fills only the fields that are still empty when the answer arrives.
    void prefill(const QString &urlString);
    // What "Add" and Ctrl+S do; nothing while they are disabled.
    void save();

Q_SIGNALS:
    // The bookmark was created (and its copy stored or failed): the host closes the form.
    void dismissRequested();

private:
    void buildLayout();
    void connectStates();
    void refreshFields();
    void refreshOptions();
    void refreshServices();
    void refreshAddButton();
    void refreshMessages();
    void toggleFavorite(const Tag &tag, bool on);

    const QPointer<AddState> m_addState;
    const QPointer<TagState> m_tagState;
    const QPointer<ListState> m_listState;
    const QPointer<SettingsState> m_settingsState;
    const QPointer<ArchiveStateProtocol> m_archiveState;
    const Clock m_clock;
    const CancelAction m_onCancel;

    bool m_isEditingUrl = false;

    BookmarkFormFields *m_fields = nullptr;
    QLabel *m_knownLabel = nullptr;
    QLabel *m_limitLabel = nullptr;
    // Why the last "Add" sent nothing; cleared when the URL or the title changes.
    QString m_limitMessage;
    QCheckBox *m_markAsUnread = nullptr;
    QCheckBox *m_shouldArchive = nullptr;
    QWidget *m_servicesBlock = nullptr;
    struct ServiceRow {
        QWidget *row = nullptr;
        Spinner *spinner = nullptr;
        QLabel *icon = nullptr;
        QLabel *status = nullptr;
    };
    ServiceRow m_linkdingRow;
    ServiceRow m_metadataRow;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_addButton = nullptr;
    Spinner *m_addSpinner = nullptr;
};
