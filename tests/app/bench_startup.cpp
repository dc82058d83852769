// The whole application against the loopback FakeServer, with a data folder that holds many stored
// copies. Each run starts the application in a child process of this program (built as main()
// builds it, with the settings in an in-memory keychain), so that the figures are those of a fresh
// process; the fake server answers from this process.
//
//   start_copies_ratio       launch to the first bookmark page shown in an exposed window, 1,000
//                            stored copies of 100 KB against 10: the median of the ratios of
//                            seven pairs of starts, the two of a pair one after the other
//   start_copies_rss_ratio   the application's RSS at that moment, same pairs
//   sync_50x5_ratio          a synchronisation pass of 50 unread bookmarks without copies, 5 images
//                            each served after 200 ms, the readable call answering at once, divided
//                            by 50 x ceil(5 / c) x 200 ms (c: images downloaded at once); 10 copies
//                            stored for other unread bookmarks, and 1,000 (..._1000_copies)
//   sync_stall_ms_1000_copies
//                            the longest GUI-thread gap between ticks of a 5 ms timer during that
//                            pass with 1,000 copies stored and the unread list on screen
//   sync_stall_ms_disk_busy  the longest GUI-thread gap of the pass with 10 copies stored while
//                            another program keeps writing new data to the same file system and
//                            flushing it
//   sync_disk_busy_ratio     that pass's time against the pass without the other program (the
//                            median of the ratios of the rounds, the cases of a round one after
//                            the other)
//   clear_all_window_stall_ms_1000_copies, ..._5000_copies
//                            the longest GUI-thread gap while "Clear All Downloads" removes that
//                            many copies of 100 KB with their images (written out to the disk
//                            first, as copies stored earlier are), the unread list and the
//                            settings window on screen, until the list has lost them
//                            (clear_all_window_ms_...: the time until then)
//   rss_mb_after_conversion_1000_copies
//                            the application's RSS two seconds after it converted 1,000 copies of
//                            100 KB stored by an earlier version, beside its peak
//                            (peak_rss_mb_conversion_1000_copies)
//
// Copies are stored as this version stores them (with outlines and owners), but where a figure
// says they were stored by an earlier version.
//   peak_rss_mb_sync_160_copies
//                            the application's own peak RSS through a pass that downloads 160
//                            copies with 300 bookmarks on the server (medians of three runs), and
//                            its growth over the pass (sync_rss_growth_mb_160_copies)
//   rss_mb_300_bookmarks     300 bookmarks listed, 160 copies stored, one of them open: PSS of the
//                            application and its web processes; beside it the same with 10 copies,
//                            and the private memory of the same processes (uss_mb_...), which other
//                            programs on the machine do not change
//
// Each figure is the median of its runs (three but where said), the first included; the two sides
// of a ratio alike.
// Prints "BENCH <name> <value> <unit>" lines and exits 0.

#include "DiskFlush.h"
#include "FakeServer.h"
#include "GapMeter.h"
#include "InMemoryKeychain.h"
#include "app/OrvelApp.h"
#include "app/mainwindow/ContentColumnView.h"
#include "app/mainwindow/InitialContentView.h"
#include "app/mainwindow/MainWindow.h"
#include "appstate/OverallAppState.h"
#include "archive/ArchiveService.h"
#include "archive/ArchiveState.h"
#include "archive/ImageLocalizer.h"
#include "list/ListState.h"
#include "model/ArchiveLink.h"
#include "navigation/DetailNavigationDestination.h"
#include "navigation/NavigationState.h"
#include "platform/GroupStore.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using orvel::test::FakeServer;
using orvel::test::GapMeter;
using orvel::test::ScriptedResponse;
using orvel::test::writeOutToDisk;

namespace {

constexpr int imageDelayMs = 200;
constexpr int imagesPerArticle = 5;
constexpr int freshUnread = 50;

// --- the child: the application ---

qint64 procValueKb(const QString &file, const QByteArray &field)
{
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// This process and every process below it (the web engine's), by their parent ids.
QList<qint64> selfAndDescendants()
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(pid);
    }
    QList<qint64> found { QCoreApplication::applicationPid() };
    for (qsizetype i = 0; i < found.size(); ++i)
        found.append(children.value(found.at(i)));
    return found;
}

