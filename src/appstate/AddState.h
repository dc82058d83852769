#pragma once

#include "appstate/ServiceReachability.h"
#include "model/Clock.h"
#include "model/Link.h"
#include "model/PostLink.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ArchiveStateProtocol;
class BookmarkClient;
class ListState;
class SettingsState;

// The model of the add-link form and its flow, for both the application's add window and the share
// tool: the entries, options and progress the form binds to, the pre-fill from the page, the check
// whether the URL is bookmarked already, the save, and the probes of the two services that the
// share tool shows. Nothing resets the entries but a save, so a reopened form shows what the last
// use left behind; a new URL text takes away only what was found for the old one. GUI thread only.
//
// The operations run without the form, which may close meanwhile; they write only to this state,
// and only while it exists.
class AddState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddState)

public:
    using SaveCompleteCallback = std::function<void()>;

    // The sibling states a save and a pre-fill work through; they belong to the application state
    // and may go before this object. Without a list state nothing is created.
    struct Collaborators {
        ListState *listState = nullptr;
        ArchiveStateProtocol *archiveState = nullptr;
        // The scraping service's endpoint and the server's address and token, for the pre-fill
        // and the probes.
        SettingsState *settingsState = nullptr;
        // "Now" for the new bookmark's creation date.
        Clock clock = systemClock();
    };

    // A new bookmark is dated this much before now.
    static constexpr qint64 createdOffsetSeconds = 10;
    // The time-out of each reachability probe.
    static constexpr std::chrono::seconds probeTimeout { 5 };

    explicit AddState(std::shared_ptr<BookmarkClient> client = nullptr, QObject *parent = nullptr);
    AddState(std::shared_ptr<BookmarkClient> client, Collaborators collaborators, QObject *parent = nullptr);
    ~AddState() override;

    // The address a URL text stands for: the text, trimmed, must be one http or https URL with a
    // host and nothing else; the punctuation it ends with is part of it. None when it is not.
    static std::optional<QUrl> checkedLink(const QString &urlString);
    // Why checkedLink() refuses a URL text, in words for the user, who can then correct it; empty
    // when it takes the text, and for an empty one, which has nothing to correct yet.
    static QString urlRefusal(const QString &urlString);
    // urlRefusal() as far as typing on at the text's end cannot mend it: empty while the text may
    // still be the start of a URL being typed ("h", "https://", "https://exa"), and for one that
    // begins with http:// or https:// (its host and port are still being typed); the refusal for a
    // space inside or for a text that can no longer start with http:// or https://.
    static QString urlRefusalWhileTyping(const QString &urlString);
    // The text the check and the save send for a URL text: the text itself, trimmed, never a URL
    // parser's re-encoding of it (the server matches bookmarks on the text). The server's length
    // limit counts it.
    static QString sentUrlText(const QString &urlString);
    // Whether a save may start: not while the server is unreachable or refuses the key.
    static bool isAddEnabled(
        const QString &urlString, bool isLoadingMetadata, bool isSaving, ServiceReachability linkdingReachability);
    bool isAddEnabled() const;
    // The bookmark a save creates. Tags split at spaces, empty names left out; title and
    // description present even when empty; never private.
    static PostLink makePostLink(const QString &urlText, const QString &title, const QString &description,
        const QString &tagsString, bool markAsUnread, const QDateTime &now);

    // A new text takes away what was found for the old one: its known bookmark, and the entries
    // filled from that bookmark or from its page. What was typed or handed over stays. The new text
    // is then checked and pre-filled as in a fresh form.
    QString urlString() const { return m_urlString; }
    void setUrlString(const QString &urlString);

    // The setters of the entries and of markAsUnread are for what the user types and what the host
    // hands over: a value set through them wins over the page's pre-fill and the stored bookmark,
    // and stays when the URL text changes.
    QString title() const { return m_entries.title.value; }
    void setTitle(const QString &title);

    QString description() const { return m_entries.description.value; }
    void setDescription(const QString &description);

    // Tag names separated by spaces.
    QString tagsString() const { return m_entries.tagsString.value; }
    void setTagsString(const QString &tagsString);

    // Download an offline copy once the bookmark is saved.
    bool shouldArchive() const { return m_shouldArchive; }
    void setShouldArchive(bool shouldArchive);

    // Create the bookmark as unread.
    bool markAsUnread() const { return m_entries.markAsUnread.value; }
    void setMarkAsUnread(bool markAsUnread);

    bool isLoadingMetadata() const { return m_isLoadingMetadata; }
    void setIsLoadingMetadata(bool isLoadingMetadata);

    bool isSaving() const { return m_isSaving; }
    void setIsSaving(bool isSaving);

    // Run by the form when a save has finished; empty when none is set. Callbacks cannot be
    // compared, so every assignment, an empty one too, announces a change.
    const SaveCompleteCallback &onSaveComplete() const { return m_onSaveComplete; }
    void setOnSaveComplete(SaveCompleteCallback onSaveComplete);

    // The bookmark the server holds already for urlString, as a check found it. None until then,
    // and none again as soon as urlString changes. A save of a known URL updates that bookmark.
    const std::optional<Link> &knownLink() const { return m_knownLink; }
    void setKnownLink(const std::optional<Link> &knownLink);

    // Asks the server whether urlString, when it is a link, is bookmarked already; a text that was
    // checked last is not asked again. A bookmarked URL becomes knownLink, and the entries that
    // were not typed or handed over (empty, or filled by the page's pre-fill) take the stored
    // title, description and tags, and markAsUnread the stored flag unless it was chosen: a save
    // then changes only what the user changed. The pre-fill fills nothing once the URL is known.
    // An answer for a text the user has changed since is dropped; a failed check changes nothing
    // (the next call asks again) but fails a save that waits for it.
    QCoro::Task<> checkUrl();
    // A check started by checkUrl() or a save is waiting for the server's answer.
    bool isCheckingUrl() const { return m_runningChecks > 0; }
    // Asks again for the same text, as after a failed save of the known bookmark (it may have been
    // deleted meanwhile): knownLink follows the answer, and stays as it is when the check fails.
    QCoro::Task<> checkUrlAgain();

    // Fetches title and description for urlString when it is a link and both are still empty;
    // fills only the fields that are still empty when the answer arrives, and none when the check
    // has found the URL bookmarked meanwhile. A failed fetch shows nothing: the user types them
    // instead.
    QCoro::Task<> prefill();

    // Creates the bookmark (or updates knownLink) through the list state, then, when shouldArchive
    // holds once it is created, stores its offline copy (a failed copy is the archive's to show).
    // Then it clears the entries and options, runs onSaveComplete and announces saved(). Does
    // nothing while isAddEnabled() is false. The entries are taken when it is called, so they may
    // change meanwhile. A URL or title longer than the server takes is not sent: saveRefusal says
    // why. A bookmark that was not created keeps the entries (the list state shows why); a save
    // asked for while another list operation runs waits for it.
    //
    // Nothing is created without the check's answer: the server turns a create for a bookmarked
    // URL into an update that empties the notes, sharing and tags it holds. A save before the
    // check has answered waits for it (isSaving meanwhile), and the entries it took then take the
    // stored values as the form's do. When the check fails the save fails: the list state's
    // showLoadingError is set with the check's reason, and the entries stay.
    void save();

    // Why the last save sent nothing; empty when it did. Cleared when the URL or the title changes.
    QString saveRefusal() const { return m_saveRefusal; }

    // The share tool's start, once the entries hold the shared page: the check whether the URL is
    // bookmarked, the server's probe, and either the pre-fill, whose outcome tells the scraping
    // service's reachability (a link without title and description), or that service's probe.
    void prefillAndProbe();

    // GET <endpoint>/api/tags/ with the token: a 2xx answer within probeTimeout is "reachable", a
    // 401 "keyRefused", anything else, or no endpoint or token, "unreachable".
    QCoro::Task<> checkLinkdingReachability();
    // HEAD <scraping service endpoint>: any answer below 500 is "reachable". Without an http or
    // https endpoint the reachability stays as it is.
    QCoro::Task<> checkMetadataReachability();

    ServiceReachability linkdingReachability() const { return m_linkdingReachability; }
    void setLinkdingReachability(ServiceReachability reachability);

    ServiceReachability metadataReachability() const { return m_metadataReachability; }
    void setMetadataReachability(ServiceReachability reachability);

