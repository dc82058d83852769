#pragma once

#include "ServiceReachability.h"

#include <QObject>
#include <QString>

#include <functional>

// The entries, options and progress of the add-link form. A plain holder of observed values: the
// form binds its fields here, and the share tool pre-fills it and probes the services. Nothing
// resets it, so a reopened form shows what the last use left behind.
class AddState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddState)

public:
    using SaveCompleteCallback = std::function<void()>;

    explicit AddState(QObject *parent = nullptr);

    QString urlString() const { return m_urlString; }
    void setUrlString(const QString &urlString);

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    QString description() const { return m_description; }
    void setDescription(const QString &description);

    // Tag names separated by spaces.
    QString tagsString() const { return m_tagsString; }
    void setTagsString(const QString &tagsString);

    // Download an offline copy once the bookmark is saved.
    bool shouldArchive() const { return m_shouldArchive; }
    void setShouldArchive(bool shouldArchive);

    // Create the bookmark as unread.
    bool markAsUnread() const { return m_markAsUnread; }
    void setMarkAsUnread(bool markAsUnread);

    bool isLoadingMetadata() const { return m_isLoadingMetadata; }
    void setIsLoadingMetadata(bool isLoadingMetadata);

    bool isSaving() const { return m_isSaving; }
    void setIsSaving(bool isSaving);

    // Run by the form when a save has finished; empty when none is set. Callbacks cannot be
    // compared, so every assignment, an empty one too, announces a change.
    const SaveCompleteCallback &onSaveComplete() const { return m_onSaveComplete; }
    void setOnSaveComplete(SaveCompleteCallback onSaveComplete);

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
    void linkdingReachabilityChanged();
    void metadataReachabilityChanged();

private:
    QString m_urlString;
    QString m_title;
    QString m_description;
    QString m_tagsString;
    bool m_shouldArchive = false;
    bool m_markAsUnread = false;
    bool m_isLoadingMetadata = false;
    bool m_isSaving = false;
    SaveCompleteCallback m_onSaveComplete;
    ServiceReachability m_linkdingReachability = ServiceReachability::unknown;
    ServiceReachability m_metadataReachability = ServiceReachability::unknown;
};
