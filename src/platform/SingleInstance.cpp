#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

constexpr QByteArrayView activateRequest = "activate\n";
// Milliseconds. A running program answers a local connection at once, even while busy: the
// system accepts it for the program.
constexpr int connectTimeout = 2000;
// Milliseconds a start waits for another one that is deciding at the same moment.
constexpr int lockTimeout = 5000;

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

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::claim()
{
    if (m_server || m_serverPath.isEmpty())
        return true;

    // Two starts at the same moment decide one after the other, so that exactly one listens. A
    // lock left by a start that crashed is taken over; without any lock the start goes on as well.
    QLockFile lock(m_serverPath + QStringLiteral(".lock"));
    lock.tryLock(lockTimeout);

    QLocalSocket running;
    running.connectToServer(m_serverPath);
    if (running.waitForConnected(connectTimeout)) {
        running.write(activateRequest.data(), activateRequest.size());
        running.waitForBytesWritten(connectTimeout);
        running.disconnectFromServer();
        return false;
    }

    // Nobody answers: a socket file there was left by a program that ended without removing it.
    QLocalServer::removeServer(m_serverPath);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverPath)) {
        delete server;
        return true;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::readRequests);
    m_server = server;
    return true;
}

void SingleInstance::readRequests()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const auto read = [this, socket] {
            if (socket->canReadLine()) {
                if (socket->readLine() == activateRequest.toByteArray())
                    Q_EMIT activationRequested();
                socket->disconnectFromServer();
            } else if (socket->bytesAvailable() >= activateRequest.size()) {
                // Not a request of ours.
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        read();
    }
}
