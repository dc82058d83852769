#include "archive/ArchiveLogging.h"

// QtCriticalMsg: nothing the program logs is critical, so nothing shows until a rule enables it.
Q_LOGGING_CATEGORY(lcArchive, "orvel.archive", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSync, "orvel.sync", QtCriticalMsg)
