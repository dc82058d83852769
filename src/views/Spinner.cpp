/*
 * Draws twelve spokes around the centre and, while shown, advances a step counter every 80 ms so
 * the brightest spoke moves one place clockwise; showEvent and hideEvent start and stop the timer,
 * and each tick asks for a repaint.
 */
#include "views/Spinner.h"

#include <QPainter>

namespace {
constexpr int spokeCount = 12;
}

Spinner::Spinner(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps 11 back to 0, so one full turn takes twelve ticks, about 960 ms.
        m_step = (m_step + 1) % spokeCount;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return { m_diameter, m_diameter };
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = m_diameter / 2.0;
    QColor color = palette().color(QPalette::WindowText);
    // The stroke grows with the size, never thinner than one pixel: a diameter of 24 gives a 2 px
    // pen.
    QPen pen(color, qMax(1.0, m_diameter / 12.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spokeCount; ++i) {
        // The spoke at m_step is the brightest; the ones behind it fade out.
        const int age = (m_step - i + spokeCount) % spokeCount;
        // Alpha falls by 0.85/12 per step of age: age 0 gives 1.0 and age 11 about 0.22, so no
        // spoke disappears.
        color.setAlphaF(1.0 - age * (0.85 / spokeCount));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / spokeCount);
        // Each spoke runs from 45% to 90% of the radius, leaving a hollow centre and room for the
        // round caps.
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

void Spinner::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
