#include "appstate/AddState.h"

#include "appstate/StateProperty.h"
#include "clients/LinkdingClient.h"
#include "clients/MetadataService.h"
#include "clients/TolvexClient.h"
#include "list/ListState.h"
#include "model/ArchiveStateProtocol.h"
#include "model/BookmarkClient.h"
#include "model/BookmarkLimits.h"
#include "platform/LinkDetector.h"
#include "settings/SettingsState.h"

#include <exception>
#include <utility>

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

void AddState::setUrlString(const QString &urlString)
{
    if (!StateProperty::assign(m_urlString, urlString))
        return;
    // What was found belongs to the old text.
    m_checkedUrlString.clear();
    m_answeredUrlString.clear();
    setKnownLink(std::nullopt);
    setSaveRefusal(QString());
    Q_EMIT urlStringChanged();
}

void AddState::setKnownLink(const std::optional<Link> &knownLink)
{
    if (StateProperty::assign(m_knownLink, knownLink))
        Q_EMIT knownLinkChanged();
}

QCoro::Task<> AddState::checkUrl()
{
    const QString urlString = m_urlString;
    if (!m_client || urlString == m_checkedUrlString)
        co_return;
    const std::optional<QUrl> url = checkedLink(urlString);
    if (!url)
        co_return;
    m_checkedUrlString = urlString;

    const std::shared_ptr<BookmarkClient> client = m_client;
    const QPointer<AddState> self(this);
    std::optional<Link> known;
    try {
        known = co_await client->checkLink(*url);
    } catch (const std::exception &) {
        // Saving does not need the answer; the next check of this text asks again.
        if (self && m_checkedUrlString == urlString)
            m_checkedUrlString.clear();
        co_return;
    }
    if (!self || m_urlString != urlString)
        co_return;

    m_answeredUrlString = urlString;
    setKnownLink(known);
    if (!known)
        co_return;
    if (m_title.isEmpty() && known->title)
        setTitle(*known->title);
    if (m_description.isEmpty() && known->description)
        setDescription(*known->description);
    if (m_tagsString.isEmpty())
        setTagsString(known->tags.join(QLatin1Char(' ')));
}

void AddState::setTitle(const QString &title)
{
    if (!StateProperty::assign(m_title, title))
        return;
    setSaveRefusal(QString());
    Q_EMIT titleChanged();
}

void AddState::setDescription(const QString &description)
{
    if (StateProperty::assign(m_description, description))
        Q_EMIT descriptionChanged();
}

void AddState::setTagsString(const QString &tagsString)
{
    if (StateProperty::assign(m_tagsString, tagsString))
        Q_EMIT tagsStringChanged();
}

void AddState::setShouldArchive(bool shouldArchive)
{
    if (StateProperty::assign(m_shouldArchive, shouldArchive))
        Q_EMIT shouldArchiveChanged();
}

