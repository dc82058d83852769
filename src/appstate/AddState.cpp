#include "AddState.h"

#include "StateProperty.h"

#include <utility>

AddState::AddState(QObject *parent)
    : QObject(parent)
{
}

void AddState::setUrlString(const QString &urlString)
{
    if (StateProperty::assign(m_urlString, urlString))
        Q_EMIT urlStringChanged();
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
