/*
 * Keeps one handler per route, keyed by the route's URL text; opening looks up that raw text and
 * queues the handler on its context's event loop.
 */
#include "platform/WindowRouter.h"

#include <QMetaObject>

QStringList WindowRouter::routes()
{
    return { QString(addLinkRoute), QString(editLinkRoute), QString(settingsRoute) };
}

QString WindowRouter::urlText(const QString &route)
{
    return QStringLiteral(ORVEL_URL_SCHEME "://") + route;
}

WindowRouter::WindowRouter(QObject *parent)
    : QObject(parent)
{
}

bool WindowRouter::setHandler(const QString &route, QObject *context, std::function<void()> handler)
{
    if (!routes().contains(route) || !context || !handler)
        return false;
    // insert replaces any earlier handler for the same URL text.
    m_handlers.insert(urlText(route), Handler { context, std::move(handler) });
    return true;
}

bool WindowRouter::open(const QString &route)
{
    return openUrl(urlText(route));
}

bool WindowRouter::openUrl(const QString &urlText)
{
    const auto found = m_handlers.constFind(urlText);
    // A destroyed context leaves its entry in place, but the guarded pointer is null, so nothing
    // opens.
    if (found == m_handlers.constEnd() || !found->context)
        return false;

    QMetaObject::invokeMethod(found->context.data(), found->call, Qt::QueuedConnection);
    return true;
}
