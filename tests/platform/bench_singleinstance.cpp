// What a start costs when a lock file was left behind, printed rather than asserted (timings vary
// by machine):
//
//   claimOverLeftLock   the time claim() takes to make a start the running program with no lock
//                       file, over a lock file holding garbage and over one naming this running
//                       program, each just written; medians of three runs of each, the first
//                       included, and the ratio of each to the claim without a lock file.
//
// Run by hand: bench_singleinstance

#include "platform/SingleInstance.h"

#include "TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds, or nothing when the start did not become the running program.
std::optional<double> claimOver(const std::optional<QByteArray> &lockContents)
{
    QTemporaryDir root;
    QTemporaryDir runtime;
    const QString folder = root.filePath(QStringLiteral("data"));
    if (lockContents) {
        QFile lock(SingleInstance(folder, runtime.path()).lockPath());
        if (!lock.open(QIODevice::WriteOnly) || lock.write(*lockContents) != lockContents->size())
            return std::nullopt;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    SingleInstance start(folder, runtime.path());
    if (!start.claim() || !start.isListening())
        return std::nullopt;
    return elapsed.nsecsElapsed() / 1e6;
}

}

class BenchSingleInstance final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void claimOverLeftLock()
    {
        const QByteArray namingThisProgram = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
            + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
        const std::vector<std::pair<const char *, std::optional<QByteArray>>> cases = {
            { "none", std::nullopt },
            { "garbage", QByteArray("\xff\x00 not a lock\n", 14) },
            { "naming_running_program", namingThisProgram },
        };
        double withoutLock = 0;
        for (const auto &[name, contents] : cases) {
            std::vector<double> times;
            for (int round = 0; round < 3; ++round) {
                const std::optional<double> time = claimOver(contents);
                QVERIFY2(time, name);
                times.push_back(*time);
            }
            const double time = median(times);
            std::printf("BENCH singleinstance_claim_lock_%s_time %.2f ms\n", name, time);
            if (!contents)
                withoutLock = time;
            else
                std::printf("BENCH singleinstance_claim_lock_%s_ratio %.2f ratio\n", name, time / withoutLock);
        }
        std::fflush(stdout);
    }
};

ORVEL_TEST_GUILESS_MAIN(BenchSingleInstance)
#include "bench_singleinstance.moc"
