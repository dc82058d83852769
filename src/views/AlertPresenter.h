#pragma once

#include <QString>

#include <functional>

class QWidget;

// Shows an alert without blocking: present() returns at once and onDismissed runs once the user
// has dismissed it. Views take one of these so that tests can see and answer alerts.
class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;

    // A warning with title as its message and informativeText below it, one default button;
    // detailedText, when not empty, behind a button that shows it. parent (may be null) is the
    // window it belongs to.
    virtual void present(QWidget *parent, const QString &title, const QString &informativeText,
        const QString &detailedText, std::function<void()> onDismissed)
        = 0;

    // A question before something that cannot be undone: title as its message, informativeText
    // below, a button named actionText and Cancel, the default. onAnswer(true) runs once the user
    // has chosen the action, onAnswer(false) once they have declined (Cancel, Escape, closing).
    // Window-modal on parent's window, without a nested event loop.
    virtual void ask(QWidget *parent, const QString &title, const QString &informativeText, const QString &actionText,
        std::function<void(bool)> onAnswer);
};

// QMessageBox::open(): window-modal, no nested event loop, so coroutines keep resuming while the
// alert is up. At most one alert of the program stands at a time: a newer one for the same window
// takes its place (both are dismissed together), one for another window waits its turn. The
// alert is wide enough to show its whole title.
class MessageBoxAlertPresenter final : public AlertPresenter
{
public:
    void present(QWidget *parent, const QString &title, const QString &informativeText, const QString &detailedText,
        std::function<void()> onDismissed) override;
};

// A process-wide MessageBoxAlertPresenter for views that were given none; it has no state.
AlertPresenter &defaultAlertPresenter();

// The window of a program that cannot start: a critical message box of its own on screen, title
// above the reason, one button. onDismissed runs once the user has dismissed it (the caller ends
// the program then). Answers the box, which deletes itself when dismissed.
QWidget *presentStartupFailure(const QString &title, const QString &reason, std::function<void()> onDismissed);
