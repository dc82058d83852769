#include "E2E.h"
#include "TestMain.h"
#include "app/settings/SettingsView.h"
#include "archive/ArchiveService.h"
#include "model/ArchiveLink.h"
#include "platform/GroupStore.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

using namespace orvel::test;

// The desktop around the application falls short: no Secret Service is running (this test runs
// without a session bus), or the data folder cannot be written. The user is told, and nothing
// stored is lost.
class TestEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutSecretService();
    void readOnlyDataFolder_data();
    void readOnlyDataFolder();
};

void TestEnvironment::withoutSecretService()
{
    QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    FakeServer server;
    AppRun run;
    QVERIFY(run.start());

    // Nothing can be read, so nothing is configured: the settings window comes up.
    QTRY_VERIFY(windowShowing<SettingsView>());
    QWidget *settings = windowShowing<SettingsView>();
    // Said at once, before anything is typed: the empty fields are not what is stored.
    QTRY_VERIFY(showsLabelContaining(
        settings, QStringLiteral("The stored settings could not be read: No Secret Service is available")));
    typeInto(fieldLabelled(settings, QStringLiteral("API Key")), server.token());

    // The window says that the key was not kept, and why; the token itself is never shown.
    QTRY_VERIFY(showsLabelContaining(settings, QStringLiteral("Not saved: No Secret Service is available")));
    QVERIFY(!showsLabelContaining(settings, server.token()));
    chooseTab(settings->findChild<QTabWidget *>(), QStringLiteral("Metadata"));
    typeInto(fieldLabelled(settings, QStringLiteral("Metadata Endpoint (Optional)")), server.tolvexEndpoint());
    QTRY_VERIFY(showsLabelContaining(settings, QStringLiteral("Not saved: No Secret Service is available")));

    // Nothing was written anywhere else instead.
    QDirIterator files(QString::fromLocal8Bit(testRoot()), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(server.token().toUtf8()), qPrintable(file.fileName()));
    }
}

namespace {

// The bytes of every file under the folder, by path.
QMap<QString, QByteArray> fingerprint(const QString &folder)
{
    QMap<QString, QByteArray> result;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            result.insert(file.fileName(), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return result;
}

// Gives the owner write permission again when it goes, so the folder can be checked and removed.
struct WritableAgain {
    QString folder;
    ~WritableAgain()
    {
        QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOwner);
        QDirIterator entries(
            folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        }
    }
};

void makeReadOnly(const QString &folder)
{
    const QFileDevice::Permissions read = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions enter = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile::setPermissions(path, QFileInfo(path).isDir() ? read | enter : read);
    }
    QFile::setPermissions(folder, read | enter);
}

}

void TestEnvironment::readOnlyDataFolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("withStore");

    const QStringList share = { QStringLiteral("http://127.0.0.1:1/page") };
    QTest::newRow("orvel, empty data folder") << QStringLiteral(ORVEL_BINARY) << QStringList() << false;
    QTest::newRow("orvel, stored copies") << QStringLiteral(ORVEL_BINARY) << QStringList() << true;
    QTest::newRow("orvel-share, empty data folder") << QStringLiteral(ORVEL_SHARE_BINARY) << share << false;
    QTest::newRow("orvel-share, stored copies") << QStringLiteral(ORVEL_SHARE_BINARY) << share << true;
}

// The real programs, started as a user whose data folder is read-only. Root writes anyway, so as
// root they run as "nobody".
void TestEnvironment::readOnlyDataFolder()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, withStore);

    const bool asRoot = ::geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (asRoot && setpriv.isEmpty())
        QSKIP("running as root without setpriv: permissions would not apply");

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QFile::setPermissions(root.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
    const QString data = root.filePath(QStringLiteral("data"));
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(home));
    QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (asRoot)
        QVERIFY(::chown(QFile::encodeName(home).constData(), 65534, 65534) == 0);

    if (withStore) {
        // What an earlier run left: the store with one copy's record, and the copy's file.
        const QString group = QDir(data).filePath(QStringLiteral(ORVEL_GROUP_ID));
        QVERIFY(QDir().mkpath(group + QStringLiteral("/Archives")));
        QFile html(group + QStringLiteral("/Archives/COPY.html"));
        QVERIFY(html.open(QIODevice::WriteOnly));
        html.write("<p>Kept</p>");
        html.close();
        ArchiveLink copy;
        copy.id = QStringLiteral("COPY");
        copy.originalLinkId = QStringLiteral("7");
        copy.title = QStringLiteral("Kept");
        copy.dataURL = QUrl::fromLocalFile(html.fileName());
        copy.url = QStringLiteral("http://127.0.0.1:1/kept");
        copy.dateAdded = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
        GroupStore store(group + QStringLiteral("/store.sqlite"));
        store.append(
            ArchiveService::archiveLinksKey, copy.toJson(), copy.id, ArchiveService::recordOutline(copy.toJson()));
    }
    std::optional<WritableAgain> restore;
    makeReadOnly(data);
    restore.emplace(WritableAgain { data });
    const QMap<QString, QByteArray> before = fingerprint(data);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    if (asRoot) {
        process.start(setpriv,
            QStringList { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                QStringLiteral("--clear-groups"), program }
                + arguments);
    } else {
        process.start(program, arguments);
    }
    QVERIFY(process.waitForStarted(10000));

    // It says why on the terminal, and in a window that waits for the user rather than a program
    // that never appears.
    QString errors;
    QTRY_VERIFY2_WITH_TIMEOUT((errors += QString::fromLocal8Bit(process.readAllStandardError()))
                                  .contains(QStringLiteral("UserDefaults suite could not be created")),
        qPrintable(errors), 30000);
    QVERIFY2(errors.contains(QDir(data).filePath(QStringLiteral(ORVEL_GROUP_ID))), qPrintable(errors));
    QVERIFY2(!process.waitForFinished(1500), "stopped without showing why");
    process.kill();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(fingerprint(data), before);

    // The stored copy is all there once the folder can be written again.
    restore.reset();
    if (withStore) {
        GroupStore store(QDir(data).filePath(QStringLiteral(ORVEL_GROUP_ID "/store.sqlite")));
        const QList<GroupStore::Row> rows = store.read(ArchiveService::archiveLinksKey);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.constFirst().id, std::optional<QString>(QStringLiteral("COPY")));
    }
}

ORVEL_TEST_MAIN(TestEnvironment)
#include "tst_e2e_environment.moc"
