#include "app/scenes/SceneWindow.h"

#include "views/AlertKeyboard.h"
#include "views/FormWindowFit.h"

#include <QHideEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xproto.h>

SceneWindow::SceneWindow()
    : QWidget(nullptr, Qt::Window)
    , m_fit(new FormWindowFit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void SceneWindow::present(QWidget *owner)
{
    const bool showing = !isVisible();
    if (showing)
        belongTo(owner);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    if (showing) {
        // The window system has taken the owner as the window was mapped (WM_TRANSIENT_FOR) and
        // keeps it. Qt's window modality follows transient parents too: kept, an alert on the
        // owner would block this window, and one on this window would block the owner.
        windowHandle()->setTransientParent(nullptr);
    }
    raise();
    // An alert standing on this window or on its owner keeps the keyboard: the window came up by
    // itself (the settings at the first start) or again over its alert, and the alert waits for
    // its answer. Activated instead, the window would take the keys that the alert should have.
    // Once the alert is answered, this window has the keyboard: the user has not been at it yet.
    QWidget *alert = standingAlert(this);
    if (!alert)
        alert = standingAlert(owner ? owner->window() : nullptr);
    if (alert) {
        handKeyboardToAlert(alert, this);
    } else {
        activateWindow();
    }
}

void SceneWindow::belongTo(QWidget *owner)
{
    if (owner)
        owner = owner->window();
    if (owner && (!owner->isVisible() || owner->isMinimized()))
        owner = nullptr;
    // Window managers keep a dialog above the window it is transient for, and place it over that
    // window; X11 hears of the owner only for a dialog. Without an owner, an ordinary window: a
    // dialog without one would be transient for the whole program.
    const Qt::WindowType type = owner ? Qt::Dialog : Qt::Window;
    if (windowType() != type)
        setWindowFlags(type);
    create();
    windowHandle()->setTransientParent(owner ? owner->windowHandle() : nullptr);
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

bool SceneWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    // On X11 another client may destroy the window outright (a window manager's or a tool's
    // close), unlike the close button, which asks. Qt does not notice: the window would stay
    // shown to Qt but gone from the screen, and opening it again would change nothing.
    if (eventType == "xcb_generic_event_t") {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
            if (testAttribute(Qt::WA_WState_Created) && destroyed->window == winId())
                QMetaObject::invokeMethod(this, &SceneWindow::lostNativeWindow, Qt::QueuedConnection);
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void SceneWindow::lostNativeWindow()
{
    // Hidden first, as closing hides it, so that it tells that it went; then the native window
    // goes, so that the next present() makes one that exists.
    if (isVisible())
        hide();
    destroy();
}
