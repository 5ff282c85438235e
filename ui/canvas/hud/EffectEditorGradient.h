#pragma once

#include "app/Log.h"
#include "ui/canvas/hud/EffectEditor.h"

#include <QLineF>
#include <QList>
#include <QPointer>

#include <algorithm>

namespace Hud {

// What the linear and the radial gradient effect editors share: a gradient property whose value
// holds colour stops along an axis, the intermediate stops between the two end stops (inserted in
// order, slid along the axis short of their neighbours, deleted by a right-click), a colour pick per
// stop, and the pushing and re-reading of the value. Stop is the editor's stop item: it has
// fraction(), color(), setColor() and the signals movedTo, released, colorChanged,
// colorPickerRequested and deleteRequested.
template <class Stop>
class EffectEditorGradient : public EffectEditor
{
public:
    QList<Stop *> intermediateStops() const { return m_stops; }

    // Inserts an intermediate stop; unless silent, the new value is pushed as a closing command.
    void addStop(double fraction, const QColor &color, bool silent);
    // The point of the axis at a fraction clamped to 0..1.
    QPointF axisPoint(double fraction) const;
    // The fraction of a point on the axis: its distance from the start over the axis length (0 on a
    // zero-length axis).
    double fractionAt(const QPointF &point) const;
    // Where an intermediate stop may go: on the axis, at least 0.001 of it away from its neighbours.
    QPointF constrainedStopPosition(const Stop *stop, const QPointF &proposed) const;

    void setValuesFromEffect() override;
    void showColorPicker(Stop *stop, const QPointF &point, const QColor &initialColor);
    void valueChanging();
    void valueChanged();

protected:
    EffectEditorGradient(Project::Effects::Effect *effect, Project::Layer *layer, Scene *scene, QGraphicsItem *parent)
        : EffectEditor(effect, layer, scene, parent)
    {
    }

    // Edits the effect's first property of this type: reads its value and follows the effect's changes.
    void bindProperty(EffectPropertyType type);

    // True once a value was read and the end stops exist.
    virtual bool handlesBuilt() const = 0;
    virtual void readValue(const QVariantMap &stored) = 0;
    virtual QVariantMap value() const = 0;
    // A new intermediate stop, placed on the axis.
    virtual Stop *createIntermediateStop(double fraction, const QColor &color) = 0;
    // A stop or handle let go after a drag: pushes the closing value and ends the change.
    virtual void dragReleased() = 0;

    // A double-click on the stop opens a pick of its colour.
    void connectColor(Stop *stop);
    void connectStop(Stop *stop);
    void deleteStop(Stop *stop);
    // Replaces the intermediate stops by the stored entries first..end-1, without pushing.
    void replaceIntermediateStops(const QVariantList &entries, int first, int end);
    // The stored "stops": the end colours at 0 and 1 and the intermediate stops between them.
    QVariantList stopEntries(const QColor &startColor, const QColor &endColor) const;

    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

