#pragma once

#include "clients/WebsiteMetadata.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The user's tolvex scraping service at its configured endpoint text: a page's title and
// description (scrape), a page's readable version (readable), and whether the service answers at
// all (isReachable). It is called without credentials and keeps nothing between calls, so a caller
// may drop it while a call runs. GUI thread only.
class TolvexClient final
{
public:
    explicit TolvexClient(QString endpoint);

    QString endpoint() const { return m_endpoint; }

    // POST {"url": ...} to the endpoint followed by "api/scrape" (one "/" between them unless the
    // endpoint ends in one). Throws MetadataError (invalidEndpoint, or networkError
    // for an answer outside 200-299), NetworkError for transport failures and DecodingError for an
    // answer that does not read.
    QCoro::Task<WebsiteMetadata> scrape(QUrl page) const;

    // POST {"url": ...} to readableAddress(), the page's address text sent as it is, and give back
    // the answer's JSON body, which the caller reads. Throws MetadataError (invalidEndpoint) and
    // NetworkError (with the status for an answer outside 200-299).
    QCoro::Task<QByteArray> readable(QString pageUrl) const;

    // HEAD the endpoint: any answer below 500 within the time-out counts, even one that refuses a
    // bare HEAD. False for an endpoint that is no http or https address (canProbe()).
    QCoro::Task<bool> isReachable(std::chrono::milliseconds timeout) const;
    bool canProbe() const;

    // The readable address for an endpoint text: its path, less one trailing "/", followed by
    // "/readable" when it ends in "/api" (any case), else by "/api/readable"; the query dropped.
    // None when the text is not a URL.
    static std::optional<QUrl> readableAddress(const QString &endpoint);

private:
    const QString m_endpoint;
};
