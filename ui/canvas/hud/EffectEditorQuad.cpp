/*
 * Edits a four-corner value through four handles joined by an outline. Loading turns each corner's
 * percentages into a scene position; when a handle moves or is released, all four positions are
 * converted back and pushed as one map. The corner number ties the parts together: it picks the
 * key in the map and matches the place in the handle list. Without handles, nothing is drawn or
 * pushed.
 */
#include "ui/canvas/hud/EffectEditorQuad.h"

#include "app/Log.h"
#include "ui/canvas/hud/EffectEditorQuadHandle.h"
#include "ui/canvas/hud/HandleStyle.h"

#include <QPainter>

namespace Hud {

namespace {

// Indexed by corner(), both to read and to write the map. paint() relies on the same order, so
// changing it here would change which corner each handle edits.
const char *const effectEditorQuadKeys[4] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};

} // namespace

EffectEditorQuad::EffectEditorQuad(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene,
                                   QGraphicsItem *parent)
    : EffectEditor(effect, layer, scene, parent)
{
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorQuad::()") << effect;
    if (!findProperty(int(EffectPropertyType::QuadEditor), &m_property)) {
        LOG_CRITICAL("ui_hud") << QStringLiteral(
            "Requested an EffectEditorQuad but no property with the correct type on this effect.");
        return;
    }
    connect(effect, &Project::Effects::Effect::valueChanged, this, &EffectEditorQuad::setValuesFromEffect);
    const QVariantMap stored = m_property.value.toMap();
    if (stored.isEmpty())
        return;
    for (int corner = 0; corner < 4; ++corner) {
        auto *handle = new EffectEditorQuadHandle(this, corner);
        connect(handle, &EffectEditorQuadHandle::movedTo, this, &EffectEditorQuad::handleMoved);
        connect(handle, &EffectEditorQuadHandle::released, this, &EffectEditorQuad::handleReleased);
        m_handles.append(handle);
    }
    placeHandles(stored);
    setZValue(7000);
}

EffectEditorQuad::~EffectEditorQuad() = default;

void EffectEditorQuad::placeHandles(const QVariantMap &stored)
{
    // Scene points can serve as handle positions as long as the editor stays untransformed at the
    // scene origin.
    for (EffectEditorQuadHandle *handle : qAsConst(m_handles))
        handle->setPos(sceneOfPercent(stored.value(QLatin1String(effectEditorQuadKeys[handle->corner()]))));
    prepareGeometryChange();
}

QVariantMap EffectEditorQuad::value() const
{
    QVariantMap map;
    for (EffectEditorQuadHandle *handle : m_handles)
        map.insert(QLatin1String(effectEditorQuadKeys[handle->corner()]), percentOfScene(handle->scenePos()));
    return map;
}

QRectF EffectEditorQuad::boundingRect() const
{
    // The outline runs between the handles, so the rectangle around them covers it; with no
    // handles it is empty.
    return childrenBoundingRect();
}

void EffectEditorQuad::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_handles.size() != 4)
        return;
    const QPointF topLeft = m_handles.at(0)->pos();
    const QPointF topRight = m_handles.at(1)->pos();
    const QPointF bottomLeft = m_handles.at(2)->pos();
    const QPointF bottomRight = m_handles.at(3)->pos();
    painter->setPen(handlePen(Dotted));
    // Goes round as 0, 1, 3, 2 in list order; joining the handles as listed would cross the shape.
    painter->drawLine(topLeft, topRight);
    painter->drawLine(topRight, bottomRight);
    painter->drawLine(bottomRight, bottomLeft);
    painter->drawLine(bottomLeft, topLeft);
}

void EffectEditorQuad::setValuesFromEffect()
{
    if (!effect())
        return;
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorQuad::setValuesFromEffect()") << effect();
    const QVariantMap stored = effect()->value(m_property.name).toMap();
    if (!stored.isEmpty())
        placeHandles(stored);
}

void EffectEditorQuad::handleMoved()
{
    if (effect())
        valueChanging();
    prepareGeometryChange();
}

void EffectEditorQuad::handleReleased()
{
    if (effect())
        valueChanged();
}

void EffectEditorQuad::valueChanging()
{
    // With no handles, value() would be an empty map and would be pushed over the stored one.
    if (m_handles.size() == 4)
        pushValue(m_property.name, value(), false);
}

void EffectEditorQuad::valueChanged()
{
    if (m_handles.size() == 4)
        pushValue(m_property.name, value(), true);
}

} // namespace Hud
