#include "views/FormWindowFit.h"

#include "views/FormStyle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

namespace {

QMargins layoutMargins(const QWidget *window)
{
    return window->layout() ? window->layout()->contentsMargins() : QMargins();
}

QScreen *screenOf(const QWidget *window)
{
    QScreen *screen = window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

}

FormWindowFit::FormWindowFit(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

void FormWindowFit::setForm(QWidget *form)
{
    if (m_page)
        m_page->removeEventFilter(this);
    m_page = nullptr;
    m_form = form;
    if (!form)
        return;
    if (auto *scroll = form->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly)) {
        m_page = scroll->widget();
        if (m_page)
            m_page->installEventFilter(this);
    }
}

void FormWindowFit::resizeToFit(QWidget *window, const QSize &contentSize)
{
    QSize size = contentSize.grownBy(layoutMargins(window));
    if (const QScreen *screen = screenOf(window))
        size = size.boundedTo(screen->availableGeometry().size());
    window->resize(size);
}

void FormWindowFit::centre(QWidget *window, const QWidget *other)
{
    QRect area;
    QMargins frameMargins;
    const QScreen *screen = nullptr;
    if (other) {
        area = other->frameGeometry();
        // Until the window has been shown its frame is unknown: the other window's frame stands
        // for it.
        const QRect inside = other->geometry();
        frameMargins = QMargins(inside.left() - area.left(), inside.top() - area.top(), area.right() - inside.right(),
            area.bottom() - inside.bottom());
        screen = other->screen();
    } else {
        screen = screenOf(window);
        if (screen)
            area = screen->availableGeometry();
    }
    if (!screen)
        return;
    const QSize outer = window->isVisible() ? window->frameGeometry().size() : window->size().grownBy(frameMargins);
    QRect placed(QPoint(0, 0), outer);
    placed.moveCenter(area.center());
    const QRect free = screen->availableGeometry();
    placed.moveLeft(qBound(free.left(), placed.left(), qMax(free.left(), free.right() - outer.width() + 1)));
    placed.moveTop(qBound(free.top(), placed.top(), qMax(free.top(), free.bottom() - outer.height() + 1)));
    window->move(placed.topLeft());
}

bool FormWindowFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::LayoutRequest && !m_growScheduled) {
        // After the page's layout has answered the request: its size hint is then the new one.
        m_growScheduled = true;
        QMetaObject::invokeMethod(this, &FormWindowFit::grow, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FormWindowFit::grow()
{
    m_growScheduled = false;
    if (!m_form || !m_page)
        return;
    const QSize natural = FormStyle::naturalPageSize(m_form).grownBy(layoutMargins(m_window));
    QSize wanted = m_window->size().expandedTo(natural);
    const QScreen *screen = screenOf(m_window);
    const QRect free = screen ? screen->availableGeometry() : QRect();
    if (screen)
        wanted = wanted.boundedTo(free.size());
    if (wanted == m_window->size())
        return;
    m_window->resize(wanted);
    if (!screen || !m_window->isVisible())
        return;
    // Grown downwards past the screen's edge: moved up as far as needed.
    const QRect frame = m_window->frameGeometry();
    const int below = frame.bottom() - free.bottom();
    const int beside = frame.right() - free.right();
    if (below > 0 || beside > 0)
        m_window->move(m_window->pos() - QPoint(qMax(0, beside), qMax(0, below)));
}
