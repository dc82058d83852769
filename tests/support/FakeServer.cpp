/*
 * Runs a loopback HTTP/1.1 server for tests. It records every request and answers it from a test
 * script or from in-memory bookmark and tag records behind the linkding routes, from the two
 * tolvex result tables, or from static pages. A connection's bytes go through acceptConnections,
 * then readFrom (one request at a time per connection), then handle, which tries takeScript; a
 * scripted answer may be delayed, held until releaseHeld, dropped, or left to fall through to
 * answer. Every answer ends in send, which either writes it at once or hands it to stream. The
 * connection then comes back to answered, which frees it and schedules the next buffered request
 * from the event loop. The routes share m_bookmarks, m_tags and their next-id counters, and the
 * list route caches its filtered result against the exact data block of m_bookmarks.
 */
#include "FakeServer.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace orvel::test {

namespace {

// A request head larger than this is not a request any client of ours sends.
constexpr qsizetype maxHeadSize = 64 * 1024;

// '+' must become a space before percent-decoding: decoding first would turn "%2B" into a '+' and
// then into a space. For example "a+b%2B" decodes to "a b+".
QByteArray formDecoded(QByteArray value)
{
    value.replace('+', ' ');
    return QByteArray::fromPercentEncoding(value);
}

// The pairs of a raw query, split but not decoded.
QList<std::pair<QByteArray, QByteArray>> queryPairs(const QByteArray &query)
{
    // Empty items are skipped and each item splits at its first '=' only. So "a=1&&b&c=x=y" gives
    // (a,1), (b,""), (c,"x=y").
    QList<std::pair<QByteArray, QByteArray>> pairs;
    for (const QByteArray &item : query.split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf('=');
        if (equals < 0)
            pairs.append({ item, QByteArray() });
        else
            pairs.append({ item.left(equals), item.mid(equals + 1) });
    }
    return pairs;
}

// Any status not listed still goes out with its number in the status line, only with the generic
// phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray compact(const QJsonObject &object)
{
    // Compact form, with no whitespace between members, as every JSON body here is written.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The server's own date form: microseconds and "Z".
QString serverDate(const QDateTime &time)
{
    // Qt's "zzz" gives only milliseconds, so three zeros pad it to six fractional digits after the
    // time is turned to UTC. For example 12:00:00.123 becomes "12:00:00.123000Z".
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QStringLiteral("000Z");
}

bool isDigits(const QByteArray &text)
{
    // At most 18 digits, so the later toLongLong on a route segment always fits a qint64. An empty
    // segment is never an id.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QStringList tagNames(const QJsonObject &bookmark)
{
    QStringList names;
    // A missing or non-array tag_names gives an empty list; a non-string entry becomes an empty
    // name.
    for (const QJsonValue &name : bookmark.value(QLatin1String("tag_names")).toArray())
        names.append(name.toString());
    return names;
}

bool matchesTerm(const QJsonObject &bookmark, const QString &term)
{
    // "#Foo" matches a tag "foo" because the comparison ignores case. Quoted phrases reach this
    // function too, so a quoted "#x" is still a tag term.
    if (term.startsWith(QLatin1Char('#')))
        return tagNames(bookmark).contains(term.mid(1), Qt::CaseInsensitive);
    if (term == QLatin1String("!unread"))
        return bookmark.value(QLatin1String("unread")).toBool();
    if (term == QLatin1String("!untagged"))
        return tagNames(bookmark).isEmpty();
    // A null website_title or website_description reads as an empty string here, so it never holds
    // a non-empty term.
    for (const char *key : { "url", "title", "description", "notes", "website_title", "website_description" }) {
        if (bookmark.value(QLatin1String(key)).toString().contains(term, Qt::CaseInsensitive))
            return true;
    }
    // A plain word does not look at tags: the profile's default, strict tag search, finds a tag
    // only by "#name".
    return false;
}

// The modern search: a small recursive-descent reader over the tokens, evaluated for one bookmark
// as it goes. "not" binds tighter than "and" (written or implied), "and" tighter than "or".
class ModernQuery
{
public:
    // Splits the text into tokens. Whitespace ends a word, each parenthesis is a token of its own
    // even inside a word, and a quote opens a phrase. For example `a (b or "c d")` gives a, (, b,
    // or, the phrase c d, and ).
    explicit ModernQuery(const QString &text)
    {
        QString current;
        // std::exchange leaves current empty, so the next word starts fresh.
        const auto endWord = [&] {
            if (!current.isEmpty())
                m_tokens.append({ std::exchange(current, QString()), false });
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isSpace()) {
                endWord();
            } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
                endWord();
                m_tokens.append({ QString(c), false });
            } else if (c == QLatin1Char('"')) {
                // A quoted phrase is one term, operators and parentheses included.
                endWord();
                // An unclosed quote runs to the end of the text. Setting i to the closing quote
                // lets the loop's ++i step past it.
                const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
                const qsizetype end = close < 0 ? text.size() : close;
                m_tokens.append({ text.mid(i + 1, end - i - 1), true });
                i = end;
            } else {
                current += c;
            }
        }
        endWord();
    }

    // Empty when the query does not parse.
    std::optional<bool> matches(const QJsonObject &bookmark)
    {
        // Position and bookmark are reset on each call, so one tokenised query can be evaluated
        // against each bookmark in turn. A query with no tokens matches every bookmark.
        m_bookmark = &bookmark;
        m_at = 0;
        if (m_tokens.isEmpty())
            return true;
        // Tokens left over mean the query did not parse. For "a )", andExpression stops at ")"
        // because it cannot start an operand, m_at ends short of the token count, and the answer
        // is empty.
        const std::optional<bool> result = orExpression();
        if (!result || m_at != m_tokens.size())
            return std::nullopt;
        return result;
    }

private:
    // A phrase token never counts as an operator or a parenthesis, even when its text is "or" or
    // "(".
    struct Token {
        QString text;
        bool phrase = false;
    };

    // Operators ignore case, so "OR" and "Or" both join. Past the last token this is always false.
    bool isWord(const char *word) const
    {
        return m_at < m_tokens.size() && !m_tokens[m_at].phrase
            && m_tokens[m_at].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    // "not" and "(" count as operand starts, which is what lets andExpression read two adjacent
    // operands as an implied "and".
    bool startsOperand() const { return m_at < m_tokens.size() && !isWord(")") && !isWord("and") && !isWord("or"); }

    // Left-associative: "a or b or c" folds from the left, and a failed right operand fails the
    // whole expression.
    std::optional<bool> orExpression()
    {
        std::optional<bool> result = andExpression();
        while (result && isWord("or")) {
            ++m_at;
            // The right side is parsed even when the left is already true. Skipping it would leave
            // its tokens unread and make the query fail the end-of-tokens check.
            const std::optional<bool> right = andExpression();
            if (!right)
                return std::nullopt;
            result = *result || *right;
        }
        return result;
    }

    std::optional<bool> andExpression()
    {
        std::optional<bool> result = notExpression();
        // Both "a and b" and "a b" join here. A trailing "and", as in "a and", leaves
        // notExpression at the end of the tokens, which fails the whole query.
        while (result && (isWord("and") || startsOperand())) {
            if (isWord("and"))
                ++m_at;
            const std::optional<bool> right = notExpression();
            if (!right)
                return std::nullopt;
            result = *result && *right;
        }
        return result;
    }

    std::optional<bool> notExpression()
    {
        // Recursion lets negations stack: "not not a" is the same as a.
        if (isWord("not")) {
            ++m_at;
            const std::optional<bool> operand = notExpression();
            return operand ? std::optional<bool>(!*operand) : std::nullopt;
        }
        // A ")", "and" or "or", or the end of the tokens where an operand is expected, is a parse
        // failure.
        if (!startsOperand())
            return std::nullopt;
        // A group needs its closing ")". "(a" fails instead of matching as if closed.
        if (isWord("(")) {
            ++m_at;
            const std::optional<bool> inner = orExpression();
            if (!inner || !isWord(")"))
                return std::nullopt;
            ++m_at;
            return inner;
        }
        // Any other token is a term, consumed as it is tested.
        return matchesTerm(*m_bookmark, m_tokens[m_at++].text);
    }

    QList<Token> m_tokens;
    qsizetype m_at = 0;
    // Points into the caller's object only for the length of one matches call.
    const QJsonObject *m_bookmark = nullptr;
};

// The members a client may write, each with the JSON kind it must have.
std::optional<QString> invalidMember(const QJsonObject &body)
{
    // Returns the first offending key, checked in this fixed order. Absent keys pass, but a
    // present null, such as "title": null, is refused.
    for (const char *key : { "url", "title", "description", "notes" }) {
        if (body.contains(QLatin1String(key)) && !body.value(QLatin1String(key)).isString())
            return QString::fromLatin1(key);
    }
    for (const char *key : { "unread", "shared", "is_archived" }) {
        if (body.contains(QLatin1String(key)) && !body.value(QLatin1String(key)).isBool())
            return QString::fromLatin1(key);
    }
    if (body.contains(QLatin1String("tag_names"))) {
        const QJsonValue names = body.value(QLatin1String("tag_names"));
        if (!names.isArray())
            return QStringLiteral("tag_names");
        for (const QJsonValue &name : names.toArray()) {
            if (!name.isString())
                return QStringLiteral("tag_names");
        }
    }
    return std::nullopt;
}

// A record that brings its own id keeps it, and the ids handed out later stay above it.
void giveId(QJsonObject &record, qint64 &nextId)
{
    // A numeric id is kept, and the counter moves past it: with nextId 3, a record with id 10
    // makes nextId 11. A missing or non-numeric id is replaced with the next counter value.
    if (record.value(QLatin1String("id")).isDouble())
        nextId = std::max(nextId, qint64(record.value(QLatin1String("id")).toDouble()) + 1);
    else
        record.insert(QLatin1String("id"), nextId++);
}

// Linkding's tag names: a "," separates two names, spaces inside a name become "-", empty names
// and repeats (ignoring case) go.
QJsonArray normalizedTagNames(const QJsonArray &names)
{
    // For example ["a b, c", "C", " "] gives ["a-b", "c"]: "C" repeats "c" ignoring case, and " "
    // trims to empty. The first spelling of a name is the one kept.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QStringList kept;
    for (const QJsonValue &name : names) {
        for (QString part : name.toString().split(QLatin1Char(','))) {
            part = part.trimmed().replace(whitespace, QStringLiteral("-"));
            if (!part.isEmpty() && !kept.contains(part, Qt::CaseInsensitive))
                kept.append(part);
        }
    }
    return QJsonArray::fromStringList(kept);
}

// Copies the members the body carries. With defaults (a create that updates, a PUT), the
// writable members it leaves out get Linkding's defaults instead of keeping their values.
void applyMembers(QJsonObject &bookmark, const QJsonObject &body, bool defaults = false)
{
    // tag_names is left out of this loop because it is always stored normalised, below.
    for (const char *key : { "url", "title", "description", "notes", "unread", "shared", "is_archived" }) {
        if (body.contains(QLatin1String(key)))
            bookmark.insert(QLatin1String(key), body.value(QLatin1String(key)));
    }
    // is_archived and url get no default, so a PUT that leaves them out keeps the stored archive
    // flag and URL.
    if (defaults) {
        for (const char *key : { "title", "description", "notes" }) {
            if (!body.contains(QLatin1String(key)))
                bookmark.insert(QLatin1String(key), QString());
        }
        for (const char *key : { "unread", "shared" }) {
            if (!body.contains(QLatin1String(key)))
                bookmark.insert(QLatin1String(key), false);
        }
    }
    // With defaults and no tag_names in the body, the missing value reads as an empty array, so
    // the bookmark's tags are cleared.
    if (body.contains(QLatin1String("tag_names")) || defaults)
        bookmark.insert(
            QLatin1String("tag_names"), normalizedTagNames(body.value(QLatin1String("tag_names")).toArray()));
    // Every write refreshes date_modified, even when the body changes nothing.
    bookmark.insert(QLatin1String("date_modified"), serverDate(QDateTime::currentDateTimeUtc()));
}

// A date_added text as microseconds since the epoch, the server's own precision; none when it does
// not read as an ISO 8601 date and time.
std::optional<qint64> addedMicroseconds(const QJsonObject &record)
{
    // The fraction is matched apart from the rest because QDateTime keeps no more than
    // milliseconds. Capture 1 is the text up to the seconds and capture 3 is whatever zone follows
    // the fraction.
    static const QRegularExpression form(QStringLiteral("^(.+T\\d\\d:\\d\\d:\\d\\d)(?:\\.(\\d+))?(.*)$"));
    const QRegularExpressionMatch match = form.match(record.value(QLatin1String("date_added")).toString());
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime seconds = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
    if (!seconds.isValid())
        return std::nullopt;
    // The fraction is padded or cut to six digits: ".5" gives 500000 and ".1234567" gives 123456.
    const qint64 fraction = (match.captured(2) + QStringLiteral("000000")).left(6).toLongLong();
    return seconds.toSecsSinceEpoch() * 1000000 + fraction;
}

// Linkding's list order: newest date_added first, the higher id first among equal dates. A date
// that does not read counts as the oldest.
void newestFirst(QList<QJsonObject> &records)
{
    // Keys are worked out once per record, so a date is not reparsed on each comparison.
    struct Keyed {
        std::optional<qint64> added;
        qint64 id;
        QJsonObject record;
    };
    QList<Keyed> keyed;
    keyed.reserve(records.size());
    for (const QJsonObject &record : std::as_const(records))
        keyed.append(Keyed { addedMicroseconds(record), record.value(QLatin1String("id")).toInteger(), record });
    // An empty optional compares below any value, so an unreadable date sorts last. The stable
    // sort keeps the input order for records equal in both date and id; a missing id reads as 0.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &left, const Keyed &right) {
        if (left.added != right.added)
            return left.added > right.added;
        return left.id > right.id;
    });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        records[i] = keyed[i].record;
}

