#pragma once

#include "clients/LinkdingClient.h"
#include "model/BookmarkClient.h"

#include <memory>

class OrvelKeychain;

// The bookmark client the application hands to its state: it forwards every operation to the
// Linkding client unchanged. The unread list and the read marks are reached through
// linkdingClient(), since they are not part of BookmarkClient.
class UniversalClient final : public BookmarkClient
{
public:
    UniversalClient(std::shared_ptr<LinkdingClient> linkdingClient, std::shared_ptr<OrvelKeychain> keychain);

    const std::shared_ptr<LinkdingClient> &linkdingClient() const { return m_linkdingClient; }
    // Held for the facade's lifetime; no operation reads it.
    const std::shared_ptr<OrvelKeychain> &keychain() const { return m_keychain; }

    qint64 pageSize() const override;

    QCoro::Task<QList<Link>> loadLinks(QStringList tags, std::optional<QString> searchText) override;
    QCoro::Task<QList<Link>> loadMoreLinks(qint64 offset, QStringList tags, std::optional<QString> searchText) override;
    QCoro::Task<SavedLink> createLink(PostLink link) override;
    QCoro::Task<SavedLink> updateLink(Link link) override;
    QCoro::Task<> deleteLink(Link link) override;
    QCoro::Task<Link> loadLink(QString id) override;
    QCoro::Task<std::optional<Link>> checkLink(QString urlText) override;
    QCoro::Task<QList<Tag>> loadTags() override;

private:
    const std::shared_ptr<LinkdingClient> m_linkdingClient;
    const std::shared_ptr<OrvelKeychain> m_keychain;
};
