#pragma once

#include <QStringList>
#include <QtGlobal>

// For the tests that talk to the real Secret Service. They run on a private session bus with an
// unlocked keyring (with-keyring.sh), and once more without any session bus, where the Secret
// Service cannot be reached.
namespace orvel::test {

bool hasSessionBus();

// Points HOME at a folder inside testRoot() and drops XDG_RUNTIME_DIR, so that anything a
// fallback wrote in the clear would land where filesInTestRoot() finds it. False when the folder
// could not be made.
bool confineHomeToTestRoot();

// Every file below testRoot(), hidden ones included.
QStringList filesInTestRoot();

// Locks the session's default collection. Locking needs no prompt; unlocking would, so nothing
// after this in the run can use the keyring. False when the call failed or took over 10 s.
bool lockDefaultCollection();

// The process that provides the Secret Service on the session bus, as the bus tells it; 0 when
// it cannot be told.
qint64 secretServiceProcess();

// Holds a process stopped while it lives: a peer that takes every call and never answers.
class StoppedProcess final
{
public:
    explicit StoppedProcess(qint64 process);
    ~StoppedProcess();
    Q_DISABLE_COPY_MOVE(StoppedProcess)

private:
    qint64 m_process;
};

}
