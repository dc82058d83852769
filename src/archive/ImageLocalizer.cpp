#include "archive/ImageLocalizer.h"

#include "archive/WholeFile.h"
#include "model/OrvelError.h"
#include "platform/Network.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <vector>

namespace ImageLocalizer {

namespace {

// Runs on a worker thread: touches nothing but its arguments and the file system.
std::optional<QString> storeImage(const QByteArray &bytes, const QString &imagesFolder, const QString &extension)
{
    const QString name
        = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) + u'.' + extension;
    const QString path = QDir(imagesFolder).filePath(name);
    // The name is the hash of the bytes, so a file of that name holds these bytes already (files
    // are only ever written whole, below).
    if (QFileInfo::exists(path))
        return name;
    if (WholeFile::write(path, bytes))
        return std::nullopt;
    return name;
}

// The addresses still to fetch and what the fetches stored; shared by the download workers.
struct DownloadQueue {
    QStringList addresses;
    qsizetype next = 0;
    QHash<QString, QString> fileNames; // address -> stored file name
};

// Fetches addresses from the queue one after another until it is empty. Several workers on one
// queue give that many downloads at once, and a worker starts its next download as soon as its
// last one has finished.
QCoro::Task<> downloadWorker(std::shared_ptr<DownloadQueue> queue, QString imagesFolder)
{
    while (queue->next < queue->addresses.size()) {
        const QString address = queue->addresses.at(queue->next++);
        if (const std::optional<QString> name = co_await downloadImage(address, imagesFolder))
            queue->fileNames.insert(address, *name);
    }
}

}

const QRegularExpression &imageSourcePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(<img\b[^>]*?\bsrc\s*=\s*"([^"]+))"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QStringList sourceAddresses(const QString &html)
{
    QStringList addresses;
    QRegularExpressionMatchIterator matches = imageSourcePattern().globalMatch(html);
    while (matches.hasNext()) {
        const QString address = matches.next().captured(1);
        const bool remote
            = address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
        if (remote && !addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}

QString decodeCharacterReferences(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    static const QRegularExpression reference(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|amp|lt|gt|quot|apos);"));
    QString decoded;
    qsizetype copiedUpTo = 0;
    QRegularExpressionMatchIterator matches = reference.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString name = match.captured(1);
        QString replacement;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
            const uint codePoint = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            const bool valid
                = ok && codePoint > 0 && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
            if (!valid)
                continue;
            const char32_t character = char32_t(codePoint);
            replacement = QString::fromUcs4(&character, 1);
        } else if (name == QLatin1String("amp")) {
            replacement = QStringLiteral("&");
        } else if (name == QLatin1String("lt")) {
            replacement = QStringLiteral("<");
        } else if (name == QLatin1String("gt")) {
            replacement = QStringLiteral(">");
        } else if (name == QLatin1String("quot")) {
            replacement = QStringLiteral("\"");
        } else {
            replacement = QStringLiteral("'");
        }
        decoded += QStringView(text).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
        decoded += replacement;
        copiedUpTo = match.capturedEnd();
    }
    decoded += QStringView(text).mid(copiedUpTo);
    return decoded;
}

QString fileExtension(const std::optional<QString> &mimeType, const QUrl &url)
{
    if (mimeType) {
        static const QHash<QString, QString> byMimeType {
            { QStringLiteral("image/jpeg"), QStringLiteral("jpg") },
            { QStringLiteral("image/png"), QStringLiteral("png") },
            { QStringLiteral("image/gif"), QStringLiteral("gif") },
            { QStringLiteral("image/webp"), QStringLiteral("webp") },
            { QStringLiteral("image/svg+xml"), QStringLiteral("svg") },
            { QStringLiteral("image/avif"), QStringLiteral("avif") },
        };
        const auto found = byMimeType.constFind(mimeType->toLower());
        if (found != byMimeType.cend())
            return *found;
    }
    static const QStringList accepted {
        QStringLiteral("jpg"),
        QStringLiteral("jpeg"),
        QStringLiteral("png"),
        QStringLiteral("gif"),
        QStringLiteral("webp"),
        QStringLiteral("svg"),
        QStringLiteral("avif"),
    };
    const QString fileName = url.fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot >= 0) {
        const QString extension = fileName.mid(dot + 1).toLower();
        if (accepted.contains(extension))
            return extension;
    }
    return QStringLiteral("jpg");
}

