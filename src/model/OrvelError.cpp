/*
 * Implements the error types. The message is stored once as UTF-8, so what() can return a pointer
 * that lives as long as the error, and message() decodes it back. The derived constructors only
 * compose the text and keep their case, HTTP status or body beside it.
 */
#include "model/OrvelError.h"

#include <utility>

OrvelError::OrvelError(const QString &message)
    : m_what(message.toUtf8())
{
}

const char *OrvelError::what() const noexcept
{
    return m_what.constData();
}

QString OrvelError::message() const
{
    return QString::fromUtf8(m_what);
}

DecodingError::DecodingError(const QString &key, const QString &reason)
    : OrvelError(key.isEmpty() ? QStringLiteral("Could not read the data: %1").arg(reason)
                               : QStringLiteral("Could not read \"%1\": %2").arg(key, reason))
    , m_key(key)
{
}

static QString networkErrorText(std::optional<int> httpStatus, const QString &text)
{
    // Without a status the text passes through unchanged, e.g. a transport failure with no answer.
    if (httpStatus)
        return QStringLiteral("The server answered with status %1: %2").arg(*httpStatus).arg(text);
    return text;
}

NetworkError::NetworkError(
    QNetworkReply::NetworkError error, std::optional<int> httpStatus, const QString &text, QByteArray body)
    : OrvelError(networkErrorText(httpStatus, text))
    , m_error(error)
    , m_httpStatus(httpStatus)
    , m_body(std::move(body))
{
}

ServerError::ServerError(Case errorCase, std::optional<int> httpStatus, const QString &text)
    : OrvelError(text)
    , m_case(errorCase)
    , m_httpStatus(httpStatus)
{
}

bool isTokenRefusal(const std::exception &error)
{
    // The cast gives null for any other exception type, which answers false.
    const auto *server = dynamic_cast<const ServerError *>(&error);
    return server && server->errorCase() == ServerError::Case::tokenRefused;
}