void AddState::setMarkAsUnread(bool markAsUnread)
{
    if (StateProperty::assign(m_markAsUnread, markAsUnread))
        Q_EMIT markAsUnreadChanged();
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

bool AddState::isAddEnabled(
    const QString &urlString, bool isLoadingMetadata, bool isSaving, ServiceReachability linkdingReachability)
{
    return checkedLink(urlString) && !isLoadingMetadata && !isSaving
        && linkdingReachability != ServiceReachability::unreachable;
}

bool AddState::isAddEnabled() const
{
    return isAddEnabled(m_urlString, m_isLoadingMetadata, m_isSaving, m_linkdingReachability);
}

PostLink AddState::makePostLink(const QUrl &url, const QString &title, const QString &description,
    const QString &tagsString, bool markAsUnread, const QDateTime &now)
{
    PostLink link;
    link.url = url;
    link.title = title;
    link.description = description;
    // An empty name is no tag: a trailing space (left by a picked suggestion) or a doubled one
    // would otherwise show as an empty tag on the new row.
    link.tags = tagsString.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    link.isPrivate = false;
    link.created = now.addSecs(-createdOffsetSeconds);
    link.unread = markAsUnread;
    return link;
}

QCoro::Task<> AddState::prefill()
{
    if (!m_title.isEmpty() || !m_description.isEmpty())
        co_return;
    co_await fetchMetadata(/*reportReachability=*/false);
}

QCoro::Task<> AddState::fetchMetadata(bool reportReachability)
{
    const QString urlString = m_urlString;
    const std::optional<QUrl> url = checkedLink(urlString);
    if (!url)
        co_return;
    setIsLoadingMetadata(true);

    const QPointer<AddState> self(this);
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

    // Another address's page does not fill the fields of the one typed since.
    if (metadata && m_urlString == urlString) {
        // Only what is still empty now: the user may have typed while the fetch ran.
        if (m_title.isEmpty() && metadata->title)
            setTitle(*metadata->title);
        if (m_description.isEmpty() && metadata->description)
            setDescription(*metadata->description);
    }
    if (reportReachability)
        setMetadataReachability(metadata ? ServiceReachability::reachable : ServiceReachability::unreachable);
    setIsLoadingMetadata(false);
}

void AddState::save()
{
    if (!isAddEnabled())
        return;
    const std::optional<QUrl> url = checkedLink(m_urlString);
    if (!url)
        return;

    // The server would refuse it with a 400 that says nothing to the user.
    if (const std::optional<QString> reason
        = BookmarkLimits::refusalReason(url->toString(QUrl::FullyEncoded), m_title)) {
        setSaveRefusal(*reason);
        return;
    }

    PostLink link = makePostLink(*url, m_title, m_description, m_tagsString, m_markAsUnread, m_clock());
    setIsSaving(true);
    runSave(std::move(link), m_knownLink, m_answeredUrlString == m_urlString, m_shouldArchive);
}

QCoro::Task<> AddState::runSave(PostLink link, std::optional<Link> known, bool checked, bool shouldArchiveAtStart)
{
    const QPointer<AddState> self(this);
    const QPointer<ListState> listState = m_listState;
    const QPointer<ArchiveStateProtocol> archiveState = m_archiveState;

    // Saved before the check answered: the server would turn a create for a bookmarked URL into an
    // update that empties its notes and sharing, so ask first. The entries left empty take the
    // stored values, as the check's answer would have filled them. A failed check does not hold
    // the save up: it goes on as a create.
    if (!known && !checked && m_client) {
        const std::shared_ptr<BookmarkClient> client = m_client;
        try {
            known = co_await client->checkLink(link.url);
        } catch (const std::exception &) {
        }
        if (known) {
            if (link.title.value_or(QString()).isEmpty() && known->title)
                link.title = known->title;
            if (link.description.value_or(QString()).isEmpty() && known->description)
                link.description = known->description;
            if (link.tags.isEmpty())
                link.tags = known->tags;
        }
    }

    ListState::AddResult result;
    if (listState)
        result = co_await listState->add(std::move(link), std::move(known));

    if (result.outcome != ListState::Outcome::done || !result.link) {
        // Not created: the entries stay for another try. The list state reports a server failure
        // itself; a refusal while it was busy would otherwise pass unnoticed.
        if (listState && result.outcome == ListState::Outcome::refusedBusy)
            listState->setShowLoadingError(true);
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
    setTitle(QString());
    setDescription(QString());
    setTagsString(QString());
    setMarkAsUnread(false);
    setShouldArchive(false);
}

void AddState::prefillAndProbe()
{
    checkUrl();
    checkLinkdingReachability();
    if (checkedLink(m_urlString) && m_title.isEmpty() && m_description.isEmpty())
        fetchMetadata(/*reportReachability=*/true);
    else
        checkMetadataReachability();
}

QCoro::Task<> AddState::checkLinkdingReachability()
{
    setLinkdingReachability(ServiceReachability::checking);
    const QPointer<AddState> self(this);
    co_await settingsLoaded();
    if (!self)
        co_return;
    const QString endpoint = m_settingsState ? m_settingsState->endpoint() : QString();
    const QString secret = m_settingsState ? m_settingsState->secret() : QString();
    const bool reachable = co_await LinkdingClient::isReachable(endpoint, secret, probeTimeout);
    if (!self)
        co_return;
    setLinkdingReachability(reachable ? ServiceReachability::reachable : ServiceReachability::unreachable);
}

QCoro::Task<> AddState::checkMetadataReachability()
{
    const QPointer<AddState> self(this);
    co_await settingsLoaded();
    if (!self)
        co_return;
    const TolvexClient tolvex(m_settingsState ? m_settingsState->metadataEndpoint() : QString());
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
    if (m_settingsState)
        co_await m_settingsState->waitUntilLoaded();
}
