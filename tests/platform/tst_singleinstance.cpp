#include "platform/SingleInstance.h"

#include "LogCapture.h"
#include "TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Milliseconds; generous, for a loaded machine.
constexpr int timeout = 30000;

// A start of the helper program (singleinstance_helper.cpp) as another process: the running
// program or a later start.
class Start final
{
public:
    Start(const QString &dataFolder, const QString &runtimeFolder, const QStringList &options = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(SINGLEINSTANCE_HELPER), QStringList { dataFolder, runtimeFolder } + options);
    }
    ~Start()
    {
        m_process.kill();
        m_process.waitForFinished(timeout);
    }

    // True once it has said the line.
    bool said(const QByteArray &line)
    {
        m_output += m_process.readAllStandardOutput();
        return m_output.split('\n').contains(line);
    }
    QByteArray output() const { return m_output; }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    // Ended by itself with status 0.
    bool succeeded() const { return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0; }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The state letter of a process in /proc ('T' while stopped).
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')'); // after the program's name, which may hold anything
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : char(0);
}

// A socket bound at path, as another program makes one; listening when asked. -1 when it cannot.
int bindSocket(const QString &path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (fd < 0 || size_t(encoded.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || (listening && ::listen(fd, 8) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int openFiles(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size());
}

// This process claims the folder; a later start in another process defers to it, ending with
// status 0 once this one has been asked to come forward, once.
void claimAndSeeALaterStartDefer(const QString &folder, const QString &runtimeFolder)
{
    SingleInstance running(folder, runtimeFolder);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);
    QVERIFY(running.claim());
    QVERIFY(running.isListening());
    Start later(folder, runtimeFolder);
    QTRY_VERIFY_WITH_TIMEOUT(later.ended(), timeout);
    QVERIFY2(later.said("deferred") && later.succeeded(), later.output().constData());
    QCOMPARE(activations.count(), 1);
}

}

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterStartDefersToTheRunningOne_data();
    void laterStartDefersToTheRunningOne();
    void socketLeftByAnEndedProgramIsTakenOver();
    void lockFileLeftBehindIsNoObstacle_data();
    void lockFileLeftBehindIsNoObstacle();
    void runningProgramWithoutItsLockFileIsFound();
    void laterStartWaitsForARunningProgramThatDoesNotAnswer_data();
    void laterStartWaitsForARunningProgramThatDoesNotAnswer();
    void runningProgramListensAgainWhenItsSocketFileGoes_data();
    void runningProgramListensAgainWhenItsSocketFileGoes();
    void runningProgramThatCannotListenAgainKeepsNoOneWaiting_data();
    void runningProgramThatCannotListenAgainKeepsNoOneWaiting();
    void idleConnectionIsClosed_data();
    void idleConnectionIsClosed();
    void manyIdleConnectionsLeaveTheProgramFindable_data();
    void manyIdleConnectionsLeaveTheProgramFindable();
    void programThatCannotListenKeepsNoOneWaiting_data();
    void programThatCannotListenKeepsNoOneWaiting();
    void lockFileThatCannotBeOpenedLeavesTheGuardOff_data();
    void lockFileThatCannotBeOpenedLeavesTheGuardOff();
};

void TestSingleInstance::laterStartDefersToTheRunningOne_data()
{
    QTest::addColumn<QString>("firstFolder");
    QTest::addColumn<QString>("laterFolder");
    QTest::addColumn<bool>("defers");

    QTest::newRow("same data folder") << "data/orvel"
                                      << "data/orvel" << true;
    QTest::newRow("same data folder, written otherwise") << "data/orvel"
                                                         << "data/./orvel/" << true;
    QTest::newRow("other data folder") << "data/orvel"
                                       << "other/orvel" << false;
}

