#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// A page's title, for pre-filling a new bookmark when no scraping service is configured. The page
// is read with libxml2's HTML parser and never run: no script, no sub-resource, no network access
// beyond the one page.
namespace LinkPreview {

// The whole fetch, redirects included, must end within this time.
inline constexpr std::chrono::seconds defaultTimeout { 30 };

// At most this much of a page is read; titles sit near the top, so what arrived is parsed.
inline constexpr qsizetype maxPageBytes = 2 * 1024 * 1024;

// Fetches the page (http and https only; redirects are followed, never from https to http) and
// gives its title, or none when the page has none or is not HTML. Throws NetworkError when the
// address is not a web address, the page cannot be reached, the time-out passes, or the answer's
// status lies outside 200-299. GUI thread only.
QCoro::Task<std::optional<QString>> fetchTitle(QUrl url, std::chrono::milliseconds timeout = defaultTimeout);

// The title of an HTML document: the first <title> outside inline SVG, with whitespace collapsed
// and trimmed, or else the "og:title" meta's content; none when neither holds text. The charset
// comes from the Content-Type header value when it names one, else from the document (byte-order
// mark, <meta charset>), else UTF-8 falling back to Latin-1.
std::optional<QString> titleFromHtml(const QByteArray &html, const QByteArray &contentType);

}
