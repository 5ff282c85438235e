/*
 * Keeps the on-canvas editing items in step with the project: a box for a layer that can have one,
 * the grids, a label, and an editor for the selected mask or effect. Project signals and mouse
 * events lead to updateLayerEditors, updateMaskEditor and updateEffectEditor, which choose the
 * mode and show, hide or rebuild items to suit it. These do nothing while isReady() is false, as
 * it is while a box is being edited. Positions pass through canvasCentre and canvasScale, which
 * combine pan, zoom and device pixel ratio. Call reset() before setting another project.
 */
#include "ui/canvas/hud/Scene.h"

#include "app/Log.h"
#include "project/commands/MultiLayerPropertyChange.h"
#include "project/effects/Effect.h"
#include "project/effects/EffectPropertyInfo.h"
#include "project/masks/Mask.h"
#include "ui/canvas/hud/EffectEditor.h"
#include "ui/canvas/hud/EffectEditorLinearGradient.h"
#include "ui/canvas/hud/EffectEditorPoint.h"
#include "ui/canvas/hud/EffectEditorRadialGradient.h"
#include "ui/canvas/hud/EffectEditorQuad.h"
#include "ui/canvas/hud/Label.h"
#include "ui/canvas/hud/LayerEditor.h"
#include "ui/canvas/hud/MaskEditor.h"
#include "ui/canvas/hud/MaskEditorArea.h"
#include "ui/canvas/hud/MaskEditorGradient.h"
#include "ui/canvas/hud/MaskEditorVector.h"
#include "ui/widgets/HeldModifiers.h"

#include <QCursor>
#include <QEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QTimer>
#include <QTransform>
#include <QUndoStack>

namespace Hud {

namespace {

// Names a mode for the log line in setMode; an unlisted value gives an empty name.
const char *sceneModeKey(int mode)
{
    switch (mode) {
    case Scene::Selection:
        return "Selection";
    case Scene::LayerSelected:
        return "LayerSelected";
    case Scene::MaskSelected:
        return "MaskSelected";
    case Scene::EffectSelected:
        return "EffectSelected";
    default:
        return "";
    }
}

} // namespace

Scene::Scene(QObject *parent)
    : QGraphicsScene(parent)
{
    // Without an index a lookup scans the whole item list, but items that move or change size need
    // no index upkeep.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    m_label = new Label;
    m_label->setZValue(20000);
    m_label->hide();
    addItem(m_label);
    connect(this, &QGraphicsScene::selectionChanged, this, &Scene::itemSelectionChanged);
    // The scene filters its own events so that eventFilter can catch Leave.
    installEventFilter(this);
}

Scene::~Scene()
{
    if (m_labelTimer)
        m_labelTimer->stop();
    m_label->hide();
    removeMaskEditor();
    removeEffectEditor();
    // The boxes' own selection changes must not reach the layers while the scene goes.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &Scene::itemSelectionChanged);
    // Hiding a selected item deselects it, which is why the selection signal is disconnected
    // first.
    for (LayerEditor *box : layerBoxes())
        box->hide();
}

// Set-up

void Scene::setProject(Project::ProjectPtr project)
{
    LOG_INFO("ui_hud") << QStringLiteral("Scene::setProject()");
    m_project = project;
    if (!project)
        return;
    // Kept so that reset() can drop these connections; the list is overwritten here, not added to.
    // Qt calls slots in the order they were connected, so a mask change reaches updateMaskEditor
    // before updateEffectEditor.
    m_projectConnections = {
        connect(project, &Project::Project::layerAdded, this, &Scene::layerAdded),
        connect(project, &Project::Project::layerRemoved, this, &Scene::layerRemoved),
        connect(project, &Project::Project::layerMaskChanged, this, &Scene::updateMaskEditor),
        connect(project, &Project::Project::layerMaskChanged, this, &Scene::updateEffectEditor),
        connect(project, &Project::Project::layerEffectsChanged, this, &Scene::updateEffectEditor),
        connect(project, &Project::Project::layerSelectionChanged, this, &Scene::layerSelectionChanged),
    };
}

void Scene::reset()
{
    LOG_INFO("ui_hud") << QStringLiteral("Scene::reset()");
    m_interactive = true;
    m_updatesPrevented = false;
    m_mode = Selection;
    m_zoom = 1.0;
    m_pan = QVector2D();
    // clear() further down deletes the boxes and grids, so the pointers to them are dropped first.
    m_hoveredEditor = nullptr;
    m_editingItem = nullptr;
    m_grids.clear();
    removeItem(m_label);
    delete m_label;
    m_label = nullptr;
    removeEffectEditor();
    removeMaskEditor();
    m_layerEditors.clear();
    {
        // Deleting selected boxes must not deselect the layers of the project being left.
        const QSignalBlocker blocker(this);
        clear();
    }
    // The keys are pointers to items that are now deleted. A new item could be given the same
    // address and would pick up the old state.
    m_savedItemStates.clear();
    m_label = new Label;
    m_label->setZValue(20000);
    m_label->hide();
    addItem(m_label);
    for (const QMetaObject::Connection &connection : qAsConst(m_projectConnections))
        disconnect(connection);
    m_projectConnections.clear();
    m_project = nullptr;
}

// View state

void Scene::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("Scene::setZoom()") << zoom;
    // An edit in progress is accepted while the old scale still holds.
    if (m_editingItem)
        m_editingItem->acceptEditor();
    // Nothing is laid out again from here, unlike in setPan; the grids take the new scale at the
    // next updateGrids call.
    m_zoom = zoom;
}