// Linkding counts characters, not UTF-16 units.
qsizetype characterCount(const QString &text)
{
    // A character outside the Basic Multilingual Plane is two UTF-16 units but one UCS-4 unit, so
    // it counts once.
    return text.toUcs4().size();
}

} // namespace

// --- RecordedRequest ---

QByteArray RecordedRequest::path() const
{
    // Everything before the first '?'; the query and anything after it are left out.
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray RecordedRequest::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

// Names are compared after decoding, so "li%6Dit" counts as "limit". A name with no '=' still
// counts as present.
bool RecordedRequest::hasQueryItem(const QByteArray &key) const
{
    for (const auto &[name, value] : queryPairs(query())) {
        if (formDecoded(name) == key)
            return true;
    }
    return false;
}

// The first occurrence wins. An absent key and an empty value both give an empty string;
// hasQueryItem tells them apart.
QString RecordedRequest::queryValue(const QByteArray &key) const
{
    for (const auto &[name, value] : queryPairs(query())) {
        if (formDecoded(name) == key)
            return QString::fromUtf8(formDecoded(value));
    }
    return {};
}

// Header names ignore case and the first match wins; a missing header gives an empty value.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonObject RecordedRequest::jsonBody() const
{
    // A body that is not a JSON object, or not JSON at all, gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

// --- ScriptedResponse ---

ScriptedResponse ScriptedResponse::json(int status, const QJsonObject &body)
{
    // The body is compact JSON; only status and body are set here.
    ScriptedResponse response;
    response.status = status;
    response.body = compact(body);
    return response;
}

ScriptedResponse ScriptedResponse::html(int status, const QByteArray &body)
{
    ScriptedResponse response;
    response.status = status;
    response.body = body;
    response.contentType = "text/html; charset=utf-8";
    return response;
}

// finish aborts the socket instead of writing any answer.
ScriptedResponse ScriptedResponse::dropConnection()
{
    ScriptedResponse response;
    response.drop = true;
    return response;
}

// proceed parks the request in m_held until releaseHeld lets it through.
ScriptedResponse ScriptedResponse::holdUntilReleased()
{
    ScriptedResponse response;
    response.hold = true;
    return response;
}

// --- FakeServer: set-up ---

FakeServer::FakeServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which port() then reports. A server that cannot
    // listen stops the test run outright.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeServer could not listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &FakeServer::acceptConnections);
}

// Closing the listener first means no new connection arrives while the sockets are torn down.
FakeServer::~FakeServer()
{
    m_server->close();
    // Sever the sockets from this object first: their signals must not reach a half-destroyed
    // server while they close.
    const auto connections = std::exchange(m_connections, {});
    // The exchange empties m_connections before any socket goes, and disconnect removes the
    // destroyed handler that would otherwise erase from it during this loop.
    for (const auto &[socket, connection] : connections) {
        disconnect(socket, nullptr, this, nullptr);
        socket->close();
        delete socket;
    }
}

quint16 FakeServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeServer::baseUrl() const
{
    // Always the IPv4 loopback literal, matching the address the constructor listens on.
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl FakeServer::url(const QString &pathAndQuery) const
{
    // The argument is appended as text, so it has to begin with "/" to form a valid URL.
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void FakeServer::setLinkdingPrefix(const QString &prefix)
{
    m_linkdingPrefix = prefix;
}

QString FakeServer::linkdingPrefix() const
{
    return m_linkdingPrefix;
}

QString FakeServer::linkdingEndpoint() const
{
    return baseUrl().toString() + m_linkdingPrefix;
}

void FakeServer::setPageLinkBase(const QString &base)
{
    // When set, page() writes next and previous links from this base in place of the request's
    // Host and the linkding prefix.
    m_pageLinkBase = base;
}

void FakeServer::setLegacySearch(bool legacy)
{
    // The search mode is part of the list cache key, so switching it needs no cache reset.
    m_legacySearch = legacy;
}

void FakeServer::setListsEndAfter(std::optional<qsizetype> items)
{
    // Caps the items a list pages through; the reported count stays the full number of matches.
    m_listsEndAfter = items;
}

void FakeServer::setToken(const QString &token)
{
    // answerLinkding requires "Authorization: Token " followed by this text, compared exactly.
    m_token = token;
}

QString FakeServer::token() const
{
    return m_token;
}

QJsonObject FakeServer::addBookmark(const BookmarkSeed &seed)
{
    // An empty dateAdded takes the current time, and date_added and date_modified start out equal.
    const QString date = seed.dateAdded.isEmpty() ? serverDate(QDateTime::currentDateTimeUtc()) : seed.dateAdded;
    QJsonObject record {
        { QLatin1String("url"), seed.url },
        { QLatin1String("title"), seed.title },
        { QLatin1String("description"), seed.description },
        { QLatin1String("notes"), QString() },
        { QLatin1String("web_archive_snapshot_url"), QString() },
        { QLatin1String("favicon_url"), QJsonValue::Null },
        { QLatin1String("preview_image_url"), QJsonValue::Null },
        { QLatin1String("is_archived"), seed.archived },
        { QLatin1String("unread"), seed.unread },
        { QLatin1String("shared"), seed.shared },
        { QLatin1String("tag_names"), QJsonArray::fromStringList(seed.tags) },
        { QLatin1String("date_added"), date },
        { QLatin1String("date_modified"), date },
        { QLatin1String("website_title"), QJsonValue::Null },
        { QLatin1String("website_description"), QJsonValue::Null },
    };
    return addRawBookmark(record);
}

QJsonObject FakeServer::addRawBookmark(QJsonObject record)
{
    // The stored record and the returned copy carry the same id.
    giveId(record, m_nextBookmarkId);
    m_bookmarks.append(record);
    return record;
}

QList<QJsonObject> FakeServer::bookmarks() const
{
    return m_bookmarks;
}

// A linear scan: the first record whose id equals the argument.
std::optional<QJsonObject> FakeServer::bookmark(qint64 id) const
{
    for (const QJsonObject &record : m_bookmarks) {
        if (record.value(QLatin1String("id")).toInteger(-1) == id)
            return record;
    }
    return std::nullopt;
}

void FakeServer::clearBookmarks()
{
    // The id counter is not reset, so bookmarks added after a clear keep getting higher ids.
    m_bookmarks.clear();
}

QJsonObject FakeServer::addTag(const QString &name, std::optional<qint64> occurrences)
{
    // occurrences is written only when given, so tags can be seeded with or without it.
    QJsonObject record {
        { QLatin1String("name"), name },
        { QLatin1String("date_added"), serverDate(QDateTime::currentDateTimeUtc()) },
    };
    if (occurrences)
        record.insert(QLatin1String("occurrences"), *occurrences);
    return addRawTag(record);
}

QJsonObject FakeServer::addRawTag(QJsonObject record)
{
    giveId(record, m_nextTagId);
    m_tags.append(record);
    return record;
}

QList<QJsonObject> FakeServer::tags() const
{
    return m_tags;
}

void FakeServer::clearTags()
{
    m_tags.clear();
}

void FakeServer::setScrapedTitle(const QString &pageUrl, const QString &title)
{
    // Stored under the normalised URL, so a lookup with another spelling of the same address still
    // finds the title.
    m_scrapedTitles.insert(normalizedUrl(pageUrl), title);
}

std::optional<QString> FakeServer::scrapedTitle(const QString &url) const
{
    const auto found = m_scrapedTitles.constFind(normalizedUrl(url));
    return found == m_scrapedTitles.cend() ? std::nullopt : std::optional<QString>(*found);
}

QString FakeServer::normalizedUrl(const QString &url)
{
    static const QRegularExpression parts(QStringLiteral("^([^:/?#]+)://([^/?#]*)([^?#]*)(?:\\?([^#]*))?(#.*)?$"));
    const QRegularExpressionMatch match = parts.match(url.trimmed());
    if (!match.hasMatch())
        return url.trimmed();
    QString path = match.captured(3);
    // Every trailing slash goes, so "/a//" becomes "/a" and a bare "/" becomes empty.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QStringList query = match.captured(4).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    query.sort();
    QString normalized = match.captured(1).toLower() + QStringLiteral("://") + match.captured(2).toLower() + path;
    if (!query.isEmpty())
        normalized += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return normalized + match.captured(5);
}

void FakeServer::setTolvexPrefix(const QString &prefix)
{
    m_tolvexPrefix = prefix;
}

QString FakeServer::tolvexPrefix() const
{
    return m_tolvexPrefix;
}

QString FakeServer::tolvexEndpoint() const
{
    return baseUrl().toString() + m_tolvexPrefix;
}

void FakeServer::setScrapeResult(const QString &pageUrl, const QJsonObject &result)
{
    // Keyed by the exact URL text, unlike scraped titles: answerTolvex does not normalise.
    m_scrapeResults.insert(pageUrl, result);
}

void FakeServer::setReadableResult(const QString &pageUrl, const QJsonObject &result)
{
    m_readableResults.insert(pageUrl, result);
}

void FakeServer::setPage(const QByteArray &path, const QByteArray &body, const QByteArray &contentType)
{
    // answer() looks a page up by the full target first and by the path second, so a key with a
    // query serves only that query.
    m_pages.insert(path, { body, contentType });
}

void FakeServer::script(
    const QByteArray &method, const QByteArray &path, const ScriptedResponse &response, bool prefixMatch)
{
    // Order matters: takeScript prefers the earliest matching one-shot script.
    m_scripts.append(Script { method, path, prefixMatch, response });
}

void FakeServer::clearScripts()
{
    m_scripts.clear();
}

int FakeServer::heldCount() const
{
    // An entry whose socket is null is not counted, so only requests that can still be answered
    // show.
    int count = 0;
    for (const Held &held : m_held)
        count += held.socket ? 1 : 0;
    return count;
}

int FakeServer::heldCount(const QByteArray &path) const
{
    int count = 0;
    for (const Held &held : m_held)
        count += held.socket && held.request.path() == path ? 1 : 0;
    return count;
}

int FakeServer::releaseHeld()
{
    return releaseWhere(nullptr);
}

int FakeServer::releaseHeld(const QByteArray &path)
{
    return releaseWhere(&path);
}

// A null path releases every held request. Entries are first moved out of m_held, so m_held is
// settled before any answer is written.
int FakeServer::releaseWhere(const QByteArray *path)
{
    QList<Held> released;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (!path || it->request.path() == *path) {
            released.append(std::move(*it));
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    int count = 0;
    for (const Held &held : released) {
        // A client that gave up while held has nothing left to answer.
        if (!held.socket)
            continue;
        // Held requests finish in the order they were held; the return value counts only those
        // actually answered.
        finish(held.socket, held.request, held.response);
        ++count;
    }
    return count;
}

QList<RecordedRequest> FakeServer::requests() const
{
    return m_requests;
}

QList<RecordedRequest> FakeServer::requestsTo(const QByteArray &path) const
{
    // Compared by path alone, so requests differing only in their query all match.
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        if (request.path() == path)
            matching.append(request);
    }
    return matching;
}

void FakeServer::clearRequests()
{
    m_requests.clear();
}

// --- FakeServer: HTTP ---

void FakeServer::acceptConnections()
{
    // The loop drains every pending connection, since one signal can stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.emplace(socket, Connection {});
        // Without it, the last part of a long answer can wait for the client's delayed
        // acknowledgement (tens of milliseconds on loopback), which no real server makes it do.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Once a socket is destroyed its entry goes, and a later readFrom for it returns at once.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.erase(socket); });
        // Bytes can arrive before readyRead is connected, and would otherwise sit unread until
        // more came.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// Parses one complete request from the connection's buffer and hands it to handle.
void FakeServer::readFrom(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection &connection = found->second;
    // Data is buffered even while busy, so a request sent behind another is kept for later.
    connection.buffer += socket->readAll();
    // One request at a time per connection: the next waits in the buffer until this one is answered.
    if (connection.busy)
        return;

    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // An unfinished head waits for more bytes, but one past maxHeadSize drops the connection.
        if (connection.buffer.size() > maxHeadSize)
            socket->abort();
        return;
    }
    // Splitting on '\n' and trimming each line also takes off the '\r' of CRLF line ends.
    const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // The request line must have exactly three parts, such as "GET /x HTTP/1.1"; anything else
    // aborts.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        socket->abort();
        return;
    }

    RecordedRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or starting with one, are skipped rather than refused.
        if (colon <= 0)
            continue;
        request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    if (!request.header("Transfer-Encoding").isEmpty()) {
        // Chunked request bodies are not spoken here; no client of ours sends them.
        socket->abort();
        return;
    }
    if (const QByteArray length = request.header("Content-Length"); !length.isEmpty()) {
        bool ok = false;
        contentLength = length.toLongLong(&ok);
        if (!ok || contentLength < 0) {
            socket->abort();
            return;
        }
    }
    // Waits for the whole body: with the blank line at 100 and a length of 20, 124 bytes must be
    // buffered.
    if (connection.buffer.size() < headEnd + 4 + contentLength)
        return;
    request.body = connection.buffer.mid(headEnd + 4, contentLength);
    // Only this request's bytes are removed, so a pipelined request behind it stays in the buffer.
    connection.buffer.remove(0, headEnd + 4 + contentLength);

    // Set before handle, since the answer may come much later (delayed, held or streamed) and
    // further requests must wait until answered clears it.
    connection.busy = true;
    handle(socket, request);
}

void FakeServer::handle(QTcpSocket *socket, const RecordedRequest &request)
{
    // Recorded before any script runs, so dropped and held requests also appear in requests().
    m_requests.append(request);
    const std::optional<ScriptedResponse> scripted = takeScript(request);
    if (!scripted) {
        send(socket, request, answer(request));
        return;
    }
    if (scripted->delay.count() > 0) {
        // The timer is tied to the socket, so a socket destroyed during the delay is never
        // answered. The lambda holds its own copies of the request and response.
        QTimer::singleShot(scripted->delay, socket,
            [this, socket, request, response = *scripted] { proceed(socket, request, response); });
    } else {
        proceed(socket, request, *scripted);
    }
}

void FakeServer::proceed(QTcpSocket *socket, const RecordedRequest &request, const ScriptedResponse &response)
{
    // A held response waits in m_held with its socket; releaseWhere later passes it on to finish.
    if (response.hold) {
        m_held.append(Held { socket, request, response });
        return;
    }
    finish(socket, request, response);
}

void FakeServer::finish(QTcpSocket *socket, const RecordedRequest &request, const ScriptedResponse &response)
{
    // A drop applies when the response is finished, so it works with a delay and a hold too.
    if (response.drop) {
        socket->abort();
        return;
    }
    // A scripted response without a status falls through to the built-in routes, so a script can
    // delay or hold the normal answer.
    if (!response.status) {
        send(socket, request, answer(request));
        return;
    }
    send(socket, request,
        Answer { *response.status, response.body, response.contentType, response.headers, response.fillerBytes,
            response.trickle });
}

void FakeServer::send(QTcpSocket *socket, const RecordedRequest &request, const Answer &answer)
{
    // The answer closes the connection only when the client asked for it.
    const bool close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    // 1xx, 204 and 304 answers carry no Content-Type, Content-Length or body.
    const bool bodiless = answer.status == 204 || answer.status == 304 || (answer.status >= 100 && answer.status < 200);

    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    if (!answer.contentType.isEmpty() && !bodiless)
        head += "Content-Type: " + answer.contentType + "\r\n";
    if (!bodiless)
        head += "Content-Length: " + QByteArray::number(answer.body.size() + answer.fillerBytes) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    head += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";

    // A HEAD answer still writes Content-Length, but never a body.
    if (!bodiless && request.method != "HEAD" && (answer.fillerBytes > 0 || answer.trickle.count() > 0)) {
        socket->write(head);
        stream(socket, answer.body, answer.fillerBytes, answer.trickle, close);
        return;
    }
    // Head and body in one write: a body written after a small head would wait for the client's
    // delayed acknowledgement (some 40 ms), which no real server makes a client wait.
    if (!bodiless && request.method != "HEAD")
        head += answer.body;
    socket->write(head);
    answered(socket, close);
}

void FakeServer::stream(
    QTcpSocket *socket, QByteArray body, qint64 fillerBytes, std::chrono::milliseconds trickle, bool close)
{
    // Shared by both lambdas and all copies of them, so each piece taken is gone for every later
    // write.
    struct Remaining {
        QByteArray body;
        qint64 fillerBytes;
    };
    const auto remaining = std::make_shared<Remaining>(Remaining { std::move(body), fillerBytes });
    // The next piece of at most this many bytes; empty once everything is written.
    const auto take = [remaining](qint64 most) {
        // Body bytes go out first, then filler spaces. With a body of 3 bytes, 5 filler and a
        // piece of at most 4, the piece is the body plus one space, leaving 4 filler.
        QByteArray piece = remaining->body.left(most);
        remaining->body.remove(0, piece.size());
        const qint64 filler = qMin(remaining->fillerBytes, most - piece.size());
        piece.append(QByteArray(filler, ' '));
        remaining->fillerBytes -= filler;
        return piece;
    };
    const auto done = [remaining] { return remaining->body.isEmpty() && remaining->fillerBytes == 0; };

    if (trickle.count() > 0) {
        // Parented to the socket, so the timer goes with it.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, take, done, close] {
            // A client that has gone stops the trickle without calling answered.
            if (socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                return;
            }
            // One byte per tick, the slowest pace this can send at.
            socket->write(take(1));
            if (done()) {
                timer->deleteLater();
                answered(socket, close);
            }
        });
        timer->start(trickle);
        return;
    }
    // Written as the socket drains, so that the whole body is never held at once.
    constexpr qint64 chunk = 64 * 1024;
    // Shared, so the lambda can disconnect its own connection once everything is written.
    const auto refill = std::make_shared<QMetaObject::Connection>();
    const auto writeMore = [this, socket, take, done, close, refill] {
        // Keeps at most about four chunks (256 KiB) queued in the socket; each bytesWritten
        // refills it.
        while (!done() && socket->bytesToWrite() < 4 * chunk)
            socket->write(take(chunk));
        if (done()) {
            disconnect(*refill);
            answered(socket, close);
        }
    };
    *refill = connect(socket, &QTcpSocket::bytesWritten, socket, writeMore);
    // The first call starts the writing; later ones come from bytesWritten.
    writeMore();
}