void TestSingleInstance::laterStartDefersToTheRunningOne()
{
    QFETCH(QString, firstFolder);
    QFETCH(QString, laterFolder);
    QFETCH(bool, defers);
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());

    SingleInstance first(root.filePath(firstFolder), runtime.path());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    QVERIFY(first.claim());
    QVERIFY(first.isListening());
    // Only the user may talk to it.
    QCOMPARE(QFileInfo(first.serverPath()).permissions()
            & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
        QFile::Permissions());

    Start later(root.filePath(laterFolder), runtime.path());
    if (defers) {
        // It ends once the running one has come forward.
        QTRY_VERIFY_WITH_TIMEOUT(later.ended(), timeout);
        QVERIFY2(later.said("deferred") && later.succeeded(), later.output().constData());
        QCOMPARE(activations.count(), 1);
        // And once more for the start after that.
        Start third(root.filePath(laterFolder), runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(third.ended(), timeout);
        QVERIFY2(third.said("deferred") && third.succeeded(), third.output().constData());
        QCOMPARE(activations.count(), 2);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(later.said("running"), timeout);
        QVERIFY(first.isListening());
        QCOMPARE(activations.count(), 0);
    }
}

// A program that crashed left its socket file; the next start listens in its place, and the start
// after that finds it.
void TestSingleInstance::socketLeftByAnEndedProgramIsTakenOver()
{
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    const QString folder = root.filePath(QStringLiteral("data"));
    const QString path = SingleInstance(folder, runtime.path()).serverPath();

    // A socket bound and closed without being removed, as a killed program leaves it.
    const int fd = bindSocket(path, false);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));

    claimAndSeeALaterStartDefer(folder, runtime.path());
}

// Whatever a lock file holds, only a living holder of its lock counts: a start over one left
// behind runs at once and is found by the next.
void TestSingleInstance::lockFileLeftBehindIsNoObstacle_data()
{
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray program = QCoreApplication::applicationName().toUtf8();
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\xff\x00 not a lock\n", 14);
    QTest::newRow("naming this running program")
        << QByteArray::number(QCoreApplication::applicationPid()) + '\n' + program + '\n' + host + '\n';
    QTest::newRow("naming a running program of another kind") << "1\ninit\n" + host + '\n';
}

void TestSingleInstance::lockFileLeftBehindIsNoObstacle()
{
    QFETCH(QByteArray, contents);
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    const QString folder = root.filePath(QStringLiteral("data"));
    QFile lock(SingleInstance(folder, runtime.path()).lockPath());
    QVERIFY(lock.open(QIODevice::WriteOnly));
    QCOMPARE(lock.write(contents), contents.size());
    lock.close();

    claimAndSeeALaterStartDefer(folder, runtime.path());
}

