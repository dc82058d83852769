/*
 * Exercises ArchiveService against a fixture that holds a temporary folder, a group store and a
 * scripted HTTP endpoint named tolvex, which records every request it gets and answers as each
 * test scripts it. The file also defines fsync, fdatasync and unlink with C linkage. These
 * definitions take the place of the C library's in this program: they count flushes below a
 * watched folder, can refuse the removal of ".html" documents and can run a hook after one is
 * removed, and each passes the call on to the next definition found with dlsym(RTLD_NEXT). init()
 * builds a fresh fixture and service for every test slot, and cleanup() drops them, service first.
 * The tests cover building the endpoint URL, answer status and shape, where titles come from, the
 * written document and its images, the one-record-per-bookmark rule, moved data folders,
 * all-or-nothing removal, two store connections, a removal killed part way and a partly written
 * document.
 */
#include "ArchiveFixture.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "archive/ArchiveFileError.h"
#include "archive/ArchiveService.h"
#include "archive/ArchiveServiceError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using orvel::test::ScriptedResponse;
using orvel::test::waitForTask;
using ServiceCase = ArchiveServiceError::Case;

// Makes ServiceCase known to Qt's meta-type system, which the QTest data columns carrying it need.
Q_DECLARE_METATYPE(ServiceCase)

namespace {

// Builds a QJsonObject from a brace list of key/value pairs, inserted in order, so a repeated key
// keeps the last value given.
QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> members)
{
    // Starts empty, so an empty list gives the empty object.
    QJsonObject result;
    for (const auto &[key, value] : members)
        result.insert(key, value);
    return result;
}

// Serialises to single-line JSON bytes, used where a test hands the endpoint a raw answer body.
QByteArray compact(const QJsonObject &value)
{
    return QJsonDocument(value).toJson(QJsonDocument::Compact);
}

// A file that cannot be opened reads as an empty QByteArray, so a missing file and an empty one
// compare the same.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and folder below the folder, relative to it.
QStringList entriesBelow(const QString &folder)
{
    QStringList entries;
    // Hidden is included so that dot-files count too. A folder that does not exist yields no
    // entries and an empty list.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    // Sorted, so comparisons with a literal QStringList do not depend on the order the file system
    // lists entries in.
    entries.sort();
    return entries;
}

// The files that asked the disk to catch up (fsync, fdatasync) while a folder is watched, counted
// by the definitions below, which take the place of the C library's in this program.
std::mutex flushWatch;
// Empty means nothing is counted. When set, it must be a canonical path, because it is compared
// with the resolved link target of a file descriptor.
QString watchedFolder;
// Reset and read by a test only while it holds flushWatch.
int flushesInWatchedFolder = 0;

// Resolves the descriptor to its path through /proc/self/fd and counts it only when it lies below
// the watched folder. The added '/' keeps "/x/Archives2/a" from counting for "/x/Archives". The
// lock is taken because a flush may come from any thread.
void noteFlush(int fd)
{
    const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    const std::lock_guard lock(flushWatch);
    if (!watchedFolder.isEmpty() && path.startsWith(watchedFolder + u'/'))
        ++flushesInWatchedFolder;
}

// Notes the flush first, then forwards the call to the definition found next after this program's.
// dlsym runs on the first call of each instantiation, and its result is kept in a static local.
template <typename Flush> int flushOnDisk(const char *name, int fd)
{
    noteFlush(fd);
    static const auto flush = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, name));
    return flush(fd);
}

// Called, while set, after each file of a copy's document is removed (by the definition of
// unlink() below); on the thread that removed it.
std::function<void()> afterDocumentRemoved;
// While true, removing a copy's document fails as in a folder made read-only a moment before.
std::atomic_bool documentRemovalRefused = false;

// Sets the modification time of every file and folder below the folder, and of the folder, to two
// hours ago: older than anything the start-up clean-up waits for.
void ageEntriesBelow(const QString &folder)
{
    // The folder itself is listed first, so its own time is set as well as that of everything
    // below it.
    QStringList paths { folder };
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // Both entries, access and modification, are set to now minus 7200 seconds.
    // AT_SYMLINK_NOFOLLOW sets a link's own time rather than its target's. Failures of utimensat
    // are not checked.
    timespec times[2] {};
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - 2 * 3600;
    for (const QString &path : std::as_const(paths))
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

}

// With C linkage this definition takes the place of the library's fsync for calls made in this
// process, so every fsync is seen before it runs.
extern "C" int fsync(int fd)
{
    return flushOnDisk<int (*)(int)>("fsync", fd);
}

// The same as fsync above: fdatasync is counted, then forwarded.
extern "C" int fdatasync(int fd)
{
    return flushOnDisk<int (*)(int)>("fdatasync", fd);
}

// Only paths ending in ".html" are affected; every other removal goes straight to the library's
// unlink.
extern "C" int unlink(const char *path)
{
    static const auto removeFile = reinterpret_cast<int (*)(const char *)>(dlsym(RTLD_NEXT, "unlink"));
    // Decided by the path alone, so any ".html" file removed in the process counts as a document
    // here, whoever removes it.
    const bool document = QByteArray(path).endsWith(".html");
    // While refusal is on, the call fails with EACCES and -1 before anything is removed, as a
    // read-only folder would make it.
    if (document && documentRemovalRefused) {
        errno = EACCES;
        return -1;
    }
    const int result = removeFile(path);
    // The hook runs only after a successful removal, on the removing thread. errno is saved around
    // it so that the hook's own system calls leave the caller's errno as the removal set it.
    if (result == 0 && afterDocumentRemoved && document) {
        const int error = errno;
        afterDocumentRemoved();
        errno = error;
    }
    return result;
}

// Each private slot is one test, or a _data slot that supplies rows to the test of the same name.
// init() and cleanup() run around every row.
class TestArchiveService : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for every test by init(). It owns the temporary folder, the store, the archives
    // folder path and the scripted endpoint.
    std::unique_ptr<ArchiveFixture> m_fixture;
    // The service under test, built on the fixture's store and archives folder.
    std::unique_ptr<ArchiveService> m_service;

    // Runs the service's task to its end through waitForTask and returns its outcome, which holds
    // either the value or the thrown exception. Request::sync is the default, the request kind a
    // pass uses, as opposed to Request::user.
    orvel::test::TaskOutcome<ArchiveLink> archive(const Link &link, const std::optional<QString> &endpoint,
        ArchiveService::Request request = ArchiveService::Request::sync)
    {
        return waitForTask(m_service->archive(link, endpoint, request));
    }

    // The same, with the fixture endpoint's own URL as the endpoint.
    orvel::test::TaskOutcome<ArchiveLink> archive(
        const Link &link, ArchiveService::Request request = ArchiveService::Request::sync)
    {
        return archive(link, m_fixture->tolvex.tolvexEndpoint(), request);
    }

    // True only when the outcome failed with an ArchiveServiceError of the expected case. Any
    // other error type, or success, gives false.
    static bool failedWith(const orvel::test::TaskOutcome<ArchiveLink> &outcome, ServiceCase expected)
    {
        return outcome.errorIs<ArchiveServiceError>(
            [expected](const ArchiveServiceError &error) { return error.errorCase() == expected; });
    }

