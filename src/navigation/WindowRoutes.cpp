#include "navigation/WindowRoutes.h"

#include "platform/WindowRouter.h"

#include <QHashFunctions>

std::optional<WindowRoutes> WindowRoutes::fromRawValue(const QString &text)
{
    for (const WindowRoutes route : { addLink(), editLink(), settings() }) {
        if (route.rawValue() == text)
            return route;
    }
    return std::nullopt;
}

QString WindowRoutes::rawValue() const
{
    switch (m_case) {
    case Case::addLink:
        return WindowRouter::addLinkRoute;
    case Case::editLink:
        return WindowRouter::editLinkRoute;
    case Case::settings:
        return WindowRouter::settingsRoute;
    }
    Q_UNREACHABLE();
    return QString();
}

void WindowRoutes::open(WindowRouter *router) const
{
    // The router matches the route's raw text; it is never parsed as a URL, which would lower-case
    // "addLink" into a route that no window handles.
    if (router)
        router->open(rawValue());
}

size_t qHash(const WindowRoutes &route, size_t seed)
{
    return qHash(route.rawValue(), seed);
}
