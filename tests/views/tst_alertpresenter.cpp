#include "TestMain.h"
#include "views/AlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

class TestAlertPresenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An error text from a server may hold markup; the alert shows it as written.
    void showsTextsAsWritten()
    {
        QWidget parent;
        bool dismissed = false;
        MessageBoxAlertPresenter presenter;
        presenter.present(&parent, QStringLiteral("<b>Download Failed</b>"), QStringLiteral("<img src=x>gone"),
            QStringLiteral("<i>401</i>"), [&dismissed] { dismissed = true; });

        auto *box = parent.findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        int textLabels = 0;
        for (const QLabel *label : labels) {
            if (label->text().isEmpty())
                continue;
            ++textLabels;
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(textLabels, 2);
        QCOMPARE(box->detailedText(), QStringLiteral("<i>401</i>"));

        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(dismissed);
    }

    // Moving through rows offline raises one failure per row: one alert stands, with the newest
    // text, and dismissing it answers them all. Another window's alert waits its turn.
    void oneAlertStandsAtATime()
    {
        QWidget window;
        window.show();
        QWidget other;
        other.show();
        MessageBoxAlertPresenter presenter;
        int dismissed = 0;
        int otherDismissed = 0;
        for (int row = 1; row <= 3; ++row) {
            presenter.present(&window, QStringLiteral("Loading Error"), QStringLiteral("row %1").arg(row), QString(),
                [&dismissed] { ++dismissed; });
        }
        // Through the program's default presenter as well: the line is the program's.
        defaultAlertPresenter().present(&window, QStringLiteral("Loading Error"), QStringLiteral("row 4"), QString(),
            [&dismissed] { ++dismissed; });
        presenter.present(&other, QStringLiteral("Networking Error"), QStringLiteral("Please try again."), QString(),
            [&otherDismissed] { ++otherDismissed; });

        QList<QMessageBox *> boxes = shownBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.constFirst()->parentWidget(), &window);
        QCOMPARE(boxes.constFirst()->informativeText(), QStringLiteral("row 4"));

        boxes.constFirst()->button(QMessageBox::Ok)->click();
        QCOMPARE(dismissed, 4);
        QCOMPARE(otherDismissed, 0);
        QTRY_COMPARE(shownBoxes().size(), 1);
        QMessageBox *next = shownBoxes().constFirst();
        QCOMPARE(next->parentWidget(), &other);
        QCOMPARE(next->text(), QStringLiteral("Networking Error"));

        QTest::keyClick(next, Qt::Key_Escape);
        QTRY_COMPARE(otherDismissed, 1);
        QTRY_VERIFY(shownBoxes().isEmpty());

        // The line is free again.
        presenter.present(&window, QStringLiteral("Loading Error"), QStringLiteral("again"), QString(),
            [&dismissed] { ++dismissed; });
        QCOMPARE(shownBoxes().size(), 1);
        shownBoxes().constFirst()->button(QMessageBox::Ok)->click();
        QCOMPARE(dismissed, 5);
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
        presenter.present(&window, QStringLiteral("Loading Error"), QStringLiteral("first"), QString(), {});
        presenter.present(
            other.get(), QStringLiteral("Networking Error"), QString(), QString(), [&] { ++otherDismissed; });
        other.reset();
        shownBoxes().constFirst()->button(QMessageBox::Ok)->click();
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
        presenter.present(&window, title, text, QString(), {});
        QMessageBox *box = shownBoxes().constFirst();
        QFont bold = box->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        QVERIFY2(box->width() >= metrics.horizontalAdvance(title) + 6 * metrics.height(),
            qPrintable(QStringLiteral("%1 wide").arg(box->width())));
        QCOMPARE(box->windowTitle(), title);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(shownBoxes().isEmpty());
    }

    // The question before something that cannot be undone: Cancel is the default, and only the
    // action's button answers yes.
    void askAnswersByTheButtonChosen_data()
    {
        QTest::addColumn<bool>("chooseAction");
        QTest::newRow("action") << true;
        QTest::newRow("cancel") << false;
    }

    void askAnswersByTheButtonChosen()
    {
        QFETCH(bool, chooseAction);
        QWidget window;
        window.show();
        MessageBoxAlertPresenter presenter;
        std::optional<bool> answer;
        presenter.ask(&window, QStringLiteral("Delete 3 offline copies?"), QStringLiteral("<b>gone</b>"),
            QStringLiteral("Delete"), [&answer](bool accepted) { answer = accepted; });
        QMessageBox *box = shownBoxes().constFirst();
        QCOMPARE(box->text(), QStringLiteral("Delete 3 offline copies?"));
        QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()), box->button(QMessageBox::Cancel));
        QAbstractButton *action = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("Delete"))
                action = button;
        }
        QVERIFY(action);
        (chooseAction ? action : box->button(QMessageBox::Cancel))->click();
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, chooseAction);
    }

private:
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

ORVEL_TEST_MAIN(TestAlertPresenter)
#include "tst_alertpresenter.moc"
