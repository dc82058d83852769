#include "Link.h"

#include "HashFeed.h"
#include "IntRepresentedString.h"
#include "JsonFields.h"
#include "LinkdingLink.h"

using namespace JsonFields;

Link Link::fromJson(const QJsonObject &object)
{
    const QString idKey = QStringLiteral("id");
    Link link;
    link.id = IntRepresentedString::fromJson(object.value(idKey), idKey).wrappedValue;
    link.url = requiredUrl(object, QStringLiteral("url"));
    link.title = optionalString(object, QStringLiteral("title"));
    link.description = optionalString(object, QStringLiteral("description"));
    link.tags = requiredStringList(object, QStringLiteral("tags"));
    link.isPrivate = requiredBool(object, QStringLiteral("private"));
    link.created = requiredDate(object, QStringLiteral("created"));
    link.previewImageUrl = optionalUrl(object, QStringLiteral("previewImageUrl"));
    link.unread = requiredBool(object, QStringLiteral("unread"));
    return link;
}

QJsonObject Link::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), IntRepresentedString{id}.toJson());
    object.insert(QStringLiteral("url"), urlText(url));
    insertIfPresent(object, QStringLiteral("title"), title);
    insertIfPresent(object, QStringLiteral("description"), description);
    object.insert(QStringLiteral("tags"), stringArray(tags));
    object.insert(QStringLiteral("private"), isPrivate);
    object.insert(QStringLiteral("created"), dateText(created));
    insertIfPresent(object, QStringLiteral("previewImageUrl"), previewImageUrl);
    object.insert(QStringLiteral("unread"), unread);
    return object;
}

Link Link::fromLinkdingLink(const LinkdingLink &link)
{
    // Only emptiness sends a field to the page's own title or description: a title of spaces is
    // the user's choice and stays.
    const auto filled = [](const std::optional<QString> &own, const std::optional<QString> &fallback) {
        return own && !own->isEmpty() ? own : fallback;
    };
    Link result;
    result.id = QString::number(link.id);
    result.url = link.url;
    result.title = filled(link.title, link.websiteTitle);
    result.description = filled(link.description, link.websiteDescription);
    result.tags = link.tagNames.value_or(QStringList());
    // The server record carries no privacy flag; every converted bookmark counts as private.
    result.isPrivate = true;
    result.created = link.dateAdded;
    result.previewImageUrl = link.previewImageUrl;
    result.unread = link.unread;
    return result;
}

size_t qHash(const Link &link, size_t seed)
{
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
