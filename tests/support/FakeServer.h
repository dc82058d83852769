#pragma once

// FakeServer: a loopback HTTP/1.1 server that stands in for the Linkding bookmark server, the
// tolvex scraping service, and plain web pages and images, all on one port of 127.0.0.1.
//
//     orvel::test::FakeServer server;                  // listening at once, on a free port
//     server.setToken(QStringLiteral("secret"));
//     server.addBookmark({.url = QStringLiteral("https://example.org/a"), .title = QStringLiteral("A"),
//                         .tags = {QStringLiteral("news")}, .unread = true});
//     settings.setEndpoint(server.linkdingEndpoint()); // "http://127.0.0.1:<port>" plus the prefix
//     ... run the code under test ...
//     QCOMPARE(server.requestsTo("/api/bookmarks/").size(), 1);
//
// Linkding (under linkdingPrefix(), "" by default): GET/POST /api/bookmarks/, GET/PUT/PATCH/DELETE
// /api/bookmarks/<id>/ and GET /api/tags/, with "limit" (default 100) and "offset" paging
// ({"count","next","previous","results"}, next and previous absolute, built as the server builds
// them from the request's Host header, or as a proxy in front of it makes it see them: see
// setPageLinkBase()), the search "q" (see setLegacySearch()), the token check (401
// {"detail":"Invalid token."} unless "Authorization: Token <token>"), 201 on create, 204 on delete,
// 404 {"detail":"Not found."} for unknown ids, 405 for other methods and a 301 to the slashed path
// for a route written without its last "/". URL texts are stored and given back byte for byte,
// whatever a URL parser would make of them.
//
// Writes behave as Linkding's do. URLs are matched in the server's normalised form (see
// normalizedUrl). A create for a URL that is stored already updates that bookmark, taking title,
// description, notes, unread and shared from the request (absent ones become "" and false) and
// replacing its tags; is_archived stays. A new bookmark without a title gets the title scraped for
// its URL (setScrapedTitle). PUT sets absent title, description, notes, unread, shared and tags to
// those same defaults; PATCH changes only what it carries. Tag names are normalised (a "," splits
// a name in two, spaces become "-"). A title over 512 or a URL over 2048 characters is refused with
// 400 and the field's message, e.g. {"title":["Ensure this field has no more than 512
// characters."]}, and so is a URL whose host is a name without a dot other than "localhost"
// ({"url":["Enter a valid URL."]}); an update to another bookmark's URL with {"url":["A bookmark with this URL
// already exists."]}. Dates are the server's own. GET /api/bookmarks/check/?url= answers
// {"bookmark": <record or null>, "metadata": {"url","title","description","preview_image"},
// "auto_tags": []}. Linkding's check and create fetch the page, so they can take seconds: a test
// stands for that with a gate, script("GET", "/api/bookmarks/check/", holdUntilReleased()) or the
// same for "POST" "/api/bookmarks/", and lets them go with releaseHeld(path), in whichever order
// it needs; a held answer is made when it is let go.
// Bookmark lists come newest first, as Linkding's do: by date_added, the higher id first among
// equal dates (a seed is dated now unless it says otherwise, so the last one seeded comes first);
// archived bookmarks are left out, as Linkding's own list does. Tags come in the order they were
// stored. A create or update through the API adds unknown tag names to the tag
// list; seeding with addBookmark() does not, so a test controls the tag list itself.
//
// tolvex (under tolvexPrefix(), "" by default): POST /api/scrape and POST /api/readable answer the
// JSON object set for the body's "url" with setScrapeResult() / setReadableResult(), 404 for a URL
// without one, 400 for a body without a "url" string.
//
// Pages and images: setPage(path, bytes, content type) serves GET and HEAD at that raw path (the
// query, when the path has one, must match too).
//
// Scripting overrides any of that for one method and path; see ScriptedResponse. A script without
// a status answers as the server would have, after its delay or hold: that is how a test holds a
// Linkding or tolvex answer until it calls releaseHeld().
//
// Every request is recorded as it arrived (raw target, headers, body), scripted or not.
//
// The server lives on the thread that made it and answers from its event loop: the test must
// spin the loop while it waits (QTRY_*, QTest::qWait, waitForTask). Servers are cheap; make as many
// as a test needs. Destroying one closes its connections.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <unordered_map>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace orvel::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request as it reached the server.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query exactly as sent, not decoded
    HeaderList headers; // names and values as sent, in order
    QByteArray body;

    QByteArray path() const; // target up to "?", not decoded
    QByteArray query() const; // target after "?", not decoded; empty when there is none
    bool hasQueryItem(const QByteArray &key) const;
    // The value of a query pair as a form reads it: "+" is a space, then percent-decoded. Empty
    // when absent.
    QString queryValue(const QByteArray &key) const;
    // The first header of that name, compared case-insensitively; null when absent.
    QByteArray header(const QByteArray &name) const;
    // The body as a JSON object; empty when it is not one.
    QJsonObject jsonBody() const;
};

