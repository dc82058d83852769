#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// What the sharing browser's page script reports about the shared page. Never compared.
struct WebsiteInformation {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> baseURI; // as reported, not parsed as a URL

    // The key of the item's dictionary under which the page script's results arrive.
    static QString resultsKey();

    // The page script's results under resultsKey(), which must be a map whose every value is text
    // (a null, number, list or nested map fails the whole conversion). Absent without a
    // dictionary or without the entry. An empty map gives a record with all three fields absent.
    static std::optional<WebsiteInformation> fromJavaScriptPreprocessing(const std::optional<QVariantMap> &item);

    // Optional keys "title", "description", "baseURI". Throws DecodingError.
    static WebsiteInformation fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};
