#include "list/ListLogging.h"

// QtCriticalMsg: nothing the program logs is critical, so nothing shows until a rule enables it.
Q_LOGGING_CATEGORY(lcLists, "orvel.lists", QtCriticalMsg)
