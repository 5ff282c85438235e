/*
 * Lets the user edit a linear gradient on the canvas: dragging an end stop reshapes the axis,
 * dragging the line moves the whole gradient, and a double-click adds a stop. Stored values come
 * in through readValue(), which sets m_axis and the stops; edits go out through value(), which
 * reads the end points from the end stops' positions and the rest from fractions and colours.
 * While m_changing is set, the editor does not re-read the values it pushes itself.
 */
#include "ui/canvas/hud/EffectEditorLinearGradient.h"

#include "app/Log.h"
#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorGradient.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/widgets/GradientSlider.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Hud {

EffectEditorLinearGradient::EffectEditorLinearGradient(Project::Effects::Effect *effect, Project::Layer *layer,
                                                       Scene *scene, QGraphicsItem *parent)
    : EffectEditorGradient(effect, layer, scene, parent)
{
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorLinearGradient::()") << effect;
    // Called here and not in the base constructor, because it may call readValue() and
    // handlesBuilt(), which are pure virtual there.
    bindProperty(EffectPropertyType::GradientEditorLinear);
}

EffectEditorLinearGradient::~EffectEditorLinearGradient() = default;

// Runs once, when the first value has created both end stops. They are not passed to
// connectStop(), so a delete request from them has no effect and the gradient keeps its two ends.
void EffectEditorLinearGradient::init()
{
    setFlag(ItemIsSelectable);
    setZValue(7000);
    for (EffectEditorLinearGradientStop *stop : {m_startStop, m_endStop}) {
        connectColor(stop);
        connect(stop, &EffectEditorLinearGradientStop::movedTo, this, [this, stop](QPointF point) { endMoved(stop, point); });
        connect(stop, &EffectEditorLinearGradientStop::released, this, &EffectEditorLinearGradient::dragReleased);
    }
    updateStops();
}

// Reads the axis and the stops. The end stops are made on the first value; a value with fewer than
// two stops gives the missing end the other end's colour (a flat gradient), or black to white.
void EffectEditorLinearGradient::readValue(const QVariantMap &stored)
{
    // Must come before the axis changes, since boundingRect() is computed from it and the scene
    // needs to drop the old area first.
    prepareGeometryChange();
    readAxis(stored);
    const QVariantList entries = stored.value(QStringLiteral("stops")).toList();
    const QColor first = entries.isEmpty() ? QColor(Qt::black) : stopColor(entries.first());
    const QColor last = entries.isEmpty() ? QColor(Qt::white) : stopColor(entries.last());
    if (!handlesBuilt()) {
        m_startStop = new EffectEditorLinearGradientStop(EffectEditorLinearGradientStop::Start, 0.0, first, this);
        m_endStop = new EffectEditorLinearGradientStop(EffectEditorLinearGradientStop::End, 1.0, last, this);
        init();
    } else {
        // Stored colours are applied with signals blocked, so that reading a value cannot pass for
        // an edit.
        const QSignalBlocker blockStart(m_startStop);
        const QSignalBlocker blockEnd(m_endStop);
        m_startStop->setColor(first);
        m_endStop->setColor(last);
    }
    // The first and last entries belong to the end stops, which sit at 0 and 1 whatever position
    // is stored. Four entries give intermediate stops from indexes 1 and 2; with none or one the
    // range is empty and the old intermediate stops are just removed.
    replaceIntermediateStops(entries, 1, entries.size() - 1);
    updateStops();
    updateHorizonLine();
}

void EffectEditorLinearGradient::readAxis(const QVariantMap &stored)
{
    m_axis = QLineF(sceneOfPercent(stored.value(QStringLiteral("from")), QStringLiteral("x"), QStringLiteral("y")),
                    sceneOfPercent(stored.value(QStringLiteral("to")), QStringLiteral("x"), QStringLiteral("y")));
}

void EffectEditorLinearGradient::turnStop(EffectEditorLinearGradientStop *stop) const
{
    // Aligns the stop's own x axis with the gradient. An axis pointing straight down has the angle
    // 270, so angleTo() gives 90, and a clockwise turn by 90 points the stop down as well.
    stop->setRotation(m_axis.angleTo(QLineF(0, 0, 1, 0)));
}

