#pragma once

namespace orvel::test {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME at a fresh temporary folder that lives
// until the process ends, so no test touches the user's data or another test's. Must run before
// the application object exists: QStandardPaths and QtWebEngine read these once.
void prepareEnvironment();

// The temporary folder prepareEnvironment() made.
const char *testRoot();

}
