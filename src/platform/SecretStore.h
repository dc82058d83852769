#pragma once

#include <QString>

// Values of one service name in the desktop's Secret Service (GNOME Keyring, KWallet), one UTF-8
// text per key. Every call goes to the Secret Service synchronously and nothing is cached, so a
// value written by one process is seen by another at its next read. Nothing is ever kept
// anywhere else: without a Secret Service, reads and writes fail.
//
// Items carry the attributes "service" (the service name) and "key"; an item in a locked
// collection is neither read nor unlocked here, so no call ever opens a password prompt to read.
class SecretStore final
{
public:
    struct ReadResult {
        enum class Status {
            Found,
            Missing,
            Failed,
        };

        Status status = Status::Missing;
        QString value; // set when Found
        QString error; // a text for the user when Failed

        bool found() const { return status == Status::Found; }
        bool missing() const { return status == Status::Missing; }
        bool failed() const { return status == Status::Failed; }
    };

    struct WriteResult {
        bool ok = true;
        QString error; // a text for the user when not ok
    };

    explicit SecretStore(QString service);

    QString service() const { return m_service; }

    ReadResult read(const QString &key) const;
    // Adds the key's item or replaces its value.
    WriteResult write(const QString &key, const QString &value) const;
    // Removing a key that has no item succeeds.
    WriteResult remove(const QString &key) const;

    // How many reads, writes and removals ran on the thread of the application object, where each
    // one holds up every window until the Secret Service answers. For measurements.
    static int callsOnGuiThread();
    // How many writes and removals this process asked of the Secret Service, on any thread. For
    // measurements.
    static int changesMade();

private:
    QString m_service;
};
