// A program that claims its data folder's single instance as orvel does, for tst_singleinstance to
// start as the running program and as later starts.
//
//   singleinstance_helper DATA_FOLDER RUNTIME_FOLDER [--spare-files N]
//
// It says on standard output, one line each: "waiting" when the running program has not confirmed
// for a while; "gave up" when it cannot listen and gave the lock up (why, on standard error); then
// "running" when it became the running one, or "deferred" when the running one confirmed (it then
// ends with status 0); "activated" for every later start it answered.
// --spare-files leaves the running one N file descriptors beyond those it has open.
// Standard input: "quit" leaves the event loop, as a quitting program does before it ends, and
// says "quitting": the instance stays until the input ends. Other input, or its end, ends the program.

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void leaveSpareFiles(rlim_t spare)
{
    const rlim_t open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = open + spare;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    SingleInstance instance(arguments.value(1), arguments.value(2));
    QObject::connect(&instance, &SingleInstance::waitingForRunningProgram, &instance, [] { say("waiting"); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &instance, [] { say("activated"); });
    QObject::connect(&instance, &SingleInstance::guardGivenUp, &instance, [](const QString &why) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        say("gave up");
    });
    if (!instance.claim()) {
        say("deferred");
        return 0;
    }
    if (arguments.value(3) == QStringLiteral("--spare-files"))
        leaveSpareFiles(arguments.value(4).toULong());
    say("running");

    bool quitting = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[64];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        quitting = size > 0 && QByteArray(buffer, size).startsWith("quit");
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    if (quitting) {
        say("quitting");
        char buffer[64];
        while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) { }
    }
    return 0;
}
