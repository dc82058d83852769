#include "views/AlertKeyboard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

constexpr const char *workedInProperty = "orvelUserWorkedIn";

}

AlertKeyboard &AlertKeyboard::instance()
{
    static AlertKeyboard keyboard;
    return keyboard;
}

AlertKeyboard::AlertKeyboard()
{
    qApp->installEventFilter(this);
    // The alert has handed the keyboard back once anything else has it: from then on it takes
    // the keyboard when the user goes to it.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        std::erase_if(m_keptFrom, [focus](const auto &kept) {
            return !kept.first || !kept.second || (focus && focus != kept.first->windowHandle());
        });
    });
}

void AlertKeyboard::open(QDialog *box)
{
    QWidget *own = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    QWidget *active = QApplication::activeWindow();
    if (active && active != own && active != box) {
        if (active->property(workedInProperty).toBool()) {
            // The window manager hears that it should not focus the box; Qt asks it to all the same.
            box->setAttribute(Qt::WA_ShowWithoutActivating);
            m_keptFrom.push_back({ box, active });
        } else {
            handBackAfter(box, active);
        }
    }
    box->open();
}

void AlertKeyboard::handBackAfter(QWidget *alert, QWidget *window)
{
    if (window && window != alert)
        m_handBackTo.push_back({ alert, window });
}

bool AlertKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    // Only these events matter here. Most objects they reach are widgets; QtWebEngine's own are
    // built without type information, which a checked cast or call needs: a widget is told by its
    // flag before anything else is asked of it.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::WindowActivate:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);

    switch (event->type()) {
    case QEvent::Show:
        // Come on screen (again): nothing typed in it yet.
        if (widget->isWindow() && !event->spontaneous())
            widget->setProperty(workedInProperty, false);
        break;
    case QEvent::Hide:
        if (widget->isWindow() && !event->spontaneous()) {
            take(m_keptFrom, widget);
            QWidget *window = take(m_handBackTo, widget);
            // Otherwise an alert that has, or is about to have, the keyboard leaves it to its own
            // window, which a window manager does not always do when another window closes
            // just before (a save that takes the quit question away closes its form).
            if (!window && widget->windowModality() != Qt::NonModal && widget->parentWidget()
                && QGuiApplication::applicationState() == Qt::ApplicationActive) {
                const QWidget *active = QApplication::activeWindow();
                if (!active || active == widget || !active->isVisible())
                    window = widget->parentWidget()->window();
            }
            if (window)
                handBack(window);
        }
        break;
    case QEvent::MouseButtonPress:
        if (take(m_keptFrom, widget->window()))
            break; // the user chose the alert
        widget->window()->setProperty(workedInProperty, true);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        if (QWidget *window = find(m_keptFrom, widget->window())) {
            // Typed on as the alert came up: the keys belong to the window typed in.
            QWidget *target = window->focusWidget() ? window->focusWidget() : window;
            QCoreApplication::sendEvent(target, event);
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            widget->window()->setProperty(workedInProperty, true);
        break;
    case QEvent::WindowActivate:
        if (widget->isWindow()) {
            if (QWidget *window = find(m_keptFrom, widget)) {
                // The window system gave it the keyboard as it came up: given back.
                window->activateWindow();
            } else if (QWidget *alert = standingAlert(widget); alert && !find(m_keptFrom, alert)) {
                // The user went to the window the alert blocks.
                alert->raise();
                alert->activateWindow();
            }
        }
        break;
    default:
        break;
    }
    return false;
}

QWidget *AlertKeyboard::find(Pairs &pairs, const QWidget *alert)
{
    std::erase_if(pairs, [](const auto &pair) { return !pair.first || !pair.second || !pair.second->isVisible(); });
    const auto found
        = std::find_if(pairs.begin(), pairs.end(), [alert](const auto &pair) { return pair.first == alert; });
    return found != pairs.end() ? found->second.data() : nullptr;
}

QWidget *AlertKeyboard::take(Pairs &pairs, const QWidget *alert)
{
    QWidget *window = find(pairs, alert);
    std::erase_if(pairs, [alert](const auto &pair) { return pair.first == alert; });
    return window;
}

void AlertKeyboard::handBack(QWidget *window)
{
    if (!window->isVisible() || window->isMinimized() || standingAlert(window))
        return;
    window->raise();
    window->activateWindow();
}

QWidget *standingAlert(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal)
            return child;
    }
    return nullptr;
}

void handKeyboardToAlert(QWidget *alert, QWidget *window)
{
    alert->raise();
    alert->activateWindow();
    AlertKeyboard::instance().handBackAfter(alert, window);
}
