/*
 * A top-level window that holds one content widget in a layout with zero margins. setContent swaps
 * the content and makes the window's title follow the content's title. present shows the window or
 * raises it, resizeToFit sizes it to a content size within the screen's free area, and hideEvent
 * signals disappeared on hides that do not come from the desktop.
 */
#include "SceneWindow.h"

#include <QHideEvent>
#include <QScreen>
#include <QVBoxLayout>

SceneWindow::SceneWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SceneWindow::present()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void SceneWindow::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content) {
        // Disconnected first, so title changes from the old content before its deferred delete do
        // not retitle the window.
        disconnect(m_content, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
        layout()->removeWidget(m_content);
        m_content->hide();
        // Later: the old content may be what asked for the change.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        // Reparented, so the window owns the content and deletes it with itself.
        content->setParent(this);
        layout()->addWidget(content);
        content->show();
        connect(content, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    }
    setWindowTitle(content ? content->windowTitle() : QString());
}

void SceneWindow::resizeToFit(const QSize &contentSize)
{
    const QMargins margins = layout()->contentsMargins();
    // With zero margins the size equals the content size; a size larger than the screen's
    // available area is cut down to it.
    QSize size = contentSize.grownBy(margins);
    if (const QScreen *screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
}

void SceneWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides come from the desktop (minimising); the window is then still open.
    if (!event->spontaneous())
        Q_EMIT disappeared();
}
