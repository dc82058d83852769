#include "model/UrlText.h"

#include <QRegularExpression>

#include <optional>

namespace UrlText {

namespace {

struct Parts {
    QString prefix; // scheme and "//"
    QString authority;
    QString rest; // path, query and fragment
};

// Splits "scheme://authority/rest" as RFC 3986 does; none when the text has no authority.
std::optional<Parts> split(const QString &url)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)([^/?#]*)(.*)$"), QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    return Parts { match.captured(1), match.captured(2), match.captured(3) };
}

// The authority after its user info; a password may hold "@" only escaped, so the last one ends it.
QString hostAndPort(const QString &authority)
{
    return authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
}

}

QString withoutUserInfo(const QString &url)
{
    const std::optional<Parts> parts = split(url);
    if (!parts)
        return url;
    return parts->prefix + hostAndPort(parts->authority) + parts->rest;
}

QString host(const QString &url)
{
    const std::optional<Parts> parts = split(url);
    if (!parts)
        return QString();
    const QString hostPort = hostAndPort(parts->authority);
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype end = hostPort.indexOf(QLatin1Char(']'));
        return end < 0 ? hostPort : hostPort.left(end + 1);
    }
    return hostPort.left(hostPort.indexOf(QLatin1Char(':')));
}

}
