/*
 * Keeps a box on the canvas in step with one image or text layer and turns gestures on the box
 * into changes of that layer. Layer changes arrive in layerStateChanged and reach the box through
 * updateFromLayer; drags, handles and keys go the other way, mostly as undo commands. The two
 * directions must not feed each other, so updates are skipped during a drag or resize, and
 * position notifications are off while code places items. A resize has to be framed by
 * setResizing(true) and setResizing(false), as the second call records it for undo.
 */
#include "ui/canvas/hud/LayerEditor.h"

#include "app/Log.h"
#include "project/TextLayer.h"
#include "project/commands/LayerMultiPropertyChange.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/commands/LayerRemove.h"
#include "project/commands/MultiLayerPropertyChange.h"
#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/LayerEditorAnchor.h"
#include "ui/canvas/hud/LayerEditorHandle.h"
#include "ui/canvas/hud/LayerEditorRotationHandle.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/canvas/hud/TextEdit.h"
#include "project/TextLayerItem.h"
#include "project/commands/LayerItemTextChange.h"

#include <QCursor>
#include <QGraphicsLineItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QKeyEvent>
#include <QPainter>
#include <QUndoStack>

#include <cmath>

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
    // Only an unlocked layer in an unblocked editor can be dragged or take the keyboard.
    // updateFromLayer sets the movable flag again when the lock changes.
    if (!layer->locked() && !m_blocked) {
        setFlag(ItemIsMovable);
        setFlag(ItemIsFocusable);
        setFocus(Qt::MouseFocusReason);
    }
    updateZValue();
    // The roles must run without gaps from TopLeft to BottomRight; layoutHandles uses the same
    // numbers as indexes into its table of positions.
    for (int role = LayerEditorHandle::TopLeft; role <= LayerEditorHandle::BottomRight; ++role)
        m_handles.append(new LayerEditorHandle(this, role));
    m_rotationHandle = new LayerEditorRotationHandle(this);
    connect(m_rotationHandle, &LayerEditorRotationHandle::movedTo, this, &LayerEditor::rotationHandleMoved);
    m_anchor = new LayerEditorAnchor(this);
    m_rotationLine = new QGraphicsLineItem(this);
    m_rotationLine->setPen(handlePen(Normal));
    layoutHandles();
    // Painting shows them once the layer is selected alone.
    hideHandles();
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

// The cast is unchecked, so the editor may only be put into a Hud::Scene. The result is null while
// the item is in no scene, which callers have to test.
Scene *LayerEditor::hudScene() const
{
    return static_cast<Scene *>(QGraphicsItem::scene());
}

// The anchor counts from the centre in hundredths of half the size, hence the factor 0.005. In a
// box 200 wide, an anchor x of 0 is the centre, 100 adds 200 * 100 * 0.005 = 100 and lands on the
// right edge, and -100 lands on the left edge.
QPointF LayerEditor::anchorPointOf(const QRectF &rect) const
{
    const QPointF anchor = m_layer->anchor();
    return rect.center() + QPointF(rect.width() * anchor.x() * 0.005, rect.height() * anchor.y() * 0.005);
}

void LayerEditor::updateZValue()
{
    if (!m_project || !m_layer)
        return;
    // A lower index lies further up: among three layers, index 0 gets z value 4 and index 2 gets
    // 2.
    setZValue(m_project->layerCount() - m_project->indexOfLayer(m_layer) + 1);
}

QRectF LayerEditor::boundingRect() const
{
    return m_rect.adjusted(-m_tickLength, -m_tickLength, m_tickLength, m_tickLength);
}

