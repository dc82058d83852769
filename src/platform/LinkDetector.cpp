#include "platform/LinkDetector.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace LinkDetector {

namespace {

bool isWhitespace(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

bool endsCandidate(QChar c)
{
    return isWhitespace(c) || c == u'<' || c == u'>' || c == u'"';
}

bool isTrailingPunctuation(QChar c)
{
    return QStringView(u".,;:!?'").contains(c);
}

// A closing bracket belongs to the link only when the link also holds its opening one, as in
// "https://en.wikipedia.org/wiki/Foo_(bar)".
bool isUnbalancedClosingBracket(QStringView candidate)
{
    const QChar last = candidate.back();
    QChar open;
    if (last == u')')
        open = u'(';
    else if (last == u']')
        open = u'[';
    else if (last == u'}')
        open = u'{';
    else
        return false;
    return candidate.count(open) < candidate.count(last);
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

std::optional<QUrl> webUrl(QStringView candidate)
{
    const QUrl url(candidate.toString(), QUrl::TolerantMode);
    if (!isWebLink(url))
        return std::nullopt;
    return url;
}

// The whole text's link, or why it is none.
std::pair<std::optional<QUrl>, TextRefusal> checkedText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return { std::nullopt, TextRefusal::empty };
    if (std::any_of(trimmed.cbegin(), trimmed.cend(), isWhitespace))
        return { std::nullopt, TextRefusal::whitespace };
    // Tolerant, as the server is: it takes a "%" without two hex digits after it, and characters
    // that a strict parser wants escaped. The text itself is what is sent.
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid())
        return { std::nullopt, TextRefusal::notAUrl };
    if (!isWebScheme(url))
        return { std::nullopt, TextRefusal::otherScheme };
    if (url.host().isEmpty())
        return { std::nullopt, TextRefusal::noHost };
    if (!containsLink(trimmed))
        return { std::nullopt, TextRefusal::notAUrl };
    return { url, TextRefusal::none };
}

}

QList<QUrl> findLinks(const QString &text)
{
    // The scheme must not continue a word: "xhttp://a.b" is no http link.
    static const QRegularExpression schemeStart(
        QStringLiteral("(?<![A-Za-z0-9+.\\-])https?://"), QRegularExpression::CaseInsensitiveOption);
    QList<QUrl> found;
    qsizetype from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch start = schemeStart.match(text, from);
        if (!start.hasMatch())
            break;
        qsizetype end = start.capturedEnd();
        while (end < text.size() && !endsCandidate(text.at(end)))
            ++end;
        from = end;

        QStringView candidate = QStringView(text).mid(start.capturedStart(), end - start.capturedStart());
        while (
            !candidate.isEmpty() && (isTrailingPunctuation(candidate.back()) || isUnbalancedClosingBracket(candidate)))
            candidate.chop(1);
        if (const auto url = webUrl(candidate))
            found.append(*url);
    }
    return found;
}

bool containsLink(const QString &text)
{
    return !findLinks(text).isEmpty();
}

bool isWebLink(const QUrl &url)
{
    return url.isValid() && isWebScheme(url) && !url.host().isEmpty();
}

std::optional<QUrl> linkFromText(const QString &text)
{
    return checkedText(text).first;
}

TextRefusal textRefusal(const QString &text)
{
    return checkedText(text).second;
}

}
