#include "archive/ArchiveService.h"

#include "archive/ArchiveFileError.h"
#include "archive/ArchiveLogging.h"
#include "archive/ArchiveServiceError.h"
#include "archive/ImageLocalizer.h"
#include "archive/WholeFile.h"
#include "clients/TolvexClient.h"
#include "model/JsonFields.h"
#include "model/OrvelError.h"
#include "model/Uuid.h"
#include "platform/GroupStore.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

const QString contentMember = QStringLiteral("content");

// The UUID that names a copy's files.
const QString uuidPattern
    = QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");

// A record as the list holds it: everything but the article, which is what makes a record large.
QJsonObject outlineOf(QJsonObject record)
{
    record.remove(contentMember);
    return record;
}

std::optional<QJsonValue> valueOutline(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return outlineOf(value.toObject());
}

ArchiveLink decodeArchiveLink(const QJsonValue &value)
{
    if (!value.isObject())
        throw DecodingError(QString(), QStringLiteral("a stored offline copy is not an object"));
    ArchiveLink link = ArchiveLink::fromJson(value.toObject());
    link.content.reset();
    return link;
}

// The bookmark a stored record (or its outline) names, which is the owner of its row.
std::optional<QString> bookmarkIdOf(const QJsonValue &value)
{
    const QJsonValue id = value.toObject().value(QLatin1String("originalLinkId"));
    return id.isString() ? std::optional<QString>(id.toString()) : std::nullopt;
}

QString decodeId(const QJsonValue &value)
{
    if (!value.isString())
        throw DecodingError(QString(), QStringLiteral("a queued bookmark id is not a text"));
    return value.toString();
}

ArchiveService::ReadableArticle decodeReadableArticle(const QByteArray &body)
{
    using namespace JsonFields;
    try {
        const QJsonObject object = parseObject(body);
        // Members that are only checked: a wrong kind there fails the answer all the same.
        for (const char *key : { "byline", "siteName", "textContent" })
            optionalString(object, QLatin1String(key));
        optionalInteger(object, QStringLiteral("length"));

        ArchiveService::ReadableArticle article;
        article.title = optionalString(object, QStringLiteral("title"));
        article.excerpt = optionalString(object, QStringLiteral("excerpt"));
        const std::optional<QString> content = optionalString(object, QStringLiteral("content"));
        const std::optional<QString> html = optionalString(object, QStringLiteral("html"));
        const std::optional<QString> readable = optionalString(object, QStringLiteral("readable"));
        // Presence decides, not emptiness: an empty "content" is the article.
        if (content)
            article.html = *content;
        else if (html)
            article.html = *html;
        else if (readable)
            article.html = *readable;
        else
            throw ArchiveServiceError(ArchiveServiceError::Case::missingContent);
        return article;
    } catch (const DecodingError &) {
        throw ArchiveServiceError(ArchiveServiceError::Case::decodingError);
    }
}

QString escapedText(QString text)
{
    text.replace(u'&', QLatin1String("&amp;"));
    text.replace(u'<', QLatin1String("&lt;"));
    text.replace(u'>', QLatin1String("&gt;"));
    return text;
}

void removeFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

// The files of one copy: its document and its images folder.
struct CopyFiles {
    QString html;
    QString images;
};

// The files of the record's copy when they are this service's to remove: its document as
// ArchiveService::documentPath() finds it, and that UUID's "_images" folder beside it. A record's
// dataURL may have been changed or written by something else, and must not make the archive remove
// any other file; a failure record's "about:blank" names none.
std::optional<CopyFiles> ownedFiles(const ArchiveLink &link, const QString &archivesFolder)
{
    const std::optional<QString> html = ArchiveService::documentPath(link, archivesFolder);
    if (!html)
        return std::nullopt;
    return CopyFiles { *html, html->chopped(int(QStringLiteral(".html").size())) + QStringLiteral("_images") };
}

// Removes the copy's HTML file, if there is one; the reason when it stays.
std::optional<QString> removeHtml(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile file(path);
    if (!file.remove())
        return file.errorString();
    return std::nullopt;
}

