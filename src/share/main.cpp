/*
 * Parses the command line, and standard input when asked, before any display is opened; help and
 * input errors end the program at once with their own status. Otherwise it sets up the
 * application, opens the shared store and wraps the request in an extension context whose outcome
 * gives the exit status. The share view then runs until that outcome ends the event loop. A store
 * that cannot be opened ends it instead, once a window has said why.
 */
#include "credentials/CredentialStore.h"
#include "platform/GroupFolder.h"
#include "platform/GroupStore.h"
#include "share/ExtensionContext.h"
#include "share/ShareCommandLine.h"
#include "share/ShareViewController.h"
#include "views/AlertPresenter.h"
#include "views/FocusFrameStyle.h"

#include <QApplication>
#include <QStringList>
#include <QStyle>

#include <cstdio>
#include <memory>

namespace {

void print(FILE *stream, const QString &text)
{
    // Encoded in the locale's 8-bit encoding and flushed at once, so the text is out before the
    // program returns or starts its event loop.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QStringList commandLine(int argc, char *argv[])
{
    // argv[0] is kept too, so the list parse receives starts with the program's name.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

}

int main(int argc, char *argv[])
{
    // Read before any display is opened, so that --help and input errors work anywhere.
    const ShareCommandLine::ParseResult parsed
        = ShareCommandLine::parse(commandLine(argc, argv), [] { return ShareCommandLine::readStandardInput(); });
    // The parser gets standard input only as a callback, so it is read only when the request needs
    // it.
    switch (parsed.kind) {
    case ShareCommandLine::ParseResult::Kind::help:
        print(stdout, ShareCommandLine::usage());
        return ShareCommandLine::completed;
    case ShareCommandLine::ParseResult::Kind::error:
        print(stderr, QStringLiteral("orvel-share: %1\nTry 'orvel-share --help'.\n").arg(parsed.errorMessage));
        return ShareCommandLine::unusableInput;
    case ShareCommandLine::ParseResult::Kind::run:
        break;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvel-share"));
    QApplication::setDesktopFileName(QStringLiteral("orvel-share"));
    QApplication::setStyle(new FocusFrameStyle(QApplication::style()->name()));
    // The request's outcome ends the program, so that it can exit with the matching status.
    QApplication::setQuitOnLastWindowClosed(false);

    auto keychain = std::make_shared<CredentialStore>();
    std::shared_ptr<GroupStore> store;
    try {
        store = std::make_shared<GroupStore>(GroupFolder::storePath());
    } catch (const GroupStoreError &error) {
        print(
            stderr, QStringLiteral("orvel-share: UserDefaults suite could not be created: %1\n").arg(error.message()));
        // Started from another program, there may be no terminal to read that: a window says it too.
        presentStartupFailure(QObject::tr("orvel-share cannot start"), error.message(),
            [] { QCoreApplication::exit(ShareCommandLine::fatalStartUp); });
        // Runs until the failure window is dismissed; its callback exits the loop with
        // fatalStartUp, which main then returns.
        return QApplication::exec();
    }

    // The one input item is built from the parsed request.
    ExtensionContext context({ ShareCommandLine::inputItem(parsed.request) });
    QObject::connect(&context, &ExtensionContext::finished, &application,
        [](ExtensionContext::Outcome outcome) { QCoreApplication::exit(ShareCommandLine::exitStatus(outcome)); });

    ShareViewController controller(keychain, store);
    controller.setExtensionContext(&context);
    controller.loadView();
    controller.show();
    // The exit status comes from the finished handler's QCoreApplication::exit.
    return QApplication::exec();
}
