#include "views/AlertPresenter.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace {

// Where the keyboard goes while alerts stand. An alert is window-modal: Qt blocks its own window
// alone (the secondary windows are no children of the main window, neither as widgets nor as
// transient parents: see SceneWindow). Qt's X11 backend activates every window-modal window as it
// is mapped, whatever window the user types in, and the window manager follows; and a click on
// the blocked window focuses that window, which takes no keys. So:
// - An alert that comes up while the user works in another window of the program (has typed or
//   clicked in it since it came on screen) leaves the keyboard there: activated all the same, it
//   hands the keyboard straight back, and the keys that reach it meanwhile go on to that window.
// - Any other alert takes the keyboard (at the first start, nothing else is typed in); taken from
//   another window of the program, it gives the keyboard back to that window once answered.
// - A window that becomes active while an alert stands on it gives the alert the keyboard, so
//   that Return, Space and Escape answer it.
class AlertKeyboard final : public QObject
{
public:
    static AlertKeyboard &instance()
    {
        static AlertKeyboard keyboard;
        return keyboard;
    }

    // Opens box, window-modal on its parent's window, with the keyboard where it belongs.
    void open(QDialog *box)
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

    // window takes the keyboard once alert has been answered (has left the screen).
    void handBackAfter(QWidget *alert, QWidget *window)
    {
        if (window && window != alert)
            m_handBackTo.push_back({ alert, window });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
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

private:
    // An alert and another window of the program.
    using Pairs = std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>>;

    AlertKeyboard()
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

    // The window paired with alert, or null. A window closed meanwhile takes no keys any more.
    static QWidget *find(Pairs &pairs, const QWidget *alert)
    {
        std::erase_if(pairs, [](const auto &pair) { return !pair.first || !pair.second || !pair.second->isVisible(); });
        const auto found
            = std::find_if(pairs.begin(), pairs.end(), [alert](const auto &pair) { return pair.first == alert; });
        return found != pairs.end() ? found->second.data() : nullptr;
    }

    // The same, no longer paired.
    static QWidget *take(Pairs &pairs, const QWidget *alert)
    {
        QWidget *window = find(pairs, alert);
        std::erase_if(pairs, [alert](const auto &pair) { return pair.first == alert; });
        return window;
    }

    static void handBack(QWidget *window)
    {
        if (!window->isVisible() || window->isMinimized() || standingAlert(window))
            return;
        window->raise();
        window->activateWindow();
    }

    static constexpr const char *workedInProperty = "orvelUserWorkedIn";

    // Alerts that came up while the user worked in another window, with that window, until the
    // keyboard has gone back to it.
    Pairs m_keptFrom;
    // Alerts that took the keyboard from another window, with that window.
    Pairs m_handBackTo;
};

// The alerts of the whole program, so that at most one stands at a time. A new alert of the
// standing alert's source for its window takes its place and is dismissed with it; one of another
// source for its window with the same title and message (two loads failing at one refresh) joins
// it, its reason shown beside the other's. Any other waits until the standing one is dismissed,
// merged in the same way with one waiting.
class AlertLine final
{
public:
    static AlertLine &instance()
    {
        static AlertLine line;
        return line;
    }

    void present(QWidget *parent, const QString &source, const QString &title, const QString &message,
        const QString &reason, std::function<void()> onDismissed)
    {
        // Alerts belong to windows: two views of one window share its alerts.
        QWidget *window = parent ? parent->window() : nullptr;
        Alert alert { window, window != nullptr, source, title, message, { { source, reason } }, {} };
        if (onDismissed)
            alert.onDismissed.push_back(std::move(onDismissed));
        if (!m_box) {
            show(std::move(alert));
            return;
        }
        if (mergeable(m_standing, alert)) {
            merge(m_standing, std::move(alert));
            fill(m_box, m_standing);
            return;
        }
        for (Alert &waiting : m_waiting) {
            if (mergeable(waiting, alert)) {
                merge(waiting, std::move(alert));
                return;
            }
        }
        m_waiting.push_back(std::move(alert));
    }

private:
    struct Alert {
        QPointer<QWidget> parent;
        bool hasParent = false;
        QString source;
        QString title;
        QString message;
        // The reason of every source merged in, in the order they came.
        QList<std::pair<QString, QString>> reasons;
        std::vector<std::function<void()>> onDismissed;
    };

    // One source for one window: the newer alert says all the older one would. Or the same title
    // and message for one window: shown one after the other, the second would look as if the
    // first had not been dismissed.
    static bool mergeable(const Alert &into, const Alert &alert)
    {
        if (into.hasParent != alert.hasParent || into.parent != alert.parent)
            return false;
        return into.source == alert.source || (into.title == alert.title && into.message == alert.message);
    }

    // The newer texts are shown; every alert merged is dismissed once the user dismisses it.
    static void merge(Alert &into, Alert &&alert)
    {
        into.title = alert.title;
        into.message = alert.message;
        for (std::pair<QString, QString> &sourceReason : alert.reasons) {
            const auto same
                = [&](const std::pair<QString, QString> &known) { return known.first == sourceReason.first; };
            const auto known = std::find_if(into.reasons.begin(), into.reasons.end(), same);
            if (known != into.reasons.end())
                known->second = std::move(sourceReason.second);
            else
                into.reasons.append(std::move(sourceReason));
        }
        for (std::function<void()> &callback : alert.onDismissed)
            into.onDismissed.push_back(std::move(callback));
    }

