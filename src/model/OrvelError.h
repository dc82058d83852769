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
    NetworkError(QNetworkReply::NetworkError error, std::optional<int> httpStatus, const QString &text);

    QNetworkReply::NetworkError error() const { return m_error; }
    std::optional<int> httpStatus() const { return m_httpStatus; }

private:
    QNetworkReply::NetworkError m_error;
    std::optional<int> m_httpStatus;
};
