/*
 * Collects the shared URL, title and description from every attachment of every item, in order;
 * later values replace earlier ones, and unreadable attachments are left out.
 */
#include "share/SharedItems.h"

#include "share/ShareLogging.h"

QCoro::Task<SharedItems> processInputItems(QList<ExtensionItem> items)
{
    SharedItems shared;
    for (const ExtensionItem &item : items) {
        if (!item.attachments)
            continue;
        for (const std::shared_ptr<ItemProvider> &provider : *item.attachments) {
            if (!provider)
                continue;
            if (provider->hasPropertyListItem()) {
                try {
                    const WebsiteInformation information = co_await provider->loadWebsiteInformation();
                    // Only present values overwrite, so a later attachment without a title keeps
                    // an earlier one.
                    if (information.title)
                        shared.title = information.title;
                    if (information.description)
                        shared.description = information.description;
                } catch (...) {
                    // An attachment that cannot be read is left out; the form opens with the rest.
                    qCInfo(lcShare) << "a shared page's information could not be read";
                }
            }
            // loadURL is tried on every non-null attachment, with or without a results map; one
            // that cannot load a URL throws before loading, is caught, and leaves the URL found so
            // far.
            try {
                shared.url = co_await provider->loadURL();
            } catch (...) {
                // As above.
                qCInfo(lcShare) << "a shared address could not be read";
            }
        }
    }
    co_return shared;
}