// What the server does for a scripted method and path instead of its usual answer.
struct ScriptedResponse {
    // The status to answer with. Without one, the server answers as usual (after delay and hold),
    // and body, contentType and headers are not used.
    std::optional<int> status {};
    QByteArray body {};
    QByteArray contentType = "application/json";
    HeaderList headers {};
    std::chrono::milliseconds delay { 0 }; // before answering
    bool hold = false; // answer only once the test calls releaseHeld()
    bool drop = false; // close the connection without answering (after delay and hold)
    // A one-shot script serves one request and is gone; a sticky one serves until cleared. One-shot
    // scripts for a route are used in the order they were added, before any sticky one.
    // Note: QNetworkAccessManager sends a request again (up to twice) when its connection closes
    // before any answer; to have a drop reach the caller, make it sticky.
    bool sticky = false;
    // After the body, this many more bytes of spaces (Content-Length counts them), written as the
    // connection drains: an answer too big to hold in a test.
    qint64 fillerBytes = 0;
    // With an interval, the head goes at once and the body (filler included) one byte per interval.
    std::chrono::milliseconds trickle { 0 };

    static ScriptedResponse json(int status, const QJsonObject &body);
    static ScriptedResponse html(int status, const QByteArray &body);
    static ScriptedResponse dropConnection();
    static ScriptedResponse holdUntilReleased(); // then answers as usual
};

// The fields a seeded bookmark starts with; everything else gets Linkding's defaults.
struct BookmarkSeed {
    QString url {};
    QString title {};
    QString description {};
    QStringList tags {};
    bool unread = false;
    QString dateAdded {}; // the server's own text; empty for now
    bool shared = false;
    bool archived = false;
};

class FakeServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeServer)

public:
    // Listens at once on 127.0.0.1, on a port the system picks; aborts the test run if it cannot.
    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>", without a trailing "/".
    QUrl baseUrl() const;
    // baseUrl() followed by the raw path and query, e.g. url("/images/a.png?v=1").
    QUrl url(const QString &pathAndQuery) const;

    // --- Linkding ---
    void setLinkdingPrefix(const QString &prefix); // e.g. "/linkding"; no trailing "/"
    QString linkdingPrefix() const;
    // The endpoint text a user would enter: base URL and prefix, no trailing "/".
    QString linkdingEndpoint() const;
    void setToken(const QString &token); // "test-token" until set
    QString token() const;
    // What "next" and "previous" begin with, in place of "http://" + the request's Host header +
    // linkdingPrefix(): a proxy that terminates TLS makes the server write "http://" for an
    // "https://" address, one that rewrites Host names the internal host, one that strips a path
    // prefix leaves it out ("http://linkding.internal:9090"). Empty: as the request came.
    void setPageLinkBase(const QString &base);
    // The search "q" as a profile with Linkding's legacy search reads it: words split at white
    // space, each "#tag", "!unread", "!untagged" or plain word (matched in URL, title, description
    // and notes; a tag only as "#tag", as the profile's default strict tag search has it) must
    // match; "and", "or", "not" and parentheses are plain words. Without it (the default) the
    // modern search: "and", "or", "not" (any case) and "(", ")" are operators, with
    // "not" binding tighter than "and", and "and" tighter than "or"; neighbouring terms are ANDed;
    // a "quoted phrase" is one plain term.
    // A query that does not parse finds nothing.
    void setLegacySearch(bool legacy);
    // Ends every list after this many items, as a server or a proxy that stops early does: the page
    // that reaches it has no "next", while "count" stays the whole list's length. Without it (the
    // default) lists run to their end.
    void setListsEndAfter(std::optional<qsizetype> items);

    // Stores a bookmark in Linkding's shape and returns it, with its new id.
    QJsonObject addBookmark(const BookmarkSeed &seed);
    // Stores a record as given, for shapes the server would never make (a bad date, a missing key).
    // An id is added when the record has none.
    QJsonObject addRawBookmark(QJsonObject record);
    QList<QJsonObject> bookmarks() const;
    std::optional<QJsonObject> bookmark(qint64 id) const;
    void clearBookmarks();

    // Stores a tag {"id","name","date_added"}, and "occurrences" when given.
    QJsonObject addTag(const QString &name, std::optional<qint64> occurrences = std::nullopt);
    QJsonObject addRawTag(QJsonObject record);
    QList<QJsonObject> tags() const;
    void clearTags();

    // The title the server reads from the page at that URL (matched normalised), for a create
    // without a title and for the check's metadata. Without one, nothing is scraped.
    void setScrapedTitle(const QString &pageUrl, const QString &title);
    // Linkding's form of a URL for matching: scheme and host lower-cased, trailing "/" of the path
    // dropped, query pairs sorted; percent-escapes and IDN hosts are left as they are.
    static QString normalizedUrl(const QString &url);

    // --- tolvex ---
    void setTolvexPrefix(const QString &prefix);
    QString tolvexPrefix() const;
    QString tolvexEndpoint() const;
    // The answers for one page URL, matched exactly against the request's "url" text.
    void setScrapeResult(const QString &pageUrl, const QJsonObject &result);
    void setReadableResult(const QString &pageUrl, const QJsonObject &result);

    // --- pages and images ---
    void setPage(
        const QByteArray &path, const QByteArray &body, const QByteArray &contentType = "text/html; charset=utf-8");

    // --- scripting ---
    // Overrides the answer for a method ("" for any) and a raw path. The path is compared with the
    // request's path, or with its whole target when it holds a "?"; with prefixMatch, a request
    // path that begins with it matches too.
    void script(
        const QByteArray &method, const QByteArray &path, const ScriptedResponse &response, bool prefixMatch = false);
    void clearScripts();

    // Requests waiting for releaseHeld(), of every route or of one path.
    int heldCount() const;
    int heldCount(const QByteArray &path) const;
    // Lets held requests go on, oldest first; returns how many.
    int releaseHeld();
    int releaseHeld(const QByteArray &path);

    // --- the request log ---
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &path) const; // matched on path()
    void clearRequests();

