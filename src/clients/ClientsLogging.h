#pragma once

#include <QLoggingCategory>

// How the clients read the servers' failures (the requests themselves are logged below them);
// off by default like every category of the program.
Q_DECLARE_LOGGING_CATEGORY(lcClients)
