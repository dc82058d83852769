// Timings of the archive under load, printed rather than asserted (timings vary by machine):
//
//   storeOperations   adding, replacing and removing one copy of 100 KB with 10 and with 1,000
//                     such copies stored: the cost should not grow with the number stored. Reading
//                     the whole list (what a reload of the archive state does) is shown beside them.
//   syncPassGuiGaps   a synchronisation pass of 50 articles with 5 images each from loopback
//                     fakes that run on their own thread: the longest time the GUI thread went
//                     without serving a 5 ms timer during the pass.
//   syncPassWithStoredCopies
//                     a synchronisation pass of 20 articles of 100 KB with 10 and with 1,000 such
//                     copies stored (all of them still unread, so none is removed): the time per
//                     download and the longest GUI-thread gap between 5 ms timer ticks.
//   stateOperations   the archive state's user download, update and delete of one copy, its
//                     construction and refresh(), with 10 and with 1,000 copies of 100 KB stored;
//                     prints refresh_stall_ms_<n>_copies, the longest GUI-thread stall of a refresh
//                     (the median of three refreshes, the first included).
//   firstStartConversion
//                     1,000 copies of 100 KB as an earlier version stored them (without outlines):
//                     the longest GUI-thread stall from making the archive state until all are
//                     listed (first_start_outline_stall_ms_1000_copies).
//   clearAll          "Clear All Downloads" with 1,000 and with 5,000 copies of 100 KB stored, and
//                     with 48 copies of 4 MB, each with its document and three small images on disk
//                     (written out to the disk first, as copies stored earlier are): the longest
//                     GUI-thread stall from asking until the list has lost them
//                     (clear_all_stall_ms_<n>_copies, with "_4mb" for the large copies; the median
//                     of three fresh folders), the time until then (clear_all_ms_...), and the
//                     longest wait of another connection's write of one row, made every 5 ms
//                     meanwhile, as a mark-as-read or the share tool's save does
//                     (clear_all_store_write_wait_ms_...).
//   copyTextUpdate    a saved bookmark's new title reaching its listed copy (the archive state's
//                     update, written on a worker thread) with a 16 MB article stored, beside 10
//                     copies of 100 KB: the longest GUI-thread stall while it runs
//                     (copy_text_update_gui_stall_ms_16mb_article), the time until it is stored
//                     and listed (copy_text_update_stored_ms_16mb_article; medians of nine, the
//                     first included), and the latter's ratio to the same update of a 100 KB copy
//                     in the same store, which shows whether the article's size counts.
//
// Run by hand: bench_archive [storeOperations|syncPassGuiGaps|syncPassWithStoredCopies|stateOperations|
//                             firstStartConversion|clearAll|copyTextUpdate]

#include "DiskFlush.h"
#include "FakeServer.h"
#include "GapMeter.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "archive/ArchiveService.h"
#include "archive/ArchiveState.h"
#include "platform/GroupStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using orvel::test::FakeServer;
using orvel::test::GapMeter;
using orvel::test::waitForTask;
using orvel::test::writeOutToDisk;

namespace {

// Storing 5,000 copies with their files three times over takes minutes on a busy machine, longer
// than Qt Test gives a test function by default.
[[maybe_unused]] const bool longFunctionTimeout = qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(30 * 60 * 1000));

