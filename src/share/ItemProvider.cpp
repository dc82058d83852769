/*
 * Builds the share tool's two values on a subclass's raw loads: the page-script value, taken as a
 * map or a hash, becomes WebsiteInformation, and the URL object is passed on as text.
 */
#include "share/ItemProvider.h"

#include "share/ProviderError.h"

QCoro::Task<WebsiteInformation> ItemProvider::loadWebsiteInformation()
{
    const std::optional<QVariant> item = co_await loadPropertyListItem();
    if (!item)
        throw ProviderError();
    std::optional<QVariantMap> dictionary;
    switch (item->typeId()) {
    case QMetaType::QVariantMap:
        dictionary = item->toMap();
        break;
    // A hash is copied into a map entry by entry, so both dictionary kinds reach the same
    // conversion; any other type, such as a list or text, is refused.
    case QMetaType::QVariantHash: {
        const QVariantHash hash = item->toHash();
        dictionary.emplace();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            dictionary->insert(it.key(), it.value());
        break;
    }
    default:
        throw ProviderError();
    }
    // The conversion decides which maps hold usable results; when it gives none, ProviderError is
    // thrown.
    std::optional<WebsiteInformation> information = WebsiteInformation::fromJavaScriptPreprocessing(dictionary);
    if (!information)
        throw ProviderError();
    co_return *information;
}

QCoro::Task<QString> ItemProvider::loadURL()
{
    if (!canLoadUrl())
        throw ProviderError();
    const std::optional<QString> url = co_await loadUrlObject();
    if (!url)
        throw ProviderError();
    co_return *url;
}