QCoro::Task<std::optional<QString>> downloadImage(QString address, QString imagesFolder)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        co_return std::nullopt;

    Network::Response response;
    try {
        response = co_await Network::send(
            Network::makeRequest(url), "GET", {}, Network::Limits { maximumImageBytes, imageDeadline });
    } catch (const NetworkError &) {
        co_return std::nullopt;
    }
    const QByteArray body = response.body;

    std::optional<QString> mimeType;
    const QString contentType = QString::fromLatin1(response.contentType);
    if (const QString type = contentType.section(u';', 0, 0).trimmed(); !type.isEmpty())
        mimeType = type;
    const QString extension = fileExtension(mimeType, url);

    co_return co_await QtConcurrent::run(storeImage, body, imagesFolder, extension);
}

namespace {

// The longest of the addresses (sorted, without repeats) that the text begins with; null when none
// does. The largest address not after the text is the one, unless it is no beginning of the text:
// then any that is must be a beginning of what the two have in common, and the search goes on
// there.
const QString *longestAddressAt(QStringView text, const QStringList &sorted)
{
    QStringView limit = text;
    while (!limit.isEmpty()) {
        const auto after = std::upper_bound(sorted.cbegin(), sorted.cend(), limit,
            [](QStringView value, const QString &address) { return value.compare(address) < 0; });
        if (after == sorted.cbegin())
            return nullptr;
        const QString &candidate = *(after - 1);
        if (text.startsWith(candidate))
            return &candidate;
        qsizetype common = 0;
        while (common < candidate.size() && common < limit.size() && candidate.at(common) == limit.at(common))
            ++common;
        limit = limit.first(common);
    }
    return nullptr;
}

}

QString replaceAddresses(const QString &text, const QStringList &addresses, const QHash<QString, QString> &replacements)
{
    if (addresses.isEmpty() || replacements.isEmpty())
        return text;
    QStringList sorted = addresses;
    sorted.removeAll(QString());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QSet<QChar> firstCharacters;
    for (const QString &address : std::as_const(sorted))
        firstCharacters.insert(address.front());

    // From the start on: the longest address at each place is taken and the search goes on after
    // it; one without a replacement is taken all the same and left as it is.
    QString result;
    result.reserve(text.size());
    qsizetype copiedUpTo = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const QString *address
            = firstCharacters.contains(text.at(at)) ? longestAddressAt(QStringView(text).mid(at), sorted) : nullptr;
        if (!address) {
            ++at;
            continue;
        }
        const auto replacement = replacements.constFind(*address);
        if (replacement != replacements.cend()) {
            result += QStringView(text).mid(copiedUpTo, at - copiedUpTo);
            result += *replacement;
            copiedUpTo = at + address->size();
        }
        at += address->size();
    }
    result += QStringView(text).mid(copiedUpTo);
    return result;
}

QCoro::Task<QString> localizeImages(QString html, QString imagesFolder, QString fileId)
{
    const QStringList written = sourceAddresses(html);
    if (written.isEmpty())
        co_return html;

    // Fetched once per address as a browser would read it; the results are put back in every
    // spelling the HTML uses for it.
    auto queue = std::make_shared<DownloadQueue>();
    for (const QString &address : written) {
        const QString decoded = decodeCharacterReferences(address);
        if (!queue->addresses.contains(decoded))
            queue->addresses.append(decoded);
    }

    QDir().mkpath(imagesFolder);
    std::vector<QCoro::Task<>> workers;
    const qsizetype workerCount = std::min<qsizetype>(maximumConcurrentDownloads, queue->addresses.size());
    for (qsizetype i = 0; i < workerCount; ++i)
        workers.push_back(downloadWorker(queue, imagesFolder));
    for (const QCoro::Task<> &worker : workers)
        co_await worker;

    if (queue->fileNames.isEmpty()) {
        QDir(imagesFolder).removeRecursively();
        co_return html;
    }
    QHash<QString, QString> replacements;
    const QString prefix = fileId + QStringLiteral("_images/");
    for (const QString &address : written) {
        const auto name = queue->fileNames.constFind(decodeCharacterReferences(address));
        if (name != queue->fileNames.cend())
            replacements.insert(address, prefix + *name);
    }
    // On a worker thread: a long article with many addresses takes a while.
    co_return co_await QtConcurrent::run(replaceAddresses, html, written, replacements);
}

}
