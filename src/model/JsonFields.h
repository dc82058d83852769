#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <type_traits>

// Strict reading and writing of record members. QJsonValue::toX() quietly gives a default for a
// value of another kind, so every reader checks the kind first and throws DecodingError naming the
// key. Optional readers take an absent key and a null alike as "no value".
namespace JsonFields {

// The whole document as one object; DecodingError (with no key) when it is not JSON or not an
// object.
QJsonObject parseObject(const QByteArray &json);

bool isAbsent(const QJsonObject &object, const QString &key);

QString requiredString(const QJsonObject &object, const QString &key);
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);

bool requiredBool(const QJsonObject &object, const QString &key);
std::optional<bool> optionalBool(const QJsonObject &object, const QString &key);

// A JSON number that is a whole number within the signed 64-bit range.
qint64 requiredInteger(const QJsonObject &object, const QString &key);
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);
std::optional<qint64> integerValue(const QJsonValue &value);

QStringList requiredStringList(const QJsonObject &object, const QString &key);
std::optional<QStringList> optionalStringList(const QJsonObject &object, const QString &key);

QJsonArray requiredArray(const QJsonObject &object, const QString &key);

// A text that parses as a valid, non-empty URL.
QUrl requiredUrl(const QJsonObject &object, const QString &key);
std::optional<QUrl> optionalUrl(const QJsonObject &object, const QString &key);

// A date in the system's own text form (see DateText.h).
QDateTime requiredDate(const QJsonObject &object, const QString &key);
std::optional<QDateTime> optionalDate(const QJsonObject &object, const QString &key);

// Writers. URLs are written fully encoded so that they read back equal.
QString urlText(const QUrl &url);
QString dateText(const QDateTime &date);
QJsonArray stringArray(const QStringList &list);

template <typename T> void insertIfPresent(QJsonObject &object, const QString &key, const std::optional<T> &value);

} // namespace JsonFields

template <typename T>
void JsonFields::insertIfPresent(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QUrl>)
        object.insert(key, urlText(*value));
    else if constexpr (std::is_same_v<T, QDateTime>)
        object.insert(key, dateText(*value));
    else if constexpr (std::is_same_v<T, QStringList>)
        object.insert(key, stringArray(*value));
    else
        object.insert(key, *value);
}
