#include "LinkdingResult.h"

#include "JsonFields.h"
#include "OrvelError.h"

#include <QJsonArray>

using namespace JsonFields;

LinkdingResult LinkdingResult::fromJson(const QJsonObject &object)
{
    const QString resultsKey = QStringLiteral("results");
    const QJsonArray array = requiredArray(object, resultsKey);
    LinkdingResult page;
    page.results.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            throw DecodingError(resultsKey, QStringLiteral("expected a list of bookmarks"));
        page.results.append(LinkdingLink::fromJson(element.toObject()));
    }
    page.next = optionalUrl(object, QStringLiteral("next"));
    return page;
}

QJsonObject LinkdingResult::toJson() const
{
    QJsonArray array;
    for (const LinkdingLink &link : results)
        array.append(link.toJson());
    QJsonObject object;
    object.insert(QStringLiteral("results"), array);
    insertIfPresent(object, QStringLiteral("next"), next);
    return object;
}