void FakeServer::answered(QTcpSocket *socket, bool close)
{
    if (close) {
        // disconnectFromHost closes only after pending writes are flushed. The disconnected signal
        // then schedules the socket's deletion.
        socket->disconnectFromHost();
        return;
    }
    if (const auto found = m_connections.find(socket); found != m_connections.end()) {
        // The connection takes its next request only from here, which keeps answers in request
        // order.
        found->second.busy = false;
        // A request that came in behind this one is handled from the event loop, not from inside
        // this call, which may itself run inside a release from the test.
        QMetaObject::invokeMethod(
            socket, [this, socket] { readFrom(socket); }, Qt::QueuedConnection);
    }
}

std::optional<ScriptedResponse> FakeServer::takeScript(const RecordedRequest &request)
{
    // An empty method matches any method. A script path with '?' is compared against the full
    // target, otherwise against the path alone.
    const auto matches = [&request](const Script &script) {
        if (!script.method.isEmpty() && script.method != request.method)
            return false;
        const QByteArray subject = script.path.contains('?') ? request.target : request.path();
        return script.prefixMatch ? subject.startsWith(script.path) : subject == script.path;
    };
    // A one-shot script is removed when used and wins over a sticky script registered earlier for
    // the same request.
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        if (!m_scripts[i].response.sticky && matches(m_scripts[i]))
            return m_scripts.takeAt(i).response;
    }
    // A sticky script answers every match and is never removed.
    for (const Script &script : std::as_const(m_scripts)) {
        if (matches(script))
            return script.response;
    }
    return std::nullopt;
}

