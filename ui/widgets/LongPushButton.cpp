#include "ui/widgets/LongPushButton.h"

#include <QMouseEvent>
#include <QTimer>

namespace {
constexpr int longPushButtonHoldMs = 200;
}

LongPushButton::LongPushButton(QWidget *parent)
    : QPushButton(parent)
{
}

void LongPushButton::mousePressEvent(QMouseEvent *event)
{
    QPushButton::mousePressEvent(event);
    // A second press without a release in between (a double click) restarts the hold.
    stopPressTimer();
    m_pressTimer = new QTimer(this);
    m_pressTimer->setSingleShot(true);
    connect(m_pressTimer, &QTimer::timeout, this, [this]() {
        if (!isDown())
            return;
        // Raising the button now means the release that follows produces no click.
        setDown(false);
        emit longReleased();
    });
    m_pressTimer->start(longPushButtonHoldMs);
}

void LongPushButton::mouseReleaseEvent(QMouseEvent *event)
{
    stopPressTimer();
    QPushButton::mouseReleaseEvent(event);
}

void LongPushButton::stopPressTimer()
{
    if (!m_pressTimer)
        return;
    m_pressTimer->stop();
    delete m_pressTimer;
    m_pressTimer = nullptr;
}
