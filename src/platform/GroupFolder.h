#pragma once

#include <QString>

// The folder that the application and the share tool both use: $XDG_DATA_HOME/<group id>/, named
// by the ORVEL_GROUP_ID build setting so that both programs of one build find the same folder.
namespace GroupFolder {

// The folder itself, created when missing. When it cannot be created the path is still returned;
// opening the store in it then fails with the reason.
QString path();

// The shared store's database file inside the folder.
QString storePath();

// The "Archives" subfolder that holds the offline copies. Not created here: the archive creates it
// when it writes the first copy.
QString archivesPath();

}