// Changes the box and lays out its handles. With isResize set it also writes the matching scale to
// the layer, and the translate unless Alt is held; with isResize false the layer is not written,
// which is what updateFromLayer and fitToTextSize need. No undo command is pushed here, since
// setResizing(false) records the whole drag at once.
void LayerEditor::setRect(const QRectF &requested, bool isResize)
{
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::setRect(") << requested << isResize << ")";
    // At least 5 x 5: a handle dragged across the opposite side leaves the box on the side it came from.
    QRectF newRect = requested;
    if (newRect.width() < 5.0) {
        // The dragged side is found by comparing with the old box. If the box spans 0 to 100 and
        // its left side is dragged to 98, only the left side has moved inwards, so it is put at
        // 100 - 5 = 95 and the right side stays.
        const bool leftMovedRight = newRect.left() > m_rect.left();
        const bool rightMovedLeft = newRect.right() < m_rect.right();
        if (leftMovedRight && rightMovedLeft)
            newRect.setWidth(5.0);
        else if (leftMovedRight)
            newRect.setLeft(newRect.right() - 5.0);
        else
            newRect.setRight(newRect.left() + 5.0);
    }
    if (newRect.height() < 5.0) {
        const bool topMovedDown = newRect.top() > m_rect.top();
        const bool bottomMovedUp = newRect.bottom() < m_rect.bottom();
        if (topMovedDown && bottomMovedUp)
            newRect.setHeight(5.0);
        else if (topMovedDown)
            newRect.setTop(newRect.bottom() - 5.0);
        else
            newRect.setBottom(newRect.top() + 5.0);
    }

    Scene *scene = hudScene();
    if (isResize && m_layer && m_project && scene) {
        // Without Alt, signals are held back so that no listener sees the new scale together with
        // the old translate. With Alt the translate is not written, so the scale may be announced
        // at once. The earlier state is restored rather than plain false, so a block set by the
        // caller survives.
        const bool wasBlocked = m_layer->blockSignals(true);
        if (m_altDown)
            m_layer->blockSignals(wasBlocked);
        const double zoom = scene->zoom();
        const double ratio = scene->devicePixelRatio();
        if (m_layer->type() == Project::Layer::Text) {
            const double scale = zoom / ratio;
            // A text layer's scale is its box as a share of the canvas: at zoom 0.5 and device
            // pixel ratio 1, a box 480 wide on a canvas 1920 wide gives 480 / 0.5 / 1920 = 0.5.
            // The checks keep a zero zoom or an empty canvas out of the divisions.
            if (scale > 0.0 && m_project->width() > 0 && m_project->height() > 0)
                m_layer->setScale(keepingUnmovedSides(newRect, QVector2D(float(newRect.width() / scale / m_project->width()),
                                                                         float(newRect.height() / scale / m_project->height()))));
            if (m_textEdit && static_cast<Project::TextLayer *>(m_layer.data())->sizeRestricted()) {
                m_textEdit->setFixedSize(int(newRect.width()), int(newRect.height()));
                m_textEditProxy->setGeometry(newRect);
                m_textEdit->setMode(1);
            }
        } else {
            // A picture narrower than the device pixel ratio has no whole base size; it counts as 1.
            const int baseWidth = qMax(1, int(m_contentWidth / ratio));
            const int baseHeight = qMax(1, int(m_contentHeight / ratio));
            // A picture's scale is relative to its own size: content 400 wide at device pixel
            // ratio 2 has a base of 200, so a box 100 wide at zoom 0.5 gives 100 / 0.5 / 200 =
            // 1.0, shown as 100%.
            if (zoom > 0.0) {
                const QVector2D scale = keepingUnmovedSides(
                    newRect, QVector2D(float(newRect.width() / zoom / baseWidth), float(newRect.height() / zoom / baseHeight)));
                m_layer->setScale(scale);
                scene->showLabel(QStringLiteral("%1%, %2%")
                                     .arg(int(std::floor(scale.x() * 100.0f)))
                                     .arg(int(std::floor(scale.y() * 100.0f))),
                                 mapToScene(newRect.topRight()));
            }
        }
        if (!m_altDown) {
            m_layer->blockSignals(wasBlocked);
            // The translate is derived from the anchor point of the new box, not of m_rect, which
            // still holds the old one here. mapToScene takes the item's rotation into account.
            const QPointF p = scene->sceneToCanvas(mapToScene(anchorPointOf(newRect)), false);
            const QVector2D t = translateForCanvasPoint(m_layer, p, m_project->width(), m_project->height());
            const QVector2D current = m_layer->translate();
            // A changed box is reason enough for this call even if the translate is equal, because
            // the scale above was set with signals held back.
            if (t.x() != current.x() || t.y() != current.y() || newRect != m_rect)
                m_layer->setTranslate(t);
        }
        m_layer->blockSignals(wasBlocked);
    }
    // The handles are about to be moved by code, which must not be reported as a drag.
    // layoutHandles switches the notifications on again.
    for (LayerEditorHandle *handle : qAsConst(m_handles))
        handle->setFlag(ItemSendsGeometryChanges, false);
    // boundingRect() is computed from m_rect, so the scene has to be told before the rectangle
    // changes.
    prepareGeometryChange();
    m_rect = newRect;
    layoutHandles();
    update();
}