private:
    struct Connection {
        QByteArray buffer; // bytes of requests not yet handled
        bool busy = false; // a request of this connection waits for its answer
    };
    struct Script {
        QByteArray method;
        QByteArray path;
        bool prefixMatch = false;
        ScriptedResponse response;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        HeaderList headers;
        qint64 fillerBytes = 0;
        std::chrono::milliseconds trickle { 0 };
    };
    struct Held {
        QPointer<QTcpSocket> socket;
        RecordedRequest request;
        ScriptedResponse response;
    };

    void acceptConnections();
    void readFrom(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const RecordedRequest &request);
    void proceed(QTcpSocket *socket, const RecordedRequest &request, const ScriptedResponse &response);
    void finish(QTcpSocket *socket, const RecordedRequest &request, const ScriptedResponse &response);
    void send(QTcpSocket *socket, const RecordedRequest &request, const Answer &answer);
    void stream(QTcpSocket *socket, QByteArray body, qint64 fillerBytes, std::chrono::milliseconds trickle, bool close);
    void answered(QTcpSocket *socket, bool close);
    std::optional<ScriptedResponse> takeScript(const RecordedRequest &request);

    Answer answer(const RecordedRequest &request);
    std::optional<Answer> answerLinkding(const RecordedRequest &request);
    std::optional<Answer> answerTolvex(const RecordedRequest &request);
    Answer answerBookmarkList(const RecordedRequest &request, const QByteArray &path);
    Answer answerTagList(const RecordedRequest &request, const QByteArray &path);
    Answer answerCreate(const RecordedRequest &request);
    Answer answerBookmark(const RecordedRequest &request, qint64 id);
    Answer answerCheck(const RecordedRequest &request);
    std::optional<QString> scrapedTitle(const QString &url) const;
    // The 400 answer a create or update body earns: not a JSON object, a member of the wrong
    // kind, or no URL where one is required.
    static std::optional<Answer> refusal(const RecordedRequest &request, bool urlRequired);
    QJsonObject page(const RecordedRequest &request, const QByteArray &path, const QList<QJsonObject> &items) const;
    void registerTags(const QJsonObject &bookmark);
    int releaseWhere(const QByteArray *path);

    QTcpServer *m_server = nullptr;
    std::unordered_map<QTcpSocket *, Connection> m_connections;

    QString m_linkdingPrefix;
    QString m_token = QStringLiteral("test-token");
    QString m_pageLinkBase;
    bool m_legacySearch = false;
    std::optional<qsizetype> m_listsEndAfter;
    QList<QJsonObject> m_bookmarks;
    // The bookmarks the last list request found, so that the pages of one search cost a filter
    // once, as a database index makes them cost on the real server. It holds while `source` still
    // shares m_bookmarks' data: any change to m_bookmarks detaches it.
    struct ListCache {
        QList<QJsonObject> source;
        QString q;
        bool legacySearch = false;
        QList<QJsonObject> found;
    };
    ListCache m_listCache;
    qint64 m_nextBookmarkId = 1;
    QList<QJsonObject> m_tags;
    qint64 m_nextTagId = 1;
    QHash<QString, QString> m_scrapedTitles; // normalised URL -> title

    QString m_tolvexPrefix;
    QHash<QString, QJsonObject> m_scrapeResults;
    QHash<QString, QJsonObject> m_readableResults;

    QHash<QByteArray, std::pair<QByteArray, QByteArray>> m_pages; // raw path -> body, content type

    QList<Script> m_scripts;
    QList<Held> m_held;
    QList<RecordedRequest> m_requests;
};

}
