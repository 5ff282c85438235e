/*
 * Ties an editor drawn on the canvas to one effect: stored percentages become scene points and
 * back, changed values go to the project's undo stack, and colours are picked in a separate
 * window. A pick runs from openColorPicker() through m_pickEdit.show() for the live colours to
 * endPick(), with m_picking raised meanwhile so that subclasses can ignore the effect's change
 * signals. Effect, layer and picker are held as QPointers and tested before use, because they can
 * be destroyed while the editor lives.
 */
#include "ui/canvas/hud/EffectEditor.h"

#include "project/commands/EffectPropertyChange.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/TransientWindow.h"

#include <QGraphicsScene>
#include <QGraphicsView>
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
    // The target is worked out when m_pickEdit asks for it, not here, so it follows
    // m_pickedProperty from pick to pick. The write function holds its own copy of the name and a
    // guarded effect pointer, so it keeps to its property and does nothing once the effect is
    // gone.
    m_pickEdit.bind([this]() -> PickEdit::Target {
        const QPointer<Project::Effects::Effect> picked = m_effect;
        if (!picked || !m_scene || !m_scene->project())
            return {};
        const QString name = m_pickedProperty;
        const auto write = [picked, name](const QVariant &value) {
            if (picked)
                picked->setValue(name, value);
        };
        return {picked->value(name), write, [this, name](const QVariant &, const QVariant &final) { pushValue(name, final, true); }};
    });
}

// On false *property is left untouched, so the caller must test the result before using it.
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
    // QUndoStack::push() runs the command's redo at once, so the effect's valueChanged can come
    // back into the editor before this call returns.
    m_scene->project()->undoStack()->push(new Project::Commands::EffectPropertyChange(m_effect, propertyName, value, closing));
}

// A stored 25 becomes 0.25, and a missing key converts to 0. Without a scene or layer the result
// is the origin, which the caller cannot tell from a real point.
QPointF EffectEditor::sceneOfPercent(const QVariant &point, const QString &xKey, const QString &yKey) const
{
    const QVariantMap map = point.toMap();
    const QVector2D n(float(map.value(xKey).toDouble() * 0.01), float(map.value(yKey).toDouble() * 0.01));
    return m_scene && m_layer ? m_scene->normalisedToScene(n, m_layer) : QPointF();
}

QVariantMap EffectEditor::percentOfScene(const QPointF &scenePos, const QString &xKey, const QString &yKey) const
{
    const QVector2D n = m_scene && m_layer ? m_scene->sceneToNormalised(scenePos, m_layer) : QVector2D();
    return QVariantMap{{xKey, QVariant(n.x() * 100.0f)}, {yKey, QVariant(n.y() * 100.0f)}};
}

QVariantMap EffectEditor::stopEntry(const QVariant &position, const QColor &color)
{
    return QVariantMap{{QStringLiteral("position"), position},
                       {QStringLiteral("r"), color.red()},
                       {QStringLiteral("g"), color.green()},
                       {QStringLiteral("b"), color.blue()},
                       {QStringLiteral("a"), color.alpha()}};
}

// A stored 300 reads as 255 and -5 as 0. A missing component reads as 0, which for "a" means a
// fully transparent colour.
QColor EffectEditor::stopColor(const QVariant &entry)
{
    const QVariantMap map = entry.toMap();
    const auto component = [&map](const char *key) { return qBound(0, map.value(QLatin1String(key)).toInt(), 255); };
    return QColor(component("r"), component("g"), component("b"), component("a"));
}

int EffectEditor::maxStopsOf(const EffectPropertyInfo &property)
{
    // Only a missing entry gives 64; a present one that is not a number converts to 0, and
    // addStop() then refuses every stop.
    const QVariant configured = property.uiConfig.value(QStringLiteral("maxStops"));
    return configured.isValid() ? configured.toInt() : 64;
}

