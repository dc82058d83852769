#pragma once

#include <QString>

#include <optional>

// The lengths the bookmark server accepts. It counts characters (code points), so a title of
// emoji may hold twice as many UTF-16 units.
namespace BookmarkLimits {

constexpr qsizetype maxTitleLength = 512;
constexpr qsizetype maxUrlLength = 2048;

qsizetype characterCount(const QString &text);

// The title cut to maxTitleLength characters, never inside a surrogate pair; shorter ones as
// they are.
QString fittedTitle(const QString &title);

// Why the server would refuse a bookmark with this URL text and title, in words for the user;
// none when both fit.
std::optional<QString> refusalReason(const QString &urlText, const QString &title);

}
