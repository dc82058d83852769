#include "EditState.h"

#include "ArchiveState.h"
#include "ListState.h"
#include "NavigationState.h"
#include "StateProperty.h"
#include "TagState.h"

#include <utility>

EditState::EditState(TagState *tagState, ListState *listState, NavigationState *navigationState,
    ArchiveState *archiveState, Clock clock, QObject *parent)
    : QObject(parent)
    , m_tagState(tagState)
    , m_listState(listState)
    , m_navigationState(navigationState)
    , m_archiveState(archiveState)
    , m_clock(std::move(clock))
{
}

EditState::~EditState() = default;

TagState *EditState::tagState() const
{
    return m_tagState;
}

ListState *EditState::listState() const
{
    return m_listState;
}

NavigationState *EditState::navigationState() const
{
    return m_navigationState;
}

ArchiveState *EditState::archiveState() const
{
    return m_archiveState;
}

void EditState::setCurrentLink(const std::optional<Link> &link)
{
    if (StateProperty::assign(m_currentLink, link))
        Q_EMIT currentLinkChanged();
}

void EditState::setCurrentArchiveLink(const std::optional<ArchiveLink> &archiveLink)
{
    if (StateProperty::assign(m_currentArchiveLink, archiveLink))
        Q_EMIT currentArchiveLinkChanged();
}

void EditState::setUrlString(const QString &urlString)
{
    if (StateProperty::assign(m_urlString, urlString))
        Q_EMIT urlStringChanged();
}

void EditState::setTitle(const QString &title)
{
    if (StateProperty::assign(m_title, title))
        Q_EMIT titleChanged();
}

void EditState::setDescription(const QString &description)
{
    if (StateProperty::assign(m_description, description))
        Q_EMIT descriptionChanged();
}

void EditState::setTagsString(const QString &tagsString)
{
    if (StateProperty::assign(m_tagsString, tagsString))
        Q_EMIT tagsStringChanged();
}

void EditState::setUnread(bool unread)
{
    if (StateProperty::assign(m_unread, unread))
        Q_EMIT unreadChanged();
}

void EditState::setOnMarkAsRead(MarkAsReadCallback onMarkAsRead)
{
    m_onMarkAsRead = std::move(onMarkAsRead);
    Q_EMIT onMarkAsReadChanged();
}

void EditState::setOnToggleUnread(ToggleUnreadCallback onToggleUnread)
{
    m_onToggleUnread = std::move(onToggleUnread);
    Q_EMIT onToggleUnreadChanged();
}

void EditState::load(const Link &link)
{
    setCurrentLink(link);
    setCurrentArchiveLink(std::nullopt);
    setUrlString(link.url.toString(QUrl::FullyEncoded));
    setTitle(link.title.value_or(QString()));
    setDescription(link.description.value_or(QString()));
    setTagsString(link.tags.join(QLatin1Char(' ')));
    setUnread(link.unread);
}

void EditState::load(const ArchiveLink &archiveLink)
{
    setCurrentArchiveLink(archiveLink);
    setCurrentLink(std::nullopt);
    setUrlString(archiveLink.url.toString(QUrl::FullyEncoded));
    setTitle(archiveLink.title.value_or(QString()));
    setDescription(archiveLink.description.value_or(QString()));
    setTagsString(archiveLink.tags.join(QLatin1Char(' ')));
    setUnread(false);
}

void EditState::reset()
{
    setCurrentLink(std::nullopt);
    setCurrentArchiveLink(std::nullopt);
    setUrlString(QString());
    setTitle(QString());
    setDescription(QString());
    setTagsString(QString());
    setUnread(false);
}

QStringList EditState::tagNames(const QString &tagsString)
{
    return tagsString.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QUrl EditState::editedUrl(const QString &urlString, const QUrl &fallback)
{
    if (urlString.isEmpty())
        return fallback;
    const QUrl url(urlString, QUrl::StrictMode);
    return url.isValid() ? url : fallback;
}

QCoro::Task<bool> EditState::save()
{
    // Taken before the first suspension: the form may be reloaded or cleared while the server
    // answers, and the save must write what the user saw when pressing Save.
    Form form { m_currentLink, m_currentArchiveLink, m_urlString, m_title, m_description, m_tagsString, m_unread };
    if (form.link)
        co_return co_await saveLink(std::move(form));
    if (form.archiveLink)
        co_return co_await saveArchiveLink(std::move(form));
    co_return false;
}

QCoro::Task<bool> EditState::saveLink(Form form)
{
    const Link &current = *form.link;
    Link edited;
    edited.id = current.id;
    edited.url = editedUrl(form.urlString, current.url);
    edited.title = form.title;
    edited.description = form.description;
    edited.tags = tagNames(form.tagsString);
    edited.isPrivate = false;
    edited.created = current.created;
    edited.previewImageUrl = std::nullopt;
    edited.unread = form.unread;

    const QPointer<EditState> self(this);
    const QPointer<ListState> listState = m_listState;
    if (!listState)
        co_return false;
    const ListState::Outcome outcome = co_await listState->update(edited);
    if (!self || !listState)
        co_return false;
    if (outcome != ListState::Outcome::done) {
        // A failed update has set the flag already; a refused one (another list operation was
        // running) has not, and would otherwise pass silently.
        listState->setShowLoadingError(true);
        co_return false;
    }

    if (form.unread != current.unread && m_onToggleUnread) {
        // A copy: the callback may be replaced while it runs.
        const ToggleUnreadCallback onToggleUnread = m_onToggleUnread;
        co_await onToggleUnread(edited, form.unread);
    }
    co_return true;
}

QCoro::Task<bool> EditState::saveArchiveLink(Form form)
{
    const ArchiveLink &current = *form.archiveLink;
    ArchiveLink edited = current;
    edited.title = form.title;
    edited.description = form.description;
    edited.tags = tagNames(form.tagsString);
    edited.url = editedUrl(form.urlString, current.url);
    // A failure record keeps its flag and date: clearing the flag would hide the failure and end
    // its retries, and a new date would move it in the newest-first list.
    if (!current.downloadFailed) {
        edited.downloadFailed = false;
        edited.dateAdded = m_clock();
    }

    // Not stored (the other program held the store too long): the form stays open with what the
    // user typed, for another try, and the bookmark is left as it is.
    if (m_archiveState && !m_archiveState->updateLink(edited))
        co_return false;

    if (!current.originalLinkId || !m_listState)
        co_return true;
    const std::optional<Link> found = m_listState->link(*current.originalLinkId);
    if (!found)
        co_return true;

    Link bookmark;
    bookmark.id = found->id;
    bookmark.url = edited.url;
    bookmark.title = form.title;
    bookmark.description = form.description;
    bookmark.tags = edited.tags;
    bookmark.isPrivate = found->isPrivate;
    bookmark.created = found->created;
    bookmark.previewImageUrl = std::nullopt;
    bookmark.unread = false;

    const QPointer<ListState> listState = m_listState;
    const ListState::Outcome outcome = co_await listState->update(bookmark);
    if (!listState)
        co_return false;
    if (outcome != ListState::Outcome::done) {
        listState->setShowLoadingError(true);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> EditState::markReadAndClose()
{
    if (!m_currentArchiveLink)
        co_return;
    const ArchiveLink archiveLink = *m_currentArchiveLink;

    const QPointer<EditState> self(this);
    if (m_onMarkAsRead) {
        const MarkAsReadCallback onMarkAsRead = m_onMarkAsRead;
        co_await onMarkAsRead(archiveLink);
        if (!self)
            co_return;
    }
    if (NavigationState *navigation = m_navigationState)
        navigation->closeLinkEditor();
}
