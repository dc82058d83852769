#include "AlertPresenter.h"

#include <QMessageBox>

void MessageBoxAlertPresenter::present(QWidget *parent, const QString &title, const QString &informativeText,
                                       std::function<void()> onDismissed)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, parent);
    box->setInformativeText(informativeText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [onDismissed = std::move(onDismissed)](int) {
        if (onDismissed)
            onDismissed();
    });
    box->open();
}

AlertPresenter &defaultAlertPresenter()
{
    static MessageBoxAlertPresenter presenter;
    return presenter;
}
