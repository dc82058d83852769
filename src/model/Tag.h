#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// A tag with the number of bookmarks that carry it, where known. Identified by name, but equality
// and hashing take the count too: the same name with another count is another value.
struct Tag {
    QString name;
    std::optional<qint64> occurrences;

    QString id() const { return name; }

    // One tag per entry, the count always present; in the hash's own (unspecified) order.
    static QList<Tag> fromDictionary(const QHash<QString, qint64> &dictionary);

    // Keys "name" (required) and "occurrences" (optional whole number). Throws DecodingError.
    static Tag fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const Tag &other) const = default;
};

size_t qHash(const Tag &tag, size_t seed = 0);

Q_DECLARE_METATYPE(Tag)