private Q_SLOTS:
    // A QVERIFY failure here returns before the service is built, and that row fails.
    void init()
    {
        m_fixture = std::make_unique<ArchiveFixture>();
        QVERIFY(m_fixture->dir.isValid());
        m_service = std::make_unique<ArchiveService>(m_fixture->store, m_fixture->archivesFolder);
    }

    // The service is dropped before the fixture, so it ends while the store and folder it was made
    // with still exist.
    void cleanup()
    {
        m_service.reset();
        m_fixture.reset();
    }

    // The endpoint's path is added to the fixture's base URL. The rows pin the rule. One trailing
    // slash is removed, and a query is dropped. A path that then ends in "/api" (case matters)
    // gets "/readable"; any other path gets "/api/readable". For example, "/tools//" loses one
    // slash to give "/tools/", which does not end in "api", so it becomes "/tools//api/readable".
    void readableEndpointPath_data()
    {
        QTest::addColumn<QString>("endpointPath");
        QTest::addColumn<QByteArray>("requestTarget");

        QTest::newRow("empty") << "" << QByteArray("/api/readable");
        QTest::newRow("/") << "/" << QByteArray("/api/readable");
        QTest::newRow("/api") << "/api" << QByteArray("/api/readable");
        QTest::newRow("/api/") << "/api/" << QByteArray("/api/readable");
        QTest::newRow("/API") << "/API" << QByteArray("/API/readable");
        QTest::newRow("/tools") << "/tools" << QByteArray("/tools/api/readable");
        QTest::newRow("/tools/") << "/tools/" << QByteArray("/tools/api/readable");
        QTest::newRow("/tools/api/") << "/tools/api/" << QByteArray("/tools/api/readable");
        QTest::newRow("/tools//") << "/tools//" << QByteArray("/tools//api/readable");
        QTest::newRow("query dropped") << "/tools?key=1" << QByteArray("/tools/api/readable");
        QTest::newRow("/api/ with query") << "/api/?key=1" << QByteArray("/api/readable");
    }

    void readableEndpointPath()
    {
        QFETCH(QString, endpointPath);
        QFETCH(QByteArray, requestTarget);

        const Link link = ArchiveFixture::link(QStringLiteral("1"));
        // Spaces and line breaks around the endpoint are not part of it.
        archive(link, QStringLiteral(" \n%1%2\t ").arg(m_fixture->tolvex.baseUrl().toString(), endpointPath));

        // Exactly one request is sent: a JSON POST whose body holds only the bookmark's url.
        const QList<orvel::test::RecordedRequest> requests = m_fixture->tolvex.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        QCOMPARE(requests.first().target, requestTarget);
        QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(requests.first().jsonBody(), object({ { "url", "https://example.org/1" } }));
    }

    // Four endpoints the service must refuse: absent, empty, only white space, and text that does
    // not parse as a URL.
    void unusableEndpointSendsNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("endpoint");

        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("spaces and line breaks") << std::optional<QString>(QStringLiteral(" \n\t\r "));
        QTest::newRow("not a URL") << std::optional<QString>(QStringLiteral("http://[::1"));
    }

    // Each is refused with invalidEndpoint before any request is sent, and no record is stored.
    void unusableEndpointSendsNothing()
    {
        QFETCH(std::optional<QString>, endpoint);

        QVERIFY(failedWith(archive(ArchiveFixture::link(QStringLiteral("1")), endpoint), ServiceCase::invalidEndpoint));
        QVERIFY(m_fixture->tolvex.requests().isEmpty());
        QVERIFY(m_service->loadArchiveLinks().isEmpty());
    }

    // Only 2xx answers are accepted. The rows 299 and 300 sit on either side of the boundary.
    void answerStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("200") << 200 << true;
        QTest::newRow("299") << 299 << true;
        QTest::newRow("300") << 300 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
    }

    // Every answer here carries usable content, so the status alone decides the outcome.
    void answerStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, accepted);

        m_fixture->tolvex.script(
            "POST", "/api/readable", ScriptedResponse::json(status, object({ { "content", "<p>from tolvex</p>" } })));
        const auto outcome = archive(ArchiveFixture::link(QStringLiteral("1")));

        if (accepted) {
            QVERIFY(outcome.succeeded());
            QCOMPARE(m_service->loadArchiveLinks().size(), 1);
        } else {
            QVERIFY(failedWith(outcome, ServiceCase::networkError));
            QVERIFY(m_service->loadArchiveLinks().isEmpty());
            // A refused answer leaves no files. The archives folder either was never made or is
            // empty.
            QVERIFY(!QFileInfo::exists(m_fixture->archivesFolder) || QDir(m_fixture->archivesFolder).isEmpty());
        }
    }

    void transportFailurePassesThrough()
    {
        // The endpoint drops the connection, so no HTTP answer ever arrives.
        ScriptedResponse drop = ScriptedResponse::dropConnection();
        drop.sticky = true;
        m_fixture->tolvex.script("POST", "/api/readable", drop);

        const auto outcome = archive(ArchiveFixture::link(QStringLiteral("1")));

        // The transport failure reaches the caller as the NetworkError itself, without an HTTP
        // status, rather than as an ArchiveServiceError.
        QVERIFY(outcome.errorIs<NetworkError>([](const NetworkError &error) { return !error.httpStatus(); }));
        QVERIFY(m_service->loadArchiveLinks().isEmpty());
    }

    // The rules these rows pin: length, title, byline and content must each have their JSON type
    // when present; a body that is not a JSON object fails decoding; with none of content, html
    // and readable present (null counts as absent) the case is missingContent. The first present
    // of content, html and readable is used, even an empty content string. Unknown members and
    // nulls are ignored.
    void answerShape_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<ServiceCase>>("failure");
        QTest::addColumn<QString>("article"); // the document's body line when it succeeds

        using Failure = std::optional<ServiceCase>;
        const Failure decoding = ServiceCase::decodingError;
        QTest::newRow("length as text") << compact(object({ { "content", "<p>a</p>" }, { "length", "12" } }))
                                        << decoding << "";
        QTest::newRow("length not whole")
            << compact(object({ { "content", "<p>a</p>" }, { "length", 1.5 } })) << decoding << "";
        QTest::newRow("title as number") << compact(object({ { "content", "<p>a</p>" }, { "title", 3 } })) << decoding
                                         << "";
        QTest::newRow("byline as bool") << compact(object({ { "content", "<p>a</p>" }, { "byline", true } }))
                                        << decoding << "";
        QTest::newRow("content as object") << compact(object({ { "content", QJsonObject() } })) << decoding << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << decoding << "";
        QTest::newRow("an array") << QByteArray("[]") << decoding << "";
        QTest::newRow("none of the three") << compact(object({ { "title", "T" }, { "html", QJsonValue::Null } }))
                                           << Failure(ServiceCase::missingContent) << "";
        QTest::newRow("extra members and nulls") << compact(
            object({ { "content", "<p>a</p>" }, { "length", 12 }, { "byline", QJsonValue::Null }, { "other", 1 } }))
                                                 << Failure() << "<p>a</p>";
        QTest::newRow("empty content wins over html")
            << compact(object({ { "content", "" }, { "html", "<p>html</p>" } })) << Failure() << "";
        QTest::newRow("html before readable")
            << compact(object({ { "html", "<p>html</p>" }, { "readable", "<p>readable</p>" } })) << Failure()
            << "<p>html</p>";
        QTest::newRow("only readable") << compact(object({ { "readable", "<p>readable</p>" } })) << Failure()
                                       << "<p>readable</p>";
    }

    // The scripted JSON body is replaced by the raw bytes of the row.
    void answerShape()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<ServiceCase>, failure);
        QFETCH(QString, article);

        ScriptedResponse response = ScriptedResponse::json(200, {});
        response.body = body;
        m_fixture->tolvex.script("POST", "/api/readable", response);
        const auto outcome = archive(ArchiveFixture::link(QStringLiteral("1")));

        // Any failure leaves no record.
        if (failure) {
            QVERIFY(failedWith(outcome, *failure));
            QVERIFY(m_service->loadArchiveLinks().isEmpty());
            return;
        }
        QVERIFY(outcome.succeeded());
        const QList<ArchiveLink> stored = m_service->loadArchiveLinks();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(m_service->loadContent(stored.first().id).value_or(QString()).split(u'\n').value(14),
            QStringLiteral("    ") + article);
    }

    // The document title and the record title take their sources in opposite orders. The document
    // uses the answer's title, then the bookmark's, then the url. The record uses the bookmark's
    // title, then the answer's, else "". The record description uses the bookmark's description,
    // then the answer's excerpt, else "".
    void titleAndDescriptionFallbacks_data()
    {
        QTest::addColumn<std::optional<QString>>("answerTitle");
        QTest::addColumn<std::optional<QString>>("answerExcerpt");
        QTest::addColumn<std::optional<QString>>("bookmarkTitle");
        QTest::addColumn<std::optional<QString>>("bookmarkDescription");
        QTest::addColumn<QString>("documentTitle");
        QTest::addColumn<QString>("recordTitle");
        QTest::addColumn<QString>("recordDescription");

        using Text = std::optional<QString>;
        const Text none;
        QTest::newRow("neither has any") << none << none << none << none << "https://example.org/1"
                                         << ""
                                         << "";
        QTest::newRow("both have them") << Text("Answer") << Text("Excerpt") << Text("Bookmark") << Text("Description")
                                        << "Answer"
                                        << "Bookmark"
                                        << "Description";
        QTest::newRow("only the answer") << Text("Answer") << Text("Excerpt") << none << none << "Answer"
                                         << "Answer"
                                         << "Excerpt";
        QTest::newRow("only the bookmark") << none << none << Text("Bookmark") << Text("Description") << "Bookmark"
                                           << "Bookmark"
                                           << "Description";
    }

    void titleAndDescriptionFallbacks()
    {
        QFETCH(std::optional<QString>, answerTitle);
        QFETCH(std::optional<QString>, answerExcerpt);
        QFETCH(std::optional<QString>, bookmarkTitle);
        QFETCH(std::optional<QString>, bookmarkDescription);
        QFETCH(QString, documentTitle);
        QFETCH(QString, recordTitle);
        QFETCH(QString, recordDescription);

        Link link = ArchiveFixture::link(QStringLiteral("1"));
        link.title = bookmarkTitle;
        link.description = bookmarkDescription;
        // Content is always present, so that only the title and excerpt members vary between rows.
        QJsonObject answer { { QStringLiteral("content"), QStringLiteral("<p>a</p>") } };
        if (answerTitle)
            answer.insert(QStringLiteral("title"), *answerTitle);
        if (answerExcerpt)
            answer.insert(QStringLiteral("excerpt"), *answerExcerpt);
        m_fixture->tolvex.setReadableResult(link.url, answer);

        QVERIFY(archive(link).succeeded());

        const ArchiveLink record = m_service->loadArchiveLinks().value(0);
        QCOMPARE(m_service->loadContent(record.id).value_or(QString()).split(u'\n').value(5),
            QStringLiteral("    <title>%1</title>").arg(documentTitle));
        // A missing title or description is stored as an empty string, not left unset.
        QCOMPARE(record.title, std::optional<QString>(recordTitle));
        QCOMPARE(record.description, std::optional<QString>(recordDescription));
    }

    void storedCopyIsTheDocumentAndItsRecord()
    {
        // Bookmark "42" with tags, whose answer title holds markup that must not leave the title
        // element.
        Link link = ArchiveFixture::link(QStringLiteral("42"), 7);
        link.tags = { QStringLiteral("a"), QStringLiteral("b") };
        m_fixture->tolvex.setReadableResult(link.url,
            object({ { "title", "Fish & </title><script>x</script>" }, { "content", "<p>One</p>\n<p>Two</p>" } }));

        const auto outcome = archive(link);
        QVERIFY(outcome.succeeded());

        const QList<ArchiveLink> stored = m_service->loadArchiveLinks();
        QCOMPARE(stored.size(), 1);
        const ArchiveLink record = stored.first();
        // What the caller lists without reading the store again.
        QCOMPARE(*outcome.value, record);
        const QString expected = QStringLiteral(
            "<!doctype html>\n"
            "<html lang=\"en\">\n"
            "<head>\n"
            "    <meta charset=\"utf-8\">\n"
            "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "    <title>Fish &amp; &lt;/title&gt;&lt;script&gt;x&lt;/script&gt;</title>\n"
            "    <style>\n"
            "        body { font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif; margin: 0 auto; "
            "max-width: 700px; padding: 2rem 1.5rem; line-height: 1.6; background: #f5f5f5; color: #1f1f1f; }\n"
            "        a { color: #007aff; }\n"
            "        img { max-width: 100%; height: auto; }\n"
            "        pre { overflow-x: auto; }\n"
            "    </style>\n"
            "</head>\n"
            "<body>\n"
            "    <p>One</p>\n<p>Two</p>\n"
            "</body>\n"
            "</html>");
        // The record holds the document; the list leaves it out.
        QCOMPARE(m_service->loadContent(record.id), std::optional<QString>(expected));
        QCOMPARE(record.content, std::nullopt);

        // The document lies in the archives folder and is named by its own file id plus ".html".
        QVERIFY(record.dataURL.isLocalFile());
        const QFileInfo html(record.dataURL.toLocalFile());
        QCOMPARE(html.absolutePath(), QDir(m_fixture->archivesFolder).absolutePath());
        QCOMPARE(readFile(html.filePath()), expected.toUtf8());
        const QString fileId = html.completeBaseName();
        // 36 characters is the textual length of a UUID with hyphens. The file id is written in
        // upper case, and it is a different UUID from the record's id.
        QCOMPARE(fileId.size(), 36);
        QCOMPARE(fileId, fileId.toUpper());
        QVERIFY(!QUuid::fromString(record.id).isNull());
        QVERIFY(record.id != fileId);
        QCOMPARE(record.originalLinkId, std::optional<QString>(QStringLiteral("42")));
        QCOMPARE(record.title, link.title);
        QCOMPARE(record.tags, link.tags);
        QCOMPARE(record.url, link.url);
        QCOMPARE(record.downloadFailed, false);
        // The record's dateAdded is the bookmark's created time.
        QCOMPARE(record.dateAdded, link.created);
        // No image, so no images folder.
        QCOMPARE(entriesBelow(m_fixture->archivesFolder), QStringList { fileId + QStringLiteral(".html") });
    }

    // Stored whole, without waiting for the disk: a copy outlives the program being killed, as the
    // store's commits do, not a power loss.
    void imagesAreStoredBesideTheCopy()
    {
        const Link link = ArchiveFixture::link(QStringLiteral("1"));
        // One image the endpoint serves, and one relative src that is never fetched successfully
        // and must be left as written.
        m_fixture->tolvex.setPage("/photo.png", "png bytes", "image/png");
        const QString remote = m_fixture->tolvex.url(QStringLiteral("/photo.png")).toString();
        m_fixture->serveArticle(link, QStringLiteral(R"(<img src="%1"><img src="/missing.png">)").arg(remote));
        {
            // The watch must be a canonical path to match the resolved descriptor paths. When the
            // archives folder does not exist yet, canonicalFilePath is empty, and the name is
            // built from the temporary folder's canonical path plus "/Archives".
            const std::lock_guard lock(flushWatch);
            watchedFolder = QFileInfo(m_fixture->archivesFolder).canonicalFilePath();
            if (watchedFolder.isEmpty())
                watchedFolder = QDir(m_fixture->dir.path()).canonicalPath() + QStringLiteral("/Archives");
            flushesInWatchedFolder = 0;
        }
        // The guard ends the watch even when a QVERIFY returns early, so later tests are not
        // counted.
        const auto unwatch = qScopeGuard([] {
            const std::lock_guard lock(flushWatch);
            watchedFolder.clear();
        });

        QVERIFY(archive(link).succeeded());
        {
            const std::lock_guard lock(flushWatch);
            // No fsync or fdatasync was made on any file below the archives folder during the
            // download.
            QCOMPARE(flushesInWatchedFolder, 0);
        }

        const ArchiveLink record = m_service->loadArchiveLinks().value(0);
        const QString fileId = QFileInfo(record.dataURL.toLocalFile()).completeBaseName();
        // The stored image is named by the hex SHA-256 of its bytes, plus the extension that
        // matches its type.
        const QString name
            = QString::fromLatin1(QCryptographicHash::hash("png bytes", QCryptographicHash::Sha256).toHex())
            + QStringLiteral(".png");
        // The fetched image's src now points to "<fileId>_images/<name>", relative to the
        // document. The src of the missing image is kept as it was.
        QCOMPARE(m_service->loadContent(record.id).value_or(QString()).split(u'\n').value(14),
            QStringLiteral(R"(    <img src="%1_images/%2"><img src="/missing.png">)").arg(fileId, name));
        QCOMPARE(readFile(QDir(m_fixture->archivesFolder).filePath(fileId + QStringLiteral("_images/") + name)),
            QByteArray("png bytes"));
        // Exactly the document, its images folder and the one image, and nothing else.
        QCOMPARE(entriesBelow(m_fixture->archivesFolder),
            (QStringList { fileId + QStringLiteral(".html"), fileId + QStringLiteral("_images"),
                fileId + QStringLiteral("_images/") + name }));
    }

    void oneRecordPerBookmark_data()
    {
        QTest::addColumn<QString>("storedKind"); // what the bookmark has stored: a copy, a failure
                                                 // record, or a copy whose document is gone
        QTest::addColumn<bool>("storedEarlier"); // stored by an earlier version, which named no owner
        QTest::addColumn<QString>("newKind"); // then a copy is downloaded by a pass or as the user
                                              // asked, or a failed download is recorded
        QTest::addColumn<bool>("newKept");

        const QString copy = QStringLiteral("copy");
        const QString failure = QStringLiteral("failure");
        const QString gone = QStringLiteral("copy without its document");
        const QString passCopy = QStringLiteral("a pass's copy");
        const QString userCopy = QStringLiteral("the user's copy");
        // A plain copy stays against a pass's copy and against a failure, and only the user's copy
        // replaces it. The "earlier" rows repeat this for records seeded without an owner and
        // expect the same outcome.
        QTest::newRow("copy, then a pass's copy") << copy << false << passCopy << false;
        QTest::newRow("copy, then the user's copy") << copy << false << userCopy << true;
        QTest::newRow("copy, then a failure") << copy << false << failure << false;
        QTest::newRow("failure, then a pass's copy") << failure << false << passCopy << true;
        QTest::newRow("failure, then the user's copy") << failure << false << userCopy << true;
        QTest::newRow("failure, then a failure") << failure << false << failure << false;
        QTest::newRow("no document, then a pass's copy") << gone << false << passCopy << true;
        QTest::newRow("no document, then the user's copy") << gone << false << userCopy << true;
        QTest::newRow("no document, then a failure") << gone << false << failure << true;
        QTest::newRow("earlier copy, then a pass's copy") << copy << true << passCopy << false;
        QTest::newRow("earlier copy, then the user's copy") << copy << true << userCopy << true;
        QTest::newRow("earlier failure, then a pass's copy") << failure << true << passCopy << true;
        QTest::newRow("earlier copy without document, then a failure") << gone << true << failure << true;
    }

    // A bookmark keeps one record, by one rule: a copy the user asks for replaces what is stored;
    // otherwise a copy with its document stays (the other program may be showing it), a failure
    // record gives way to a copy, and a copy whose document is gone gives way to anything. Only the
    // kept record's files are left.
    void oneRecordPerBookmark()
    {
        QFETCH(QString, storedKind);
        QFETCH(bool, storedEarlier);
        QFETCH(QString, newKind);
        QFETCH(bool, newKept);
        const Link link = ArchiveFixture::link(QStringLiteral("1"));
        m_fixture->serveArticle(link);
        // A record of another bookmark, which the rule must never touch and which stays first in
        // the list.
        const ArchiveLink other = m_service->recordFailedDownload(ArchiveFixture::link(QStringLiteral("2")));

        const bool storedFailed = storedKind == QStringLiteral("failure");
        ArchiveLink stored;
        // seedRecord writes the record straight into the store, as an earlier version did. The
        // other two branches go through the service.
        if (storedEarlier)
            stored = m_fixture->seedRecord(link.id, 1, storedFailed);
        else if (storedFailed)
            stored = m_service->recordFailedDownload(link);
        else
            stored = *archive(link).value;
        // Removing the file turns the stored copy into one whose document is gone.
        if (storedKind == QStringLiteral("copy without its document"))
            QVERIFY(QFile::remove(stored.dataURL.toLocalFile()));

        ArchiveLink result;
        if (newKind == QStringLiteral("failure")) {
            result = m_service->recordFailedDownload(link);
        } else {
            const auto outcome = archive(link,
                newKind == QStringLiteral("the user's copy") ? ArchiveService::Request::user
                                                             : ArchiveService::Request::sync);
            QVERIFY(outcome.succeeded());
            result = *outcome.value;
        }

        // A kept new record has a new id. Otherwise the service hands back the stored record
        // itself, equal field for field.
        QCOMPARE(result.id != stored.id, newKept);
        if (!newKept)
            QCOMPARE(result, stored);
        // Whichever record wins, the store holds exactly one for the bookmark, listed after the
        // other bookmark's record.
        QCOMPARE(m_service->loadArchiveLinks(), (QList<ArchiveLink> { other, result }));
        // Only the kept record's files are left; those of a record that gave way may go on a worker
        // thread.
        const auto onlyKeptFiles = [&] {
            // A kept failure record has no files, so the folder must end up empty.
            const QStringList entries = entriesBelow(m_fixture->archivesFolder);
            if (result.downloadFailed)
                return entries.isEmpty();
            const QString keptFiles = QFileInfo(result.dataURL.toLocalFile()).completeBaseName();
            return QFileInfo::exists(result.dataURL.toLocalFile())
                && std::all_of(entries.cbegin(), entries.cend(),
                    [&](const QString &entry) { return entry.startsWith(keptFiles); });
        };
        // Polled, because the files of a record that gave way may be removed on a worker thread.
        // The message lists what is left when it fails.
        QTRY_VERIFY2(onlyKeptFiles(), qPrintable(entriesBelow(m_fixture->archivesFolder).join(u' ')));
    }

    // Records hold the absolute path of the folder they were stored in. When the data folder has
    // moved since (a backup restored to another home, another XDG_DATA_HOME), each record's
    // document is the file of its name in the current archive folder: the one-copy rule weighs it,
    // and removing the record removes it with its images. Nothing outside the folder is touched.
    void copiesMoveWithTheirFolder_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("recordKept");
        QTest::addColumn<bool>("filesKept");

        QTest::newRow("a pass downloads the bookmark") << "pass copy" << true << true;
        QTest::newRow("a download fails") << "failure" << true << true;
        QTest::newRow("duplicates are reduced") << "duplicate" << true << true;
        QTest::newRow("the copy is deleted") << "delete" << false << false;
        QTest::newRow("the copies are cleared") << "clear" << false << false;
        QTest::newRow("stray files are removed") << "stray" << true << true;
    }

    void copiesMoveWithTheirFolder()
    {
        QFETCH(QString, action);
        QFETCH(bool, recordKept);
        QFETCH(bool, filesKept);
        const Link link = ArchiveFixture::link(QStringLiteral("1"));
        m_fixture->serveArticle(link);
        // Seeded with a document and an images folder in the current archives folder.
        const ArchiveLink made = m_fixture->seedRecord(link.id, 1);
        const QString html = made.dataURL.toLocalFile();
        const QString images = ArchiveFixture::imagesFolderOf(made);
        QVERIFY(QFileInfo::exists(html) && QFileInfo::exists(images));

        // The record as it came from the old home. A removal must leave a file of that name there
        // alone, which stands there only then, so as not to pass for the document when weighing.
        const QString oldArchives = m_fixture->dir.filePath(QStringLiteral("old-home/orvel/Archives"));
        ArchiveLink record = made;
        // Same file name, but in the old home's folder, as the record would read after a move.
        record.dataURL = QUrl::fromLocalFile(QDir(oldArchives).filePath(QFileInfo(html).fileName()));
        const bool removal = !recordKept || action == QLatin1String("stray");
        if (removal) {
            QVERIFY(QDir().mkpath(oldArchives));
            QFile oldFile(record.dataURL.toLocalFile());
            QVERIFY(oldFile.open(QIODevice::WriteOnly));
            oldFile.close();
        }
        // The record is written back with an article and through recordOutline, as the service
        // stores records. Its content is then cleared, so that comparisons match what the list
        // returns, which leaves the article out.
        record.content = QStringLiteral("<p>seeded</p>");
        QVERIFY(m_fixture->store->replaceFirst(ArchiveService::archiveLinksKey, record.id, record.toJson(),
            ArchiveService::recordOutline(record.toJson())));
        record.content.reset();

        if (action == QLatin1String("pass copy")) {
            const auto outcome = archive(link);
            QVERIFY(outcome.succeeded());
            // The copy whose document is found by its name in the current folder stays: the
            // existing record comes back, though one request was still sent.
            QCOMPARE(*outcome.value, record);
            QCOMPARE(m_fixture->tolvex.requestsTo("/api/readable").size(), 1);
        } else if (action == QLatin1String("failure")) {
            // A failure gives way to that copy, so the existing record is returned.
            QCOMPARE(m_service->recordFailedDownload(link), record);
        } else if (action == QLatin1String("duplicate")) {
            // An earlier version's second record of the bookmark, stored later, whose document is
            // gone.
            const ArchiveLink second = m_fixture->seedRecord(link.id, 1);
            QVERIFY(QFile::remove(second.dataURL.toLocalFile()));
            QVERIFY(m_service->removeDuplicateCopies());
        } else if (action == QLatin1String("delete")) {
            m_service->deleteArchive(record);
        } else if (action == QLatin1String("clear")) {
            QCOMPARE(m_service->removeCopies({ record }).removedIds, QStringList { record.id });
        } else {
            // Both the document and the images folder are aged two hours, so the stray clean-up
            // would take them if the moved record did not count as naming them.
            const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-7200);
            for (const QString &path : { html, images }) {
                const timespec when { time_t(old.toSecsSinceEpoch()), 0 };
                const timespec times[2] { when, when };
                QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            }
            m_service->removeStrayFiles();
        }

        QCOMPARE(m_service->loadArchiveLinks(), recordKept ? QList<ArchiveLink> { record } : QList<ArchiveLink> {});
        QTRY_COMPARE(QFileInfo::exists(html), filesKept);
        QTRY_COMPARE(QFileInfo::exists(images), filesKept);
        // The file in the old folder exists afterwards only when the row made it, so a removal
        // never touched it.
        QCOMPARE(QFileInfo::exists(record.dataURL.toLocalFile()), removal);
        if (filesKept)
            QTRY_COMPARE(entriesBelow(m_fixture->archivesFolder).size(), 2);
    }

    // The document cannot be written after the images were stored: no record, and no images left
    // behind without a copy.
    void failedWriteLeavesNothing()
    {
        const Link link = ArchiveFixture::link(QStringLiteral("1"));
        m_fixture->tolvex.setPage("/photo.png", "png bytes", "image/png");
        // The image request is held until released, which stops the download while its images
        // folder already exists.
        m_fixture->tolvex.script("GET", "/photo.png", ScriptedResponse::holdUntilReleased());
        m_fixture->serveArticle(link,
            QStringLiteral(R"(<img src="%1">)").arg(m_fixture->tolvex.url(QStringLiteral("/photo.png")).toString()));

        // The outcome is shared, and the task and outcome are passed as coroutine parameters
        // rather than captures. Parameters are copied into the coroutine frame, but a lambda's
        // captures would vanish with the temporary lambda.
        auto outcome = std::make_shared<orvel::test::TaskOutcome<void>>();
        const QCoro::Task<> running = [](QCoro::Task<ArchiveLink> archiving,
                                          std::shared_ptr<orvel::test::TaskOutcome<void>> result) -> QCoro::Task<> {
            try {
                co_await std::move(archiving);
            } catch (...) {
                result->error = std::current_exception();
            }
            result->finished = true;
        }(m_service->archive(link, m_fixture->tolvex.tolvexEndpoint(), ArchiveService::Request::user), outcome);

        // While the image is held, the images folder names the copy's file: block that name.
        QTRY_COMPARE(m_fixture->tolvex.heldCount(), 1);
        // While the image is held, the only folder is "<fileId>_images".
        const QStringList entries = QDir(m_fixture->archivesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(entries.size(), 1);
        QString fileId = entries.first();
        // Removing the 7 characters of "_images" leaves the file id.
        fileId.chop(int(QStringLiteral("_images").size()));
        // A folder named like the document, with a child, so the document cannot be written as a
        // file there.
        QVERIFY(QDir().mkpath(QDir(m_fixture->archivesFolder).filePath(fileId + QStringLiteral(".html/inside"))));
        m_fixture->tolvex.releaseHeld();

        // Polled while the event loop runs, so the held request can finish and the task can end.
        QTRY_VERIFY(outcome->finished);
        QVERIFY(outcome->errorIs<ArchiveFileError>());
        QVERIFY(m_service->loadArchiveLinks().isEmpty());
        // The images folder that was written is gone. Only the blocking folder the test made is
        // left.
        QCOMPARE(entriesBelow(m_fixture->archivesFolder),
            (QStringList { fileId + QStringLiteral(".html"), fileId + QStringLiteral(".html/inside") }));
    }

    // A record this version cannot read neither hides the others nor gets lost by a later change.
    void unreadableRecordIsSkippedAndKept()
    {
        GroupStore &store = *m_fixture->store;
        // A row whose tags are a number cannot be read as a record. It is stored with the id
        // "broken".
        store.append(
            ArchiveService::archiveLinksKey, object({ { "id", "broken" }, { "tags", 3 } }), QStringLiteral("broken"));
        const ArchiveLink seeded = m_fixture->seedRecord(QStringLiteral("1"), 1);

        // The list skips the broken row and still shows the readable one.
        QCOMPARE(m_service->loadArchiveLinks(), QList<ArchiveLink> { seeded });

        m_service->recordFailedDownload(ArchiveFixture::link(QStringLiteral("2")));
        ArchiveLink edited = seeded;
        edited.title = QStringLiteral("Edited");
        m_service->updateArchiveRecord(edited);

        // After an append and an update, all three rows remain, and the broken row is still first
        // and unchanged.
        const QList<GroupStore::Row> rows = store.read(ArchiveService::archiveLinksKey);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first().id, std::optional<QString>(QStringLiteral("broken")));
        const QList<ArchiveLink> stored = m_service->loadArchiveLinks();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0), edited);
        QCOMPARE(stored.at(1).originalLinkId, std::optional<QString>(QStringLiteral("2")));
    }

    void failureRecord()
    {
        Link link = ArchiveFixture::link(QStringLiteral("9"), 4);
        link.description.reset();
        // A failure record is returned as stored and listed.
        const ArchiveLink returned = m_service->recordFailedDownload(link);

        const ArchiveLink record = m_service->loadArchiveLinks().value(0);
        QCOMPARE(returned, record);
        QVERIFY(!QUuid::fromString(record.id).isNull());
        QCOMPARE(record.originalLinkId, std::optional<QString>(QStringLiteral("9")));
        QCOMPARE(record.title, link.title);
        QCOMPARE(record.description, std::nullopt);
        QCOMPARE(record.content, std::nullopt);
        // A failure record points at about:blank, and no archives folder is created for it.
        QCOMPARE(record.dataURL, QUrl(QStringLiteral("about:blank")));
        QCOMPARE(record.tags, link.tags);
        QCOMPARE(record.url, link.url);
        QCOMPARE(record.downloadFailed, true);
        QCOMPARE(record.dateAdded, link.created);
        QVERIFY(!QFileInfo::exists(m_fixture->archivesFolder));
    }

    // Records that earlier versions stored with their article, and the ones stored now: the list
    // leaves the article out, the record keeps it, and an update of a listed record keeps it too.
    void articleStaysInTheRecordAndOutOfTheList_data()
    {
        QTest::addColumn<bool>("seeded");

        QTest::newRow("stored by an earlier version") << true;
        QTest::newRow("downloaded now") << false;
    }

    void articleStaysInTheRecordAndOutOfTheList()
    {
        QFETCH(bool, seeded);

        ArchiveLink listed;
        if (seeded) {
            listed = m_fixture->seedRecord(QStringLiteral("1"), 1);
        } else {
            const Link link = ArchiveFixture::link(QStringLiteral("1"));
            m_fixture->serveArticle(link, QStringLiteral("<p>seeded</p>"));
            const auto outcome = archive(link);
            QVERIFY(outcome.succeeded());
            listed = *outcome.value;
        }
        // Reads the content member of the first raw row in the store, bypassing the service.
        const auto storedArticle = [&] {
            const QJsonObject row = m_fixture->store->read(ArchiveService::archiveLinksKey).value(0).value.toObject();
            return row.value(QLatin1String("content")).toString();
        };
        const QString article = storedArticle();
        // A downloaded record holds the whole document around the article, while a seeded one may
        // hold only the article. Checking for containment covers both.
        QVERIFY(article.contains(QLatin1String("<p>seeded</p>")));

        QCOMPARE(listed.content, std::nullopt);
        QCOMPARE(m_service->loadArchiveLinks(), QList<ArchiveLink> { listed });
        // Read twice: the second read goes by what the first one kept.
        QCOMPARE(m_service->loadArchiveLinks(), QList<ArchiveLink> { listed });
        QCOMPARE(m_service->loadContent(listed.id), std::optional<QString>(article));

        // An update whose record has no content leaves the stored article as it was.
        ArchiveLink edited = listed;
        edited.title = QStringLiteral("Edited");
        m_service->updateArchiveRecord(edited);
        QCOMPARE(m_service->loadArchiveLinks(), QList<ArchiveLink> { edited });
        QCOMPARE(storedArticle(), article);
        QCOMPARE(m_service->loadContent(listed.id), std::optional<QString>(article));

        // A record edited with its article writes that one.
        edited.content = QStringLiteral("<p>rewritten</p>");
        m_service->updateArchiveRecord(edited);
        QCOMPARE(storedArticle(), QStringLiteral("<p>rewritten</p>"));
        // Even after the article is rewritten, the list still leaves it out.
        QCOMPARE(m_service->loadArchiveLinks().value(0).content, std::nullopt);
    }

    // Updating or removing a record whose id is not stored changes nothing and throws nothing.
    void updateAndRemoveOfUnknownRecord()
    {
        const ArchiveLink seeded = m_fixture->seedRecord(QStringLiteral("1"), 1);
        ArchiveLink stranger = seeded;
        stranger.id = QStringLiteral("not stored");
        stranger.title = QStringLiteral("Other");

        m_service->updateArchiveRecord(stranger);
        m_service->removeArchiveRecord(stranger);

        QCOMPARE(m_service->loadArchiveLinks(), QList<ArchiveLink> { seeded });
    }

    // Only a file inside the archives folder, named by a UUID, is removed along with its images.
    // The "dot-dot" path starts inside the folder but leaves it once ".." is resolved.
    void deleteArchive_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("filesRemoved");

        QTest::newRow("a copy with images") << "copy" << true;
        QTest::newRow("a copy whose file is gone") << "file gone" << true;
        QTest::newRow("a failure record") << "failure" << true;
        QTest::newRow("a file outside the archive folder") << "outside" << false;
        QTest::newRow("a file in the archive folder not named by a UUID") << "other name" << false;
        QTest::newRow("a path that leaves the archive folder") << "dot-dot" << false;
    }

    void deleteArchive()
    {
        QFETCH(QString, kind);
        QFETCH(bool, filesRemoved);

        // The failure row seeds a failure record, which has no document at all.
        ArchiveLink record = m_fixture->seedRecord(QStringLiteral("1"), 1, kind == QLatin1String("failure"));
        const QString html = record.dataURL.toLocalFile();
        if (kind == QLatin1String("file gone"))
            QVERIFY(QFile::remove(html));

        // A record pointing elsewhere, with a file and a "_images" folder there that must survive.
        QString foreignHtml;
        if (kind == QLatin1String("outside") || kind == QLatin1String("other name")
            || kind == QLatin1String("dot-dot")) {
            const QString id = QFileInfo(html).completeBaseName();
            if (kind == QLatin1String("outside"))
                foreignHtml = m_fixture->dir.filePath(id + QStringLiteral(".html"));
            else if (kind == QLatin1String("other name"))
                foreignHtml = QDir(m_fixture->archivesFolder).filePath(QStringLiteral("notes.html"));
            else
                foreignHtml = QDir(m_fixture->archivesFolder)
                                  .filePath(QStringLiteral("sub/../../") + id + QStringLiteral(".html"));
            // "sub" must exist so that the "sub/../../" path can be walked by the file system.
            QVERIFY(QDir().mkpath(QDir(m_fixture->archivesFolder).filePath(QStringLiteral("sub"))));
            QFile file(foreignHtml);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
            file.close();
            // An images folder beside the foreign file, which a delete must not remove either.
            QVERIFY(QDir().mkpath(ArchiveFixture::imagesFolderOf(foreignHtml)));
            // The record is replaced under the same id by one that points at the foreign file.
            m_fixture->store->removeById(ArchiveService::archiveLinksKey, record.id);
            record.dataURL = QUrl::fromLocalFile(foreignHtml);
            m_fixture->store->append(ArchiveService::archiveLinksKey, record.toJson(), record.id);
        }

        m_service->deleteArchive(record);

        // The record goes in every row, even when its files are left.
        QVERIFY(m_service->loadArchiveLinks().isEmpty());
        if (filesRemoved) {
            QVERIFY(!QFileInfo::exists(html));
            // A failure record has no images folder to check.
            if (!record.downloadFailed)
                QVERIFY(!QFileInfo::exists(ArchiveFixture::imagesFolderOf(record)));
        } else {
            QVERIFY(QFileInfo::exists(foreignHtml));
            QVERIFY(QFileInfo::exists(ArchiveFixture::imagesFolderOf(record)));
        }
    }

    void deleteArchiveKeepsEverythingWhenItFails_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("clear"); // else a delete
        QTest::newRow("the HTML file resists a delete") << QStringLiteral("file") << false;
        QTest::newRow("the other program holds the store during a delete") << QStringLiteral("store") << false;
        QTest::newRow("the HTML file resists a clear") << QStringLiteral("file") << true;
        QTest::newRow("the other program holds the store during a clear") << QStringLiteral("store") << true;
    }

    // Either the record and its files go together or neither does: a record left listed must
    // still open its copy.
    void deleteArchiveKeepsEverythingWhenItFails()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, clear);
        const ArchiveLink record = m_fixture->seedRecord(QStringLiteral("1"), 1);
        const QString html = record.dataURL.toLocalFile();
        // This program's own connection, with a short wait.
        ArchiveService service(
            std::make_shared<GroupStore>(m_fixture->store->filePath(), std::chrono::milliseconds(200)),
            m_fixture->archivesFolder);
        // A delete reports a failure by throwing. A clear returns it instead: nothing removed, one
        // failure counted, and a message.
        const auto remove = [&] {
            if (!clear) {
                service.deleteArchive(record);
                return;
            }
            const ArchiveService::Removal removal = service.removeCopies({ record });
            QCOMPARE(removal.removedIds, QStringList());
            QCOMPARE(removal.failedCount, 1);
            QVERIFY(!removal.failure.isEmpty());
        };

        if (obstacle == QLatin1String("file")) {
            QVERIFY(QFile::remove(html));
            QVERIFY(QDir().mkpath(html + QStringLiteral("/inside"))); // a folder will not go as a file
            if (clear)
                remove();
            else
                QVERIFY_THROWS_EXCEPTION(ArchiveFileError, remove());
        } else {
            // The fixture's connection plays the share tool in the middle of a change.
            m_fixture->store->transaction([&] {
                if (clear) {
                    remove();
                    return;
                }
                try {
                    remove();
                    QFAIL("the deletion did not wait for the other program's change");
                } catch (const GroupStoreError &error) {
                    // A delete that returned would mean it did not wait for the store. It must
                    // throw GroupStoreError of kind busy.
                    QCOMPARE(error.kind(), GroupStoreError::Kind::busy);
                }
            });
            // The document is still a file, because the record never left the store.
            QVERIFY(QFileInfo(html).isFile());
        }

        // In every row the record stays listed and both its document and its images folder remain.
        QCOMPARE(m_service->loadArchiveLinks(), QList<ArchiveLink> { record });
        QVERIFY(QFileInfo::exists(ArchiveFixture::imagesFolderOf(record)));
    }

    void markAsReadQueue()
    {
        // A repeated id is not queued twice, and the first position is kept: 3, 1, 3, 2 gives 3,
        // 1, 2.
        m_service->queuePendingMarkAsRead(QStringLiteral("3"));
        m_service->queuePendingMarkAsRead(QStringLiteral("1"));
        m_service->queuePendingMarkAsRead(QStringLiteral("3"));
        m_service->queuePendingMarkAsRead(QStringLiteral("2"));
        QCOMPARE(m_service->pendingMarkAsReadIds(), (QStringList { "3", "1", "2" }));
        // Reading the queue does not consume it.
        QCOMPARE(m_service->pendingMarkAsReadIds(), (QStringList { "3", "1", "2" }));

        m_service->removePendingMarkAsRead(QStringLiteral("1"));
        QCOMPARE(m_service->pendingMarkAsReadIds(), (QStringList { "3", "2" }));

        // Dequeue returns what is queued and empties it. A second dequeue returns an empty list.
        QCOMPARE(m_service->dequeuePendingMarkAsReadIds(), (QStringList { "3", "2" }));
        QCOMPARE(m_service->pendingMarkAsReadIds(), QStringList());
        QCOMPARE(m_service->dequeuePendingMarkAsReadIds(), QStringList());
    }

    // The application and the share tool each hold their own connection to the store; changes
    // that interleave are all kept.
    void twoProgramsKeepEachOthersChanges()
    {
        // A second connection to the same store file with the default wait, standing for the other
        // program.
        auto otherStore = std::make_shared<GroupStore>(m_fixture->store->filePath());
        ArchiveService other(otherStore, m_fixture->archivesFolder);
        const Link first = ArchiveFixture::link(QStringLiteral("1"), 1);
        const Link second = ArchiveFixture::link(QStringLiteral("2"), 2);
        m_fixture->serveArticle(first);
        m_fixture->serveArticle(second);

        // Read before any change, to show the list starts empty and that later reads see both
        // programs' records.
        const QList<ArchiveLink> before = m_service->loadArchiveLinks();
        QVERIFY(waitForTask(other.archive(second, m_fixture->tolvex.tolvexEndpoint(), ArchiveService::Request::user))
                    .succeeded());
        QVERIFY(archive(first).succeeded());
        other.recordFailedDownload(ArchiveFixture::link(QStringLiteral("3")));
        m_service->queuePendingMarkAsRead(QStringLiteral("a"));
        other.queuePendingMarkAsRead(QStringLiteral("b"));

        QVERIFY(before.isEmpty());
        QCOMPARE(m_service->loadArchiveLinks().size(), 3);
        // The queue lives in the store, so the other connection dequeues both ids in the order
        // they were queued.
        QCOMPARE(other.dequeuePendingMarkAsReadIds(), (QStringList { "a", "b" }));
    }

    void removalLeavesTheStoreFreeForOtherWrites_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("clearing every copy") << true;
        QTest::newRow("deleting one copy") << false;
    }

    // The copies' files go while the store is free: the other program's write made meanwhile (a
    // mark-as-read to send later, here) does not wait for them.
    void removalLeavesTheStoreFreeForOtherWrites()
    {
        QFETCH(bool, clear);
        const ArchiveLink first = m_fixture->seedRecord(QStringLiteral("1"), 1);
        const ArchiveLink second = m_fixture->seedRecord(QStringLiteral("2"), 2);
        // The other program's connection, which gives up after a short wait.
        ArchiveService other(std::make_shared<GroupStore>(m_fixture->store->filePath(), std::chrono::milliseconds(100)),
            m_fixture->archivesFolder);
        QStringList tried;
        // Each document removal triggers a write on the other connection. A write that timed out
        // after 100 ms would be caught here, and its id would then be missing from the queue, so
        // the comparison with tried below proves every write got through while files were going.
        afterDocumentRemoved = [&] {
            tried.append(QString::number(tried.size()));
            try {
                other.queuePendingMarkAsRead(tried.constLast());
            } catch (const GroupStoreError &) {
            }
        };
        const auto unhook = qScopeGuard([] { afterDocumentRemoved = nullptr; });

        if (clear)
            QCOMPARE(m_service->removeCopies({ first, second }).removedIds, (QStringList { first.id, second.id }));
        else
            m_service->deleteArchive(first);

        // One hook call per removed document: two for a clear, one for a delete.
        QCOMPARE(tried.size(), clear ? 2 : 1);
        QCOMPARE(m_service->pendingMarkAsReadIds(), tried);
        QCOMPARE(m_service->loadArchiveLinks(), clear ? QList<ArchiveLink>() : QList<ArchiveLink> { second });
        QVERIFY(!QFileInfo::exists(first.dataURL.toLocalFile()));
        QVERIFY(!QFileInfo::exists(ArchiveFixture::imagesFolderOf(first)));
    }

    // A removal tells of each step's records once they are no longer stored and before their
    // files go, so that a list can drop them as they go; a copy that cannot go is not among them.
    void removalTellsOfEachStep()
    {
        // The third copy's document is replaced by a folder, so removing it fails.
        const ArchiveLink first = m_fixture->seedRecord(QStringLiteral("1"), 1);
        const ArchiveLink second = m_fixture->seedRecord(QStringLiteral("2"), 2);
        const ArchiveLink kept = m_fixture->seedRecord(QStringLiteral("3"), 3);
        const QString keptHtml = kept.dataURL.toLocalFile();
        QVERIFY(QFile::remove(keptHtml));
        QVERIFY(QDir().mkpath(keptHtml + QStringLiteral("/inside")));
        const QHash<QString, QString> documents { { first.id, first.dataURL.toLocalFile() },
            { second.id, second.dataURL.toLocalFile() } };

        QStringList told;
        QStringList storedWhenTold;
        QStringList goneWhenTold;
        const ArchiveService::Removal removal
            = m_service->removeCopies({ first, second, kept }, [&](const QStringList &ids) {
                  told += ids;
                  for (const ArchiveLink &record : m_service->loadArchiveLinks()) {
                      if (ids.contains(record.id))
                          storedWhenTold.append(record.id);
                  }
                  for (const QString &id : ids) {
                      if (!QFileInfo::exists(documents.value(id)))
                          goneWhenTold.append(id);
                  }
              });

        QCOMPARE(told, (QStringList { first.id, second.id }));
        QCOMPARE(removal.removedIds, told);
        // The copy that could not go is counted as failed and is never told.
        QCOMPARE(removal.failedCount, 1);
        QCOMPARE(storedWhenTold, QStringList());
        QCOMPARE(goneWhenTold, QStringList());
        QCOMPARE(m_service->loadArchiveLinks(), QList<ArchiveLink> { kept });
        QVERIFY(!QFileInfo::exists(documents.value(first.id)));
        QVERIFY(!QFileInfo::exists(documents.value(second.id)));
    }

    void documentResistingOnceItsRecordIsGoneIsLeftToTheCleanUp_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("clearing") << true;
        QTest::newRow("deleting") << false;
    }

    // A document that resists once its record is gone (its folder made read-only in between)
    // stays, named by no record, for the clean-up at start: the copy is gone as asked, and no
    // record names a missing document.
    void documentResistingOnceItsRecordIsGoneIsLeftToTheCleanUp()
    {
        QFETCH(bool, clear);
        const ArchiveLink first = m_fixture->seedRecord(QStringLiteral("1"), 1);
        const ArchiveLink second = m_fixture->seedRecord(QStringLiteral("2"), 2);
        // While refusal is on, every ".html" removal fails with EACCES after its record is gone.
        documentRemovalRefused = true;
        // The guard turns refusal off even when a check returns early, so that later tests can
        // remove documents.
        const auto allow = qScopeGuard([] { documentRemovalRefused = false; });
        if (clear) {
            const ArchiveService::Removal removal = m_service->removeCopies({ first });
            QCOMPARE(removal.removedIds, QStringList { first.id });
            // A copy whose record is gone counts as removed, even though its document stayed.
            QCOMPARE(removal.failedCount, 0);
        } else {
            m_service->deleteArchive(first);
        }
        documentRemovalRefused = false;

        QCOMPARE(m_service->loadArchiveLinks(), QList<ArchiveLink> { second });
        QVERIFY(QFileInfo::exists(first.dataURL.toLocalFile()));
        // Aged two hours so that the start-up clean-up, which leaves younger files alone, takes
        // the unnamed document.
        ageEntriesBelow(m_fixture->archivesFolder);
        m_service->removeStrayFiles();
        QVERIFY(!QFileInfo::exists(first.dataURL.toLocalFile()));
        QVERIFY(QFileInfo::exists(second.dataURL.toLocalFile()));
    }

    void killedRemovalKeepsEveryRecordsDocument_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("killAfter"); // documents removed

        // killAfter is the number of documents removed before the helper is killed. 30 is every
        // document.
        QTest::newRow("clear, killed after its first document") << QStringLiteral("clear") << 1;
        QTest::newRow("clear, killed halfway") << QStringLiteral("clear") << 15;
        QTest::newRow("clear, killed after its last document") << QStringLiteral("clear") << 30;
        QTest::newRow("delete, killed after its document") << QStringLiteral("delete") << 1;
    }

    // A program killed (or ended by the session) while it removes copies keeps every record with
    // its document, and leaves only files that no record names, which the start-up clean-up
    // removes once they are an hour old.
    void killedRemovalKeepsEveryRecordsDocument()
    {
        QFETCH(QString, action);
        QFETCH(int, killAfter);
        // Thirty seeded copies, each with a document and an images folder.
        constexpr int copies = 30;
        for (int i = 0; i < copies; ++i)
            m_fixture->seedRecord(QString::number(i), 1 + i % 28);

        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The helper program is given the store file, the archives folder, the action and the kill
        // count. It must end in a crash, not a normal exit.
        helper.start(QStringLiteral(ARCHIVEREMOVAL_HELPER),
            { m_fixture->store->filePath(), m_fixture->archivesFolder, action, QString::number(killAfter) });
        // At most 60 seconds for the helper to end.
        QVERIFY(helper.waitForFinished(60'000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        const QList<ArchiveLink> left = m_service->loadArchiveLinks();
        QStringList expected;
        // Every record left must still have its document. Its document and images folder names are
        // the only entries expected after the clean-up.
        for (const ArchiveLink &record : left) {
            const QFileInfo html(record.dataURL.toLocalFile());
            QVERIFY2(html.isFile(), qPrintable(html.fileName() + QStringLiteral(" is gone")));
            expected << html.fileName() << QFileInfo(ArchiveFixture::imagesFolderOf(record)).fileName();
        }
        expected.sort();
        // At least one record was removed before the kill.
        QVERIFY(left.size() < copies);

        // After ageing, the clean-up removes every file that no record names and leaves exactly
        // the expected entries.
        ageEntriesBelow(m_fixture->archivesFolder);
        m_service->removeStrayFiles();
        QCOMPARE(entriesBelow(m_fixture->archivesFolder), expected);
    }

    // A document that the file system takes only in part (a full disk, a size limit) fails with
    // the system's reason, and leaves nothing behind.
    void partlyWrittenDocumentSaysWhy()
    {
        const Link link = ArchiveFixture::link(QStringLiteral("1"));
        // 2,000,000 characters of article, more than the 1 MB file size limit set below.
        m_fixture->serveArticle(link, QString(2'000'000, u'x'));
        // The folder exists before the limit is set.
        QVERIFY(QDir().mkpath(m_fixture->archivesFolder));

        // Files of this program stop at 1 MB: the document's write stops there, and the next one
        // fails with the system's reason, as on a disk that fills up.
        rlimit limit {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit saved = limit;
        // 1 << 20 is 1,048,576 bytes.
        limit.rlim_cur = 1 << 20;
        // SIGXFSZ is ignored before the limit is set. By default a write past the limit would end
        // the process; ignored, the write fails with EFBIG instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // The limit and the handler are restored on every way out of the test, so later tests
        // write freely.
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
        });

        const orvel::test::TaskOutcome<ArchiveLink> outcome = archive(link, ArchiveService::Request::user);

        QString message;
        QVERIFY(outcome.errorIs<ArchiveFileError>([&message](const ArchiveFileError &error) {
            message = QString::fromUtf8(error.what());
            return true;
        }));
        // The error message ends with the system's text for EFBIG, in the local encoding.
        QVERIFY2(message.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
        QVERIFY(m_service->loadArchiveLinks().isEmpty());
        // Neither a partial document nor anything else is left in the archives folder.
        QCOMPARE(entriesBelow(m_fixture->archivesFolder), QStringList());
    }
};

// Runs the test class without a GUI application object.
ORVEL_TEST_GUILESS_MAIN(TestArchiveService)
#include "tst_archiveservice.moc"
