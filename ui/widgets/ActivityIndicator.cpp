/*
 * Animates a ring of spokes with a QObject timer. Each tick advances the angle and asks for a
 * repaint, and painting derives all its measures from the widget's current size. The timer id
 * doubles as the running flag: -1 means stopped.
 */
#include "ui/widgets/ActivityIndicator.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

ActivityIndicator::ActivityIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QSize ActivityIndicator::sizeHint() const
{
    return QSize(16, 16);
}

int ActivityIndicator::heightForWidth(int width) const
{
    return width;
}

void ActivityIndicator::startAnimation()
{
    m_angle = 0;
    // Starting again while running only resets the angle; a second timer would leave the first
    // one's id lost.
    if (m_timerId == -1)
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
}

void ActivityIndicator::stopAnimation()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    update();
}

void ActivityIndicator::setAnimationDelay(int newDelay)
{
    const bool wasRunning = m_timerId != -1;
    // A running timer cannot change its interval, so it is replaced; the angle carries on.
    if (wasRunning)
        killTimer(m_timerId);
    m_timerId = -1;
    m_delay = newDelay;
    if (wasRunning)
        m_timerId = startTimer(m_delay, Qt::CoarseTimer);
}

void ActivityIndicator::setDisplayWhenStopped(bool newState)
{
    m_displayWhenStopped = newState;
    update();
}

void ActivityIndicator::setColor(const QColor &newColor)
{
    m_color = newColor;
}

void ActivityIndicator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Twelve steps make a turn, 480 ms at the default delay; 330 wraps to 0.
    m_angle = (m_angle + 30) % 360;
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    if (m_timerId == -1 && !m_displayWhenStopped)
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // For a side of 32, half is 15.5, outer 15, inner 6, length 9, thickness 3, radius 1 and x -1.
    const int side = std::min(width(), height());
    const double half = (side - 1) * 0.5;
    const int outer = static_cast<int>(half);
    const int inner = static_cast<int>(half * 0.42);
    const int length = outer - inner;
    const int thickness = static_cast<int>(length * (side <= 32 ? 0.35 : 0.23));
    const int radius = thickness / 2;
    const int x = static_cast<int>(-thickness * 0.5);

    for (int i = 0; i < 12; ++i) {
        QColor spoke = m_color;
        // Spoke 0 is opaque, spoke 6 half transparent and spoke 11 has an alpha of 1/12.
        spoke.setAlphaF(1.0 - i / 12.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(spoke);
        painter.save();
        painter.translate(rect().center());
        // Each further spoke lies 30 degrees anticlockwise of the one before, so the fading tail
        // trails the clockwise turn.
        painter.rotate(m_angle - 30 * i);
        painter.drawRoundedRect(x, -outer, thickness, length, radius, radius, Qt::AbsoluteSize);
        painter.restore();
    }
}