void EffectEditorLinearGradient::updateStops()
{
    if (!handlesBuilt())
        return;
    QList<EffectEditorLinearGradientStop *> all{m_startStop, m_endStop};
    all.append(m_stops);
    for (EffectEditorLinearGradientStop *stop : qAsConst(all)) {
        // With the flag off, setPos() and setRotation() send no geometry changes to the stop's
        // itemChange(), so placing a stop here is not taken for a drag.
        stop->setFlag(ItemSendsGeometryChanges, false);
        // Intermediate stops keep their fraction, not their place: on an axis 200 long, a stop at
        // 0.25 is put 50 from the start wherever the axis goes.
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

EffectEditorLinearGradientStop *EffectEditorLinearGradient::createIntermediateStop(double fraction, const QColor &color)
{
    auto *stop = new EffectEditorLinearGradientStop(EffectEditorLinearGradientStop::Intermediate, fraction, color, this);
    turnStop(stop);
    return stop;
}

// Unlike a drag of the axis, a released stop ends the change before it pushes, so the editor
// re-reads the value it pushed.
void EffectEditorLinearGradient::dragReleased()
{
    m_changing = false;
    valueChanged();
}

void EffectEditorLinearGradient::endMoved(EffectEditorLinearGradientStop *stop, const QPointF &point)
{
    // Raised before the push, or the command's change signal would make the editor re-read the
    // value and replace its intermediate stops in the middle of the drag.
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
    if (!handlesBuilt())
        return;
    m_changing = true;
    // Tells the base class's mouseReleaseEvent() that there is a drag to close with a final
    // command.
    m_moved = true;
    prepareGeometryChange();
    m_axis.translate(event->scenePos() - event->lastScenePos());
    // Has to precede the push, because value() takes "from" and "to" from the end stops' positions
    // and not from m_axis.
    updateStops();
    if (effect())
        valueChanging();
    updateHorizonLine();
}

// The colour of the gradient at a fraction, between the stops on either side of it.
QColor EffectEditorLinearGradient::colorAt(double fraction) const
{
    // Relies on m_stops being sorted by fraction, as addStop() inserts them. With stops at 0.3 and
    // 0.6, the fraction 0.45 lies between these two with weight 0.5, while 0.8 lies between 0.6
    // and the end stop, also with weight 0.5.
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
    if (!handlesBuilt())
        return;
    // The fraction comes from the distance to the start, not from a projection: on an axis 100
    // long, a click 30 along and 10 beside it gives about 0.316.
    const double fraction = fractionAt(event->scenePos());
    // The colour is computed before the stop is inserted, so the new stop takes the colour the
    // gradient already has there. Once the maximum number of stops is reached, addStop() does
    // nothing.
    addStop(fraction, colorAt(fraction), false);
}

// Needs both end stops to exist, so callers check handlesBuilt() first. Stop positions are
// relative to this item but used as scene points, which holds only while the item stays at the
// scene origin, unrotated and unscaled.
QVariantMap EffectEditorLinearGradient::value() const
{
    return QVariantMap{{QStringLiteral("from"), percentOfScene(m_startStop->pos(), QStringLiteral("x"), QStringLiteral("y"))},
                       {QStringLiteral("to"), percentOfScene(m_endStop->pos(), QStringLiteral("x"), QStringLiteral("y"))},
                       {QStringLiteral("stops"), stopEntries(m_startStop->color(), m_endStop->color())}};
}

QPainterPath EffectEditorLinearGradient::shape() const
{
    QPainterPath path;
    // A default line means that no value has been read yet; the empty path then leaves nothing to
    // click.
    if (m_axis == QLineF())
        return path;
    path.moveTo(m_axis.p1());
    path.lineTo(m_axis.p2());
    return handleHitArea(path, 20.0);
}

QRectF EffectEditorLinearGradient::boundingRect() const
{
    // Covers both lines that paint() draws. The horizon can run right to left or upwards, which
    // gives a negative size until normalized.
    return QRectF(m_horizon.p1(), m_horizon.p2()).normalized().united(shape().controlPointRect().normalized());
}

void EffectEditorLinearGradient::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_axis == QLineF())
        return;
    painter->setPen(handlePen(Normal));
    painter->drawLine(m_axis);
    // The horizon depends on the scene's rectangle, which is not available if the value was read
    // before the item joined a scene, so it is tried again here.
    if (m_horizon.isNull())
        updateHorizonLine();
    painter->setPen(handlePen(Dotted));
    painter->drawLine(m_horizon);
}

} // namespace Hud