QVector2D LayerEditor::keepingUnmovedSides(const QRectF &newRect, const QVector2D &scale) const
{
    // The box shows the layer in whole pixels: its size turned back into a scale can miss the layer's own
    // by up to a pixel. A side the handle leaves where it is keeps the scale it has.
    const QVector2D current = m_layer->scale();
    // The exact comparison is intended: dragging only the right side leaves the height untouched,
    // so y keeps its stored value and x alone is computed anew.
    return QVector2D(newRect.width() == m_rect.width() ? current.x() : scale.x(),
                     newRect.height() == m_rect.height() ? current.y() : scale.y());
}

// Brackets a resize. The start stores the values that undo will return to, and the end pushes them
// together with the current ones. While m_resizing is set, changes of the layer do not move the
// box, so the handle being dragged stays in charge.
void LayerEditor::setResizing(bool isResizing)
{
    m_resizing = isResizing;
    if (!m_layer || !m_project)
        return;
    if (isResizing) {
        // First: a layer that works its values out lazily brings them up to date as it answers.
        m_alongWithScaleAtResizeStart = m_layer->valuesChangedAlongWith("scale");
        m_scaleAtResizeStart = m_layer->scale();
        m_translateAtResizeStart = m_layer->translate();
        return;
    }
    QUndoStack *stack = m_project->undoStack();
    // The macro makes the pushes below a single undo step.
    stack->beginMacro(QStringLiteral("Set %1 scale").arg(m_layer->name()));
    // A text box that follows its text would be fitted to it again at the next layout, which opening the
    // project brings: the box the user drew becomes a fixed one, as the Fixed button makes it.
    auto *text = qobject_cast<Project::TextLayer *>(m_layer.data());
    // This goes in ahead of the scale: redo then fixes the box before scaling it, and undo, which
    // runs backwards, frees it only after the old scale is back.
    if (text && !text->sizeRestricted() && m_layer->scale() != m_scaleAtResizeStart)
        stack->push(new Project::Commands::LayerPropertyChange(m_layer, QStringLiteral("sizeRestricted"), true, false, true));
    stack->push(new Project::Commands::LayerPropertyChange(m_layer, QStringLiteral("scale"), m_layer->scale(),
                                                          m_scaleAtResizeStart, m_alongWithScaleAtResizeStart, true));
    stack->push(new Project::Commands::LayerPropertyChange(m_layer, QStringLiteral("translate"), m_layer->translate(),
                                                          m_translateAtResizeStart, true));
    stack->endMacro();
}

void LayerEditor::setMaintainRatio(bool newState)
{
    if (newState == m_maintainRatio)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::setMaintainRatio(") << newState << ")";
    m_maintainRatio = newState;
}

QPointF LayerEditor::layerAnchor() const
{
    return m_layer ? m_layer->anchor() : QPointF();
}

