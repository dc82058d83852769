#include "clients/LinkdingClient.h"

#include "clients/ClientError.h"
#include "clients/ClientsLogging.h"
#include "model/ApiToken.h"
#include "model/JsonFields.h"
#include "model/LinkdingLink.h"
#include "model/LinkdingPostLink.h"
#include "model/LinkdingResult.h"
#include "model/LinkdingTagResult.h"
#include "model/OrvelError.h"
#include "model/OrvelKeychain.h"
#include "platform/LinkDetector.h"
#include "platform/Network.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <utility>

// Counts the changes a client sent: those started, and those whose answer has not come yet (the
// server makes the change at some moment in between).
struct LinkdingOwnChanges {
    quint64 started = 0;
    int running = 0;
};

// The operations hand their work to free coroutines that hold their own reference to the
// credential store: a task may outlive the client, so nothing touches the client after a co_await.

namespace {

const QString bookmarksPath = QStringLiteral("/api/bookmarks/");
const QString tagsPath = QStringLiteral("/api/tags/");
const QString checkPath = QStringLiteral("/api/bookmarks/check/");

// What one answer may take. A page of 100 bookmarks is about 100 KB, more with long notes; a page
// of 100 tags about 10 KB; one bookmark a few KB. The deadline counts from sending the request to
// the answer's last byte.
constexpr std::chrono::seconds answerDeadline { 90 };
const Network::Limits pageLimits { 8 * 1024 * 1024, answerDeadline };
const Network::Limits tagPageLimits { 2 * 1024 * 1024, answerDeadline };
const Network::Limits bookmarkLimits { 1024 * 1024, answerDeadline };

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

// The search text with the tag terms written again after every "or" outside parentheses. The
// server's search reads "#tag seed or Tom" as "(#tag and seed) or Tom", which brings bookmarks from
// outside the tag; "#tag seed or #tag Tom" keeps each alternative inside it ("not" binds tighter
// than the implied "and", so it never leads out). A profile on the legacy search takes every word
// as a term that must match, where a repeated tag term changes nothing: it finds what it found.
// Words are only ever added between words, so the legacy terms stay as typed; a text without such
// an "or" (an "or" in a "quoted phrase" is part of the phrase) stays exactly as it is.
QString keptInsideTags(const QString &text, const QStringList &tagTerms)
{
    if (tagTerms.isEmpty())
        return text;
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString result;
    qsizetype copied = 0;
    int depth = 0;
    bool quoted = false; // inside a "quoted phrase", which is one term
    QRegularExpressionMatchIterator words = word.globalMatch(text);
    while (words.hasNext()) {
        const QRegularExpressionMatch match = words.next();
        // The search splits a word at parentheses and quotes; an "or" that ends the word can be
        // followed by the tag terms.
        QString lastPart;
        for (const QChar c : match.capturedView()) {
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
                lastPart.clear();
            } else if (!quoted && (c == QLatin1Char('(') || c == QLatin1Char(')'))) {
                depth += c == QLatin1Char('(') ? 1 : -1;
                lastPart.clear();
            } else {
                lastPart += c;
            }
        }
        if (!quoted && depth <= 0 && lastPart.compare(QLatin1String("or"), Qt::CaseInsensitive) == 0) {
            result += QStringView(text).mid(copied, match.capturedEnd() - copied);
            result += QLatin1Char(' ') + tagTerms.join(QLatin1Char(' '));
            copied = match.capturedEnd();
        }
    }
    result += QStringView(text).mid(copied);
    return result;
}

// The value of "q": one "#name" term per tag, then the search text (also when empty), joined by a
// literal "+" that the server reads as the separator.
QString searchQuery(const QStringList &tags, const std::optional<QString> &searchText)
{
    QStringList tagTerms;
    tagTerms.reserve(tags.size());
    for (const QString &tag : tags)
        tagTerms.append(QLatin1Char('#') + tag);
    QStringList terms;
    terms.reserve(tags.size() + 1);
    for (const QString &term : std::as_const(tagTerms))
        terms.append(encodeSearchTerm(term));
    if (searchText)
        terms.append(encodeSearchTerm(keptInsideTags(*searchText, tagTerms)));
    return terms.join(QLatin1Char('+'));
}

