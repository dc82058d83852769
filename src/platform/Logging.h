#pragma once

#include <QLoggingCategory>

// The log categories of the platform layer. Every category of the program is off by default,
// warnings included: the program writes no log unless asked through QT_LOGGING_RULES.
// No log line holds a secret, a header, a query, a request or answer body, or a page's contents.

// One line per request: method, address without user info or query, outcome and time taken.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
// Failures of the shared store.
Q_DECLARE_LOGGING_CATEGORY(lcStore)
// Failures of the secret store.
Q_DECLARE_LOGGING_CATEGORY(lcKeyring)
// The one-program guard when it is off, and why; listening again once its socket file was removed
// or replaced.
Q_DECLARE_LOGGING_CATEGORY(lcInstance)
