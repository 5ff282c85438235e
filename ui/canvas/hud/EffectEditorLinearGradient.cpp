#include "ui/canvas/hud/EffectEditorLinearGradient.h"

#include "app/Log.h"
#include "ui/canvas/hud/EffectEditorLinearGradientStop.h"
#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorGradient.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/GradientSlider.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Hud {

EffectEditorLinearGradient::EffectEditorLinearGradient(Project::Effects::Effect *effect, Project::Layer *layer,
                                                       Scene *scene, QGraphicsItem *parent)
    : EffectEditor(effect, layer, scene, parent)
{
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorLinearGradient::()") << effect;
    if (!findProperty(int(EffectPropertyType::GradientEditorLinear), &m_property)) {
        LOG_CRITICAL("ui_hud") << QStringLiteral(
            "Requested a EffectEditorLinearGradient but no property with the correct type on this effect.");
        return;
    }
    m_maxStops = maxStopsOf(m_property);
    // An empty value builds nothing yet; a later non-empty one builds the stops then.
    connect(effect, &Project::Effects::Effect::valueChanged, this, &EffectEditorLinearGradient::setValuesFromEffect);
    const QVariantMap stored = m_property.value.toMap();
    if (!stored.isEmpty())
        readValue(stored);
}

EffectEditorLinearGradient::~EffectEditorLinearGradient() = default;

void EffectEditorLinearGradient::init()
{
    setFlag(ItemIsSelectable);
    setZValue(7000);
    for (EffectEditorLinearGradientStop *stop : {m_startStop, m_endStop}) {
        connect(stop, &EffectEditorLinearGradientStop::colorPickerRequested, this,
                [this, stop](QPointF point, QColor initialColor) { showColorPicker(stop, point, initialColor); }, Qt::DirectConnection);
        connect(stop, &EffectEditorLinearGradientStop::colorChanged, this, &EffectEditorLinearGradient::valueChanged);
        connect(stop, &EffectEditorLinearGradientStop::movedTo, this, [this, stop](QPointF point) { endMoved(stop, point); });
        connect(stop, &EffectEditorLinearGradientStop::released, this, [this] {
            m_changing = false;
            valueChanged();
        });
    }
    updateStops();
}

// Reads the axis and the stops. The end stops are made on the first value; a value with fewer than
// two stops gives the missing end the other end's colour (a flat gradient), or black to white.
void EffectEditorLinearGradient::readValue(const QVariantMap &stored)
{
    prepareGeometryChange();
    readAxis(stored);
    const QVariantList entries = stored.value(QStringLiteral("stops")).toList();
    const QColor first = entries.isEmpty() ? QColor(Qt::black) : stopColor(entries.first());
    const QColor last = entries.isEmpty() ? QColor(Qt::white) : stopColor(entries.last());
    if (!complete()) {
        m_startStop = new EffectEditorLinearGradientStop(EffectEditorLinearGradientStop::Start, 0.0, first, this);
        m_endStop = new EffectEditorLinearGradientStop(EffectEditorLinearGradientStop::End, 1.0, last, this);
        init();
    } else {
        const QSignalBlocker blockStart(m_startStop);
        const QSignalBlocker blockEnd(m_endStop);
        m_startStop->setColor(first);
        m_endStop->setColor(last);
    }
    for (EffectEditorLinearGradientStop *stop : m_stops)
        retireStop(stop);
    m_stops.clear();
    for (int i = 1; i < entries.size() - 1; ++i)
        addStop(entries.at(i).toMap().value(QStringLiteral("position")).toDouble(), stopColor(entries.at(i)), true);
    updateStops();
    updateHorizonLine();
}

void EffectEditorLinearGradient::readAxis(const QVariantMap &stored)
{
    m_axis = QLineF(sceneOfPercent(stored.value(QStringLiteral("from")), QStringLiteral("x"), QStringLiteral("y")),
                    sceneOfPercent(stored.value(QStringLiteral("to")), QStringLiteral("x"), QStringLiteral("y")));
}

