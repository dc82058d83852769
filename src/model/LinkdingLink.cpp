/*
 * Reads and writes a server bookmark record under its snake_case keys and hashes it field by field
 * in equality order. Optional members are left out when absent, and they read back as absent
 * whether the server sent null or nothing.
 */
#include "model/LinkdingLink.h"

#include "model/DateText.h"
#include "model/HashFeed.h"
#include "model/JsonFields.h"

using namespace JsonFields;

LinkdingLink LinkdingLink::fromJson(const QJsonObject &object)
{
    LinkdingLink link;
    // The id must be a whole JSON number, while the url may be any text and is kept as the server
    // stores it.
    link.id = requiredInteger(object, QStringLiteral("id"));
    link.url = requiredString(object, QStringLiteral("url"));
    link.title = optionalString(object, QStringLiteral("title"));
    link.description = optionalString(object, QStringLiteral("description"));
    link.websiteTitle = optionalString(object, QStringLiteral("website_title"));
    link.websiteDescription = optionalString(object, QStringLiteral("website_description"));
    link.tagNames = optionalStringList(object, QStringLiteral("tag_names"));
    // A date_added that is not text fails as a DecodingError, and text in no accepted form fails
    // as a DateError; the date is held in UTC.
    link.dateAdded = decodeServerDate(requiredString(object, QStringLiteral("date_added")));
    link.previewImageUrl = optionalUrl(object, QStringLiteral("preview_image_url"));
    // unread is required, so a missing or null member throws instead of defaulting to false.
    link.unread = requiredBool(object, QStringLiteral("unread"));
    return link;
}

QJsonObject LinkdingLink::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("url"), url);
    insertIfPresent(object, QStringLiteral("title"), title);
    insertIfPresent(object, QStringLiteral("description"), description);
    insertIfPresent(object, QStringLiteral("website_title"), websiteTitle);
    insertIfPresent(object, QStringLiteral("website_description"), websiteDescription);
    insertIfPresent(object, QStringLiteral("tag_names"), tagNames);
    // The date is written in UTC with milliseconds, the same form decodeServerDate reads back.
    object.insert(QStringLiteral("date_added"), dateText(dateAdded));
    insertIfPresent(object, QStringLiteral("preview_image_url"), previewImageUrl);
    object.insert(QStringLiteral("unread"), unread);
    return object;
}

size_t qHash(const LinkdingLink &link, size_t seed)
{
    return HashFeed(seed)
        .add(link.id)
        .add(link.url)
        .add(link.title)
        .add(link.description)
        .add(link.websiteTitle)
        .add(link.websiteDescription)
        .add(link.tagNames)
        .add(link.dateAdded)
        .add(link.previewImageUrl)
        .add(link.unread)
        .result();
}