void Scene::setPan(const QVector2D &pan)
{
    if (pan.x() == m_pan.x() && pan.y() == m_pan.y())
        return;
    LOG_INFO("ui_hud") << QStringLiteral("Scene::setPan()") << pan;
    m_pan = pan;
    // Refreshes the grids and the mask editor; the layer boxes wait for a call to
    // updateLayerEditors.
    updateGrids();
    updateMaskEditor();
}

void Scene::setDevicePixelRatioF(double ratio)
{
    if (ratio == m_devicePixelRatio)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("Scene::setDevicePixelRatioF()") << ratio;
    m_devicePixelRatio = ratio;
    // Both editors are dropped, not rescaled. The next updateMaskEditor or updateEffectEditor call
    // builds what the selection needs at the new ratio.
    removeMaskEditor();
    removeEffectEditor();
}

void Scene::setInteractive(bool interactive, bool inBatchMode)
{
    if (interactive == m_interactive && inBatchMode == m_inBatchMode)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("Scene::setInteractive()") << interactive;
    m_interactive = interactive;
    m_inBatchMode = inBatchMode;
    const QList<QGraphicsItem *> all = items();
    if (!interactive) {
        // Hiding an item also deselects it, so both flags are noted just before the item is
        // hidden.
        m_savedItemStates.clear();
        for (QGraphicsItem *item : all) {
            m_savedItemStates.insert(item, qMakePair(item->isVisible(), item->isSelected()));
            // Grids stay on screen while the scene is not interactive, except in batch mode.
            if (item->type() == Grid::Type && !inBatchMode)
                item->show();
            else
                item->hide();
        }
        return;
    }
    {
        // Visibility comes back first, because a hidden item cannot be selected. Signals are
        // blocked so that the layers do not follow these steps.
        const QSignalBlocker blocker(this);
        for (QGraphicsItem *item : all) {
            // An item added since the states were saved has no entry and is left as it is.
            const auto saved = m_savedItemStates.constFind(item);
            if (saved != m_savedItemStates.constEnd())
                item->setVisible(saved->first);
        }
    }
    updateGrids();
    updateLayerEditors();
    updateMaskEditor();
    updateEffectEditor();
    const QSignalBlocker blocker(this);
    // The updates above can delete editors and create new ones, so the list is fetched again; the
    // earlier one may hold pointers to deleted items.
    for (QGraphicsItem *item : items()) {
        const auto saved = m_savedItemStates.constFind(item);
        if (saved != m_savedItemStates.constEnd())
            item->setSelected(saved->second);
    }
}

// Grids and label

void Scene::toggleGrid(Grid::GridType kind, bool visible)
{
    LOG_INFO("ui_hud") << QStringLiteral("Scene::toggleGrid()") << int(kind) << visible;
    // There is at most one grid of a kind, so asking twice for the same state changes nothing.
    Grid *existing = nullptr;
    for (Grid *grid : qAsConst(m_grids))
        if (grid->kind() == kind)
            existing = grid;
    if (visible && !existing) {
        auto *grid = new Grid(kind, canvasRectInScene());
        m_grids.append(grid);
        addItem(grid);
    } else if (!visible && existing) {
        removeItem(existing);
        m_grids.removeOne(existing);
        delete existing;
    }
}

void Scene::updateGrids()
{
    if (!isReady())
        return;
    const QRectF canvas = canvasRectInScene();
    for (Grid *grid : qAsConst(m_grids)) {
        grid->setRect(canvas);
        grid->setVisible(!m_inBatchMode);
    }
}

