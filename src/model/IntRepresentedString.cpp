/*
 * Reads and writes an id that is kept as text but read from a JSON integer, and hashes it by that
 * text alone to match its one-field equality.
 */
#include "model/IntRepresentedString.h"

#include "model/JsonFields.h"
#include "model/OrvelError.h"

IntRepresentedString IntRepresentedString::fromJson(const QJsonValue &value, const QString &key)
{
    // A missing member gets its own message; null or any other kind falls to the integer check.
    if (value.isUndefined())
        throw DecodingError(key, QStringLiteral("the member is missing"));
    const auto integer = JsonFields::integerValue(value);
    if (!integer)
        throw DecodingError(key, QStringLiteral("expected a whole number within the 64-bit range"));
    // The decimal text is kept, so 42 becomes "42".
    return IntRepresentedString { QString::number(*integer) };
}

QJsonValue IntRepresentedString::toJson() const
{
    return QJsonValue(wrappedValue);
}

size_t qHash(const IntRepresentedString &value, size_t seed)
{
    return qHash(value.wrappedValue, seed);
}
