#pragma once

// Header only: URL texts for the tests of what reaches the bookmark server.

#include <QList>
#include <QString>

#include <utility>

namespace orvel::test {

// URL texts that Qt's URL parser rewrites when it encodes them, each with what it shows: the
// server matches bookmarks on the text as sent, so each must reach it as it is.
inline QList<std::pair<const char *, QString>> urlTextsQtRewrites()
{
    return {
        { "non-ASCII path", QString::fromUtf8("https://example.org/café?q=1") },
        { "IDN host", QString::fromUtf8("https://例え.jp/x") },
        { "escaped tilde", QStringLiteral("https://example.org/%7Euser") },
        { "lower-case escapes", QStringLiteral("https://example.org/%e2%82%ac") },
        { "characters Qt escapes", QStringLiteral("https://example.org/a|b{c}^d`e") },
    };
}

}
