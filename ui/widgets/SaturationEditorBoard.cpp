/*
 * Shades the hue spectrum from white at the top to black at the bottom and turns a left click on
 * it into a new control point through the editor's addHandleAt.
 */
#include "ui/widgets/SaturationEditorBoard.h"

#include "ui/widgets/SaturationEditor.h"

#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>

SaturationEditorBoard::SaturationEditorBoard(SaturationEditor *editor)
    : m_editor(editor)
{
}

void SaturationEditorBoard::paintOverHues(QPainter *painter, double width, double height) const
{
    QLinearGradient shade(QPointF(0, 0), QPointF(0, height));
    shade.setColorAt(0.0, QColor(255, 255, 255, 200));
    // Fully transparent in the middle, so the plain hues show where the shift is 0.
    shade.setColorAt(0.5, QColor(138, 138, 138, 0));
    shade.setColorAt(1.0, QColor(0, 0, 0, 200));
    painter->setPen(Qt::NoPen);
    painter->fillRect(rect(), shade);
    painter->setPen(QPen(QColor(60, 60, 60), 1.0));
    painter->drawLine(0, int(height / 2.0), int(width), int(height / 2.0));
}

void SaturationEditorBoard::mousePressEvent(QGraphicsSceneMouseEvent *)
{
    // Accepting every press brings the matching release here.
}

void SaturationEditorBoard::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Scene coordinates are what the editor's hueAt and shiftAt expect.
    if (event->button() == Qt::LeftButton)
        m_editor->addHandleAt(event->scenePos());
}
