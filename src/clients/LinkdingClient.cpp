#include "LinkdingClient.h"

#include "ClientError.h"
#include "JsonFields.h"
#include "LinkdingLink.h"
#include "LinkdingPostLink.h"
#include "LinkdingResult.h"
#include "LinkdingTagResult.h"
#include "Network.h"
#include "OrvelError.h"
#include "OrvelKeychain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSet>
#include <QUrl>

#include <utility>

// The operations hand their work to free coroutines that hold their own reference to the
// credential store: a task may outlive the client, so nothing touches the client after a co_await.

namespace {

const QString bookmarksPath = QStringLiteral("/api/bookmarks/");
const QString tagsPath = QStringLiteral("/api/tags/");
const QString checkPath = QStringLiteral("/api/bookmarks/check/");

// A query pair whose value is already percent-encoded.
using QueryPairs = QList<std::pair<QString, QString>>;

// The characters RFC 3986 allows in a query; every other one is percent-encoded.
QString encodeQueryComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,;=:@/?"));
}

// A search term keeps only what cannot be mistaken for query syntax or the server's form decoding,
// so "&", "=", "+", "#", "%" and spaces in a search reach the server as typed.
QString encodeSearchTerm(const QString &term)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(term, "!:@/?"));
}

// The value of "q": one "#name" term per tag, then the search text (also when empty), joined by a
// literal "+" that the server reads as the separator.
QString searchQuery(const QStringList &tags, const std::optional<QString> &searchText)
{
    QStringList terms;
    terms.reserve(tags.size() + 1);
    for (const QString &tag : tags)
        terms.append(encodeSearchTerm(QLatin1Char('#') + tag));
    if (searchText)
        terms.append(encodeSearchTerm(*searchText));
    return terms.join(QLatin1Char('+'));
}

