#include "AlertPresenter.h"

#include <QLabel>
#include <QMessageBox>

void MessageBoxAlertPresenter::present(QWidget *parent, const QString &title, const QString &informativeText,
                                       const QString &detailedText, std::function<void()> onDismissed)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, parent);
    // Titles and messages can come from a server or a page: shown as written, never as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informativeText);
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    // Shown in a plain text editor: never read as rich text.
    box->setDetailedText(detailedText);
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
