#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <optional>

// The process-wide network access and the request helpers every client uses.
namespace Network {

// The one QNetworkAccessManager of the process; GUI thread only.
QNetworkAccessManager &manager();

// The time-out every server request uses unless its caller says otherwise.
inline constexpr std::chrono::seconds defaultTimeout { 60 };

// A request with a transfer time-out. Redirects are followed unless they lead from https to http;
// with carriesCredentials set (a request holding the API token), only within the same origin, so
// the token never reaches another host.
QNetworkRequest makeRequest(
    const QUrl &url, std::chrono::milliseconds timeout = defaultTimeout, bool carriesCredentials = false);

// What one exchange may take: the bytes of the answer's body and the time from sending the request
// to its last byte. The transfer time-out notices silence only; the deadline also ends an answer
// that trickles in. The body is read as it arrives and the exchange is given up as soon as the
// announced length or the bytes received pass the cap, so a huge answer never sits in memory.
struct Limits {
    qint64 maxBodyBytes = 2 * 1024 * 1024;
    std::chrono::milliseconds deadline = defaultTimeout;
};

// No deadline is longer than this, when set. Tests shorten every deadline so that a stalled
// answer fails within seconds; the programs never call it.
void setLongestDeadline(std::optional<std::chrono::milliseconds> longest);
// The deadline to use for a wanted one: the shorter of it and the longest one set.
std::chrono::milliseconds effectiveDeadline(std::chrono::milliseconds wanted);

struct Response {
    int httpStatus = 0;
    QByteArray body;
    QUrl url; // after redirects
    QByteArray contentType;
};

// Sends the request and waits for the whole answer. Throws NetworkError for a transport failure
// (no answer, time-out, refused redirect, a body cut off; no status then), for an answer that
// passes the limits (TimeoutError or UnknownContentError, no status, a text saying it took too
// long or was too large) and for any answer whose status lies outside 200-299; such an error keeps
// the answer's body (its first 64 KiB).
QCoro::Task<Response> send(QNetworkRequest request, QByteArray verb, QByteArray body = {}, Limits limits = {});

// A shown address without user info, query or fragment: safe for error texts.
QString displayText(const QUrl &url);

}
