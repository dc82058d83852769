/*
 * Stands in for AlertPresenter in tests: present() only appends the title, text and dismissal
 * callback to alerts, titles() lists the titles in arrival order, and dismissAll() answers every
 * recorded alert as the user would.
 */
#pragma once

#include "AlertPresenter.h"

#include <QList>
#include <QString>

#include <functional>

// Records every alert instead of showing it; dismissAll() answers them as the user would.
class RecordingAlertPresenter final : public AlertPresenter
{
public:
    struct Alert {
        QString title;
        QString text;
        std::function<void()> onDismissed;
    };

    void present(QWidget *, const QString &title, const QString &informativeText,
                 std::function<void()> onDismissed) override
    {
        alerts.append({title, informativeText, std::move(onDismissed)});
    }

    QStringList titles() const
    {
        QStringList result;
        for (const Alert &alert : alerts)
            result.append(alert.title);
        return result;
    }

    void dismissAll()
    {
        // The list is emptied before any callback runs, so an alert presented from inside a
        // callback waits for the next round instead of being answered in this one.
        const QList<Alert> shown = std::exchange(alerts, {});
        for (const Alert &alert : shown) {
            if (alert.onDismissed)
                alert.onDismissed();
        }
    }

    QList<Alert> alerts;
};
