/*
 * Converts a tag page to and from JSON through the shared LinkdingPage helpers, naming it "tags".
 */
#include "model/LinkdingTagResult.h"

#include "model/LinkdingPage.h"

LinkdingTagResult LinkdingTagResult::fromJson(const QJsonObject &object)
{
    return LinkdingPage::fromJson<LinkdingTagResult>(object, "tags");
}

QJsonObject LinkdingTagResult::toJson() const
{
    return LinkdingPage::toJson(*this);
}
