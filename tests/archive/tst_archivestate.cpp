#include "ArchiveFixture.h"
#include "DamagedStore.h"
#include "HeldStore.h"
#include "LogCapture.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "archive/ArchiveService.h"
#include "archive/ArchiveState.h"
#include "archive/ArchiveStateError.h"
#include "platform/Network.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>

#include <sqlite3.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using orvel::test::ScriptedResponse;
using orvel::test::waitForTask;

namespace {

QStringList originalIds(const QList<ArchiveLink> &links)
{
    QStringList ids;
    for (const ArchiveLink &link : links)
        ids.append(link.originalLinkId.value_or(QStringLiteral("-")));
    return ids;
}

// Sets the modification time of a file or folder (QFile opens no folder).
bool setModified(const QString &path, const QDateTime &time)
{
    const timespec when { time_t(time.toSecsSinceEpoch()), 0 };
    const timespec times[2] { when, when };
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Overwrites the stored text of the archive row with the id, as a damaged disk or a cut-short
// write by another program leaves it.
void overwriteStoredText(const QString &storePath, const QString &id, const QByteArray &text)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(storePath).constData(), &db), SQLITE_OK);
    const auto close = qScopeGuard([db] { sqlite3_close(db); });
    sqlite3_stmt *statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "UPDATE entries SET value = ?1 WHERE record_id = ?2", -1, &statement, nullptr),
        SQLITE_OK);
    const QByteArray idText = id.toUtf8();
    sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, idText.constData(), -1, SQLITE_TRANSIENT);
    const int code = sqlite3_step(statement);
    sqlite3_finalize(statement);
    QCOMPARE(code, SQLITE_DONE);
    QCOMPARE(sqlite3_changes(db), 1);
}

QStringList sorted(QSet<QString> set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// Called, while set, after each copy's document is removed (by the definition of unlink() below);
// on the thread that removed it.
std::function<void()> afterDocumentRemoved;

}

// Takes the place of the C library's unlink(), which is how files are removed, so that a test can
// hold a removal up right after a document went.
extern "C" int unlink(const char *path)
{
    static const auto removeFile = reinterpret_cast<int (*)(const char *)>(dlsym(RTLD_NEXT, "unlink"));
    const int result = removeFile(path);
    if (result == 0 && afterDocumentRemoved && QByteArray(path).endsWith(".html")) {
        const int error = errno;
        afterDocumentRemoved();
        errno = error;
    }
    return result;
}

