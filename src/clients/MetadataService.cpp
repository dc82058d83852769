/*
 * Fetches a page's title and description to pre-fill a new bookmark: fetchWebsiteMetadata picks
 * the scraping service or the page's own title, and both paths pass the title through fittedTitle
 * so it stays within the server's limit.
 */
#include "clients/MetadataService.h"

#include "clients/TolvexClient.h"
#include "model/BookmarkLimits.h"
#include "platform/LinkPreview.h"

#include <utility>

namespace {

// A page title longer than the server takes would make the save of the pre-filled form fail.
std::optional<QString> fittedTitle(const std::optional<QString> &title)
{
    // An absent title stays absent rather than becoming an empty text.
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
    const WebsiteMetadata metadata = co_await TolvexClient(std::move(endpoint)).scrape(std::move(url));
    // Only the title is fitted; the description passes as the service gave it.
    co_return WebsiteMetadata { fittedTitle(metadata.title), metadata.description };
}

QCoro::Task<WebsiteMetadata> MetadataService::fetchNativeMetadata(QUrl url)
{
    const std::optional<QString> title = co_await LinkPreview::fetchTitle(std::move(url));
    // The link preview gives only a title, so the description is left absent, not empty.
    co_return WebsiteMetadata { fittedTitle(title), std::nullopt };
}