QPointF EffectEditorLinearGradient::axisPoint(double fraction) const
{
    QLineF line = m_axis;
    line.setLength(m_axis.length() * std::min(1.0, std::max(0.0, fraction)));
    return line.p2();
}

double EffectEditorLinearGradient::fractionAt(const QPointF &point) const
{
    const double length = m_axis.length();
    if (!(length > 0.0))
        return 0.0;
    return QLineF(m_axis.p1(), point).length() / length;
}

QPointF EffectEditorLinearGradient::constrainedStopPosition(const EffectEditorLinearGradientStop *stop,
                                                            const QPointF &proposed) const
{
    const int index = m_stops.indexOf(const_cast<EffectEditorLinearGradientStop *>(stop));
    const QPointF lower = axisPoint(index > 0 ? m_stops.at(index - 1)->fraction() + 0.001 : 0.001);
    const QPointF upper = axisPoint(index >= 0 && index + 1 < m_stops.size() ? m_stops.at(index + 1)->fraction() - 0.001 : 0.999);
    return clampToSegment(lower, upper, proposed);
}

void EffectEditorLinearGradient::turnStop(EffectEditorLinearGradientStop *stop) const
{
    stop->setRotation(m_axis.angleTo(QLineF(0, 0, 1, 0)));
}

void EffectEditorLinearGradient::updateStops()
{
    if (!complete())
        return;
    QList<EffectEditorLinearGradientStop *> all{m_startStop, m_endStop};
    all.append(m_stops);
    for (EffectEditorLinearGradientStop *stop : qAsConst(all)) {
        stop->setFlag(ItemSendsGeometryChanges, false);
        stop->setPos(stop == m_startStop ? m_axis.p1() : stop == m_endStop ? m_axis.p2() : axisPoint(stop->fraction()));
        turnStop(stop);
        stop->setFlag(ItemSendsGeometryChanges, true);
    }
}

void EffectEditorLinearGradient::updateHorizonLine()
{
    const QRectF area = QGraphicsItem::scene() ? QGraphicsItem::scene()->sceneRect() : QRectF();
    m_horizon = MaskEditorGradient::horizonThrough(m_axis, area);
}

void EffectEditorLinearGradient::connectStop(EffectEditorLinearGradientStop *stop)
{
    connect(stop, &EffectEditorLinearGradientStop::colorPickerRequested, this,
            [this, stop](QPointF point, QColor initialColor) { showColorPicker(stop, point, initialColor); }, Qt::DirectConnection);
    connect(stop, &EffectEditorLinearGradientStop::colorChanged, this, &EffectEditorLinearGradient::valueChanged);
    connect(stop, &EffectEditorLinearGradientStop::movedTo, this, [this] {
        m_changing = true;
        valueChanging();
    });
    connect(stop, &EffectEditorLinearGradientStop::released, this, [this] {
        m_changing = false;
        valueChanged();
    });
    connect(stop, &EffectEditorLinearGradientStop::deleteRequested, this, [this, stop] { deleteStop(stop); }, Qt::DirectConnection);
}

void EffectEditorLinearGradient::addStop(double fraction, const QColor &color, bool silent)
{
    if (!complete() || m_stops.size() >= m_maxStops - 2)
        return;
    auto *stop = new EffectEditorLinearGradientStop(EffectEditorLinearGradientStop::Intermediate, fraction, color, this);
    turnStop(stop);
    auto after = std::find_if(m_stops.begin(), m_stops.end(),
                              [fraction](const EffectEditorLinearGradientStop *other) { return other->fraction() > fraction; });
    m_stops.insert(after, stop);
    connectStop(stop);
    if (!silent && effect())
        valueChanged();
}

void EffectEditorLinearGradient::deleteStop(EffectEditorLinearGradientStop *stop)
{
    if (!m_stops.removeOne(stop))
        return;
    retireStop(stop);
    if (effect())
        valueChanged();
    prepareGeometryChange();
}

