#pragma once

#include <QString>

#include <optional>

class WindowRouter;

// The routes of the application's secondary windows. A route is matched on its exact text.
class WindowRoutes
{
public:
    enum class Case {
        addLink, // "addLink": the add-link window
        editLink, // "editLink": the edit window
        settings, // "settings": the settings window
    };

    static WindowRoutes addLink() { return WindowRoutes(Case::addLink); }
    static WindowRoutes editLink() { return WindowRoutes(Case::editLink); }
    static WindowRoutes settings() { return WindowRoutes(Case::settings); }

    // The route whose raw value is exactly text, letter case included; absent otherwise.
    static std::optional<WindowRoutes> fromRawValue(const QString &text);
    QString rawValue() const;

    Case kind() const { return m_case; }

    // Asks router to open the route's window; a missing router or a route that no window handles
    // leaves no trace.
    void open(WindowRouter *router) const;

    bool operator==(const WindowRoutes &other) const = default;

private:
    explicit WindowRoutes(Case routeCase)
        : m_case(routeCase)
    {
    }

    Case m_case;
};

// The hash of the raw value text.
size_t qHash(const WindowRoutes &route, size_t seed = 0);