class TestArchiveState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ArchiveFixture> m_fixture;
    std::optional<QString> m_endpoint;
    std::unique_ptr<ArchiveState> m_state;
    QStringList m_progress; // every syncProgress the state announced
    QList<QStringList> m_pending; // every pendingDownloadIds the state announced, sorted

    void makeState()
    {
        m_state = std::make_unique<ArchiveState>(
            m_fixture->store, m_fixture->archivesFolder, [this] { return m_endpoint; });
        connect(m_state.get(), &ArchiveState::syncProgressChanged, this,
            [this] { m_progress.append(m_state->syncProgress()); });
        connect(m_state.get(), &ArchiveState::pendingDownloadIdsChanged, this,
            [this] { m_pending.append(sorted(m_state->pendingDownloadIds())); });
    }

    QList<ArchiveLink> stored() const
    {
        return ArchiveService(m_fixture->store, m_fixture->archivesFolder).loadArchiveLinks();
    }

    // The list as a state made now reads it from the store.
    QList<ArchiveLink> reread() const
    {
        return ArchiveState(m_fixture->store, m_fixture->archivesFolder, [] {
            return std::optional<QString>();
        }).archiveLinks();
    }

    int readableRequestsFor(const Link &link) const
    {
        int count = 0;
        for (const auto &request : m_fixture->tolvex.requestsTo("/api/readable"))
            count += request.jsonBody().value(QLatin1String("url")).toString() == link.url;
        return count;
    }

    void expectIdle() const
    {
        QCOMPARE(m_state->isSyncing(), false);
        QCOMPARE(m_state->syncProgress(), QString());
        QCOMPARE(m_state->pendingDownloadIds(), QSet<QString>());
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ArchiveFixture>();
        QVERIFY(m_fixture->dir.isValid());
        m_endpoint = m_fixture->tolvex.tolvexEndpoint();
        m_progress.clear();
        m_pending.clear();
    }

    void cleanup()
    {
        m_state.reset();
        m_fixture.reset();
    }

    // A store file that SQLite reports as damaged is said, not shown as an empty list of copies.
    void damagedStoreIsReported()
    {
        const QString path = m_fixture->store->filePath();
        m_fixture->store.reset();
        QVERIFY(orvel::test::damageStoreFile(path, ArchiveService::archiveLinksKey));
        m_fixture->store = std::make_shared<GroupStore>(path);
        makeState();
        QVERIFY(m_state->archiveLinks().isEmpty());
        const std::optional<ArchiveState::ArchiveError> error = m_state->presentedError();
        QVERIFY(error);
        QCOMPARE(error->title, QStringLiteral("Offline Copies Unreadable"));
        QVERIFY2(error->message.contains(QStringLiteral("malformed")), qPrintable(error->message));
    }

    void loadsNewestFirstKeepingStoredOrderOfEqualDates()
    {
        m_fixture->seedRecord(QStringLiteral("b"), 2);
        m_fixture->seedRecord(QStringLiteral("a"), 1);
        m_fixture->seedRecord(QStringLiteral("c"), 3);
        m_fixture->seedRecord(QStringLiteral("b2"), 2, true);
        makeState();

        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "c", "b", "b2", "a" }));
        QCOMPARE(m_state->failedCount(), 1);
        QCOMPARE(m_state->downloadedCount(), 3);
    }

    // Files that downloads cut off left behind (a program killed between writing a copy and storing
    // its record): at start, a document or images folder that nothing names and that has not changed
    // for an hour goes, on a worker thread; any other stays.
    void strayFilesAreRemovedAtStart_data()
    {
        QTest::addColumn<QString>("name"); // in the archive folder
        QTest::addColumn<int>("htmlAgeMinutes"); // of "<UUID>.html" beside an images folder; -1: none
        QTest::addColumn<QString>("record"); // what names "<UUID>.html": nothing, a record, or a row
                                             // this version cannot read
        QTest::addColumn<int>("ageMinutes"); // of the file or folder
        QTest::addColumn<int>("fileAgeMinutes"); // of an image in the folder; -1: empty
        QTest::addColumn<bool>("removed");

        const QString uuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
        const QString owned = uuid + QStringLiteral("_images");
        const QString document = uuid + QStringLiteral(".html");
        const QString nothing;
        const QString record = QStringLiteral("record");
        const QString unreadable = QStringLiteral("unreadable");
        const QString notJson = QStringLiteral("not JSON");
        QTest::newRow("owned by nothing, old") << owned << -1 << nothing << 120 << 120 << true;
        QTest::newRow("owned by nothing, old and empty") << owned << -1 << nothing << 120 << -1 << true;
        QTest::newRow("owned by nothing, in lower case") << owned.toLower() << -1 << nothing << 120 << 120 << true;
        QTest::newRow("owned by nothing, folder changed lately") << owned << -1 << nothing << 10 << 120 << false;
        QTest::newRow("owned by nothing, image written lately") << owned << -1 << nothing << 120 << 10 << false;
        QTest::newRow("beside its html file") << owned << 10 << nothing << 120 << 120 << false;
        QTest::newRow("beside an old html file named by nothing") << owned << 120 << nothing << 120 << 120 << true;
        QTest::newRow("named by a record") << owned << -1 << record << 120 << 120 << false;
        QTest::newRow("not named by a UUID") << QStringLiteral("notes_images") << -1 << nothing << 120 << 120 << false;
        QTest::newRow("document named by nothing, old") << document << -1 << nothing << 120 << -1 << true;
        QTest::newRow("document named by nothing, in lower case")
            << document.toLower() << -1 << nothing << 120 << -1 << true;
        QTest::newRow("document named by nothing, written lately") << document << -1 << nothing << 10 << -1 << false;
        QTest::newRow("document named by a record") << document << -1 << record << 120 << -1 << false;
        QTest::newRow("document named by an unreadable row") << document << -1 << unreadable << 120 << -1 << false;
        QTest::newRow("document not named by a UUID")
            << QStringLiteral("notes.html") << -1 << nothing << 120 << -1 << false;
        // A row that is not JSON (damaged, cut short) still names its document.
        QTest::newRow("document named by a row that is not JSON") << document << -1 << notJson << 120 << -1 << false;
        QTest::newRow("images named by a row that is not JSON") << owned << -1 << notJson << 120 << 120 << false;
        // A document's temporary file that a kill before its rename left.
        const QString temporary = document + QStringLiteral(".Xa9bQz");
        QTest::newRow("temporary document, old") << temporary << -1 << nothing << 120 << -1 << true;
        QTest::newRow("temporary document, old, its document named by a record")
            << temporary << -1 << record << 120 << -1 << true;
        QTest::newRow("temporary document, written lately") << temporary << -1 << nothing << 10 << -1 << false;
        QTest::newRow("temporary file of another name")
            << QStringLiteral("notes.html.Xa9bQz") << -1 << nothing << 120 << -1 << false;
    }

    void strayFilesAreRemovedAtStart()
    {
        QFETCH(QString, name);
        QFETCH(int, htmlAgeMinutes);
        QFETCH(QString, record);
        QFETCH(int, ageMinutes);
        QFETCH(int, fileAgeMinutes);
        QFETCH(bool, removed);

        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDir archives(m_fixture->archivesFolder);
        const QString path = archives.filePath(name);
        const bool isFolder = name.endsWith(QStringLiteral("_images"));
        // The document the file or folder belongs to (a temporary file's too).
        const QString htmlName = isFolder
            ? name.chopped(int(QStringLiteral("_images").size())) + QStringLiteral(".html")
            : name.left(name.indexOf(QStringLiteral(".html")) + 5);
        QVERIFY(QDir().mkpath(isFolder ? path : m_fixture->archivesFolder));
        if (!isFolder || htmlAgeMinutes >= 0) {
            QFile file(isFolder ? archives.filePath(htmlName) : path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(setModified(file.fileName(), now.addSecs(-60 * (isFolder ? htmlAgeMinutes : ageMinutes))));
        }
        if (!record.isEmpty()) {
            ArchiveLink named;
            named.id = QStringLiteral("record");
            named.dataURL = QUrl::fromLocalFile(archives.filePath(htmlName));
            named.url = QStringLiteral("https://example.org/");
            named.dateAdded = ArchiveFixture::day(1);
            QJsonObject json = named.toJson();
            if (record == QStringLiteral("unreadable"))
                json.insert(QStringLiteral("tags"), 3);
            if (record == QStringLiteral("not JSON")) {
                // Stored without an outline, as an earlier version stores, then cut short.
                m_fixture->store->append(ArchiveService::archiveLinksKey, json, named.id);
                const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
                overwriteStoredText(m_fixture->store->filePath(), named.id, text.left(text.indexOf("\"url\"")));
            } else {
                m_fixture->store->append(
                    ArchiveService::archiveLinksKey, json, named.id, ArchiveService::recordOutline(json));
            }
        }
        if (isFolder) {
            if (fileAgeMinutes >= 0) {
                QFile image(QDir(path).filePath(QStringLiteral("image.png")));
                QVERIFY(image.open(QIODevice::WriteOnly));
                image.write("png");
                image.close();
                QVERIFY(setModified(image.fileName(), now.addSecs(-60 * fileAgeMinutes)));
            }
            QVERIFY(setModified(path, now.addSecs(-60 * ageMinutes)));
        }
        // A copy with its folder, which stays whatever happens to the other.
        const ArchiveLink copy = m_fixture->seedRecord(QStringLiteral("kept"), 1);

        makeState();
        // The clean-up runs on the global thread pool; nothing else there keeps it busy for long.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60'000));

        QCOMPARE(QFileInfo::exists(path), !removed);
        if (removed)
            QVERIFY(!QFileInfo::exists(archives.filePath(htmlName)));
        QVERIFY(QFileInfo::exists(ArchiveFixture::imagesFolderOf(copy)));
        QVERIFY(QFileInfo::exists(copy.dataURL.toLocalFile()));
    }

    // Copies that earlier versions, or two programs at once, stored twice for one bookmark: at
    // start one stays by the rule that storing follows (a copy with its document over a failure
    // record over a copy whose document is gone, then the one stored last) and the others go with
    // their files, but for a file that the one kept names. From then on the store refuses a second
    // record of a bookmark. Records that name no bookmark stay as they are. The same when a start of
    // this version came first and an earlier version running beside it stored the records since.
    void duplicatesAreRemovedAtStart_data()
    {
        QTest::addColumn<QString>("records"); // one bookmark's, in the order stored: c a copy, f a
                                              // failure, g a copy whose document is gone, s a
                                              // record of the document of the one before
        QTest::addColumn<int>("kept"); // which of them stays
        QTest::addColumn<bool>("startedBefore");

        for (const bool startedBefore : { false, true }) {
            const auto row = [startedBefore](const char *name) {
                return &QTest::newRow(qPrintable(
                    QString::fromLatin1(name) + (startedBefore ? QStringLiteral(", this version beside") : QString())));
            };
            *row("two copies") << QStringLiteral("cc") << 1 << startedBefore;
            *row("a copy, then a failure") << QStringLiteral("cf") << 0 << startedBefore;
            *row("a failure, then a copy") << QStringLiteral("fc") << 1 << startedBefore;
            *row("two failures") << QStringLiteral("ff") << 1 << startedBefore;
            *row("copies and failures") << QStringLiteral("cfcff") << 2 << startedBefore;
            *row("a copy, then one without its document") << QStringLiteral("cg") << 0 << startedBefore;
            *row("a failure, then a copy without its document") << QStringLiteral("fg") << 0 << startedBefore;
            *row("two copies without their documents") << QStringLiteral("gg") << 1 << startedBefore;
            *row("two records of one document") << QStringLiteral("cs") << 1 << startedBefore;
        }
    }

    void duplicatesAreRemovedAtStart()
    {
        QFETCH(QString, records);
        QFETCH(int, kept);
        QFETCH(bool, startedBefore);
        if (startedBefore) {
            makeState();
            m_state.reset();
        }
        QList<ArchiveLink> seeded;
        for (const QChar kind : std::as_const(records)) {
            if (kind == u's') {
                ArchiveLink again = seeded.constLast();
                again.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                m_fixture->store->append(ArchiveService::archiveLinksKey, again.toJson(), again.id,
                    ArchiveService::recordOutline(again.toJson()));
                seeded.append(again);
                continue;
            }
            seeded.append(m_fixture->seedRecord(QStringLiteral("1"), 1, kind == u'f'));
            if (kind == u'g')
                QVERIFY(QFile::remove(seeded.constLast().dataURL.toLocalFile()));
        }
        const ArchiveLink other = m_fixture->seedRecord(QStringLiteral("2"), 2);
        const ArchiveLink unnamed = m_fixture->seedRecord(QString(), 3);
        const ArchiveLink unnamedAgain = m_fixture->seedRecord(QString(), 3);

        makeState();
        // The files of the copies removed go on the global thread pool.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60'000));

        const QList<ArchiveLink> expected { unnamed, unnamedAgain, other, seeded.at(kept) };
        QCOMPARE(m_state->archiveLinks(), expected);
        QCOMPARE(stored().size(), expected.size());
        for (const ArchiveLink &link : expected) {
            if (!link.downloadFailed && records.at(kept) != u'g')
                QVERIFY(QFileInfo::exists(link.dataURL.toLocalFile()));
        }
        for (qsizetype i = 0; i < seeded.size(); ++i) {
            if (i == kept || seeded.at(i).downloadFailed || seeded.at(i).dataURL == seeded.at(kept).dataURL)
                continue;
            QVERIFY(!QFileInfo::exists(seeded.at(i).dataURL.toLocalFile()));
            QVERIFY(!QFileInfo::exists(ArchiveFixture::imagesFolderOf(seeded.at(i))));
        }

        // A second record of the bookmark, as a program that names owners stores it.
        ArchiveLink second = seeded.at(kept);
        second.id = QStringLiteral("second");
        QVERIFY_THROWS_EXCEPTION(GroupStoreError,
            m_fixture->store->append(ArchiveService::archiveLinksKey, second.toJson(), second.id,
                ArchiveService::recordOutline(second.toJson()), QStringLiteral("1")));
    }

    void presentedError_data()
    {
        QTest::addColumn<std::optional<QString>>("endpoint"); // "tolvex": the fake's
        QTest::addColumn<QByteArray>("answer"); // empty: tolvex drops the connection
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: the transport error's own text

        const std::optional<QString> tolvex = QStringLiteral("tolvex");
        QTest::newRow("no endpoint") << std::optional<QString>() << QByteArray() << 0
                                     << "Set the tolvex endpoint in Settings before downloading for offline reading.";
        QTest::newRow("blank endpoint")
            << std::optional<QString>(QStringLiteral("  ")) << QByteArray() << 0
            << "Set the tolvex endpoint in Settings before downloading for offline reading.";
        QTest::newRow("refused") << tolvex << QByteArray("{}") << 503
                                 << "tolvex answered with an error (HTTP status 503).";
        QTest::newRow("failed") << tolvex << QByteArray("Internal Server Error") << 500
                                << "tolvex answered with an error (HTTP status 500).";
        QTest::newRow("unreadable") << tolvex << QByteArray("[1]") << 200
                                    << "Received an unexpected response from tolvex.";
        QTest::newRow("no article") << tolvex << QByteArray(R"({"title":"T"})") << 200
                                    << "tolvex couldn't generate a readable version for this page.";
        QTest::newRow("no connection") << tolvex << QByteArray() << 0 << "";
    }

    void presentedError()
    {
        QFETCH(std::optional<QString>, endpoint);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, message);

        const ArchiveLink existing = m_fixture->seedRecord(QStringLiteral("old"), 1);
        makeState();
        m_endpoint = endpoint == QStringLiteral("tolvex") ? m_fixture->tolvex.tolvexEndpoint() : endpoint;
        ScriptedResponse response = ScriptedResponse::dropConnection();
        response.sticky = true;
        if (status) {
            response = ScriptedResponse::json(status, {});
            response.body = answer;
        }
        m_fixture->tolvex.script("POST", "/api/readable", response);
        QSignalSpy listChanges(m_state.get(), &ArchiveState::archiveLinksChanged);

        QVERIFY(waitForTask(m_state->archiveLink(ArchiveFixture::link(QStringLiteral("1")))).succeeded());

        const std::optional<ArchiveState::ArchiveError> error = m_state->presentedError();
        QVERIFY(error);
        QCOMPARE(error->title, QStringLiteral("Download Failed"));
        if (message.isEmpty()) {
            QVERIFY(!error->message.isEmpty());
            QVERIFY(!error->message.contains(QLatin1String("tolvex")));
        } else {
            QCOMPARE(error->message, message);
        }
        QCOMPARE(listChanges.count(), 0);
        QCOMPARE(stored(), QList<ArchiveLink> { existing });
    }

    void errorsAreDistinctAndSuccessClearsThem()
    {
        m_fixture->seedRecord(QStringLiteral("newer"), 9);
        m_fixture->seedRecord(QStringLiteral("older"), 1);
        makeState();
        QSignalSpy errorChanges(m_state.get(), &ArchiveState::presentedErrorChanged);
        const Link link = ArchiveFixture::link(QStringLiteral("1"), 5);

        QVERIFY(waitForTask(m_state->archiveLink(link)).succeeded()); // nothing served: 404
        const auto first = m_state->presentedError();
        QVERIFY(waitForTask(m_state->archiveLink(link)).succeeded());
        const auto second = m_state->presentedError();
        QVERIFY(first && second);
        QCOMPARE(first->message, second->message);
        QVERIFY(first->id != second->id);
        QCOMPARE(errorChanges.count(), 2);

        m_fixture->serveArticle(link);
        QVERIFY(waitForTask(m_state->archiveLink(link)).succeeded());
        QCOMPARE(m_state->presentedError(), std::nullopt);
        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "newer", "1", "older" }));
    }

    void deleteLink_data()
    {
        QTest::addColumn<QString>("kind");

        QTest::newRow("a copy") << "copy";
        QTest::newRow("a copy whose file is gone") << "file gone";
        QTest::newRow("a failure record") << "failure";
    }

    void deleteLink()
    {
        QFETCH(QString, kind);

        const ArchiveLink kept = m_fixture->seedRecord(QStringLiteral("kept"), 2);
        const ArchiveLink doomed = m_fixture->seedRecord(QStringLiteral("doomed"), 1, kind == QLatin1String("failure"));
        if (kind == QLatin1String("file gone"))
            QVERIFY(QFile::remove(doomed.dataURL.toLocalFile()));
        makeState();

        m_state->deleteLink(doomed);

        QCOMPARE(m_state->archiveLinks(), QList<ArchiveLink> { kept });
        QCOMPARE(stored(), QList<ArchiveLink> { kept });
        if (!doomed.downloadFailed) {
            QVERIFY(!QFileInfo::exists(doomed.dataURL.toLocalFile()));
            QVERIFY(!QFileInfo::exists(ArchiveFixture::imagesFolderOf(doomed)));
        }
    }

    void deleteLinkThatCannotBeDeleted()
    {
        const ArchiveLink record = m_fixture->seedRecord(QStringLiteral("1"), 1);
        const QString html = record.dataURL.toLocalFile();
        QVERIFY(QFile::remove(html));
        QVERIFY(QDir().mkpath(html + QStringLiteral("/inside")));
        makeState();
        QSignalSpy listChanges(m_state.get(), &ArchiveState::archiveLinksChanged);

        QVERIFY_THROWS_EXCEPTION(ArchiveStateError, m_state->deleteLink(record));

        QCOMPARE(listChanges.count(), 0);
        QCOMPARE(m_state->archiveLinks(), QList<ArchiveLink> { record });
        QCOMPARE(stored(), QList<ArchiveLink> { record });
    }

    void updateLinkInPlace()
    {
        const ArchiveLink first = m_fixture->seedRecord(QStringLiteral("1"), 2);
        const ArchiveLink second = m_fixture->seedRecord(QStringLiteral("2"), 1);
        makeState();

        ArchiveLink edited = second;
        edited.title = QStringLiteral("Edited");
        edited.dateAdded = ArchiveFixture::day(9); // would sort first, but an update does not sort
        QCOMPARE(waitForTask(m_state->updateLink(edited)).value, std::optional<bool>(true));
        QCOMPARE(m_state->archiveLinks(), (QList<ArchiveLink> { first, edited }));
        QCOMPARE(stored(), (QList<ArchiveLink> { first, edited }));

        ArchiveLink unknown = first;
        unknown.id = QStringLiteral("unknown");
        QVERIFY(waitForTask(m_state->updateLink(unknown)).succeeded());
        QCOMPARE(m_state->archiveLinks(), (QList<ArchiveLink> { first, edited }));
        QCOMPARE(stored(), (QList<ArchiveLink> { first, edited }));
    }

    // Updates are written on a worker thread, one after another: each shows in the list only once
    // the store holds it or a later one, and they show and end stored in the order asked for.
    void updatesAreListedOnceStoredInOrder()
    {
        const ArchiveLink copy = m_fixture->seedRecord(QStringLiteral("1"), 1);
        makeState();
        const auto number = [](const ArchiveLink &link) { return link.title.value_or(QString()).toInt(); };
        QList<int> listed;
        QList<int> storedWhenListed;
        connect(m_state.get(), &ArchiveState::archiveLinksChanged, this, [&] {
            listed.append(number(m_state->archiveLinks().constFirst()));
            storedWhenListed.append(number(stored().constFirst()));
        });

        constexpr int count = 20;
        std::vector<QCoro::Task<bool>> updates;
        QList<int> asked;
        for (int i = 1; i <= count; ++i) {
            ArchiveLink edited = copy;
            edited.title = QString::number(i);
            updates.push_back(m_state->updateLink(edited));
            asked.append(i);
        }
        for (QCoro::Task<bool> &update : updates)
            QCOMPARE(waitForTask(std::move(update)).value, std::optional<bool>(true));

        QCOMPARE(listed, asked);
        for (qsizetype i = 0; i < listed.size(); ++i)
            QVERIFY2(storedWhenListed.at(i) >= listed.at(i), qPrintable(QString::number(i)));
        QCOMPARE(number(stored().constFirst()), count);
        QCOMPARE(m_state->archiveLinks(), stored());
    }

    void updateOfACopyThatGoesMeanwhile_data()
    {
        QTest::addColumn<bool>("byClear"); // else deleted by the user
        QTest::newRow("cleared") << true;
        QTest::newRow("deleted") << false;
    }

    // A copy cleared or deleted while its update is being written does not come back.
    void updateOfACopyThatGoesMeanwhile()
    {
        QFETCH(bool, byClear);
        const ArchiveLink copy = m_fixture->seedRecord(QStringLiteral("1"), 1);
        makeState();

        ArchiveLink edited = copy;
        edited.title = QStringLiteral("Edited");
        QCoro::Task<bool> update = m_state->updateLink(edited);
        if (byClear)
            m_state->clearAllArchives();
        else
            m_state->deleteLink(copy);
        QVERIFY(waitForTask(std::move(update)).succeeded());
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isClearing(), 30'000);

        QCOMPARE(stored(), QList<ArchiveLink>());
        QCOMPARE(m_state->archiveLinks(), QList<ArchiveLink>());
        QVERIFY(!QFileInfo::exists(copy.dataURL.toLocalFile()));
    }

    // The state goes while an update is being written: the update is stored all the same.
    void updateOutlivesTheState()
    {
        const ArchiveLink copy = m_fixture->seedRecord(QStringLiteral("1"), 1);
        makeState();

        ArchiveLink edited = copy;
        edited.title = QStringLiteral("Edited");
        QCoro::Task<bool> update = m_state->updateLink(edited);
        m_state.reset();

        QCOMPARE(waitForTask(std::move(update)).value, std::optional<bool>(true));
        QCOMPARE(stored(), QList<ArchiveLink> { edited });
    }

    // New copies and failure records join the list where a reread of the store puts them: after
    // the records of the same date that were stored before them, and, after an edit moved a date
    // in place, with the whole list in order again.
    void newRecordsAreListedWhereARereadPutsThem()
    {
        m_fixture->seedRecord(QStringLiteral("a"), 3);
        m_fixture->seedRecord(QStringLiteral("b"), 2);
        m_fixture->seedRecord(QStringLiteral("c"), 2, true);
        const ArchiveLink d = m_fixture->seedRecord(QStringLiteral("d"), 1);
        makeState();
        QSignalSpy listChanges(m_state.get(), &ArchiveState::archiveLinksChanged);

        const Link n1 = ArchiveFixture::link(QStringLiteral("n1"), 2);
        m_fixture->serveArticle(n1);
        QVERIFY(waitForTask(m_state->archiveLink(n1)).succeeded());
        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "a", "b", "c", "n1", "d" }));
        QCOMPARE(m_state->archiveLinks(), reread());
        QCOMPARE(listChanges.count(), 1);

        ArchiveLink edited = d;
        edited.dateAdded = ArchiveFixture::day(2);
        QVERIFY(*waitForTask(m_state->updateLink(edited)).value);
        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "a", "b", "c", "n1", "d" }));

        QList<Link> unread;
        for (const char *id : { "a", "b", "c", "d", "n1" })
            unread.append(ArchiveFixture::link(QString::fromLatin1(id)));
        const Link n2 = ArchiveFixture::link(QStringLiteral("n2"), 2);
        const Link n3 = ArchiveFixture::link(QStringLiteral("n3"), 4); // not served: a failure record
        m_fixture->serveArticle(n2);
        unread << n2 << n3;
        QVERIFY(waitForTask(m_state->syncUnreadBookmarks(unread)).succeeded());
        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "n3", "a", "b", "c", "d", "n1", "n2" }));
        QCOMPARE(m_state->archiveLinks(), reread());

        m_fixture->serveArticle(n3);
        QVERIFY(waitForTask(m_state->retryAllFailed()).succeeded());
        QCOMPARE(m_state->failedCount(), 1);
        QCOMPARE(m_state->archiveLinks(), reread());
    }

    void refreshBringsInOtherProgramsCopies()
    {
        makeState();
        QVERIFY(m_state->archiveLinks().isEmpty());
        const ArchiveLink fromShareTool = m_fixture->seedRecord(QStringLiteral("1"), 1);
        m_state->refresh();
        QCOMPARE(m_state->archiveLinks(), QList<ArchiveLink> { fromShareTool });
    }

    // Both programs sync the same unread bookmarks at the same time, each with its own connection
    // to the store and neither seeing the other's copies in its list: every bookmark ends with one
    // copy, which both list, and no other copy's files are left.
    void twoProgramsSyncingAtOnceKeepOneCopyEach()
    {
        makeState();
        ArchiveState other(std::make_shared<GroupStore>(m_fixture->store->filePath()), m_fixture->archivesFolder,
            [this] { return m_endpoint; });
        QList<Link> unread;
        for (int day = 1; day <= 3; ++day) {
            unread.append(ArchiveFixture::link(QString::number(day), day));
            m_fixture->serveArticle(unread.last());
        }
        ScriptedResponse held = ScriptedResponse::holdUntilReleased();
        held.sticky = true;
        m_fixture->tolvex.script("POST", "/api/readable", held);

        QCoro::Task<> mine = m_state->syncUnreadBookmarks(unread);
        QCoro::Task<> theirs = other.syncUnreadBookmarks(unread);
        // Both download each bookmark at once.
        for (qsizetype i = 0; i < unread.size(); ++i) {
            QTRY_COMPARE(m_fixture->tolvex.heldCount("/api/readable"), 2);
            m_fixture->tolvex.releaseHeld();
        }
        QVERIFY(waitForTask(std::move(mine)).succeeded());
        QVERIFY(waitForTask(std::move(theirs)).succeeded());

        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "3", "2", "1" }));
        QCOMPARE(other.archiveLinks(), m_state->archiveLinks());
        QCOMPARE(stored().size(), unread.size());
        QCOMPARE(m_state->downloadedCount(), unread.size());
        QStringList files;
        for (const ArchiveLink &copy : m_state->archiveLinks()) {
            QVERIFY(QFileInfo::exists(copy.dataURL.toLocalFile()));
            files.append(copy.dataURL.fileName());
        }
        files.sort();
        QCOMPARE(
            QDir(m_fixture->archivesFolder).entryList({ QStringLiteral("*.html") }, QDir::Files, QDir::Name), files);
    }

    // A copy the user asks for replaces the bookmark's stored copy, also one whose document is gone;
    // a pass leaves a copy with its document alone and downloads nothing, but downloads the
    // bookmark again when the copy's document is gone. What gives way leaves no files.
    void aNewCopyReplacesTheStoredOneByTheRule_data()
    {
        QTest::addColumn<bool>("askedByUser"); // else a synchronisation pass
        QTest::addColumn<bool>("documentThere"); // of the stored copy
        QTest::addColumn<bool>("replaced");

        QTest::newRow("the user's download, over a copy") << true << true << true;
        QTest::newRow("the user's download, over a copy without its document") << true << false << true;
        QTest::newRow("a pass, beside a copy") << false << true << false;
        QTest::newRow("a pass, over a copy without its document") << false << false << true;
    }

    void aNewCopyReplacesTheStoredOneByTheRule()
    {
        QFETCH(bool, askedByUser);
        QFETCH(bool, documentThere);
        QFETCH(bool, replaced);
        const ArchiveLink storedCopy = m_fixture->seedRecord(QStringLiteral("A"), 1);
        if (!documentThere)
            QVERIFY(QFile::remove(storedCopy.dataURL.toLocalFile()));
        makeState();
        const Link link = ArchiveFixture::link(QStringLiteral("A"));
        m_fixture->serveArticle(link);

        if (askedByUser)
            QVERIFY(waitForTask(m_state->archiveLink(link)).succeeded());
        else
            QVERIFY(waitForTask(m_state->syncUnreadBookmarks({ link })).succeeded());

        QCOMPARE(readableRequestsFor(link), replaced ? 1 : 0);
        QCOMPARE(m_state->presentedError(), std::nullopt);
        const QList<ArchiveLink> listed = m_state->archiveLinks();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().id != storedCopy.id, replaced);
        QCOMPARE(stored(), listed);
        QCOMPARE(QFileInfo::exists(listed.first().dataURL.toLocalFile()), documentThere || replaced);
        if (replaced) {
            QTRY_VERIFY(!QFileInfo::exists(storedCopy.dataURL.toLocalFile()));
            QTRY_VERIFY(!QFileInfo::exists(ArchiveFixture::imagesFolderOf(storedCopy)));
        }
        expectIdle();
    }

    // A copy whose document is gone (removed, or a data folder restored elsewhere without its
    // files) is downloaded again by the next pass, and what that stores takes its place, a failure
    // record when the download fails; a copy whose folder moved with its files stays as it is. A
    // link to a file outside the archive folder, or a folder, in the document's place is no
    // document either, as the viewer refuses to open it; a link to a file inside the folder is.
    void passDownloadsAgainWhatLostItsDocument_data()
    {
        QTest::addColumn<QString>("document"); // of the stored copy of the unread bookmark
        QTest::addColumn<bool>("served"); // tolvex has the article
        QTest::addColumn<bool>("downloaded");

        QTest::newRow("removed") << "removed" << true << true;
        QTest::newRow("removed, and the download fails") << "removed" << false << true;
        QTest::newRow("folder moved without its files") << "moved away" << true << true;
        QTest::newRow("folder moved with its files") << "moved along" << true << false;
        QTest::newRow("a link to a file outside") << "linked outside" << true << true;
        QTest::newRow("a link to a file inside") << "linked inside" << true << false;
        QTest::newRow("a folder in its place") << "folder" << true << true;
    }

    void passDownloadsAgainWhatLostItsDocument()
    {
        QFETCH(QString, document);
        QFETCH(bool, served);
        QFETCH(bool, downloaded);
        const ArchiveLink seeded = m_fixture->seedRecord(QStringLiteral("A"), 1);
        const QString html = seeded.dataURL.toLocalFile();
        ArchiveLink record = seeded;
        // What a link in the document's place points to.
        const QString outside = m_fixture->dir.filePath(QStringLiteral("outside.html"));
        const QString inside = QDir(m_fixture->archivesFolder).filePath(QStringLiteral("kept.html"));
        if (document == QLatin1String("removed")) {
            QVERIFY(QFile::remove(html));
        } else if (document == QLatin1String("linked outside") || document == QLatin1String("linked inside")) {
            const QString target = document == QLatin1String("linked outside") ? outside : inside;
            QVERIFY(QFile::rename(html, target));
            QVERIFY(QFile::link(target, html));
        } else if (document == QLatin1String("folder")) {
            QVERIFY(QFile::remove(html));
            QVERIFY(QDir().mkpath(html));
        } else {
            // As a store restored from another home holds it.
            record.dataURL = QUrl::fromLocalFile(
                QStringLiteral("/home/before/.local/share/orvel/Archives/") + QFileInfo(html).fileName());
            record.content = QStringLiteral("<p>seeded</p>");
            QVERIFY(m_fixture->store->replaceFirst(ArchiveService::archiveLinksKey, record.id, record.toJson(),
                ArchiveService::recordOutline(record.toJson())));
            record.content.reset();
            if (document == QLatin1String("moved away"))
                QVERIFY(QFile::remove(html));
        }
        makeState();
        const Link link = ArchiveFixture::link(QStringLiteral("A"));
        if (served)
            m_fixture->serveArticle(link);

        const orvel::test::LogCapture capture("orvel.sync", QStringLiteral("orvel.sync=true"));
        QVERIFY(waitForTask(m_state->syncUnreadBookmarks({ link })).succeeded());

        QCOMPARE(readableRequestsFor(link), downloaded ? 1 : 0);
        QCOMPARE(capture.lines().value(0),
            QStringLiteral("pass 1 started: 1 unread, %1 to download (%1 whose document is gone), copies of read "
                           "bookmarks removed: 0")
                .arg(downloaded ? 1 : 0));
        const QList<ArchiveLink> listed = m_state->archiveLinks();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(stored(), listed);
        if (!downloaded) {
            QCOMPARE(listed.first(), record);
        } else {
            QVERIFY(listed.first().id != record.id);
            QCOMPARE(listed.first().downloadFailed, !served);
            QCOMPARE(ArchiveService::hasDocument(listed.first(), m_fixture->archivesFolder), served);
            QTRY_VERIFY(!QFileInfo::exists(ArchiveFixture::imagesFolderOf(seeded)));
        }
        // The file a link pointed to is not the archive's to remove.
        if (document == QLatin1String("linked outside"))
            QVERIFY(QFileInfo::exists(outside));
        const QList<QStringList> announced = downloaded ? QList<QStringList> { { "A" }, {} } : QList<QStringList>();
        QCOMPARE(m_pending, announced);
        expectIdle();
    }

    // The copies go on a worker thread: the list keeps them until their records are gone from the
    // store, and then loses them (here in one change, as two records go in one step). Here the
    // other program holds the store while it stores a copy of its own: the clear waits for it
    // without holding up this thread, and the other program's copy, which was never listed here,
    // stays.
    void clearAllArchives()
    {
        const ArchiveLink copy = m_fixture->seedRecord(QStringLiteral("1"), 1);
        m_fixture->seedRecord(QStringLiteral("2"), 2, true);
        makeState();
        QSignalSpy listChanges(m_state.get(), &ArchiveState::archiveLinksChanged);
        QSignalSpy clearing(m_state.get(), &ArchiveState::isClearingChanged);

        QSemaphore storing;
        QSemaphore release;
        std::thread otherProgram([&] {
            GroupStore store(m_fixture->store->filePath());
            store.transaction([&] {
                store.append(
                    ArchiveService::archiveLinksKey, QJsonObject { { "id", "shared" } }, QStringLiteral("shared"));
                storing.release();
                release.acquire();
            });
        });
        const auto finish = qScopeGuard([&] {
            release.release();
            otherProgram.join();
        });
        storing.acquire();

        m_state->clearAllArchives();
        QVERIFY(m_state->isClearing());
        QCOMPARE(m_state->archiveLinks().size(), 2);
        QVERIFY(QFileInfo::exists(copy.dataURL.toLocalFile()));
        release.release();

        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isClearing(), 30'000);
        QCOMPARE(clearing.size(), 2);
        QCOMPARE(listChanges.size(), 1);
        QVERIFY(m_state->archiveLinks().isEmpty());
        QCOMPARE(m_fixture->store->read(ArchiveService::archiveLinksKey).size(), 1);
        QVERIFY(!QFileInfo::exists(copy.dataURL.toLocalFile()));
        QVERIFY(!QFileInfo::exists(ArchiveFixture::imagesFolderOf(copy)));
        QCOMPARE(m_state->presentedError(), std::nullopt);
        expectIdle();
    }

    // A clear drops copies from the list as their records go, before their files go, and not only
    // once the whole clear has ended: while the clear is held up right after the first document
    // went, no listed copy is without its file.
    void clearDropsCopiesAsTheyGo()
    {
        const ArchiveLink first = m_fixture->seedRecord(QStringLiteral("1"), 1);
        const ArchiveLink second = m_fixture->seedRecord(QStringLiteral("2"), 2);
        makeState();
        QStringList listedWithoutFile;
        connect(m_state.get(), &ArchiveState::archiveLinksChanged, this, [&] {
            for (const ArchiveLink &copy : m_state->archiveLinks()) {
                if (!QFileInfo::exists(copy.dataURL.toLocalFile()))
                    listedWithoutFile.append(*copy.originalLinkId);
            }
        });

        std::atomic_int documentsRemoved = 0;
        QSemaphore resume;
        afterDocumentRemoved = [&] {
            if (documentsRemoved++ == 0)
                resume.tryAcquire(1, 60'000);
        };
        // Not a QTRY: after a failed check it would not wait, and the hook would outlive its
        // captures.
        const auto finish = qScopeGuard([&] {
            resume.release();
            [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return !m_state->isClearing(); }, 30'000);
            afterDocumentRemoved = nullptr;
        });

        m_state->clearAllArchives();
        QTRY_COMPARE(documentsRemoved.load(), 1);
        QTRY_COMPARE(m_state->archiveLinks(), QList<ArchiveLink>());
        QVERIFY(m_state->isClearing());
        QCOMPARE(listedWithoutFile, QStringList());
        resume.release();

        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isClearing(), 30'000);
        QCOMPARE(stored(), QList<ArchiveLink>());
        for (const ArchiveLink &copy : { first, second })
            QVERIFY(!QFileInfo::exists(copy.dataURL.toLocalFile()));
        QCOMPARE(m_state->presentedError(), std::nullopt);
    }

    void clearFailureIsPresented_data()
    {
        QTest::addColumn<bool>("readOnlyFolder"); // else the copy's HTML file is a folder with content
        QTest::newRow("read-only folder") << true;
        QTest::newRow("document that cannot be removed") << false;
    }

    // Copies that cannot be removed stay listed and stored with their files, and the user is told;
    // the failure record, which has no file, goes.
    void clearFailureIsPresented()
    {
        QFETCH(bool, readOnlyFolder);
        if (readOnlyFolder && ::geteuid() == 0)
            QSKIP("running as root: a read-only folder does not stop root");
        const ArchiveLink first = m_fixture->seedRecord(QStringLiteral("1"), 1);
        const ArchiveLink second = m_fixture->seedRecord(QStringLiteral("2"), 2);
        m_fixture->seedRecord(QStringLiteral("3"), 3, true);
        const QString folder = m_fixture->archivesFolder;
        const auto permissions = QFile::permissions(folder);
        const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, permissions); });
        if (readOnlyFolder) {
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            for (const ArchiveLink &copy : { first, second }) {
                const QString html = copy.dataURL.toLocalFile();
                QVERIFY(QFile::remove(html));
                QVERIFY(QDir().mkpath(html + QStringLiteral("/inside")));
            }
        }
        makeState();

        m_state->clearAllArchives();
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isClearing(), 30'000);

        QCOMPARE(m_state->archiveLinks(), (QList<ArchiveLink> { second, first }));
        QCOMPARE(stored(), (QList<ArchiveLink> { first, second }));
        for (const ArchiveLink &copy : { first, second }) {
            QVERIFY(QFileInfo::exists(copy.dataURL.toLocalFile()));
            QVERIFY(QFileInfo::exists(ArchiveFixture::imagesFolderOf(copy)));
        }
        const std::optional<ArchiveState::ArchiveError> error = m_state->presentedError();
        QVERIFY(error);
        QCOMPARE(error->title, QStringLiteral("Offline Copies Not Deleted"));
        QVERIFY2(error->message.startsWith(QStringLiteral("2 offline copies could not be deleted: ")),
            qPrintable(error->message));
    }

    // A pass asked for while copies are being cleared waits for the clear: it then downloads the
    // bookmarks whose copies the clear removed, rather than counting them as present.
    void syncDuringClearWaitsForIt()
    {
        const ArchiveLink a = m_fixture->seedRecord(QStringLiteral("A"), 1);
        makeState();
        const QList<Link> unread { ArchiveFixture::link(QStringLiteral("A")),
            ArchiveFixture::link(QStringLiteral("B")) };
        for (const Link &link : unread)
            m_fixture->serveArticle(link);

        m_state->clearAllArchives();
        QVERIFY(waitForTask(m_state->syncUnreadBookmarks(unread), std::chrono::seconds(60)).succeeded());

        QVERIFY(!m_state->isClearing());
        QCOMPARE(readableRequestsFor(unread.at(0)), 1);
        QCOMPARE(readableRequestsFor(unread.at(1)), 1);
        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "A", "B" }));
        QVERIFY(m_state->archiveLinks().at(0).id != a.id);
        QCOMPARE(stored().size(), 2);
        QVERIFY(!QFileInfo::exists(a.dataURL.toLocalFile()));
        expectIdle();
    }

    void markAsReadQueue()
    {
        makeState();
        m_state->queuePendingMarkAsRead(QStringLiteral("1"));
        m_state->queuePendingMarkAsRead(QStringLiteral("2"));
        m_state->queuePendingMarkAsRead(QStringLiteral("1"));
        QCOMPARE(m_state->pendingMarkAsReadIds(), (QStringList { "1", "2" }));
        m_state->removePendingMarkAsRead(QStringLiteral("1"));
        QCOMPARE(m_state->dequeuePendingMarkAsReadIds(), QStringList { "2" });
        QCOMPARE(m_state->dequeuePendingMarkAsReadIds(), QStringList());
    }

    // A mark-as-read that cannot be queued in the store just now (the other program holds it)
    // stays queued, and is stored once the store is free, in the order the queue was changed.
    void markAsReadQueuedWhileTheStoreIsHeldStaysQueued()
    {
        ArchiveState state(std::make_shared<GroupStore>(m_fixture->store->filePath(), std::chrono::milliseconds(100)),
            m_fixture->archivesFolder, [] { return std::optional<QString>(); });
        const ArchiveService service(m_fixture->store, m_fixture->archivesFolder);
        state.queuePendingMarkAsRead(QStringLiteral("1"));
        m_fixture->store->transaction([&] {
            state.queuePendingMarkAsRead(QStringLiteral("2"));
            state.queuePendingMarkAsRead(QStringLiteral("3"));
            state.queuePendingMarkAsRead(QStringLiteral("2"));
            QCOMPARE(state.pendingMarkAsReadIds(), (QStringList { "1", "2", "3" }));
        });
        QCOMPARE(state.pendingMarkAsReadIds(), (QStringList { "1", "2", "3" }));

        // "2" reached the server meanwhile.
        state.removePendingMarkAsRead(QStringLiteral("2"));
        state.queuePendingMarkAsRead(QStringLiteral("4"));
        QCOMPARE(state.pendingMarkAsReadIds(), (QStringList { "1", "3", "4" }));
        QTRY_COMPARE(service.pendingMarkAsReadIds(), (QStringList { "1", "3", "4" }));
        QCOMPARE(state.pendingMarkAsReadIds(), (QStringList { "1", "3", "4" }));
        QCOMPARE(state.dequeuePendingMarkAsReadIds(), (QStringList { "1", "3", "4" }));
        QCOMPARE(state.pendingMarkAsReadIds(), QStringList());
        QTRY_COMPARE(service.pendingMarkAsReadIds(), QStringList());
    }

    void markAsReadWaitingForTheStore_data()
    {
        QTest::addColumn<bool>("stateGoesFirst"); // as at quit, before the store is free again
        QTest::newRow("state stays") << false;
        QTest::newRow("state goes while the store is held") << true;
    }

    // Marks made while the other program holds the store do not wait for it on this thread: the
    // other program, which lets go only once this thread has gone on, is not kept waiting. They
    // are stored as soon as the store is free, also when the state has gone by then (the
    // application quitting), so that after a restart the bookmarks are still marked read.
    void markAsReadWaitingForTheStore()
    {
        QFETCH(bool, stateGoesFirst);
        const QString storePath = m_fixture->store->filePath();
        // As the application's store: it waits for the other program, far longer than this test
        // lets the other program wait for this thread.
        auto state = std::make_unique<ArchiveState>(std::make_shared<GroupStore>(storePath, std::chrono::seconds(120)),
            m_fixture->archivesFolder, [] { return std::optional<QString>(); });
        const ArchiveService service(m_fixture->store, m_fixture->archivesFolder);
        state->queuePendingMarkAsRead(QStringLiteral("0"));
        QTRY_COMPARE(service.pendingMarkAsReadIds(), QStringList { "0" });

        orvel::test::HeldStore otherProgram(storePath);

        state->queuePendingMarkAsRead(QStringLiteral("1"));
        state->removePendingMarkAsRead(QStringLiteral("0"));
        state->queuePendingMarkAsRead(QStringLiteral("2"));
        QCOMPARE(state->pendingMarkAsReadIds(), (QStringList { "1", "2" }));
        if (stateGoesFirst)
            state.reset();
        QVERIFY2(otherProgram.letGo(), "this thread waited for the store");

        QTRY_COMPARE_WITH_TIMEOUT(service.pendingMarkAsReadIds(), (QStringList { "1", "2" }), 30'000);
        if (state)
            QCOMPARE(state->pendingMarkAsReadIds(), (QStringList { "1", "2" }));
    }

    void removalInBackgroundWaitingForTheStore_data()
    {
        QTest::addColumn<bool>("byPass"); // else asked for directly, as a read mark does
        QTest::addColumn<bool>("stateGoesFirst"); // as at quit, before the store is free again
        QTest::newRow("read mark") << false << false;
        QTest::newRow("pass") << true << false;
        QTest::newRow("read mark, state goes while the store is held") << false << true;
    }

    // A copy that the program gives up by itself is removed without this thread waiting while the
    // other program holds the store: it stays listed, with its document, until its record is gone,
    // and then goes with its files, also when the state has gone by then.
    void removalInBackgroundWaitingForTheStore()
    {
        QFETCH(bool, byPass);
        QFETCH(bool, stateGoesFirst);
        const ArchiveLink kept = m_fixture->seedRecord(QStringLiteral("kept"), 2);
        const ArchiveLink read = m_fixture->seedRecord(QStringLiteral("read"), 1);
        const QString storePath = m_fixture->store->filePath();
        // As the application's store: it waits for the other program far longer than the other
        // program waits for this thread.
        auto state = std::make_unique<ArchiveState>(std::make_shared<GroupStore>(storePath, std::chrono::seconds(120)),
            m_fixture->archivesFolder, [] { return std::optional<QString>(); });
        QCOMPARE(state->archiveLinks(), (QList<ArchiveLink> { kept, read }));

        orvel::test::HeldStore otherProgram(storePath);
        if (byPass) {
            const QList<Link> unread { ArchiveFixture::link(QStringLiteral("kept")) };
            QVERIFY(waitForTask(state->syncUnreadBookmarks(unread)).succeeded());
            QVERIFY(!state->isSyncing());
        } else {
            state->removeLinkInBackground(read);
        }
        QCOMPARE(state->archiveLinks(), (QList<ArchiveLink> { kept, read }));
        QVERIFY(QFileInfo::exists(read.dataURL.toLocalFile()));
        if (stateGoesFirst)
            state.reset();
        QVERIFY2(otherProgram.letGo(), "this thread waited for the store");

        if (state)
            QTRY_COMPARE_WITH_TIMEOUT(state->archiveLinks(), QList<ArchiveLink> { kept }, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(stored(), QList<ArchiveLink> { kept }, 30'000);
        QTRY_VERIFY(!QFileInfo::exists(read.dataURL.toLocalFile()));
        QTRY_VERIFY(!QFileInfo::exists(ArchiveFixture::imagesFolderOf(read)));
        QVERIFY(QFileInfo::exists(kept.dataURL.toLocalFile()));
    }

    // A copy whose removal fails stays listed and stored, the reason is logged, and the next pass
    // is not held up by it.
    void removalInBackgroundThatFails()
    {
        const ArchiveLink record = m_fixture->seedRecord(QStringLiteral("1"), 1);
        const QString html = record.dataURL.toLocalFile();
        QVERIFY(QFile::remove(html));
        QVERIFY(QDir().mkpath(html + QStringLiteral("/inside")));
        makeState();
        QSignalSpy listChanges(m_state.get(), &ArchiveState::archiveLinksChanged);
        const orvel::test::LogCapture capture("orvel.archive", QStringLiteral("orvel.archive=true"));

        m_state->removeLinkInBackground(record);
        QTRY_VERIFY_WITH_TIMEOUT(
            capture.lines().filter(record.id).join(u'\n').contains(QStringLiteral("could not be deleted")), 30'000);

        QCOMPARE(listChanges.count(), 0);
        QCOMPARE(m_state->archiveLinks(), QList<ArchiveLink> { record });
        QCOMPARE(stored(), QList<ArchiveLink> { record });
        QVERIFY(waitForTask(m_state->syncUnreadBookmarks({ ArchiveFixture::link(QStringLiteral("1")) })).succeeded());
        QVERIFY(!m_state->isSyncing());
    }

    // A bookmark marked read and at once unread again: the pass that follows waits for the removal
    // of its copy, and downloads it again rather than counting the copy about to go as present.
    // The new copy stays, with its document; the old one is gone with its files.
    void passAfterARemovalDownloadsAgain()
    {
        const Link link = ArchiveFixture::link(QStringLiteral("1"));
        const ArchiveLink old = m_fixture->seedRecord(QStringLiteral("1"), 1);
        m_fixture->serveArticle(link);
        makeState();

        // The other program keeps the removal waiting until the pass has gone as far as it can
        // without it: past every check that it makes off this thread. The start's own work off
        // this thread is done first, as it opens the store too.
        QThreadPool::globalInstance()->waitForDone();
        orvel::test::HeldStore otherProgram(m_fixture->store->filePath());
        m_state->removeLinkInBackground(old);
        QCoro::Task<> pass = m_state->syncUnreadBookmarks({ link });
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(otherProgram.letGo());
        QVERIFY(waitForTask(std::move(pass)).succeeded());

        QCOMPARE(originalIds(m_state->archiveLinks()), QStringList { "1" });
        const ArchiveLink copy = m_state->archiveLinks().constFirst();
        QVERIFY(copy.id != old.id);
        QVERIFY(!copy.downloadFailed);
        QVERIFY(ArchiveService::hasDocument(copy, m_fixture->archivesFolder));
        QCOMPARE(stored(), m_state->archiveLinks());
        QCOMPARE(readableRequestsFor(link), 1);
        QVERIFY(!QFileInfo::exists(old.dataURL.toLocalFile()));
    }

    void removalInBackgroundBesideAClear_data()
    {
        QTest::addColumn<bool>("clearFirst");
        QTest::newRow("during a clear") << true;
        QTest::newRow("before a clear") << false;
    }

    // A copy removed by itself while a clear removes it too: each copy goes once, with its files,
    // and nobody is told of a failure.
    void removalInBackgroundBesideAClear()
    {
        QFETCH(bool, clearFirst);
        QList<ArchiveLink> copies;
        for (int day = 1; day <= 3; ++day)
            copies.prepend(m_fixture->seedRecord(QString::number(day), day));
        makeState();
        QCOMPARE(m_state->archiveLinks(), copies);

        if (clearFirst) {
            m_state->clearAllArchives();
            m_state->removeLinkInBackground(copies.at(1));
        } else {
            m_state->removeLinkInBackground(copies.at(1));
            m_state->clearAllArchives();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isClearing(), 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(m_state->archiveLinks(), QList<ArchiveLink>(), 30'000);

        QCOMPARE(stored(), QList<ArchiveLink>());
        QCOMPARE(m_state->presentedError(), std::nullopt);
        for (const ArchiveLink &copy : std::as_const(copies))
            QTRY_VERIFY(!QFileInfo::exists(copy.dataURL.toLocalFile()));
    }

    // Whatever a pass announces, each of its bookmarks is still pending or already listed (as a
    // copy or a failure record): the unread list never shows one with neither.
    void passBookmarksArePendingOrListedAtEveryAnnouncement()
    {
        makeState();
        const QList<Link> unread { ArchiveFixture::link(QStringLiteral("A")), ArchiveFixture::link(QStringLiteral("B")),
            ArchiveFixture::link(QStringLiteral("C")) };
        m_fixture->serveArticle(unread.at(0));
        m_fixture->serveArticle(unread.at(2)); // B fails
        QStringList neither;
        const auto check = [&] {
            if (m_state->pendingDownloadIds().isEmpty())
                return;
            const QStringList listed = originalIds(m_state->archiveLinks());
            for (const Link &link : unread) {
                if (!m_state->pendingDownloadIds().contains(link.id) && !listed.contains(link.id))
                    neither.append(link.id);
            }
        };
        connect(m_state.get(), &ArchiveState::pendingDownloadIdsChanged, this, check);
        connect(m_state.get(), &ArchiveState::archiveLinksChanged, this, check);

        QVERIFY(waitForTask(m_state->syncUnreadBookmarks(unread)).succeeded());

        QCOMPARE(neither, QStringList());
        QCOMPARE(m_pending, (QList<QStringList> { { "A", "B", "C" }, { "B", "C" }, { "C" }, {} }));
        QCOMPARE(m_state->downloadedCount(), 2);
        QCOMPARE(m_state->failedCount(), 1);
    }

    // A pass says, when asked, what it found and how it ended: here the copy of read bookmark D
    // goes, A and B are downloaded and B fails.
    void syncPassLogsItsOutcome()
    {
        m_fixture->seedRecord(QStringLiteral("D"), 1);
        makeState();
        const QList<Link> unread { ArchiveFixture::link(QStringLiteral("A")),
            ArchiveFixture::link(QStringLiteral("B")) };
        m_fixture->serveArticle(unread.at(0));

        const orvel::test::LogCapture capture("orvel.sync", QStringLiteral("orvel.sync=true"));
        QVERIFY(waitForTask(m_state->syncUnreadBookmarks(unread)).succeeded());

        QCOMPARE(capture.lines(),
            (QStringList {
                "pass 1 started: 2 unread, 2 to download (0 whose document is gone), copies of read bookmarks "
                "removed: 1",
                "pass 1 finished: 1 stored, 1 failed" }));
    }

    // Unread A has a copy, B a failure record, C neither: only C is downloaded. D's copy is of a
    // bookmark no longer unread, E's copy waits to be marked read, and F's record names no
    // bookmark.
    // Copies that an earlier version stored without outlines are converted on a worker thread:
    // the state is made at once with an empty list, which fills when the conversion has ended. A
    // pass started meanwhile waits for it, so that it downloads no copy that is stored already;
    // a clear asked for meanwhile removes the copies once they are listed.
    void earlierCopiesAreConvertedInTheBackground_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("sync meanwhile") << false;
        QTest::newRow("clear meanwhile") << true;
    }

    void earlierCopiesAreConvertedInTheBackground()
    {
        QFETCH(bool, clear);
        QList<ArchiveLink> earlier;
        for (const QString &id : { QStringLiteral("A"), QStringLiteral("B") }) {
            ArchiveLink record = m_fixture->seedRecord(id, 1);
            earlier.append(record);
            record.content = QStringLiteral("<p>seeded</p>");
            QVERIFY(m_fixture->store->replaceFirst(ArchiveService::archiveLinksKey, record.id, record.toJson()));
        }
        QVERIFY(m_fixture->store->hasRowsWithoutOutline(ArchiveService::archiveLinksKey));

        makeState();
        QSignalSpy converted(m_state.get(), &ArchiveState::converted);
        QVERIFY(m_state->archiveLinks().isEmpty());

        if (clear) {
            m_state->clearAllArchives();
            QVERIFY(converted.wait(30'000));
            QTRY_VERIFY_WITH_TIMEOUT(!m_state->isClearing(), 30'000);
            QVERIFY(m_state->archiveLinks().isEmpty());
            QVERIFY(stored().isEmpty());
            QVERIFY(!QFileInfo::exists(earlier.at(0).dataURL.toLocalFile()));
            return;
        }
        const QList<Link> unread { ArchiveFixture::link(QStringLiteral("A")), ArchiveFixture::link(QStringLiteral("B")),
            ArchiveFixture::link(QStringLiteral("C"), 2) };
        for (const Link &link : unread)
            m_fixture->serveArticle(link);
        QVERIFY(waitForTask(m_state->syncUnreadBookmarks(unread)).succeeded());

        QCOMPARE(converted.size(), 1);
        QCOMPARE(m_fixture->tolvex.requestsTo("/api/readable").size(), 1);
        QCOMPARE(readableRequestsFor(unread.at(2)), 1);
        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "C", "A", "B" }));
        QCOMPARE(m_state->archiveLinks().mid(1), earlier);
        QVERIFY(!m_fixture->store->hasRowsWithoutOutline(ArchiveService::archiveLinksKey));
        expectIdle();
    }

    // A pass handed the look at the documents that was made while the bookmarks were fetched goes
    // from its start to its first download at once, with no turn of the event loop between them;
    // copies listed after that look (here one whose document is gone) are looked at by the pass.
    void passTakesTheDocumentCheckMadeAhead_data()
    {
        QTest::addColumn<bool>("listedSince");
        QTest::newRow("every copy looked at ahead") << false;
        QTest::newRow("a copy listed since") << true;
    }

    void passTakesTheDocumentCheckMadeAhead()
    {
        QFETCH(bool, listedSince);
        m_fixture->seedRecord(QStringLiteral("A"), 1);
        QVERIFY(QFile::remove(m_fixture->seedRecord(QStringLiteral("B"), 2).dataURL.toLocalFile()));
        makeState();
        QFuture<ArchiveState::DocumentCheck> check = m_state->checkDocuments();
        check.waitForFinished();
        if (listedSince) {
            QVERIFY(QFile::remove(m_fixture->seedRecord(QStringLiteral("C"), 3).dataURL.toLocalFile()));
            m_state->refresh();
            QCOMPARE(m_state->archiveLinks().size(), 3);
        }
        const QStringList toDownload = listedSince ? QStringList { "B", "C", "D" } : QStringList { "B", "D" };
        QList<Link> unread { ArchiveFixture::link(QStringLiteral("A")) };
        for (const QString &id : toDownload) {
            unread.append(ArchiveFixture::link(id));
            m_fixture->serveArticle(unread.constLast());
        }

        auto pass = m_state->syncUnreadBookmarks(unread, check);
        if (!listedSince) {
            QCOMPARE(m_state->syncProgress(), QStringLiteral("Downloading 1 of 2..."));
            QCOMPARE(sorted(m_state->pendingDownloadIds()), toDownload);
        }
        QVERIFY(waitForTask(std::move(pass)).succeeded());

        for (const Link &link : std::as_const(unread))
            QCOMPARE(readableRequestsFor(link), int(toDownload.contains(link.id)));
        QCOMPARE(m_state->downloadedCount(), listedSince ? 4 : 3);
        expectIdle();
    }

    void syncDownloadsOnlyWhatIsMissing()
    {
        const ArchiveLink a = m_fixture->seedRecord(QStringLiteral("A"), 1);
        const ArchiveLink b = m_fixture->seedRecord(QStringLiteral("B"), 1, true);
        const ArchiveLink d = m_fixture->seedRecord(QStringLiteral("D"), 1);
        const ArchiveLink e = m_fixture->seedRecord(QStringLiteral("E"), 1);
        const ArchiveLink f = m_fixture->seedRecord(QString(), 1);
        makeState();
        m_state->queuePendingMarkAsRead(QStringLiteral("E"));
        const QList<Link> unread { ArchiveFixture::link(QStringLiteral("A")), ArchiveFixture::link(QStringLiteral("B")),
            ArchiveFixture::link(QStringLiteral("C"), 2), ArchiveFixture::link(QStringLiteral("E")) };
        for (const Link &link : unread)
            m_fixture->serveArticle(link);

        QVERIFY(waitForTask(m_state->syncUnreadBookmarks(unread)).succeeded());

        QCOMPARE(m_fixture->tolvex.requestsTo("/api/readable").size(), 1);
        QCOMPARE(readableRequestsFor(unread.at(2)), 1);
        QCOMPARE(m_progress, (QStringList { "Downloading 1 of 1...", "" }));
        QCOMPARE(m_pending, (QList<QStringList> { { "C" }, {} }));
        QTRY_COMPARE(originalIds(m_state->archiveLinks()), (QStringList { "C", "A", "B", "-" }));
        QCOMPARE(m_state->archiveLinks().mid(1), (QList<ArchiveLink> { a, b, f }));
        QTRY_VERIFY(!QFileInfo::exists(d.dataURL.toLocalFile()));
        QTRY_VERIFY(!QFileInfo::exists(e.dataURL.toLocalFile()));
        QCOMPARE(m_state->pendingMarkAsReadIds(), QStringList { "E" });
        expectIdle();
    }

    void syncWithNothingUnreadRemovesEveryBookmarksCopy()
    {
        m_fixture->seedRecord(QStringLiteral("A"), 1);
        m_fixture->seedRecord(QStringLiteral("B"), 1, true);
        const ArchiveLink unnamed = m_fixture->seedRecord(QString(), 1);
        makeState();

        QVERIFY(waitForTask(m_state->syncUnreadBookmarks({})).succeeded());

        QTRY_COMPARE(m_state->archiveLinks(), QList<ArchiveLink> { unnamed });
        QVERIFY(m_fixture->tolvex.requests().isEmpty());
        QVERIFY(m_progress.isEmpty());
        expectIdle();
    }

    void failureInTheMiddleOfAPass()
    {
        makeState();
        const QList<Link> unread { ArchiveFixture::link(QStringLiteral("1"), 3),
            ArchiveFixture::link(QStringLiteral("2"), 2), ArchiveFixture::link(QStringLiteral("3"), 1) };
        m_fixture->serveArticle(unread.at(0));
        m_fixture->serveArticle(unread.at(2)); // the second one gets a 404
        QSignalSpy syncing(m_state.get(), &ArchiveState::isSyncingChanged);

        QVERIFY(waitForTask(m_state->syncUnreadBookmarks(unread)).succeeded());

        QCOMPARE(m_progress,
            (QStringList { "Downloading 1 of 3...", "Downloading 2 of 3...", "Downloading 3 of 3...", "" }));
        QCOMPARE(m_pending, (QList<QStringList> { { "1", "2", "3" }, { "2", "3" }, { "3" }, {} }));
        QCOMPARE(syncing.count(), 2);
        const QList<ArchiveLink> links = m_state->archiveLinks();
        QCOMPARE(originalIds(links), (QStringList { "1", "2", "3" }));
        QCOMPARE(links.at(0).downloadFailed, false);
        QCOMPARE(links.at(1).downloadFailed, true);
        QCOMPARE(links.at(1).dateAdded, unread.at(1).created);
        QCOMPARE(links.at(2).downloadFailed, false);
        expectIdle();

        // The failure record counts as present: a second pass downloads nothing.
        m_fixture->tolvex.clearRequests();
        QVERIFY(waitForTask(m_state->syncUnreadBookmarks(unread)).succeeded());
        QVERIFY(m_fixture->tolvex.requests().isEmpty());
    }

    void syncWithoutEndpointRecordsEveryBookmarkAsFailed()
    {
        makeState();
        m_endpoint.reset();
        QVERIFY(waitForTask(m_state->syncUnreadBookmarks({ ArchiveFixture::link(QStringLiteral("1")),
                                ArchiveFixture::link(QStringLiteral("2")) }))
                    .succeeded());
        QCOMPARE(m_state->failedCount(), 2);
        QCOMPARE(m_state->downloadedCount(), 0);
    }

    // The first failure record names no bookmark: it is skipped but counted, and stays.
    void retryAllFailed_data()
    {
        QTest::addColumn<bool>("succeedsNow");

        QTest::newRow("succeeds now") << true;
        QTest::newRow("fails again") << false;
    }

    void retryAllFailed()
    {
        QFETCH(bool, succeedsNow);

        const ArchiveLink unnamed = m_fixture->seedRecord(QString(), 3, true);
        const ArchiveLink failed = m_fixture->seedRecord(QStringLiteral("7"), 2, true);
        const ArchiveLink copy = m_fixture->seedRecord(QStringLiteral("8"), 1);
        makeState();
        if (succeedsNow)
            m_fixture->tolvex.setReadableResult(failed.url, QJsonObject { { "content", "<p>now</p>" } });

        QVERIFY(waitForTask(m_state->retryAllFailed()).succeeded());

        QCOMPARE(m_progress, (QStringList { "Retrying 2 of 2...", "" }));
        QCOMPARE(m_pending, (QList<QStringList> { { "7" }, {} }));
        QCOMPARE(m_fixture->tolvex.requestsTo("/api/readable").size(), 1);
        const QList<ArchiveLink> links = m_state->archiveLinks();
        QCOMPARE(originalIds(links), (QStringList { "-", "7", "8" }));
        QCOMPARE(links.at(0), unnamed);
        QCOMPARE(links.at(2), copy);
        const ArchiveLink retried = links.at(1);
        QVERIFY(retried.id != failed.id);
        QCOMPARE(retried.dateAdded, failed.dateAdded);
        QCOMPARE(retried.downloadFailed, !succeedsNow);
        QCOMPARE(retried.title, failed.title);
        expectIdle();
    }

    void retryAllWithoutFailuresChangesNothing()
    {
        m_fixture->seedRecord(QStringLiteral("1"), 1);
        makeState();
        QSignalSpy syncing(m_state.get(), &ArchiveState::isSyncingChanged);

        QVERIFY(waitForTask(m_state->retryAllFailed()).succeeded());

        QCOMPARE(syncing.count(), 0);
        QVERIFY(m_progress.isEmpty());
        QVERIFY(m_fixture->tolvex.requests().isEmpty());
    }

    void retryOneFailure()
    {
        const ArchiveLink copy = m_fixture->seedRecord(QStringLiteral("1"), 2);
        const ArchiveLink failed = m_fixture->seedRecord(QStringLiteral("2"), 1, true);
        makeState();
        m_fixture->tolvex.setReadableResult(failed.url, QJsonObject { { "content", "<p>now</p>" } });
        QSignalSpy syncing(m_state.get(), &ArchiveState::isSyncingChanged);

        QVERIFY(waitForTask(m_state->retryFailedDownload(copy)).succeeded()); // a real copy: nothing
        QVERIFY(m_fixture->tolvex.requests().isEmpty());
        QVERIFY(waitForTask(m_state->retryFailedDownload(failed)).succeeded());

        QCOMPARE(m_fixture->tolvex.requestsTo("/api/readable").size(), 1);
        const QList<ArchiveLink> links = m_state->archiveLinks();
        QCOMPARE(originalIds(links), (QStringList { "1", "2" }));
        QCOMPARE(links.at(1).downloadFailed, false);
        QCOMPARE(syncing.count(), 0);
        QVERIFY(m_progress.isEmpty());
    }

    // A newer pass waits for the download the older one is busy with; the older one then stops,
    // and the newer one downloads the rest. Nothing is fetched twice.
    void newerPassTakesOver()
    {
        makeState();
        const QList<Link> unread { ArchiveFixture::link(QStringLiteral("1")), ArchiveFixture::link(QStringLiteral("2")),
            ArchiveFixture::link(QStringLiteral("3")) };
        for (const Link &link : unread)
            m_fixture->serveArticle(link);
        m_fixture->tolvex.script("POST", "/api/readable", ScriptedResponse::holdUntilReleased());

        QCoro::Task<> older = m_state->syncUnreadBookmarks(unread);
        QTRY_COMPARE(m_fixture->tolvex.heldCount(), 1);
        QCoro::Task<> abandoned = m_state->syncUnreadBookmarks(unread);
        QCoro::Task<> newer = m_state->syncUnreadBookmarks(unread.mid(0, 2)); // 3 has been read meanwhile
        QTest::qWait(100);
        QCOMPARE(m_fixture->tolvex.requests().size(), 1);
        QVERIFY(m_state->isSyncing());

        m_fixture->tolvex.releaseHeld();
        QTRY_VERIFY(older.isReady() && abandoned.isReady() && newer.isReady());

        QCOMPARE(readableRequestsFor(unread.at(0)), 1);
        QCOMPARE(readableRequestsFor(unread.at(1)), 1);
        QCOMPARE(readableRequestsFor(unread.at(2)), 0);
        QCOMPARE(m_progress, (QStringList { "Downloading 1 of 3...", "", "Downloading 1 of 1...", "" }));
        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "1", "2" }));
        expectIdle();
    }

    void trickleEndsAndLaterPassesRun_data()
    {
        QTest::addColumn<bool>("trickleImage"); // else the readable answer trickles
        QTest::newRow("image") << true;
        QTest::newRow("readable answer") << false;
    }

    // An image or a readable answer that trickles in a byte now and then ends at its deadline: the
    // pass goes on and ends, and a later pass runs.
    void trickleEndsAndLaterPassesRun()
    {
        QFETCH(bool, trickleImage);
        Network::setLongestDeadline(std::chrono::seconds(3));
        const auto restore = qScopeGuard([] { Network::setLongestDeadline(std::nullopt); });
        makeState();
        const QList<Link> unread { ArchiveFixture::link(QStringLiteral("1"), 2),
            ArchiveFixture::link(QStringLiteral("2")) };
        const QString image = m_fixture->tolvex.url(QStringLiteral("/images/slow.png")).toString();
        m_fixture->serveArticle(unread.at(0), QStringLiteral("<p>one</p><img src=\"%1\">").arg(image));
        m_fixture->serveArticle(unread.at(1));
        ScriptedResponse trickle;
        trickle.status = 200;
        trickle.contentType = trickleImage ? "image/png" : "application/json";
        trickle.fillerBytes = 512 * 1024; // one byte every 100 ms: endless in practice
        trickle.trickle = std::chrono::milliseconds(100);
        if (trickleImage)
            m_fixture->tolvex.script("GET", "/images/slow.png", trickle);
        else
            m_fixture->tolvex.script("POST", "/api/readable", trickle);

        QCoro::Task<> pass = m_state->syncUnreadBookmarks(unread);
        QTRY_VERIFY_WITH_TIMEOUT(pass.isReady(), 30000);
        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "1", "2" }));
        QCOMPARE(m_state->archiveLinks().at(0).downloadFailed, !trickleImage);
        QCOMPARE(m_state->archiveLinks().at(1).downloadFailed, false);
        if (trickleImage)
            QVERIFY(ArchiveService(m_fixture->store, m_fixture->archivesFolder)
                        .loadContent(m_state->archiveLinks().at(0).id)
                        .value_or(QString())
                        .contains(image));
        expectIdle();

        const QList<Link> later = unread + QList<Link> { ArchiveFixture::link(QStringLiteral("3")) };
        m_fixture->serveArticle(later.at(2));
        QVERIFY(waitForTask(m_state->syncUnreadBookmarks(later)).succeeded());
        QCOMPARE(originalIds(m_state->archiveLinks()), (QStringList { "1", "2", "3" }));
    }

    void clearDuringDownload_data()
    {
        QTest::addColumn<QString>("download");
        QTest::newRow("pass") << QStringLiteral("pass");
        QTest::newRow("retry of a failure") << QStringLiteral("retry");
        QTest::newRow("one copy") << QStringLiteral("one");
    }

    // Clearing everything (the automatic sync turned off, or "Clear All Downloads") while a copy
    // downloads: a pass stops, and the copy that was being fetched neither comes back nor stays
    // on disk.
    void clearDuringDownload()
    {
        QFETCH(QString, download);
        const ArchiveLink failed = m_fixture->seedRecord(QStringLiteral("1"), 1, true);
        const ArchiveLink copy = m_fixture->seedRecord(QStringLiteral("3"), 1);
        makeState();
        // 1 and 3 have their records, so a pass downloads 2 and then 4.
        const QList<Link> unread { ArchiveFixture::link(QStringLiteral("1")), ArchiveFixture::link(QStringLiteral("2")),
            ArchiveFixture::link(QStringLiteral("3")), ArchiveFixture::link(QStringLiteral("4")) };
        for (const Link &link : unread)
            m_fixture->serveArticle(link);
        m_fixture->tolvex.script("POST", "/api/readable", ScriptedResponse::holdUntilReleased());

        QCoro::Task<> task = download == QLatin1String("pass") ? m_state->syncUnreadBookmarks(unread)
            : download == QLatin1String("retry")               ? m_state->retryFailedDownload(failed)
                                                               : m_state->archiveLink(unread.at(1));
        QTRY_COMPARE(m_fixture->tolvex.heldCount(), 1);
        m_state->clearAllArchives();
        m_fixture->tolvex.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(task.isReady() && !m_state->isClearing(), 30'000);

        QCOMPARE(m_fixture->tolvex.requestsTo("/api/readable").size(), 1);
        QVERIFY(m_state->archiveLinks().isEmpty());
        QVERIFY(stored().isEmpty());
        QCOMPARE(QDir(m_fixture->archivesFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFileInfo::exists(copy.dataURL.toLocalFile()));
        expectIdle();
    }
};

ORVEL_TEST_GUILESS_MAIN(TestArchiveState)
#include "tst_archivestate.moc"
