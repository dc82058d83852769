#pragma once

#include "views/AlertPresenter.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

// Records every alert instead of showing it; a test answers them as the user would, one by one or
// all at once. Only for tests that link the views, which declare AlertPresenter.
class RecordingAlertPresenter final : public AlertPresenter
{
public:
    struct Alert {
        QString source;
        QString title;
        QString text;
        QString reason;
        std::function<void()> onDismissed;
        // The window (or view) it was raised for.
        QPointer<QWidget> parent;
    };

    struct Question {
        QString title;
        QString text;
        QString actionText;
        std::function<void(bool)> onAnswer;
        QPointer<QWidget> parent;
        int id = 0;
    };

    void present(QWidget *parent, const QString &source, const QString &title, const QString &message,
        const QString &reason, std::function<void()> onDismissed) override
    {
        alerts.append({ source, title, message, reason, std::move(onDismissed), parent });
    }

    std::function<void()> ask(QWidget *parent, const QString &title, const QString &informativeText,
        const QString &actionText, std::function<void(bool)> onAnswer) override
    {
        const int id = ++m_lastQuestionId;
        questions.append({ title, informativeText, actionText, std::move(onAnswer), parent, id });
        // Taken away: declined, as Cancel would.
        return [this, id] {
            for (qsizetype i = 0; i < questions.size(); ++i) {
                if (questions.at(i).id == id) {
                    const Question question = questions.takeAt(i);
                    ++withdrawn;
                    if (question.onAnswer)
                        question.onAnswer(false);
                    return;
                }
            }
        };
    }

    // Answers the oldest question still open, as the user would.
    void answer(bool accept)
    {
        const Question question = questions.takeFirst();
        if (question.onAnswer)
            question.onAnswer(accept);
    }

    QStringList titles() const
    {
        QStringList result;
        for (const Alert &alert : alerts)
            result.append(alert.title);
        return result;
    }

    // Dismisses the alert at index, as its default button does.
    void dismiss(qsizetype index)
    {
        const Alert alert = alerts.takeAt(index);
        if (alert.onDismissed)
            alert.onDismissed();
    }

    void dismissAll()
    {
        const QList<Alert> shown = std::exchange(alerts, {});
        for (const Alert &alert : shown) {
            if (alert.onDismissed)
                alert.onDismissed();
        }
    }

    QList<Alert> alerts;
    QList<Question> questions;
    // Questions taken away unanswered.
    int withdrawn = 0;

private:
    int m_lastQuestionId = 0;
};
