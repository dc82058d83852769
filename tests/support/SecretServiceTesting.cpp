#include "SecretServiceTesting.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

namespace orvel::test {

bool hasSessionBus()
{
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

bool confineHomeToTestRoot()
{
    const QString root = QString::fromLocal8Bit(testRoot());
    if (!QDir(root).mkpath(QStringLiteral("home")))
        return false;
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qunsetenv("XDG_RUNTIME_DIR");
    return true;
}

QStringList filesInTestRoot()
{
    QStringList files;
    QDirIterator it(
        QString::fromLocal8Bit(testRoot()), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

bool lockDefaultCollection()
{
    QProcess lock;
    lock.start(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service.Lock"),
            QStringLiteral("array:objpath:/org/freedesktop/secrets/aliases/default") });
    return lock.waitForFinished(10000) && lock.exitCode() == 0;
}

}
