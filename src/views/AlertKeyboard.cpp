#include "views/AlertKeyboard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

constexpr const char *workedInProperty = "orvelUserWorkedIn";

// How long the keys that reach an alert kept from the user's window go on to that window. A
// window manager hands the keyboard back within a few milliseconds; one that has not by then
// will not, and the alert, which looks focused, must answer the keys.
constexpr qint64 forwardMilliseconds = 1000;

// A window of the program's own that the window system gives the keyboard as it comes up: no
// menu, tooltip or completion list, no alert.
bool takesKeyboardWhenShown(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && window->windowModality() == Qt::NonModal
        && !window->testAttribute(Qt::WA_ShowWithoutActivating)
        && !window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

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
        std::erase_if(m_keptFrom, [focus](const Pair &kept) {
            return !kept.alert || !kept.window || (focus && focus != kept.alert->windowHandle());
        });
    });
}

void AlertKeyboard::open(QDialog *box)
{
    QWidget *own = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    QWidget *keyboard = keyboardWindow();
    if (keyboard && keyboard != own && keyboard != box) {
        if (keyboard->property(workedInProperty).toBool()) {
            // The window manager hears that it should not focus the box; Qt asks it to all the same.
            box->setAttribute(Qt::WA_ShowWithoutActivating);
            m_keptFrom.push_back({ box, keyboard });
        } else {
            handBackAfter(box, keyboard);
        }
    }
    box->open();
}

void AlertKeyboard::handBackAfter(QWidget *alert, QWidget *window)
{
    if (!window || window == alert)
        return;
    // The window that came up last is the one waiting for the keyboard.
    take(m_handBackTo, alert);
    m_handBackTo.push_back({ alert, window });
}

bool AlertKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    // Only these events matter here. Most objects they reach are widgets; QtWebEngine's own are
    // built without type information, which the checks of a sanitized build need for any call on
    // them, isWidgetType() included: Qt's meta-object tells a widget before anything is asked.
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
    QObject *object = QWidget::staticMetaObject.cast(watched);
    if (!object)
        return false;
    auto *widget = static_cast<QWidget *>(object);

    switch (event->type()) {
    case QEvent::Show:
        if (widget->isWindow() && !event->spontaneous()) {
            // Come on screen (again): nothing typed in it yet.
            widget->setProperty(workedInProperty, false);
            if (takesKeyboardWhenShown(widget))
                m_comingUp = widget;
        }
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
        workedIn(widget->window());
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        if (Pair *kept = find(m_keptFrom, widget->window())) {
            if (forwardsKeys(*kept)) {
                // Typed on as the alert came up: the keys belong to the window typed in.
                QWidget *window = kept->window;
                QWidget *target = window->focusWidget() ? window->focusWidget() : window;
                QCoreApplication::sendEvent(target, event);
                return true;
            }
            // The window manager kept the keyboard on the alert: it is the user's to answer, and
            // the window typed in has the keyboard again after.
            keepKeyboard(widget->window());
        }
        if (event->type() == QEvent::KeyPress)
            workedIn(widget->window());
        break;
    case QEvent::WindowActivate:
        if (widget->isWindow()) {
            if (widget == m_comingUp)
                m_comingUp = nullptr;
            if (Pair *kept = find(m_keptFrom, widget)) {
                if (forwardsKeys(*kept)) {
                    // The window system gave it the keyboard as it came up: given back.
                    kept->window->activateWindow();
                } else {
                    keepKeyboard(widget);
                }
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

QWidget *AlertKeyboard::keyboardWindow() const
{
    // The window system activates a window some time after the program has shown it: until then
    // another window, or none, is the active one.
    if (m_comingUp && m_comingUp->isVisible() && !m_comingUp->isMinimized())
        return m_comingUp;
    return QApplication::activeWindow();
}

bool AlertKeyboard::forwardsKeys(Pair &kept)
{
    if (!kept.activeFor.isValid())
        kept.activeFor.start();
    return kept.activeFor.elapsed() < forwardMilliseconds;
}

void AlertKeyboard::keepKeyboard(const QWidget *alert)
{
    Pair *kept = find(m_keptFrom, alert);
    if (!kept)
        return;
    Pair pair { kept->alert, kept->window };
    take(m_keptFrom, alert);
    m_handBackTo.push_back(std::move(pair));
}

void AlertKeyboard::workedIn(QWidget *window)
{
    window->setProperty(workedInProperty, true);
    // The user works there: a window that came up meanwhile and is still without the keyboard
    // is not where the keys go.
    if (m_comingUp != window)
        m_comingUp = nullptr;
}

AlertKeyboard::Pair *AlertKeyboard::find(Pairs &pairs, const QWidget *alert)
{
    // A window closed meanwhile takes no keys any more.
    std::erase_if(pairs, [](const Pair &pair) { return !pair.alert || !pair.window || !pair.window->isVisible(); });
    const auto found
        = std::find_if(pairs.begin(), pairs.end(), [alert](const Pair &pair) { return pair.alert == alert; });
    return found != pairs.end() ? &*found : nullptr;
}

QWidget *AlertKeyboard::take(Pairs &pairs, const QWidget *alert)
{
    const Pair *found = find(pairs, alert);
    QWidget *window = found ? found->window.data() : nullptr;
    std::erase_if(pairs, [alert](const Pair &pair) { return pair.alert == alert; });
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
