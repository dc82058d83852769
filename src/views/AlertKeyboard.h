#pragma once

#include <QObject>
#include <QPointer>

#include <utility>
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
// - Any other alert takes the keyboard (at the first start, nothing else is typed in); taken from
//   another window of the program, it gives the keyboard back to that window once answered.
// - A window that becomes active while an alert stands on it gives the alert the keyboard, so
//   that Return, Space and Escape answer it.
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
    using Pairs = std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>>;

    AlertKeyboard();

    // The window paired with alert, or null. A window closed meanwhile takes no keys any more.
    static QWidget *find(Pairs &pairs, const QWidget *alert);
    // The same, no longer paired.
    static QWidget *take(Pairs &pairs, const QWidget *alert);
    static void handBack(QWidget *window);

    // Alerts that came up while the user worked in another window, with that window, until the
    // keyboard has gone back to it.
    Pairs m_keptFrom;
    // Alerts that took the keyboard from another window, with that window.
    Pairs m_handBackTo;
};

// The window-modal window standing on window (an alert, a sheet), or null.
QWidget *standingAlert(const QWidget *window);

// Gives alert the keyboard for a window that comes up by itself while alert stands on it or on
// the window it belongs to (the settings at the first start), and gives that window the keyboard
// once alert has been answered.
void handKeyboardToAlert(QWidget *alert, QWidget *window);
