/*
 * Implements strict member readers. Each required reader fetches through requiredValue, which
 * throws only for a missing key. Each optional reader first asks isAbsent, which gives no value
 * for a missing key or a null, and otherwise applies the same kind check as the required reader.
 * Kind checks throw through wrongKind, so every failure is a DecodingError carrying the key and
 * what was expected. Writers hand dates to DateText and turn URLs into their fully encoded text.
 */
#include "model/JsonFields.h"

#include "model/DateText.h"
#include "model/OrvelError.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>

namespace JsonFields {

namespace {

[[noreturn]] void wrongKind(const QString &key, const char *expected)
{
    // Marked noreturn, so a failed check needs no value to return afterwards.
    throw DecodingError(key, QStringLiteral("expected %1").arg(QLatin1String(expected)));
}

QJsonValue requiredValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Null passes here, and a required reader then refuses it at the kind check, for example with
    // "expected a text".
    if (value.isUndefined())
        throw DecodingError(key, QStringLiteral("the member is missing"));
    return value;
}

QString stringOf(const QJsonValue &value, const QString &key)
{
    if (!value.isString())
        wrongKind(key, "a text");
    return value.toString();
}

bool boolOf(const QJsonValue &value, const QString &key)
{
    if (!value.isBool())
        wrongKind(key, "true or false");
    return value.toBool();
}

qint64 integerOf(const QJsonValue &value, const QString &key)
{
    const auto integer = integerValue(value);
    if (!integer)
        wrongKind(key, "a whole number within the 64-bit range");
    return *integer;
}

QStringList stringListOf(const QJsonValue &value, const QString &key)
{
    if (!value.isArray())
        wrongKind(key, "a list of texts");
    QStringList list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One element of another kind fails the whole list with the same message a non-list gets.
        if (!element.isString())
            wrongKind(key, "a list of texts");
        list.append(element.toString());
    }
    return list;
}

QUrl urlOf(const QJsonValue &value, const QString &key)
{
    // Tolerant mode repairs small faults; an empty text gives an empty URL, which is refused
    // below.
    const QUrl url(stringOf(value, key), QUrl::TolerantMode);
    if (!url.isValid() || url.isEmpty())
        wrongKind(key, "a URL");
    return url;
}

QDateTime dateOf(const QJsonValue &value, const QString &key)
{
    // This goes through parseIsoDateTime rather than decodeServerDate, so a bad date here is a
    // DecodingError, not a DateError.
    const auto date = parseIsoDateTime(stringOf(value, key));
    if (!date)
        wrongKind(key, "an ISO 8601 date and time with a zone");
    return *date;
}

} // namespace

QJsonObject parseObject(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Parse failures carry an empty key, since no single member is at fault.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QString(), error.errorString());
    // A well-formed array or any other non-object top level is refused as well.
    if (!document.isObject())
        throw DecodingError(QString(), QStringLiteral("expected a JSON object"));
    return document.object();
}

bool isAbsent(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Null counts as absent, so optional readers treat a null and a missing key alike.
    return value.isUndefined() || value.isNull();
}

std::optional<qint64> integerValue(const QJsonValue &value)
{
    // Every JSON number passes this test, whole or not; the integer check follows below.
    if (!value.isDouble())
        return std::nullopt;
    // Qt holds a JSON number as an exact 64-bit integer whenever its value is whole and within
    // the range; anything else (a fraction, 2^63 and beyond) stays a double and is refused. The
    // parser rounds long numbers before that, so a text just below -2^63 arrives as -2^63 itself
    // and cannot be told apart from it.
    const QCborValue exact = QCborValue::fromJsonValue(value);
    if (!exact.isInteger())
        return std::nullopt;
    return exact.toInteger();
}

QString requiredString(const QJsonObject &object, const QString &key)
{
    return stringOf(requiredValue(object, key), key);
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return stringOf(object.value(key), key);
}

bool requiredBool(const QJsonObject &object, const QString &key)
{
    return boolOf(requiredValue(object, key), key);
}

std::optional<bool> optionalBool(const QJsonObject &object, const QString &key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return boolOf(object.value(key), key);
}

qint64 requiredInteger(const QJsonObject &object, const QString &key)
{
    return integerOf(requiredValue(object, key), key);
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return integerOf(object.value(key), key);
}

QStringList requiredStringList(const QJsonObject &object, const QString &key)
{
    return stringListOf(requiredValue(object, key), key);
}

std::optional<QStringList> optionalStringList(const QJsonObject &object, const QString &key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return stringListOf(object.value(key), key);
}

QJsonArray requiredArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = requiredValue(object, key);
    // Only the list itself is checked; its elements are left to the caller.
    if (!value.isArray())
        wrongKind(key, "a list");
    return value.toArray();
}

QUrl requiredUrl(const QJsonObject &object, const QString &key)
{
    return urlOf(requiredValue(object, key), key);
}

std::optional<QUrl> optionalUrl(const QJsonObject &object, const QString &key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return urlOf(object.value(key), key);
}

QDateTime requiredDate(const QJsonObject &object, const QString &key)
{
    return dateOf(requiredValue(object, key), key);
}

std::optional<QDateTime> optionalDate(const QJsonObject &object, const QString &key)
{
    if (isAbsent(object, key))
        return std::nullopt;
    return dateOf(object.value(key), key);
}

QString urlText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QString dateText(const QDateTime &date)
{
    return isoDateTimeText(date);
}

QJsonArray stringArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace JsonFields
