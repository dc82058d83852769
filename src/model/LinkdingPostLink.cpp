/*
 * Builds the body for posting a bookmark to the server from a PostLink, a Link or JSON. Every
 * factory here goes through the one constructor, which drops empty tag names, so the five fields
 * come out alike whatever the source. Privacy, dates, ids and preview images are not carried over.
 */
#include "model/LinkdingPostLink.h"

#include "model/JsonFields.h"
#include "model/Link.h"
#include "model/PostLink.h"

using namespace JsonFields;

LinkdingPostLink::LinkdingPostLink(QString urlValue, std::optional<QString> titleValue,
    std::optional<QString> descriptionValue, std::optional<QStringList> tagNamesValue, bool unreadValue)
    : url(std::move(urlValue))
    , title(std::move(titleValue))
    , description(std::move(descriptionValue))
    , tagNames(std::move(tagNamesValue))
    , unread(unreadValue)
{
    // For example ["a", "", "b"] becomes ["a", "b"]; a tag of spaces is kept, and an absent list
    // stays absent.
    if (tagNames)
        tagNames->removeIf([](const QString &name) { return name.isEmpty(); });
}

LinkdingPostLink LinkdingPostLink::fromPostLink(const PostLink &link)
{
    return LinkdingPostLink(link.url, link.title, link.description, link.tags, link.unread);
}

LinkdingPostLink LinkdingPostLink::fromLink(const Link &link)
{
    return LinkdingPostLink(link.url, link.title, link.description, link.tags, link.unread);
}

QJsonObject LinkdingPostLink::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("url"), url);
    insertIfPresent(object, QStringLiteral("title"), title);
    insertIfPresent(object, QStringLiteral("description"), description);
    insertIfPresent(object, QStringLiteral("tag_names"), tagNames);
    // unread is always written, while absent optional members are left out.
    object.insert(QStringLiteral("unread"), unread);
    return object;
}

LinkdingPostLink LinkdingPostLink::fromJson(const QJsonObject &object)
{
    // url and unread must be present; the text fields and the tags may be absent or null.
    return LinkdingPostLink(requiredString(object, QStringLiteral("url")),
        optionalString(object, QStringLiteral("title")), optionalString(object, QStringLiteral("description")),
        optionalStringList(object, QStringLiteral("tag_names")), requiredBool(object, QStringLiteral("unread")));
}
