#include "views/AlertPresenter.h"

#include "views/AlertKeyboard.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace {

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
