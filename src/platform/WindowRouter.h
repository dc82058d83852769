#pragma once

#include <QHash>
#include <QLatin1String>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

// Opens the add-link, edit-link and settings windows by route, within the process. The navigation
// state asks for a route; the window that registered for it shows itself.
//
// A route travels as the application's own URL text ("<scheme>://addLink") and is matched on that
// raw text, case-sensitively. It is never parsed into a QUrl: that would lower-case the host and
// so turn "addLink" into "addlink".
class WindowRouter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowRouter)

public:
    static constexpr QLatin1String addLinkRoute { "addLink" };
    static constexpr QLatin1String editLinkRoute { "editLink" };
    static constexpr QLatin1String settingsRoute { "settings" };

    // The routes a window can register for: exactly the three above.
    static QStringList routes();

    // The application's own URL text for a route.
    static QString urlText(const QString &route);

    explicit WindowRouter(QObject *parent = nullptr);

    // Makes handler the one that opens the route's window, replacing an earlier one. It is called
    // only while context lives. Returns false, registering nothing, for an unknown route.
    bool setHandler(const QString &route, QObject *context, std::function<void()> handler);

    // Opens the window of the route. Returns false and does nothing when the route is unknown or no
    // living window handles it. The handler runs from the event loop, not within this call, as a
    // window opened through the desktop would: the caller (a property setter) never re-enters itself.
    bool open(const QString &route);

    // The same for a whole URL text, as the desktop hands it to the application.
    bool openUrl(const QString &urlText);

private:
    struct Handler {
        QPointer<QObject> context;
        std::function<void()> call;
    };
    QHash<QString, Handler> m_handlers; // by URL text
};
