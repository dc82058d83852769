#include "GroupStore.h"
#include "OrvelApp.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvel"));
    QApplication::setDesktopFileName(QStringLiteral("orvel"));

    std::unique_ptr<OrvelApp> app;
    try {
        app = std::make_unique<OrvelApp>();
    } catch (const GroupStoreError &error) {
        // Without the shared store there is nothing to show: stop before any window exists.
        std::fprintf(stderr, "UserDefaults suite could not be created: %s\n", error.what());
        return 1;
    }
    QObject::connect(app.get(), &OrvelApp::quitRequested, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app->show();
    return QApplication::exec();
}
