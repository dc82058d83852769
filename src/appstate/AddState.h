#pragma once

#include "Link.h"
#include "ServiceReachability.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BookmarkClient;

// The entries, options and progress of the add-link form. A holder of observed values: the form
// binds its fields here, and the share tool pre-fills it and probes the services. Nothing resets
// it, so a reopened form shows what the last use left behind.
//
// With a client it also asks the server whether the URL is bookmarked already (checkUrl), for
// both the application's add window and the share tool.
class AddState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddState)

public:
    using SaveCompleteCallback = std::function<void()>;

    explicit AddState(std::shared_ptr<BookmarkClient> client = nullptr, QObject *parent = nullptr);
    ~AddState() override;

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

    // The bookmark the server holds already for urlString, as a check found it. None until then,
    // and none again as soon as urlString changes. A save of a known URL updates that bookmark.
    const std::optional<Link> &knownLink() const { return m_knownLink; }
    void setKnownLink(const std::optional<Link> &knownLink);

    // Asks the server whether urlString, when it is a link, is bookmarked already; a text that was
    // checked last is not asked again. A bookmarked URL becomes knownLink and fills the title,
    // description and tags that are still empty when the answer comes, so what the user typed and
    // what the host pre-filled stay. Nothing waits for it: an answer for a text the user has
    // changed since is dropped, and a failed check changes nothing (the next call asks again).
    QCoro::Task<> checkUrl();
    // Asks again for the same text, as after a failed save of the known bookmark (it may have been
    // deleted meanwhile): knownLink follows the answer, and stays as it is when the check fails.
    QCoro::Task<> checkUrlAgain();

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

private:
    const std::shared_ptr<BookmarkClient> m_client;
    QString m_urlString;
    // The text of the last check started; cleared when urlString changes or the check failed.
    QString m_checkedUrlString;
    std::optional<Link> m_knownLink;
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