    void show(Alert alert)
    {
        m_standing = std::move(alert);
        auto *box = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok, m_standing.parent);
        // Titles and messages can come from a server or a page: shown as written, never as rich text.
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Return and Space press it: it takes the keyboard when the box comes up.
        box->setDefaultButton(QMessageBox::Ok);
        m_box = box;
        fill(box, m_standing);
        QObject::connect(box, &QDialog::finished, box, [this] { dismissed(); });
        // Closed along with its window without an answer: the line moves on all the same.
        QObject::connect(box, &QObject::destroyed, qApp, [this] { dismissed(); });
        AlertKeyboard::instance().open(box);
    }

    static void fill(QMessageBox *box, const Alert &alert)
    {
        // Wide enough for the whole title in the title bar (desktops draw it bold), beside the
        // window's icon and three buttons, each about twice the text's height square. The box's
        // own allowance of 50 pixels leaves room for neither, and the desktop elides the title.
        // The box sizes itself to its layout (which it rebuilds at will): the text's label, which
        // it keeps, asks for the room.
        QFont titleFont = box->font();
        titleFont.setBold(true);
        const QFontMetrics metrics(titleFont);
        int width = metrics.horizontalAdvance(alert.title) + 8 * metrics.height();
        if (const QScreen *screen = box->screen())
            width = std::min(width, screen->availableGeometry().width() * 9 / 10);
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            const QLabel *icon = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
            const int beside = (icon ? icon->sizeHint().width() : 0) + 4 * metrics.height();
            label->setMinimumWidth(std::max(0, width - beside));
        }
        box->setWindowTitle(alert.title);
        box->setText(alert.title);
        // Two loads failing for one cause give one reason.
        QStringList reasons;
        for (const auto &[source, reason] : alert.reasons) {
            if (!reason.isEmpty() && !reasons.contains(reason))
                reasons.append(reason);
        }
        QStringList paragraphs;
        for (const QString &paragraph : { alert.message, reasons.join(QLatin1Char('\n')) }) {
            if (!paragraph.isEmpty())
                paragraphs.append(paragraph);
        }
        box->setInformativeText(paragraphs.join(QStringLiteral("\n\n")));
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }

    void dismissed()
    {
        if (!m_box && m_standing.onDismissed.empty() && m_waiting.empty())
            return;
        if (m_box) {
            m_box->disconnect();
            m_box->deleteLater();
            m_box = nullptr;
        }
        const std::vector<std::function<void()>> callbacks = std::exchange(m_standing.onDismissed, {});
        for (const std::function<void()> &callback : callbacks) {
            if (callback)
                callback();
        }
        // A callback may have raised a new alert already.
        while (!m_box && !m_waiting.empty()) {
            Alert next = std::move(m_waiting.front());
            m_waiting.pop_front();
            if (next.hasParent && !next.parent) {
                // Its window is gone: nobody is left to read it.
                for (const std::function<void()> &callback : next.onDismissed) {
                    if (callback)
                        callback();
                }
                continue;
            }
            show(std::move(next));
        }
    }

    QPointer<QMessageBox> m_box;
    Alert m_standing;
    std::deque<Alert> m_waiting;
};

}

void MessageBoxAlertPresenter::present(QWidget *parent, const QString &source, const QString &title,
    const QString &message, const QString &reason, std::function<void()> onDismissed)
{
    AlertLine::instance().present(parent, source, title, message, reason, std::move(onDismissed));
}

std::function<void()> AlertPresenter::ask(QWidget *parent, const QString &title, const QString &informativeText,
    const QString &actionText, std::function<void(bool)> onAnswer)
{
    auto *box
        = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Cancel, parent ? parent->window() : nullptr);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informativeText);
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton *action = box->addButton(actionText, QMessageBox::DestructiveRole);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [box, action, onAnswer = std::move(onAnswer)](int) {
        if (onAnswer)
            onAnswer(box->clickedButton() == action);
    });
    AlertKeyboard::instance().open(box);
    return [box = QPointer(box)] {
        if (box && box->isVisible())
            box->reject();
    };
}

MessageBoxAlertPresenter::MessageBoxAlertPresenter()
{
    AlertKeyboard::instance();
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

AlertPresenter &defaultAlertPresenter()
{
    static MessageBoxAlertPresenter presenter;
    return presenter;
}

QString reasonThenSentence(const QString &reason, const QString &sentence)
{
    const QString head = reason.trimmed();
    if (head.isEmpty())
        return sentence;
    // A sentence may end inside closing quotes or brackets: 'It said "no."'
    qsizetype end = head.size();
    while (end > 0 && QStringView(u"\"')]\u00BB\u201D\u2019").contains(head.at(end - 1)))
        --end;
    const bool ended = end > 0 && QStringView(u".!?\u2026").contains(head.at(end - 1));
    return head + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + sentence;
}

QWidget *presentStartupFailure(const QString &title, const QString &reason, std::function<void()> onDismissed)
{
    auto *box = new QMessageBox(QMessageBox::Critical, title, title, QMessageBox::Ok);
    // The reason holds paths and SQLite's words: shown as written.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(reason);
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [onDismissed = std::move(onDismissed)](int) {
        if (onDismissed)
            onDismissed();
    });
    box->open();
    return box;
}
