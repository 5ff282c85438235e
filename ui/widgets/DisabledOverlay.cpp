/*
 * Takes the scene's rect once, at construction, and adds itself to the scene, which then owns it.
 */
#include "ui/widgets/DisabledOverlay.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QPen>

DisabledOverlay::DisabledOverlay(QGraphicsScene *scene)
    : QGraphicsRectItem(scene->sceneRect())
{
    setZValue(1000);
    setPen(Qt::NoPen);
    setBrush(QColor(48, 48, 48, 120));
    scene->addItem(this);
}
