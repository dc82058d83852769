/*
 * Builds tags from a name-to-count hash or from JSON, writes them back, and hashes name and count
 * together so the hash agrees with the defaulted equality.
 */
#include "model/Tag.h"

#include "model/HashFeed.h"
#include "model/JsonFields.h"

QList<Tag> Tag::fromDictionary(const QHash<QString, qint64> &dictionary)
{
    QList<Tag> tags;
    // Each entry gives exactly one tag, so reserving the hash's size avoids regrowing the list.
    tags.reserve(dictionary.size());
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        tags.append(Tag { it.key(), it.value() });
    return tags;
}

Tag Tag::fromJson(const QJsonObject &object)
{
    return Tag {
        JsonFields::requiredString(object, QStringLiteral("name")),
        JsonFields::optionalInteger(object, QStringLiteral("occurrences")),
    };
}

QJsonObject Tag::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    JsonFields::insertIfPresent(object, QStringLiteral("occurrences"), occurrences);
    return object;
}

size_t qHash(const Tag &tag, size_t seed)
{
    return HashFeed(seed).add(tag.name).add(tag.occurrences).result();
}
