#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <vector>

class QDialog;
class QWidget;

// Where the keyboard goes while alerts stand. An alert is window-modal: Qt blocks its own window
// alone (the secondary windows are no children of the main window, neither as widgets nor as
// transient parents: see SceneWindow). Qt's X11 backend activates every window-modal window as it
// is mapped, whatever window the user types in, and the window manager follows; and a click on
// the blocked window focuses that window, which takes no keys. So:
// - An alert that comes up while the user works in another window of the program (has typed or
//   clicked in it since it came on screen) leaves the keyboard there: activated all the same, it
//   hands the keyboard straight back, and the keys that reach it meanwhile go on to that window.
//   That lasts a moment only: a window manager that refuses the hand-back leaves the alert with
//   the keyboard, which it then keeps, and the user answers it as any other.
// - Any other alert takes the keyboard (at the first start, nothing else is typed in); taken from
//   another window of the program, it gives the keyboard back to that window once answered. The
//   window it is taken from is the one the keyboard is on its way to: a window the program has
//   just brought up (the settings at the first start) that the window system has not activated
//   yet, else the active one.
// - A window that becomes active while an alert stands on it gives the alert the keyboard, so
//   that Return, Space and Escape answer it.
//
// One application-wide event filter, installed by the first instance(). GUI thread only.
class AlertKeyboard final : public QObject
{
public:
    static AlertKeyboard &instance();

    // Opens box, window-modal on its parent's window, with the keyboard where it belongs.
    void open(QDialog *box);

    // window takes the keyboard once alert has been answered (has left the screen).
    void handBackAfter(QWidget *alert, QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // An alert and another window of the program.
    struct Pair {
        QPointer<QWidget> alert;
        QPointer<QWidget> window;
        // Since the alert first had the keyboard; invalid until then.
        QElapsedTimer activeFor = {};
    };
    using Pairs = std::vector<Pair>;

    AlertKeyboard();

    // The window that has the keyboard, or is about to have it; null when no window of the
    // program has.
    QWidget *keyboardWindow() const;
    // The keys that reach a kept alert go on to its window: typed on as it came up, they belong
    // there. False once the hand-back has had its moment.
    bool forwardsKeys(Pair &kept);
    // The kept alert has the keyboard for good: its window takes it once the alert is answered.
    void keepKeyboard(const QWidget *alert);
    // The user typed or clicked in window.
    void workedIn(QWidget *window);

    // The pair of alert, or null. A window closed meanwhile takes no keys any more.
    static Pair *find(Pairs &pairs, const QWidget *alert);
    // The window paired with alert, or null, no longer paired.
    static QWidget *take(Pairs &pairs, const QWidget *alert);
    static void handBack(QWidget *window);

    // Alerts that came up while the user worked in another window, with that window, until the
    // keyboard has gone back to it.
    Pairs m_keptFrom;
    // Alerts that took the keyboard from another window, with that window.
    Pairs m_handBackTo;
    // The last window the program brought up, until it has had the keyboard once.
    QPointer<QWidget> m_comingUp;
};

// The window-modal window standing on window (an alert, a sheet), or null.
QWidget *standingAlert(const QWidget *window);

// Gives alert the keyboard for a window that comes up by itself while alert stands on it or on
// the window it belongs to (the settings at the first start), and gives that window the keyboard
// once alert has been answered.
void handKeyboardToAlert(QWidget *alert, QWidget *window);