void Scene::showLabel(const QString &text, const QPointF &scenePos)
{
    m_label->setText(text);
    m_label->setPos(scenePos + QPointF(5, 5));
    if (!m_label->isVisible())
        m_label->show();
    // The timer is made on first use, and starting it again restarts the wait. Calls at 0 ms and
    // 600 ms hide the label at 1600 ms.
    if (!m_labelTimer) {
        m_labelTimer = new QTimer(this);
        m_labelTimer->setSingleShot(true);
        connect(m_labelTimer, &QTimer::timeout, this, &Scene::hideLabel);
    }
    m_labelTimer->start(1000);
}

void Scene::hideLabel()
{
    // The label is null for a short while inside reset().
    if (m_label)
        m_label->hide();
}

// Coordinate mapping

QPointF Scene::canvasCentre() const
{
    const QRectF area = sceneRect();
    // Pan counts y upwards and the scene counts it downwards, hence the minus. An area of 800 by
    // 600 with a pan of (10, 20) has its centre at (410, 280).
    return QPointF(area.width() * 0.5 + m_pan.x(), area.height() * 0.5 - m_pan.y());
}

double Scene::canvasScale() const
{
    // Scene units for one canvas pixel: zoom 2 on a display with ratio 2 gives 1.
    return m_zoom / m_devicePixelRatio;
}

// Places a rectangle so that a top left of (0, 0) centres it on the canvas centre; any other top
// left is an offset from there. With scale 0.5 and centre (400, 300), a 1920 by 1080 canvas starts
// at (-80, 30) and measures 960 by 540. A rectangle of size zero maps a single point measured from
// the centre.
QRectF Scene::canvasToScene(const QRectF &canvasRect) const
{
    const double s = canvasScale();
    const QPointF c = canvasCentre();
    QTransform transform;
    transform.translate(c.x(), c.y());
    transform.scale(s, s);
    transform.translate(-canvasRect.width() / 2.0, -canvasRect.height() / 2.0);
    return transform.mapRect(canvasRect);
}

QPointF Scene::canvasPointToScene(const QPointF &point, bool normalised) const
{
    QPointF p = point;
    // Normalised points run from (0, 0) at the top left to (1, 1) at the bottom right, while the
    // mapping below counts from the centre. On a 1920 by 1080 canvas (0.25, 0.5) becomes (-480,
    // 0). Without a project the point is taken as it stands.
    if (normalised && m_project) {
        const double w = m_project->width();
        const double h = m_project->height();
        p = QPointF(w * p.x() - w * 0.5, h * p.y() - h * 0.5);
    }
    return canvasCentre() + canvasScale() * p;
}

QPointF Scene::sceneToCanvas(const QPointF &scenePoint, bool normalised) const
{
    const double s = canvasScale();
    // A zoom of zero cannot be inverted, so the answer is (0, 0).
    if (s == 0.0)
        return QPointF();
    const QPointF p = (scenePoint - canvasCentre()) / s;
    if (!normalised || !m_project)
        return p;
    const double w = m_project->width();
    const double h = m_project->height();
    // Undoes the step in canvasPointToScene: -480 on a canvas 1920 wide gives 480 / 1920 = 0.25.
    return QPointF((p.x() + w * 0.5) / w, (p.y() + h * 0.5) / h);
}

QRectF Scene::canvasRectInScene() const
{
    if (!m_project)
        return QRectF();
    return canvasToScene(QRectF(0, 0, m_project->width(), m_project->height()));
}

QSize Scene::canvasSizeInScene() const
{
    if (!m_project)
        return QSize();
    // Rounds to whole device pixels first and to scene units second, which can differ from
    // rounding once. A width of 1001 at zoom 0.5 and ratio 2 gives 501, then 250.5, then 251; a
    // single rounding of 250.25 would give 250.
    return QSize(qRound(qRound(m_project->width() * m_zoom) / m_devicePixelRatio),
                 qRound(qRound(m_project->height() * m_zoom) / m_devicePixelRatio));
}

// Gives null for no layer, for a layer that cannot have a box and for one whose box is not in the
// map, so callers have to test the result.
LayerEditor *Scene::boxOfLayer(Project::Layer *layer) const
{
    if (!layer || !LayerEditor::canRenderLayer(layer))
        return nullptr;
    return m_layerEditors.value(layer->id());
}

// Mirrors a point inside the box for a flipped layer. Doing it twice gives the point back (30 in a
// box 200 wide becomes 170, then 30), so both directions of the mapping use it.
QPointF Scene::mirroredInBox(const QPointF &point, const LayerEditor *box, Project::Layer *layer) const
{
    const QRectF r = box->rect();
    QPointF p = point;
    if (layer->flips() & Project::Layer::FlipMode_Horizontal)
        p.setX(r.width() - p.x());
    if (layer->flips() & Project::Layer::FlipMode_Vertical)
        p.setY(r.height() - p.y());
    return p;
}