void say(const QByteArray &line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

// Calls check every few milliseconds until it returns true.
void whenTrue(QObject *context, std::function<bool()> check)
{
    auto *timer = new QTimer(context);
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, context, [timer, check = std::move(check)] {
        if (check())
            timer->deleteLater();
    });
    timer->start();
}

int runChild(int argc, char *argv[], const QString &scenario)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvel"));

    auto keychain = std::make_shared<InMemoryKeychain>();
    keychain->setStored(QStringLiteral("endpoint"), qEnvironmentVariable("BENCH_ENDPOINT"));
    keychain->setStored(QStringLiteral("secret"), qEnvironmentVariable("BENCH_TOKEN"));
    keychain->setStored(QStringLiteral("metadataEndpoint"), qEnvironmentVariable("BENCH_TOLVEX"));
    keychain->setStored(QStringLiteral("autoSyncUnread"),
        scenario == QLatin1String("sync") ? QStringLiteral("true") : QStringLiteral("false"));
    OrvelApp::Collaborators collaborators;
    collaborators.keychain = keychain;
    collaborators.storePath = qEnvironmentVariable("BENCH_STORE");
    OrvelApp app(collaborators);
    OverallAppState *state = app.overallAppState();
    GapMeter gaps;
    QElapsedTimer pass;
    qint64 rssAtPassStart = 0;

    if (scenario == QLatin1String("sync")) {
        // The unread list is on screen while the pass runs.
        state->navigationState()->setSelectedListType(ListType::downloaded());
        ArchiveState *archive = state->archiveState();
        QObject::connect(archive, &ArchiveState::isSyncingChanged, &application, [&, archive] {
            if (archive->isSyncing()) {
                rssAtPassStart = procValueKb(QStringLiteral("/proc/self/status"), "VmRSS:");
                pass.start();
                gaps.start();
                return;
            }
            const qint64 gap = gaps.stop();
            // The peak of the whole run, and the growth over the pass.
            const qint64 peak = procValueKb(QStringLiteral("/proc/self/status"), "VmHWM:");
            const qint64 rss = procValueKb(QStringLiteral("/proc/self/status"), "VmRSS:");
            say(QByteArray("SYNC ") + QByteArray::number(pass.elapsed()) + ' ' + QByteArray::number(gap) + ' '
                + QByteArray::number(archive->downloadedCount()) + ' ' + QByteArray::number(peak) + ' '
                + QByteArray::number(rss - rssAtPassStart));
            QCoreApplication::quit();
        });
    }
    app.show();

    const auto listRows = [&app]() -> int {
        QWidget *column = app.mainWindow()->contentView()->contentColumn()->currentView();
        auto *list = column ? column->findChild<QAbstractItemView *>() : nullptr;
        return list && list->model() ? list->model()->rowCount() : 0;
    };
    const auto exposed
        = [&app] { return app.mainWindow()->windowHandle() && app.mainWindow()->windowHandle()->isExposed(); };

    if (scenario == QLatin1String("clear")) {
        // The unread list and the settings window show the copies; once they are listed, all of
        // them are cleared, as the settings window's button does.
        const qsizetype copies = qEnvironmentVariableIntValue("BENCH_COPIES");
        ArchiveState *archive = state->archiveState();
        state->navigationState()->setSelectedListType(ListType::downloaded());
        state->navigationState()->setShowsSettings(true);
        whenTrue(&application, [&, archive, copies] {
            if (archive->archiveLinks().size() < copies || listRows() == 0 || !exposed())
                return false;
            pass.start();
            gaps.start();
            archive->clearAllArchives();
            whenTrue(&application, [&, archive] {
                if (!archive->archiveLinks().isEmpty())
                    return false;
                const qint64 gap = gaps.stop();
                say(QByteArray("CLEARED ") + QByteArray::number(gap) + ' ' + QByteArray::number(pass.elapsed()));
                QCoreApplication::quit();
                return true;
            });
            return true;
        });
    } else if (scenario == QLatin1String("convert")) {
        ArchiveState *archive = state->archiveState();
        QObject::connect(archive, &ArchiveState::converted, &application, [&application] {
            QTimer::singleShot(2000, &application, [] {
                say(QByteArray("CONVERTED ")
                    + QByteArray::number(procValueKb(QStringLiteral("/proc/self/status"), "VmRSS:")) + ' '
                    + QByteArray::number(procValueKb(QStringLiteral("/proc/self/status"), "VmHWM:")));
                QCoreApplication::quit();
            });
        });
    } else if (scenario == QLatin1String("start")) {
        whenTrue(&application, [&] {
            if (listRows() == 0 || !exposed())
                return false;
            say(QByteArray("SHOWN ") + QByteArray::number(procValueKb(QStringLiteral("/proc/self/status"), "VmRSS:")));
            QCoreApplication::quit();
            return true;
        });
    } else if (scenario == QLatin1String("memory")) {
        const int wanted = qEnvironmentVariableIntValue("BENCH_BOOKMARKS");
        // Every page of the list, then one stored copy opened, then a while to settle.
        whenTrue(&application, [&, wanted] {
            const QList<Link> links = state->listState()->links(ListType::all());
            if (links.size() < wanted) {
                if (!links.isEmpty() && !state->listState()->isLoading())
                    state->listState()->loadMoreIfNeeded(ListType::all(), links.constLast());
                return false;
            }
            const QList<ArchiveLink> copies = state->archiveState()->archiveLinks();
            if (copies.isEmpty())
                return false;
            state->navigationState()->setSelectedDetailDestination(
                DetailNavigationDestination::archiveLink(copies.constFirst()));
            QTimer::singleShot(8000, &application, [] {
                // PSS shares the libraries' pages among every process that maps them, other
                // programs' too; the private pages (USS) are this application's alone.
                qint64 pss = 0;
                qint64 uss = 0;
                const QList<qint64> processes = selfAndDescendants();
                for (const qint64 pid : processes) {
                    const QString rollup = QStringLiteral("/proc/%1/smaps_rollup").arg(pid);
                    pss += procValueKb(rollup, "Pss:");
                    uss += procValueKb(rollup, "Private_Clean:") + procValueKb(rollup, "Private_Dirty:");
                }
                say(QByteArray("PSS ") + QByteArray::number(pss) + ' ' + QByteArray::number(processes.size()) + ' '
                    + QByteArray::number(uss));
                QCoreApplication::quit();
            });
            return true;
        });
    }
    return QApplication::exec();
}

