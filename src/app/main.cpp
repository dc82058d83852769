#include "app/OrvelApp.h"
#include "platform/GroupFolder.h"
#include "platform/GroupStore.h"
#include "platform/SingleInstance.h"
#include "views/AlertPresenter.h"
#include "views/FocusFrameStyle.h"

#include <QApplication>
#include <QStyle>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvel"));
    QApplication::setDesktopFileName(QStringLiteral("orvel"));
    QApplication::setStyle(new FocusFrameStyle(QApplication::style()->name()));

    // One program per session and data folder: a later start brings the running one forward and
    // ends, so that two programs never work on one store. One that is not answered waits for the
    // running program to end, and runs then. A program that cannot be asked lets later starts run.
    SingleInstance instance(GroupFolder::path());
    QObject::connect(&instance, &SingleInstance::waitingForRunningProgram, &instance, [] {
        std::fprintf(stderr, "orvel is running already but does not answer; waiting until it answers or ends\n");
    });
    QObject::connect(&instance, &SingleInstance::guardGivenUp, &instance, [](const QString &why) {
        std::fprintf(stderr, "orvel cannot listen for a later start (%s), so a later start runs beside this one\n",
            qPrintable(why));
    });
    if (!instance.claim())
        return 0;

    std::unique_ptr<OrvelApp> app;
    try {
        app = std::make_unique<OrvelApp>();
    } catch (const GroupStoreError &error) {
        // Without the shared store there is nothing to show but why: on the terminal, and in a
        // window for whoever started the program from a menu. It ends when that is dismissed.
        std::fprintf(stderr, "UserDefaults suite could not be created: %s\n", error.what());
        QApplication::setQuitOnLastWindowClosed(false); // the dismissal's status is the program's
        presentStartupFailure(QObject::tr("orvel cannot start"), error.message(), [] { QCoreApplication::exit(1); });
        return QApplication::exec();
    }
    QObject::connect(app.get(), &OrvelApp::quitRequested, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    app->answerLaterStarts(instance);
    app->show();
    return QApplication::exec();
}
