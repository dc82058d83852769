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

    // A warning headed by title with message below it and, when not empty, the reason below that
    // (why it failed, as far as is known), one default button. parent (may be null) is the window
    // it belongs to. source names what raised it ("list", "tags", ...): a newer alert of the same
    // source for the same window stands in for the older one, which the user need not read any
    // more; an alert of another source never hides one on screen: with the same title and message
    // for the same window it joins that one, which then shows both reasons.
    virtual void present(QWidget *parent, const QString &source, const QString &title, const QString &message,
        const QString &reason, std::function<void()> onDismissed)
        = 0;

    // A question before something that cannot be undone: title as its message, informativeText
    // below, a button named actionText and Cancel, the default. onAnswer(true) runs once the user
    // has chosen the action, onAnswer(false) once they have declined (Cancel, Escape, closing).
    // Window-modal on parent's window, without a nested event loop. Answers a function that takes
    // the question away once it has no point any more: declined, as if the user had chosen Cancel
    // (nothing once it has been answered).
    virtual std::function<void()> ask(QWidget *parent, const QString &title, const QString &informativeText,
        const QString &actionText, std::function<void(bool)> onAnswer);
};

// QMessageBox::open(): window-modal, no nested event loop, so coroutines keep resuming while the
// alert is up. It comes up above its own window; it takes the keyboard unless the user works in
// another window of the program (see AlertKeyboard). The title is the box's text; the message and the
// reason are its informative text, in two paragraphs, so the reason is read at a glance. At most one alert of the
// program stands at a time: a newer one of the same source for the same window takes its place (both are dismissed
// together); one of another source with the same title and message for the same window joins it, its reason in a line
// of its own unless the alert shows it already; any other waits its turn. The alert is wide enough to show its whole
// title.
class MessageBoxAlertPresenter final : public AlertPresenter
{
public:
    // Starts watching which windows the user types and clicks in, so that an alert can leave the
    // keyboard where the user works.
    MessageBoxAlertPresenter();

    void present(QWidget *parent, const QString &source, const QString &title, const QString &message,
        const QString &reason, std::function<void()> onDismissed) override;
};

// A process-wide MessageBoxAlertPresenter for views that were given none; it has no state.
AlertPresenter &defaultAlertPresenter();

// A reason followed by a sentence of the alert's own, as one text: the reason ends in a full stop
// before the sentence begins. A reason comes from anywhere (the disk, Qt, a server) and may or may
// not end in one; an empty reason leaves the sentence alone.
QString reasonThenSentence(const QString &reason, const QString &sentence);

// The window of a program that cannot start: a critical message box of its own on screen, title
// above the reason, one button. onDismissed runs once the user has dismissed it (the caller ends
// the program then). Answers the box, which deletes itself when dismissed.
QWidget *presentStartupFailure(const QString &title, const QString &reason, std::function<void()> onDismissed);
