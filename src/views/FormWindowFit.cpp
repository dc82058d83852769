#include "views/FormWindowFit.h"

#include "views/FormStyle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <optional>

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

// Until the window manager has framed a window its frame is unknown. Title bars of the common
// desktops are 20 to 40 pixels high, borders a few pixels wide.
constexpr QMargins frameAllowance(8, 40, 8, 8);

bool isFramed(const QWidget *window)
{
    return window && window->isVisible() && window->frameGeometry() != window->geometry();
}

// The frame of the window, or of other, once the window manager has framed it.
std::optional<QMargins> knownFrameMargins(const QWidget *window, const QWidget *other)
{
    for (const QWidget *framed : { window, other }) {
        if (isFramed(framed)) {
            const QRect outer = framed->frameGeometry();
            const QRect inner = framed->geometry();
            return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom());
        }
    }
    return std::nullopt;
}

// A shown window that grew downwards or rightwards past the free area of its screen is moved up
// or left as far as needed.
void moveBackOnScreen(QWidget *window)
{
    const QScreen *screen = screenOf(window);
    if (!screen || !window->isVisible())
        return;
    const QRect free = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const int below = frame.bottom() - free.bottom();
    const int beside = frame.right() - free.right();
    if (below > 0 || beside > 0)
        window->move(window->pos() - QPoint(qMax(0, beside), qMax(0, below)));
}

}

QMargins FormWindowFit::frameMargins(const QWidget *window, const QWidget *other)
{
    return knownFrameMargins(window, other).value_or(frameAllowance);
}

QSize FormWindowFit::largestSize(const QWidget *window, const QWidget *other)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return screen->availableGeometry().size().shrunkBy(frameMargins(window, other)).expandedTo(QSize(1, 1));
}

void FormWindowFit::resizeWithin(QWidget *window, const QSize &size)
{
    window->resize(size.boundedTo(largestSize(window)));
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
    resizeWithin(window, contentSize.grownBy(layoutMargins(window)));
}

void FormWindowFit::growToFit(QWidget *window, const QSize &contentSize)
{
    const QSize wanted
        = window->size().expandedTo(contentSize.grownBy(layoutMargins(window)).boundedTo(largestSize(window)));
    if (wanted == window->size())
        return;
    window->resize(wanted);
    moveBackOnScreen(window);
}

void FormWindowFit::centre(QWidget *window, const QWidget *other)
{
    QRect area;
    const QScreen *screen = nullptr;
    if (other) {
        area = other->frameGeometry();
        screen = other->screen();
    } else {
        screen = screenOf(window);
        if (screen)
            area = screen->availableGeometry();
    }
    if (!screen)
        return;
    // Centred as far as the frame is known; kept inside with room for an unknown one.
    QRect placed(QPoint(0, 0), window->size().grownBy(knownFrameMargins(window, other).value_or(QMargins())));
    placed.moveCenter(area.center());
    const QSize outer = window->size().grownBy(frameMargins(window, other));
    const QRect free = screen->availableGeometry();
    placed.moveLeft(qBound(free.left(), placed.left(), qMax(free.left(), free.right() - outer.width() + 1)));
    placed.moveTop(qBound(free.top(), placed.top(), qMax(free.top(), free.bottom() - outer.height() + 1)));
    window->move(placed.topLeft());
}

bool FormWindowFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::LayoutRequest && !m_fitScheduled) {
        // After the page's layout has answered the request: its size hint is then the new one.
        m_fitScheduled = true;
        QMetaObject::invokeMethod(this, &FormWindowFit::fit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FormWindowFit::fit()
{
    m_fitScheduled = false;
    if (!m_form || !m_page)
        return;
    // The first fit takes the size the host gave the window as its own.
    if (m_fitted.isValid() && m_window->size() != m_fitted)
        m_least = m_window->size();
    const QSize natural = FormStyle::naturalPageSize(m_form).grownBy(layoutMargins(m_window));
    const QSize wanted = natural.expandedTo(m_least).boundedTo(largestSize(m_window));
    m_fitted = wanted;
    if (wanted == m_window->size())
        return;
    m_window->resize(wanted);
    moveBackOnScreen(m_window);
}