// Places the anchor, the rotation handle with its line, and the resize handles from m_rect. The
// order matters, since the rotation handle hangs off the anchor's position. Position notifications
// are off around each setPos of the anchor and the resize handles, so that placing them does not
// look like a drag.
void LayerEditor::layoutHandles()
{
    if (!m_anchor || !m_layer)
        return;
    // An anchor being dragged already sits where the mouse put it, so it is left there and the
    // rest follows it.
    if (!m_anchor->isDragging()) {
        m_anchor->setFlag(ItemSendsGeometryChanges, false);
        m_anchor->setPos(anchorPointOf(m_rect));
        m_anchor->setFlag(ItemSendsGeometryChanges, true);
    }
    const double height = std::fabs(m_rect.height());
    // The distance from the anchor up to the rotation handle: a box 200 high gives 200 * 0.5 + 100
    // = 200, one 400 high gives 400 * 0.25 = 100.
    const int d = height > 300.0 ? int(height * 0.25) : int(height * 0.5 + 100.0);
    const QPointF anchor = m_anchor->pos();
    m_rotationHandlePos = QPointF(anchor.x(), anchor.y() - d);
    m_rotationHandle->setPos(m_rotationHandlePos);
    // The line starts 4 above the anchor and ends 7.5 short of the rotation handle's position, so
    // it does not run through either centre.
    m_rotationLine->setLine(QLineF(anchor.x(), anchor.y() - 4.0, m_rotationHandlePos.x(), m_rotationHandlePos.y() + 7.5));
    // Half the pen width, 1, moves the handles outwards onto the middle of the outline that paint
    // draws around the box.
    const double w = handlePen(Normal).widthF() / 2.0;
    const QRectF r = m_rect;
    // Indexed by handle role, so the entries must keep the order of the roles: left column, middle
    // column, right column.
    const QPointF positions[8] = {{r.left() - w, r.top() - w},     {r.left() - w, r.center().y()},
                                  {r.left() - w, r.bottom() + w},  {r.center().x(), r.top() - w},
                                  {r.center().x(), r.bottom() + w}, {r.right() + w, r.top() - w},
                                  {r.right() + w, r.center().y()}, {r.right() + w, r.bottom() + w}};
    for (LayerEditorHandle *handle : qAsConst(m_handles)) {
        handle->setFlag(ItemSendsGeometryChanges, false);
        handle->setPos(positions[handle->role()]);
        handle->setFlag(ItemSendsGeometryChanges, true);
    }
}

void LayerEditor::showHandles(bool cornersOnly)
{
    for (LayerEditorHandle *handle : qAsConst(m_handles))
        handle->setVisible(!cornersOnly || handle->isCorner());
    m_rotationHandle->show();
    m_anchor->show();
    m_rotationLine->show();
}

void LayerEditor::hideHandles()
{
    for (LayerEditorHandle *handle : qAsConst(m_handles))
        handle->hide();
    if (m_rotationHandle) {
        m_rotationHandle->hide();
        m_anchor->hide();
        m_rotationLine->hide();
    }
}

bool LayerEditor::isHandleUnderMouse() const
{
    // isUnderMouse() looks at the cursor and the shape only, so hidden handles have to be ruled
    // out separately.
    for (LayerEditorHandle *handle : m_handles)
        if (handle->isVisible() && handle->isUnderMouse())
            return true;
    return (m_anchor && m_anchor->isVisible() && m_anchor->isUnderMouse())
        || (m_rotationHandle && m_rotationHandle->isVisible() && m_rotationHandle->isUnderMouse());
}

void LayerEditor::rotationHandleMoved(QPointF handleScenePos)
{
    if (!m_layer || !m_project)
        return;
    const QPointF a = mapToScene(m_anchor->pos());
    // angleTo() measures counter-clockwise and setRotation() turns clockwise, hence the
    // subtraction from 360. With the handle straight to the right of the anchor, angleTo() from
    // the upward line gives 270 and the angle is 90; straight up gives 360 rather than 0.
    double angle = 360.0 - QLineF(a, a - QPointF(0, 10)).angleTo(QLineF(a, handleScenePos));
    // With Shift the layer turns in steps of 15 degrees. An angle of 90.4 is cut to 90 and
    // applied, while 89.6 is cut to 89 and ignored, so between steps the last accepted angle
    // stays.
    if (m_shiftDown) {
        const int whole = int(angle);
        if (whole % 15 != 0)
            return;
        angle = whole;
    }
    // The box has to turn about the anchor, so the origin is set before the rotation.
    setTransformOriginPoint(m_anchor->pos());
    setRotation(angle);
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::rotationHandleMoved() angle ") << angle;
    m_project->undoStack()->push(new Project::Commands::LayerPropertyChange(m_layer, QStringLiteral("rotation"), angle, false));
    if (Scene *scene = hudScene())
        // The nearest whole degree: a layer turned by 89.69 reads 90, not 89.
        scene->showLabel(QStringLiteral("%1\u00b0").arg(qRound(angle)), mapToScene(m_rect.topRight()));
}

