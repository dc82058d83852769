#pragma once

#include "model/Tag.h"

#include <QMetaType>
#include <QStringList>

#include <optional>

// Which list the main window shows; the key under which the list state keeps one list per kind.
// Equal when the case and the payload tag (name and count) are equal.
class ListType
{
public:
    enum class Case {
        all, // all bookmarks
        tagScoped, // the bookmarks that carry one tag
        downloaded, // the unread bookmarks with their offline copies
        tags, // the tag list, with an optional selected tag
    };

    // all
    ListType() = default;

    static ListType all();
    static ListType tagScoped(const Tag &tag);
    static ListType downloaded();
    static ListType tags(const std::optional<Tag> &selectedTag = std::nullopt);

    Case kind() const { return m_case; }
    // The tag of tagScoped; absent for the other cases.
    std::optional<Tag> tag() const;
    // The selected tag of tags; absent for the other cases.
    std::optional<Tag> selectedTag() const;

    // The tag names that narrow the list's server query: the one tag of tagScoped, or the
    // selected tag of tags; empty otherwise.
    QStringList scopedTags() const;

    bool operator==(const ListType &other) const = default;

private:
    ListType(Case listCase, std::optional<Tag> tag);

    Case m_case = Case::all;
    // Only tagScoped (always set) and tags (set when a tag is selected) carry one.
    std::optional<Tag> m_tag;
};

size_t qHash(const ListType &type, size_t seed = 0);

Q_DECLARE_METATYPE(ListType)
