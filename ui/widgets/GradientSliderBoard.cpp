/*
 * Paints the strip behind the gradient handles and turns clicks on it into new stops. A paint asks
 * the slider for its current stops and layers checkerboard, gradient and frame in that order, so
 * translucent stops let the checkerboard show. The board keeps no stops itself: a left click goes
 * to the slider as a scene position.
 */
#include "ui/widgets/GradientSliderBoard.h"

#include "ui/widgets/GradientSlider.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>

GradientSliderBoard::GradientSliderBoard(GradientSlider *slider)
    : m_slider(slider)
{
}

void GradientSliderBoard::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF bounds = rect();
    const double frame = m_framePen.widthF();
    const QRectF inner = bounds.adjusted(frame, frame, -frame, -frame);

    painter->setPen(Qt::NoPen);
    const int columns = int(std::ceil(float(inner.width()) / 5.0f));
    const int rows = int(std::ceil(float(inner.height()) / 5.0f));
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            painter->fillRect(QRect(5 * i, int(inner.top() + 5 * j), 5, 5),
                              (i + j) % 2 ? QColor(255, 255, 255) : QColor(215, 212, 212));

    const QList<GradientSlider::Stop> stops = m_slider->stops();
    // Fewer than two stops leave the bare checkerboard, and the width test keeps the division
    // below off zero. With bounds 204 wide from 0 and a frame of 2, inner starts at 2 and is 200
    // wide, so x = 102 gives t = 0.5.
    if (stops.size() >= 2 && inner.width() > 0) {
        for (int x = int(inner.left()); x < int(inner.right()); ++x) {
            const double t = (x - inner.left()) / inner.width();
            painter->fillRect(QRect(x, int(inner.top()), 1, int(inner.height())), GradientSlider::colorAt(stops, t));
        }
    }

    painter->setBrush(Qt::transparent);
    painter->setPen(QPen(QColor(48, 48, 48), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawRect(bounds);
    painter->setPen(m_framePen);
    painter->drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 2.0, 2.0, Qt::AbsoluteSize);
}

void GradientSliderBoard::mousePressEvent(QGraphicsSceneMouseEvent *)
{
    // Accepting every press brings the matching release here.
}

void GradientSliderBoard::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_slider->addStopAt(event->scenePos());
}