// Moves the anchor to a position given in the item's coordinates. The translate is worked out
// again for the new anchor point and goes into the same command, so undo brings both back
// together. An empty box is turned away because the position is divided by its size.
void LayerEditor::anchorDragged(const QPointF &anchorPos)
{
    Scene *scene = hudScene();
    if (!m_layer || !m_project || !scene || m_rect.width() <= 0.0 || m_rect.height() <= 0.0)
        return;
    const QRectF r = m_rect;
    // The reverse of anchorPointOf for a box that starts at 0, 0, as updateFromLayer leaves it: at
    // a width of 200, position 150 gives 150 / 200 / 0.005 - 100 = 50, halfway from the centre to
    // the right edge.
    const QPointF anchor(anchorPos.x() / r.width() / 0.005 - 100.0, anchorPos.y() / r.height() / 0.005 - 100.0);
    const QPointF point = r.center() + QPointF(r.width() * anchor.x() * 0.005, r.height() * anchor.y() * 0.005);
    const QPointF p = scene->sceneToCanvas(mapToScene(point), false);
    const QVector2D t = translateForCanvasPoint(m_layer, p, m_project->width(), m_project->height());
    QVariantMap values;
    values.insert(QStringLiteral("anchor"), anchor);
    values.insert(QStringLiteral("translate"), t);
    m_project->undoStack()->push(
        new Project::Commands::LayerMultiPropertyChange(m_layer, values, QStringLiteral("Set %1 properties"), false));
}

// Ends an anchor drag by pushing the values the layer already has, this time with the last
// argument true where anchorDragged passes false.
void LayerEditor::anchorReleased()
{
    if (!m_layer || !m_project)
        return;
    QVariantMap values;
    values.insert(QStringLiteral("anchor"), m_layer->anchor());
    values.insert(QStringLiteral("translate"), m_layer->translate());
    m_project->undoStack()->push(new Project::Commands::LayerMultiPropertyChange(
        m_layer, values, QStringLiteral("Set %1 properties: Anchor/Position"), true));
}

// Opens a text editor over the box, dressed in the layer's font, colour, spacing and alignment. It
// is reached through layerStateChanged when the layer is marked as editing; its signals lead to
// fitToTextSize while typing and to acceptEditor or hideEditor at the end.
void LayerEditor::showEditor()
{
    Scene *scene = hudScene();
    if (!m_layer || !scene || m_layer->type() != Project::Layer::Text)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::showEditor()");
    m_rotationHandle->hide();
    m_anchor->hide();
    m_rotationLine->hide();
    auto *text = static_cast<Project::TextLayer *>(m_layer.data());
    QFont font = text->font();
    // The font is scaled like the box: size 48 at zoom 0.5 and device pixel ratio 2 becomes 12
    // pixels. The lower limit of 1 is needed because Qt rejects a pixel size of 0.
    font.setPixelSize(qMax(1, int(text->fontSize() * scene->zoom() / scene->devicePixelRatio())));

    m_textEdit = new TextEdit;
    m_textEdit->setColor(text->color());
    m_textEdit->setFont(font);
    m_textEdit->setLineSpacing(double(float(text->lineSpacing()) / 100.0f));
    const int alignment = int(text->alignment());
    // An alignment other than these three, combined flags included, falls back to left.
    m_textEdit->setAlignment(alignment == Qt::AlignRight || alignment == Qt::AlignHCenter || alignment == Qt::AlignJustify
                                 ? alignment
                                 : int(Qt::AlignLeft));
    m_textEdit->setText(text->currentText());
    int mode = 0;
    if (text->sizeRestricted()) {
        m_textEdit->setFixedSize(int(m_rect.width()), int(m_rect.height()));
        mode = 1;
    }
    m_textEdit->setMode(mode);
    connect(m_textEdit, &TextEdit::mustResize, this, &LayerEditor::fitToTextSize);
    // While the text does not fit, paint outlines the box with the Locked pen.
    connect(m_textEdit, &TextEdit::validityChanged, this, [this](bool isValid) {
        m_textFits = isValid;
        update();
    });
    connect(m_textEdit, &TextEdit::acceptChanges, this, &LayerEditor::acceptEditor);
    connect(m_textEdit, &TextEdit::rejectChanges, this, &LayerEditor::hideEditor);
    m_textEditProxy = new QGraphicsProxyWidget(this);
    // The proxy takes ownership of the editor, and deleting either one deletes the other;
    // hideEditor relies on this.
    m_textEditProxy->setWidget(m_textEdit);
    m_textEditProxy->setGeometry(m_rect);
    m_textEditProxy->setFlag(ItemIsSelectable);
    m_textEdit->moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
    m_textEdit->setFocus();
}

