/*
 * Reads an archive record from JSON and writes it back under the same keys, and hashes it by every
 * field. Optional fields missing from the JSON stay absent and are left out again when writing.
 */
#include "model/ArchiveLink.h"

#include "model/HashFeed.h"
#include "model/JsonFields.h"

using namespace JsonFields;

ArchiveLink ArchiveLink::fromJson(const QJsonObject &object, const Clock &clock)
{
    ArchiveLink link;
    link.id = requiredString(object, QStringLiteral("id"));
    link.originalLinkId = optionalString(object, QStringLiteral("originalLinkId"));
    link.title = optionalString(object, QStringLiteral("title"));
    link.description = optionalString(object, QStringLiteral("description"));
    link.content = optionalString(object, QStringLiteral("content"));
    link.dataURL = requiredUrl(object, QStringLiteral("dataURL"));
    link.tags = requiredStringList(object, QStringLiteral("tags"));
    link.url = requiredString(object, QStringLiteral("url"));
    // A missing flag reads as false, so older records count as not failed.
    link.downloadFailed = optionalBool(object, QStringLiteral("downloadFailed")).value_or(false);
    const auto dateAdded = optionalDate(object, QStringLiteral("dateAdded"));
    // Without a stored date the record takes the clock's current time in UTC. toJson then writes
    // that time, so reading its output again keeps one fixed date.
    link.dateAdded = dateAdded ? *dateAdded : clock().toUTC();
    return link;
}

QJsonObject ArchiveLink::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    insertIfPresent(object, QStringLiteral("originalLinkId"), originalLinkId);
    insertIfPresent(object, QStringLiteral("title"), title);
    insertIfPresent(object, QStringLiteral("description"), description);
    insertIfPresent(object, QStringLiteral("content"), content);
    object.insert(QStringLiteral("dataURL"), urlText(dataURL));
    object.insert(QStringLiteral("tags"), stringArray(tags));
    object.insert(QStringLiteral("url"), url);
    object.insert(QStringLiteral("downloadFailed"), downloadFailed);
    object.insert(QStringLiteral("dateAdded"), dateText(dateAdded));
    return object;
}

size_t qHash(const ArchiveLink &link, size_t seed)
{
    // Feeds the same fields that the defaulted operator== compares, so equal records hash equally.
    // A field added to the struct must be added here too.
    return HashFeed(seed)
        .add(link.id)
        .add(link.originalLinkId)
        .add(link.title)
        .add(link.description)
        .add(link.content)
        .add(link.dataURL)
        .add(link.tags)
        .add(link.url)
        .add(link.downloadFailed)
        .add(link.dateAdded)
        .result();
}