// Solid and adjustment layers are measured against the whole canvas; other layers against their
// box.
static bool sceneIsCanvasLayer(const Project::Layer *layer)
{
    return layer && (layer->type() == Project::Layer::Solid || layer->type() == Project::Layer::Adjustment);
}

QVector2D Scene::sceneToNormalised(const QPointF &scenePoint, Project::Layer *layer) const
{
    if (sceneIsCanvasLayer(layer)) {
        const QPointF n = sceneToCanvas(scenePoint, true);
        return QVector2D(float(n.x()), float(n.y()));
    }
    const LayerEditor *box = boxOfLayer(layer);
    // With no usable box the result is (0, 0), which a caller cannot tell from the top left
    // corner.
    if (!box || box->rect().width() <= 0.0 || box->rect().height() <= 0.0)
        return QVector2D();
    // mapFromScene takes out the box's position and rotation, then the flip is undone. In a 200 by
    // 100 box the local point (50, 50) gives (0.25, 0.5), or (0.75, 0.5) with a horizontal flip.
    const QPointF f = mirroredInBox(box->mapFromScene(scenePoint), box, layer);
    return QVector2D(float(f.x() / box->rect().width()), float(f.y() / box->rect().height()));
}

QPointF Scene::normalisedToScene(const QVector2D &point, Project::Layer *layer) const
{
    if (sceneIsCanvasLayer(layer))
        return canvasPointToScene(point.toPointF(), true);
    const LayerEditor *box = boxOfLayer(layer);
    if (!box)
        return QPointF();
    const QRectF r = box->rect();
    // The reverse of sceneToNormalised, in reverse order: scale to the box, mirror, then apply the
    // box's position and rotation.
    return box->mapToScene(mirroredInBox(QPointF(r.width() * point.x(), r.height() * point.y()), box, layer));
}

QVector2D Scene::sizeToNormalised(const QSizeF &size, Project::Layer *layer) const
{
    if (sceneIsCanvasLayer(layer)) {
        const QSize canvas = canvasSizeInScene();
        if (canvas.width() <= 0 || canvas.height() <= 0)
            return QVector2D();
        return QVector2D(float(size.width() / canvas.width()), float(size.height() / canvas.height()));
    }
    const LayerEditor *box = boxOfLayer(layer);
    if (!box || box->rect().width() <= 0.0 || box->rect().height() <= 0.0)
        return QVector2D();
    // A size has no place in the box, so flips do not matter and no mirroring is needed.
    return QVector2D(float(size.width() / box->rect().width()), float(size.height() / box->rect().height()));
}

QSizeF Scene::normalisedToSize(const QVector2D &size, Project::Layer *layer) const
{
    if (sceneIsCanvasLayer(layer)) {
        const QSize canvas = canvasSizeInScene();
        return QSizeF(canvas.width() * size.x(), canvas.height() * size.y());
    }
    const LayerEditor *box = boxOfLayer(layer);
    if (!box)
        return QSizeF();
    return QSizeF(box->rect().width() * size.x(), box->rect().height() * size.y());
}

// Layers

QList<LayerEditor *> Scene::layerBoxes() const
{
    return m_layerEditors.values();
}

void Scene::layerAdded(LayerPtr layer)
{
    if (!layer)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("Scene::layerAdded()") << layer->name();
    if (!LayerEditor::canRenderLayer(layer) || !m_project)
        return;
    // The layer's y is negated because the scene counts downwards. The empty rectangle makes
    // canvasToScene map just the layer's centre.
    const QPointF centre = canvasToScene(QRectF(QPointF(layer->positionX(float(m_project->width())),
                                                        -layer->positionY(float(m_project->height()))),
                                                QSizeF(0, 0)))
                               .topLeft();
    const double s = canvasScale();
    const QRectF rect(0, 0, layer->scaledWidth() * s, layer->scaledHeight() * s);
    auto *box = new LayerEditor(rect, layer, m_project);
    connect(box, &LayerEditor::editingStarted, this, [this, box] { setEditingItem(box); });
    connect(box, &LayerEditor::editingFinished, this, &Scene::acceptUpdates);
    // The rectangle starts at (0, 0), so half its size is taken off to bring its middle onto the
    // layer's centre.
    box->setPos(centre - QPointF(rect.width() / 2.0, rect.height() / 2.0));
    if (layer->rotation() != 0.0f) {
        // Without this the box would turn about its top left corner.
        box->setTransformOriginPoint(rect.center());
        box->setRotation(layer->rotation());
    }
    box->setFlag(QGraphicsItem::ItemSendsGeometryChanges);
    addItem(box);
    // The map holds one box for a layer id, so a box left from an earlier add of the same id is
    // replaced.
    if (LayerEditor *previous = m_layerEditors.value(layer->id())) {
        removeItem(previous);
        previous->deleteLater();
    }
    m_layerEditors.insert(layer->id(), box);
    if (!m_interactive)
        box->hide();
}