// Held by a change's coroutine for as long as it runs.
class OwnChange
{
public:
    explicit OwnChange(std::shared_ptr<LinkdingOwnChanges> changes)
        : m_changes(std::move(changes))
    {
        ++m_changes->started;
        ++m_changes->running;
    }
    ~OwnChange() { --m_changes->running; }
    Q_DISABLE_COPY_MOVE(OwnChange)

private:
    const std::shared_ptr<LinkdingOwnChanges> m_changes;
};

// The endpoint and the token as the credential store held them when a request was made.
struct ServerAccess {
    QString endpoint;
    QString token;
    // Why the keyring gave no values (it did not answer in time, or a read failed); empty when it
    // gave them. Both values are then empty, or hold what could be read.
    QString keyringError;
};

// Read once at the start of every operation (a list of several pages included), so that a change
// in the settings applies to the next one; away from the caller's thread, as the keyring may take
// long to answer.
QCoro::Task<ServerAccess> readAccess(std::shared_ptr<OrvelKeychain> keychain)
{
    auto read = std::make_shared<ServerAccess>();
    // A named task: g++ 12 destroys a temporary closure inside a co_await expression twice.
    QCoro::Task<bool> reading = keychain->runInBackground([read](OrvelKeychain &store) {
        const auto noteFailure = [&] {
            if (store.lastOperationFailed() && read->keyringError.isEmpty()) {
                read->keyringError
                    = store.lastError().isEmpty() ? QStringLiteral("The keyring could not be read") : store.lastError();
            }
        };
        read->endpoint = store.endpoint();
        noteFailure();
        read->token = store.secret();
        noteFailure();
    });
    if (!co_await std::move(reading)) {
        ServerAccess silent;
        silent.keyringError = OrvelKeychain::noAnswerText();
        co_return silent;
    }
    co_return *read;
}

// Where the user enters the server's address: the application's menu, also for the share tool,
// which has no settings of its own.
const QString endpointSetting = QStringLiteral("Orvel under File \u203A Settings\u2026, Account tab, API Endpoint");

// The endpoint with the path appended as text; the endpoint is not mended. Without the keyring's
// values there is no request to make: the error says why rather than what an address without a
// scheme would fail with. So does an endpoint that is missing or no web address: no transport
// reaches it, and Qt's own words ('Protocol "" is unknown') would not tell the user what to do.
QUrl serverUrl(const ServerAccess &access, const QString &path, const QueryPairs &query = {})
{
    if (!access.keyringError.isEmpty())
        throw ClientError(ClientError::Case::keyringUnavailable, access.keyringError);
    if (access.endpoint.trimmed().isEmpty()) {
        throw NetworkError(QNetworkReply::ProtocolUnknownError, std::nullopt,
            QStringLiteral("No server address is set. Enter your Linkding server's address in %1.")
                .arg(endpointSetting));
    }
    QUrl url(access.endpoint + path);
    if (!url.isValid())
        throw ClientError(ClientError::Case::unknownURL);
    if (!LinkDetector::isWebLink(url)) {
        // The endpoint is not repeated: it may hold a password.
        throw NetworkError(QNetworkReply::ProtocolUnknownError, std::nullopt,
            QStringLiteral("The server address must start with http:// or https:// and name the server, as in "
                           "https://links.example.org. Correct it in %1.")
                .arg(endpointSetting));
    }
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

// A token that a header cannot carry is never set: a line break in it would add headers of its own
// to the request.
QNetworkRequest authorizedRequest(const ServerAccess &access, const QUrl &url, bool jsonContent)
{
    if (ApiToken::refusalReason(access.token)) {
        qCInfo(lcClients).noquote() << "the stored API token holds characters a header cannot carry; nothing sent to"
                                    << Network::displayText(url);
        throw ClientError(ClientError::Case::unusableToken);
    }
    QNetworkRequest request = Network::makeRequest(url, Network::defaultTimeout, /*carriesCredentials=*/true);
    request.setRawHeader("Authorization", "Token " + access.token.toUtf8());
    if (jsonContent)
        request.setRawHeader("Content-Type", "application/json");
    return request;
}

// Which kind of address a request went to: an unknown id is news only from a bookmark's own
// address; the list addresses always exist on the bookmark server.
enum class Route {
    list,
    bookmark,
};

ServerError notBookmarkApi(const QUrl &requested, std::optional<int> httpStatus)
{
    qCInfo(lcClients).noquote() << Network::displayText(requested) << "does not answer as a Linkding API";
    // The requested address in full (path included), so that a doubled "//api/" or "/api/api/"
    // can be seen.
    return ServerError(ServerError::Case::notBookmarkApi, httpStatus,
        QStringLiteral("%1 answers, but not as a Linkding API. Check the server address in the settings.")
            .arg(Network::displayText(requested)));
}

// The texts of an error body: the server's "detail", or its messages per field (a text or a list
// of texts under each field's name). Anything else in the body is left out.
QStringList serverMessages(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    QStringList messages;
    if (!document.isObject())
        return messages;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it->isString())
            messages.append(it->toString());
        const QJsonArray list = it->toArray();
        for (const QJsonValue &element : list) {
            if (element.isString())
                messages.append(element.toString());
        }
    }
    return messages;
}

