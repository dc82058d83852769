#pragma once

#include "model/BookmarkClient.h"
#include "model/Link.h"
#include "model/PostLink.h"
#include "model/Tag.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <optional>

// An in-memory BookmarkClient for the state tests: no network, every answer scripted.
//
//   FakeBookmarkClient client;
//   client.setPageSize(2);
//   client.queuePage({linkA, linkB});   // the answer to the next loadLinks/loadMoreLinks
//   client.setFailing(true);            // every operation from now on throws NetworkError
//   client.setHolding(true);            // operations wait until release()
//   ... client.calls() lists every call with its arguments, in order.
//
// An operation decides its answer when it is called; holding only delays it. Without holding it
// still answers on a later turn of the event loop, as a real request would, so the caller really
// suspends.
class FakeBookmarkClient final : public QObject, public BookmarkClient
{
    Q_OBJECT

public:
    enum class Operation {
        loadLinks,
        loadMoreLinks,
        createLink,
        updateLink,
        deleteLink,
        loadLink,
        checkLink,
        loadTags
    };

    struct Call {
        Operation operation;
        QStringList tags;
        std::optional<QString> searchText;
        qint64 offset = 0;
        std::optional<Link> link; // updateLink, deleteLink
        std::optional<PostLink> postLink; // createLink
        std::optional<QString> urlText = std::nullopt; // checkLink
        QString id = QString(); // loadLink
    };

    explicit FakeBookmarkClient(QObject *parent = nullptr);
    ~FakeBookmarkClient() override;
    Q_DISABLE_COPY_MOVE(FakeBookmarkClient)

    void setPageSize(qint64 pageSize) { m_pageSize = pageSize; }
    // Pages answer loadLinks and loadMoreLinks in the order queued; with none queued the answer is
    // an empty page.
    void queuePage(const QList<Link> &page) { m_pages.append(page); }
    void setTags(const QList<Tag> &tags) { m_tags = tags; }
    // createLink answers with the posted fields and the next id (1, 2, ...), as the server does.
    void setNextCreatedId(qint64 id) { m_nextCreatedId = id; }
    // The answers of the next createLink and updateLink calls, in the order queued, in place of
    // the echo of what was sent (the server's normalised tags, scraped title or dates, say); with
    // archived, the server holds the bookmark archived.
    void queueStoredLink(const Link &link, bool archived = false) { m_storedLinks.append({ link, archived }); }
    // The bookmark checkLink answers for a URL text (compared as given); none for any other.
    void setCheckedLink(const QString &urlText, const std::optional<Link> &link)
    {
        m_checkedLinks.insert(urlText, link);
    }
    // The bookmark loadLink answers for its id; any other id fails as the server's 404 does.
    void setLoadableLink(const Link &link) { m_loadableLinks.insert(link.id, link); }
    void setFailing(bool failing) { m_failing = failing; }
    // Failing operations throw this error instead of a NetworkError; null for the NetworkError.
    void setFailure(std::exception_ptr failure) { m_failure = std::move(failure); }
    void setHolding(bool holding) { m_holding = holding; }
    // Lets every held operation finish.
    void release();
    int heldCount() const { return m_heldCount; }

    QList<Call> calls() const { return m_calls; }
    int callCount(Operation operation) const;
    void clearCalls() { m_calls.clear(); }

    qint64 pageSize() const override { return m_pageSize; }
    QCoro::Task<QList<Link>> loadLinks(QStringList tags, std::optional<QString> searchText) override;
    QCoro::Task<QList<Link>> loadMoreLinks(qint64 offset, QStringList tags, std::optional<QString> searchText) override;
    QCoro::Task<SavedLink> createLink(PostLink link) override;
    QCoro::Task<SavedLink> updateLink(Link link) override;
    QCoro::Task<> deleteLink(Link link) override;
    QCoro::Task<Link> loadLink(QString id) override;
    QCoro::Task<std::optional<Link>> checkLink(QString urlText) override;
    QCoro::Task<QList<Tag>> loadTags() override;

Q_SIGNALS:
    void released();

private:
    // Waits for release() while holding, else for one turn of the event loop; then throws when
    // failing was set at the call.
    QCoro::Task<> answerLater(bool fail);
    QList<Link> takePage();

    qint64 m_pageSize = 100;
    QList<QList<Link>> m_pages;
    QList<Tag> m_tags;
    qint64 m_nextCreatedId = 1;
    QList<SavedLink> m_storedLinks;
    QHash<QString, std::optional<Link>> m_checkedLinks;
    QHash<QString, Link> m_loadableLinks;
    bool m_failing = false;
    std::exception_ptr m_failure;
    bool m_holding = false;
    int m_heldCount = 0;
    QList<Call> m_calls;
};