void Scene::layerRemoved(LayerPtr layer)
{
    if (!layer)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("Scene::layerRemoved()") << layer->name();
    LayerEditor *box = m_layerEditors.value(layer->id());
    if (!box)
        return;
    // The box is about to be deleted, so the scene's own pointers to it are cleared first.
    if (m_hoveredEditor == box)
        m_hoveredEditor = nullptr;
    if (m_editingItem == box)
        m_editingItem = nullptr;
    box->hideEditor();
    box->hide();
    m_layerEditors.remove(layer->id());
    // Deletion waits for the event loop, so a box that is still handling an event when its layer
    // goes stays valid until then.
    box->deleteLater();
}

void Scene::setEditingItem(LayerEditor *box)
{
    LOG_INFO("ui_hud") << QStringLiteral("Scene::setEditingItem()") << (box && box->layer() ? box->layer()->name() : QString());
    m_editingItem = box;
    // Makes isReady() false, so the update methods leave the scene alone during the edit.
    m_updatesPrevented = true;
}

// Selection and modes

bool Scene::isReady() const
{
    // A scene rectangle without width gives no usable centre to place items around.
    return !items().isEmpty() && sceneRect().width() != 0.0 && !m_updatesPrevented;
}

void Scene::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("Scene::setMode()") << sceneModeKey(mode);
    m_mode = mode;
}

void Scene::closePendingNudge()
{
    if (!m_nudgePending)
        return;
    // Cleared before the push, so that a selection change set off by the push cannot come back
    // here and push a second command.
    m_nudgePending = false;
    if (m_project)
        m_project->undoStack()->push(new Project::Commands::MultiLayerPropertyChange(
            nullptr, QStringLiteral("translate"), QVector2D(0.0f, 0.0f), true));
}

void Scene::itemSelectionChanged()
{
    closePendingNudge();
    // In the other modes the scene's selection does not speak for the layers. Selecting a point of
    // a vector mask, for instance, must not deselect the layer that owns it.
    if (m_mode != Selection)
        return;
    const QList<QGraphicsItem *> selected = selectedItems();
    for (LayerEditor *box : layerBoxes()) {
        if (box->layer())
            box->layer()->setSelected(selected.contains(box));
        box->update();
    }
}

void Scene::layerSelectionChanged()
{
    if (!isReady() || !m_project)
        return;
    if (m_editingItem)
        m_editingItem->acceptEditor();
    // These editors belong to the selection that has just changed.
    removeMaskEditor();
    removeEffectEditor();
    if (m_project->selectedLayerCount() == 1 && LayerEditor::canRenderLayer(m_project->firstSelectedLayer())) {
        // During a drag in Selection mode the mode stays as it is. Otherwise the first box caught
        // would switch it, and itemSelectionChanged would ignore the rest of the drag. The update
        // on mouse release makes the switch.
        if (!m_dragging)
            setMode(LayerSelected);
    } else {
        setMode(Selection);
    }
    for (LayerEditor *box : layerBoxes())
        box->updateFromLayer(false);
}

void Scene::updateLayerEditors()
{
    if (!isReady() || !m_interactive || !m_project)
        return;
    const bool singleBoxLayer =
        m_project->selectedLayerCount() == 1 && LayerEditor::canRenderLayer(m_project->firstSelectedLayer());
    if (m_mode == MaskSelected || m_mode == EffectSelected) {
        // Mask and effect positions can be measured against this box even while it is hidden, so
        // it is brought up to date first. Hiding comes after, in case the refresh shows it.
        if (m_project->selectedLayerCount() == 1)
            if (LayerEditor *box = boxOfLayer(m_project->firstSelectedLayer()))
                box->updateFromLayer(false);
        hideLayerEditors();
        return;
    }
    removeMaskEditor();
    removeEffectEditor();
    // A single selected layer that can have a box gives LayerSelected; no selection, several
    // layers or a layer without a box give Selection.
    setMode(singleBoxLayer ? LayerSelected : Selection);
    for (LayerEditor *box : layerBoxes())
        box->updateFromLayer(false);
}

void Scene::hideLayerEditors()
{
    for (LayerEditor *box : layerBoxes())
        box->hide();
}

void Scene::removeMaskEditor()
{
    if (!m_maskEditor)
        return;
    // removeItem hands ownership back to the scene's caller, so the delete has to follow.
    removeItem(m_maskEditor);
    delete m_maskEditor;
    m_maskEditor = nullptr;
}

