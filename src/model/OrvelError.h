#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>
#include <optional>

// The one base of every error this system throws. what() is readable text for a person; the
// derived types carry a stable case that code can branch on. No error text ever holds a secret.
class OrvelError : public std::exception
{
public:
    explicit OrvelError(const QString &message);

    const char *what() const noexcept override;
    QString message() const;

private:
    QByteArray m_what;
};

// JSON that is malformed or of the wrong shape. key() names the member that failed, empty when
// the document itself could not be read.
class DecodingError final : public OrvelError
{
public:
    DecodingError(const QString &key, const QString &reason);

    QString key() const { return m_key; }

private:
    QString m_key;
};

// A transport failure, or an answer whose HTTP status lies outside 200-299.
class NetworkError final : public OrvelError
{
public:
    // body is the answer's body, when there was an answer; it is never part of the text.
    NetworkError(
        QNetworkReply::NetworkError error, std::optional<int> httpStatus, const QString &text, QByteArray body = {});

    QNetworkReply::NetworkError error() const { return m_error; }
    std::optional<int> httpStatus() const { return m_httpStatus; }
    QByteArray body() const { return m_body; }

private:
    QNetworkReply::NetworkError m_error;
    std::optional<int> m_httpStatus;
    QByteArray m_body;
};

// The bookmark server answered, and the answer says why the request failed. The text is the
// reason a person can act on; it never holds the token or a page's contents.
class ServerError final : public OrvelError
{
public:
    enum class Case {
        tokenRefused, // 401: the server does not take the API token
        notBookmarkApi, // the address answers, but not as the bookmark API (a 404 page, HTML)
        refused, // 400: the server's own messages say what is wrong with the request
        bookmarkGone, // 404 from the API itself: the bookmark no longer exists
    };

    ServerError(Case errorCase, std::optional<int> httpStatus, const QString &text);

    Case errorCase() const { return m_case; }
    std::optional<int> httpStatus() const { return m_httpStatus; }

private:
    Case m_case;
    std::optional<int> m_httpStatus;
};

// Whether the error is the bookmark server refusing the API token: a key the user has to set anew.
bool isTokenRefusal(const std::exception &error);