// --- FakeServer: the routes ---

FakeServer::Answer FakeServer::answer(const RecordedRequest &request)
{
    // Order: the linkding routes, then tolvex, then static pages, then a plain 404.
    if (std::optional<Answer> linkding = answerLinkding(request))
        return *linkding;
    if (std::optional<Answer> tolvex = answerTolvex(request))
        return *tolvex;

    auto page = m_pages.constFind(request.target);
    if (page == m_pages.cend())
        page = m_pages.constFind(request.path());
    if (page != m_pages.cend()) {
        // Pages answer only GET and HEAD; any other method gets 405.
        if (request.method != "GET" && request.method != "HEAD")
            return Answer { 405, "Method not allowed", "text/plain", {} };
        return Answer { 200, page->first, page->second, {} };
    }
    return Answer { 404, "Not found", "text/plain", {} };
}

std::optional<FakeServer::Answer> FakeServer::answerLinkding(const RecordedRequest &request)
{
    const QByteArray prefix = m_linkdingPrefix.toUtf8();
    const QByteArray path = request.path();
    // An empty prefix matches every path.
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QByteArray route = path.mid(prefix.size());
    if (!route.startsWith("/api/bookmarks") && !route.startsWith("/api/tags"))
        return std::nullopt;

    const Answer notFound { 404, compact({ { QLatin1String("detail"), QStringLiteral("Not found.") } }),
        "application/json", {} };

    // Which route this is, and its bookmark id; a route written without its last "/" is sent there.
    enum class Route { Bookmarks, Bookmark, Check, Tags } kind = Route::Bookmarks;
    qint64 id = 0;
    // For "/api/bookmarks/5/", parts are "", "api", "bookmarks", "5", "". With the slash the first
    // and last parts are dropped; without it only the first is.
    const QList<QByteArray> parts = route.split('/'); // "", "api", "bookmarks", ...
    const bool slashed = route.endsWith('/');
    const QList<QByteArray> names = slashed ? parts.mid(1, parts.size() - 2) : parts.mid(1);
    if (names == QList<QByteArray> { "api", "bookmarks" }) {
        kind = Route::Bookmarks;
    } else if (names == QList<QByteArray> { "api", "bookmarks", "check" }) {
        kind = Route::Check;
    } else if (names == QList<QByteArray> { "api", "tags" }) {
        kind = Route::Tags;
    } else if (names.size() == 3 && names[0] == "api" && names[1] == "bookmarks" && isDigits(names[2])) {
        kind = Route::Bookmark;
        id = names[2].toLongLong();
    } else {
        return notFound;
    }
    // The redirect comes before the token check, so even an unauthenticated request learns the
    // slashed route. Location is built from the server's own base URL and keeps the query.
    if (!slashed) {
        QByteArray location = baseUrl().toEncoded() + path + '/';
        if (request.target.contains('?'))
            location += '?' + request.query();
        return Answer { 301, {}, "text/html; charset=utf-8", { { "Location", location } } };
    }

    // A missing header reads as empty and never equals "Token " plus the token, so it is refused.
    if (request.header("Authorization") != "Token " + m_token.toUtf8())
        return Answer { 401, compact({ { QLatin1String("detail"), QStringLiteral("Invalid token.") } }),
            "application/json", {} };

    const auto allowed = [&request](std::initializer_list<const char *> methods) {
        for (const char *method : methods) {
            if (request.method == method)
                return true;
        }
        return false;
    };
    const auto notAllowed = [&request] {
        const QString detail = QStringLiteral("Method \"%1\" not allowed.").arg(QString::fromLatin1(request.method));
        return Answer { 405, compact({ { QLatin1String("detail"), detail } }), "application/json", {} };
    };

    switch (kind) {
    case Route::Bookmarks:
        if (request.method == "GET")
            return answerBookmarkList(request, path);
        if (request.method == "POST")
            return answerCreate(request);
        return notAllowed();
    case Route::Check:
        if (request.method == "GET")
            return answerCheck(request);
        return notAllowed();
    case Route::Tags:
        if (request.method == "GET")
            return answerTagList(request, path);
        return notAllowed();
    case Route::Bookmark:
        // Method first, then existence: an unknown id with POST gets 405, not 404.
        if (!allowed({ "GET", "PUT", "PATCH", "DELETE" }))
            return notAllowed();
        // answerBookmark dereferences its search result without a check, so this existence test
        // has to come first.
        if (!bookmark(id))
            return notFound;
        return answerBookmark(request, id);
    }
    return notFound;
}