// Grows or shrinks the box to the size the editor asks for while the anchor point stays in place.
// The layer is not written.
void LayerEditor::fitToTextSize(const QSize &newSize)
{
    if (!m_layer || !m_textEditProxy)
        return;
    const double w = handlePen(Normal).widthF();
    const double dw = newSize.width() - m_rect.width() - w;
    const double dh = newSize.height() - m_rect.height() - 2.0 * w;
    const QPointF anchor = m_layer->anchor();
    const double ax = anchor.x() * 0.005;
    const double ay = anchor.y() * 0.005;
    // The change is shared between the sides according to the anchor. If the width grows by 20, a
    // centred anchor moves each side by 10, while an anchor x of -100 keeps the left side and
    // moves the right one by 20.
    QRectF changed = m_rect.adjusted(-(ax + 0.5) * dw, -(ay + 0.5) * dh, (0.5 - ax) * dw, (0.5 - ay) * dh);
    if (changed.width() < 5.0)
        changed.setWidth(5.0);
    setRect(changed, false);
    m_textEditProxy->setGeometry(m_rect);
}

void LayerEditor::acceptEditor()
{
    if (!m_layer || !m_project || !m_textEdit)
        return;
    // The text must be read first, because hideEditor lets go of m_textEdit. Closing before the
    // push also means that the layer is no longer marked as editing when its text changes, so
    // layerStateChanged does not open a second editor.
    const QString text = m_textEdit->toPlainText();
    hideEditor();
    auto *layer = static_cast<Project::MultiLayer *>(m_layer.data());
    auto *item = dynamic_cast<Project::TextLayerItem *>(layer->currentItem());
    if (item)
        m_project->undoStack()->push(new Project::Commands::LayerItemTextChange(layer, item, text, true));
    // New text can change the content size, which later scale calculations start from.
    m_contentWidth = float(m_layer->contentWidth());
    m_contentHeight = float(m_layer->contentHeight());
}

void LayerEditor::hideEditor()
{
    if (!m_textEdit)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::hideEditor()");
    // This may run inside the editor's own key or focus handling, so it goes once that returns (its
    // proxy with it). It is let go of first: hiding it takes its focus, and that focus loss must not
    // accept it a second time.
    TextEdit *editor = m_textEdit;
    QGraphicsProxyWidget *proxy = m_textEditProxy;
    m_textEditProxy = nullptr;
    m_textEdit = nullptr;
    editor->disconnect(this);
    proxy->hide();
    editor->deleteLater();
    emit editingFinished();
    m_rotationHandle->show();
    m_anchor->show();
    m_rotationLine->show();
    if (m_layer)
        m_layer->setEditing(false);
}

void LayerEditor::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    handleDoubleClick(event);
}

