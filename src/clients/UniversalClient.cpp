/*
 * Passes each BookmarkClient operation to the held Linkding client, moving the arguments into the
 * call and handing back that client's task as it is.
 */
#include "clients/UniversalClient.h"

#include <utility>

// Forwarding hands back the client's own task, so errors arrive unwrapped and nothing here runs
// after the facade might be gone.

UniversalClient::UniversalClient(
    std::shared_ptr<LinkdingClient> linkdingClient, std::shared_ptr<OrvelKeychain> keychain)
    : m_linkdingClient(std::move(linkdingClient))
    , m_keychain(std::move(keychain))
{
}

qint64 UniversalClient::pageSize() const
{
    // ListState treats a page exactly this long as a sign that more rows may follow, so this must
    // match what the Linkding client actually returns per page.
    return m_linkdingClient->pageSize();
}

QCoro::Task<QList<Link>> UniversalClient::loadLinks(QStringList tags, std::optional<QString> searchText)
{
    return m_linkdingClient->loadLinks(std::move(tags), std::move(searchText));
}

QCoro::Task<QList<Link>> UniversalClient::loadMoreLinks(
    qint64 offset, QStringList tags, std::optional<QString> searchText)
{
    // offset is the count of rows already held, as ListState passes it, and goes on unchanged.
    return m_linkdingClient->loadMoreLinks(offset, std::move(tags), std::move(searchText));
}

QCoro::Task<SavedLink> UniversalClient::createLink(PostLink link)
{
    return m_linkdingClient->createLink(std::move(link));
}

QCoro::Task<SavedLink> UniversalClient::updateLink(Link link)
{
    return m_linkdingClient->updateLink(std::move(link));
}

QCoro::Task<> UniversalClient::deleteLink(Link link)
{
    return m_linkdingClient->deleteLink(std::move(link));
}

QCoro::Task<Link> UniversalClient::loadLink(QString id)
{
    return m_linkdingClient->loadLink(std::move(id));
}

QCoro::Task<std::optional<Link>> UniversalClient::checkLink(QString urlText)
{
    return m_linkdingClient->checkLink(std::move(urlText));
}

QCoro::Task<QList<Tag>> UniversalClient::loadTags()
{
    return m_linkdingClient->loadTags();
}
