/*
 * Holds the state of the form that adds a bookmark: the URL text, four entries (title,
 * description, tags, unread), each tagged with where its value came from, the archive option, the
 * saving flag and how reachable the two services are. Changing the URL drops values found for the
 * old text. A check asks the bookmark client whether the URL is bookmarked already, and its answer
 * fills every entry the user has not given. A metadata fetch fills only entries that are still
 * empty. save() either starts at once or leaves a pending save that the check's answer resumes or
 * its failure fails. runSave hands the link to the list state, optionally archives it, then clears
 * the form and runs the host's completion.
 */
#include "appstate/AddState.h"

#include "appstate/StateProperty.h"
#include "clients/LinkdingClient.h"
#include "clients/MetadataService.h"
#include "clients/TolvexClient.h"
#include "list/ListState.h"
#include "model/ArchiveStateProtocol.h"
#include "model/BookmarkClient.h"
#include "model/BookmarkLimits.h"
#include "model/OrvelError.h"
#include "platform/LinkDetector.h"
#include "settings/SettingsState.h"

#include <QScopeGuard>

#include <exception>
#include <type_traits>
#include <utility>

// No collaborators: no list, archive or settings state, and a default-constructed clock.
AddState::AddState(std::shared_ptr<BookmarkClient> client, QObject *parent)
    : AddState(std::move(client), Collaborators {}, parent)
{
}

