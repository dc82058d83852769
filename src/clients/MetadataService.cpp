#include "MetadataService.h"

#include "BookmarkLimits.h"
#include "JsonFields.h"
#include "LinkPreview.h"
#include "MetadataError.h"
#include "Network.h"
#include "OrvelError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include <utility>

namespace {

// A title and a description; the service fetches the page before it answers.
const Network::Limits scrapeLimits{1024 * 1024, std::chrono::seconds(60)};

// The scraping service's answer. Both members may be absent or null; other members are ignored.
struct TolvexResponse {
    std::optional<QString> title;
    std::optional<QString> description;

    static TolvexResponse fromJson(const QByteArray &body)
    {
        const QJsonObject object = JsonFields::parseObject(body);
        return {JsonFields::optionalString(object, QStringLiteral("title")),
                JsonFields::optionalString(object, QStringLiteral("description"))};
    }
};

// A page title longer than the server takes would make the save of the pre-filled form fail.
std::optional<QString> fittedTitle(const std::optional<QString> &title)
{
    return title ? std::optional<QString>(BookmarkLimits::fittedTitle(*title)) : std::nullopt;
}

}

MetadataService::MetadataService(std::optional<QString> customEndpoint)
    : m_customEndpoint(std::move(customEndpoint))
{
}

QCoro::Task<WebsiteMetadata> MetadataService::fetchWebsiteMetadata(QUrl url)
{
    if (m_customEndpoint)
        return fetchCustomMetadata(std::move(url), *m_customEndpoint);
    return fetchNativeMetadata(std::move(url));
}

QCoro::Task<WebsiteMetadata> MetadataService::fetchCustomMetadata(QUrl url, QString endpoint)
{
    // Only the last character counts: "x//" keeps both slashes, "x/" is not doubled.
    const QString address = endpoint + (endpoint.endsWith(QLatin1Char('/')) ? QStringLiteral("api/scrape")
                                                                            : QStringLiteral("/api/scrape"));
    const QUrl scrapeUrl(address);
    if (!scrapeUrl.isValid())
        throw MetadataError(MetadataError::Case::invalidEndpoint);

    // The scraping service is called without credentials.
    QNetworkRequest request = Network::makeRequest(scrapeUrl, Network::defaultTimeout);
    request.setRawHeader("Content-Type", "application/json");
    const QJsonObject body{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}};

    Network::Response response;
    try {
        response = co_await Network::send(request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
                                          scrapeLimits);
    } catch (const NetworkError &error) {
        // An answer outside 200-299 is the service's failure; one without any answer is the
        // transport's, and passes unchanged.
        if (!error.httpStatus())
            throw;
        throw MetadataError(MetadataError::Case::networkError, QStringLiteral("status %1").arg(*error.httpStatus()));
    }

    const TolvexResponse answer = TolvexResponse::fromJson(response.body);
    co_return WebsiteMetadata{fittedTitle(answer.title), answer.description};
}

QCoro::Task<WebsiteMetadata> MetadataService::fetchNativeMetadata(QUrl url)
{
    const std::optional<QString> title = co_await LinkPreview::fetchTitle(std::move(url));
    co_return WebsiteMetadata{fittedTitle(title), std::nullopt};
}