FakeServer::Answer FakeServer::answerBookmarkList(const RecordedRequest &request, const QByteArray &path)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // limit and offset are not part of the cache key, since page() slices the same found list for
    // every page.
    const QString q = request.queryValue("q");
    // ListCache.source holds a copy sharing m_bookmarks's data. Any change to m_bookmarks detaches
    // it onto a new block, so the pointer comparison misses after a change.
    if (m_listCache.source.constData() == m_bookmarks.constData() && m_listCache.q == q
        && m_listCache.legacySearch == m_legacySearch)
        return Answer { 200, compact(page(request, path, m_listCache.found)), "application/json", {} };

    const QStringList terms = q.split(whitespace, Qt::SkipEmptyParts);
    ModernQuery modern(q);
    QList<QJsonObject> found;
    for (const QJsonObject &record : std::as_const(m_bookmarks)) {
        // Archived bookmarks never appear in the list, in either search mode.
        if (record.value(QLatin1String("is_archived")).toBool())
            continue;
        // Legacy: every whitespace-separated term must match, and an empty query matches all.
        // Modern: a query that does not parse matches nothing.
        const bool matches = m_legacySearch ? std::all_of(terms.begin(), terms.end(),
                                 [&record](const QString &term) { return matchesTerm(record, term); })
                                            : modern.matches(record).value_or(false);
        if (matches)
            found.append(record);
    }
    // Sorted once before caching, so every page slices the same order.
    newestFirst(found);
    m_listCache = ListCache { m_bookmarks, q, m_legacySearch, found };
    return Answer { 200, compact(page(request, path, found)), "application/json", {} };
}

