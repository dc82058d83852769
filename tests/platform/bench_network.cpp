// What a huge answer costs, printed rather than asserted (timings vary by machine):
//
//   hugeAnswer   a 100 MB answer to a request whose kind allows 8 MB (a page of bookmarks), beside
//                the same answer read whole: the time until the request ends, the longest time the
//                GUI thread went without serving a 5 ms timer, and how much the peak memory grew.
//                The server runs on its own thread, so its work does not count as the GUI thread's.
//                Times and gaps are medians of three runs of each, the first included, the two
//                alternating; the peak growth is that of the first run of each (the peak only ever
//                grows).
//
// Run by hand: bench_network

#include "platform/Network.h"

#include "FakeServer.h"
#include "TaskWait.h"
#include "TestMain.h"
#include "model/OrvelError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using orvel::test::FakeServer;
using orvel::test::ScriptedResponse;

namespace {

// The peak resident memory of the process so far, in KB.
qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

struct Cost {
    double milliseconds = 0;
    qint64 longestGap = 0;
    qint64 peakGrowthKb = 0;
    bool failed = false;
};

Cost fetch(const QUrl &url, qint64 cap)
{
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        longestGap = std::max(longestGap, sinceTick.elapsed());
        sinceTick.restart();
    });

    const qint64 peakBefore = peakMemoryKb();
    QElapsedTimer elapsed;
    elapsed.start();
    sinceTick.start();
    ticker.start();
    const auto outcome = orvel::test::waitForTask(
        Network::send(Network::makeRequest(url), "GET", {}, Network::Limits { .maxBodyBytes = cap }),
        std::chrono::minutes(2));
    ticker.stop();
    Cost cost;
    cost.milliseconds = elapsed.nsecsElapsed() / 1e6;
    cost.longestGap = longestGap;
    cost.peakGrowthKb = peakMemoryKb() - peakBefore;
    cost.failed = !outcome.succeeded();
    return cost;
}

}

class BenchNetwork final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hugeAnswer()
    {
        constexpr qint64 size = 100 * 1024 * 1024;
        QThread serverThread;
        serverThread.start();
        QObject context;
        context.moveToThread(&serverThread);
        FakeServer *server = nullptr;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                server = new FakeServer;
                ScriptedResponse huge;
                huge.status = 200;
                huge.body = "{}";
                huge.fillerBytes = size;
                huge.sticky = true;
                server->script("GET", "/huge", huge);
            },
            Qt::BlockingQueuedConnection);
        const QUrl url = server->url(QStringLiteral("/huge"));

        // The capped one first in each round: the peak only ever grows.
        std::vector<double> cappedTimes, wholeTimes, cappedGaps, wholeGaps;
        qint64 cappedPeakGrowth = 0;
        qint64 wholePeakGrowth = 0;
        for (int round = 0; round < 3; ++round) {
            const Cost capped = fetch(url, 8 * 1024 * 1024);
            const Cost whole = fetch(url, 2 * size);
            QVERIFY(capped.failed);
            QVERIFY(!whole.failed);
            cappedTimes.push_back(capped.milliseconds);
            wholeTimes.push_back(whole.milliseconds);
            cappedGaps.push_back(double(capped.longestGap));
            wholeGaps.push_back(double(whole.longestGap));
            if (round == 0) {
                cappedPeakGrowth = capped.peakGrowthKb;
                wholePeakGrowth = whole.peakGrowthKb;
            }
        }

        std::printf("BENCH network_huge_answer_capped_time %.1f ms\n", median(cappedTimes));
        std::printf("BENCH network_huge_answer_whole_time %.1f ms\n", median(wholeTimes));
        std::printf("BENCH network_huge_answer_time_ratio %.4f ratio\n", median(cappedTimes) / median(wholeTimes));
        std::printf("BENCH network_huge_answer_capped_gui_gap %.0f ms\n", median(cappedGaps));
        std::printf("BENCH network_huge_answer_whole_gui_gap %.0f ms\n", median(wholeGaps));
        std::printf("BENCH network_huge_answer_capped_peak_growth %lld KB\n", cappedPeakGrowth);
        std::printf("BENCH network_huge_answer_whole_peak_growth %lld KB\n", wholePeakGrowth);
        std::fflush(stdout);

        QMetaObject::invokeMethod(
            &context, [&] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    }
};

ORVEL_TEST_GUILESS_MAIN(BenchNetwork)
#include "bench_network.moc"
