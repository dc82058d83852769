#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>
#include <QStringList>

// The symbol names the views use ("chevron.backward", "safari", ...) mapped to freedesktop theme
// icons, with a Qt standard icon as fallback so that a desktop without an icon theme still shows
// something.
namespace Icons {

// The theme icon for the symbol, or the fallback; a null icon for a name that is not mapped.
QIcon symbol(const QString &name);

bool isMapped(const QString &name);
QStringList mappedSymbols();

// The icon drawn in one colour (its shape kept through its alpha), the way the views colour a
// symbol as primary, secondary or accent.
QIcon tinted(const QIcon &icon, const QColor &color, const QSize &size = QSize(16, 16));

}
