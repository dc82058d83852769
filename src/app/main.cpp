#include "OrvelApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvel"));
    QApplication::setDesktopFileName(QStringLiteral("orvel"));

    OrvelApp app;
    app.show();
    return QApplication::exec();
}