Q_SIGNALS:
    void urlStringChanged();
    void titleChanged();
    void descriptionChanged();
    void tagsStringChanged();
    void shouldArchiveChanged();
    void markAsUnreadChanged();
    void isLoadingMetadataChanged();
    void isSavingChanged();
    void onSaveCompleteChanged();
    void knownLinkChanged();
    void linkdingReachabilityChanged();
    void metadataReachabilityChanged();
    void saveRefusalChanged();
    // A save created the bookmark (and its copy was stored or failed): the form closes.
    void saved();

private:
    // Where an entry's value came from. What the user typed and what the host handed over (both
    // come through the setters) is given: it stays and wins over everything found. A stored value
    // (the bookmark the check found) or a page value (the pre-fill) was found for one URL text and
    // leaves the form when that text changes. An empty text entry is one left to be filled.
    enum class Origin { none, given, stored, page };
    template <typename T> struct Entry {
        T value {};
        Origin origin = Origin::none;
    };
    // The entries a save sends.
    struct Entries {
        Entry<QString> title;
        Entry<QString> description;
        Entry<QString> tagsString;
        Entry<bool> markAsUnread;
    };
    // A save that waits for the check of its URL text.
    struct PendingSave {
        QString urlString;
        Entries entries;
        bool shouldArchive = false;
    };

    // The entries with the stored bookmark's values in those not given.
    static Entries withStoredValues(Entries entries, const Link &known);
    // The entries without the values found for a URL text.
    static Entries withoutFoundValues(Entries entries);
    // Takes the entries and announces those whose value changed.
    void setEntries(const Entries &entries);
    // A value the user typed or the host handed over, when it differs from the entry's.
    template <typename T> void give(Entry<T> Entries::*member, const T &value);
    // Runs one check of urlString and hands its answer to the state and to a save waiting for it.
    QCoro::Task<> runCheck(QString urlString);
    QCoro::Task<> fetchMetadata(bool reportReachability);
    // Waits until the settings have arrived from the keyring (at once when they have).
    QCoro::Task<> settingsLoaded();
    void startSave(const QString &urlString, const Entries &entries, std::optional<Link> known, bool shouldArchive);
    QCoro::Task<> runSave(PostLink link, std::optional<Link> known, bool shouldArchiveAtStart);
    void clearEntries();
    void setSaveRefusal(const QString &saveRefusal);

    const std::shared_ptr<BookmarkClient> m_client;
    const QPointer<ListState> m_listState;
    const QPointer<ArchiveStateProtocol> m_archiveState;
    const QPointer<SettingsState> m_settingsState;
    const Clock m_clock;
    QString m_saveRefusal;
    QString m_urlString;
    // The text of the last check started; cleared when urlString changes or the check failed.
    QString m_checkedUrlString;
    // The URL text whose check has answered, bookmarked or not; empty when none has.
    QString m_answeredUrlString;
    std::optional<Link> m_knownLink;
    std::optional<PendingSave> m_pendingSave;
    int m_runningChecks = 0;
    Entries m_entries;
    bool m_shouldArchive = false;
    bool m_isLoadingMetadata = false;
    bool m_isSaving = false;
    SaveCompleteCallback m_onSaveComplete;
    ServiceReachability m_linkdingReachability = ServiceReachability::unknown;
    ServiceReachability m_metadataReachability = ServiceReachability::unknown;
};
