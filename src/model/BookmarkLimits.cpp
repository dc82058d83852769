/*
 * Measures bookmark texts in characters rather than UTF-16 units and checks them against the
 * server's limits. A high surrogate directly followed by a low surrogate counts as one character,
 * and a lone surrogate counts as one on its own; refusalReason builds its counts on
 * characterCount.
 */
#include "model/BookmarkLimits.h"

#include <QCoreApplication>

namespace BookmarkLimits {

qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A valid pair is counted at its low half only, so "a" plus one emoji is three units but
        // two characters.
        if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
            ++count;
    }
    return count;
}

QString fittedTitle(const QString &title)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < title.size(); ++i) {
        // The loop stops before the character at i once 512 are taken, so left(i) ends after a
        // whole pair; 513 emoji (1026 units) give left(1024).
        if (count == maxTitleLength)
            return title.left(i);
        if (title.at(i).isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return title;
}

std::optional<QString> refusalReason(const QString &urlText, const QString &title)
{
    const qsizetype urlLength = characterCount(urlText);
    // The URL is checked first, so when both are too long only the URL's reason is given.
    if (urlLength > maxUrlLength)
        return QCoreApplication::translate(
            "BookmarkLimits", "The URL is too long: %1 characters, at most %2 are allowed.")
            .arg(urlLength)
            .arg(maxUrlLength);
    const qsizetype titleLength = characterCount(title);
    if (titleLength > maxTitleLength)
        return QCoreApplication::translate(
            "BookmarkLimits", "The title is too long: %1 characters, at most %2 are allowed.")
            .arg(titleLength)
            .arg(maxTitleLength);
    return std::nullopt;
}

}
