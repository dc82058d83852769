#pragma once

#include "model/OrvelError.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace modeltest {

inline QJsonObject object(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad JSON in test: %s", json.constData());
    return document.object();
}

// object with key set to the JSON value valueJson, or removed when valueJson is empty.
inline QJsonObject with(QJsonObject object, const QString &key, const QByteArray &valueJson)
{
    if (valueJson.isEmpty()) {
        object.remove(key);
        return object;
    }
    const QJsonObject wrapper = modeltest::object("{\"v\":" + valueJson + "}");
    object.insert(key, wrapper.value(QLatin1String("v")));
    return object;
}

// The key a DecodingError names, or a marker when read() succeeded or threw something else.
template <typename Read> QString decodingErrorKey(Read read)
{
    try {
        read();
    } catch (const DecodingError &error) {
        return error.key();
    } catch (...) {
        return QStringLiteral("<other error>");
    }
    return QStringLiteral("<no error>");
}

inline QDateTime utc(const char *isoText)
{
    QDateTime date = QDateTime::fromString(QLatin1String(isoText), Qt::ISODateWithMs);
    if (!date.isValid())
        qFatal("bad date in test: %s", isoText);
    return date.toUTC();
}

} // namespace modeltest