// Someone removed the lock file while the program runs: a later start takes a lock of its own, but
// the program answering on the socket is the running one all the same.
void TestSingleInstance::runningProgramWithoutItsLockFileIsFound()
{
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    const QString folder = root.filePath(QStringLiteral("data"));
    SingleInstance first(folder, runtime.path());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    QVERIFY(first.claim());
    QVERIFY(QFile::remove(first.lockPath()));

    for (int start = 1; start <= 2; ++start) {
        Start later(folder, runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(later.ended(), timeout);
        QVERIFY2(later.said("deferred") && later.succeeded(), later.output().constData());
        QCOMPARE(activations.count(), start);
    }
    QVERIFY(first.isListening());
}

namespace {
// Why the running program does not answer a later start.
enum class Silence { Stopped, Quitting, StoppedWithoutSocketFile };
// What becomes of it then.
enum class Sequel { Continued, Killed, Ended };
}

void TestSingleInstance::laterStartWaitsForARunningProgramThatDoesNotAnswer_data()
{
    QTest::addColumn<Silence>("silence");
    QTest::addColumn<Sequel>("sequel");
    QTest::addColumn<bool>("laterRuns");

    QTest::newRow("stopped, then continued") << Silence::Stopped << Sequel::Continued << false;
    QTest::newRow("stopped, then killed") << Silence::Stopped << Sequel::Killed << true;
    // Quit and started again at once: the quitting program has left its event loop.
    QTest::newRow("quitting, then ended") << Silence::Quitting << Sequel::Ended << true;
    // It would listen again, but cannot while stopped.
    QTest::newRow("stopped, its socket file removed, then killed")
        << Silence::StoppedWithoutSocketFile << Sequel::Killed << true;
}

// A later start that gets no answer neither ends with nothing on screen nor runs beside the
// running program: it waits, and says so, until that one answers (it then ends) or ends (it then
// runs itself).
void TestSingleInstance::laterStartWaitsForARunningProgramThatDoesNotAnswer()
{
    QFETCH(Silence, silence);
    QFETCH(Sequel, sequel);
    QFETCH(bool, laterRuns);
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    const QString folder = root.filePath(QStringLiteral("data"));
    const QString path = SingleInstance(folder, runtime.path()).serverPath();

    Start running(folder, runtime.path());
    QTRY_VERIFY_WITH_TIMEOUT(running.said("running"), timeout);
    switch (silence) {
    case Silence::Stopped:
    case Silence::StoppedWithoutSocketFile:
        QCOMPARE(::kill(pid_t(running.pid()), SIGSTOP), 0);
        QTRY_COMPARE_WITH_TIMEOUT(processState(running.pid()), 'T', timeout);
        if (silence == Silence::StoppedWithoutSocketFile)
            QVERIFY(QFile::remove(path));
        break;
    case Silence::Quitting:
        running.process().write("quit\n");
        QTRY_VERIFY_WITH_TIMEOUT(running.said("quitting"), timeout);
        break;
    }

    Start later(folder, runtime.path());
    QTRY_VERIFY_WITH_TIMEOUT(later.said("waiting"), timeout);
    // The running program holds the lock as long as it lives.
    QVERIFY2(!later.ended() && !later.said("running"), later.output().constData());

    switch (sequel) {
    case Sequel::Continued:
        QCOMPARE(::kill(pid_t(running.pid()), SIGCONT), 0);
        break;
    case Sequel::Killed:
        running.process().kill();
        break;
    case Sequel::Ended:
        running.process().closeWriteChannel();
        break;
    }
    if (laterRuns) {
        QTRY_VERIFY_WITH_TIMEOUT(later.said("running"), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(running.ended(), timeout);
        QVERIFY(QFileInfo::exists(path));
        // And it is found in turn.
        Start next(folder, runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(next.ended(), timeout);
        QVERIFY2(next.said("deferred") && next.succeeded(), next.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(later.said("activated"), timeout);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(later.ended(), timeout);
        QVERIFY2(later.said("deferred") && later.succeeded(), later.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(running.said("activated"), timeout);
        QVERIFY(!running.ended());
    }
}

namespace {
// What takes the running program's socket file away.
enum class Replacement { Removed, RemovedWithLockFile, File, SocketNoOneListensAt, SocketThatNeverAnswers };
}

void TestSingleInstance::runningProgramListensAgainWhenItsSocketFileGoes_data()
{
    QTest::addColumn<Replacement>("replacement");
    QTest::addColumn<bool>("stopped");

    QTest::newRow("removed") << Replacement::Removed << false;
    // As a cleaner of temporary files leaves the runtime folder: the lock file is made again.
    QTest::newRow("removed with the lock file") << Replacement::RemovedWithLockFile << false;
    // The later start comes while the running program cannot look: it waits, then is answered.
    QTest::newRow("removed while stopped") << Replacement::Removed << true;
    QTest::newRow("replaced by a file while stopped") << Replacement::File << true;
    QTest::newRow("replaced by a socket no one listens at, while stopped") << Replacement::SocketNoOneListensAt << true;
    // The later start connects to that socket, where no answer ever comes.
    QTest::newRow("replaced by a socket that never answers, while stopped")
        << Replacement::SocketThatNeverAnswers << true;
}

// Someone removes or replaces the running program's socket file (a cleaner of temporary files where
// the runtime folder is under /tmp, the user). The running program listens at the path again, so
// that later starts find it instead of waiting, with nothing on screen, until it ends.
void TestSingleInstance::runningProgramListensAgainWhenItsSocketFileGoes()
{
    QFETCH(Replacement, replacement);
    QFETCH(bool, stopped);
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    const QString folder = root.filePath(QStringLiteral("data"));
    const SingleInstance paths(folder, runtime.path());

    Start running(folder, runtime.path());
    QTRY_VERIFY_WITH_TIMEOUT(running.said("running"), timeout);
    if (stopped) {
        QCOMPARE(::kill(pid_t(running.pid()), SIGSTOP), 0);
        QTRY_COMPARE_WITH_TIMEOUT(processState(running.pid()), 'T', timeout);
    }
    QVERIFY(QFile::remove(paths.serverPath()));
    int other = -1;
    const auto closeOther = qScopeGuard([&other] {
        if (other >= 0)
            ::close(other);
    });
    switch (replacement) {
    case Replacement::Removed:
        break;
    case Replacement::RemovedWithLockFile:
        QVERIFY(QFile::remove(paths.lockPath()));
        break;
    case Replacement::File: {
        QFile file(paths.serverPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    case Replacement::SocketNoOneListensAt:
    case Replacement::SocketThatNeverAnswers:
        other = bindSocket(paths.serverPath(), replacement == Replacement::SocketThatNeverAnswers);
        QVERIFY(other >= 0);
        break;
    }

    if (stopped) {
        Start later(folder, runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(later.said("waiting"), timeout);
        QVERIFY2(!later.ended(), later.output().constData());
        QCOMPARE(::kill(pid_t(running.pid()), SIGCONT), 0);
        QTRY_VERIFY_WITH_TIMEOUT(later.ended(), timeout);
        QVERIFY2(later.said("deferred") && later.succeeded(), later.output().constData());
    } else {
        // It looks now and then; a start before that would wait a moment.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(paths.serverPath()) && QFileInfo::exists(paths.lockPath()), timeout);
    }
    // Found by every later start from now on.
    for (int start = 1; start <= 2; ++start) {
        Start next(folder, runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(next.ended(), timeout);
        QVERIFY2(next.said("deferred") && next.succeeded(), next.output().constData());
    }
    QTRY_VERIFY_WITH_TIMEOUT(running.said("activated"), timeout);
    QVERIFY2(!running.ended() && !running.said("gave up"), running.output().constData());
}

namespace {
// What keeps the running program from listening again once its socket file is gone.
enum class Obstacle { DirectoryAtSocket, AnotherHoldsTheLock };
}

void TestSingleInstance::runningProgramThatCannotListenAgainKeepsNoOneWaiting_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<bool>("ends");

    QTest::newRow("a directory at the socket path") << Obstacle::DirectoryAtSocket << false;
    // Both files removed while it was stopped, and a start came meanwhile: that one took a new
    // lock file and listens at the path, which the first must then leave alone, also as it ends.
    QTest::newRow("another program holds a new lock") << Obstacle::AnotherHoldsTheLock << false;
    QTest::newRow("another program holds a new lock, and it ends") << Obstacle::AnotherHoldsTheLock << true;
}

// A running program that cannot listen again gives the guard up, as one that cannot listen at its
// start: later starts run, or go to the program that holds the lock now, and never wait for it.
void TestSingleInstance::runningProgramThatCannotListenAgainKeepsNoOneWaiting()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(bool, ends);
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    const QString folder = root.filePath(QStringLiteral("data"));
    const SingleInstance paths(folder, runtime.path());

    Start running(folder, runtime.path());
    QTRY_VERIFY_WITH_TIMEOUT(running.said("running"), timeout);
    if (obstacle == Obstacle::DirectoryAtSocket) {
        QVERIFY(QFile::remove(paths.serverPath()));
        QVERIFY(QDir().mkpath(paths.serverPath()));
        QTRY_VERIFY_WITH_TIMEOUT(running.said("gave up"), timeout);
        // The later start cannot listen either, and runs beside it.
        Start later(folder, runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(later.said("running"), timeout);
        QVERIFY2(!later.said("waiting"), later.output().constData());
        QVERIFY(!running.ended());
        return;
    }

    QCOMPARE(::kill(pid_t(running.pid()), SIGSTOP), 0);
    QTRY_COMPARE_WITH_TIMEOUT(processState(running.pid()), 'T', timeout);
    QVERIFY(QFile::remove(paths.serverPath()));
    QVERIFY(QFile::remove(paths.lockPath()));
    Start other(folder, runtime.path());
    QTRY_VERIFY_WITH_TIMEOUT(other.said("running"), timeout);
    if (ends)
        running.process().closeWriteChannel();
    QCOMPARE(::kill(pid_t(running.pid()), SIGCONT), 0);
    if (ends)
        QTRY_VERIFY_WITH_TIMEOUT(running.ended(), timeout);
    else
        QTRY_VERIFY_WITH_TIMEOUT(running.said("gave up"), timeout);

    // The socket file is still the other's, and later starts go to it.
    Start next(folder, runtime.path());
    QTRY_VERIFY_WITH_TIMEOUT(next.ended(), timeout);
    QVERIFY2(next.said("deferred") && next.succeeded(), next.output().constData());
    QTRY_VERIFY_WITH_TIMEOUT(other.said("activated"), timeout);
    QVERIFY(!running.said("activated"));
}

void TestSingleInstance::idleConnectionIsClosed_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("part of a request") << QByteArray("activ");
}

// A connection that does not complete its request is closed after a while rather than kept.
void TestSingleInstance::idleConnectionIsClosed()
{
    QFETCH(QByteArray, sent);
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    SingleInstance running(root.filePath(QStringLiteral("data")), runtime.path());
    QSignalSpy activations(&running, &SingleInstance::activationRequested);
    QVERIFY(running.claim());

    QLocalSocket idle;
    idle.connectToServer(running.serverPath());
    QVERIFY(idle.waitForConnected(timeout));
    idle.write(sent);
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QLocalSocket::UnconnectedState, timeout);
    QCOMPARE(activations.count(), 0);
    QVERIFY(running.isListening());
}

void TestSingleInstance::manyIdleConnectionsLeaveTheProgramFindable_data()
{
    QTest::addColumn<int>("spareFiles");
    // Desktop sessions allow a process 1,024 open files.
    QTest::newRow("a desktop's limit of open files") << 1000;
    // Every connection it accepts takes the last file it may open.
    QTest::newRow("no file to spare") << 2;
}

// Any program of the user may open connections and send nothing. However many, the running
// program keeps only a few open (each costs a file descriptor), keeps listening when it cannot
// accept one, and keeps its socket file: a later start still finds it.
void TestSingleInstance::manyIdleConnectionsLeaveTheProgramFindable()
{
    QFETCH(int, spareFiles);
    constexpr int connections = 1100;
    rlimit limit {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < connections + 100) {
        if (limit.rlim_max < connections + 100)
            QSKIP("this test opens more files than the system allows it");
        limit.rlim_cur = connections + 100;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    const QString folder = root.filePath(QStringLiteral("data"));
    const QString path = SingleInstance(folder, runtime.path()).serverPath();

    Start running(folder, runtime.path(), { QStringLiteral("--spare-files"), QString::number(spareFiles) });
    QTRY_VERIFY_WITH_TIMEOUT(running.said("running"), timeout);
    const int openBefore = openFiles(running.pid());

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int index = 0; index < connections; ++index) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        QVERIFY2(socket->waitForConnected(timeout),
            qPrintable(QStringLiteral("connection %1: %2").arg(index).arg(socket->errorString())));
        idle.push_back(std::move(socket));
    }
    QVERIFY(QFileInfo::exists(path));
    QVERIFY2(openFiles(running.pid()) < openBefore + 40, QByteArray::number(openFiles(running.pid())).constData());

    Start later(folder, runtime.path());
    QTRY_VERIFY_WITH_TIMEOUT(later.ended(), timeout);
    QVERIFY2(later.said("deferred") && later.succeeded(), later.output().constData());
    QTRY_VERIFY_WITH_TIMEOUT(running.said("activated"), timeout);
    QVERIFY(!running.ended());
}

namespace {
// What keeps a program that took the lock from listening.
enum class ListenObstacle { LongPath, DirectoryAtSocket, ReadOnlyFolder };
// What keeps a program from opening the lock file.
enum class LockObstacle { Directory, SymbolicLink, ReadOnlyFolder };
}

void TestSingleInstance::programThatCannotListenKeepsNoOneWaiting_data()
{
    QTest::addColumn<ListenObstacle>("obstacle");
    QTest::newRow("socket path over 107 bytes") << ListenObstacle::LongPath;
    QTest::newRow("a directory at the socket path") << ListenObstacle::DirectoryAtSocket;
    QTest::newRow("a read-only runtime folder holding the lock file") << ListenObstacle::ReadOnlyFolder;
}

// A program that holds the lock but cannot listen would keep every later start waiting, with
// nothing on screen, for as long as it lives. It gives the lock up and says why; later starts run
// at once, each beside the others.
void TestSingleInstance::programThatCannotListenKeepsNoOneWaiting()
{
    QFETCH(ListenObstacle, obstacle);
    QTemporaryDir root;
    QTemporaryDir runtimeRoot;
    QVERIFY(root.isValid() && runtimeRoot.isValid());
    QString runtime = runtimeRoot.path();
    if (obstacle == ListenObstacle::LongPath) {
        runtime = QDir(runtime).filePath(QString(100, QLatin1Char('r')));
        QVERIFY(QDir().mkpath(runtime));
    }
    const QString folder = root.filePath(QStringLiteral("data"));
    SingleInstance first(folder, runtime);
    if (obstacle == ListenObstacle::DirectoryAtSocket)
        QVERIFY(QDir().mkpath(first.serverPath()));
    if (obstacle == ListenObstacle::ReadOnlyFolder) {
        QFile lock(first.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        QVERIFY(QFile(runtime).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        if (::access(QFile::encodeName(runtime).constData(), W_OK) == 0)
            QSKIP("this user may write in a read-only folder");
    }

    QSignalSpy gaveUp(&first, &SingleInstance::guardGivenUp);
    QVERIFY(first.claim());
    QVERIFY(!first.isListening());

    // Each later start runs at once beside the programs before it, and gives the guard up in turn.
    Start second(folder, runtime);
    QTRY_VERIFY_WITH_TIMEOUT(second.said("running"), timeout);
    Start third(folder, runtime);
    QTRY_VERIFY_WITH_TIMEOUT(third.said("running"), timeout);
    for (Start *later : { &second, &third })
        QVERIFY2(later->said("gave up") && !later->said("waiting") && !later->ended(), later->output().constData());
    // Each says why.
    QCOMPARE(gaveUp.count(), 1);
    const QString why = gaveUp.at(0).at(0).toString();
    QVERIFY2(why.contains(first.serverPath()), qPrintable(why));
    QFile(runtime).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSingleInstance::lockFileThatCannotBeOpenedLeavesTheGuardOff_data()
{
    QTest::addColumn<LockObstacle>("obstacle");
    QTest::newRow("a directory at the lock path") << LockObstacle::Directory;
    QTest::newRow("a symbolic link at the lock path") << LockObstacle::SymbolicLink;
    QTest::newRow("a read-only runtime folder") << LockObstacle::ReadOnlyFolder;
}

// Without a lock file there is no guard: the log says so, and every start runs, as one of several
// (the store keeps itself whole). A link is never followed.
void TestSingleInstance::lockFileThatCannotBeOpenedLeavesTheGuardOff()
{
    QFETCH(LockObstacle, obstacle);
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    const QString folder = root.filePath(QStringLiteral("data"));
    SingleInstance first(folder, runtime.path());
    const QString target = root.filePath(QStringLiteral("target"));
    switch (obstacle) {
    case LockObstacle::Directory:
        QVERIFY(QDir().mkpath(first.lockPath()));
        break;
    case LockObstacle::SymbolicLink:
        QVERIFY(QFile::link(target, first.lockPath()));
        break;
    case LockObstacle::ReadOnlyFolder: {
        QFile runtimeFolder(runtime.path());
        QVERIFY(runtimeFolder.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        if (::access(QFile::encodeName(runtime.path()).constData(), W_OK) == 0)
            QSKIP("this user may write in a read-only folder");
        break;
    }
    }

    {
        const orvel::test::LogCapture log("orvel.instance", QStringLiteral("orvel.instance=true"));
        QVERIFY(first.claim());
        QVERIFY(!first.isListening());
        QCOMPARE(log.lines().size(), 1);
        const QString line = log.lines().constFirst();
        QVERIFY2(line.contains(QStringLiteral("guard is off")) && line.contains(first.lockPath()), qPrintable(line));
    }
    QVERIFY(!QFileInfo::exists(target));

    Start later(folder, runtime.path());
    QTRY_VERIFY_WITH_TIMEOUT(later.said("running"), timeout);
    QVERIFY2(!later.said("waiting"), later.output().constData());
    QFile(runtime.path()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ORVEL_TEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