// The server's own word that a bookmark does not exist: a JSON object with a "detail" text. A 404
// page of another site at a wrong address has none.
bool isApiNotFound(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() && document.object().value(QLatin1String("detail")).isString();
}

// Turns a failed answer into the reason the server gave; a failure without an answer, and a
// status the server explains no further, stay as they are.
[[noreturn]] void throwServerFailure(const NetworkError &error, const QUrl &requested, Route route)
{
    const std::optional<int> status = error.httpStatus();
    if (status == 401) {
        qCInfo(lcClients).noquote() << Network::displayText(requested) << "refused the API token";
        throw ServerError(ServerError::Case::tokenRefused, status,
            QStringLiteral("The server refused the API token. Check the token in the settings."));
    }
    if (status == 400) {
        const QStringList messages = serverMessages(error.body());
        // The server's reasons can repeat what was sent: they stay out of the log.
        qCInfo(lcClients).noquote() << Network::displayText(requested) << "refused the request with" << messages.size()
                                    << "reasons";
        throw ServerError(ServerError::Case::refused, status,
            messages.isEmpty() ? QStringLiteral("The server refused the request.") : messages.join(QLatin1Char('\n')));
    }
    if (status == 404) {
        if (route == Route::bookmark && isApiNotFound(error.body())) {
            throw ServerError(ServerError::Case::bookmarkGone, status,
                QStringLiteral("The bookmark no longer exists on the server."));
        }
        throw notBookmarkApi(requested, status);
    }
    throw error;
}

QCoro::Task<Network::Response> sendToServer(
    QNetworkRequest request, QByteArray verb, Route route, QByteArray body, Network::Limits limits)
{
    try {
        co_return co_await Network::send(request, std::move(verb), std::move(body), limits);
    } catch (const NetworkError &error) {
        throwServerFailure(error, request.url(), route);
    }
}

// A list answer that is no JSON object comes from something else at that address (a web page, a
// sign-in form).
QJsonObject listObject(const Network::Response &response, const QUrl &requested)
{
    try {
        return JsonFields::parseObject(response.body);
    } catch (const DecodingError &) {
        throw notBookmarkApi(requested, response.httpStatus);
    }
}

template <typename Item> struct Page {
    QList<Item> items;
    std::optional<QUrl> next;
    std::optional<qint64> count; // the length of the whole list
};

Page<Link> decodeLinkPage(const QJsonObject &object)
{
    const LinkdingResult result = LinkdingResult::fromJson(object);
    Page<Link> page;
    page.items.reserve(result.results.size());
    for (const LinkdingLink &link : result.results)
        page.items.append(Link::fromLinkdingLink(link));
    page.next = result.next;
    page.count = result.count;
    return page;
}

Page<Tag> decodeTagPage(const QJsonObject &object)
{
    const LinkdingTagResult result = LinkdingTagResult::fromJson(object);
    return { result.results, result.next, result.count };
}

// The offset a "next" address asks for. The server builds "next" from the request it received,
// which behind a reverse proxy names another scheme, an internal host or no sub-path: only its
// paging pairs are read, and the pages are asked from the configured endpoint.
qint64 nextOffset(const QUrl &next)
{
    const QUrlQuery query(next);
    bool ok = false;
    const qint64 offset = query.queryItemValue(QStringLiteral("offset")).toLongLong(&ok);
    if (!next.isValid() || !ok || offset < 0)
        throw DecodingError(QStringLiteral("next"), QStringLiteral("the next page's address holds no offset"));
    return offset;
}

