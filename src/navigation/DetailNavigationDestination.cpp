/*
 * Holds the detail column's choice in one variant whose alternatives follow the order of Case, so
 * kind() is simply the variant's index. Each factory sets one alternative, and each accessor reads
 * it back with get_if and gives nothing for the other cases. isSameItem compares identity rather
 * than the whole record, and the hash mixes the case's position with the payload's own hash.
 */
#include "navigation/DetailNavigationDestination.h"

#include <QHashFunctions>

DetailNavigationDestination DetailNavigationDestination::link(const Link &link)
{
    DetailNavigationDestination destination;
    destination.m_payload = link;
    return destination;
}

DetailNavigationDestination DetailNavigationDestination::archiveLink(const ArchiveLink &archiveLink)
{
    DetailNavigationDestination destination;
    destination.m_payload = archiveLink;
    return destination;
}

DetailNavigationDestination DetailNavigationDestination::tag(const Tag &tag)
{
    DetailNavigationDestination destination;
    destination.m_payload = tag;
    return destination;
}

std::optional<Link> DetailNavigationDestination::asLink() const
{
    if (const Link *link = std::get_if<Link>(&m_payload))
        return *link;
    return std::nullopt;
}

std::optional<ArchiveLink> DetailNavigationDestination::asArchiveLink() const
{
    if (const ArchiveLink *archiveLink = std::get_if<ArchiveLink>(&m_payload))
        return *archiveLink;
    return std::nullopt;
}

std::optional<Tag> DetailNavigationDestination::asTag() const
{
    if (const Tag *tag = std::get_if<Tag>(&m_payload))
        return *tag;
    return std::nullopt;
}

std::optional<QString> DetailNavigationDestination::url() const
{
    if (const Link *link = std::get_if<Link>(&m_payload))
        return link->url;
    if (const ArchiveLink *archiveLink = std::get_if<ArchiveLink>(&m_payload))
        return archiveLink->url;
    return std::nullopt;
}

bool DetailNavigationDestination::isSameItem(const DetailNavigationDestination &other) const
{
    if (kind() != other.kind())
        return false;
    // The kinds already match, so std::get on the other side cannot throw.
    if (const Link *link = std::get_if<Link>(&m_payload))
        return link->id == std::get<Link>(other.m_payload).id;
    if (const ArchiveLink *archiveLink = std::get_if<ArchiveLink>(&m_payload))
        return archiveLink->id == std::get<ArchiveLink>(other.m_payload).id;
    if (const Tag *tag = std::get_if<Tag>(&m_payload))
        return tag->name == std::get<Tag>(other.m_payload).name;
    // Only the empty case reaches here, and two empty destinations count as the same item.
    return true;
}

size_t qHash(const DetailNavigationDestination &destination, size_t seed)
{
    // The case's position is mixed in first, so the result depends on the kind as well as the
    // payload; empty contributes only this.
    seed = qHash(static_cast<int>(destination.kind()), seed);
    return std::visit(
        [seed](const auto &payload) -> size_t {
            // The empty case has no payload to hash, so it returns the seed that already holds the
            // case.
            if constexpr (std::is_same_v<std::decay_t<decltype(payload)>, std::monostate>)
                return seed;
            else
                return qHash(payload, seed);
        },
        destination.m_payload);
}
