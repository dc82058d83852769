/*
 * Builds the shared folder's paths under the generic data location; path() creates the folder on
 * each call, so storePath() and archivesPath() create it too.
 */
#include "platform/GroupFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace GroupFolder {

QString path()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = QDir(base).filePath(QStringLiteral(ORVEL_GROUP_ID));
    QDir().mkpath(folder);
    return folder;
}

QString storePath()
{
    return QDir(path()).filePath(QStringLiteral("store.sqlite"));
}

QString archivesPath()
{
    return QDir(path()).filePath(QStringLiteral("Archives"));
}

}
