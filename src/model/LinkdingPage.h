#pragma once

#include "model/JsonFields.h"
#include "model/OrvelError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The page shape the server lists bookmarks and tags in: "results", the records of this page,
// "next", the address of the following page, and "count", the length of the whole list. Page is a
// record with `results` (a list of records that read and write themselves), `next` and `count`;
// recordsName says in an error what the list should have held.
namespace LinkdingPage {

// One element that is not an object, or that fails to read, fails the whole page.
template <typename Page> Page fromJson(const QJsonObject &object, const char *recordsName)
{
    using Record = typename decltype(Page::results)::value_type;
    const QString resultsKey = QStringLiteral("results");
    const QJsonArray array = JsonFields::requiredArray(object, resultsKey);
    Page page;
    page.results.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            throw DecodingError(resultsKey, QStringLiteral("expected a list of %1").arg(QLatin1String(recordsName)));
        page.results.append(Record::fromJson(element.toObject()));
    }
    page.next = JsonFields::optionalUrl(object, QStringLiteral("next"));
    page.count = JsonFields::optionalInteger(object, QStringLiteral("count"));
    return page;
}

template <typename Page> QJsonObject toJson(const Page &page)
{
    QJsonArray array;
    for (const auto &record : page.results)
        array.append(record.toJson());
    QJsonObject object;
    object.insert(QStringLiteral("results"), array);
    JsonFields::insertIfPresent(object, QStringLiteral("next"), page.next);
    JsonFields::insertIfPresent(object, QStringLiteral("count"), page.count);
    return object;
}

} // namespace LinkdingPage