QPointF EffectEditor::clampToSegment(const QPointF &lower, const QPointF &upper, const QPointF &proposed)
{
    const QVector2D d(upper - lower);
    const QVector2D v(proposed - lower);
    // The projection of the point as a fraction of the segment. From (0, 0) to (10, 0), the point
    // (4, 3) gives 40 / 100 = 0.4 and so (4, 0); (15, 2) gives 1.5, cut to 1, and so (10, 0).
    float t = QVector2D::dotProduct(v, d) / d.lengthSquared();
    // "Not above 0" also takes the 0 / 0 of a zero-length segment.
    if (t > 1.0f)
        t = 1.0f;
    else if (!(t > 0.0f))
        t = 0.0f;
    return lower + (d * t).toPointF();
}

void EffectEditor::retireStop(QGraphicsObject *stop)
{
    disconnect(stop, nullptr, this, nullptr);
    stop->hide();
    stop->setParentItem(nullptr);
    // removeItem() hands ownership to the caller, so the deleteLater() below is what frees the
    // stop.
    if (QGraphicsScene *owner = stop->scene())
        owner->removeItem(stop);
    stop->deleteLater();
}

void EffectEditor::openColorPicker(const QString &propertyName, const QPointF &scenePoint, const QColor &initialColor,
                                   std::function<QVariant(const QColor &)> valueWith)
{
    if (m_picker) {
        // The pick still open on another stop ends first, as the click that leaves its picker ends it.
        m_picker->acceptAndClose();
        m_picker->deleteLater();
    }
    // Set before open(), because the target bound in the constructor reads this name.
    m_pickedProperty = propertyName;
    // Raised only after the earlier pick has ended, since endPick() clears it.
    m_picking = true;
    m_pickEdit.open();
    m_picker = new ColorPicker(initialColor);
    m_picker->setSelectedColor(initialColor);
    connect(m_picker, &ColorPicker::colorChanged, this, [this, valueWith](const QColor &color) { m_pickEdit.show(valueWith(color)); });
    connect(m_picker, &ColorPicker::colorChangeAccepted, this,
            [this, valueWith](const QColor &color) { endPick(true, valueWith(color)); });
    // The picker has shown its previous colour again by then.
    connect(m_picker, &ColorPicker::colorChangeCancelled, this, [this] { endPick(false, QVariant()); });
    // EffectEditor::scene() hides the QGraphicsItem method, hence the qualified call. Without a
    // view the picker is still shown, only not placed.
    const QList<QGraphicsView *> views = QGraphicsItem::scene() ? QGraphicsItem::scene()->views() : QList<QGraphicsView *>();
    if (!views.isEmpty()) {
        QGraphicsView *view = views.first();
        TransientWindow::keepAbove(m_picker, view);
        m_picker->moveWithinWindow(view->viewport()->mapToGlobal(view->mapFromScene(scenePoint)));
    }
    m_picker->show();
}

void EffectEditor::endPick(bool accepted, const QVariant &value)
{
    // The kept value written back and the pick's own command reach the editor as changes of the effect;
    // its items already show the outcome.
    if (accepted)
        m_pickEdit.accept(value);
    else
        m_pickEdit.cancel();
    // Cleared last: while it is set, a gradient editor skips re-reading the value that accept() or
    // cancel() writes, and so does not rebuild its stops.
    m_picking = false;
}

void EffectEditor::acceptPick()
{
    if (m_picker)
        m_picker->acceptAndClose();
}

ColorPicker *EffectEditor::picker() const
{
    return m_picker.data();
}

EffectEditor::~EffectEditor()
{
    // Taken down without the scene ending its pick first, the editor can no longer tell its value: a
    // pick still open leaves the effect as it was, unheard by the editor half gone.
    if (m_picker)
        disconnect(m_picker, nullptr, this, nullptr);
    // Left to ~QObject this would come too late: cancelling may write the old value, and the
    // subclass that re-reads it is already destroyed.
    if (m_effect)
        disconnect(m_effect, nullptr, this, nullptr);
    m_pickEdit.cancel();
    delete m_picker.data();
}

} // namespace Hud
