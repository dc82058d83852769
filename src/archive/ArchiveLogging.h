#pragma once

#include <QLoggingCategory>

// The log categories of the offline archive; off by default like every category of the program.

// Downloads of stored copies and what could not be kept or removed.
Q_DECLARE_LOGGING_CATEGORY(lcArchive)
// Synchronisation passes over the unread bookmarks and how they ended.
Q_DECLARE_LOGGING_CATEGORY(lcSync)
