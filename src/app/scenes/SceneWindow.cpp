#include "app/scenes/SceneWindow.h"

#include "views/FormWindowFit.h"

#include <QHideEvent>
#include <QVBoxLayout>

SceneWindow::SceneWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_fit(new FormWindowFit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SceneWindow::present(QWidget *owner)
{
    if (!isVisible())
        belongTo(owner);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void SceneWindow::belongTo(QWidget *owner)
{
    if (owner)
        owner = owner->window();
    if (owner && (!owner->isVisible() || owner->isMinimized()))
        owner = nullptr;
    if (parentWidget() != owner) {
        // Window managers keep a dialog above the window it is transient for, and place it over
        // that window; X11 hears of the parent only for a dialog. Without an owner, an ordinary
        // window: a parentless dialog would be transient for the whole program.
        setParent(owner, owner ? Qt::Dialog : Qt::Window);
    }
    // Placed at the size it comes up at: one never sized yet takes its content's.
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    FormWindowFit::centre(this, owner);
}

void SceneWindow::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    m_fit->setForm(nullptr);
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
        m_fit->setForm(content);
    }
    setWindowTitle(content ? content->windowTitle() : QString());
}

void SceneWindow::resizeToFit(const QSize &contentSize)
{
    FormWindowFit::resizeToFit(this, contentSize);
}

void SceneWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides come from the desktop (minimising); the window is then still open.
    if (!event->spontaneous())
        Q_EMIT disappeared();
}