// Why the copy's HTML file could not be removed now, found without removing it: a folder in its
// place, or a folder around it that does not let this program remove its entries (read-only, or
// on a read-only file system). Nothing when there is no such file, or it can go.
std::optional<QString> removalRefusal(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (info.isDir() && !info.isSymLink())
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    if (::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

// Removes the files of copies whose records are gone. What cannot be removed stays, named by no
// record: the clean-up at start (ArchiveService::removeStrayFiles()) tries again.
void removeCopyFiles(const QList<CopyFiles> &copies)
{
    for (const CopyFiles &copy : copies) {
        if (const std::optional<QString> failure = removeHtml(copy.html))
            qCInfo(lcArchive).noquote() << "the offline copy" << copy.html << "could not be removed:" << *failure;
        removeFolder(copy.images);
    }
}

// On a worker thread, as removing many files and folders takes its time; nobody waits for it.
void removeCopyFilesInBackground(const QList<CopyFiles> &copies)
{
    if (!copies.isEmpty())
        QThreadPool::globalInstance()->start([copies] { removeCopyFiles(copies); });
}

// The records stored for the bookmark, in the order they were stored; found by their owner, so
// that the cost does not grow with the number of copies. A record that does not read is skipped.
QList<ArchiveLink> storedRecordsOf(const GroupStore &store, const QString &bookmarkId)
{
    QList<ArchiveLink> records;
    for (const GroupStore::Row &row : store.readOwnedOutlines(ArchiveService::archiveLinksKey, bookmarkId)) {
        try {
            ArchiveLink record = decodeArchiveLink(row.value);
            if (record.originalLinkId == bookmarkId)
                records.append(std::move(record));
        } catch (const DecodingError &) {
        }
    }
    return records;
}

// What a record is worth to its bookmark, which keeps one: a copy whose document is there, then a
// failure record (a retry can still bring a copy), then a copy whose document is gone (it shows
// nothing and keeps the bookmark from being downloaded again).
enum class Worth { copyWithoutDocument, failure, copy };

Worth worthOf(const ArchiveLink &record, const QString &archivesFolder)
{
    if (record.downloadFailed)
        return Worth::failure;
    return ArchiveService::hasDocument(record, archivesFolder) ? Worth::copy : Worth::copyWithoutDocument;
}

// A record about to be stored for a bookmark.
struct NewRecord {
    ArchiveLink record; // as the list reads it back
    QJsonObject json;
    ArchiveService::Request request;
};

// Leaves the bookmark one record, the stored ones (several only when an earlier version, or one
// running beside this one, stored more) and the new one weighed by one rule: the one worth most
// stays and, of equals, the one stored last, as earlier versions kept every download, the one the
// user asked for last among them. A new copy the user asked for replaces whatever is stored; any
// other new record replaces only what is worth less, so a pass leaves the copy that the other
// program may be showing, and a failure never takes a copy's place. The records that go lose
// their rows, and their files (but for a file the record that stays names) are added to
// removedFiles. Gives back the record that stays, none when the bookmark has none. Runs inside the
// caller's transaction.
std::optional<ArchiveLink> keepOneRecord(GroupStore &store, const QString &archivesFolder, const QString &bookmarkId,
    const std::optional<NewRecord> &newRecord, QList<CopyFiles> &removedFiles)
{
    const QList<ArchiveLink> records = storedRecordsOf(store, bookmarkId);
    std::optional<ArchiveLink> kept;
    Worth keptWorth = Worth::copyWithoutDocument;
    for (const ArchiveLink &record : records) {
        const Worth worth = worthOf(record, archivesFolder);
        if (!kept || worth >= keptWorth) {
            kept = record;
            keptWorth = worth;
        }
    }
    const bool newOneStays = newRecord
        && (!kept || newRecord->request == ArchiveService::Request::user
            || worthOf(newRecord->record, archivesFolder) > keptWorth);
    if (newOneStays)
        kept = newRecord->record;
    if (!kept)
        return std::nullopt;

    const std::optional<CopyFiles> keptFiles = ownedFiles(*kept, archivesFolder);
    for (const ArchiveLink &record : records) {
        if (record.id == kept->id)
            continue;
        store.removeById(ArchiveService::archiveLinksKey, record.id);
        const std::optional<CopyFiles> files = ownedFiles(record, archivesFolder);
        if (files && (!keptFiles || files->html != keptFiles->html))
            removedFiles.append(*files);
    }
    if (newOneStays) {
        store.append(
            ArchiveService::archiveLinksKey, newRecord->json, kept->id, outlineOf(newRecord->json), bookmarkId);
    }
    return kept;
}

// The record as a reload reads it back from the store (without its article), so that a list
// built from it equals a reread list. Throws DecodingError when it would not read back at all.
ArchiveLink asStored(const QJsonObject &json)
{
    return decodeArchiveLink(json);
}

QCoro::Task<ArchiveLink> archiveCopy(std::shared_ptr<GroupStore> store, QString archivesFolder, Link link,
    std::optional<QString> metadataEndpoint, ArchiveService::Request request)
{
    if (!metadataEndpoint)
        throw ArchiveServiceError(ArchiveServiceError::Case::invalidEndpoint);
    const QString endpoint = metadataEndpoint->trimmed();
    if (endpoint.isEmpty())
        throw ArchiveServiceError(ArchiveServiceError::Case::invalidEndpoint);

    const ArchiveService::ReadableArticle article = co_await ArchiveService::fetchReadableContent(link.url, endpoint);

    const QString fileId = newUuidText();
    const QDir folder(archivesFolder);
    if (!folder.exists())
        QDir().mkpath(archivesFolder); // a failure shows as the failed write below
    const QString imagesFolder = folder.filePath(fileId + QStringLiteral("_images"));
    const QString htmlPath = folder.filePath(fileId + QStringLiteral(".html"));

    const QString localized = co_await ImageLocalizer::localizeImages(article.html, imagesFolder, fileId);
    const QString document
        = ArchiveService::htmlDocument(localized, article.title ? article.title : link.title, link.url);

    // On a worker thread: a file system under load can take a while even without a flush.
    const std::optional<QString> writeFailure
        = co_await QtConcurrent::run(WholeFile::write, htmlPath, document.toUtf8());
    if (writeFailure) {
        removeFolder(imagesFolder);
        throw ArchiveFileError(QStringLiteral("write the offline copy"), htmlPath, *writeFailure);
    }

    ArchiveLink record;
    record.id = newUuidText();
    record.originalLinkId = link.id;
    record.title = link.title ? link.title : article.title.value_or(QString());
    record.description = link.description ? link.description : article.excerpt.value_or(QString());
    record.content = document;
    record.dataURL = QUrl::fromLocalFile(htmlPath);
    record.tags = link.tags;
    record.url = link.url;
    record.downloadFailed = false;
    record.dateAdded = link.created;
    const QJsonObject json = record.toJson();
    ArchiveLink kept;
    QList<CopyFiles> unused;
    try {
        // A record that would not read back is never listed: as good as not stored.
        const NewRecord newRecord { asStored(json), json, request };
        // Weighed in the transaction that stores, so that two programs downloading one bookmark at
        // once keep one copy.
        store->transaction([&] { kept = *keepOneRecord(*store, archivesFolder, link.id, newRecord, unused); });
    } catch (const OrvelError &) {
        // Files without a record would never be shown nor removed.
        QFile::remove(htmlPath);
        removeFolder(imagesFolder);
        throw;
    }
    if (kept.id != record.id)
        unused.append(CopyFiles { htmlPath, imagesFolder });
    if (!unused.isEmpty())
        co_await QtConcurrent::run(removeCopyFiles, unused);
    co_return kept;
}

}

ArchiveService::ArchiveService(std::shared_ptr<GroupStore> store, QString archivesFolder)
    : m_store(std::move(store))
    , m_archivesFolder(std::move(archivesFolder))
{
    Q_ASSERT(m_store);
}

ArchiveService::~ArchiveService() = default;

QCoro::Task<ArchiveLink> ArchiveService::archive(Link link, std::optional<QString> metadataEndpoint, Request request)
{
    return archiveCopy(m_store, m_archivesFolder, std::move(link), std::move(metadataEndpoint), request);
}

QUrl ArchiveService::readableEndpoint(const QString &endpoint)
{
    const std::optional<QUrl> address = TolvexClient::readableAddress(endpoint);
    if (!address)
        throw ArchiveServiceError(ArchiveServiceError::Case::invalidEndpoint);
    return *address;
}

QCoro::Task<ArchiveService::ReadableArticle> ArchiveService::fetchReadableContent(QString pageUrl, QString endpoint)
{
    // An unusable endpoint is the archive's own error, raised before anything is sent.
    readableEndpoint(endpoint);
    QByteArray body;
    try {
        body = co_await TolvexClient(std::move(endpoint)).readable(std::move(pageUrl));
    } catch (const NetworkError &error) {
        // An answer with a bad status is tolvex's refusal; a transport failure passes through.
        if (error.httpStatus())
            throw ArchiveServiceError(ArchiveServiceError::Case::networkError, error.httpStatus());
        throw;
    }
    co_return decodeReadableArticle(body);
}

QString ArchiveService::htmlDocument(const QString &content, const std::optional<QString> &title, const QString &url)
{
    const QString titleText = escapedText(title ? *title : url);
    const QStringList lines {
        QStringLiteral("<!doctype html>"),
        QStringLiteral("<html lang=\"en\">"),
        QStringLiteral("<head>"),
        QStringLiteral("    <meta charset=\"utf-8\">"),
        QStringLiteral("    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
        QStringLiteral("    <title>") + titleText + QStringLiteral("</title>"),
        QStringLiteral("    <style>"),
        QStringLiteral("        body { font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif; "
                       "margin: 0 auto; max-width: 700px; padding: 2rem 1.5rem; line-height: 1.6; "
                       "background: #f5f5f5; color: #1f1f1f; }"),
        QStringLiteral("        a { color: #007aff; }"),
        QStringLiteral("        img { max-width: 100%; height: auto; }"),
        QStringLiteral("        pre { overflow-x: auto; }"),
        QStringLiteral("    </style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
        QStringLiteral("    ") + content,
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    };
    return lines.join(u'\n');
}

std::optional<QString> ArchiveService::documentPath(const ArchiveLink &record, const QString &archivesFolder)
{
    static const QRegularExpression documentName(QStringLiteral("^%1\\.html$").arg(uuidPattern));
    if (!record.dataURL.isLocalFile())
        return std::nullopt;
    const QString name = QFileInfo(record.dataURL.toLocalFile()).fileName();
    if (!documentName.match(name).hasMatch())
        return std::nullopt;
    return QDir::cleanPath(QDir(archivesFolder).absoluteFilePath(name));
}

std::optional<QString> ArchiveService::documentFile(const ArchiveLink &record, const QString &archivesFolder)
{
    const std::optional<QString> path = documentPath(record, archivesFolder);
    if (!path)
        return std::nullopt;
    const QFileInfo info(*path);
    const QString canonical = info.canonicalFilePath();
    const QString folder = QFileInfo(archivesFolder).canonicalFilePath();
    if (canonical.isEmpty() || folder.isEmpty() || !info.isFile() || !canonical.startsWith(folder + u'/'))
        return std::nullopt;
    return canonical;
}

bool ArchiveService::hasDocument(const ArchiveLink &record, const QString &archivesFolder)
{
    return !record.downloadFailed && documentFile(record, archivesFolder);
}

QList<ArchiveLink> ArchiveService::loadArchiveLinks() const
{
    QList<ArchiveLink> links;
    for (const GroupStore::Row &row : m_store->readOutlines(archiveLinksKey, valueOutline)) {
        try {
            links.append(decodeArchiveLink(row.value));
        } catch (const DecodingError &) {
            // A record this version cannot read must not hide the others.
        }
    }
    return links;
}

bool ArchiveService::hasUnconvertedRecords() const
{
    return m_store->hasRowsWithoutOutline(archiveLinksKey);
}

QString ArchiveService::storePath() const
{
    return m_store->filePath();
}

std::chrono::milliseconds ArchiveService::storeBusyTimeout() const
{
    return m_store->busyTimeout();
}

QJsonObject ArchiveService::recordOutline(const QJsonObject &record)
{
    return outlineOf(record);
}

std::optional<QString> ArchiveService::loadContent(const QString &recordId) const
{
    const std::optional<GroupStore::Row> row = m_store->readFirst(archiveLinksKey, recordId);
    if (!row || !row->value.isObject())
        return std::nullopt;
    const QJsonValue content = row->value.toObject().value(contentMember);
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

void ArchiveService::removeStrayFiles() const
{
    static const QRegularExpression copyName(
        QStringLiteral("^(%1)(\\.html|_images|\\.html\\.[A-Za-z0-9]{6})$").arg(uuidPattern));
    static const QRegularExpression documentName(QStringLiteral("%1\\.html").arg(uuidPattern));
    const QDir folder(m_archivesFolder);
    QStringList names = folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    if (names.isEmpty())
        return;
    // Every document a stored row names, a row this version cannot read as a record included.
    QSet<QString> named;
    for (const GroupStore::Row &row : m_store->readOutlines(archiveLinksKey, valueOutline)) {
        const QUrl dataURL(row.value.toObject().value(QLatin1String("dataURL")).toString());
        if (dataURL.isLocalFile())
            named.insert(QFileInfo(dataURL.toLocalFile()).fileName());
    }
    // A row that is not JSON at all (damaged, or cut short) may still name its document.
    for (const QByteArray &text : m_store->readTextsNotJson(archiveLinksKey)) {
        QRegularExpressionMatchIterator found = documentName.globalMatch(QString::fromUtf8(text));
        while (found.hasNext())
            named.insert(found.next().captured(0));
    }
    const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const auto changedSince = [&anHourAgo](const QFileInfo &info) { return info.lastModified().toUTC() > anHourAgo; };
    // The documents first ("." sorts before "_"), so that an images folder whose document went
    // goes too.
    names.sort();
    for (const QString &name : std::as_const(names)) {
        const QRegularExpressionMatch match = copyName.match(name);
        if (!match.hasMatch())
            continue;
        const QString html = match.captured(1) + QStringLiteral(".html");
        const QString path = folder.filePath(name);
        const QFileInfo info(path);
        const QString kind = match.captured(2);
        // No row names a document's temporary file: a download writes it and renames it at once.
        const bool temporary = kind.startsWith(QStringLiteral(".html."));
        if ((!temporary && named.contains(html)) || info.isSymLink() || changedSince(info))
            continue;
        if (kind != QStringLiteral("_images")) {
            if (info.isFile())
                QFile::remove(path);
            continue;
        }
        if (QFileInfo::exists(folder.filePath(html)))
            continue;
        const QFileInfoList entries
            = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        if (std::any_of(entries.cbegin(), entries.cend(), changedSince))
            continue;
        removeFolder(path);
    }
}

void ArchiveService::deleteArchive(const ArchiveLink &link)
{
    // The record goes before its files, in a transaction of its own: a record never names a
    // removed file, also when the program is killed in between (the files it leaves are named by
    // no record, and the clean-up at start removes them), and the store is not held while the
    // files go. Whether the HTML file can go is found out first, as a copy whose file stays stays
    // listed.
    const std::optional<CopyFiles> files = ownedFiles(link, m_archivesFolder);
    if (files) {
        if (const std::optional<QString> refusal = removalRefusal(files->html))
            throw ArchiveFileError(QStringLiteral("remove the offline copy"), files->html, *refusal);
    }
    removeArchiveRecord(link);
    if (files)
        removeCopyFiles({ *files });
}

ArchiveService::Removal ArchiveService::removeCopies(
    const QList<ArchiveLink> &records, const std::function<void(const QStringList &)> &removed)
{
    Removal removal;
    const auto failed = [&removal](qsizetype count, const QString &reason) {
        if (removal.failedCount == 0)
            removal.failure = reason;
        removal.failedCount += count;
    };
    // As deleteArchive() does: a copy whose HTML file cannot go stays stored with its files.
    struct Removable {
        QString id;
        std::optional<CopyFiles> files;
    };
    QList<Removable> removable;
    for (const ArchiveLink &record : records) {
        const std::optional<CopyFiles> files = ownedFiles(record, m_archivesFolder);
        if (files) {
            if (const std::optional<QString> refusal = removalRefusal(files->html)) {
                qCInfo(lcArchive).noquote() << "the offline copy" << files->html << "could not be removed:" << *refusal;
                failed(1, *refusal);
                continue;
            }
        }
        removable.append(Removable { record.id, files });
    }

    // The records go in short transactions, each followed by its copies' files, which take far
    // longer: the other program's writes and this one's (a mark as read, a delete) wait for one
    // transaction at most, and the pause between two lets them in, however SQLite paces their
    // tries. A transaction removes one record after another until it has held the store for
    // longestHold: removing a record frees every page of its article, so a record of several
    // megabytes takes as long as hundreds of small ones. A kill at any moment leaves every stored
    // record with its files.
    using Steady = std::chrono::steady_clock;
    constexpr auto longestHold = std::chrono::milliseconds(20);
    constexpr auto shortestPause = std::chrono::milliseconds(30);
    for (qsizetype next = 0; next < removable.size();) {
        qsizetype end = next;
        try {
            m_store->transaction([&] {
                end = next;
                const Steady::time_point start = Steady::now();
                do {
                    m_store->removeById(archiveLinksKey, removable.at(end).id);
                    ++end;
                } while (end < removable.size() && Steady::now() - start < longestHold);
            });
        } catch (const GroupStoreError &error) {
            // These and the ones after them stay stored with their files.
            failed(removable.size() - next, error.message());
            break;
        }
        const Steady::time_point committed = Steady::now();
        QStringList ids;
        QList<CopyFiles> files;
        for (; next < end; ++next) {
            ids.append(removable.at(next).id);
            if (removable.at(next).files)
                files.append(*removable.at(next).files);
        }
        removal.removedIds += ids;
        if (removed)
            removed(ids);
        removeCopyFiles(files);
        if (next < removable.size())
            std::this_thread::sleep_until(committed + shortestPause);
    }
    return removal;
}

bool ArchiveService::removeDuplicateCopies()
{
    // Read first: most starts find nothing to do, and then need not wait for the other program's
    // write to take the store's write lock. Once the store holds one row per owner, only rows
    // stored without one (by an earlier version running beside this one) can be more.
    if (m_store->holdsOneRowPerOwner() && !m_store->hasRowsWithoutOwner(archiveLinksKey))
        return false;
    QList<CopyFiles> removedFiles;
    QStringList duplicated;
    m_store->transaction([&] {
        // A row that names a bookmark with a row already stays unnamed for now.
        duplicated = m_store->nameOwners(archiveLinksKey, bookmarkIdOf);
        duplicated += m_store->ownersOfSeveralRows(archiveLinksKey);
        duplicated.removeDuplicates();
        for (const QString &bookmarkId : std::as_const(duplicated))
            keepOneRecord(*m_store, m_archivesFolder, bookmarkId, std::nullopt, removedFiles);
        if (!duplicated.isEmpty())
            m_store->nameOwners(archiveLinksKey, bookmarkIdOf);
        // In the same transaction, so that no second row of a bookmark comes in between.
        m_store->requireOneRowPerOwner();
    });
    if (!duplicated.isEmpty()) {
        qCInfo(lcArchive) << duplicated.size() << "bookmarks had more than one stored copy: one of each is kept,"
                          << removedFiles.size() << "copies' files are removed";
    }
    removeCopyFilesInBackground(removedFiles);
    return !duplicated.isEmpty();
}

void ArchiveService::removeArchiveRecord(const ArchiveLink &link)
{
    m_store->removeById(archiveLinksKey, link.id);
}

ArchiveLink ArchiveService::recordFailedDownload(const Link &link)
{
    ArchiveLink record;
    record.id = newUuidText();
    record.originalLinkId = link.id;
    record.title = link.title;
    record.description = link.description;
    record.dataURL = QUrl(QStringLiteral("about:blank"));
    record.tags = link.tags;
    record.url = link.url;
    record.downloadFailed = true;
    record.dateAdded = link.created;
    const QJsonObject json = record.toJson();
    const NewRecord newRecord { asStored(json), json, Request::sync };
    ArchiveLink kept;
    QList<CopyFiles> removedFiles;
    m_store->transaction([&] { kept = *keepOneRecord(*m_store, m_archivesFolder, link.id, newRecord, removedFiles); });
    removeCopyFilesInBackground(removedFiles);
    return kept;
}

void ArchiveService::updateArchiveRecord(const ArchiveLink &link)
{
    const QJsonObject json = link.toJson();
    // A listed record comes without its article, which stays as stored: the store keeps it without
    // it being read here, so that an edit costs what the record's other fields cost.
    if (link.content)
        m_store->replaceFirst(archiveLinksKey, link.id, json, outlineOf(json));
    else
        m_store->replaceFirstKeeping(archiveLinksKey, link.id, json, contentMember, outlineOf(json));
}

void ArchiveService::queuePendingMarkAsRead(const QString &linkId)
{
    m_store->transaction([&] {
        if (!pendingMarkAsReadIds().contains(linkId))
            m_store->append(pendingMarkAsReadIdsKey, linkId, linkId);
    });
}

void ArchiveService::changePendingMarkAsRead(const QList<MarkAsReadChange> &changes)
{
    m_store->transaction([&] {
        for (const MarkAsReadChange &change : changes) {
            if (change.queued)
                queuePendingMarkAsRead(change.linkId);
            else
                removePendingMarkAsRead(change.linkId);
        }
    });
}

QStringList ArchiveService::dequeuePendingMarkAsReadIds()
{
    QStringList ids;
    m_store->transaction([&] {
        ids = pendingMarkAsReadIds();
        // Row by row: a row this version cannot read is not ours to drop.
        for (const QString &id : std::as_const(ids))
            m_store->removeByValue(pendingMarkAsReadIdsKey, id);
    });
    return ids;
}

QStringList ArchiveService::pendingMarkAsReadIds() const
{
    return m_store->readDecoded(pendingMarkAsReadIdsKey, decodeId);
}

void ArchiveService::removePendingMarkAsRead(const QString &linkId)
{
    m_store->removeByValue(pendingMarkAsReadIdsKey, linkId);
}
