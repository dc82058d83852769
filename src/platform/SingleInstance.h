#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

// One running program per user session and data folder. The first start listens on a local
// socket in the session's runtime folder, named after the data folder; a later start finds it
// there, asks it to come forward and ends. Programs on other data folders (as parallel tests run)
// never meet. Only the user can reach the socket.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // dataFolder: the folder whose program this is. runtimeFolder: where the socket lives; empty
    // for the session's runtime folder ($XDG_RUNTIME_DIR).
    explicit SingleInstance(const QString &dataFolder, QString runtimeFolder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Either makes this process the running one, which then listens for later starts (true), or,
    // when another runs already, asks that one to come forward (false). Also true, without
    // listening, when the socket cannot be made at all: the program then runs as one of several.
    // Blocks for as long as the local socket takes to answer, a few milliseconds; call it before
    // any window is shown.
    bool claim();

    // The socket's path.
    QString serverPath() const { return m_serverPath; }
    // True once claim() made this process the listening one.
    bool isListening() const;

Q_SIGNALS:
    // A later start asked for the program to come forward.
    void activationRequested();

private:
    void readRequests();

    QString m_serverPath;
    QLocalServer *m_server = nullptr;
};
