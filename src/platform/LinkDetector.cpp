#include "platform/LinkDetector.h"

#include <QRegularExpression>

namespace LinkDetector {

namespace {

struct Match {
    qsizetype start = 0;
    qsizetype end = 0; // one past the last character
    QUrl url;
};

bool endsCandidate(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control || c == u'<' || c == u'>' || c == u'"';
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

std::optional<QUrl> webUrl(QStringView candidate)
{
    const QUrl url(candidate.toString(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

QList<Match> matches(const QString &text)
{
    // The scheme must not continue a word: "xhttp://a.b" is no http link.
    static const QRegularExpression schemeStart(
        QStringLiteral("(?<![A-Za-z0-9+.\\-])https?://"), QRegularExpression::CaseInsensitiveOption);
    QList<Match> found;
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
            found.append({ start.capturedStart(), start.capturedStart() + candidate.size(), *url });
    }
    return found;
}

}

QList<QUrl> findLinks(const QString &text)
{
    QList<QUrl> links;
    for (const Match &match : matches(text))
        links.append(match.url);
    return links;
}

bool containsLink(const QString &text)
{
    return !matches(text).isEmpty();
}

std::optional<QUrl> linkFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QList<Match> found = matches(trimmed);
    if (found.size() != 1 || found.front().start != 0 || found.front().end != trimmed.size())
        return std::nullopt;
    return found.front().url;
}

}
