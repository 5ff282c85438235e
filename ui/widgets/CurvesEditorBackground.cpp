/*
 * Draws the graph's frame, grid, diagonal and gradient bars, and takes the mouse presses that land
 * beside the points. A left press in the graph area emits pointRequested, upon which the editor
 * creates a point and makes it active. This item then still holds the mouse, so it forwards moves
 * to the active point and ends the gesture by emitting that point's release.
 */
#include "ui/widgets/CurvesEditorBackground.h"

#include "ui/widgets/CurvesEditor.h"
#include "ui/widgets/CurvesEditorGraphPoint.h"

#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>

static QPen curvesEditorBackgroundPen(double width)
{
    QPen pen(QColor(60, 60, 60), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

CurvesEditorBackground::CurvesEditorBackground(CurvesEditor *editor)
    : m_editor(editor)
{
}

// prepareGeometryChange must run while boundingRect still returns the old rectangle, or the scene
// would keep a stale index and leave traces of the old area.
void CurvesEditorBackground::setRect(const QRectF &rect)
{
    prepareGeometryChange();
    m_rect = rect;
    update();
}

QRectF CurvesEditorBackground::boundingRect() const
{
    return m_rect;
}

void CurvesEditorBackground::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF r = m_rect;
    // This is the editor's graphRect: the rectangle set by the editor already ends ten units above
    // the scene, and 17 more make the 27 used there.
    const QRectF p = r.adjusted(7, 7, -5, -17);

    painter->setPen(curvesEditorBackgroundPen(2));
    painter->drawLine(p.bottomLeft(), p.topRight());

    painter->setPen(Qt::NoPen);
    // White at the top stands for shift 255 and black at the bottom for shift 0, matching the
    // flipped vertical axis.
    const QRect verticalBar(2, static_cast<int>(p.top()), 4, static_cast<int>(p.height()));
    QLinearGradient verticalGradient(verticalBar.topLeft(), verticalBar.bottomLeft());
    verticalGradient.setColorAt(0, Qt::white);
    verticalGradient.setColorAt(1, Qt::black);
    painter->fillRect(verticalBar, verticalGradient);
    const QRect horizontalBar(static_cast<int>(p.left()), static_cast<int>(r.height() - 16), static_cast<int>(p.width()), 4);
    QLinearGradient horizontalGradient(horizontalBar.topLeft(), horizontalBar.topRight());
    horizontalGradient.setColorAt(0, Qt::black);
    horizontalGradient.setColorAt(1, Qt::white);
    painter->fillRect(horizontalBar, horizontalGradient);
    painter->fillRect(QRect(2, static_cast<int>(r.height() - 17), 5, 5), Qt::black);

    painter->setBrush(Qt::NoBrush);
    double w = 1.5;
    painter->setPen(curvesEditorBackgroundPen(w));
    // The grid divides the graph into quarters. With a graph 440 wide, the first vertical line is
    // at 7 + 110 = 117.
    for (double f : {0.25, 0.5, 0.75}) {
        const double x = p.left() + p.width() * f;
        painter->drawLine(QPointF(x, p.top()), QPointF(x, p.bottom() - w / 2));
        const double y = p.top() + p.height() * f;
        painter->drawLine(QPointF(p.left() + w / 2, y), QPointF(p.right(), y));
    }

    w = 1;
    painter->setPen(curvesEditorBackgroundPen(w));
    // Centres a line one unit wide at 6.5, between the vertical bar, which ends at 6, and the
    // graph, which starts at 7. The horizontal axis fits above its bar in the same way.
    const double axisX = 2 + 4 + w / 2;
    const double axisY = r.height() - 2 - 4 - w / 2 - 10;
    painter->drawLine(QPointF(axisX, 2 + 5), QPointF(axisX, axisY));
    painter->drawLine(QPointF(axisX, axisY), QPointF(r.width() - 2 - 3, axisY));

    w = 2;
    painter->setPen(curvesEditorBackgroundPen(w));
    painter->drawRoundedRect(r.adjusted(w / 2, 5 + w / 2, -(w / 2 + 3), -(w / 2 + 10)), w / 2, w / 2, Qt::AbsoluteSize);
}

void CurvesEditorBackground::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Every press is taken, so a press on the empty graph never clears the selection.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The accepted area reaches ten units below the graph, so a press slightly under the bottom
    // edge still adds a point; yToShift clamps it to shift 0.
    if (m_rect.adjusted(7, 7, -5, -7).contains(event->pos()))
        emit pointRequested(event->pos());
}

void CurvesEditorBackground::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (CurvesEditorGraphPoint *point = m_editor->activePoint())
        point->dragWith(event);
}

void CurvesEditorBackground::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (CurvesEditorGraphPoint *point = m_editor->activePoint()) {
        // Cleared before the signal, because the release makes the editor emit valuesChanged. If
        // that leads to setValues, no active point is carried over into the rebuilt lists.
        m_editor->clearActivePoint();
        emit point->released();
    }
    QGraphicsObject::mouseReleaseEvent(event);
}