void Scene::removeEffectEditor()
{
    if (!m_effectEditor)
        return;
    // A colour pick still open ends as a click elsewhere ends it, while its editor is whole.
    m_effectEditor->acceptPick();
    removeItem(m_effectEditor);
    delete m_effectEditor;
    m_effectEditor = nullptr;
}

void Scene::updateMaskEditor()
{
    if (!isReady() || !m_interactive || !m_project)
        return;
    Project::Layer *layer = m_project->firstSelectedLayer();
    if (layer && layer->visible() && (!layer->masks().isEmpty() || !layer->effects().isEmpty())) {
        // The layer's own masks come before those of its effects, and the first one that is both
        // selected and active gets the editor.
        QList<MaskPtr> candidates = layer->masks();
        for (EffectPtr effect : layer->effects())
            candidates += effect->masks();
        for (MaskPtr mask : qAsConst(candidates)) {
            if (!mask->selected() || !mask->active())
                continue;
            hideLayerEditors();
            removeEffectEditor();
            setMode(MaskSelected);
            // The editor already in place is kept when it shows the same mask, so its items
            // survive the refresh.
            if (m_maskEditor && m_maskEditor->mask() == mask) {
                m_maskEditor->updateFromModel(false);
                return;
            }
            removeMaskEditor();
            createMaskEditor(mask, layer);
            return;
        }
    }
    if (m_maskEditor) {
        removeMaskEditor();
        if (m_mode == MaskSelected) {
            // The mode has to change before updateLayerEditors runs, or that method would take its
            // MaskSelected branch and hide the boxes again.
            setMode(Selection);
            updateLayerEditors();
        }
    }
}

void Scene::createMaskEditor(Project::Masks::Mask *mask, Project::Layer *layer)
{
    // Colour, edge, luminance and alpha masks have no editor: the scene stays in MaskSelected mode
    // with the boxes hidden.
    switch (Project::Masks::Mask::Type(mask->type())) {
    case Project::Masks::Mask::Type::Gradient:
        m_maskEditor = new MaskEditorGradient(mask, layer, this);
        break;
    case Project::Masks::Mask::Type::Area:
        m_maskEditor = new MaskEditorArea(mask, layer, this);
        break;
    case Project::Masks::Mask::Type::Vector:
        m_maskEditor = new MaskEditorVector(mask, layer, this);
        break;
    default:
        return;
    }
    // addItem gives the scene ownership; removeMaskEditor takes it back.
    addItem(m_maskEditor);
    if (!m_interactive)
        m_maskEditor->hide();
}

void Scene::updateEffectEditor()
{
    if (!isReady() || !m_interactive || !m_project)
        return;
    Project::Layer *layer = m_project->firstSelectedLayer();
    bool candidate = layer && layer->visible() && !layer->locked() && !layer->effects().isEmpty();
    if (candidate) {
        // A selected mask on any of the layer's effects takes precedence over the effect editor.
        for (EffectPtr effect : layer->effects())
            for (MaskPtr mask : effect->masks())
                if (mask->selected())
                    candidate = false;
    }
    if (!candidate) {
        if (m_mode == EffectSelected) {
            removeEffectEditor();
            // Leaving the mode comes first, so that updateLayerEditors shows the boxes again.
            // updateMaskEditor runs last and can claim the scene for a selected mask.
            setMode(Selection);
            updateLayerEditors();
            updateMaskEditor();
        }
        return;
    }
    // Counts the selected, active effects. An editor needs exactly one, and hudEffect stays null
    // if that one has nothing to show on the canvas.
    int count = 0;
    EffectPtr hudEffect = nullptr;
    for (EffectPtr effect : layer->effects()) {
        if (!effect->isSelected() || !effect->isActive())
            continue;
        ++count;
        if (effect->hasHud())
            hudEffect = effect;
    }
    if (count != 1) {
        removeEffectEditor();
        if (m_mode == EffectSelected) {
            setMode(Selection);
            updateLayerEditors();
            updateMaskEditor();
        }
        return;
    }
    // The same effect keeps its editor and just takes new values.
    if (m_effectEditor && hudEffect && m_effectEditor->effect() == hudEffect) {
        m_effectEditor->setValuesFromEffect();
        hideLayerEditors();
        return;
    }
    removeEffectEditor();
    if (hudEffect) {
        const EffectPropertyInfo property = hudEffect->hudProperty();
        switch (EffectPropertyType(property.uiType)) {
        case EffectPropertyType::NumberPair:
            m_effectEditor = new EffectEditorPoint(hudEffect, layer, this);
            break;
        case EffectPropertyType::QuadEditor:
            m_effectEditor = new EffectEditorQuad(hudEffect, layer, this);
            break;
        case EffectPropertyType::GradientEditorLinear:
            m_effectEditor = new EffectEditorLinearGradient(hudEffect, layer, this);
            break;
        case EffectPropertyType::GradientEditorRadial:
            m_effectEditor = new EffectEditorRadialGradient(hudEffect, layer, this);
            break;
        default:
            LOG_WARNING("ui_hud") << QStringLiteral("Unknown editor type") << Project::Effects::uiTypeName(property.uiType)
                                  << QStringLiteral("on definition for") << hudEffect->type();
            break;
        }
    }
    hideLayerEditors();
    if (m_effectEditor) {
        addItem(m_effectEditor);
        if (!m_interactive)
            m_effectEditor->hide();
    }
    // Applies even when no editor was made, for an effect without one or of an unknown type: the
    // boxes stay hidden while a single active effect is selected.
    setMode(EffectSelected);
}