FakeServer::Answer FakeServer::answerTagList(const RecordedRequest &request, const QByteArray &path)
{
    // Tags are neither filtered nor sorted; they page in the order they were added.
    return Answer { 200, compact(page(request, path, m_tags)), "application/json", {} };
}

QJsonObject FakeServer::page(
    const RecordedRequest &request, const QByteArray &path, const QList<QJsonObject> &items) const
{
    bool ok = false;
    // A missing, non-numeric or non-positive limit becomes 100; a bad or negative offset becomes
    // 0.
    qsizetype limit = request.queryValue("limit").toLongLong(&ok);
    if (!ok || limit <= 0)
        limit = 100;
    qsizetype offset = request.queryValue("offset").toLongLong(&ok);
    if (!ok || offset < 0)
        offset = 0;

    // The other pairs stay as the client wrote them; limit and offset are written afresh.
    QByteArray kept;
    for (const auto &[name, value] : queryPairs(request.query())) {
        const QByteArray key = formDecoded(name);
        if (key == "limit" || key == "offset")
            continue;
        // Each kept pair ends in '&', ready for the limit written after it.
        kept += name + '=' + value + '&';
    }
    const auto link = [&](std::optional<qsizetype> at) {
        QByteArray query = kept + "limit=" + QByteArray::number(limit);
        if (at)
            query += "&offset=" + QByteArray::number(*at);
        // Without a page link base, links use the request's Host and full path; with one, the
        // linkding prefix is taken off the path first.
        const QByteArray base = m_pageLinkBase.isEmpty()
            ? "http://" + request.header("Host") + path
            : m_pageLinkBase.toUtf8() + path.mid(m_linkdingPrefix.toUtf8().size());
        return QString::fromUtf8(base + '?' + query);
    };

    const qsizetype count = items.size();
    // With 5 items, limit 2 and offset 2, results are items 2 and 3 and next has offset 4.
    const qsizetype end = m_listsEndAfter ? std::min(count, *m_listsEndAfter) : count;
    QJsonArray results;
    for (qsizetype i = offset; i < end && i < offset + limit; ++i)
        results.append(items[i]);
    QJsonValue next = QJsonValue::Null;
    if (offset + limit < end)
        next = link(offset + limit);
    QJsonValue previous = QJsonValue::Null;
    // A previous offset that would be 0 or below drops offset altogether: offset 1 or 2 with limit
    // 2 links to the first page.
    if (offset > 0)
        previous = offset - limit > 0 ? link(offset - limit) : link(std::nullopt);
    // count is every matching item, even when setListsEndAfter cuts the list shorter.
    return QJsonObject {
        { QLatin1String("count"), count },
        { QLatin1String("next"), next },
        { QLatin1String("previous"), previous },
        { QLatin1String("results"), results },
    };
}

