/*
 * Checks the share helper's command line. ShareCommandLine::parse turns arguments, or a JSON
 * object on standard input, into a run request, an error or a help result. inputItem turns a
 * request into an item that processInputItems reads back, and exitStatus maps outcomes to exit
 * codes. The last three tests start the built program as a separate process with a chosen
 * environment and check its exit code, what it prints and whether it keeps running. parse takes
 * the arguments with the program name first and a function that reads standard input, which it
 * calls only when that input is needed.
 */
#include "TaskWait.h"
#include "TestMain.h"
#include "share/ExtensionContext.h"
#include "share/ShareCommandLine.h"
#include "share/SharedItems.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using ShareCommandLine::ParseResult;

// Registers the optional types so QTest data columns can hold them.
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Prepended to every argument list, because parse expects the program name first, as in argv.
const QString program = QStringLiteral("orvel-share");

// Pads the JSON with trailing spaces up to size bytes; whitespace after the object keeps it valid
// JSON, so only the length varies. For example, a 10-byte object with size 12 gives the object
// followed by two spaces.
QByteArray paddedJson(const QByteArray &json, qint64 size)
{
    return json + QByteArray(size - json.size(), ' ');
}

}

class TestShareCommandLine final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QByteArray>>("standardInput");
        QTest::addColumn<ParseResult::Kind>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("description");

        // An empty optional stands for standard input that could not be read, as in the "stdin
        // unreadable" row.
        const std::optional<QByteArray> noInput;
        const std::optional<QString> none;
        const auto text = [](const char *value) { return std::optional<QString>(QString::fromUtf8(value)); };
        const auto input = [](const QByteArray &bytes) { return std::optional<QByteArray>(bytes); };
        const QString url = QStringLiteral("https://example.org/a?b=1");
        const auto run = ParseResult::Kind::run;
        const auto error = ParseResult::Kind::error;

        QTest::newRow("URL alone") << QStringList { url } << noInput << run << url << none << none;
        QTest::newRow("title and description")
            << QStringList { QStringLiteral("--title"), QStringLiteral("T"), url, QStringLiteral("--description=D") }
            << noInput << run << url << text("T") << text("D");
        // --title= gives an empty title, which is kept apart from no title (nullopt).
        QTest::newRow("empty title is given")
            << QStringList { QStringLiteral("--title="), url } << noInput << run << url << text("") << none;
        // After -- the next argument is taken as the URL.
        QTest::newRow("URL after --") << QStringList { QStringLiteral("--"), url } << noInput << run << url << none
                                      << none;
        QTest::newRow("help") << QStringList { QStringLiteral("--help") } << noInput << ParseResult::Kind::help
                              << QString() << none << none;
        QTest::newRow("no URL") << QStringList { QStringLiteral("--title"), QStringLiteral("T") } << noInput << error
                                << QString() << none << none;
        QTest::newRow("two URLs") << QStringList { url, url } << noInput << error << QString() << none << none;
        QTest::newRow("relative URL") << QStringList { QStringLiteral("example.org/a") } << noInput << error
                                      << QString() << none << none;
        QTest::newRow("unknown option") << QStringList { QStringLiteral("--private"), url } << noInput << error
                                        << QString() << none << none;
        QTest::newRow("title twice") << QStringList { QStringLiteral("--title=A"), QStringLiteral("--title=B"), url }
                                     << noInput << error << QString() << none << none;
        // --stdin cannot be combined with a URL argument.
        QTest::newRow("stdin with a URL argument")
            << QStringList { QStringLiteral("--stdin"), url } << input("{\"url\":\"https://example.org/\"}") << error
            << QString() << none << none;

        const QStringList stdinArgument { QStringLiteral("--stdin") };
        QTest::newRow("stdin object")
            << stdinArgument << input("{\"url\":\"https://example.org/a?b=1\",\"title\":\"T\",\"description\":\"D\"}")
            << run << url << text("T") << text("D");
        // A JSON null title reads as no title.
        QTest::newRow("stdin null title")
            << stdinArgument << input("{\"url\":\"https://example.org/a?b=1\",\"title\":null}") << run << url << none
            << none;
        // The size limit is inclusive: exactly maxStandardInputSize bytes parse, and one byte more
        // is refused.
        QTest::newRow("stdin of exactly 1 MiB")
            << stdinArgument
            << input(paddedJson("{\"url\":\"https://example.org/a?b=1\"}", ShareCommandLine::maxStandardInputSize))
            << run << url << none << none;
        QTest::newRow("stdin over 1 MiB")
            << stdinArgument
            << input(paddedJson("{\"url\":\"https://example.org/a?b=1\"}", ShareCommandLine::maxStandardInputSize + 1))
            << error << QString() << none << none;
        QTest::newRow("stdin title not text")
            << stdinArgument << input("{\"url\":\"https://example.org/\",\"title\":5}") << error << QString() << none
            << none;
        QTest::newRow("stdin without url")
            << stdinArgument << input("{\"title\":\"T\"}") << error << QString() << none << none;
        QTest::newRow("stdin array") << stdinArgument << input("[\"https://example.org/\"]") << error << QString()
                                     << none << none;
        QTest::newRow("stdin not JSON") << stdinArgument << input("https://example.org/") << error << QString() << none
                                        << none;
        QTest::newRow("stdin unreadable") << stdinArgument << noInput << error << QString() << none << none;
        // Only web addresses: a script, a local file or another scheme never reaches the form.
        QTest::newRow("javascript URL") << QStringList { QStringLiteral("javascript:alert(1)") } << noInput << error
                                        << QString() << none << none;
        // The scheme check ignores case, so capitals do not get a script through.
        QTest::newRow("JavaScript URL in capitals") << QStringList { QStringLiteral("JAVASCRIPT://x/%0Aalert(1)") }
                                                    << noInput << error << QString() << none << none;
        QTest::newRow("file URL") << QStringList { QStringLiteral("file:///etc/passwd") } << noInput << error
                                  << QString() << none << none;
        QTest::newRow("data URL") << QStringList { QStringLiteral("data:text/html,<b>x</b>") } << noInput << error
                                  << QString() << none << none;
        QTest::newRow("ftp URL") << QStringList { QStringLiteral("ftp://example.org/a") } << noInput << error
                                 << QString() << none << none;
        // A web scheme alone is not enough; the address also needs a host.
        QTest::newRow("web scheme without host")
            << QStringList { QStringLiteral("https:/a") } << noInput << error << QString() << none << none;
        // The text as given: the server matches bookmarks on it.
        QTest::newRow("web address in capitals") << QStringList { QStringLiteral("HTTPS://example.org/a") } << noInput
                                                 << run << QStringLiteral("HTTPS://example.org/a") << none << none;
        // A non-ASCII host, lowercase percent escapes, an encoded tilde and a bar. The request
        // must keep this text byte for byte rather than any form a parser would produce.
        const QString rewritable = QString::fromUtf8("https://例え.jp/caf%e2%82%ac/%7Ex?a=b|c");
        QTest::newRow("text a URL parser rewrites")
            << QStringList { rewritable } << noInput << run << rewritable << none << none;
        QTest::newRow("stdin javascript URL")
            << stdinArgument << input("{\"url\":\"javascript:alert(1)\"}") << error << QString() << none << none;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QByteArray>, standardInput);
        QFETCH(ParseResult::Kind, kind);
        QFETCH(QString, url);
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, description);

        bool readInput = false;
        // The reader records that it ran, so the test can check that standard input is read only
        // when needed.
        const ParseResult result = ShareCommandLine::parse(QStringList { program } + arguments, [&] {
            readInput = true;
            return standardInput;
        });
        QCOMPARE(result.kind, kind);
        // Standard input is read only when --stdin is the sole argument; with a URL argument as
        // well, the error comes before any read.
        QCOMPARE(readInput, arguments.contains(QStringLiteral("--stdin")) && arguments.size() == 1);
        // Any error must carry a message, but its wording is not checked here.
        if (kind == ParseResult::Kind::error) {
            QVERIFY(!result.errorMessage.isEmpty());
            return;
        }
        if (kind == ParseResult::Kind::run) {
            QCOMPARE(result.request.url, url);
            QCOMPARE(result.request.title, title);
            QCOMPARE(result.request.description, description);
        }
    }

    // The request becomes an item that the shared-item walk reads back unchanged.
    void inputItemReadsBack_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("description");
        const std::optional<QString> none;
        QTest::newRow("neither") << none << none;
        QTest::newRow("title only") << std::optional<QString>(QStringLiteral("T")) << none;
        QTest::newRow("both, empty title")
            << std::optional<QString>(QString(QLatin1String(""))) << std::optional<QString>(QStringLiteral("D"));
    }

    void inputItemReadsBack()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, description);
        // A fixed URL with the row's title and description, each of which may be absent.
        const ShareCommandLine::ShareRequest request { QStringLiteral("https://example.org/"), title, description };

        const ExtensionItem item = ShareCommandLine::inputItem(request);
        // Twice: reading an item leaves it as it was.
        for (int round = 0; round < 2; ++round) {
            // waitForTask blocks until the task from processInputItems finishes, then gives its
            // outcome.
            const auto outcome = orvel::test::waitForTask(processInputItems({ item }));
            QVERIFY(outcome.succeeded());
            QCOMPARE(outcome.value->url, std::optional<QString>(request.url));
            QCOMPARE(outcome.value->title, title);
            QCOMPARE(outcome.value->description, description);
        }
    }

    void exitStatus()
    {
        QCOMPARE(ShareCommandLine::exitStatus(ExtensionContext::Outcome::completed), 0);
        QCOMPARE(ShareCommandLine::exitStatus(ExtensionContext::Outcome::cancelled), 3);
    }

    // The program itself: what the calling program sees before any window.
    void programExitsEarly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("unopenableStore");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");

        QTest::newRow("help") << QStringList { QStringLiteral("--help") } << false << 0
                              << QStringLiteral("Usage: orvel-share");
        // Usage errors exit with 2 and print to standard error; help exits with 0 and prints to
        // standard output.
        QTest::newRow("no URL") << QStringList {} << false << 2 << QStringLiteral("orvel-share: no URL given");
        // Refused before the store is opened: an unopenable store does not change the answer.
        QTest::newRow("javascript URL") << QStringList { QStringLiteral("javascript:alert(1)") } << true << 2
                                        << QStringLiteral("is not a web address");
        QTest::newRow("file URL") << QStringList { QStringLiteral("file:///etc/passwd") } << false << 2
                                  << QStringLiteral("is not a web address");
    }

    void programExitsEarly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, unopenableStore);
        QFETCH(int, status);
        QFETCH(QString, output);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (unopenableStore) {
            // A data folder that is a file: the shared folder cannot be made inside it.
            const QString file = folder.filePath(QStringLiteral("not-a-folder"));
            QFile blocker(file);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), file);
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        // The program path comes from the ORVEL_SHARE_PROGRAM macro.
        process.start(QStringLiteral(ORVEL_SHARE_PROGRAM), arguments);
        // Up to 20 seconds for a program that should exit before showing any window.
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        // Output is taken from standard output on success and from standard error otherwise,
        // matching where each case prints.
        const QString printed
            = QString::fromLocal8Bit(status == 0 ? process.readAllStandardOutput() : process.readAllStandardError());
        QVERIFY2(printed.contains(output), qPrintable(printed));
    }

    // A store that cannot be opened is said on the terminal and in a window, which waits for the
    // user; the program does not just vanish.
    void unopenableStoreIsShownInAWindow()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A data folder that is a file: the shared folder cannot be made inside it.
        const QString file = folder.filePath(QStringLiteral("not-a-folder"));
        QFile blocker(file);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), file);
        // The offscreen platform lets the program open its window without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ORVEL_SHARE_PROGRAM), { QStringLiteral("https://example.org/") });
        QVERIFY(process.waitForStarted());
        QString printed;
        // Reads standard error repeatedly and accumulates it until the message appears or 20
        // seconds pass.
        QTRY_VERIFY2_WITH_TIMEOUT((printed += QString::fromLocal8Bit(process.readAllStandardError()))
                                      .contains(QStringLiteral("UserDefaults suite could not be created: ")),
            qPrintable(printed), 20000);
        // Still running after 1.5 seconds means the window is waiting for the user; the test then
        // kills the program itself.
        QVERIFY(!process.waitForFinished(1500));
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        QVERIFY(process.waitForFinished());
    }

    // With usable input the program shows its form and waits for the user.
    void programStaysUpWithItsForm()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No Secret Service: the settings read as empty at once instead of waiting for one.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ORVEL_SHARE_PROGRAM),
            { QStringLiteral("https://example.org"), QStringLiteral("--title"), QStringLiteral("T") });
        QVERIFY(process.waitForStarted());
        // Still running after 1.5 seconds counts as the form being up; the program is then killed
        // so the test ends.
        QVERIFY(!process.waitForFinished(1500));
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        QVERIFY(process.waitForFinished());
    }
};

ORVEL_TEST_GUILESS_MAIN(TestShareCommandLine)
#include "tst_sharecommandline.moc"
