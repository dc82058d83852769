#include "views/PageRendering.h"

#include <QOpenGLContext>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

bool openGLContextCanBeMade()
{
    // QtWebEngine needs contexts shared across the application, so the application made the
    // shared one as it started: whether that worked answers without making another.
    if (const QOpenGLContext *shared = QOpenGLContext::globalShareContext())
        return shared->isValid();
    QOpenGLContext probe;
    return probe.create();
}

PageRendering choosePageRendering()
{
    if (openGLContextCanBeMade())
        return PageRendering::openGL;
    // Set in code, it wins over QT_QUICK_BACKEND and QSG_RHI_BACKEND, which could ask for OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return PageRendering::software;
}

}

PageRendering preparePageRendering()
{
    static const PageRendering rendering = choosePageRendering();
    return rendering;
}

void prepareWebViewHost(QWidget *window)
{
    if (preparePageRendering() != PageRendering::openGL)
        return;
    auto *surfaceHolder = new QQuickWidget(window);
    surfaceHolder->hide();
}
