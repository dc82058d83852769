#include "AddState.h"

#include "BookmarkClient.h"
#include "LinkDetector.h"
#include "StateProperty.h"

#include <QPointer>

#include <exception>
#include <utility>

AddState::AddState(std::shared_ptr<BookmarkClient> client, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
{
}

AddState::~AddState() = default;

void AddState::setUrlString(const QString &urlString)
{
    if (!StateProperty::assign(m_urlString, urlString))
        return;
    // What was found belongs to the old text.
    m_checkedUrlString.clear();
    setKnownLink(std::nullopt);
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
    const std::optional<QUrl> url = LinkDetector::linkFromText(urlString);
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
    if (StateProperty::assign(m_title, title))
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
