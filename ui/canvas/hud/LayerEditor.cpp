#include "ui/canvas/hud/LayerEditor.h"

#include "app/Log.h"
#include "project/TextLayer.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/commands/LayerRemove.h"
#include "project/commands/MultiLayerPropertyChange.h"
#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/Scene.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QUndoStack>

namespace Hud {

LayerEditor::LayerEditor(const QRectF &rect, Project::Layer *layer, Project::Project *project, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_layer(layer)
    , m_project(project)
    , m_rect(rect)
{
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::()") << (layer ? layer->name() : QString()) << rect;
    if (!canRenderLayer(layer)) {
        LOG_CRITICAL_ALWAYS("ui_hud") << QStringLiteral("LayerEditor cannot render layer") << layer;
        return;
    }
    m_maintainRatio = layer->scaleLocked();
    m_contentWidth = float(layer->contentWidth());
    m_contentHeight = float(layer->contentHeight());
    setAcceptHoverEvents(true);
    setFlag(ItemIsSelectable);
    if (!layer->locked() && !m_blocked) {
        setFlag(ItemIsMovable);
        setFlag(ItemIsFocusable);
        setFocus(Qt::MouseFocusReason);
    }
    updateZValue();
    connect(layer, &Project::Layer::stateChanged, this, &LayerEditor::layerStateChanged);
    connect(layer, &Project::Layer::selectedChanged, this, &LayerEditor::layerSelectionStateChanged);
}

LayerEditor::~LayerEditor() = default;

void LayerEditor::setId(const QString &id)
{
    m_id = id;
}

bool LayerEditor::canRenderLayer(const Project::Layer *layer)
{
    return layer && (layer->type() == Project::Layer::Image || layer->type() == Project::Layer::Text);
}

bool LayerEditor::hasBottomOrigin(const Project::Layer *layer)
{
    const int origin = layer->originPoint();
    return origin == Project::Layer::BottomLeft || origin == Project::Layer::BottomCenter
        || origin == Project::Layer::BottomRight;
}

QVector2D LayerEditor::translateForCanvasPoint(const Project::Layer *layer, const QPointF &canvasPoint, int canvasWidth,
                                               int canvasHeight)
{
    // The document model's bottom-row formula already yields the stored convention for those
    // origins, so the y is taken as it comes for every origin point.
    return layer->translateForPosition(canvasPoint, float(canvasWidth), float(canvasHeight));
}

Scene *LayerEditor::hudScene() const
{
    return static_cast<Scene *>(QGraphicsItem::scene());
}

QPointF LayerEditor::anchorPointOf(const QRectF &rect) const
{
    const QPointF anchor = m_layer->anchor();
    return rect.center() + QPointF(rect.width() * anchor.x() * 0.005, rect.height() * anchor.y() * 0.005);
}

void LayerEditor::updateZValue()
{
    if (!m_project || !m_layer)
        return;
    setZValue(m_project->layerCount() - m_project->indexOfLayer(m_layer) + 1);
}

QRectF LayerEditor::boundingRect() const
{
    return m_rect.adjusted(-m_tickLength, -m_tickLength, m_tickLength, m_tickLength);
}

void LayerEditor::setRect(const QRectF &newRect, bool)
{
    if (newRect == m_rect)
        return;
    prepareGeometryChange();
    m_rect = newRect;
    update();
}

void LayerEditor::setHoverFocus(bool isFocusedItem)
{
    m_hoverFocus = isFocusedItem;
    update();
}

void LayerEditor::layerSelectionStateChanged()
{
    update();
}

void LayerEditor::layerStateChanged()
{
    Scene *scene = hudScene();
    if ((scene && scene->mouseGrabberItem() == this) || m_resizing)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::layerStateChanged()");
    updateFromLayer(true);
}

void LayerEditor::updateFromLayer(bool updateMasksAndEffects)
{
    Scene *scene = hudScene();
    if (m_resizing || !m_layer || !m_project || !scene || scene->updatesPrevented() || m_project->viewerMode() == 0)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::updateFromLayer()") << m_layer->name();
    setVisible(m_layer->visible());
    setFlag(ItemSendsGeometryChanges, false);

    const float canvasWidth = float(m_project->width());
    const float canvasHeight = float(m_project->height());
    const QPointF centre = scene->canvasPointToScene(
        QPointF(m_layer->positionX(canvasWidth), -m_layer->positionY(canvasHeight)), false);
    const double scale = scene->zoom() / scene->devicePixelRatio();
    setRect(QRectF(0, 0, scale * m_layer->scaledWidth(), scale * m_layer->scaledHeight()), false);
    setPos(centre - QPointF(m_rect.width() / 2.0, m_rect.height() / 2.0));
    setTransformOriginPoint(anchorPointOf(m_rect));
    setRotation(m_layer->rotation());
    updateZValue();
    const bool movable = !m_layer->locked() && !m_blocked;
    setFlag(ItemIsMovable, movable);
    setFlag(ItemIsSelectable, movable);

    if (m_layer->type() == Project::Layer::Text) {
        auto *text = static_cast<Project::TextLayer *>(m_layer.data());
        if (!text->sizeRestricted()) {
            m_textFits = true;
        } else {
            const QSize needed = text->updatedSize();
            m_textFits = scale > 0.0 && m_rect.width() / scale >= needed.width() && m_rect.height() / scale >= needed.height();
        }
    }
    if (m_layer->scaleLocked() != m_maintainRatio) {
        LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::setMaintainRatio(") << m_layer->scaleLocked() << ")";
        m_maintainRatio = m_layer->scaleLocked();
    }
    if (updateMasksAndEffects) {
        scene->updateEffectEditor();
        scene->updateMaskEditor();
    }
    update();
    if (m_layer->type() == Project::Layer::Text) {
        const QVector2D layerScale = m_layer->scale();
        m_contentWidth = canvasWidth * layerScale.x();
        m_contentHeight = canvasHeight * layerScale.y();
    } else {
        m_contentWidth = float(m_layer->contentWidth());
        m_contentHeight = float(m_layer->contentHeight());
    }
    setFlag(ItemSendsGeometryChanges, true);
}

void LayerEditor::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!painter->isActive() || !m_layer || !m_project)
        return;
    int style = -1;
    bool ticks = false;
    if (m_layer->selected() && m_layer->locked()) {
        style = Locked;
    } else if (m_layer->selected() && m_project->selectedLayerCount() == 1) {
        style = m_textFits ? Normal : Locked;
        ticks = true;
    } else if (m_layer->selected()) {
        style = Normal;
        ticks = true;
    } else if (m_hoverFocus) {
        style = Highlight;
    }
    if (style < 0)
        return;
    const QPen pen = handlePen(style);
    const qreal half = pen.widthF() / 2.0;
    const QRectF outline = m_rect.adjusted(-half, -half, half, half);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(outline);
    if (ticks) {
        const QPointF c = outline.center();
        painter->drawLine(QPointF(c.x(), outline.top()), QPointF(c.x(), outline.top() - m_tickLength));
        painter->drawLine(QPointF(c.x(), outline.bottom()), QPointF(c.x(), outline.bottom() + m_tickLength));
        painter->drawLine(QPointF(outline.left(), c.y()), QPointF(outline.left() - m_tickLength, c.y()));
        painter->drawLine(QPointF(outline.right(), c.y()), QPointF(outline.right() + m_tickLength, c.y()));
    }
}

