#include "platform/SingleInstance.h"

#include "platform/Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr QByteArrayView activateRequest = "activate\n";
constexpr QByteArrayView activatedAnswer = "activated\n";
// Milliseconds. A running program answers within a few: it is told at once that the window has
// come forward. Longer means that it is stopped, busy or quitting, and the later start says that
// it waits on.
constexpr int confirmTime = 2000;
// Milliseconds between a waiting start's looks at the lock and at the socket.
constexpr int pollInterval = 100;
// Milliseconds a connection may stay open without completing its request: a start writes it as it
// connects.
constexpr int idleTimeout = 5000;
// Connections open at once; a newer one closes the oldest. Each costs a file descriptor, and a
// process that runs out of them fails far from here.
constexpr int maxConnections = 16;
// Milliseconds accepting rests when the system has no file descriptor or memory for a connection.
constexpr int acceptPause = 200;
// Milliseconds between the running program's looks at its socket file: a later start that finds
// it removed or replaced waits about as long. A look is one lstat() in the runtime folder.
constexpr int socketCheckInterval = 1000;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString socketName(const QString &dataFolder)
{
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(QDir(dataFolder).absolutePath()));
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("orvel-%1.socket").arg(QString::fromLatin1(digest));
}

}

SingleInstance::SingleInstance(const QString &dataFolder, QString runtimeFolder, QObject *parent)
    : QObject(parent)
{
    if (runtimeFolder.isEmpty())
        runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder (one owned by another user is refused) there is no safe place.
    if (!runtimeFolder.isEmpty())
        m_serverPath = QDir(runtimeFolder).filePath(socketName(dataFolder));
}

SingleInstance::~SingleInstance()
{
    // The socket first: once the lock is free, the next program listens at the same path.
    stopListening();
    if (m_lock >= 0)
        releaseLock();
}

QString SingleInstance::lockPath() const
{
    return m_serverPath.isEmpty() ? QString() : m_serverPath + QStringLiteral(".lock");
}

bool SingleInstance::claim()
{
    if (m_lock >= 0)
        return true;
    if (m_serverPath.isEmpty()) {
        qCWarning(lcInstance) << "the one-program guard is off: there is no runtime folder";
        return true;
    }

    // The system's lock on the file decides, whatever the file holds: it is never removed, and the
    // system releases it when its holder ends, also after a crash. Not inherited by the programs
    // this one starts.
    m_lock = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock < 0) {
        // Every start meets the same file, so none waits for another; the store keeps itself whole.
        qCWarning(lcInstance).noquote() << "the one-program guard is off: the lock file" << lockPath()
                                        << "cannot be opened:" << systemError(errno);
        return true;
    }
    if ((!tryLock() && awaitRunningProgram()) || anotherListens()) {
        releaseLock();
        return false;
    }
    if (const QString why = listen(); !why.isEmpty()) {
        // Holding the lock unheard would keep every later start waiting for as long as this
        // program lives, with nothing on screen.
        releaseLock();
        Q_EMIT guardGivenUp(why);
    }
    return true;
}

void SingleInstance::releaseLock()
{
    ::close(m_lock);
    m_lock = -1;
}

bool SingleInstance::tryLock()
{
    return ::flock(m_lock, LOCK_EX | LOCK_NB) == 0;
}

// Asks the program that holds the lock to come forward, and waits for its confirmation (true) or
// for the lock (false), whichever comes first. The request goes again whenever a connection ends
// without the answer: a program listens only a moment after it took the lock, and one that was
// stopped may close the connection when it is continued.
bool SingleInstance::awaitRunningProgram()
{
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    QLocalSocket running;
    // The socket file it connects to, looked at before it connects: when the file is replaced
    // meanwhile, it connects once more.
    std::optional<FileId> connectedTo;
    bool asked = false;
    QByteArray answer;
    do {
        // Another file at the path: the running program listens again there, since its socket
        // file was removed or replaced; the one connected to may never answer.
        if (running.state() != QLocalSocket::UnconnectedState) {
            if (const std::optional<FileId> now = fileId(m_serverPath); now && now != connectedTo)
                running.abort();
        }
        if (running.state() == QLocalSocket::UnconnectedState) {
            asked = false;
            answer.clear();
            connectedTo = fileId(m_serverPath);
            running.connectToServer(m_serverPath);
        }
        if (!asked && running.waitForConnected(pollInterval)) {
            running.write(activateRequest.data(), activateRequest.size());
            running.flush();
            asked = true;
        }
        if (asked && running.state() == QLocalSocket::ConnectedState) {
            running.waitForReadyRead(pollInterval);
            answer += running.read(activatedAnswer.size() - answer.size());
            if (answer == activatedAnswer)
                return true;
        } else {
            QThread::msleep(pollInterval);
        }
        if (!told && waited.hasExpired(confirmTime)) {
            told = true;
            Q_EMIT waitingForRunningProgram();
        }
    } while (!tryLock());
    return false;
}

// A program that listens without holding the lock (its lock file was removed while it ran) is the
// running one all the same: it is asked to come forward.
bool SingleInstance::anotherListens() const
{
    QLocalSocket running;
    running.connectToServer(m_serverPath);
    if (!running.waitForConnected(confirmTime))
        return false;
    running.write(activateRequest.data(), activateRequest.size());
    running.waitForBytesWritten(confirmTime);
    return true;
}

