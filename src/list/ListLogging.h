#pragma once

#include <QLoggingCategory>

// The bookmark lists read again after a change made outside their operations (a read mark);
// off by default like every category of the program.
Q_DECLARE_LOGGING_CATEGORY(lcLists)