void LayerEditor::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_layer && m_project && !m_layer->locked() && !m_blocked) {
        if (m_project->selectedLayerCount() <= 1)
            m_project->selectLayer(m_layer, !(event->modifiers() & Qt::ControlModifier));
        setCursor(Qt::DragMoveCursor);
    }
    QGraphicsObject::mousePressEvent(event);
}

void LayerEditor::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_layer && m_project && m_project->selectedLayerCount() > 1)
        pushTranslate(m_layer->translate(), true, true);
    unsetCursor();
    QGraphicsObject::mouseReleaseEvent(event);
}

void LayerEditor::pushTranslate(const QVector2D &translate, bool closing, bool multi)
{
    if (!m_project || !m_layer)
        return;
    if (multi)
        m_project->undoStack()->push(
            new Project::Commands::MultiLayerPropertyChange(m_layer, QStringLiteral("translate"), translate, closing));
    else
        m_project->undoStack()->push(
            new Project::Commands::LayerPropertyChange(m_layer, QStringLiteral("translate"), translate, closing));
}

QVariant LayerEditor::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change != ItemPositionHasChanged || !m_layer || !m_project || !hudScene())
        return QGraphicsObject::itemChange(change, value);
    LOG_INFO("ui_hud") << QStringLiteral("BoundBox::itemChange(") << "ItemPositionHasChanged" << value << ")";
    const QPointF canvasPoint = hudScene()->sceneToCanvas(mapToScene(anchorPointOf(m_rect)), false);
    const QVector2D translate = translateForCanvasPoint(m_layer, canvasPoint, m_project->width(), m_project->height());
    pushTranslate(translate, false, m_project->selectedLayerCount() >= 2);
    const QVector2D stored = m_layer->translate();
    hudScene()->showLabel(QStringLiteral("%1%, %2%")
                              .arg(double(stored.x() * 100.0f), 0, 'f', 2)
                              .arg(double(stored.y() * 100.0f), 0, 'f', 2),
                          mapToScene(m_rect.topRight()));
    return QGraphicsObject::itemChange(change, value);
}

void LayerEditor::keyPressEvent(QKeyEvent *event)
{
    if (!m_layer || !m_project || m_layer->locked())
        return;
    if (event->modifiers() & Qt::ShiftModifier) {
        m_maintainRatio = m_layer->type() == Project::Layer::Text;
        m_shiftDown = true;
    }
    if (event->modifiers() & Qt::AltModifier)
        m_altDown = true;
    const int key = event->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)
        && m_project->selectedLayerCount() == 1) {
        const qreal step = (event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0;
        const QPointF move(key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0.0,
                           key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0.0);
        const float canvasWidth = float(m_project->width());
        const float canvasHeight = float(m_project->height());
        const QPointF anchor = m_layer->anchor();
        const QPointF target(m_layer->positionX(canvasWidth) + m_layer->scaledWidth() * anchor.x() * 0.005 + move.x(),
                             -m_layer->positionY(canvasHeight) + m_layer->scaledHeight() * anchor.y() * 0.005 + move.y());
        pushTranslate(translateForCanvasPoint(m_layer, target, m_project->width(), m_project->height()), false, false);
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        m_project->undoStack()->push(new Project::Commands::LayerRemove(
            m_project, {qMakePair(m_project->indexOfLayer(m_layer), m_layer.data())}));
        return;
    }
    update();
}

void LayerEditor::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Shift) {
        m_maintainRatio = m_layer ? m_layer->scaleLocked() : m_maintainRatio;
        m_shiftDown = false;
    } else if (event->key() == Qt::Key_Alt) {
        m_altDown = false;
    }
    update();
}

} // namespace Hud
