/*
 * Turns the page script's results, which arrive as a map or a hash inside the item's dictionary,
 * into a record, and converts that record to and from JSON. fromJavaScriptPreprocessing finds the
 * entry under resultsKey() and accepts only a map or a hash. fromTextMap then rejects any value
 * that is not text before it picks out the three keys.
 */
#include "model/WebsiteInformation.h"

#include "model/JsonFields.h"

#include <QHash>
#include <QMetaType>

namespace {

template <typename Map> std::optional<WebsiteInformation> fromTextMap(const Map &map)
{
    // This check runs before anything is read: a single non-text value, even under a key that is
    // never used, fails the whole conversion.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
    }
    const auto text = [&map](const char *key) -> std::optional<QString> {
        const auto it = map.constFind(QLatin1String(key));
        if (it == map.cend())
            return std::nullopt;
        // A missing key stays absent; a present key gives its text, which may be empty.
        return it.value().toString();
    };
    return WebsiteInformation { text("title"), text("description"), text("baseURI") };
}

} // namespace

QString WebsiteInformation::resultsKey()
{
    return QStringLiteral("NSExtensionJavaScriptPreprocessingResultsKey");
}

std::optional<WebsiteInformation> WebsiteInformation::fromJavaScriptPreprocessing(
    const std::optional<QVariantMap> &item)
{
    if (!item)
        return std::nullopt;
    const auto entry = item->constFind(resultsKey());
    if (entry == item->cend())
        return std::nullopt;
    // A nested value of any other type, a list for instance, is no map of results and gives
    // nothing.
    switch (entry.value().typeId()) {
    case QMetaType::QVariantMap:
        return fromTextMap(entry.value().toMap());
    case QMetaType::QVariantHash:
        return fromTextMap(entry.value().toHash());
    default:
        return std::nullopt;
    }
}

WebsiteInformation WebsiteInformation::fromJson(const QJsonObject &object)
{
    return WebsiteInformation {
        JsonFields::optionalString(object, QStringLiteral("title")),
        JsonFields::optionalString(object, QStringLiteral("description")),
        JsonFields::optionalString(object, QStringLiteral("baseURI")),
    };
}

QJsonObject WebsiteInformation::toJson() const
{
    QJsonObject object;
    JsonFields::insertIfPresent(object, QStringLiteral("title"), title);
    JsonFields::insertIfPresent(object, QStringLiteral("description"), description);
    JsonFields::insertIfPresent(object, QStringLiteral("baseURI"), baseURI);
    return object;
}