FakeServer::Answer FakeServer::answerCreate(const RecordedRequest &request)
{
    // A create needs a URL; every refusal comes before any record changes.
    if (const std::optional<Answer> refused = refusal(request, true))
        return *refused;
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();

    // A URL that is bookmarked already updates that bookmark: the request's fields replace the
    // stored ones, defaults for those it leaves out; the archive flag stays.
    const QString url = normalizedUrl(body.value(QLatin1String("url")).toString());
    // The loop writes through its reference, so the matched stored record changes in place.
    for (QJsonObject &record : m_bookmarks) {
        if (normalizedUrl(record.value(QLatin1String("url")).toString()) == url) {
            // url and is_archived are removed, so the stored URL spelling and the archive flag
            // stay as they were.
            QJsonObject merged = body;
            merged.remove(QLatin1String("url"));
            merged.remove(QLatin1String("is_archived"));
            applyMembers(record, merged, /*defaults=*/true);
            registerTags(record);
            return Answer { 201, compact(record), "application/json", {} };
        }
    }
    // addBookmark appends a fresh record with the next id and the current dates; the copy returned
    // is filled in below.
    QJsonObject record = addBookmark(BookmarkSeed {});
    applyMembers(record, body, /*defaults=*/true);
    // A scraped title fills in only when the request's title is missing or empty.
    if (record.value(QLatin1String("title")).toString().isEmpty()) {
        if (const std::optional<QString> title = scrapedTitle(record.value(QLatin1String("url")).toString()))
            record.insert(QLatin1String("title"), *title);
    }
    // The copy is written back over the record just appended, which is still the last one.
    m_bookmarks.last() = record;
    // Tags the bookmark names are added to the tag list as a create would add them.
    registerTags(record);
    return Answer { 201, compact(record), "application/json", {} };
}

