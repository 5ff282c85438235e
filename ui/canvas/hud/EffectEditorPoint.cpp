/*
 * Shows a number pair as a round handle and keeps it in step with the effect's value. The stored
 * percentages become a scene position on load and on the effect's valueChanged signal; a drag
 * converts the position back and pushes it at each mouse move, then once more on release. The
 * dragging flag keeps incoming values from moving the handle under the mouse.
 */
#include "ui/canvas/hud/EffectEditorPoint.h"

#include "app/Log.h"
#include "ui/canvas/hud/HandleStyle.h"

#include <QPainter>

namespace Hud {

EffectEditorPoint::EffectEditorPoint(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene,
                                     QGraphicsItem *parent)
    : EffectEditor(effect, layer, scene, parent)
{
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorPoint::()") << effect;
    // Without a matching property the editor stays unconnected, with a null handle rectangle that
    // makes paint() draw nothing.
    if (!findProperty(int(EffectPropertyType::NumberPair), &m_property)) {
        LOG_CRITICAL("ui_hud") << QStringLiteral(
            "Requested an EffectEditorPoint but no property with the correct type on this effect.");
        return;
    }
    connect(effect, &Project::Effects::Effect::valueChanged, this, &EffectEditorPoint::setValuesFromEffect);
    const QVariantMap stored = m_property.value.toMap();
    if (stored.isEmpty())
        return;
    setPos(sceneOfPercent(stored));
    m_handleRect = QRectF(-8, -8, 16, 16);
    setZValue(7000);
    setFlags(ItemIsMovable | ItemIsSelectable);
}

EffectEditorPoint::~EffectEditorPoint() = default;

QRectF EffectEditorPoint::boundingRect() const
{
    return m_handleRect.isNull() ? QRectF() : m_handleRect.adjusted(-8, -8, 8, 8);
}

void EffectEditorPoint::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_handleRect.isNull())
        return;
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    // A radius of 8 on the 16 by 16 rectangle makes a circle.
    painter->drawRoundedRect(m_handleRect, 8, 8, Qt::AbsoluteSize);
}

QVariantMap EffectEditorPoint::value() const
{
    return percentOfScene(scenePos());
}

void EffectEditorPoint::setValuesFromEffect()
{
    if (m_dragging || !effect())
        return;
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorPoint::setValuesFromEffect()") << effect();
    const QVariantMap stored = effect()->value(m_property.name).toMap();
    if (!stored.isEmpty())
        setPos(sceneOfPercent(stored));
}

void EffectEditorPoint::valueChanging()
{
    // The last argument is false for a step within a drag and true for the final value.
    pushValue(m_property.name, value(), false);
}

void EffectEditorPoint::valueChanged()
{
    pushValue(m_property.name, value(), true);
}

void EffectEditorPoint::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    m_dragging = true;
    valueChanging();
}

void EffectEditorPoint::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (m_dragging) {
        // Cleared before the final push, so a valueChanged signal arriving during that push is
        // read by setValuesFromEffect() again.
        m_dragging = false;
        if (effect())
            valueChanged();
    }
}

} // namespace Hud
