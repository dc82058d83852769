#pragma once

// A menu as a test reads and uses it: its entries by their texts.

#include <QAction>
#include <QList>
#include <QMenu>
#include <QString>
#include <QStringList>

namespace orvel::test {

// The entries' texts in order, "|" for a separator; empty for no menu.
inline QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu ? menu->actions() : QList<QAction *>())
        texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// The entry with exactly that text; null when there is none.
inline QAction *menuAction(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
        if (!action->isSeparator() && action->text() == text)
            return action;
    }
    return nullptr;
}

// Triggers the entry as a user's choice would; false when it is missing or disabled.
inline bool triggerMenuAction(const QMenu *menu, const QString &text)
{
    QAction *action = menuAction(menu, text);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

} // namespace orvel::test