void LayerEditor::handleDoubleClick(QGraphicsSceneMouseEvent *)
{
    // This only marks the layer as editing; layerStateChanged opens the editor when it finds the
    // mark.
    if (m_layer && !m_layer->locked() && !m_blocked && m_layer->type() == Project::Layer::Text)
        m_layer->setEditing(true);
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

// Answers a change of the layer by opening the text editor or by refreshing the box.
void LayerEditor::layerStateChanged()
{
    if (m_layer && m_layer->isEditing() && !m_textEdit) {
        showEditor();
        emit editingStarted();
        return;
    }
    Scene *scene = hudScene();
    // While this box is dragged or resized, the layer changes because of the box. Refreshing from
    // the layer now would move the box under the mouse.
    if ((scene && scene->mouseGrabberItem() == this) || m_resizing)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::layerStateChanged()");
    updateFromLayer(true);
}

// Rebuilds the box from the layer: visibility, size, position, rotation, stacking and the flags
// that depend on the lock. It does nothing during a resize, outside a scene, while the scene
// prevents updates or when the viewer mode is 0.
void LayerEditor::updateFromLayer(bool updateMasksAndEffects)
{
    Scene *scene = hudScene();
    if (m_resizing || !m_layer || !m_project || !scene || scene->updatesPrevented() || m_project->viewerMode() == 0)
        return;
    LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::updateFromLayer()") << m_layer->name();
    setVisible(m_layer->visible());
    // Without this, the setPos below would reach itemChange and push an undo command for a move
    // nobody made. The flag goes on again at the end, so a return added in between would leave
    // drags unreported.
    setFlag(ItemSendsGeometryChanges, false);

    const float canvasWidth = float(m_project->width());
    const float canvasHeight = float(m_project->height());
    // The layer's y position has the opposite sign to the canvas y used here.
    const QPointF centre = scene->canvasPointToScene(
        QPointF(m_layer->positionX(canvasWidth), -m_layer->positionY(canvasHeight)), false);
    const double scale = scene->zoom() / scene->devicePixelRatio();
    setRect(QRectF(0, 0, scale * m_layer->scaledWidth(), scale * m_layer->scaledHeight()), false);
    // The offset uses m_rect, not the layer's size, because setRect may have enlarged the box: a
    // layer shown at 2 x 2 gets a 5 x 5 box, which is still centred on the layer.
    setPos(centre - QPointF(m_rect.width() / 2.0, m_rect.height() / 2.0));
    setTransformOriginPoint(anchorPointOf(m_rect));
    setRotation(m_layer->rotation());
    updateZValue();
    const bool movable = !m_layer->locked() && !m_blocked;
    setFlag(ItemIsMovable, movable);
    setFlag(ItemIsSelectable, movable);

    if (m_layer->type() == Project::Layer::Text)
        m_textFits = static_cast<Project::TextLayer *>(m_layer.data())->textFits();
    if (m_layer->scaleLocked() != m_maintainRatio) {
        LOG_INFO("ui_hud") << QStringLiteral("LayerEditor::setMaintainRatio(") << m_layer->scaleLocked() << ")";
        m_maintainRatio = m_layer->scaleLocked();
    }
    if (updateMasksAndEffects) {
        scene->updateEffectEditor();
        scene->updateMaskEditor();
    }
    update();
    // A text layer's content is its box, in the whole pixels it is drawn in.
    m_contentWidth = float(m_layer->contentWidth());
    m_contentHeight = float(m_layer->contentHeight());
    setFlag(ItemSendsGeometryChanges, true);
}

// Besides drawing the outline, this decides which handles are visible, so a change of selection,
// lock or held keys takes effect with the next repaint. A selected locked layer gets the Locked
// pen and no handles, a layer selected alone gets handles, and several selected layers get
// outlines with ticks only. An unselected layer is outlined just while it has the hover focus.
void LayerEditor::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!painter->isActive() || !m_layer || !m_project)
        return;
    int style = -1;
    bool ticks = false;
    if (m_layer->selected() && m_layer->locked()) {
        style = Locked;
        hideHandles();
    } else if (m_layer->selected() && m_project->selectedLayerCount() == 1) {
        // Shift works in opposite directions: a text layer is reduced to corner handles while it
        // is held, a picture while it is not. Both also need m_maintainRatio, which followHeldKeys
        // adjusts for Shift.
        const bool cornersOnly = m_layer->type() == Project::Layer::Text
            ? m_shiftDown && m_cornersOnlyAllowed && m_maintainRatio
            : !m_shiftDown && m_cornersOnlyAllowed && m_maintainRatio;
        showHandles(cornersOnly);
        if (isEditorOpen()) {
            m_rotationHandle->hide();
            m_anchor->hide();
            m_rotationLine->hide();
        }
        style = m_textFits ? Normal : Locked;
        ticks = true;
    } else if (m_layer->selected()) {
        style = Normal;
        ticks = true;
        hideHandles();
    } else {
        if (m_hoverFocus)
            style = Highlight;
        hideHandles();
    }
    if (style < 0)
        return;
    const QPen pen = handlePen(style);
    const qreal half = pen.widthF() / 2.0;
    // Moved outwards by half the pen width, so the stroke lies around the box and does not cover
    // its edge.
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
        // With several layers selected, the press leaves the project's selection alone, so that
        // they can be dragged together.
        if (m_project->selectedLayerCount() <= 1)
            m_project->selectLayer(m_layer, !(event->modifiers() & Qt::ControlModifier));
        setCursor(Qt::DragMoveCursor);
    }
    QGraphicsObject::mousePressEvent(event);
}