// The endpoint with the path appended as text; the endpoint is not mended.
QUrl serverUrl(const OrvelKeychain &keychain, const QString &path, const QueryPairs &query = {})
{
    QUrl url(keychain.endpoint() + path);
    if (!url.isValid())
        throw ClientError(ClientError::Case::unknownURL);
    if (!query.isEmpty()) {
        QStringList pairs;
        for (const auto &[key, encodedValue] : query)
            pairs.append(encodeQueryComponent(key) + QLatin1Char('=') + encodedValue);
        // Strict mode keeps the encoding exactly as built.
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

QString bookmarkPath(const QString &id)
{
    return bookmarksPath + QString::fromLatin1(QUrl::toPercentEncoding(id)) + QLatin1Char('/');
}

QNetworkRequest authorizedRequest(const OrvelKeychain &keychain, const QUrl &url, bool jsonContent)
{
    QNetworkRequest request = Network::makeRequest(url, Network::defaultTimeout, /*carriesCredentials=*/true);
    request.setRawHeader("Authorization", "Token " + keychain.secret().toUtf8());
    if (jsonContent)
        request.setRawHeader("Content-Type", "application/json");
    return request;
}

bool sameOrigin(const QUrl &lhs, const QUrl &rhs)
{
    const auto defaultPort = [](const QUrl &url) {
        if (url.scheme() == QLatin1String("http"))
            return 80;
        if (url.scheme() == QLatin1String("https"))
            return 443;
        return -1;
    };
    return lhs.scheme() == rhs.scheme() && lhs.host() == rhs.host()
        && lhs.port(defaultPort(lhs)) == rhs.port(defaultPort(rhs));
}

template<typename Item>
struct Page {
    QList<Item> items;
    std::optional<QUrl> next;
};

Page<Link> decodeLinkPage(const QByteArray &body)
{
    const LinkdingResult result = LinkdingResult::fromJson(JsonFields::parseObject(body));
    Page<Link> page;
    page.items.reserve(result.results.size());
    for (const LinkdingLink &link : result.results)
        page.items.append(Link::fromLinkdingLink(link));
    page.next = result.next;
    return page;
}

Page<Tag> decodeTagPage(const QByteArray &body)
{
    const LinkdingTagResult result = LinkdingTagResult::fromJson(JsonFields::parseObject(body));
    return {result.results, result.next};
}

// Reads the first page and then every page its "next" address leads to, as long as that address
// stays on the endpoint's origin (the token goes with each request) and has not been read already
// (a server pointing back at a page would otherwise never let the load finish). Any failure fails
// the whole load: no partial list is given.
template<typename Item>
QCoro::Task<QList<Item>> loadAllPages(std::shared_ptr<OrvelKeychain> keychain, QUrl firstUrl, bool jsonContent,
                                      Page<Item> (*decode)(const QByteArray &))
{
    QList<Item> items;
    QSet<QUrl> requested;
    QUrl url = firstUrl;
    while (true) {
        requested.insert(url);
        const Network::Response response = co_await Network::send(authorizedRequest(*keychain, url, jsonContent), "GET");
        Page<Item> page = decode(response.body);
        items.append(std::move(page.items));
        if (!page.next)
            break;
        const QUrl next = url.resolved(*page.next);
        if (!next.isValid() || !sameOrigin(next, firstUrl) || requested.contains(next))
            break;
        url = next;
    }
    co_return items;
}

QCoro::Task<QList<Link>> loadFirstPage(std::shared_ptr<OrvelKeychain> keychain, QueryPairs query)
{
    const QUrl url = serverUrl(*keychain, bookmarksPath, query);
    const Network::Response response = co_await Network::send(authorizedRequest(*keychain, url, false), "GET");
    co_return decodeLinkPage(response.body).items;
}

QCoro::Task<Link> sendCreate(std::shared_ptr<OrvelKeychain> keychain, PostLink link)
{
    const QUrl url = serverUrl(*keychain, bookmarksPath);
    const QNetworkRequest request = authorizedRequest(*keychain, url, true);
    const LinkdingPostLink body = LinkdingPostLink::fromPostLink(link);
    const Network::Response response =
        co_await Network::send(request, "POST", QJsonDocument(body.toJson()).toJson(QJsonDocument::Compact));
    co_return Link::fromLinkdingLink(LinkdingLink::fromJson(JsonFields::parseObject(response.body)));
}

// PATCH rather than PUT: a PUT resets every field it leaves out, and the server's notes, sharing
// and archiving are fields this system never holds.
QCoro::Task<Link> sendUpdate(std::shared_ptr<OrvelKeychain> keychain, Link link)
{
    const QUrl url = serverUrl(*keychain, bookmarkPath(link.id));
    const QNetworkRequest request = authorizedRequest(*keychain, url, true);
    const LinkdingPostLink body = LinkdingPostLink::fromLink(link);
    const Network::Response response =
        co_await Network::send(request, "PATCH", QJsonDocument(body.toJson()).toJson(QJsonDocument::Compact));
    co_return Link::fromLinkdingLink(LinkdingLink::fromJson(JsonFields::parseObject(response.body)));
}

// The answer's "bookmark" is the stored record or null; its page metadata is not used.
QCoro::Task<std::optional<Link>> sendCheck(std::shared_ptr<OrvelKeychain> keychain, QUrl link)
{
    const QUrl url = serverUrl(*keychain, checkPath,
                               {{QStringLiteral("url"), encodeSearchTerm(JsonFields::urlText(link))}});
    const Network::Response response = co_await Network::send(authorizedRequest(*keychain, url, false), "GET");
    const QJsonObject answer = JsonFields::parseObject(response.body);
    const QString key = QStringLiteral("bookmark");
    if (!answer.contains(key))
        throw DecodingError(key, QStringLiteral("the member is missing"));
    const QJsonValue bookmark = answer.value(key);
    if (bookmark.isNull())
        co_return std::nullopt;
    if (!bookmark.isObject())
        throw DecodingError(key, QStringLiteral("expected an object or null"));
    co_return Link::fromLinkdingLink(LinkdingLink::fromJson(bookmark.toObject()));
}

QCoro::Task<> sendMarking(std::shared_ptr<OrvelKeychain> keychain, QString id, bool unread)
{
    const QUrl url = serverUrl(*keychain, bookmarkPath(id));
    const QNetworkRequest request = authorizedRequest(*keychain, url, true);
    const QJsonObject body{{QStringLiteral("unread"), unread}};
    co_await Network::send(request, "PATCH", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QCoro::Task<> sendDelete(std::shared_ptr<OrvelKeychain> keychain, Link link)
{
    const QUrl url = serverUrl(*keychain, bookmarkPath(link.id));
    co_await Network::send(authorizedRequest(*keychain, url, true), "DELETE");
}

QCoro::Task<QList<Link>> sendUnreadLoad(std::shared_ptr<OrvelKeychain> keychain, qint64 pageSize)
{
    const QUrl url = serverUrl(*keychain, bookmarksPath,
                               {{QStringLiteral("q"), encodeQueryComponent(QStringLiteral("!unread"))},
                                {QStringLiteral("limit"), QString::number(pageSize)}});
    co_return co_await loadAllPages<Link>(keychain, url, false, &decodeLinkPage);
}

QCoro::Task<QList<Tag>> sendTagLoad(std::shared_ptr<OrvelKeychain> keychain)
{
    const QUrl url = serverUrl(*keychain, tagsPath);
    co_return co_await loadAllPages<Tag>(keychain, url, true, &decodeTagPage);
}

}

LinkdingClient::LinkdingClient(qint64 pageSize, std::shared_ptr<OrvelKeychain> keychain)
    : m_pageSize(pageSize)
    , m_keychain(std::move(keychain))
{
}

QCoro::Task<QList<Link>> LinkdingClient::loadLinks(QStringList tags, std::optional<QString> searchText)
{
    return loadFirstPage(m_keychain, {{QStringLiteral("q"), searchQuery(tags, searchText)}});
}

QCoro::Task<QList<Link>> LinkdingClient::loadMoreLinks(qint64 offset, QStringList tags, std::optional<QString> searchText)
{
    return loadFirstPage(m_keychain, {{QStringLiteral("offset"), QString::number(offset)},
                                      {QStringLiteral("q"), searchQuery(tags, searchText)}});
}

QCoro::Task<Link> LinkdingClient::createLink(PostLink link)
{
    return sendCreate(m_keychain, std::move(link));
}

QCoro::Task<Link> LinkdingClient::updateLink(Link link)
{
    return sendUpdate(m_keychain, std::move(link));
}

QCoro::Task<> LinkdingClient::deleteLink(Link link)
{
    return sendDelete(m_keychain, std::move(link));
}

QCoro::Task<std::optional<Link>> LinkdingClient::checkLink(QUrl url)
{
    return sendCheck(m_keychain, std::move(url));
}

QCoro::Task<QList<Tag>> LinkdingClient::loadTags()
{
    return sendTagLoad(m_keychain);
}

QCoro::Task<QList<Link>> LinkdingClient::loadUnreadLinks()
{
    return sendUnreadLoad(m_keychain, m_pageSize);
}

QCoro::Task<> LinkdingClient::markAsRead(QString id)
{
    return sendMarking(m_keychain, std::move(id), false);
}

QCoro::Task<> LinkdingClient::markAsUnread(QString id)
{
    return sendMarking(m_keychain, std::move(id), true);
}
