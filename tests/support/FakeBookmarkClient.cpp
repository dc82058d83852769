/*
 * Stands in for the bookmark server in tests. Each call is recorded in m_calls, its answer is
 * fixed before the coroutine first suspends, and answerLater then delays the reply. Replies come
 * through a zero-length timer, or, while m_holding is set, only after release() emits released, so
 * a test can inspect calls still in flight. When m_failing is set at call time, the call throws
 * m_failure if that is set, and otherwise a NetworkError.
 */
#include "FakeBookmarkClient.h"

#include "model/OrvelError.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

FakeBookmarkClient::FakeBookmarkClient(QObject *parent)
    : QObject(parent)
{
}

FakeBookmarkClient::~FakeBookmarkClient() = default;

// Every call waiting in answerLater awaits this same signal, so one release wakes them all at
// once.
void FakeBookmarkClient::release()
{
    Q_EMIT released();
}

int FakeBookmarkClient::callCount(Operation operation) const
{
    return int(std::count_if(
        m_calls.cbegin(), m_calls.cend(), [operation](const Call &call) { return call.operation == operation; }));
}

QCoro::Task<> FakeBookmarkClient::answerLater(bool fail)
{
    // m_heldCount counts the calls still waiting on released, so a test can tell how many are
    // held.
    if (m_holding) {
        ++m_heldCount;
        co_await qCoro(this, &FakeBookmarkClient::released);
        --m_heldCount;
    } else {
        // Even a zero timer hands the answer to the event loop, so no caller gets a result within
        // its own call.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::chrono::milliseconds(0));
        co_await timer;
    }
    // fail was taken when the call began, but m_failure is read only after the wait, so a test may
    // set it while a call is held.
    if (fail && m_failure)
        std::rethrow_exception(m_failure);
    if (fail)
        throw NetworkError(
            QNetworkReply::ConnectionRefusedError, std::nullopt, QStringLiteral("Connection refused (fake)"));
}

QList<Link> FakeBookmarkClient::takePage()
{
    // Once the queued pages run out, each further load answers with an empty list.
    return m_pages.isEmpty() ? QList<Link> {} : m_pages.takeFirst();
}

QCoro::Task<QList<Link>> FakeBookmarkClient::loadLinks(QStringList tags, std::optional<QString> searchText)
{
    m_calls.append({ Operation::loadLinks, tags, searchText, 0, std::nullopt, std::nullopt });
    // The flag is copied before suspending, so changing m_failing while a call is held does not
    // change its outcome. A failing load takes no page, which keeps the queue for the next try.
    const bool fail = m_failing;
    const QList<Link> page = fail ? QList<Link> {} : takePage();
    co_await answerLater(fail);
    co_return page;
}

QCoro::Task<QList<Link>> FakeBookmarkClient::loadMoreLinks(
    qint64 offset, QStringList tags, std::optional<QString> searchText)
{
    m_calls.append({ Operation::loadMoreLinks, tags, searchText, offset, std::nullopt, std::nullopt });
    const bool fail = m_failing;
    const QList<Link> page = fail ? QList<Link> {} : takePage();
    co_await answerLater(fail);
    co_return page;
}

QCoro::Task<SavedLink> FakeBookmarkClient::createLink(PostLink link)
{
    m_calls.append({ Operation::createLink, {}, std::nullopt, 0, std::nullopt, link });
    const bool fail = m_failing;
    SavedLink created;
    // Queued stored links are used first. Otherwise the link gets its id from m_nextCreatedId,
    // which rises by one for each link made this way.
    if (!fail)
        created = m_storedLinks.isEmpty() ? SavedLink { Link::fromPostLink(QString::number(m_nextCreatedId++), link) }
                                          : m_storedLinks.takeFirst();
    co_await answerLater(fail);
    co_return created;
}

QCoro::Task<SavedLink> FakeBookmarkClient::updateLink(Link link)
{
    m_calls.append({ Operation::updateLink, {}, std::nullopt, 0, link, std::nullopt });
    const bool fail = m_failing;
    // An update with no queued answer, or a failing one, takes the link that was sent.
    const SavedLink stored = fail || m_storedLinks.isEmpty() ? SavedLink { link } : m_storedLinks.takeFirst();
    co_await answerLater(fail);
    co_return stored;
}

QCoro::Task<std::optional<Link>> FakeBookmarkClient::checkLink(QString urlText)
{
    m_calls.append({ Operation::checkLink, {}, std::nullopt, 0, std::nullopt, std::nullopt, urlText });
    const bool fail = m_failing;
    // A URL missing from m_checkedLinks gives an empty optional.
    const std::optional<Link> found = m_checkedLinks.value(urlText);
    co_await answerLater(fail);
    co_return found;
}

QCoro::Task<> FakeBookmarkClient::deleteLink(Link link)
{
    m_calls.append({ Operation::deleteLink, {}, std::nullopt, 0, link, std::nullopt });
    co_await answerLater(m_failing);
}

QCoro::Task<Link> FakeBookmarkClient::loadLink(QString id)
{
    m_calls.append({ Operation::loadLink, {}, std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt, id });
    const bool fail = m_failing;
    // An id missing from m_loadableLinks is reported only after the wait, as a 404 ServerError.
    const std::optional<Link> found
        = m_loadableLinks.contains(id) ? std::optional<Link>(m_loadableLinks.value(id)) : std::nullopt;
    co_await answerLater(fail);
    if (!found)
        throw ServerError(
            ServerError::Case::bookmarkGone, 404, QStringLiteral("The bookmark no longer exists on the server."));
    co_return *found;
}

QCoro::Task<QList<Tag>> FakeBookmarkClient::loadTags()
{
    m_calls.append({ Operation::loadTags, {}, std::nullopt, 0, std::nullopt, std::nullopt });
    const bool fail = m_failing;
    const QList<Tag> tags = m_tags;
    co_await answerLater(fail);
    co_return tags;
}
