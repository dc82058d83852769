#pragma once

#include <QLoggingCategory>

// What the share tool was handed and how its request ended; off by default like every category
// of the program.
Q_DECLARE_LOGGING_CATEGORY(lcShare)