std::optional<SingleInstance::FileId> SingleInstance::fileId(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileId { quint64(status.st_dev), quint64(status.st_ino) };
}

// Listens at the socket's path, which the lock makes this program's: a file there was left by a
// program that ended without removing it, or put there by someone else.
QString SingleInstance::listen()
{
    const QByteArray path = QFile::encodeName(m_serverPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path)) {
        return QStringLiteral("the socket path %1 is longer than %2 bytes")
            .arg(m_serverPath)
            .arg(sizeof(address.sun_path) - 1);
    }
    std::memcpy(address.sun_path, path.constData(), path.size());

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return QStringLiteral("no socket can be made: %1").arg(systemError(errno));
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        const int error = errno;
        ::close(listener);
        return QStringLiteral("%1 cannot be replaced: %2").arg(m_serverPath, systemError(error));
    }
    // Only the user may connect, which takes write access to the file: set before anyone can.
    const bool bound = ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    if (!bound || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(listener);
        if (bound)
            ::unlink(path.constData());
        return QStringLiteral("it cannot listen at %1: %2").arg(m_serverPath, systemError(error));
    }
    m_listener = listener;
    m_socketFile = fileId(m_serverPath).value_or(FileId());
    m_acceptor = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(m_acceptor, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    if (!m_socketCheck) {
        m_socketCheck = new QTimer(this);
        m_socketCheck->setInterval(socketCheckInterval);
        connect(m_socketCheck, &QTimer::timeout, this, &SingleInstance::checkSocketFile);
    }
    m_socketCheck->start();
    return {};
}

void SingleInstance::closeListener()
{
    delete m_acceptor;
    m_acceptor = nullptr;
    ::close(m_listener);
    m_listener = -1;
    m_socketCheck->stop();
}

void SingleInstance::stopListening()
{
    if (m_listener < 0)
        return;
    closeListener();
    // Only its own file: one put in its place since is someone else's.
    if (fileId(m_serverPath) == m_socketFile)
        ::unlink(QFile::encodeName(m_serverPath).constData());
    while (!m_connections.isEmpty())
        drop(m_connections.constFirst());
}

// A socket file removed or replaced (a cleaner of temporary files, the user) would leave later
// starts no one to ask: they would wait for this program's end. It listens there again, as long as
// the lock is still its own; otherwise it gives the lock up, as at a start where it cannot listen.
// Connections open to the old socket are still served.
void SingleInstance::checkSocketFile()
{
    if (fileId(m_serverPath) == m_socketFile)
        return;
    closeListener();
    QString why = keepLock();
    if (why.isEmpty())
        why = listen();
    if (why.isEmpty()) {
        qCInfo(lcInstance).noquote() << "the socket file" << m_serverPath
                                     << "was removed or replaced; listening there again";
        return;
    }
    releaseLock();
    Q_EMIT guardGivenUp(why);
}

// Empty when this program holds the lock on the file now at the lock path, which it takes anew when
// its own file was removed or replaced and no other program holds the new one; otherwise why not.
QString SingleInstance::keepLock()
{
    struct stat held = {};
    if (::fstat(m_lock, &held) == 0 && fileId(lockPath()) == FileId { quint64(held.st_dev), quint64(held.st_ino) })
        return {};
    const int lock = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        const int error = errno;
        return QStringLiteral("its lock file %1 was removed and cannot be made again: %2")
            .arg(lockPath(), systemError(error));
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return QStringLiteral("its lock file %1 was removed, and another program holds the one there now")
            .arg(lockPath());
    }
    releaseLock();
    m_lock = lock;
    return {};
}

void SingleInstance::acceptConnections()
{
    // A bounded number at a time, so that a flood of connections does not hold up the GUI thread.
    for (int accepted = 0; accepted < maxConnections; ++accepted) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN)
                return;
            // Out of file descriptors or memory. The listener stays, and with it the socket file:
            // the oldest connection makes room, or, with none open, accepting rests a moment.
            if ((errno == EMFILE || errno == ENFILE) && !m_connections.isEmpty()) {
                drop(m_connections.constFirst());
                continue;
            }
            m_acceptor->setEnabled(false);
            QTimer::singleShot(acceptPause, m_acceptor, [acceptor = m_acceptor] { acceptor->setEnabled(true); });
            return;
        }
        if (m_connections.size() >= maxConnections)
            drop(m_connections.constFirst());
        auto *connection = new QLocalSocket(this);
        connection->setSocketDescriptor(descriptor);
        m_connections.append(connection);
        serve(connection);
    }
}

void SingleInstance::serve(QLocalSocket *connection)
{
    const auto read = [this, connection] {
        if (connection->canReadLine()) {
            if (connection->readLine() != activateRequest.toByteArray()) {
                drop(connection);
                return;
            }
            Q_EMIT activationRequested();
            connection->write(activatedAnswer.data(), activatedAnswer.size());
            connection->disconnectFromServer();
        } else if (connection->bytesAvailable() >= activateRequest.size()) {
            // Not a request of ours.
            drop(connection);
        }
    };
    connect(connection, &QLocalSocket::readyRead, this, read);
    connect(connection, &QLocalSocket::disconnected, this, [this, connection] { drop(connection); });
    QTimer::singleShot(idleTimeout, connection, [this, connection] { drop(connection); });
    read();
}

void SingleInstance::drop(QLocalSocket *connection)
{
    m_connections.removeOne(connection);
    connection->abort();
    connection->deleteLater();
}
