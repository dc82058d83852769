#include "LinkdingTagResult.h"

#include "JsonFields.h"
#include "OrvelError.h"

#include <QJsonArray>

using namespace JsonFields;

LinkdingTagResult LinkdingTagResult::fromJson(const QJsonObject &object)
{
    const QString resultsKey = QStringLiteral("results");
    const QJsonArray array = requiredArray(object, resultsKey);
    LinkdingTagResult page;
    page.results.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            throw DecodingError(resultsKey, QStringLiteral("expected a list of tags"));
        page.results.append(Tag::fromJson(element.toObject()));
    }
    page.next = optionalUrl(object, QStringLiteral("next"));
    return page;
}

QJsonObject LinkdingTagResult::toJson() const
{
    QJsonArray array;
    for (const Tag &tag : results)
        array.append(tag.toJson());
    QJsonObject object;
    object.insert(QStringLiteral("results"), array);
    insertIfPresent(object, QStringLiteral("next"), next);
    return object;
}
