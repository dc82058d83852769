/*
 * Copies a Link's shared fields into a create-request record and converts that record to and from
 * JSON with the JsonFields helpers. Reading requires every key except title and description.
 * Writing mirrors that, leaving out only an absent title or description.
 */
#include "model/PostLink.h"

#include "model/JsonFields.h"
#include "model/Link.h"

using namespace JsonFields;

PostLink PostLink::fromLink(const Link &link)
{
    return PostLink {
        .url = link.url,
        .title = link.title,
        .description = link.description,
        .tags = link.tags,
        .isPrivate = link.isPrivate,
        .created = link.created,
        .unread = link.unread,
    };
}

PostLink PostLink::fromJson(const QJsonObject &object)
{
    // Starts from the defaults, but every field is overwritten below, so on success none of the
    // defaults reach the caller.
    PostLink link;
    // Kept as its text; a text that is no URL at all fails the read.
    requiredUrl(object, QStringLiteral("url"));
    link.url = requiredString(object, QStringLiteral("url"));
    // An absent title or description stays absent rather than becoming empty text.
    link.title = optionalString(object, QStringLiteral("title"));
    link.description = optionalString(object, QStringLiteral("description"));
    link.tags = requiredStringList(object, QStringLiteral("tags"));
    link.isPrivate = requiredBool(object, QStringLiteral("private"));
    link.created = requiredDate(object, QStringLiteral("created"));
    link.unread = requiredBool(object, QStringLiteral("unread"));
    return link;
}

QJsonObject PostLink::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("url"), url);
    insertIfPresent(object, QStringLiteral("title"), title);
    insertIfPresent(object, QStringLiteral("description"), description);
    // Each key that fromJson requires is always written here; only title and description may be
    // left out.
    object.insert(QStringLiteral("tags"), stringArray(tags));
    object.insert(QStringLiteral("private"), isPrivate);
    object.insert(QStringLiteral("created"), dateText(created));
    object.insert(QStringLiteral("unread"), unread);
    return object;
}
