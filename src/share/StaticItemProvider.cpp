#include "share/StaticItemProvider.h"

StaticItemProvider::StaticItemProvider(std::optional<QVariant> propertyListItem, std::optional<QString> url)
    : m_propertyListItem(std::move(propertyListItem))
    , m_url(std::move(url))
{
}

// Copies first: co_return of a member would move it out, and the next load would find nothing.
QCoro::Task<std::optional<QVariant>> StaticItemProvider::loadPropertyListItem()
{
    std::optional<QVariant> item = m_propertyListItem;
    co_return item;
}

QCoro::Task<std::optional<QString>> StaticItemProvider::loadUrlObject()
{
    std::optional<QString> url = m_url;
    co_return url;
}
