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
                         const QString &detailedText, std::function<void()> onDismissed) = 0;
};

// QMessageBox::open(): window-modal, no nested event loop, so coroutines keep resuming while the
// alert is up.
class MessageBoxAlertPresenter final : public AlertPresenter
{
public:
    void present(QWidget *parent, const QString &title, const QString &informativeText,
                 const QString &detailedText, std::function<void()> onDismissed) override;
};

// A process-wide MessageBoxAlertPresenter for views that were given none; it has no state.
AlertPresenter &defaultAlertPresenter();
