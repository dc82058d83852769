#pragma once

#include "platform/GroupStore.h"

#include <QSemaphore>
#include <QString>

#include <atomic>
#include <thread>

namespace orvel::test {

// The other program holding the store: a connection of its own, on a thread of its own, inside a
// write transaction from construction until letGo(). It gives up after a minute, which only a
// thread that waits for the store while it holds it comes to.
class HeldStore
{
    Q_DISABLE_COPY_MOVE(HeldStore)

public:
    explicit HeldStore(const QString &storePath)
        : m_thread([this, storePath] {
            GroupStore store(storePath);
            store.transaction([this] {
                m_holding.release();
                m_answered = m_goOn.tryAcquire(1, 60'000);
            });
        })
    {
        m_holding.acquire();
    }
    ~HeldStore() { letGo(); }

    // Ends the transaction. True when it was still waiting to be let go: nothing on this thread
    // kept it waiting until it gave up.
    bool letGo()
    {
        if (m_thread.joinable()) {
            m_goOn.release();
            m_thread.join();
        }
        return m_answered;
    }

private:
    QSemaphore m_holding;
    QSemaphore m_goOn;
    std::atomic_bool m_answered = false;
    std::thread m_thread;
};

}
