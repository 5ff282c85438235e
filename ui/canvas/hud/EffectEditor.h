#pragma once

#include "project/Layer.h"
#include "project/effects/Effect.h"
#include "project/effects/EffectPropertyInfo.h"
#include "ui/widgets/PickEdit.h"

#include <QColor>
#include <QVariantMap>

#include <QGraphicsObject>
#include <QPointer>

#include <functional>

class ColorPicker;

namespace Hud {

class Scene;

// The common base of the on-canvas effect editors: one property of one effect, flagged by its
// plug-in for the canvas, edited through undo commands and re-read whenever the effect changes.
class EffectEditor : public QGraphicsObject
{
public:
    EffectEditor(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene, QGraphicsItem *parent = nullptr);
    ~EffectEditor() override;

    virtual void setValuesFromEffect() = 0;

    Project::Effects::Effect *effect() const { return m_effect.data(); }
    Project::Layer *layer() const { return m_layer.data(); }
    Scene *scene() const { return m_scene; }
    // The colour picker opened last (null until a colour is first requested); destroyed with the editor.
    ColorPicker *picker() const;
    // Ends a pick in progress keeping the colour shown, as a click elsewhere does; the scene calls it
    // before it takes the editor down, while the editor can still tell its value.
    void acceptPick();

protected:
    // The first property of the effect, in definition order, with this control type.
    bool findProperty(int uiType, EffectPropertyInfo *property) const;
    void pushValue(const QString &propertyName, const QVariant &value, bool closing);
    // Stored points are {"left", "right"} (gradients: {"x", "y"}) in percent of the layer's box (or of the canvas).
    QPointF sceneOfPercent(const QVariant &point, const QString &xKey = QStringLiteral("left"),
                           const QString &yKey = QStringLiteral("right")) const;
    QVariantMap percentOfScene(const QPointF &scenePos, const QString &xKey = QStringLiteral("left"),
                               const QString &yKey = QStringLiteral("right")) const;
    // A gradient's colour stop as stored: {"position", "r", "g", "b", "a"}, 8-bit integer components.
    static QVariantMap stopEntry(const QVariant &position, const QColor &color);
    static QColor stopColor(const QVariant &entry);
    // The largest number of a gradient's stops, both ends included: uiConfig "maxStops", else 64.
    static int maxStopsOf(const EffectPropertyInfo &property);
    // The point of the segment lower..upper nearest to proposed (lower on a zero-length segment).
    static QPointF clampToSegment(const QPointF &lower, const QPointF &upper, const QPointF &proposed);
    // Takes a stop out of the scene and the editor at once; it is destroyed after the handler it may
    // still be delivering a signal from has returned.
    void retireStop(QGraphicsObject *stop);
    // A colour pick of a property in a new colour picker at a scene point, replacing (and destroying)
    // the one opened before, whose pick ends first. The pick is the editor's (see PickEdit): its live
    // colours are set on the effect outside the history and the colour it is accepted on is one undo
    // entry. valueWith shows a colour in the editor and gives the property's value with it.
    void openColorPicker(const QString &propertyName, const QPointF &scenePoint, const QColor &initialColor,
                         std::function<QVariant(const QColor &)> valueWith);
    // From the opening of a pick until it has ended and the document holds its outcome: the editor's
    // items show the pick, not a value of the effect read back.
    bool isPicking() const { return m_picking; }

private:
    void endPick(bool accepted, const QVariant &value);

    QPointer<ColorPicker> m_picker;
    PickEdit m_pickEdit;
    QString m_pickedProperty;
    bool m_picking = false;
    QPointer<Project::Effects::Effect> m_effect;
    QPointer<Project::Layer> m_layer;
    Scene *m_scene = nullptr;
};

} // namespace Hud
