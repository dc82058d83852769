#include "platform/Logging.h"

// QtCriticalMsg: nothing the program logs is critical, so nothing shows until a rule enables it.
Q_LOGGING_CATEGORY(lcNetwork, "orvel.network", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcStore, "orvel.store", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcKeyring, "orvel.keyring", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcInstance, "orvel.instance", QtCriticalMsg)