    EffectPropertyInfo m_property;
    bool m_changing = false;
    bool m_moved = false;
    int m_maxStops = 64;
    // The line the intermediate stops sit on, from fraction 0 to 1.
    QLineF m_axis;
    QList<Stop *> m_stops;
};

template <class Stop>
void EffectEditorGradient<Stop>::bindProperty(EffectPropertyType type)
{
    if (!findProperty(int(type), &m_property)) {
        LOG_CRITICAL("ui_hud") << QStringLiteral("Requested an %1 but no property with the correct type on this effect.")
                                      .arg(QLatin1String(metaObject()->className()));
        return;
    }
    m_maxStops = maxStopsOf(m_property);
    // An empty value builds nothing yet; a later non-empty one builds the stops then.
    connect(effect(), &Project::Effects::Effect::valueChanged, this, &EffectEditorGradient::setValuesFromEffect);
    const QVariantMap stored = m_property.value.toMap();
    if (!stored.isEmpty())
        readValue(stored);
}

template <class Stop>
QPointF EffectEditorGradient<Stop>::axisPoint(double fraction) const
{
    QLineF line = m_axis;
    line.setLength(m_axis.length() * std::min(1.0, std::max(0.0, fraction)));
    return line.p2();
}

template <class Stop>
double EffectEditorGradient<Stop>::fractionAt(const QPointF &point) const
{
    const double length = m_axis.length();
    if (!(length > 0.0))
        return 0.0;
    return QLineF(m_axis.p1(), point).length() / length;
}

template <class Stop>
QPointF EffectEditorGradient<Stop>::constrainedStopPosition(const Stop *stop, const QPointF &proposed) const
{
    const int index = m_stops.indexOf(const_cast<Stop *>(stop));
    const QPointF lower = axisPoint(index > 0 ? m_stops.at(index - 1)->fraction() + 0.001 : 0.001);
    const QPointF upper = axisPoint(index >= 0 && index + 1 < m_stops.size() ? m_stops.at(index + 1)->fraction() - 0.001 : 0.999);
    return clampToSegment(lower, upper, proposed);
}

template <class Stop>
void EffectEditorGradient<Stop>::connectColor(Stop *stop)
{
    connect(stop, &Stop::colorPickerRequested, this,
            [this, stop](QPointF point, QColor initialColor) { showColorPicker(stop, point, initialColor); }, Qt::DirectConnection);
}

template <class Stop>
void EffectEditorGradient<Stop>::connectStop(Stop *stop)
{
    connectColor(stop);
    connect(stop, &Stop::movedTo, this, [this] {
        m_changing = true;
        valueChanging();
    });
    connect(stop, &Stop::released, this, &EffectEditorGradient::dragReleased);
    connect(stop, &Stop::deleteRequested, this, [this, stop] { deleteStop(stop); }, Qt::DirectConnection);
}

template <class Stop>
void EffectEditorGradient<Stop>::addStop(double fraction, const QColor &color, bool silent)
{
    if (!handlesBuilt() || m_stops.size() >= m_maxStops - 2)
        return;
    Stop *stop = createIntermediateStop(fraction, color);
    auto after = std::find_if(m_stops.begin(), m_stops.end(), [fraction](const Stop *other) { return other->fraction() > fraction; });
    m_stops.insert(after, stop);
    connectStop(stop);
    if (!silent && effect())
        valueChanged();
}

template <class Stop>
void EffectEditorGradient<Stop>::deleteStop(Stop *stop)
{
    if (!m_stops.removeOne(stop))
        return;
    retireStop(stop);
    if (effect())
        valueChanged();
    prepareGeometryChange();
}

template <class Stop>
void EffectEditorGradient<Stop>::replaceIntermediateStops(const QVariantList &entries, int first, int end)
{
    for (Stop *stop : qAsConst(m_stops))
        retireStop(stop);
    m_stops.clear();
    for (int i = first; i < end; ++i)
        addStop(entries.at(i).toMap().value(QStringLiteral("position")).toDouble(), stopColor(entries.at(i)), true);
}

template <class Stop>
QVariantList EffectEditorGradient<Stop>::stopEntries(const QColor &startColor, const QColor &endColor) const
{
    QVariantList stops{stopEntry(0, startColor)};
    for (const Stop *stop : m_stops)
        stops.append(stopEntry(stop->fraction(), stop->color()));
    stops.append(stopEntry(1, endColor));
    return stops;
}

template <class Stop>
void EffectEditorGradient<Stop>::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (m_moved) {
        m_moved = false;
        // Pushed while still changing, so that the editor does not re-read its own final value.
        if (effect())
            valueChanged();
        m_changing = false;
    }
}

template <class Stop>
void EffectEditorGradient<Stop>::showColorPicker(Stop *stop, const QPointF &point, const QColor &initialColor)
{
    const QPointer<Stop> picked = stop;
    openColorPicker(m_property.name, point, initialColor, [this, picked](const QColor &color) -> QVariant {
        if (picked)
            picked->setColor(color);
        // A pick changes colours only: the rest of the value stays as stored rather than taken back
        // from the items' places on the canvas.
        QVariantMap stored = effect() ? effect()->value(m_property.name).toMap() : QVariantMap();
        stored.insert(QStringLiteral("stops"), value().value(QStringLiteral("stops")));
        return stored;
    });
}

template <class Stop>
void EffectEditorGradient<Stop>::valueChanging()
{
    if (handlesBuilt())
        pushValue(m_property.name, value(), false);
}

template <class Stop>
void EffectEditorGradient<Stop>::valueChanged()
{
    if (handlesBuilt())
        pushValue(m_property.name, value(), true);
}

template <class Stop>
void EffectEditorGradient<Stop>::setValuesFromEffect()
{
    if (m_changing || isPicking() || !effect())
        return;
    LOG_INFO("ui_hud") << QStringLiteral("%1::setValuesFromEffect()").arg(QLatin1String(metaObject()->className()));
    const QVariantMap stored = effect()->value(m_property.name).toMap();
    if (!stored.isEmpty())
        readValue(stored);
}

} // namespace Hud
