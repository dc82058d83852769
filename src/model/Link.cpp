/*
 * Converts a Link to and from its JSON and from the server and posting shapes. fromJson reads the
 * id, then the PostLink fields, then adds the preview image; toJson writes them back in the same
 * layers. qHash feeds the fields in the order the defaulted equality compares them.
 */
#include "model/Link.h"

#include "model/HashFeed.h"
#include "model/IntRepresentedString.h"
#include "model/JsonFields.h"
#include "model/LinkdingLink.h"
#include "model/PostLink.h"

using namespace JsonFields;

Link Link::fromJson(const QJsonObject &object)
{
    const QString idKey = QStringLiteral("id");
    // Reading through IntRepresentedString refuses a text id such as a UUID and keeps a number as
    // its decimal text.
    const QString id = IntRepresentedString::fromJson(object.value(idKey), idKey).wrappedValue;
    Link link = fromPostLink(id, PostLink::fromJson(object));
    link.previewImageUrl = optionalUrl(object, QStringLiteral("previewImageUrl"));
    return link;
}

QJsonObject Link::toJson() const
{
    QJsonObject object = PostLink::fromLink(*this).toJson();
    object.insert(QStringLiteral("id"), IntRepresentedString { id }.toJson());
    insertIfPresent(object, QStringLiteral("previewImageUrl"), previewImageUrl);
    return object;
}

Link Link::fromLinkdingLink(const LinkdingLink &link)
{
    // Only emptiness sends a field to the page's own title or description: a title of spaces is
    // the user's choice and stays.
    const auto filled = [](const std::optional<QString> &own, const std::optional<QString> &fallback) {
        // With an empty own title and a page title "Home" the result is "Home"; with an empty own
        // title and no page title there is no title.
        return own && !own->isEmpty() ? own : fallback;
    };
    Link result;
    result.id = QString::number(link.id);
    result.url = link.url;
    result.title = filled(link.title, link.websiteTitle);
    result.description = filled(link.description, link.websiteDescription);
    // Absent tag names become an empty list, since a Link's tags are not optional.
    result.tags = link.tagNames.value_or(QStringList());
    // The server record carries no privacy flag; every converted bookmark counts as private.
    result.isPrivate = true;
    result.created = link.dateAdded;
    result.previewImageUrl = link.previewImageUrl;
    result.unread = link.unread;
    return result;
}

Link Link::fromPostLink(QString id, const PostLink &link)
{
    // The preview image starts empty; Link::fromJson fills it after this call.
    return Link {
        .id = std::move(id),
        .url = link.url,
        .title = link.title,
        .description = link.description,
        .tags = link.tags,
        .isPrivate = link.isPrivate,
        .created = link.created,
        .previewImageUrl = std::nullopt,
        .unread = link.unread,
    };
}

size_t qHash(const Link &link, size_t seed)
{
    // Fields go in declaration order, the order the defaulted equality compares them, so equal
    // Links hash equally.
    return HashFeed(seed)
        .add(link.id)
        .add(link.url)
        .add(link.title)
        .add(link.description)
        .add(link.tags)
        .add(link.isPrivate)
        .add(link.created)
        .add(link.previewImageUrl)
        .add(link.unread)
        .result();
}
