#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

// Keeps the text-editing keys of a focused text field from the window's menu shortcuts: Ctrl+
// Backspace deletes a word in the search field or the inspector's form, never the selected
// bookmark. Qt's own line and text edits claim most of their keys, but not the word deletions; a
// web page's fields cannot be asked at all, so a focused page keeps those keys too.
class TextFieldShortcutGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextFieldShortcutGuard)

public:
    // Watches the key events of window's widgets; installs itself on the application.
    explicit TextFieldShortcutGuard(QWidget *window);
    ~TextFieldShortcutGuard() override;

    // A key that a text field uses for editing and that a menu shortcut may also claim.
    static bool isTextEditingKey(const QKeyEvent *event);
    // The widget takes typed text: an editable line, text or spin box, or anything inside a web
    // view.
    static bool isTextField(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
};
