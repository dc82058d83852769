#include "AlertPresenter.h"
#include "TestMain.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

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
};

ORVEL_TEST_MAIN(TestAlertPresenter)
#include "tst_alertpresenter.moc"