// The first page's address with the paging pairs of "next" in place of its own.
QUrl pageUrl(const QUrl &firstUrl, const QUrl &next, qint64 offset)
{
    QStringList pairs;
    for (const QString &pair : firstUrl.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        if (key != QLatin1String("limit") && key != QLatin1String("offset"))
            pairs.append(pair);
    }
    bool ok = false;
    const qint64 limit = QUrlQuery(next).queryItemValue(QStringLiteral("limit")).toLongLong(&ok);
    if (ok && limit > 0)
        pairs.append(QStringLiteral("limit=%1").arg(limit));
    pairs.append(QStringLiteral("offset=%1").arg(offset));
    QUrl url = firstUrl;
    url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

// How often a list whose count changed between its pages is read again from the start before the
// load fails.
constexpr int listReads = 5;

// Reads the first page and then every page its "next" address leads to, all from the server and
// with the token that the load started with: a change in the settings meanwhile applies from the
// next load, so a new token never goes to the old server. Any failure fails the whole load: no
// partial list is given. A "next" that asks for an offset already read, or that follows a page
// without results, would repeat rows or never end: the load fails. So does a list whose pages end
// before it holds as many items as the last page's count says (a server or proxy that stops
// early): whoever takes the list for the whole of it, as the offline copies' sync does, would
// drop the rest.
// The server pages by offset over its list as it is at each request: a bookmark that leaves the
// list (marked read, deleted) before the page boundary while the pages are read moves the next
// page's first item onto the page already read, and one that joins moves an item read already
// onto the next. Either changes the count a page reports: the list is then read again from its
// first page, up to listReads times in all, after which the load fails. A read during which one of
// ownChanges (when given) ran may have seen that change, which the caller applies to the answer
// itself: it is read again without counting, so that the user's own marks never fail the load.
template <typename Item>
QCoro::Task<QList<Item>> loadAllPages(ServerAccess access, QUrl firstUrl, bool jsonContent,
    Page<Item> (*decode)(const QJsonObject &), Network::Limits limits,
    std::shared_ptr<const LinkdingOwnChanges> ownChanges = nullptr)
{
    int countedReads = 0;
    for (;;) {
        const bool ownRunning = ownChanges && ownChanges->running > 0;
        const quint64 ownStarted = ownChanges ? ownChanges->started : 0;
        QList<Item> items;
        QSet<qint64> requestedOffsets { 0 };
        std::optional<qint64> listCount; // as the first page counted it
        bool firstPage = true;
        bool changed = false;
        QUrl url = firstUrl;
        while (true) {
            const Network::Response response
                = co_await sendToServer(authorizedRequest(access, url, jsonContent), "GET", Route::list, {}, limits);
            Page<Item> page = decode(listObject(response, url));
            if (std::exchange(firstPage, false)) {
                listCount = page.count;
            } else if (page.count && listCount && *page.count != *listCount) {
                changed = true;
                break;
            }
            const bool emptyPage = page.items.isEmpty();
            items.append(std::move(page.items));
            if (!page.next) {
                if (page.count && items.size() < *page.count) {
                    throw DecodingError(QStringLiteral("count"),
                        QStringLiteral("the list ended after %1 of its %2 items").arg(items.size()).arg(*page.count));
                }
                break;
            }
            const qint64 offset = nextOffset(*page.next);
            if (emptyPage || requestedOffsets.contains(offset))
                throw DecodingError(
                    QStringLiteral("next"), QStringLiteral("the next page repeats a page already read"));
            requestedOffsets.insert(offset);
            url = pageUrl(firstUrl, *page.next, offset);
        }
        if (!changed)
            co_return items;
        if (ownChanges && (ownRunning || ownChanges->started != ownStarted)) {
            qCInfo(lcClients).noquote() << "the list at" << Network::displayText(firstUrl)
                                        << "changed while its pages were read and this program changed a bookmark;"
                                        << "reading it again";
            continue;
        }
        if (++countedReads == listReads) {
            throw DecodingError(QStringLiteral("count"),
                QStringLiteral("the list kept changing while its pages were read (%1 reads)").arg(countedReads));
        }
        qCInfo(lcClients).noquote() << "the list at" << Network::displayText(firstUrl)
                                    << "changed while its pages were read; reading it again";
    }
}

QCoro::Task<QList<Link>> loadFirstPage(std::shared_ptr<OrvelKeychain> keychain, QueryPairs query)
{
    const ServerAccess access = co_await readAccess(keychain);
    const QUrl url = serverUrl(access, bookmarksPath, query);
    const Network::Response response
        = co_await sendToServer(authorizedRequest(access, url, false), "GET", Route::list, {}, pageLimits);
    co_return decodeLinkPage(listObject(response, url)).items;
}

// A create's or an update's answer: the stored record, and the archive flag that only the answer
// carries (an older server that leaves it out archives nothing).
SavedLink decodeSavedLink(const QByteArray &body)
{
    const QJsonObject object = JsonFields::parseObject(body);
    return SavedLink { Link::fromLinkdingLink(LinkdingLink::fromJson(object)),
        JsonFields::optionalBool(object, QStringLiteral("is_archived")).value_or(false) };
}

QCoro::Task<SavedLink> sendCreate(
    std::shared_ptr<OrvelKeychain> keychain, PostLink link, std::shared_ptr<LinkdingOwnChanges> ownChanges)
{
    const OwnChange change(std::move(ownChanges));
    const ServerAccess access = co_await readAccess(keychain);
    const QUrl url = serverUrl(access, bookmarksPath);
    const QNetworkRequest request = authorizedRequest(access, url, true);
    const LinkdingPostLink body = LinkdingPostLink::fromPostLink(link);
    const Network::Response response = co_await sendToServer(
        request, "POST", Route::list, QJsonDocument(body.toJson()).toJson(QJsonDocument::Compact), bookmarkLimits);
    co_return decodeSavedLink(response.body);
}

// PATCH rather than PUT: a PUT resets every field it leaves out, and the server's notes, sharing
// and archiving are fields this system never holds.
QCoro::Task<SavedLink> sendUpdate(
    std::shared_ptr<OrvelKeychain> keychain, Link link, std::shared_ptr<LinkdingOwnChanges> ownChanges)
{
    const OwnChange change(std::move(ownChanges));
    const ServerAccess access = co_await readAccess(keychain);
    const QUrl url = serverUrl(access, bookmarkPath(link.id));
    const QNetworkRequest request = authorizedRequest(access, url, true);
    const LinkdingPostLink body = LinkdingPostLink::fromLink(link);
    const QByteArray json = QJsonDocument(body.toJson()).toJson(QJsonDocument::Compact);
    const Network::Response response = co_await sendToServer(request, "PATCH", Route::bookmark, json, bookmarkLimits);
    co_return decodeSavedLink(response.body);
}

QCoro::Task<Link> sendLoad(std::shared_ptr<OrvelKeychain> keychain, QString id)
{
    const ServerAccess access = co_await readAccess(keychain);
    const QUrl url = serverUrl(access, bookmarkPath(id));
    const Network::Response response
        = co_await sendToServer(authorizedRequest(access, url, false), "GET", Route::bookmark, {}, bookmarkLimits);
    co_return Link::fromLinkdingLink(LinkdingLink::fromJson(JsonFields::parseObject(response.body)));
}

// The answer's "bookmark" is the stored record or null; its page metadata is not used. The value
// of "url" is escaped so that the server decodes it to exactly the text given.
QCoro::Task<std::optional<Link>> sendCheck(std::shared_ptr<OrvelKeychain> keychain, QString urlText)
{
    const ServerAccess access = co_await readAccess(keychain);
    const QUrl url = serverUrl(access, checkPath, { { QStringLiteral("url"), encodeSearchTerm(urlText) } });
    const Network::Response response
        = co_await sendToServer(authorizedRequest(access, url, false), "GET", Route::list, {}, bookmarkLimits);
    const QJsonObject answer = listObject(response, url);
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

QCoro::Task<> sendMarking(
    std::shared_ptr<OrvelKeychain> keychain, QString id, bool unread, std::shared_ptr<LinkdingOwnChanges> ownChanges)
{
    const OwnChange change(std::move(ownChanges));
    const ServerAccess access = co_await readAccess(keychain);
    const QUrl url = serverUrl(access, bookmarkPath(id));
    const QNetworkRequest request = authorizedRequest(access, url, true);
    const QJsonObject body { { QStringLiteral("unread"), unread } };
    co_await sendToServer(
        request, "PATCH", Route::bookmark, QJsonDocument(body).toJson(QJsonDocument::Compact), bookmarkLimits);
}

QCoro::Task<> sendDelete(
    std::shared_ptr<OrvelKeychain> keychain, Link link, std::shared_ptr<LinkdingOwnChanges> ownChanges)
{
    const OwnChange change(std::move(ownChanges));
    const ServerAccess access = co_await readAccess(keychain);
    const QUrl url = serverUrl(access, bookmarkPath(link.id));
    co_await sendToServer(authorizedRequest(access, url, true), "DELETE", Route::bookmark, {}, bookmarkLimits);
}

QCoro::Task<QList<Link>> sendUnreadLoad(
    std::shared_ptr<OrvelKeychain> keychain, qint64 pageSize, std::shared_ptr<const LinkdingOwnChanges> ownChanges)
{
    const ServerAccess access = co_await readAccess(keychain);
    const QUrl url = serverUrl(access, bookmarksPath,
        { { QStringLiteral("q"), encodeQueryComponent(QStringLiteral("!unread")) },
            { QStringLiteral("limit"), QString::number(pageSize) } });
    co_return co_await loadAllPages<Link>(access, url, false, &decodeLinkPage, pageLimits, std::move(ownChanges));
}

QCoro::Task<QList<Tag>> sendTagLoad(std::shared_ptr<OrvelKeychain> keychain)
{
    const ServerAccess access = co_await readAccess(keychain);
    const QUrl url = serverUrl(access, tagsPath);
    co_return co_await loadAllPages<Tag>(access, url, true, &decodeTagPage, tagPageLimits);
}

}

LinkdingClient::LinkdingClient(qint64 pageSize, std::shared_ptr<OrvelKeychain> keychain)
    : m_pageSize(pageSize)
    , m_keychain(std::move(keychain))
    , m_ownChanges(std::make_shared<LinkdingOwnChanges>())
{
}

QCoro::Task<QList<Link>> LinkdingClient::loadLinks(QStringList tags, std::optional<QString> searchText)
{
    return loadFirstPage(m_keychain, { { QStringLiteral("q"), searchQuery(tags, searchText) } });
}

QCoro::Task<QList<Link>> LinkdingClient::loadMoreLinks(
    qint64 offset, QStringList tags, std::optional<QString> searchText)
{
    return loadFirstPage(m_keychain,
        { { QStringLiteral("offset"), QString::number(offset) },
            { QStringLiteral("q"), searchQuery(tags, searchText) } });
}

QCoro::Task<SavedLink> LinkdingClient::createLink(PostLink link)
{
    return sendCreate(m_keychain, std::move(link), m_ownChanges);
}

QCoro::Task<SavedLink> LinkdingClient::updateLink(Link link)
{
    return sendUpdate(m_keychain, std::move(link), m_ownChanges);
}

QCoro::Task<> LinkdingClient::deleteLink(Link link)
{
    return sendDelete(m_keychain, std::move(link), m_ownChanges);
}

QCoro::Task<Link> LinkdingClient::loadLink(QString id)
{
    return sendLoad(m_keychain, std::move(id));
}

QCoro::Task<std::optional<Link>> LinkdingClient::checkLink(QString urlText)
{
    return sendCheck(m_keychain, std::move(urlText));
}

QCoro::Task<QList<Tag>> LinkdingClient::loadTags()
{
    return sendTagLoad(m_keychain);
}

QCoro::Task<QList<Link>> LinkdingClient::loadUnreadLinks()
{
    return sendUnreadLoad(m_keychain, m_pageSize, m_ownChanges);
}

QCoro::Task<> LinkdingClient::markAsRead(QString id)
{
    return sendMarking(m_keychain, std::move(id), false, m_ownChanges);
}

QCoro::Task<> LinkdingClient::markAsUnread(QString id)
{
    return sendMarking(m_keychain, std::move(id), true, m_ownChanges);
}

QCoro::Task<LinkdingClient::Probe> LinkdingClient::probe(
    QString endpoint, QString secret, std::chrono::milliseconds timeout)
{
    const QUrl url(endpoint + tagsPath);
    if (endpoint.isEmpty() || secret.isEmpty() || ApiToken::refusalReason(secret) || !LinkDetector::isWebLink(url))
        co_return Probe::unreachable;
    QNetworkRequest request = Network::makeRequest(url, timeout, /*carriesCredentials=*/true);
    request.setRawHeader("Authorization", "Token " + secret.toUtf8());
    try {
        co_await Network::send(request, "GET", {}, Network::Limits { .deadline = timeout });
    } catch (const NetworkError &error) {
        co_return error.httpStatus() == 401 ? Probe::tokenRefused : Probe::unreachable;
    }
    co_return Probe::reachable;
}
