#pragma once

#include "clients/WebsiteMetadata.h"

#include <QCoro/QCoroTask>
#include <QUrl>

// What the add-link forms need of the page-metadata service, so that tests can answer for it.
class MetadataServiceProtocol
{
public:
    virtual ~MetadataServiceProtocol() = default;

    virtual QCoro::Task<WebsiteMetadata> fetchWebsiteMetadata(QUrl url) = 0;

protected:
    MetadataServiceProtocol() = default;
    MetadataServiceProtocol(const MetadataServiceProtocol &) = default;
    MetadataServiceProtocol &operator=(const MetadataServiceProtocol &) = default;
};