AddState::AddState(std::shared_ptr<BookmarkClient> client, Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_listState(collaborators.listState)
    , m_archiveState(collaborators.archiveState)
    , m_settingsState(collaborators.settingsState)
    , m_clock(std::move(collaborators.clock))
{
}

AddState::~AddState() = default;

// assign returns false when the text is unchanged, so retyping the same URL keeps its check and
// its found values.
void AddState::setUrlString(const QString &urlString)
{
    if (!StateProperty::assign(m_urlString, urlString))
        return;
    // What was found belongs to the old text.
    m_checkedUrlString.clear();
    // Cleared so that the next checkUrl asks again and save() waits for a new answer.
    m_answeredUrlString.clear();
    setKnownLink(std::nullopt);
    setSaveRefusal(QString());
    Q_EMIT urlStringChanged();
    // Given entries stay; those filled from the server or the page are reset. urlStringChanged is
    // emitted before the entries' signals.
    setEntries(withoutFoundValues(m_entries));
}

void AddState::setKnownLink(const std::optional<Link> &knownLink)
{
    if (StateProperty::assign(m_knownLink, knownLink))
        Q_EMIT knownLinkChanged();
}

// A finished task when there is no client, when the text is not a link, or when this text was
// checked already or is being checked.
QCoro::Task<> AddState::checkUrl()
{
    if (!m_client || m_urlString == m_checkedUrlString || !checkedLink(m_urlString))
        return []() -> QCoro::Task<> { co_return; }();
    // Set before the request goes out, so a second call during the check sends nothing.
    m_checkedUrlString = m_urlString;
    return runCheck(m_urlString);
}

QCoro::Task<> AddState::runCheck(QString urlString)
{
    // The client is held by this frame, and self tells whether this state was destroyed while the
    // request ran.
    const std::shared_ptr<BookmarkClient> client = m_client;
    const QPointer<AddState> self(this);
    ++m_runningChecks;
    // Counted down once the answer has been handed on, or when the check failed.
    const auto answered = qScopeGuard([self] {
        if (self)
            --self->m_runningChecks;
    });
    std::optional<Link> known;
    try {
        known = co_await client->checkLink(sentUrlText(urlString));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // The next check of this text asks again.
        if (m_checkedUrlString == urlString)
            m_checkedUrlString.clear();
        // A save waiting on this check fails with it. The message adds the error's own text only
        // when the error is an OrvelError.
        if (m_pendingSave && m_pendingSave->urlString == urlString) {
            m_pendingSave.reset();
            setIsSaving(false);
            const auto *described = dynamic_cast<const OrvelError *>(&error);
            const QString reason = described ? described->message() : QString();
            if (m_listState) {
                m_listState->reportFailure(
                    tr("Nothing was saved: the server could not say whether this URL is bookmarked already.")
                        + (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason),
                    isTokenRefusal(error));
            }
        }
        co_return;
    }
    if (!self)
        co_return;

    // An answer for text the field no longer holds changes nothing shown.
    if (m_urlString == urlString) {
        m_answeredUrlString = urlString;
        setKnownLink(known);
        if (known)
            setEntries(withStoredValues(m_entries, *known));
    }

    if (m_pendingSave && m_pendingSave->urlString == urlString) {
        // Taken out before the save starts, so nothing is left pending for this text.
        const PendingSave pending = *std::exchange(m_pendingSave, std::nullopt);
        // The entries captured at save() time are merged with the stored values again, because the
        // answer came after the snapshot.
        startSave(pending.urlString, known ? withStoredValues(pending.entries, *known) : pending.entries, known,
            pending.shouldArchive);
    }
}

// Every entry the user did not give takes the stored value, even an empty one. For example, with a
// given title "Mine" and a page description, the title stays "Mine" and the description becomes
// the stored one; tags ["a","b"] become "a b".
AddState::Entries AddState::withStoredValues(Entries entries, const Link &known)
{
    const auto fill = [](auto &entry, auto value) {
        if (entry.origin != Origin::given)
            entry = { std::move(value), Origin::stored };
    };
    fill(entries.title, known.title.value_or(QString()));
    fill(entries.description, known.description.value_or(QString()));
    fill(entries.tagsString, known.tags.join(QLatin1Char(' ')));
    fill(entries.markAsUnread, known.unread);
    return entries;
}

// Only server and page values go; given entries and entries of origin none are kept.
AddState::Entries AddState::withoutFoundValues(Entries entries)
{
    const auto drop = [](auto &entry) {
        if (entry.origin == Origin::stored || entry.origin == Origin::page)
            entry = {};
    };
    drop(entries.title);
    drop(entries.description);
    drop(entries.tagsString);
    drop(entries.markAsUnread);
    return entries;
}

// Signals fire per field whose value changed; a change of origin alone emits nothing.
void AddState::setEntries(const Entries &entries)
{
    const Entries before = std::exchange(m_entries, entries);
    if (before.title.value != entries.title.value) {
        // A refusal from save() depends on the title, so a new title withdraws it.
        setSaveRefusal(QString());
        Q_EMIT titleChanged();
    }
    if (before.description.value != entries.description.value)
        Q_EMIT descriptionChanged();
    if (before.tagsString.value != entries.tagsString.value)
        Q_EMIT tagsStringChanged();
    if (before.markAsUnread.value != entries.markAsUnread.value)
        Q_EMIT markAsUnreadChanged();
}

// An equal value returns early and keeps its origin: retyping a page title leaves it a page value,
// which a URL change then drops.
template <typename T> void AddState::give(Entry<T> Entries::*member, const T &value)
{
    if ((m_entries.*member).value == value)
        return;
    Entries entries = m_entries;
    Origin origin = Origin::given;
    // An emptied text field counts as not given, so a later server or page value may fill it
    // again. A flag the user set is always given.
    if constexpr (std::is_same_v<T, QString>) {
        if (value.isEmpty())
            origin = Origin::none;
    }
    entries.*member = { value, origin };
    setEntries(entries);
}

void AddState::setTitle(const QString &title)
{
    give(&Entries::title, title);
}

void AddState::setDescription(const QString &description)
{
    give(&Entries::description, description);
}

void AddState::setTagsString(const QString &tagsString)
{
    give(&Entries::tagsString, tagsString);
}

void AddState::setShouldArchive(bool shouldArchive)
{
    if (StateProperty::assign(m_shouldArchive, shouldArchive))
        Q_EMIT shouldArchiveChanged();
}

void AddState::setMarkAsUnread(bool markAsUnread)
{
    give(&Entries::markAsUnread, markAsUnread);
}

void AddState::setIsLoadingMetadata(bool isLoadingMetadata)
{
    if (StateProperty::assign(m_isLoadingMetadata, isLoadingMetadata))
        Q_EMIT isLoadingMetadataChanged();
}

void AddState::setIsSaving(bool isSaving)
{
    if (StateProperty::assign(m_isSaving, isSaving))
        Q_EMIT isSavingChanged();
}

void AddState::setOnSaveComplete(SaveCompleteCallback onSaveComplete)
{
    m_onSaveComplete = std::move(onSaveComplete);
    Q_EMIT onSaveCompleteChanged();
}

QCoro::Task<> AddState::checkUrlAgain()
{
    // Forces a new request even when this text was checked already.
    m_checkedUrlString.clear();
    return checkUrl();
}

void AddState::setLinkdingReachability(ServiceReachability reachability)
{
    if (StateProperty::assign(m_linkdingReachability, reachability))
        Q_EMIT linkdingReachabilityChanged();
}

void AddState::setMetadataReachability(ServiceReachability reachability)
{
    if (StateProperty::assign(m_metadataReachability, reachability))
        Q_EMIT metadataReachabilityChanged();
}

void AddState::setSaveRefusal(const QString &saveRefusal)
{
    if (StateProperty::assign(m_saveRefusal, saveRefusal))
        Q_EMIT saveRefusalChanged();
}

std::optional<QUrl> AddState::checkedLink(const QString &urlString)
{
    return LinkDetector::linkFromText(urlString);
}

QString AddState::urlRefusal(const QString &urlString)
{
    // An empty field and a usable URL both have no message.
    switch (LinkDetector::textRefusal(urlString)) {
    case LinkDetector::TextRefusal::none:
    case LinkDetector::TextRefusal::empty:
        break;
    case LinkDetector::TextRefusal::whitespace:
        return tr("A URL cannot contain spaces or line breaks.");
    case LinkDetector::TextRefusal::notAUrl:
        return tr("This is not a valid URL. Check the host name and the port.");
    case LinkDetector::TextRefusal::otherScheme:
        return tr("Only web pages can be added: the URL must start with http:// or https://.");
    case LinkDetector::TextRefusal::noHost:
        return tr("The URL has no host name: enter it after the //, as in https://example.org.");
    }
    return QString();
}

QString AddState::urlRefusalWhileTyping(const QString &urlString)
{
    if (LinkDetector::textRefusal(urlString) != LinkDetector::TextRefusal::whitespace) {
        const QString typed = urlString.trimmed().toLower();
        for (const QLatin1String scheme : { QLatin1String("http://"), QLatin1String("https://") }) {
            if (typed.startsWith(scheme) || QString(scheme).startsWith(typed))
                return QString();
        }
    }
    return urlRefusal(urlString);
}

QString AddState::sentUrlText(const QString &urlString)
{
    return urlString.trimmed();
}

// Only unreachable and keyRefused block adding; checking and other states do not.
bool AddState::isAddEnabled(
    const QString &urlString, bool isLoadingMetadata, bool isSaving, ServiceReachability linkdingReachability)
{
    return checkedLink(urlString) && !isLoadingMetadata && !isSaving
        && linkdingReachability != ServiceReachability::unreachable
        && linkdingReachability != ServiceReachability::keyRefused;
}

bool AddState::isAddEnabled() const
{
    return isAddEnabled(m_urlString, m_isLoadingMetadata, m_isSaving, m_linkdingReachability);
}

PostLink AddState::makePostLink(const QString &urlText, const QString &title, const QString &description,
    const QString &tagsString, bool markAsUnread, const QDateTime &now)
{
    PostLink link;
    link.url = urlText;
    link.title = title;
    link.description = description;
    // An empty name is no tag: a trailing space (left by a picked suggestion) or a doubled one
    // would otherwise show as an empty tag on the new row.
    link.tags = tagsString.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    link.isPrivate = false;
    // The creation time is createdOffsetSeconds before the clock's now.
    link.created = now.addSecs(-createdOffsetSeconds);
    link.unread = markAsUnread;
    return link;
}

// Either field already filled skips the fetch, and reachability is not reported.
QCoro::Task<> AddState::prefill()
{
    if (!title().isEmpty() || !description().isEmpty())
        co_return;
    co_await fetchMetadata(/*reportReachability=*/false);
}

QCoro::Task<> AddState::fetchMetadata(bool reportReachability)
{
    // The text is captured before the awaits, so the result can be matched against what the field
    // holds afterwards.
    const QString urlString = m_urlString;
    const std::optional<QUrl> url = checkedLink(urlString);
    if (!url)
        co_return;
    // While set, isAddEnabled is false.
    setIsLoadingMetadata(true);

    const QPointer<AddState> self(this);
    // Waits for the loaded settings, so the endpoint read next is the stored one; an empty
    // endpoint is passed as nullopt.
    co_await settingsLoaded();
    if (!self)
        co_return;
    const QString endpoint = m_settingsState ? m_settingsState->metadataEndpoint() : QString();
    MetadataService service(endpoint.isEmpty() ? std::nullopt : std::optional<QString>(endpoint));
    std::optional<WebsiteMetadata> metadata;
    try {
        metadata = co_await service.fetchWebsiteMetadata(*url);
    } catch (const std::exception &) {
        // Not shown: the user types the title and description instead.
    }
    if (!self)
        co_return;

    // Another address's page does not fill the fields of the one typed since, and the stored
    // bookmark's values win over the page's.
    if (metadata && m_urlString == urlString && !m_knownLink) {
        // Only what is still empty now: the user may have typed while the fetch ran.
        Entries entries = m_entries;
        if (entries.title.value.isEmpty() && metadata->title)
            entries.title = { *metadata->title, Origin::page };
        if (entries.description.value.isEmpty() && metadata->description)
            entries.description = { *metadata->description, Origin::page };
        setEntries(entries);
    }
    if (reportReachability)
        setMetadataReachability(metadata ? ServiceReachability::reachable : ServiceReachability::unreachable);
    setIsLoadingMetadata(false);
}

void AddState::save()
{
    if (!isAddEnabled())
        return;
    // isAddEnabled already required a link, so this return is not reached on an unchanged text.
    if (!checkedLink(m_urlString))
        return;

    // The server would refuse it with a 400 that says nothing to the user.
    if (const std::optional<QString> reason = BookmarkLimits::refusalReason(sentUrlText(m_urlString), title())) {
        setSaveRefusal(*reason);
        return;
    }

    // Set before any waiting, so a second save() finds adding disabled and returns.
    setIsSaving(true);
    // With an answer for this very text, or with no client to ask, the save starts now with the
    // known bookmark, if any.
    if (m_answeredUrlString == m_urlString || !m_client) {
        startSave(m_urlString, m_entries, m_knownLink, m_shouldArchive);
        return;
    }
    // The check's answer resumes the save, or its failure fails it.
    m_pendingSave = PendingSave { m_urlString, m_entries, m_shouldArchive };
    // A check already running for this text will pick up the pending save; otherwise one is
    // started.
    if (m_checkedUrlString != m_urlString)
        checkUrl();
}

void AddState::startSave(
    const QString &urlString, const Entries &entries, std::optional<Link> known, bool shouldArchive)
{
    // The creation time comes from the clock when the save starts, not when save() was called.
    runSave(makePostLink(sentUrlText(urlString), entries.title.value, entries.description.value,
                entries.tagsString.value, entries.markAsUnread.value, m_clock()),
        std::move(known), shouldArchive);
}

QCoro::Task<> AddState::runSave(PostLink link, std::optional<Link> known, bool shouldArchiveAtStart)
{
    const QPointer<AddState> self(this);
    // Held as QPointer, since this state may be destroyed during the awaits and these are used
    // after them.
    const QPointer<ListState> listState = m_listState;
    const QPointer<ArchiveStateProtocol> archiveState = m_archiveState;

    ListState::AddResult result;
    if (listState)
        result = co_await listState->add(std::move(link), std::move(known));

    // A done outcome without a link is treated like a failure.
    if (result.outcome != ListState::Outcome::done || !result.link) {
        // Not created: the entries stay for another try. The list state has shown why.
        if (self) {
            setIsSaving(false);
            // The known bookmark may be gone: the next try then creates it anew.
            if (result.outcome == ListState::Outcome::failed && m_knownLink)
                checkUrlAgain();
        }
        co_return;
    }

    // The option stays usable while the bookmark is created: its value now counts.
    const bool shouldArchive = self ? m_shouldArchive : shouldArchiveAtStart;
    if (shouldArchive && archiveState) {
        // A failed copy is presented by the archive state; the bookmark is saved all the same.
        co_await archiveState->archiveLink(*result.link);
    }
    if (!self)
        co_return;

    clearEntries();
    setIsSaving(false);
    // A copy: the share tool's completion may tear down this state.
    const SaveCompleteCallback onSaveComplete = m_onSaveComplete;
    if (onSaveComplete)
        onSaveComplete();
    if (self)
        Q_EMIT saved();
}

void AddState::clearEntries()
{
    // The host's completion action and the service probes' results stay.
    setUrlString(QString());
    setEntries(Entries {});
    setShouldArchive(false);
}

void AddState::prefillAndProbe()
{
    // None of these tasks is awaited: each reports through the properties.
    checkUrl();
    checkLinkdingReachability();
    // The fetch reports the metadata service's reachability itself; otherwise a separate probe
    // does.
    if (checkedLink(m_urlString) && title().isEmpty() && description().isEmpty())
        fetchMetadata(/*reportReachability=*/true);
    else
        checkMetadataReachability();
}

QCoro::Task<> AddState::checkLinkdingReachability()
{
    // Shown as checking while the settings load and the probe runs.
    setLinkdingReachability(ServiceReachability::checking);
    const QPointer<AddState> self(this);
    co_await settingsLoaded();
    if (!self)
        co_return;
    const QString endpoint = m_settingsState ? m_settingsState->endpoint() : QString();
    const QString secret = m_settingsState ? m_settingsState->secret() : QString();
    // The probe is given the loaded endpoint and secret, empty when there is no settings state.
    const LinkdingClient::Probe probe = co_await LinkdingClient::probe(endpoint, secret, probeTimeout);
    if (!self)
        co_return;
    switch (probe) {
    case LinkdingClient::Probe::reachable:
        setLinkdingReachability(ServiceReachability::reachable);
        break;
    case LinkdingClient::Probe::tokenRefused:
        setLinkdingReachability(ServiceReachability::keyRefused);
        break;
    case LinkdingClient::Probe::unreachable:
        setLinkdingReachability(ServiceReachability::unreachable);
        break;
    }
}

QCoro::Task<> AddState::checkMetadataReachability()
{
    const QPointer<AddState> self(this);
    co_await settingsLoaded();
    if (!self)
        co_return;
    const TolvexClient tolvex(m_settingsState ? m_settingsState->metadataEndpoint() : QString());
    // When the endpoint cannot be probed, the reachability stays as it was; it is not set to
    // checking.
    if (!tolvex.canProbe())
        co_return;
    setMetadataReachability(ServiceReachability::checking);
    const bool reachable = co_await tolvex.isReachable(probeTimeout);
    if (!self)
        co_return;
    setMetadataReachability(reachable ? ServiceReachability::reachable : ServiceReachability::unreachable);
}

QCoro::Task<> AddState::settingsLoaded()
{
    // Without a settings state this finishes at once.
    if (m_settingsState)
        co_await m_settingsState->waitUntilLoaded();
}