void LayerEditor::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Ends a drag of several layers: itemChange has pushed each step with closing false, and this
    // push repeats the translate reached with closing true.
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

// Turns a drag of the box into a translate of the layer. Each reported position is taken through
// the anchor point to canvas coordinates and pushed as a command that is not closing. Moves made
// by updateFromLayer do not arrive here, as it switches the notifications off.
QVariant LayerEditor::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change != ItemPositionHasChanged || !m_layer || !m_project || !hudScene())
        return QGraphicsObject::itemChange(change, value);
    LOG_INFO("ui_hud") << QStringLiteral("BoundBox::itemChange(") << "ItemPositionHasChanged" << value << ")";
    const QPointF canvasPoint = hudScene()->sceneToCanvas(mapToScene(anchorPointOf(m_rect)), false);
    const QVector2D translate = translateForCanvasPoint(m_layer, canvasPoint, m_project->width(), m_project->height());
    pushTranslate(translate, false, m_project->selectedLayerCount() >= 2);
    // Read back after the push, so the label shows what the layer holds; a stored x of 0.125 reads
    // 12.50%.
    const QVector2D stored = m_layer->translate();
    hudScene()->showLabel(QStringLiteral("%1%, %2%")
                              .arg(double(stored.x() * 100.0f), 0, 'f', 2)
                              .arg(double(stored.y() * 100.0f), 0, 'f', 2),
                          mapToScene(m_rect.topRight()));
    return QGraphicsObject::itemChange(change, value);
}

void LayerEditor::followHeldKeys(Qt::KeyboardModifiers held)
{
    const bool shift = held & Qt::ShiftModifier;
    const bool alt = held & Qt::AltModifier;
    if (shift == m_shiftDown && alt == m_altDown)
        return;
    // Shift reverses the usual behaviour while held: a text layer keeps its ratio and a picture
    // does not. Letting go returns to the layer's own scaleLocked().
    if (shift != m_shiftDown && m_layer)
        m_maintainRatio = shift ? m_layer->type() == Project::Layer::Text : m_layer->scaleLocked();
    m_shiftDown = shift;
    m_altDown = alt;
    update();
}

// Moves a layer selected alone with the arrow keys, or removes the layer with Backspace or Delete.
// A locked layer ignores both.
void LayerEditor::keyPressEvent(QKeyEvent *event)
{
    if (!m_layer || !m_project || m_layer->locked())
        return;
    const int key = event->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)
        && m_project->selectedLayerCount() == 1) {
        // The step is in canvas units, so it does not depend on the zoom.
        const qreal step = (event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0;
        const QPointF move(key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0.0,
                           key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0.0);
        const float canvasWidth = float(m_project->width());
        const float canvasHeight = float(m_project->height());
        const QPointF anchor = m_layer->anchor();
        // The position is the layer's centre, while the translate is computed from the anchor
        // point, so the anchor's offset is added first. For a layer 200 wide with an anchor x of
        // 50 that is 200 * 50 * 0.005 = 50.
        const QPointF target(m_layer->positionX(canvasWidth) + m_layer->scaledWidth() * anchor.x() * 0.005 + move.x(),
                             -m_layer->positionY(canvasHeight) + m_layer->scaledHeight() * anchor.y() * 0.005 + move.y());
        pushTranslate(translateForCanvasPoint(m_layer, target, m_project->width(), m_project->height()), false, false);
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        // push() runs the command before it returns, so nothing of this editor is used after it.
        m_project->undoStack()->push(new Project::Commands::LayerRemove(
            m_project, {qMakePair(m_project->indexOfLayer(m_layer), m_layer.data())}));
        return;
    }
    update();
}

void LayerEditor::keyReleaseEvent(QKeyEvent *event)
{
    // A release ends at the box as its press did; the scene has already taken in which keys are held.
    event->accept();
}

} // namespace Hud