Link makeLink(int index, const QUrl &base)
{
    Link link;
    link.id = QString::number(index);
    link.url = base.toString() + QStringLiteral("/page/") + QString::number(index);
    link.title = QStringLiteral("Article %1").arg(index);
    link.created = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(index);
    return link;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Runs fn on the thread and waits for it.
template <typename Fn> void runOn(QObject *context, Fn fn)
{
    QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

// Stores count copies of the article as earlier downloads left them, each with its document in
// archivesFolder, of the bookmarks "stored-0", "stored-1", ... (a day apart, so that the list has
// an order to keep); without outlines, as versions before them stored copies.
QList<Link> seedCopies(
    GroupStore &store, const QString &archivesFolder, int count, const QString &article, bool withOutlines = true)
{
    QList<Link> bookmarks;
    QDir().mkpath(archivesFolder);
    const QByteArray document = article.toUtf8();
    store.transaction([&] {
        for (int i = 0; i < count; ++i) {
            Link link;
            link.id = QStringLiteral("stored-%1").arg(i);
            link.url = QStringLiteral("https://example.org/stored/%1").arg(i);
            link.created = QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC).addDays(i % 365).addSecs(i);
            bookmarks.append(link);

            ArchiveLink record;
            record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            record.originalLinkId = link.id;
            record.title = QStringLiteral("Stored %1").arg(i);
            record.content = article;
            const QString path = QDir(archivesFolder).filePath(record.id + QStringLiteral(".html"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
                qFatal("the document %s cannot be written", qPrintable(path));
            record.dataURL = QUrl::fromLocalFile(path);
            record.url = link.url;
            record.dateAdded = link.created;
            const QJsonObject json = record.toJson();
            if (withOutlines)
                store.append(ArchiveService::archiveLinksKey, json, record.id, ArchiveService::recordOutline(json));
            else
                store.append(ArchiveService::archiveLinksKey, json, record.id);
        }
    });
    return bookmarks;
}

// Another connection to the store (the other program, or a mark-as-read of this one) writing one
// small row every 5 ms on its own thread, for as long as it lives: the longest that one write
// waited, until it was stored or failed. Its busy time-out is long, so that the figure shows how
// long the store was held rather than the time-out.
class StoreWriter
{
public:
    explicit StoreWriter(const QString &storePath)
        : m_thread([this, storePath] {
            GroupStore store(storePath, std::chrono::minutes(10));
            for (qint64 i = 0; !m_stop; ++i) {
                QElapsedTimer timer;
                timer.start();
                try {
                    store.append(QStringLiteral("benchWrites"), QJsonValue(i));
                } catch (const GroupStoreError &) {
                }
                m_longestNs = std::max(m_longestNs.load(), timer.nsecsElapsed());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~StoreWriter() { stop(); }
    Q_DISABLE_COPY_MOVE(StoreWriter)

    // Stops writing; the longest wait in milliseconds.
    double stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return double(m_longestNs) / 1e6;
    }

private:
    std::atomic_bool m_stop = false;
    std::atomic<qint64> m_longestNs = 0;
    std::thread m_thread;
};

}

class BenchArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storeOperations_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("10 copies") << 10;
        QTest::newRow("1000 copies") << 1000;
    }

    void storeOperations()
    {
        QFETCH(int, stored);
        constexpr int rounds = 25;

        QTemporaryDir dir;
        auto store = std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite")));
        ArchiveService service(store, dir.filePath(QStringLiteral("Archives")));
        FakeServer tolvex;
        const QString article = QStringLiteral("<p>%1</p>").arg(QString(100'000, u'x'));

        store->transaction([&] {
            for (int i = 0; i < stored; ++i) {
                ArchiveLink record;
                record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                record.originalLinkId = QString::number(i);
                record.content = article;
                record.dataURL = QUrl(QStringLiteral("about:blank"));
                record.url = QStringLiteral("https://example.org/%1").arg(i);
                record.dateAdded = QDateTime::currentDateTimeUtc();
                store->append(ArchiveService::archiveLinksKey, record.toJson(), record.id);
            }
        });
        // As the archive state does at start: every row names its bookmark.
        service.removeDuplicateCopies();

        std::vector<double> add, replace, remove;
        QElapsedTimer timer;
        for (int round = 0; round < rounds; ++round) {
            const Link link = makeLink(100'000 + round, tolvex.baseUrl());
            tolvex.setReadableResult(link.url, QJsonObject { { QStringLiteral("content"), article } });

            timer.start();
            QVERIFY(
                waitForTask(service.archive(link, tolvex.tolvexEndpoint(), ArchiveService::Request::user)).succeeded());
            add.push_back(timer.nsecsElapsed() / 1e6);

            // The newest record is the last one appended: found without reading the whole list.
            const GroupStore::Row row = store->read(ArchiveService::archiveLinksKey).constLast();
            ArchiveLink record = ArchiveLink::fromJson(row.value.toObject());
            record.title = QStringLiteral("Edited %1").arg(round);

            timer.start();
            service.updateArchiveRecord(record);
            replace.push_back(timer.nsecsElapsed() / 1e6);

            timer.start();
            service.deleteArchive(record);
            remove.push_back(timer.nsecsElapsed() / 1e6);
        }
        timer.start();
        const qsizetype listed = service.loadArchiveLinks().size();
        const double load = timer.nsecsElapsed() / 1e6;
        QCOMPARE(listed, stored);

        qInfo("%d copies of 100 KB stored: add (incl. the loopback tolvex call) %.2f ms, replace %.2f ms, "
              "remove %.2f ms (medians of %d); reading the whole list %.1f ms",
            stored, median(add), median(replace), median(remove), rounds, load);
    }

    void syncPassGuiGaps()
    {
        constexpr int articles = 50;
        constexpr int imagesPerArticle = 5;
        constexpr qsizetype imageBytes = 400'000;

        QTemporaryDir dir;
        auto store = std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite")));

        // The fakes answer from their own thread, so that their work does not count as ours.
        QThread serverThread;
        serverThread.start();
        QObject context;
        context.moveToThread(&serverThread);
        FakeServer *tolvex = nullptr;
        std::vector<FakeServer *> imageHosts;
        QList<Link> unread;
        runOn(&context, [&] {
            tolvex = new FakeServer;
            for (int host = 0; host < imagesPerArticle; ++host)
                imageHosts.push_back(new FakeServer);
            for (int i = 0; i < articles; ++i) {
                const Link link = makeLink(i, tolvex->baseUrl());
                QString html = QStringLiteral("<h1>Article %1</h1>").arg(i) + QString(20'000, u'a');
                for (int image = 0; image < imagesPerArticle; ++image) {
                    FakeServer *host = imageHosts.at(image);
                    const QByteArray path = QByteArrayLiteral("/img/") + QByteArray::number(i) + ".png";
                    QByteArray bytes(imageBytes, char('a' + image));
                    bytes.append(path);
                    host->setPage(path, bytes, "image/png");
                    html += QStringLiteral(R"(<p><img src="%1"></p>)")
                                .arg(host->url(QString::fromLatin1(path)).toString());
                }
                tolvex->setReadableResult(link.url, QJsonObject { { QStringLiteral("content"), html } });
                unread.append(link);
            }
        });

        const QString endpoint = tolvex->tolvexEndpoint();
        ArchiveState state(store, dir.filePath(QStringLiteral("Archives")), [endpoint] { return endpoint; });

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, sinceTick.elapsed());
            sinceTick.restart();
        });
        // The same ticker with nothing to do: what the machine's own load costs.
        sinceTick.start();
        ticker.start();
        QTest::qWait(2000);
        ticker.stop();
        const qint64 idleGap = longestGap;
        longestGap = 0;

        QElapsedTimer pass;
        pass.start();
        sinceTick.start();
        ticker.start();
        QVERIFY(waitForTask(state.syncUnreadBookmarks(unread), std::chrono::minutes(5)).succeeded());
        ticker.stop();
        const qint64 passTime = pass.elapsed();

        QCOMPARE(state.downloadedCount(), articles);
        qInfo("sync pass of %d articles with %d images of %lld bytes each: %lld ms in all; longest GUI-thread gap "
              "between 5 ms timer ticks: %lld ms (%lld ms over 2 s without a pass)",
            articles, imagesPerArticle, qlonglong(imageBytes), passTime, longestGap, idleGap);

        runOn(&context, [&] {
            delete tolvex;
            for (FakeServer *host : imageHosts)
                delete host;
        });
        serverThread.quit();
        serverThread.wait();
    }

    void syncPassWithStoredCopies_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("10 copies") << 10;
        QTest::newRow("1000 copies") << 1000;
    }

    void syncPassWithStoredCopies()
    {
        QFETCH(int, stored);
        constexpr int articles = 20;

        QTemporaryDir dir;
        auto store = std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite")));
        const QString article = QStringLiteral("<p>%1</p>").arg(QString(100'000, u'x'));
        QList<Link> unread = seedCopies(*store, dir.filePath(QStringLiteral("Archives")), stored, article);

        // tolvex answers from its own thread, so that its work does not count as the GUI thread's.
        QThread serverThread;
        serverThread.start();
        QObject context;
        context.moveToThread(&serverThread);
        FakeServer *tolvex = nullptr;
        QList<Link> fresh;
        runOn(&context, [&] {
            tolvex = new FakeServer;
            for (int i = 0; i < articles; ++i) {
                const Link link = makeLink(i, tolvex->baseUrl());
                tolvex->setReadableResult(link.url, QJsonObject { { QStringLiteral("content"), article } });
                fresh.append(link);
            }
        });
        unread.append(fresh);

        const QString endpoint = tolvex->tolvexEndpoint();
        ArchiveState state(store, dir.filePath(QStringLiteral("Archives")), [endpoint] { return endpoint; });
        QCOMPARE(state.archiveLinks().size(), stored);

        GapMeter gaps;
        QElapsedTimer pass;
        pass.start();
        gaps.start();
        QVERIFY(waitForTask(state.syncUnreadBookmarks(unread), std::chrono::minutes(5)).succeeded());
        const qint64 longestGap = gaps.stop();
        const double passTime = pass.nsecsElapsed() / 1e6;

        QCOMPARE(state.downloadedCount(), stored + articles);
        qInfo("%d copies of 100 KB stored, sync pass of %d such articles: %.1f ms per download; longest "
              "GUI-thread gap between 5 ms timer ticks: %lld ms",
            stored, articles, passTime / articles, longestGap);

        runOn(&context, [&] { delete tolvex; });
        serverThread.quit();
        serverThread.wait();
    }

    void stateOperations_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("10 copies") << 10;
        QTest::newRow("1000 copies") << 1000;
    }

    void stateOperations()
    {
        QFETCH(int, stored);
        constexpr int rounds = 15;

        QTemporaryDir dir;
        auto store = std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite")));
        const QString article = QStringLiteral("<p>%1</p>").arg(QString(100'000, u'x'));
        seedCopies(*store, dir.filePath(QStringLiteral("Archives")), stored, article);
        FakeServer tolvex;
        const QString endpoint = tolvex.tolvexEndpoint();

        QElapsedTimer timer;
        timer.start();
        ArchiveState state(store, dir.filePath(QStringLiteral("Archives")), [endpoint] { return endpoint; });
        const double construction = timer.nsecsElapsed() / 1e6;

        std::vector<double> download, update, remove, refresh;
        for (int round = 0; round < rounds; ++round) {
            const Link link = makeLink(100'000 + round, tolvex.baseUrl());
            tolvex.setReadableResult(link.url, QJsonObject { { QStringLiteral("content"), article } });

            timer.start();
            QVERIFY(waitForTask(state.archiveLink(link)).succeeded());
            download.push_back(timer.nsecsElapsed() / 1e6);
            QCOMPARE(state.presentedError(), std::nullopt);

            const QList<ArchiveLink> links = state.archiveLinks();
            const auto made = std::find_if(links.cbegin(), links.cend(),
                [&link](const ArchiveLink &record) { return record.originalLinkId == link.id; });
            QVERIFY(made != links.cend());
            ArchiveLink edited = *made;
            edited.title = QStringLiteral("Edited %1").arg(round);

            timer.start();
            QVERIFY(*waitForTask(state.updateLink(edited)).value);
            update.push_back(timer.nsecsElapsed() / 1e6);

            timer.start();
            state.deleteLink(edited);
            remove.push_back(timer.nsecsElapsed() / 1e6);

            timer.start();
            state.refresh();
            refresh.push_back(timer.nsecsElapsed() / 1e6);
        }
        QCOMPARE(state.archiveLinks().size(), stored);

        // What the window goes through when the user refreshes: the longest GUI-thread stall.
        std::vector<double> refreshStalls;
        for (int round = 0; round < 3; ++round) {
            GapMeter gaps;
            gaps.start();
            bool refreshed = false;
            QTimer::singleShot(20, &state, [&] {
                state.refresh();
                refreshed = true;
            });
            QTRY_VERIFY(refreshed);
            QTest::qWait(50);
            refreshStalls.push_back(double(gaps.stop()));
        }
        std::printf("BENCH refresh_stall_ms_%d_copies %.0f ms\n", stored, median(refreshStalls));
        std::fflush(stdout);

        qInfo("%d copies of 100 KB stored: user download (incl. the loopback tolvex call) %.2f ms, update %.2f ms, "
              "delete %.2f ms (medians of %d); construction %.1f ms, refresh() %.1f ms",
            stored, median(download), median(update), median(remove), rounds, construction, median(refresh));
    }

    // The first start after an update that gave the stored copies outlines: 1,000 copies of
    // 100 KB stored by an earlier version are converted once. The longest GUI-thread stall from
    // making the archive state until every copy is listed, and the time until then; medians of
    // three fresh stores.
    void firstStartConversion()
    {
        constexpr int stored = 1000;
        const QString article = QStringLiteral("<p>%1</p>").arg(QString(100'000, u'x'));
        std::vector<double> stalls, listed;
        for (int run = 0; run < 3; ++run) {
            QTemporaryDir dir;
            auto store = std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite")));
            seedCopies(*store, dir.filePath(QStringLiteral("Archives")), stored, article, false);

            GapMeter gaps;
            QElapsedTimer timer;
            timer.start();
            gaps.start();
            ArchiveState state(
                store, dir.filePath(QStringLiteral("Archives")), [] { return std::optional<QString>(); });
            QTRY_COMPARE_WITH_TIMEOUT(state.archiveLinks().size(), stored, 120'000);
            stalls.push_back(double(gaps.stop()));
            listed.push_back(double(timer.elapsed()));
            QVERIFY(!store->hasRowsWithoutOutline(ArchiveService::archiveLinksKey));
        }
        std::printf("BENCH first_start_outline_stall_ms_1000_copies %.0f ms\n", median(stalls));
        std::printf("BENCH first_start_outline_listed_ms_1000_copies %.0f ms\n", median(listed));
        std::fflush(stdout);
    }

    void clearAll_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("articleBytes");
        QTest::addColumn<QString>("suffix"); // of the figures' names
        QTest::newRow("1000 copies") << 1000 << 100'000 << QString();
        QTest::newRow("5000 copies") << 5000 << 100'000 << QString();
        QTest::newRow("48 copies of 4 MB") << 48 << 4'000'000 << QStringLiteral("_4mb");
    }

    void clearAll()
    {
        QFETCH(int, stored);
        QFETCH(int, articleBytes);
        QFETCH(QString, suffix);
        const QByteArray article = QByteArray("<p>") + QByteArray(articleBytes, 'x') + QByteArray("</p>");
        std::vector<double> stalls, times, idle, writeWaits;
        for (int run = 0; run < 3; ++run) {
            QTemporaryDir dir;
            auto store = std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite")));
            const QDir archives(dir.filePath(QStringLiteral("Archives")));
            QVERIFY(QDir().mkpath(archives.path()));
            store->transaction([&] {
                for (int i = 0; i < stored; ++i) {
                    const QString fileId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                    QFile html(archives.filePath(fileId + QStringLiteral(".html")));
                    QVERIFY(html.open(QIODevice::WriteOnly) && html.write(article) == article.size());
                    const QDir images(archives.filePath(fileId + QStringLiteral("_images")));
                    QVERIFY(QDir().mkpath(images.path()));
                    for (int image = 0; image < 3; ++image) {
                        QFile file(images.filePath(QStringLiteral("%1.png").arg(image)));
                        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(2'000, 'i')) > 0);
                    }
                    ArchiveLink record;
                    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                    record.originalLinkId = QStringLiteral("stored-%1").arg(i);
                    record.title = QStringLiteral("Stored %1").arg(i);
                    record.content = QString::fromLatin1(article);
                    record.dataURL = QUrl::fromLocalFile(html.fileName());
                    record.url = QStringLiteral("https://example.org/stored/%1").arg(i);
                    record.dateAdded = QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i);
                    const QJsonObject json = record.toJson();
                    store->append(ArchiveService::archiveLinksKey, json, record.id, ArchiveService::recordOutline(json),
                        record.originalLinkId);
                }
            });
            ArchiveState state(store, archives.path(), [] { return std::optional<QString>(); });
            QCOMPARE(state.archiveLinks().size(), stored);
            writeOutToDisk(dir.path());

            GapMeter gaps;
            // The same wait with nothing to do: what the machine's own load costs.
            gaps.start();
            QTest::qWait(int(std::clamp<qint64>(times.empty() ? 2000 : qint64(times.back()), 1000, 10'000)));
            idle.push_back(double(gaps.stop()));
            QElapsedTimer timer;
            std::optional<StoreWriter> writer(std::in_place, store->filePath());
            timer.start();
            gaps.start();
            state.clearAllArchives();
            QTRY_VERIFY_WITH_TIMEOUT(state.archiveLinks().isEmpty(), 600'000);
            stalls.push_back(double(gaps.stop()));
            times.push_back(double(timer.elapsed()));
            // Until the clear has ended, files included.
            QTRY_VERIFY_WITH_TIMEOUT(!state.isClearing(), 600'000);
            writeWaits.push_back(writer->stop());
            writer.reset();
            QVERIFY(store->read(ArchiveService::archiveLinksKey).isEmpty());
            QCOMPARE(archives.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        }
        const QByteArray name = QByteArray::number(stored) + "_copies" + suffix.toLatin1();
        std::printf("BENCH clear_all_stall_ms_%s %.0f ms\n", name.constData(), median(stalls));
        std::printf("BENCH clear_all_ms_%s %.0f ms\n", name.constData(), median(times));
        std::printf("BENCH clear_all_store_write_wait_ms_%s %.0f ms\n", name.constData(), median(writeWaits));
        qInfo("longest GUI-thread gap while idle as long: %.0f ms", median(idle));
        std::fflush(stdout);
    }

    void copyTextUpdate()
    {
        constexpr int rounds = 9;
        QTemporaryDir dir;
        auto store = std::make_shared<GroupStore>(dir.filePath(QStringLiteral("store.sqlite")));
        // Markup as articles have it: quotes and line breaks, which JSON escapes, and letters
        // beyond ASCII.
        const QString paragraph = QStringLiteral("<p class=\"text\">Grüße aus dem Archiv, line after line.</p>\n");
        QString large;
        while (large.toUtf8().size() < 16 * 1024 * 1024)
            large += paragraph.repeated(4096);
        const QString small = paragraph.repeated(100'000 / int(paragraph.toUtf8().size()));
        const QList<Link> bookmarks = seedCopies(*store, dir.filePath(QStringLiteral("Archives")), 10, small);

        ArchiveLink record;
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        record.originalLinkId = QStringLiteral("large");
        record.title = QStringLiteral("Large");
        record.content = large;
        record.dataURL = QUrl(QStringLiteral("about:blank"));
        record.url = QStringLiteral("https://example.org/large");
        record.dateAdded = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        const QJsonObject json = record.toJson();
        store->append(ArchiveService::archiveLinksKey, json, record.id, ArchiveService::recordOutline(json),
            record.originalLinkId);
        writeOutToDisk(dir.path());

        ArchiveState state(store, dir.filePath(QStringLiteral("Archives")), [] { return std::optional<QString>(); });
        QTRY_COMPARE(state.archiveLinks().size(), 11);
        const auto listed = [&state](const QString &bookmarkId) {
            const QList<ArchiveLink> links = state.archiveLinks();
            return *std::find_if(links.cbegin(), links.cend(),
                [&bookmarkId](const ArchiveLink &link) { return link.originalLinkId == bookmarkId; });
        };

        // Alternately the large copy and a small one, so that both meet the store in the same state.
        std::vector<double> largeGaps, largeTimes, smallTimes;
        QElapsedTimer timer;
        GapMeter gaps;
        for (int round = 0; round < rounds; ++round) {
            for (const QString &bookmarkId : { QStringLiteral("large"), bookmarks.first().id }) {
                ArchiveLink edited = listed(bookmarkId);
                QVERIFY(!edited.content);
                edited.title = QStringLiteral("Edited %1").arg(round);
                const bool isLarge = bookmarkId == record.originalLinkId;
                gaps.start();
                timer.start();
                QCOMPARE(waitForTask(state.updateLink(edited)).value, std::optional<bool>(true));
                (isLarge ? largeTimes : smallTimes).push_back(timer.nsecsElapsed() / 1e6);
                const qint64 gap = gaps.stop();
                QCOMPARE(listed(bookmarkId).title, edited.title);
                if (isLarge)
                    largeGaps.push_back(double(gap));
            }
        }
        // The article stays as it was.
        const std::optional<GroupStore::Row> stored = store->readFirst(ArchiveService::archiveLinksKey, record.id);
        QVERIFY(stored);
        QCOMPARE(stored->value[QLatin1String("content")].toString(), large);
        std::printf("BENCH copy_text_update_gui_stall_ms_16mb_article %.0f ms\n", median(largeGaps));
        std::printf("BENCH copy_text_update_stored_ms_16mb_article %.1f ms\n", median(largeTimes));
        std::printf(
            "BENCH copy_text_update_ratio_16mb_to_100kb_article %.1f ratio\n", median(largeTimes) / median(smallTimes));
        std::fflush(stdout);
    }
};

ORVEL_TEST_GUILESS_MAIN(BenchArchive)
#include "bench_archive.moc"
