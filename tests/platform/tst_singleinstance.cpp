#include "platform/SingleInstance.h"

#include "TestMain.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterStartDefersToTheRunningOne_data();
    void laterStartDefersToTheRunningOne();
    void socketLeftByAnEndedProgramIsTakenOver();
};

void TestSingleInstance::laterStartDefersToTheRunningOne_data()
{
    QTest::addColumn<QString>("firstFolder");
    QTest::addColumn<QString>("laterFolder");
    QTest::addColumn<bool>("defers");

    QTest::newRow("same data folder") << "data/orvel"
                                      << "data/orvel" << true;
    QTest::newRow("same data folder, written otherwise") << "data/orvel"
                                                         << "data/./orvel/" << true;
    QTest::newRow("other data folder") << "data/orvel"
                                       << "other/orvel" << false;
}

void TestSingleInstance::laterStartDefersToTheRunningOne()
{
    QFETCH(QString, firstFolder);
    QFETCH(QString, laterFolder);
    QFETCH(bool, defers);
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());

    SingleInstance first(root.filePath(firstFolder), runtime.path());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    QVERIFY(first.claim());
    QVERIFY(first.isListening());
    // Only the user may talk to it.
    QCOMPARE(QFileInfo(first.serverPath()).permissions()
            & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
        QFile::Permissions());

    SingleInstance later(root.filePath(laterFolder), runtime.path());
    QCOMPARE(later.claim(), !defers);
    QCOMPARE(later.isListening(), !defers);
    if (defers) {
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 20000);
        // And once more for the start after that.
        SingleInstance third(root.filePath(laterFolder), runtime.path());
        QVERIFY(!third.claim());
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 2, 20000);
    } else {
        QVERIFY(first.isListening());
        QCOMPARE(activations.count(), 0);
    }
}

// A program that crashed left its socket file; the next start listens in its place, and the start
// after that finds it.
void TestSingleInstance::socketLeftByAnEndedProgramIsTakenOver()
{
    QTemporaryDir root;
    QTemporaryDir runtime;
    QVERIFY(root.isValid() && runtime.isValid());
    const QString folder = root.filePath(QStringLiteral("data"));
    const QString path = SingleInstance(folder, runtime.path()).serverPath();

    // A socket bound and closed without being removed, as a killed program leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    QVERIFY(size_t(encoded.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));

    SingleInstance next(folder, runtime.path());
    QSignalSpy activations(&next, &SingleInstance::activationRequested);
    QVERIFY(next.claim());
    QVERIFY(next.isListening());
    SingleInstance later(folder, runtime.path());
    QVERIFY(!later.claim());
    QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 1, 20000);
}

ORVEL_TEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
