/*
 * Helpers for the tests that use the real Secret Service: a check for a session bus, a HOME moved
 * into the test root, and calls to the bus through the dbus-send tool, each waited on for up to 10
 * s. The process id that secretServiceProcess reads can be handed to StoppedProcess, which sends
 * it SIGSTOP and sends SIGCONT on destruction. Both path helpers build on testRoot(), so
 * prepareEnvironment must have run first.
 */
#include "SecretServiceTesting.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <csignal>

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
    // A time-out and a non-zero exit both give false; the exit code is read only once the wait has
    // succeeded.
    return lock.waitForFinished(10000) && lock.exitCode() == 0;
}

qint64 secretServiceProcess()
{
    QProcess bus;
    bus.start(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
            QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
            QStringLiteral("string:org.freedesktop.secrets") });
    if (!bus.waitForFinished(10000))
        return 0;
    // "   uint32 1234"
    const QList<QByteArray> words = bus.readAllStandardOutput().simplified().split(' ');
    // simplified() trims and collapses the spaces, so "   uint32 1234" splits into "uint32" and
    // "1234", and 1234 is returned; any other shape gives 0.
    return words.size() == 2 ? words.at(1).toLongLong() : 0;
}

StoppedProcess::StoppedProcess(qint64 process)
    : m_process(process)
{
    // Ids of 0 and below are skipped, because kill with 0 would signal the whole process group.
    if (m_process > 0)
        ::kill(pid_t(m_process), SIGSTOP);
}

StoppedProcess::~StoppedProcess()
{
    if (m_process > 0)
        ::kill(pid_t(m_process), SIGCONT);
}

}
