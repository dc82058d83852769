#include "app/scenes/SceneWindow.h"

#include "views/FormStyle.h"

#include <QHideEvent>
#include <QScreen>
#include <QScrollArea>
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
    if (m_page)
        m_page->removeEventFilter(this);
    m_page = nullptr;
    if (m_content) {
        disconnect(m_content, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
        layout()->removeWidget(m_content);
        m_content->hide();
        // Later: the old content may be what asked for the change.
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
        content->show();
        connect(content, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
        if (auto *scroll = content->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly)) {
            m_page = scroll->widget();
            if (m_page)
                m_page->installEventFilter(this);
        }
    }
    setWindowTitle(content ? content->windowTitle() : QString());
}

void SceneWindow::resizeToFit(const QSize &contentSize)
{
    const QMargins margins = layout()->contentsMargins();
    QSize size = contentSize.grownBy(margins);
    if (const QScreen *screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
}

void SceneWindow::centreOn(const QWidget *other)
{
    if (!other)
        return;
    // Until it has been shown its frame is unknown: the other window's frame stands for it.
    const QRect otherFrame = other->frameGeometry();
    const QRect otherInside = other->geometry();
    const QMargins frameMargins(otherInside.left() - otherFrame.left(), otherInside.top() - otherFrame.top(),
        otherFrame.right() - otherInside.right(), otherFrame.bottom() - otherInside.bottom());
    const QSize outer = isVisible() ? frameGeometry().size() : size().grownBy(frameMargins);
    QRect placed(QPoint(0, 0), outer);
    placed.moveCenter(otherFrame.center());
    if (const QScreen *screen = other->screen()) {
        const QRect free = screen->availableGeometry();
        placed.moveLeft(qBound(free.left(), placed.left(), qMax(free.left(), free.right() - outer.width() + 1)));
        placed.moveTop(qBound(free.top(), placed.top(), qMax(free.top(), free.bottom() - outer.height() + 1)));
    }
    move(placed.topLeft());
}

bool SceneWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::LayoutRequest && !m_growScheduled) {
        // After the page's layout has answered the request: its size hint is then the new one.
        m_growScheduled = true;
        QMetaObject::invokeMethod(this, &SceneWindow::growToContent, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void SceneWindow::growToContent()
{
    m_growScheduled = false;
    if (!m_content || !m_page)
        return;
    const QSize natural = FormStyle::naturalPageSize(m_content).grownBy(layout()->contentsMargins());
    QSize wanted = size().expandedTo(natural);
    const QScreen *screen = this->screen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    if (screen)
        wanted = wanted.boundedTo(free.size());
    if (wanted == size())
        return;
    resize(wanted);
    if (!screen || !isVisible())
        return;
    // Grown downwards past the screen's edge: moved up as far as needed.
    const QRect frame = frameGeometry();
    const int below = frame.bottom() - free.bottom();
    const int beside = frame.right() - free.right();
    if (below > 0 || beside > 0)
        move(pos() - QPoint(qMax(0, beside), qMax(0, below)));
}

void SceneWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides come from the desktop (minimising); the window is then still open.
    if (!event->spontaneous())
        Q_EMIT disappeared();
}
