#include "app/mainwindow/TextFieldShortcutGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

TextFieldShortcutGuard::TextFieldShortcutGuard(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

TextFieldShortcutGuard::~TextFieldShortcutGuard()
{
    qApp->removeEventFilter(this);
}

bool TextFieldShortcutGuard::isTextEditingKey(const QKeyEvent *event)
{
    // The word deletions, whatever the desktop binds them to, and Ctrl+Backspace itself, which
    // the "Delete" command uses, in case the desktop binds nothing to it.
    return event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord)
        || event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Backspace);
}

bool TextFieldShortcutGuard::isTextField(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    // A page's focus sits in a child of the web view.
    for (const QWidget *ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (ancestor->inherits("QWebEngineView"))
            return true;
    }
    return false;
}

bool TextFieldShortcutGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !m_window)
        return false;
    // The override goes to the focus object, then to its parents: the focused widget, or in a web
    // view the page's own object inside it. QtWebEngine's objects are built without type
    // information, which the checks of a sanitized build need for any call on them: the receiver
    // is compared, never asked anything.
    QWidget *widget = QApplication::focusWidget();
    if (!widget || watched != QGuiApplication::focusObject() || widget->window() != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Accepting the override hands the key to the field instead of the shortcut.
    if (isTextEditingKey(key) && isTextField(widget))
        key->accept();
    return false;
}
