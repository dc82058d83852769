/*
 * Fetches a web page and pulls a title out of it. fetchTitle() refuses anything but a web link,
 * downloads at most maxPageBytes under a wall-clock timer, and turns transport and HTTP failures
 * into NetworkError. It gives nothing for a type other than HTML or XHTML, and otherwise hands the
 * body and Content-Type to titleFromHtml(). titleFromHtml() parses with libxml2 in the header's
 * charset and takes the first <title> outside any <svg>, falling back to the first og:title meta
 * content.
 */
#include "platform/LinkPreview.h"

#include "model/OrvelError.h"
#include "platform/LinkDetector.h"
#include "platform/Network.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QTimer>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>

namespace LinkPreview {

namespace {

QByteArray mimeTypeOf(const QByteArray &contentType)
{
    // "text/HTML; charset=UTF-8" gives "text/html"; a value without a semicolon is only trimmed
    // and lowercased.
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

struct DocumentDeleter {
    void operator()(xmlDoc *document) const { xmlFreeDoc(document); }
};

bool hasName(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && node->name
        && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

QString collapsed(xmlChar *text)
{
    const QString result = text ? QString::fromUtf8(reinterpret_cast<const char *>(text)).simplified() : QString();
    xmlFree(text);
    return result;
}

QString attribute(const xmlNode *node, const char *name)
{
    return collapsed(xmlGetProp(node, reinterpret_cast<const xmlChar *>(name)));
}

bool isOpenGraphTitle(const xmlNode *node)
{
    if (!hasName(node, "meta"))
        return false;
    // Pages write the property both ways.
    return attribute(node, "property").compare(QLatin1String("og:title"), Qt::CaseInsensitive) == 0
        || attribute(node, "name").compare(QLatin1String("og:title"), Qt::CaseInsensitive) == 0;
}

struct Found {
    QString title;
    QString openGraphTitle;
};

// libxml2 bounds the tree's depth, so the recursion is bounded too.
void search(const xmlNode *node, Found &found)
{
    // Siblings in order, children by recursion: a depth-first walk in document order that stops at
    // the first <title>. A found og:title does not stop it, since <title> wins.
    for (; node && found.title.isEmpty(); node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        // An <svg> carries <title>s of its own that label graphics, not the page.
        if (hasName(node, "svg"))
            continue;
        if (hasName(node, "title")) {
            found.title = collapsed(xmlNodeGetContent(node));
            // The title's own content is taken whole, so nothing beneath it is searched.
            continue;
        }
        // Only the first og:title is kept.
        if (found.openGraphTitle.isEmpty() && isOpenGraphTitle(node))
            found.openGraphTitle = attribute(node, "content");
        search(node->children, found);
    }
}

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

}

std::optional<QString> titleFromHtml(const QByteArray &html, const QByteArray &contentType)
{
    if (html.isEmpty())
        return std::nullopt;
    // The static's initialiser runs once per process, so xmlInitParser() is never repeated.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    Q_UNUSED(initialised);

    const QByteArray charset = charsetOf(contentType);
    // The length is capped at maxPageBytes before narrowing to int. NONET forbids fetching
    // external resources, and RECOVER still builds a tree from broken markup. An empty charset
    // passes null, so libxml2 detects the encoding itself.
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(htmlReadMemory(html.constData(),
        int(qMin<qsizetype>(html.size(), maxPageBytes)), nullptr, charset.isEmpty() ? nullptr : charset.constData(),
        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER));
    if (!document)
        return std::nullopt;

    Found found;
    search(xmlDocGetRootElement(document.get()), found);
    // An empty or whitespace-only <title> falls through to og:title.
    if (!found.title.isEmpty())
        return found.title;
    if (!found.openGraphTitle.isEmpty())
        return found.openGraphTitle;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> fetchTitle(QUrl url, std::chrono::milliseconds timeout)
{
    const QString where = Network::displayText(url);
    if (!LinkDetector::isWebLink(url)) {
        throw NetworkError(
            QNetworkReply::ProtocolUnknownError, std::nullopt, QStringLiteral("%1 is not a web address").arg(where));
    }

    // Shared with the reply's handlers, which may outlive this frame until the reply is deleted.
    struct Progress {
        QByteArray body;
        bool capped = false;
        bool timedOut = false;
    };
    // Both handlers and this coroutine write it, and the handlers may still run after this frame
    // ends.
    const auto progress = std::make_shared<Progress>();

    // deleteLater rather than delete, so signals already queued on the reply do not reach a freed
    // object.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(Network::manager().get(Network::makeRequest(url, timeout)));
    QNetworkReply *const raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, progress] {
        if (progress->capped)
            return;
        progress->body += raw->readAll();
        // After the cap the reply is aborted and later readyRead calls return early, so the body
        // is exactly maxPageBytes.
        if (progress->body.size() > maxPageBytes) {
            progress->body.truncate(maxPageBytes);
            progress->capped = true;
            raw->abort();
        }
    });
    // The transfer time-out only notices silence; this bounds a page that trickles in as well.
    QTimer::singleShot(timeout, raw, [raw, progress] {
        progress->timedOut = true;
        raw->abort();
    });

    co_await raw;

    // Picks up bytes buffered after the last readyRead; an aborted reply is closed and is skipped.
    if (!progress->capped && raw->isOpen()) {
        progress->body += raw->readAll();
        progress->body.truncate(maxPageBytes);
    }

    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status
        = statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    const bool statusOk = status && *status >= 200 && *status <= 299;

    // The cap's abort also reports an error, but it is ignored so that a truncated page still
    // gives its title. A timer abort, or any cancellation, becomes TimeoutError.
    if (raw->error() != QNetworkReply::NoError && !progress->capped) {
        if (progress->timedOut || raw->error() == QNetworkReply::OperationCanceledError) {
            throw NetworkError(QNetworkReply::TimeoutError, std::nullopt,
                QStringLiteral("%1 could not be reached: the request timed out").arg(where));
        }
        // A refused redirect (https to http, too many) has a 3xx status but is a transport matter.
        if (!status || statusOk || (*status >= 300 && *status <= 399)) {
            throw NetworkError(
                raw->error(), status, QStringLiteral("%1 could not be reached: %2").arg(where, raw->errorString()));
        }
    }
    if (!statusOk) {
        const QString reason = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // For a 404 reported with ContentNotFoundError, this throws that code with status 404 and
        // the message "Not Found (where)".
        throw NetworkError(raw->error() == QNetworkReply::NoError ? QNetworkReply::UnknownServerError : raw->error(),
            status, reason.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(reason, where));
    }

    const QByteArray contentType = raw->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QByteArray mimeType = mimeTypeOf(contentType);
    // A missing Content-Type is still parsed as HTML.
    if (!mimeType.isEmpty() && mimeType != "text/html" && mimeType != "application/xhtml+xml")
        co_return std::nullopt;
    co_return titleFromHtml(progress->body, contentType);
}

}
