#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

// One running program per user session and data folder. The running program holds a lock file in
// the session's runtime folder, named after the data folder, for as long as it lives (the system
// releases it when the process ends, however it ends), and listens on a local socket beside it. A
// later start that finds the lock taken asks the running one over the socket to come forward and
// ends once it confirms; when it does not confirm (stopped, quitting), the later start waits until
// it answers (it then ends) or ends (it then runs itself). Programs on other data folders (as
// parallel tests run) never meet. Only the user can reach the socket.
// The running program looks at its socket file now and then: when someone removed or replaced it
// (a cleaner of temporary files, the user), it listens there again, and a later start that waits
// goes to the new socket.
// The guard never locks the user out: a program that cannot listen (at start or again) gives the
// lock up at once, and when the lock file cannot be opened there is no guard; later starts then
// run beside it.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // dataFolder: the folder whose program this is. runtimeFolder: where the lock and the socket
    // live; empty for the session's runtime folder ($XDG_RUNTIME_DIR).
    explicit SingleInstance(const QString &dataFolder, QString runtimeFolder = QString(), QObject *parent = nullptr);
    // Stops listening, then releases the lock.
    ~SingleInstance() override;

    // Either makes this process the running one, which then listens for later starts (true), or
    // has the running one come forward (false) once it confirms. Also true, without listening or
    // holding the lock, when the lock file cannot be opened (said in the log) or this process
    // cannot listen (guardGivenUp): the program then runs as one of several. Blocks while
    // another program holds the lock and has not confirmed, for as long as that program holds it
    // (a listening program, for its life); call it before any window exists.
    bool claim();

    // Stops answering later starts while keeping the lock: a quitting program lets a later start
    // wait for its end instead of coming forward just before it goes.
    void stopListening();

    // The socket's path.
    QString serverPath() const { return m_serverPath; }
    // The lock file's path.
    QString lockPath() const;
    // True once claim() made this process the listening one, until it stops listening.
    bool isListening() const { return m_listener >= 0; }

Q_SIGNALS:
    // A later start asked for the program to come forward; it is told so once the receivers return.
    void activationRequested();
    // claim() found another program that has not confirmed for a while; it waits on.
    void waitingForRunningProgram();
    // claim() took the lock but this process cannot listen (why), or its socket file was removed
    // or replaced and it cannot listen again: it gave the lock up, so that later starts run beside
    // it rather than wait for it.
    void guardGivenUp(const QString &why);

private:
    // Which file a path names: its device and inode.
    struct FileId {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileId &) const = default;
    };
    static std::optional<FileId> fileId(const QString &path);

    bool tryLock();
    bool awaitRunningProgram();
    bool anotherListens() const;
    void releaseLock();
    // Empty once listening; otherwise why not.
    QString listen();
    void closeListener();
    void checkSocketFile();
    QString keepLock();
    void acceptConnections();
    void serve(QLocalSocket *connection);
    void drop(QLocalSocket *connection);

    QString m_serverPath;
    int m_lock = -1;
    int m_listener = -1;
    // The socket file this program listens at.
    FileId m_socketFile;
    QSocketNotifier *m_acceptor = nullptr;
    QTimer *m_socketCheck = nullptr;
    // Open connections, the oldest first.
    QList<QLocalSocket *> m_connections;
};
