/*
 * Drives MessageBoxAlertPresenter against real QMessageBox windows and checks what the user sees
 * and when callbacks fire. Each test presents alerts keyed by a parent widget and a source string,
 * finds the visible boxes through shownBoxes(), answers them by button or key, and counts
 * dismissals. Together the tests pin down one line of alerts, shared even with
 * defaultAlertPresenter(). Only one box shows at a time, and a newer alert from the same window
 * and source replaces the standing one. List and tags failures with one title merge into one box,
 * and a queued alert of a destroyed window is dropped. ask() and the free function
 * reasonThenSentence() are checked on their own.
 */
#include "TestMain.h"
#include "views/AlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

class TestAlertPresenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a message, a reason and the expected informative text. When both are present
    // they are joined by one blank line, and when one side is empty the other stands alone with no
    // separator.
    void showsTheReasonUnderTheMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        QTest::newRow("message and reason")
            << QStringLiteral("Please try again.")
            << QStringLiteral("The server refused the API token. Check the token in the settings.")
            << QStringLiteral(
                   "Please try again.\n\nThe server refused the API token. Check the token in the settings.");
        QTest::newRow("no reason known") << QStringLiteral("Please try again.") << QString()
                                         << QStringLiteral("Please try again.");
        QTest::newRow("reason alone") << QString() << QStringLiteral("gone") << QStringLiteral("gone");
        // An error text from a server may hold markup; the alert shows it as written.
        QTest::newRow("markup") << QStringLiteral("<img src=x>gone") << QStringLiteral("<i>401</i>")
                                << QStringLiteral("<img src=x>gone\n\n<i>401</i>");
    }

    // The reason is read at a glance, in the box's visible text, not behind a button.
    void showsTheReasonUnderTheMessage()
    {
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        QWidget parent;
        bool dismissed = false;
        MessageBoxAlertPresenter presenter;
        // The title goes in as markup, and the checks below expect it back verbatim and shown as
        // plain text. The parent is never shown, yet the box must be visible, since a message box
        // is a window of its own.
        presenter.present(&parent, QStringLiteral("list"), QStringLiteral("<b>Networking Error</b>"), message, reason,
            [&dismissed] { dismissed = true; });

        auto *box = parent.findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("<b>Networking Error</b>"));
        QCOMPARE(box->informativeText(), shown);
        // No detailed text means no reason is tucked behind a details button.
        QVERIFY(box->detailedText().isEmpty());
        // Labels with no text or not visible are skipped, which must leave exactly the title and
        // the informative text. Each must be plain text so markup in a server's error shows as
        // characters instead of being rendered.
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        QStringList visibleTexts;
        for (const QLabel *label : labels) {
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            visibleTexts.append(label->text());
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(visibleTexts.size(), 2);
        QVERIFY(visibleTexts.contains(shown));

        box->button(QMessageBox::Ok)->click();
        // QTRY_VERIFY accepts the callback whether it runs during the click or later in the event
        // loop.
        QTRY_VERIFY(dismissed);
    }

    // Moving through rows offline raises one failure per row: one alert stands, with the newest
    // text, and dismissing it answers them all. Another source's alert for the same window, and
    // another window's alert, wait their turn.
    void oneAlertStandsAtATime()
    {
        QWidget window;
        window.show();
        QWidget other;
        other.show();
        MessageBoxAlertPresenter presenter;
        int dismissed = 0;
        int listDismissed = 0;
        int otherDismissed = 0;
        // This first alert, for window with source "page", is shown at once; the list alert and
        // the other window's alert queue behind it.
        presenter.present(&window, QStringLiteral("page"), QStringLiteral("Loading Error"), QStringLiteral("row 1"),
            QString(), [&dismissed] { ++dismissed; });
        presenter.present(&window, QStringLiteral("list"), QStringLiteral("Networking Error"),
            QStringLiteral("Please try again."), QStringLiteral("token"), [&listDismissed] { ++listDismissed; });
        presenter.present(&other, QStringLiteral("page"), QStringLiteral("Networking Error"),
            QStringLiteral("Please try again."), QString(), [&otherDismissed] { ++otherDismissed; });
        // Rows 2 and 3 share window and source with the standing alert, so they replace its text
        // instead of queueing. Their callbacks are kept and run when it is dismissed.
        for (int row = 2; row <= 3; ++row) {
            presenter.present(&window, QStringLiteral("page"), QStringLiteral("Loading Error"),
                QStringLiteral("row %1").arg(row), QString(), [&dismissed] { ++dismissed; });
        }
        // Through the program's default presenter as well: the line is the program's.
        defaultAlertPresenter().present(&window, QStringLiteral("page"), QStringLiteral("Loading Error"),
            QStringLiteral("row 4"), QString(), [&dismissed] { ++dismissed; });
        // A second list failure before the first was seen: one list alert, the newest.
        presenter.present(&window, QStringLiteral("list"), QStringLiteral("Networking Error"),
            QStringLiteral("Please try again."), QStringLiteral("address"), [&listDismissed] { ++listDismissed; });

        // After six presents there is one visible box: the window's page alert now carrying row 4.
        // This shows that the default presenter's alert joined the same line.
        QList<QMessageBox *> boxes = shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.constFirst()->parentWidget(), &window);
        QCOMPARE(boxes.constFirst()->informativeText(), QStringLiteral("row 4"));

        boxes.constFirst()->button(QMessageBox::Ok)->click();
        // These counts are checked straight after the click, so these callbacks run inside it.
        // Rows 1 to 4 give 4, while the waiting list alert is still unanswered.
        QCOMPARE(dismissed, 4);
        QCOMPARE(listDismissed, 0);
        // QTRY waits for the next queued box. The list alert was queued second, so it comes next,
        // holding only the newer reason "address".
        QTRY_COMPARE(shownBoxes().size(), 1);
        QMessageBox *next = shownBoxes().constFirst();
        QCOMPARE(next->parentWidget(), &window);
        QCOMPARE(next->informativeText(), QStringLiteral("Please try again.\n\naddress"));

        next->button(QMessageBox::Ok)->click();
        // One dismissal runs both list callbacks, the replaced one included.
        QCOMPARE(listDismissed, 2);
        QCOMPARE(otherDismissed, 0);
        QTRY_COMPARE(shownBoxes().size(), 1);
        next = shownBoxes().constFirst();
        QCOMPARE(next->parentWidget(), &other);
        QCOMPARE(next->text(), QStringLiteral("Networking Error"));

        // Escape answers the alert as OK does: the callback runs once and no box stays up.
        QTest::keyClick(next, Qt::Key_Escape);
        QTRY_COMPARE(otherDismissed, 1);
        QTRY_VERIFY(shownBoxes().isEmpty());

        // The line is free again.
        presenter.present(&window, QStringLiteral("page"), QStringLiteral("Loading Error"), QStringLiteral("again"),
            QString(), [&dismissed] { ++dismissed; });
        // With the line empty, a new alert shows without waiting, so no QTRY is needed here.
        QCOMPARE(shownBoxes().size(), 1);
        shownBoxes().constFirst()->button(QMessageBox::Ok)->click();
        QCOMPARE(dismissed, 5);
    }

    // Each row lists the boxes' texts in the order they appear, each as title, colon and
    // informative text. Equal reasons appear once. Different reasons from the list and tags
    // sources are joined by a single line break under one title. A different title for tags keeps
    // two separate boxes.
    void alertsSayingTheSameAreReadOnce_data()
    {
        QTest::addColumn<QString>("tagsTitle");
        QTest::addColumn<QString>("listReason");
        QTest::addColumn<QString>("tagsReason");
        QTest::addColumn<bool>("behindAnother"); // an alert of another kind stands first
        QTest::addColumn<QStringList>("shown"); // what the alerts say, one after the other

        const QString token = QStringLiteral("The server refused the API token.");
        const QString list = QStringLiteral("http://h/api/bookmarks/ could not be reached: Connection refused");
        const QString tags = QStringLiteral("http://h/api/tags/ could not be reached: Connection refused");
        // The merged alert begins with the title, then the shared message and the blank line that
        // comes before the reasons.
        const QString error = QStringLiteral("Networking Error: Please try again.\n\n");
        const QString download = QStringLiteral("Download Failed: row 1");
        QTest::newRow("one reason") << QStringLiteral("Networking Error") << token << token << false
                                    << QStringList { error + token };
        QTest::newRow("one cause at two addresses") << QStringLiteral("Networking Error") << list << tags << false
                                                    << QStringList { error + list + QLatin1Char('\n') + tags };
        // The merge still happens while both wait behind the download alert, giving two boxes
        // rather than three.
        QTest::newRow("waiting behind another alert")
            << QStringLiteral("Networking Error") << token << token << true << QStringList { download, error + token };
        QTest::newRow("another title") << QStringLiteral("Loading Error") << token << token << false
                                       << QStringList { error + token,
                                              QStringLiteral("Loading Error: Please try again.\n\n") + token };
    }

    // A list and a tag load failing at one refresh: the user reads and dismisses one alert, which
    // says why for both. Shown one after the other, the second would look as if the dismissal of the
    // first had been lost.
    void alertsSayingTheSameAreReadOnce()
    {
        QFETCH(QString, tagsTitle);
        QFETCH(QString, listReason);
        QFETCH(QString, tagsReason);
        QFETCH(bool, behindAnother);
        QFETCH(QStringList, shown);
        QWidget window;
        window.show();
        MessageBoxAlertPresenter presenter;
        int dismissed = 0;
        if (behindAnother) {
            presenter.present(&window, QStringLiteral("download"), QStringLiteral("Download Failed"),
                QStringLiteral("row 1"), QString(), [&dismissed] { ++dismissed; });
        }
        presenter.present(&window, QStringLiteral("list"), QStringLiteral("Networking Error"),
            QStringLiteral("Please try again."), listReason, [&dismissed] { ++dismissed; });
        presenter.present(&window, QStringLiteral("tags"), tagsTitle, QStringLiteral("Please try again."), tagsReason,
            [&dismissed] { ++dismissed; });

        QStringList seen;
        // Reads and answers whichever box is visible with Return. The size bound ends the loop one
        // box past the expected count, so an alert that keeps reappearing fails the comparison
        // instead of hanging the test.
        while (!shownBoxes().isEmpty() && seen.size() <= shown.size()) {
            QMessageBox *box = shownBoxes().constFirst();
            seen.append(box->text() + QStringLiteral(": ") + box->informativeText());
            QTest::keyClick(box, Qt::Key_Return);
        }
        QCOMPARE(seen, shown);
        // Every callback runs exactly once: two for the merged alert, plus one for the download
        // alert when it stood first.
        QCOMPARE(dismissed, behindAnother ? 3 : 2);
    }

    // A window whose alert waits goes away: its alert is not shown over nothing.
    void waitingAlertOfAGoneWindowIsDropped()
    {
        QWidget window;
        window.show();
        auto other = std::make_unique<QWidget>();
        other->show();
        MessageBoxAlertPresenter presenter;
        int otherDismissed = 0;
        presenter.present(
            &window, QStringLiteral("page"), QStringLiteral("Loading Error"), QStringLiteral("first"), QString(), {});
        presenter.present(other.get(), QStringLiteral("page"), QStringLiteral("Networking Error"), QString(), QString(),
            [&] { ++otherDismissed; });
        // The second window is destroyed while its alert is still queued behind the first.
        other.reset();
        shownBoxes().constFirst()->button(QMessageBox::Ok)->click();
        // The gone window's callback still runs once, together with dismissing the standing alert,
        // yet no box appears for it.
        QCOMPARE(otherDismissed, 1);
        QTRY_VERIFY(shownBoxes().isEmpty());
    }

    void titleIsNotCut_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("networking error") << QStringLiteral("Networking Error") << QStringLiteral("Please try again.");
        QTest::newRow("short text") << QStringLiteral("Offline Copies Unreadable") << QStringLiteral("x");
        QTest::newRow("no text") << QStringLiteral("Loading Error") << QString();
    }

    // The desktop draws the title bold in the title bar, beside the window's icon and three
    // buttons: the alert is wide enough for all of that.
    void titleIsNotCut()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QWidget window;
        window.show();
        MessageBoxAlertPresenter presenter;
        presenter.present(&window, QStringLiteral("page"), title, text, QString(), {});
        QMessageBox *box = shownBoxes().constFirst();
        QFont bold = box->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // The box must be as wide as the bold title plus six line heights of that font. For
        // example, a 120-pixel title at a 15-pixel height needs at least 210 pixels.
        QVERIFY2(box->width() >= metrics.horizontalAdvance(title) + 6 * metrics.height(),
            qPrintable(QStringLiteral("%1 wide").arg(box->width())));
        // The title is also the window title, which the title bar shows.
        QCOMPARE(box->windowTitle(), title);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(shownBoxes().isEmpty());
    }

    // The question before something that cannot be undone: Cancel is the default, and only the
    // action's button answers yes. A question taken away (it has no point any more) is declined
    // and leaves the screen; taking it away again, or after an answer, does nothing.
    void askAnswersByTheButtonChosen_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("action") << QStringLiteral("action");
        QTest::newRow("cancel") << QStringLiteral("cancel");
        QTest::newRow("taken away") << QStringLiteral("taken away");
    }

    void askAnswersByTheButtonChosen()
    {
        QFETCH(QString, choice);
        QWidget window;
        window.show();
        MessageBoxAlertPresenter presenter;
        QList<bool> answers;
        // ask() returns a withdraw function. Its answer callback receives true only for the action
        // button.
        const std::function<void()> withdraw
            = presenter.ask(&window, QStringLiteral("Delete 3 offline copies?"), QStringLiteral("<b>gone</b>"),
                QStringLiteral("Delete"), [&answers](bool accepted) { answers.append(accepted); });
        QVERIFY(withdraw);
        QMessageBox *box = shownBoxes().constFirst();
        // QPointer becomes null if the box is deleted, so the later check accepts a box that is
        // either hidden or destroyed.
        const QPointer<QMessageBox> guard(box);
        QCOMPARE(box->text(), QStringLiteral("Delete 3 offline copies?"));
        // The cast is needed because defaultButton() returns a QPushButton pointer, while button()
        // returns a QAbstractButton pointer and QCOMPARE needs matching types.
        QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Cancel));
        QAbstractButton *action = nullptr;
        // The action button is looked up by the label passed to ask().
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("Delete"))
                action = button;
        }
        QVERIFY(action);
        // Withdrawing declines: the single expected answer is false for both "cancel" and "taken
        // away".
        if (choice == QLatin1String("taken away"))
            withdraw();
        else
            (choice == QLatin1String("action") ? action : box->button(QMessageBox::Cancel))->click();
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.constFirst(), choice == QLatin1String("action"));
        QTRY_VERIFY(!guard || !guard->isVisible());
        // Withdraws again after an answer. The short wait gives any queued second answer time to
        // arrive before the count is checked.
        withdraw();
        QTest::qWait(20);
        QCOMPARE(answers.size(), 1);
    }

    // The reason gets ". " before the sentence unless it already ends with a full stop, question
    // mark, ellipsis, or a full stop inside closing quotes. A trailing line break is dropped
    // first, and an empty reason leaves the sentence alone.
    void reasonThenSentence_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("joined");
        const QString disk = QStringLiteral("Could not write /data/a.html: No space left on device");
        QTest::newRow("no full stop") << disk << disk + QStringLiteral(". Saved.");
        QTest::newRow("full stop") << QStringLiteral("Unable to reach tolvex.")
                                   << QStringLiteral("Unable to reach tolvex. Saved.");
        QTest::newRow("question mark") << QStringLiteral("Is tolvex running?")
                                       << QStringLiteral("Is tolvex running? Saved.");
        QTest::newRow("ellipsis") << QStringLiteral("Downloading\u2026") << QStringLiteral("Downloading\u2026 Saved.");
        QTest::newRow("full stop inside quotes")
            << QStringLiteral("tolvex said \"no.\"") << QStringLiteral("tolvex said \"no.\" Saved.");
        QTest::newRow("brackets without a full stop")
            << QStringLiteral("Failed (status 500)") << QStringLiteral("Failed (status 500). Saved.");
        // The line break is removed before the full stop is added, so the result matches the "no
        // full stop" row.
        QTest::newRow("line break at the end") << disk + QStringLiteral("\n") << disk + QStringLiteral(". Saved.");
        QTest::newRow("no reason") << QString() << QStringLiteral("Saved.");
    }

    // A reason runs into the next sentence neither without a full stop nor with two.
    void reasonThenSentence()
    {
        QFETCH(QString, reason);
        QFETCH(QString, joined);
        QCOMPARE(::reasonThenSentence(reason, QStringLiteral("Saved.")), joined);
    }

private:
    // Collects the visible message boxes among top-level widgets. A QMessageBox counts as a window
    // even with a parent, so parented boxes are listed too. Callers take the first one, relying on
    // at most one being visible.
    static QList<QMessageBox *> shownBoxes()
    {
        QList<QMessageBox *> boxes;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                boxes.append(box);
        }
        return boxes;
    }
};

// The moc output is included right after this line because the Q_OBJECT class is declared in this
// source file and not in a header.
ORVEL_TEST_MAIN(TestAlertPresenter)
#include "tst_alertpresenter.moc"
