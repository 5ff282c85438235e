#include "ui/canvas/hud/EffectEditor.h"

#include "project/commands/EffectPropertyChange.h"
#include "ui/canvas/hud/Scene.h"

#include <QUndoStack>
#include <QVector2D>

namespace Hud {

EffectEditor::EffectEditor(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_effect(effect)
    , m_layer(layer)
    , m_scene(scene)
{
    // Hidden while its effect is switched off.
    if (effect)
        connect(effect, &Project::Effects::Effect::activeToggled, this, [this](bool isActive) { setVisible(isActive); });
}

bool EffectEditor::findProperty(int uiType, EffectPropertyInfo *property) const
{
    if (!m_effect)
        return false;
    for (const EffectPropertyInfo &candidate : m_effect->properties()) {
        if (candidate.uiType == uiType) {
            *property = candidate;
            return true;
        }
    }
    return false;
}

void EffectEditor::pushValue(const QString &propertyName, const QVariant &value, bool closing)
{
    // An effect gone under the editor gets no command.
    if (!m_effect || !m_scene || !m_scene->project())
        return;
    m_scene->project()->undoStack()->push(new Project::Commands::EffectPropertyChange(m_effect, propertyName, value, closing));
}

QPointF EffectEditor::sceneOfPercent(const QVariant &point) const
{
    const QVariantMap map = point.toMap();
    const QVector2D n(float(map.value(QStringLiteral("left")).toDouble() * 0.01),
                      float(map.value(QStringLiteral("right")).toDouble() * 0.01));
    return m_scene && m_layer ? m_scene->normalisedToScene(n, m_layer) : QPointF();
}

QVariantMap EffectEditor::percentOfScene(const QPointF &scenePos) const
{
    const QVector2D n = m_scene && m_layer ? m_scene->sceneToNormalised(scenePos, m_layer) : QVector2D();
    return QVariantMap{{QStringLiteral("left"), QVariant(n.x() * 100.0f)}, {QStringLiteral("right"), QVariant(n.y() * 100.0f)}};
}

EffectEditor::~EffectEditor() = default;

} // namespace Hud
