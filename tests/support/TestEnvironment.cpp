/*
 * Makes one temporary root for the run, with data, config and cache folders, and points the XDG
 * variables at them; testRoot() hands out its path as bytes.
 */
#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace orvel::test {

namespace {
std::unique_ptr<QTemporaryDir> s_root;
QByteArray s_rootPath;
}

void prepareEnvironment()
{
    // Later calls keep the first root.
    if (s_root)
        return;
    s_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvel-test-XXXXXX"));
    if (!s_root->isValid())
        std::abort();
    s_rootPath = QFile::encodeName(s_root->path());
    for (const char *name : { "data", "config", "cache" })
        QDir(s_root->path()).mkpath(QString::fromLatin1(name));
    qputenv("XDG_DATA_HOME", s_rootPath + "/data");
    qputenv("XDG_CONFIG_HOME", s_rootPath + "/config");
    qputenv("XDG_CACHE_HOME", s_rootPath + "/cache");
}

const char *testRoot()
{
    return s_rootPath.constData();
}

}
