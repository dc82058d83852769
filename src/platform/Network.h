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
inline constexpr std::chrono::seconds defaultTimeout{60};

// A request with a transfer time-out. Redirects are followed unless they lead from https to http;
// with carriesCredentials set (a request holding the API token), only within the same origin, so
// the token never reaches another host.
QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout = defaultTimeout,
                            bool carriesCredentials = false);

struct Response {
    int httpStatus = 0;
    QByteArray body;
    QUrl url; // after redirects
    QByteArray contentType;
};

// Sends the request and waits for the whole answer. Throws NetworkError for a transport failure
// (no answer, time-out, refused redirect, a body cut off; no status then) and for any answer whose
// status lies outside 200-299; in that case the body is not read.
QCoro::Task<Response> send(QNetworkRequest request, QByteArray verb, QByteArray body = {});

// A shown address without user info, query or fragment: safe for error texts.
QString displayText(const QUrl &url);

}
