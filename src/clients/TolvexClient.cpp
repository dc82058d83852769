#include "clients/TolvexClient.h"

#include "clients/MetadataError.h"
#include "model/JsonFields.h"
#include "model/OrvelError.h"
#include "platform/LinkDetector.h"
#include "platform/Network.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include <utility>

namespace {

// A title and a description; the service fetches the page before it answers.
const Network::Limits scrapeLimits { 1024 * 1024, std::chrono::seconds(60) };
// A readable copy is some hundred KB of article HTML, a few MB at most; the service fetches and
// reads the page before it answers.
const Network::Limits readableLimits { 16 * 1024 * 1024, std::chrono::seconds(120) };

// The scraping service's answer. Both members may be absent or null; other members are ignored.
struct ScrapeAnswer {
    std::optional<QString> title;
    std::optional<QString> description;

    static ScrapeAnswer fromJson(const QByteArray &body)
    {
        const QJsonObject object = JsonFields::parseObject(body);
        return { JsonFields::optionalString(object, QStringLiteral("title")),
            JsonFields::optionalString(object, QStringLiteral("description")) };
    }
};

QCoro::Task<Network::Response> postPage(QUrl address, QString pageUrl, Network::Limits limits)
{
    QNetworkRequest request = Network::makeRequest(address, Network::defaultTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body { { QStringLiteral("url"), pageUrl } };
    co_return co_await Network::send(
        request, QByteArrayLiteral("POST"), QJsonDocument(body).toJson(QJsonDocument::Compact), limits);
}

}

TolvexClient::TolvexClient(QString endpoint)
    : m_endpoint(std::move(endpoint))
{
}

QCoro::Task<WebsiteMetadata> TolvexClient::scrape(QUrl page) const
{
    // Only the last character counts: "x//" keeps both slashes, "x/" is not doubled.
    const QUrl address(m_endpoint
        + (m_endpoint.endsWith(QLatin1Char('/')) ? QStringLiteral("api/scrape") : QStringLiteral("/api/scrape")));
    if (!address.isValid())
        throw MetadataError(MetadataError::Case::invalidEndpoint);

    Network::Response response;
    try {
        response = co_await postPage(address, page.toString(QUrl::FullyEncoded), scrapeLimits);
    } catch (const NetworkError &error) {
        // An answer outside 200-299 is the service's failure; one without any answer is the
        // transport's, and passes unchanged.
        if (!error.httpStatus())
            throw;
        throw MetadataError(MetadataError::Case::networkError, QStringLiteral("status %1").arg(*error.httpStatus()));
    }

    const ScrapeAnswer answer = ScrapeAnswer::fromJson(response.body);
    co_return WebsiteMetadata { answer.title, answer.description };
}

QCoro::Task<QByteArray> TolvexClient::readable(QString pageUrl) const
{
    const std::optional<QUrl> address = readableAddress(m_endpoint);
    if (!address)
        throw MetadataError(MetadataError::Case::invalidEndpoint);
    const Network::Response response = co_await postPage(*address, std::move(pageUrl), readableLimits);
    co_return response.body;
}

bool TolvexClient::canProbe() const
{
    return LinkDetector::isWebLink(QUrl(m_endpoint));
}

QCoro::Task<bool> TolvexClient::isReachable(std::chrono::milliseconds timeout) const
{
    if (!canProbe())
        co_return false;
    std::optional<int> status;
    try {
        const Network::Response response = co_await Network::send(
            Network::makeRequest(QUrl(m_endpoint), timeout), "HEAD", {}, Network::Limits { .deadline = timeout });
        status = response.httpStatus;
    } catch (const NetworkError &error) {
        status = error.httpStatus();
    }
    co_return status &&*status < 500;
}

std::optional<QUrl> TolvexClient::readableAddress(const QString &endpoint)
{
    QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    QString path = url.path(QUrl::FullyEncoded);
    if (path.endsWith(u'/'))
        path.chop(1);
    path += path.toLower().endsWith(QLatin1String("/api")) ? QStringLiteral("/readable")
                                                           : QStringLiteral("/api/readable");
    url.setPath(path, QUrl::TolerantMode);
    url.setQuery(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}
