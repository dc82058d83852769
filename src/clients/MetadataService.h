#pragma once

#include "clients/MetadataServiceProtocol.h"
#include "clients/WebsiteMetadata.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

// A page's title and description for pre-filling a new bookmark: from the tolvex scraping service
// when an endpoint is given, else the page's own title through the link preview (no description).
// The fetches keep nothing of the service, so a caller may drop it while a fetch runs.
// GUI thread only: the network access is asynchronous on it.
class MetadataService final : public MetadataServiceProtocol
{
public:
    explicit MetadataService(std::optional<QString> customEndpoint);

    std::optional<QString> customEndpoint() const { return m_customEndpoint; }

    // Chooses the source by the presence of the endpoint alone; an empty endpoint is still used.
    QCoro::Task<WebsiteMetadata> fetchWebsiteMetadata(QUrl url) override;

    // POST {"url": ...} to the endpoint's "api/scrape". Throws MetadataError (invalidEndpoint, or
    // networkError for an answer outside 200-299), NetworkError for transport failures and
    // DecodingError for an answer that does not read.
    static QCoro::Task<WebsiteMetadata> fetchCustomMetadata(QUrl url, QString endpoint);
    // The page's own title; the errors of the link preview pass through unchanged.
    static QCoro::Task<WebsiteMetadata> fetchNativeMetadata(QUrl url);

private:
    const std::optional<QString> m_customEndpoint;
};