// Pointer and keys

QGraphicsItem *Scene::itemUnderCursor(bool preferSelectedBox)
{
    // The selected layer's box gets first claim, even under other boxes. With preferSelectedBox
    // its whole area counts, otherwise just its handles.
    if (m_mode == LayerSelected) {
        LayerEditor *found = nullptr;
        for (QGraphicsItem *item : items(Qt::DescendingOrder)) {
            if (item->type() != LayerEditor::Type)
                continue;
            auto *box = static_cast<LayerEditor *>(item);
            Project::Layer *layer = box->layer();
            if (layer && !layer->locked() && layer->selected()
                && ((preferSelectedBox && box->isUnderMouse()) || box->isHandleUnderMouse())) {
                found = box;
                break;
            }
        }
        // A side effect callers rely on: once a box is found, the others are blocked and can be
        // neither moved nor selected, so Qt cannot hand them the press. With none found, unlocked
        // boxes are free again.
        for (LayerEditor *box : layerBoxes()) {
            const bool unlocked = box->layer() && !box->layer()->locked();
            const bool free = box == found || (unlocked && !found);
            box->setBlocked(box != found && found);
            box->setFlag(QGraphicsItem::ItemIsMovable, free);
            box->setFlag(QGraphicsItem::ItemIsSelectable, free);
        }
        if (found)
            return found;
    }
    const QList<QGraphicsView *> allViews = views();
    if (allViews.isEmpty())
        return nullptr;
    QGraphicsView *view = allViews.first();
    // Uses the cursor's present position in the first view, not the position in an event.
    const QPointF position = view->mapToScene(view->mapFromGlobal(QCursor::pos()));
    // Goes from the top down and passes over boxes of locked layers, so an item beneath a locked
    // one can still be reached.
    for (QGraphicsItem *item : items(position, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
        if (item->type() != LayerEditor::Type)
            return item;
        auto *box = static_cast<LayerEditor *>(item);
        if (box->layer() && !box->layer()->locked())
            return item;
    }
    return nullptr;
}

void Scene::setHovered(LayerEditor *box)
{
    if (box == m_hoveredEditor)
        return;
    // The old box loses the hover before the new one gets it, so at most one has it.
    if (m_hoveredEditor)
        m_hoveredEditor->setHoverFocus(false);
    m_hoveredEditor = box;
    if (box)
        box->setHoverFocus(true);
}

void Scene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_mouseMoved = false;
    m_dragging = false;
    closePendingNudge();
    if (m_mode == LayerSelected) {
        QGraphicsItem *item = itemUnderCursor(true);
        if (!item || !(item->flags() & QGraphicsItem::ItemIsSelectable)) {
            // Must come first, because itemSelectionChanged ignores the other modes. It is also
            // called directly below, since clearSelection sends no signal when nothing was
            // selected in the scene.
            setMode(Selection);
            if (m_editingItem)
                m_editingItem->acceptEditor();
            hideLabel();
            clearSelection();
            itemSelectionChanged();
            updateLayerEditors();
        }
    }
    // Comes last, so that Qt picks the item to press by the flags that itemUnderCursor has just
    // set.
    QGraphicsScene::mousePressEvent(event);
}

