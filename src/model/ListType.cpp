/*
 * Builds the four list kinds through named factories over one private constructor, and hands out
 * the stored tag only through the accessor of the kind that owns it. The hash feeds the case first
 * and then the payload that case carries, so equal values hash equally under the defaulted
 * equality.
 */
#include "model/ListType.h"

#include "model/HashFeed.h"

ListType::ListType(Case listCase, std::optional<Tag> tag)
    : m_case(listCase)
    , m_tag(std::move(tag))
{
}

ListType ListType::all()
{
    return ListType(Case::all, std::nullopt);
}

ListType ListType::tagScoped(const Tag &tag)
{
    return ListType(Case::tagScoped, tag);
}

ListType ListType::downloaded()
{
    return ListType(Case::downloaded, std::nullopt);
}

ListType ListType::tags(const std::optional<Tag> &selectedTag)
{
    return ListType(Case::tags, selectedTag);
}

std::optional<Tag> ListType::tag() const
{
    return m_case == Case::tagScoped ? m_tag : std::nullopt;
}

std::optional<Tag> ListType::selectedTag() const
{
    return m_case == Case::tags ? m_tag : std::nullopt;
}

QStringList ListType::scopedTags() const
{
    // m_tag is read directly: all() and downloaded() store none, so they give an empty list.
    if (m_tag)
        return { m_tag->name };
    return {};
}

size_t qHash(const ListType &type, size_t seed)
{
    HashFeed feed(seed);
    feed.add(int(type.kind()));
    switch (type.kind()) {
    case ListType::Case::tagScoped:
        // tagScoped is only ever built with a tag, so tag() is never absent here.
        feed.add(*type.tag());
        break;
    case ListType::Case::tags:
        feed.add(type.selectedTag());
        break;
    case ListType::Case::all:
    case ListType::Case::downloaded:
        break;
    }
    return feed.result();
}
