#pragma once

#include "model/ArchiveLink.h"
#include "model/Link.h"
#include "model/Tag.h"

#include <QMetaType>
#include <QUrl>

#include <optional>
#include <variant>

class DetailNavigationDestination;
// Combines the case's position with the payload's hash, so equal destinations hash equally.
size_t qHash(const DetailNavigationDestination &destination, size_t seed = 0);

// What the main window's detail column shows: a bookmark, a stored offline copy, a tag, or
// nothing. Equal when the case and the payload are equal.
class DetailNavigationDestination
{
public:
    // In declaration order; the position takes part in the hash.
    enum class Case { link, archiveLink, tag, empty };

    // empty
    DetailNavigationDestination() = default;

    static DetailNavigationDestination link(const Link &link);
    static DetailNavigationDestination archiveLink(const ArchiveLink &archiveLink);
    static DetailNavigationDestination tag(const Tag &tag);
    static DetailNavigationDestination empty() { return {}; }

    Case kind() const { return static_cast<Case>(m_payload.index()); }
    // The payload of the matching case; absent for the others.
    std::optional<Link> asLink() const;
    std::optional<ArchiveLink> asArchiveLink() const;
    std::optional<Tag> asTag() const;

    // The page's address: the bookmark's url, or the stored copy's page url (not its file);
    // absent for a tag and for empty.
    std::optional<QString> url() const;
    // True exactly for a bookmark and a stored copy.
    bool isLinkSelected() const { return url().has_value(); }

    // True when both show the same thing, perhaps in another version of its record: bookmarks and
    // stored copies by id, tags by name, empty with empty.
    bool isSameItem(const DetailNavigationDestination &other) const;

    bool operator==(const DetailNavigationDestination &other) const = default;

private:
    friend size_t qHash(const DetailNavigationDestination &destination, size_t seed);

    // The alternatives follow Case, so index() is the case's position.
    std::variant<Link, ArchiveLink, Tag, std::monostate> m_payload = std::monostate();
};

Q_DECLARE_METATYPE(DetailNavigationDestination)
