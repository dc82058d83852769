#pragma once

#include <QString>

// A placeholder record of the settings feature; nothing reads it yet.
struct Settings {
    QString text = QStringLiteral("Hello, World!");
};
