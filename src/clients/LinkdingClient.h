#pragma once

#include "model/BookmarkClient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class OrvelKeychain;
struct LinkdingOwnChanges;

// The REST client of the Linkding bookmark server. It keeps no connection state: the endpoint and
// the API token are read from the credential store at the start of every operation, so a change in
// the settings applies to the next one; all pages of one list load go to the server, with the
// token, that the load started with. GUI thread only.
//
// A failed answer fails the operation with a ServerError when the answer tells why (401: the
// token; 400: the server's messages; 404: a bookmark gone, or an address that is no bookmark API,
// as is a list answer that is no JSON), else with a NetworkError carrying the status. Every request
// has a deadline and its answer a size cap (a page, one bookmark), passing which fails it with a
// NetworkError. Nothing is sent, and the operation fails with a ClientError, when
// the keyring did not answer with the endpoint and token in time or when the token holds characters
// a header cannot carry (ApiToken).
//
// Lists of several pages are read whole or not at all: a later page is asked from the configured
// endpoint with the limit and offset of the server's "next" address (which behind a reverse proxy
// can name another scheme, host or path), and a "next" that cannot be read or asks again for a
// page already read fails the load with a DecodingError, as do pages that end with fewer items
// than the list's "count". A list whose "count" changes between two of its pages changed under the
// paging (a bookmark left or joined it before the page boundary, which skips or repeats an item): it
// is read again from its first page, and a list that keeps changing fails the load. Only changes
// made elsewhere count toward that: a read during which this client sent a change of its own (a
// read mark, an edit, a deletion), which the caller applies to the answer itself, is read again
// without counting.
//
// A tag list's search text is kept inside its tags: the tag terms are written again after every
// "or" outside parentheses, which the server's search would otherwise read as leading out of them.
class LinkdingClient final : public BookmarkClient
{
public:
    LinkdingClient(qint64 pageSize, std::shared_ptr<OrvelKeychain> keychain);

    qint64 pageSize() const override { return m_pageSize; }

    QCoro::Task<QList<Link>> loadLinks(QStringList tags, std::optional<QString> searchText) override;
    QCoro::Task<QList<Link>> loadMoreLinks(qint64 offset, QStringList tags, std::optional<QString> searchText) override;
    QCoro::Task<SavedLink> createLink(PostLink link) override;
    QCoro::Task<SavedLink> updateLink(Link link) override;
    QCoro::Task<> deleteLink(Link link) override;
    QCoro::Task<Link> loadLink(QString id) override;
    QCoro::Task<std::optional<Link>> checkLink(QString urlText) override;
    // Every tag, following the server's pages.
    QCoro::Task<QList<Tag>> loadTags() override;

    // Every unread bookmark: the first page holds up to pageSize(), later pages follow the
    // server's "next" address by its limit and offset.
    QCoro::Task<QList<Link>> loadUnreadLinks();
    QCoro::Task<> markAsRead(QString id);
    QCoro::Task<> markAsUnread(QString id);

    // What the server at an endpoint made of a probe.
    enum class Probe {
        reachable, // a 2xx answer
        tokenRefused, // 401: the server is there, and does not take the token
        unreachable, // anything else, or nothing sent
    };

    // GET /api/tags/ with the token from the server at endpoint, within the time-out. Unreachable
    // without an endpoint or token, for a token a header cannot carry (nothing is sent then) and
    // for an endpoint that is no http or https address; the token is not sent on past a redirect
    // to another origin.
    static QCoro::Task<Probe> probe(QString endpoint, QString secret, std::chrono::milliseconds timeout);

private:
    const qint64 m_pageSize;
    const std::shared_ptr<OrvelKeychain> m_keychain;
    // The changes this client sent, for the paged reads to tell them from changes made elsewhere.
    const std::shared_ptr<LinkdingOwnChanges> m_ownChanges;
};
