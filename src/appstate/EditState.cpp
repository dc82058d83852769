#include "appstate/EditState.h"

#include "appstate/AddState.h"
#include "appstate/StateProperty.h"
#include "archive/ArchiveState.h"
#include "list/ListState.h"
#include "navigation/NavigationState.h"
#include "tag/TagState.h"

#include <algorithm>
#include <utility>

namespace {

QString tagsText(const QStringList &tags)
{
    return tags.join(QLatin1Char(' '));
}

} // namespace

EditState::EditState(TagState *tagState, ListState *listState, NavigationState *navigationState,
    ArchiveState *archiveState, Clock clock, QObject *parent)
    : QObject(parent)
    , m_tagState(tagState)
    , m_listState(listState)
    , m_navigationState(navigationState)
    , m_archiveState(archiveState)
    , m_clock(std::move(clock))
{
    if (m_listState)
        connect(m_listState, &ListState::listStatesChanged, this, &EditState::followListState);
    if (m_archiveState)
        connect(m_archiveState, &ArchiveState::archiveLinksChanged, this, &EditState::followArchiveState);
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
    setSaveError(QString());
}

void EditState::setSaveError(const QString &saveError)
{
    if (StateProperty::assign(m_saveError, saveError))
        Q_EMIT saveErrorChanged();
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

void EditState::setOnFindLink(FindLinkCallback onFindLink)
{
    m_onFindLink = std::move(onFindLink);
    Q_EMIT onFindLinkChanged();
}

void EditState::load(const Link &link)
{
    setCurrentLink(link);
    setCurrentArchiveLink(std::nullopt);
    m_listedLink = m_listState ? m_listState->link(link.id) : std::nullopt;
    setUrlString(link.url);
    setTitle(link.title.value_or(QString()));
    setDescription(link.description.value_or(QString()));
    setTagsString(tagsText(link.tags));
    setUnread(link.unread);
}

template <typename Record> void EditState::followTexts(const Record &previous, const Record &latest)
{
    if (m_urlString == previous.url)
        setUrlString(latest.url);
    if (m_title == previous.title.value_or(QString()))
        setTitle(latest.title.value_or(QString()));
    if (m_description == previous.description.value_or(QString()))
        setDescription(latest.description.value_or(QString()));
    if (tagNames(m_tagsString) == previous.tags)
        setTagsString(tagsText(latest.tags));
}

void EditState::follow(const Link &latest)
{
    if (!m_currentLink || m_currentLink->id != latest.id || *m_currentLink == latest)
        return;
    const Link previous = *m_currentLink;
    setCurrentLink(latest);
    followTexts(previous, latest);
    if (m_unread == previous.unread)
        setUnread(latest.unread);
}

void EditState::followUnread(const QString &id, bool unread)
{
    if (!m_currentLink || m_currentLink->id != id)
        return;
    Link latest = *m_currentLink;
    latest.unread = unread;
    follow(latest);
}

void EditState::followListState()
{
    if (!m_currentLink || !m_listState)
        return;
    const std::optional<Link> listed = m_listState->link(m_currentLink->id);
    if (!listed || listed == m_listedLink)
        return;
    m_listedLink = listed;
    follow(*listed);
}

void EditState::followArchiveState()
{
    if (!m_currentArchiveLink || !m_archiveState)
        return;
    const QList<ArchiveLink> listed = m_archiveState->archiveLinks();
    const auto found = std::find_if(listed.cbegin(), listed.cend(),
        [this](const ArchiveLink &candidate) { return candidate.id == m_currentArchiveLink->id; });
    if (found == listed.cend() || *found == *m_currentArchiveLink)
        return;
    const ArchiveLink previous = *m_currentArchiveLink;
    const ArchiveLink &latest = *found;
    setCurrentArchiveLink(latest);
    followTexts(previous, latest);
}

void EditState::load(const ArchiveLink &archiveLink)
{
    setCurrentArchiveLink(archiveLink);
    setCurrentLink(std::nullopt);
    m_listedLink.reset();
    setUrlString(archiveLink.url);
    setTitle(archiveLink.title.value_or(QString()));
    setDescription(archiveLink.description.value_or(QString()));
    setTagsString(tagsText(archiveLink.tags));
    setUnread(false);
}

void EditState::reset()
{
    setCurrentLink(std::nullopt);
    setCurrentArchiveLink(std::nullopt);
    m_listedLink.reset();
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

std::optional<QString> EditState::editedUrl(const QString &urlString, const QString &current)
{
    if (urlString.isEmpty() || urlString == current)
        return current;
    // A changed address must be one the server takes: an http or https URL with a host.
    if (!AddState::checkedLink(urlString))
        return std::nullopt;
    return urlString;
}

std::optional<QString> EditState::urlToSend() const
{
    if (m_currentLink)
        return editedUrl(m_urlString, m_currentLink->url);
    if (m_currentArchiveLink)
        return editedUrl(m_urlString, m_currentArchiveLink->url);
    return std::nullopt;
}

QCoro::Task<bool> EditState::save()
{
    // Taken before the first suspension: the form may be reloaded or cleared while the server
    // answers, and the save must write what the user saw when pressing Save.
    Form form { m_currentLink, m_currentArchiveLink, m_urlString, m_title, m_description, m_tagsString, m_unread };
    setSaveError(QString());
    if ((form.link || form.archiveLink) && !urlToSend()) {
        // Saving the old address instead would report success for an edit that was dropped.
        setSaveError(tr("\"%1\" is not a valid URL. Correct it, or empty the field to keep the previous URL.")
                         .arg(form.urlString));
        co_return false;
    }
    if (form.link)
        co_return co_await saveLink(std::move(form));
    if (form.archiveLink)
        co_return co_await saveArchiveLink(std::move(form));
    co_return false;
}

QCoro::Task<bool> EditState::saveLink(Form form)
{
    // Only what the user changed goes over the bookmark as last received: a field left alone
    // keeps the value another change (a read mark, a refresh) gave it.
    const Link &current = *form.link;
    Link edited = current;
    if (form.urlString != current.url)
        edited.url = *editedUrl(form.urlString, current.url);
    if (form.title != current.title.value_or(QString()))
        edited.title = form.title;
    if (form.description != current.description.value_or(QString()))
        edited.description = form.description;
    if (const QStringList tags = tagNames(form.tagsString); tags != current.tags)
        edited.tags = tags;
    edited.unread = form.unread;
    if (edited == current)
        co_return true;

    const QPointer<EditState> self(this);
    if (!co_await sendUpdate(edited) || !self)
        co_return false;
    Q_EMIT linkSaved(edited);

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
    edited.url = *editedUrl(form.urlString, current.url);
    // A failure record keeps its flag and date: clearing the flag would hide the failure and end
    // its retries, and a new date would move it in the newest-first list.
    if (!current.downloadFailed) {
        edited.downloadFailed = false;
        edited.dateAdded = m_clock();
    }

    const QPointer<EditState> self(this);
    // Not stored (the other program held the store too long): the form stays open with what the
    // user typed, for another try, and the bookmark is left as it is.
    if (m_archiveState && (!co_await m_archiveState->updateLink(edited) || !self))
        co_return false;

    if (!current.originalLinkId || !m_listState)
        co_return true;
    std::optional<Link> found = m_listState->link(*current.originalLinkId);
    QString notFound = tr("No list here holds it.");
    if (!found && m_onFindLink) {
        // A copy: the callback may be replaced while it runs.
        const FindLinkCallback onFindLink = m_onFindLink;
        try {
            found = co_await onFindLink(*current.originalLinkId);
        } catch (const std::exception &error) {
            notFound = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return false;
    }
    if (!found) {
        // Saying nothing would leave the user believing the bookmark has the edit too.
        setSaveError(tr("The copy was saved, but its bookmark was not: %1").arg(notFound));
        co_return false;
    }

    // The copy's texts come from the scraping service (its excerpt as description, say): only the
    // fields the user changed in the copy's form reach the bookmark. Saving marks it read.
    Link bookmark = *found;
    if (edited.url != current.url)
        bookmark.url = edited.url;
    if (form.title != current.title.value_or(QString()))
        bookmark.title = form.title;
    if (form.description != current.description.value_or(QString()))
        bookmark.description = form.description;
    if (edited.tags != current.tags)
        bookmark.tags = edited.tags;
    bookmark.unread = false;
    if (bookmark == *found)
        co_return true;

    if (!co_await sendUpdate(bookmark))
        co_return false;
    if (self)
        Q_EMIT linkSaved(bookmark);
    co_return true;
}

QCoro::Task<bool> EditState::sendUpdate(Link link)
{
    const QPointer<ListState> listState = m_listState;
    if (!listState)
        co_return false;
    const ListState::Outcome outcome = co_await listState->update(std::move(link));
    if (!listState)
        co_return false;
    // A failed update has shown why itself.
    co_return outcome == ListState::Outcome::done;
}

QCoro::Task<> EditState::markReadAndClose()
{
    if (!m_currentArchiveLink)
        co_return;
    const ArchiveLink archiveLink = *m_currentArchiveLink;

    // The copy goes with the read mark, and its editor's host may close with it, this state too:
    // the editor is closed wherever it shows all the same.
    const QPointer<NavigationState> navigation = m_navigationState;
    if (m_onMarkAsRead) {
        const MarkAsReadCallback onMarkAsRead = m_onMarkAsRead;
        co_await onMarkAsRead(archiveLink);
    }
    if (navigation)
        navigation->closeLinkEditor();
}
