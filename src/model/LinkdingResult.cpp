/*
 * Converts a bookmark page to and from JSON through the shared LinkdingPage helpers, naming it
 * "bookmarks".
 */
#include "model/LinkdingResult.h"

#include "model/LinkdingPage.h"

LinkdingResult LinkdingResult::fromJson(const QJsonObject &object)
{
    return LinkdingPage::fromJson<LinkdingResult>(object, "bookmarks");
}

QJsonObject LinkdingResult::toJson() const
{
    return LinkdingPage::toJson(*this);
}