void EffectEditorLinearGradient::endMoved(EffectEditorLinearGradientStop *stop, const QPointF &point)
{
    m_changing = true;
    if (stop == m_startStop)
        m_axis.setP1(point);
    else
        m_axis.setP2(point);
    if (effect())
        valueChanging();
    updateStops();
    updateHorizonLine();
    prepareGeometryChange();
}

void EffectEditorLinearGradient::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    if (!complete())
        return;
    m_changing = true;
    m_moved = true;
    prepareGeometryChange();
    m_axis.translate(event->scenePos() - event->lastScenePos());
    updateStops();
    if (effect())
        valueChanging();
    updateHorizonLine();
}

void EffectEditorLinearGradient::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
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

// The colour of the gradient at a fraction, between the stops on either side of it.
QColor EffectEditorLinearGradient::colorAt(double fraction) const
{
    auto following = std::find_if(m_stops.begin(), m_stops.end(),
                                  [fraction](const EffectEditorLinearGradientStop *stop) { return stop->fraction() > fraction; });
    const EffectEditorLinearGradientStop *after = following == m_stops.end() ? m_endStop : *following;
    const EffectEditorLinearGradientStop *before = following == m_stops.begin() ? m_startStop : *(following - 1);
    const double span = after->fraction() - before->fraction();
    // Beyond the ends of the axis (in the square ends of the shape) the nearer stop's colour.
    const double weight = span > 0.0 ? std::min(1.0, std::max(0.0, (fraction - before->fraction()) / span)) : 0.0;
    return GradientSlider::newStopColor(before->color(), after->color(), weight);
}

void EffectEditorLinearGradient::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    if (!complete())
        return;
    const double fraction = fractionAt(event->scenePos());
    addStop(fraction, colorAt(fraction), false);
}

void EffectEditorLinearGradient::showColorPicker(EffectEditorLinearGradientStop *stop, const QPointF &point,
                                                 const QColor &initialColor)
{
    connect(openColorPicker(point, initialColor), &ColorPicker::colorChangeAccepted, stop, &EffectEditorLinearGradientStop::setColor);
}

QVariantMap EffectEditorLinearGradient::value() const
{
    QVariantList stops{stopEntry(0, m_startStop->color())};
    for (const EffectEditorLinearGradientStop *stop : m_stops)
        stops.append(stopEntry(stop->fraction(), stop->color()));
    stops.append(stopEntry(1, m_endStop->color()));
    return QVariantMap{{QStringLiteral("from"), percentOfScene(m_startStop->pos(), QStringLiteral("x"), QStringLiteral("y"))},
                       {QStringLiteral("to"), percentOfScene(m_endStop->pos(), QStringLiteral("x"), QStringLiteral("y"))},
                       {QStringLiteral("stops"), stops}};
}

void EffectEditorLinearGradient::valueChanging()
{
    if (complete())
        pushValue(m_property.name, value(), false);
}

void EffectEditorLinearGradient::valueChanged()
{
    if (complete())
        pushValue(m_property.name, value(), true);
}

void EffectEditorLinearGradient::setValuesFromEffect()
{
    if (m_changing || !effect())
        return;
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorLinearGradient::setValuesFromEffect()");
    const QVariantMap stored = effect()->value(m_property.name).toMap();
    if (!stored.isEmpty())
        readValue(stored);
}

QPainterPath EffectEditorLinearGradient::shape() const
{
    QPainterPath path;
    if (m_axis == QLineF())
        return path;
    path.moveTo(m_axis.p1());
    path.lineTo(m_axis.p2());
    return handleHitArea(path, 20.0);
}

QRectF EffectEditorLinearGradient::boundingRect() const
{
    return QRectF(m_horizon.p1(), m_horizon.p2()).normalized().united(shape().controlPointRect().normalized());
}

void EffectEditorLinearGradient::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_axis == QLineF())
        return;
    painter->setPen(handlePen(Normal));
    painter->drawLine(m_axis);
    if (m_horizon.isNull())
        updateHorizonLine();
    painter->setPen(handlePen(Dotted));
    painter->drawLine(m_horizon);
}

} // namespace Hud