void Scene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    m_mouseMoved = true;
    // Tells layerSelectionChanged not to switch the mode until the button is released.
    if (event->buttons() != Qt::NoButton && m_mode == Selection)
        m_dragging = true;
    // While an item holds the mouse, the moves belong to it and hovering stops.
    if (mouseGrabberItem()) {
        setHovered(nullptr);
        hideLabel();
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    // A button held with no item grabbing the mouse leaves the hover state alone.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QGraphicsItem *item = itemUnderCursor(false);
    if (!item) {
        setHovered(nullptr);
        hideLabel();
    } else if (item->type() == LayerEditor::Type) {
        auto *box = static_cast<LayerEditor *>(item);
        if (box->layer() && !box->layer()->locked() && box != m_hoveredEditor) {
            hideLabel();
            setHovered(box);
        }
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void Scene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Lifts the blocks that itemUnderCursor may have set; boxes of locked layers stay fixed.
    for (LayerEditor *box : layerBoxes()) {
        box->setBlocked(false);
        const bool unlocked = box->layer() && !box->layer()->locked();
        box->setFlag(QGraphicsItem::ItemIsMovable, unlocked);
        box->setFlag(QGraphicsItem::ItemIsSelectable, unlocked);
    }
    m_dragging = false;
    QGraphicsItem *item = itemUnderCursor(false);
    // A press and release with no move between them, and without Ctrl, reduces the selection to
    // the item under the cursor.
    if (item && !m_mouseMoved && !(event->modifiers() & Qt::ControlModifier)) {
        if (item->type() == LayerEditor::Type) {
            auto *box = static_cast<LayerEditor *>(item);
            if (box->layer())
                box->layer()->setSelected(true);
        }
        clearSelection();
        item->setSelected(true);
        setHovered(nullptr);
    } else if (item && item->type() == LayerEditor::Type) {
        auto *box = static_cast<LayerEditor *>(item);
        if (box->layer() && !box->layer()->locked())
            setHovered(box);
    }
    // m_dragging is false by now, so the switch to LayerSelected that was held back during the
    // drag happens here.
    updateLayerEditors();
    QGraphicsScene::mouseReleaseEvent(event);
}

bool Scene::event(QEvent *event)
{
    // The boxes act on the keys held now, not on a press whose release went elsewhere (to a dialog a
    // shortcut opened, to another window): every event says what is held, and a canvas that has lost
    // the keys hears of no release, so nothing counts as held from then on.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        followHeldKeys(HeldModifiers::after(static_cast<QKeyEvent *>(event)));
        break;
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
        followHeldKeys(static_cast<QGraphicsSceneMouseEvent *>(event)->modifiers());
        break;
    case QEvent::GraphicsSceneWheel:
        followHeldKeys(static_cast<QGraphicsSceneWheelEvent *>(event)->modifiers());
        break;
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
        followHeldKeys(Qt::NoModifier);
        break;
    default:
        break;
    }
    return QGraphicsScene::event(event);
}

void Scene::followHeldKeys(Qt::KeyboardModifiers held)
{
    for (LayerEditor *box : layerBoxes())
        box->followHeldKeys(held);
}

bool Scene::eventFilter(QObject *watched, QEvent *event)
{
    // No mouse move follows once the pointer has left, so the hover is cleared here.
    if (watched == this && event->type() == QEvent::Leave)
        setHovered(nullptr);
    return QGraphicsScene::eventFilter(watched, event);
}

void Scene::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const QList<QGraphicsItem *> selected = selectedItems();
    // Handles arrow keys for several selected items. With a single one the key goes straight on to
    // the base class, which passes it to the item with the focus.
    if (m_project && selected.size() > 1
        && (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down)) {
        // Lets closePendingNudge end this run of nudges at the next selection change or mouse
        // press.
        m_nudgePending = true;
        // Steps are canvas pixels, so the distance does not depend on the zoom.
        const qreal step = (event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0;
        const float w = float(m_project->width());
        const float h = float(m_project->height());
        for (QGraphicsItem *item : selected) {
            if (item->type() != LayerEditor::Type)
                continue;
            Project::Layer *layer = static_cast<LayerEditor *>(item)->layer();
            if (!layer)
                continue;
            const QPointF anchor = layer->anchor();
            // Here y counts downwards, so Up subtracts: a layer at height 40 starts at -40 and
            // moves to -41.
            QPointF target(layer->positionX(w), -layer->positionY(h));
            target += QPointF(key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0.0,
                              key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0.0);
            // Moves the target from the layer's centre to its anchor, where 100 stands for half
            // the size: a layer 200 wide with anchor x 50 adds 200 * 50 * 0.005 = 50.
            target += QPointF(layer->scaledWidth() * anchor.x() * 0.005, layer->scaledHeight() * anchor.y() * 0.005);
            const QVector2D translate =
                LayerEditor::translateForCanvasPoint(layer, target, m_project->width(), m_project->height());
            // One command for each layer on each key press; the false differs from the true that
            // closePendingNudge sends at the end of the run.
            m_project->undoStack()->push(
                new Project::Commands::MultiLayerPropertyChange(layer, QStringLiteral("translate"), translate, false));
        }
    }
    QGraphicsScene::keyPressEvent(event);
}

} // namespace Hud
