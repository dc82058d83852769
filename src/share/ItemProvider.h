#pragma once

#include "model/WebsiteInformation.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

// One attachment of a shared item: what the calling program handed over, in one or both of two
// kinds, the sharing browser's page-script results (a property-list value: a map whose entry under
// WebsiteInformation::resultsKey() holds text under "title", "description" and "baseURI") and a
// URL. The URL is its text as the caller wrote it: the server matches bookmarks on that text, which
// a URL parser would re-encode.
//
// Subclasses deliver the raw values; the two loaders on top turn them into what the share tool
// uses. GUI thread only; a load may suspend, and each resumes its caller exactly once.
class ItemProvider
{
public:
    virtual ~ItemProvider() = default;

    // Whether the attachment holds a property-list item (the page script's results).
    virtual bool hasPropertyListItem() const = 0;
    // Whether the attachment can deliver a URL at all; when not, no URL load is started.
    virtual bool canLoadUrl() const = 0;

    // The raw loads: the value, none when the attachment delivered nothing, or the attachment's
    // own error thrown.
    virtual QCoro::Task<std::optional<QVariant>> loadPropertyListItem() = 0;
    virtual QCoro::Task<std::optional<QString>> loadUrlObject() = 0;

    // The page script's results. Throws the attachment's error, or ProviderError when there was no
    // value, the value is not a map, or it holds no usable results.
    QCoro::Task<WebsiteInformation> loadWebsiteInformation();
    // The shared URL. Throws the attachment's error, or ProviderError when the attachment holds no
    // URL (then nothing is loaded) or delivered none.
    QCoro::Task<QString> loadURL();

protected:
    ItemProvider() = default;
    ItemProvider(const ItemProvider &) = default;
    ItemProvider &operator=(const ItemProvider &) = default;
};