// --- the parent: the server, the data folder and the runs ---

struct Folder {
    QTemporaryDir root;
    QString dataHome() const { return root.filePath(QStringLiteral("data")); }
    QString groupFolder() const { return QDir(dataHome()).filePath(QStringLiteral(ORVEL_GROUP_ID)); }
    QString storePath() const { return QDir(groupFolder()).filePath(QStringLiteral("store.sqlite")); }
    QString archives() const { return QDir(groupFolder()).filePath(QStringLiteral("Archives")); }
};

enum class Stored {
    now, // with outline and owner, as this version stores a copy
    earlier, // the record alone, as versions before outlines stored it
};

// Stores copies of 100 KB for the bookmarks as earlier downloads left them: the document in its
// file and in the record, and imagesPerCopy images of 20 KB in the copy's images folder.
void seedCopies(
    const Folder &folder, const QList<QJsonObject> &bookmarks, Stored stored = Stored::now, int imagesPerCopy = 0)
{
    QDir().mkpath(folder.archives());
    GroupStore store(folder.storePath());
    const QString article = QStringLiteral("<article><p>%1</p></article>").arg(QString(100'000, u'x'));
    store.transaction([&] {
        int place = 0;
        for (const QJsonObject &bookmark : bookmarks) {
            const QString fileId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            const QString path = QDir(folder.archives()).filePath(fileId + QStringLiteral(".html"));
            const QString title = bookmark.value(QLatin1String("title")).toString();
            const QString url = bookmark.value(QLatin1String("url")).toString();
            const QString document = ArchiveService::htmlDocument(article, title, url);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(document.toUtf8()) < 0)
                qFatal("cannot write %s", qPrintable(path));
            const QDir images(QDir(folder.archives()).filePath(fileId + QStringLiteral("_images")));
            for (int image = 0; image < imagesPerCopy; ++image) {
                QDir().mkpath(images.path());
                QFile imageFile(images.filePath(QStringLiteral("%1.png").arg(image)));
                if (!imageFile.open(QIODevice::WriteOnly) || imageFile.write(QByteArray(20'000, 'i')) < 0)
                    qFatal("cannot write %s", qPrintable(imageFile.fileName()));
            }

            ArchiveLink record;
            record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            record.originalLinkId = QString::number(bookmark.value(QLatin1String("id")).toInteger());
            record.title = title;
            record.description = QString();
            record.content = document;
            record.dataURL = QUrl::fromLocalFile(path);
            record.url = url;
            record.dateAdded = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(place++);
            const QJsonObject json = record.toJson();
            if (stored == Stored::now)
                store.append(ArchiveService::archiveLinksKey, json, record.id, ArchiveService::recordOutline(json),
                    record.originalLinkId);
            else
                store.append(ArchiveService::archiveLinksKey, json, record.id);
        }
    });
}

QList<QJsonObject> addBookmarks(FakeServer &server, int count, bool unread, const QString &name)
{
    QList<QJsonObject> added;
    for (int i = 0; i < count; ++i) {
        added.append(server.addBookmark({ .url = server.url(QStringLiteral("/%1/%2").arg(name).arg(i)).toString(),
            .title = QStringLiteral("%1 bookmark %2").arg(name).arg(i),
            .description = QStringLiteral("About bookmark %1 of %2").arg(i).arg(name),
            .tags = { QStringLiteral("bench") },
            .unread = unread }));
    }
    return added;
}

// Runs the application on the folder and gives back the line that starts with the word, and how
// long after the launch it came; nothing when the run failed.
std::optional<std::pair<QList<QByteArray>, qint64>> runApp(const QString &program, const QString &scenario,
    const Folder &folder, const FakeServer &server, const QByteArray &word, int timeoutMs,
    const QProcessEnvironment &extra = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.dataHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.root.filePath(QStringLiteral("cache")));
    QDir().mkpath(folder.root.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(folder.root.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.root.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("BENCH_ENDPOINT"), server.linkdingEndpoint());
    environment.insert(QStringLiteral("BENCH_TOKEN"), server.token());
    environment.insert(QStringLiteral("BENCH_TOLVEX"), server.tolvexEndpoint());
    environment.insert(QStringLiteral("BENCH_STORE"), folder.storePath());
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    std::optional<std::pair<QList<QByteArray>, qint64>> result;
    QEventLoop loop;
    QElapsedTimer launch;
    QByteArray buffer;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
        buffer += child.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (!result && line.startsWith(word + ' '))
                result = std::make_pair(line.split(' ').mid(1), launch.elapsed());
        }
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    launch.start();
    child.start(program, { QStringLiteral("--child"), scenario });
    loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
    }
    if (!result) {
        std::fprintf(stderr, "bench_startup: the %s run gave no %s line (exit status %d, %s)\n", qPrintable(scenario),
            word.constData(), child.exitCode(), qPrintable(child.errorString()));
    }
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void bench(const char *name, double value, const char *unit)
{
    std::fprintf(stdout, "BENCH %s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

void benchStart(const QString &program)
{
    struct Setup {
        int copies;
        Folder folder;
        FakeServer server;
        std::vector<double> times, rss;
    };
    std::vector<std::unique_ptr<Setup>> setups;
    for (const int copies : { 10, 1000 }) {
        auto setup = std::make_unique<Setup>();
        setup->copies = copies;
        addBookmarks(setup->server, 150, false, QStringLiteral("listed"));
        seedCopies(setup->folder, addBookmarks(setup->server, copies, false, QStringLiteral("stored")));
        setups.push_back(std::move(setup));
    }
    // A start takes a second or two, and a busy spell of the machine (other builds and tests)
    // changes it by more than the copies do: each ratio is of two starts one after the other, and
    // the figure the median of seven such pairs. The first start of each, with a cold disk cache,
    // counts as any other.
    std::vector<double> timeRatios, rssRatios;
    for (int round = 0; round < 7; ++round) {
        std::vector<std::optional<std::pair<QList<QByteArray>, qint64>>> pair;
        for (const auto &setup : setups) {
            const auto shown = runApp(program, QStringLiteral("start"), setup->folder, setup->server, "SHOWN", 120'000);
            if (shown) {
                setup->times.push_back(double(shown->second));
                setup->rss.push_back(shown->first.value(0).toDouble() / 1024.0);
            }
            pair.push_back(shown);
        }
        if (pair.at(0) && pair.at(1)) {
            timeRatios.push_back(double(pair.at(1)->second) / double(pair.at(0)->second));
            rssRatios.push_back(pair.at(1)->first.value(0).toDouble() / pair.at(0)->first.value(0).toDouble());
        }
    }
    const Setup &few = *setups.at(0);
    const Setup &many = *setups.at(1);
    bench("start_ms_10_copies", median(few.times), "ms");
    bench("start_ms_1000_copies", median(many.times), "ms");
    bench("start_copies_ratio", median(timeRatios), "ratio");
    bench("start_rss_mb_10_copies", median(few.rss), "MiB");
    bench("start_rss_mb_1000_copies", median(many.rss), "MiB");
    bench("start_copies_rss_ratio", median(rssRatios), "ratio");
}

// Another program writing to the same file system and waiting for its disk, for as long as it
// lives: it appends 4 MB of new data and flushes them, over and over, and starts its file anew at
// 256 MB. New data, as a busy disk writes: rewriting the same blocks leaves the file system's
// allocation and journal alone, and contends with nobody.
class DiskWriter
{
public:
    explicit DiskWriter(const QString &path)
        : m_thread([this, name = QFile::encodeName(path)] {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0)
                return;
            constexpr off_t chunkSize = 4 << 20;
            constexpr off_t fileSize = 256 << 20;
            std::vector<char> chunk(static_cast<size_t>(chunkSize));
            off_t offset = 0;
            for (int round = 0; !m_stop; ++round) {
                std::fill(chunk.begin(), chunk.end(), char('a' + round % 26));
                if (::pwrite(fd, chunk.data(), chunk.size(), offset) < 0)
                    break;
                ::fdatasync(fd);
                offset += chunkSize;
                if (offset >= fileSize && ::ftruncate(fd, 0) == 0)
                    offset = 0;
            }
            ::close(fd);
        })
    {
    }
    ~DiskWriter()
    {
        m_stop = true;
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(DiskWriter)

private:
    std::atomic_bool m_stop = false;
    std::thread m_thread;
};

// Serves the readable copy of each bookmark: an article with images, each image served after
// delayMs.
void serveArticles(FakeServer &server, const QList<QJsonObject> &bookmarks, int delayMs, int textBytes)
{
    for (const QJsonObject &bookmark : bookmarks) {
        const QString url = bookmark.value(QLatin1String("url")).toString();
        const qint64 id = bookmark.value(QLatin1String("id")).toInteger();
        QString html = QStringLiteral("<h1>Article %1</h1><p>%2</p>").arg(id).arg(QString(textBytes, u'a'));
        for (int image = 0; image < imagesPerArticle; ++image) {
            const QByteArray path = "/img/" + QByteArray::number(id) + '-' + QByteArray::number(image) + ".png";
            server.setPage(path, QByteArray(50'000, char('a' + image)) + path, "image/png");
            if (delayMs > 0) {
                ScriptedResponse late;
                late.delay = std::chrono::milliseconds(delayMs);
                late.sticky = true;
                server.script("GET", path, late);
            }
            html += QStringLiteral(R"(<p><img src="%1"></p>)").arg(server.url(QString::fromLatin1(path)).toString());
        }
        server.setReadableResult(url, QJsonObject { { QStringLiteral("content"), html } });
    }
}

void benchSync(const QString &program)
{
    const double ideal
        = freshUnread * std::ceil(double(imagesPerArticle) / ImageLocalizer::maximumConcurrentDownloads) * imageDelayMs;
    struct Case {
        int copies;
        bool diskBusy;
        std::vector<double> passes, stalls;
        std::optional<double> lastPass; // of the current round
    };
    std::vector<Case> cases { Case { 10, false, {}, {}, {} }, Case { 1000, false, {}, {}, {} },
        Case { 10, true, {}, {}, {} } };
    std::vector<double> diskBusyRatios;
    // Three rounds of the three cases one after the other, so that a busy spell of the machine
    // falls on each alike; every pass over a fresh folder and server.
    for (int round = 0; round < 3; ++round) {
        for (Case &run : cases) {
            run.lastPass.reset();
            Folder folder;
            FakeServer server;
            seedCopies(folder, addBookmarks(server, run.copies, true, QStringLiteral("stored")));
            serveArticles(
                server, addBookmarks(server, freshUnread, true, QStringLiteral("fresh")), imageDelayMs, 20'000);
            std::optional<DiskWriter> writer;
            if (run.diskBusy)
                writer.emplace(folder.root.filePath(QStringLiteral("other-program.bin")));
            const auto synced = runApp(program, QStringLiteral("sync"), folder, server, "SYNC", 180'000);
            writer.reset();
            if (!synced)
                continue;
            run.lastPass = synced->first.value(0).toDouble();
            run.passes.push_back(*run.lastPass);
            run.stalls.push_back(synced->first.value(1).toDouble());
            if (synced->first.value(2).toInt() != run.copies + freshUnread)
                std::fprintf(stderr, "bench_startup: the pass left %s copies\n", synced->first.value(2).constData());
        }
        if (cases.at(0).lastPass && cases.at(2).lastPass)
            diskBusyRatios.push_back(*cases.at(2).lastPass / *cases.at(0).lastPass);
    }
    const Case &few = cases.at(0);
    const Case &many = cases.at(1);
    bench("sync_50x5_ms", median(few.passes), "ms");
    bench("sync_50x5_ratio", median(few.passes) / ideal, "ratio");
    bench("sync_stall_ms_10_copies", median(few.stalls), "ms");
    bench("sync_50x5_ms_1000_copies", median(many.passes), "ms");
    bench("sync_50x5_ratio_1000_copies", median(many.passes) / ideal, "ratio");
    bench("sync_stall_ms_1000_copies", median(many.stalls), "ms");
    bench("sync_stall_ms_disk_busy", median(cases.at(2).stalls), "ms");
    bench("sync_disk_busy_ratio", median(diskBusyRatios), "ratio");
}

// "Clear All Downloads" with many copies stored, their files on disk: the longest GUI-thread gap
// until the list has lost them, and the time until then. Checks that nothing is left.
void benchClear(const QString &program)
{
    for (const int copies : { 1000, 5000 }) {
        std::vector<double> stalls, times;
        for (int round = 0; round < 3; ++round) {
            Folder folder;
            FakeServer server;
            seedCopies(folder, addBookmarks(server, copies, true, QStringLiteral("stored")), Stored::now, 3);
            writeOutToDisk(folder.root.path());
            QProcessEnvironment extra;
            extra.insert(QStringLiteral("BENCH_COPIES"), QString::number(copies));
            const auto cleared = runApp(program, QStringLiteral("clear"), folder, server, "CLEARED", 600'000, extra);
            if (!cleared)
                continue;
            stalls.push_back(cleared->first.value(0).toDouble());
            times.push_back(cleared->first.value(1).toDouble());
            const QStringList left
                = QDir(folder.archives()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            const qsizetype records = GroupStore(folder.storePath()).read(ArchiveService::archiveLinksKey).size();
            if (!left.isEmpty() || records != 0)
                std::fprintf(stderr, "bench_startup: the clear left %lld files and %lld records\n",
                    qlonglong(left.size()), qlonglong(records));
        }
        bench(qPrintable(QStringLiteral("clear_all_window_stall_ms_%1_copies").arg(copies)), median(stalls), "ms");
        bench(qPrintable(QStringLiteral("clear_all_window_ms_%1_copies").arg(copies)), median(times), "ms");
    }
}

// The first start after an update that gave the copies outlines: 1,000 copies of 100 KB stored by
// an earlier version are converted once, reading every article. What the process holds after it.
void benchConversionMemory(const QString &program)
{
    std::vector<double> after, peaks;
    for (int round = 0; round < 3; ++round) {
        Folder folder;
        FakeServer server;
        seedCopies(folder, addBookmarks(server, 1000, false, QStringLiteral("stored")), Stored::earlier);
        const auto converted = runApp(program, QStringLiteral("convert"), folder, server, "CONVERTED", 300'000);
        if (!converted)
            continue;
        after.push_back(converted->first.value(0).toDouble() / 1024.0);
        peaks.push_back(converted->first.value(1).toDouble() / 1024.0);
    }
    bench("rss_mb_after_conversion_1000_copies", median(after), "MiB");
    bench("peak_rss_mb_conversion_1000_copies", median(peaks), "MiB");
}

// The application's own process (not its web processes) through a synchronisation pass that
// downloads 160 copies, 300 bookmarks listed: its peak RSS, and how much it grew over the pass.
// Medians of three runs.
void benchSyncMemory(const QString &program)
{
    constexpr int bookmarks = 300;
    constexpr int copies = 160;
    std::vector<double> peaks, growths;
    for (int run = 0; run < 3; ++run) {
        Folder folder;
        FakeServer server;
        const QList<QJsonObject> unread = addBookmarks(server, copies, true, QStringLiteral("unread"));
        addBookmarks(server, bookmarks - copies, false, QStringLiteral("read"));
        serveArticles(server, unread, 0, 20'000);
        QDir().mkpath(folder.groupFolder());
        const auto synced = runApp(program, QStringLiteral("sync"), folder, server, "SYNC", 300'000);
        if (!synced)
            continue;
        if (synced->first.value(2).toInt() != copies)
            std::fprintf(stderr, "bench_startup: the pass left %s copies\n", synced->first.value(2).constData());
        peaks.push_back(synced->first.value(3).toDouble() / 1024.0);
        growths.push_back(synced->first.value(4).toDouble() / 1024.0);
    }
    bench("peak_rss_mb_sync_160_copies", median(peaks), "MiB");
    bench("sync_rss_growth_mb_160_copies", median(growths), "MiB");
}

void benchMemory(const QString &program)
{
    constexpr int bookmarks = 300;
    for (const int copies : { 160, 10 }) {
        Folder folder;
        FakeServer server;
        const QList<QJsonObject> listed = addBookmarks(server, bookmarks, false, QStringLiteral("listed"));
        seedCopies(folder, listed.mid(0, copies), Stored::earlier);
        // Three starts; the first also reads the copies as earlier versions stored them, as any
        // first start after an update does.
        std::vector<double> shared, private_;
        for (int round = 0; round < 3; ++round) {
            QProcessEnvironment extra;
            extra.insert(QStringLiteral("BENCH_BOOKMARKS"), QString::number(bookmarks));
            const auto measured = runApp(program, QStringLiteral("memory"), folder, server, "PSS", 180'000, extra);
            if (!measured)
                continue;
            std::fprintf(stderr, "bench_startup: %d copies stored, one open: %s processes\n", copies,
                measured->first.value(1).constData());
            shared.push_back(measured->first.value(0).toDouble() / 1024.0);
            private_.push_back(measured->first.value(2).toDouble() / 1024.0);
        }
        bench(copies == 160 ? "rss_mb_300_bookmarks" : "rss_mb_300_bookmarks_10_copies", median(shared), "MiB");
        bench(copies == 160 ? "uss_mb_300_bookmarks" : "uss_mb_300_bookmarks_10_copies", median(private_), "MiB");
    }
}

}

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLatin1(argv[2]));

    QCoreApplication application(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList only = QCoreApplication::arguments().mid(1);
    if (only.isEmpty() || only.contains(QLatin1String("start")))
        benchStart(program);
    if (only.isEmpty() || only.contains(QLatin1String("sync")))
        benchSync(program);
    if (only.isEmpty() || only.contains(QLatin1String("memory")))
        benchMemory(program);
    if (only.isEmpty() || only.contains(QLatin1String("syncmemory")))
        benchSyncMemory(program);
    if (only.isEmpty() || only.contains(QLatin1String("clear")))
        benchClear(program);
    if (only.isEmpty() || only.contains(QLatin1String("conversion")))
        benchConversionMemory(program);
    return 0;
}
