#include "tag/FavoriteTags.h"

#include "model/OrvelError.h"
#include "platform/GroupStore.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

Tag decodeTag(const QJsonValue &value)
{
    if (!value.isObject())
        throw DecodingError(QString(), QStringLiteral("a favourite tag is not an object"));
    return Tag::fromJson(value.toObject());
}

}

namespace FavoriteTags {

QList<Tag> read(const GroupStore &store)
{
    return store.readDecoded(storeKey, decodeTag);
}

void append(GroupStore &store, const Tag &tag)
{
    store.append(storeKey, tag.toJson());
}

void removeAll(GroupStore &store, const Tag &tag)
{
    store.transaction([&] {
        // Matched as tags, not as stored JSON: a row written with "occurrences": null is the same
        // favourite as one without the key.
        QList<QJsonValue> matching;
        for (const GroupStore::Row &row : store.read(storeKey)) {
            try {
                if (decodeTag(row.value) == tag && !matching.contains(row.value))
                    matching.append(row.value);
            } catch (const DecodingError &) {
                // Not a tag this version reads; it is nobody's favourite to remove.
            }
        }
        for (const QJsonValue &value : std::as_const(matching))
            store.removeByValue(storeKey, value);
    });
}

}
