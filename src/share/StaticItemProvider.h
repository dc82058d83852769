#pragma once

#include "share/ItemProvider.h"

// An attachment whose values are known when it is made, such as those given on the command line.
// Each kind it was not given is one it does not hold.
class StaticItemProvider final : public ItemProvider
{
public:
    StaticItemProvider(std::optional<QVariant> propertyListItem, std::optional<QString> url);

    bool hasPropertyListItem() const override { return m_propertyListItem.has_value(); }
    bool canLoadUrl() const override { return m_url.has_value(); }
    QCoro::Task<std::optional<QVariant>> loadPropertyListItem() override;
    QCoro::Task<std::optional<QString>> loadUrlObject() override;

private:
    std::optional<QVariant> m_propertyListItem;
    std::optional<QString> m_url;
};