FakeServer::Answer FakeServer::answerCheck(const RecordedRequest &request)
{
    const QString url = request.queryValue("url");
    QJsonValue found = QJsonValue::Null;
    // Archived bookmarks are found here too; the first normalised URL match is answered.
    for (const QJsonObject &record : std::as_const(m_bookmarks)) {
        if (normalizedUrl(record.value(QLatin1String("url")).toString()) == normalizedUrl(url)) {
            found = record;
            break;
        }
    }
    const std::optional<QString> title = scrapedTitle(url);
    // The title comes from setScrapedTitle only; description and preview image are always null,
    // and auto_tags is always empty.
    const QJsonObject metadata {
        { QLatin1String("url"), url },
        { QLatin1String("title"), title ? QJsonValue(*title) : QJsonValue(QJsonValue::Null) },
        { QLatin1String("description"), QJsonValue::Null },
        { QLatin1String("preview_image"), QJsonValue::Null },
    };
    const QJsonObject answer {
        { QLatin1String("bookmark"), found },
        { QLatin1String("metadata"), metadata },
        { QLatin1String("auto_tags"), QJsonArray() },
    };
    return Answer { 200, compact(answer), "application/json", {} };
}

FakeServer::Answer FakeServer::answerBookmark(const RecordedRequest &request, qint64 id)
{
    const auto found = std::find_if(m_bookmarks.begin(), m_bookmarks.end(),
        [id](const QJsonObject &record) { return record.value(QLatin1String("id")).toInteger(-1) == id; });
    // found is always valid here, since answerLinkding checked that the id exists.
    if (request.method == "GET")
        return Answer { 200, compact(*found), "application/json", {} };
    if (request.method == "DELETE") {
        m_bookmarks.erase(found);
        // The deleted bookmark's tags stay in the tag list.
        return Answer { 204, {}, {}, {} };
    }

    // Only PUT requires a URL; a PATCH may leave it out.
    if (const std::optional<Answer> refused = refusal(request, request.method == "PUT"))
        return *refused;
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Another bookmark's URL (in the server's normalised form) is refused with the server's own
    // field message.
    const QJsonValue url = body.value(QLatin1String("url"));
    // The bookmark's own URL is not counted, so sending a bookmark's own URL back is accepted.
    const bool taken
        = url.isString() && std::any_of(m_bookmarks.cbegin(), m_bookmarks.cend(), [&](const QJsonObject &other) {
              return other.value(QLatin1String("id")).toInteger(-1) != id
                  && normalizedUrl(other.value(QLatin1String("url")).toString()) == normalizedUrl(url.toString());
          });
    if (taken) {
        return Answer { 400,
            compact({ { QLatin1String("url"),
                QJsonArray { QStringLiteral("A bookmark with this URL already exists.") } } }),
            "application/json", {} };
    }
    // PATCH changes only the members sent; PUT resets the ones it leaves out.
    applyMembers(*found, body, /*defaults=*/request.method == "PUT");
    registerTags(*found);
    return Answer { 200, compact(*found), "application/json", {} };
}

// Returns the 400 answer that would refuse this write, or nothing when it passes.
std::optional<FakeServer::Answer> FakeServer::refusal(const RecordedRequest &request, bool urlRequired)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    // An empty body is not a JSON object either, so it gets the parse error too.
    if (!document.isObject())
        return Answer { 400, compact({ { QLatin1String("detail"), QStringLiteral("JSON parse error.") } }),
            "application/json", {} };
    const QJsonObject body = document.object();
    if (const std::optional<QString> key = invalidMember(body))
        return Answer { 400, compact({ { *key, QJsonArray { QStringLiteral("Invalid value.") } } }), "application/json",
            {} };
    // A missing or empty URL is refused only when urlRequired is set.
    if (urlRequired && body.value(QLatin1String("url")).toString().isEmpty())
        return Answer { 400,
            compact({ { QLatin1String("url"), QJsonArray { QStringLiteral("This field is required.") } } }),
            "application/json", {} };
    // Each field with every message it earns, as the server's validation lists them.
    QJsonObject messages;
    // Appending to a field's list lets one field carry more than one message.
    const auto refuse = [&messages](const char *key, const QString &message) {
        QJsonArray list = messages.value(QLatin1String(key)).toArray();
        list.append(message);
        messages.insert(QLatin1String(key), list);
    };
    // The server's URL validator takes a host name only with a dot in it (or "localhost"), besides
    // IP addresses.
    const QString host = QUrl(body.value(QLatin1String("url")).toString()).host();
    if (!host.isEmpty() && !host.contains(QLatin1Char('.')) && host != QLatin1String("localhost")
        && QHostAddress(host).isNull())
        refuse("url", QStringLiteral("Enter a valid URL."));
    // Counted in characters, so a 2049-character URL is refused whatever its UTF-16 length.
    for (const auto &[key, limit] : { std::pair { "url", 2048 }, std::pair { "title", 512 } }) {
        if (characterCount(body.value(QLatin1String(key)).toString()) > limit)
            refuse(key, QStringLiteral("Ensure this field has no more than %1 characters.").arg(limit));
    }
    if (!messages.isEmpty())
        return Answer { 400, compact(messages), "application/json", {} };
    return std::nullopt;
}

void FakeServer::registerTags(const QJsonObject &bookmark)
{
    // Each name not yet known, ignoring case, becomes a new tag with the next tag id; tags are
    // never removed here.
    for (const QString &name : tagNames(bookmark)) {
        const bool known = std::any_of(m_tags.cbegin(), m_tags.cend(), [&name](const QJsonObject &tag) {
            return tag.value(QLatin1String("name")).toString().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            addTag(name);
    }
}

std::optional<FakeServer::Answer> FakeServer::answerTolvex(const RecordedRequest &request)
{
    const QByteArray prefix = m_tolvexPrefix.toUtf8();
    const QByteArray path = request.path();
    const QHash<QString, QJsonObject> *results = nullptr;
    // Only these two exact paths under the tolvex prefix are claimed; anything else is left for
    // the static pages.
    if (path == prefix + "/api/scrape")
        results = &m_scrapeResults;
    else if (path == prefix + "/api/readable")
        results = &m_readableResults;
    else
        return std::nullopt;

    // The route is known before the method is checked, so a GET here gets 405 rather than 404.
    if (request.method != "POST")
        return Answer { 405, compact({ { QLatin1String("error"), QStringLiteral("Method not allowed.") } }),
            "application/json", {} };
    const QJsonValue url = request.jsonBody().value(QLatin1String("url"));
    if (!url.isString())
        return Answer { 400, compact({ { QLatin1String("error"), QStringLiteral("A \"url\" is required.") } }),
            "application/json", {} };
    // The URL is looked up exactly as sent, with no normalising.
    const auto result = results->constFind(url.toString());
    if (result == results->cend())
        return Answer { 404, compact({ { QLatin1String("error"), QStringLiteral("No result for this URL.") } }),
            "application/json", {} };
    return Answer { 200, compact(*result), "application/json", {} };
}

}
