#pragma once

#include <QJsonValue>
#include <QString>

// An identifier held as text whose serialised form, when read, is an integer: the server's
// bookmark ids are numbers, while bookmarks made locally carry a UUID text.
struct IntRepresentedString {
    QString wrappedValue;

    // Takes a whole number within the signed 64-bit range and keeps its decimal text; anything
    // else (a text, null, a fraction, 2^63) throws DecodingError naming key.
    static IntRepresentedString fromJson(const QJsonValue &value, const QString &key);
    // Writes the text as a JSON string, so a written value does not read back.
    QJsonValue toJson() const;

    bool operator==(const IntRepresentedString &other) const = default;
};

size_t qHash(const IntRepresentedString &value, size_t seed = 0);
