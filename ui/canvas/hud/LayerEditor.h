#pragma once

#include "project/Layer.h"
#include "project/Project.h"

#include <QGraphicsObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QList>
#include <QVector2D>

class QGraphicsLineItem;
class QGraphicsProxyWidget;

namespace Hud {

class LayerEditorAnchor;
class LayerEditorHandle;
class LayerEditorRotationHandle;
class Scene;
class TextEdit;

// The transform box over one image or text layer. It follows its layer (position, size, rotation,
// visibility, stacking) and turns the user's gestures into undo commands: select by click, drag to
// move, arrow keys to nudge, Delete or Backspace to remove.
class LayerEditor : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId)

public:
    enum { Type = UserType + 10 };

    LayerEditor(const QRectF &rect, Project::Layer *layer, Project::Project *project, QGraphicsItem *parent = nullptr);
    ~LayerEditor() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    QString id() const { return m_id; }
    void setId(const QString &id);
    Project::Layer *layer() const { return m_layer.data(); }
    QRectF rect() const { return m_rect; }
    void setBlocked(bool blocked) { m_blocked = blocked; }
    bool isBlocked() const { return m_blocked; }
    bool hoverFocus() const { return m_hoverFocus; }
    // One of the resize handles, the anchor or the rotation handle is under the mouse.
    bool isHandleUnderMouse() const;

    // What the handles read and report.
    bool maintainRatio() const { return m_maintainRatio; }
    bool isResizing() const { return m_resizing; }
    void setCornersOnlyAllowed(bool allowed) { m_cornersOnlyAllowed = allowed; }
    QPointF layerAnchor() const;
    void anchorDragged(const QPointF &anchorPos);
    void anchorReleased();
    void handleDoubleClick(QGraphicsSceneMouseEvent *event);
    QList<LayerEditorHandle *> handles() const { return m_handles; }
    TextEdit *textEdit() const { return m_textEdit; }
    bool textFits() const { return m_textFits; }
    // In free mode the box follows the text's size about the layer's anchor point.
    void fitToTextSize(const QSize &newSize);
    LayerEditorRotationHandle *rotationHandle() const { return m_rotationHandle; }
    LayerEditorAnchor *anchorHandle() const { return m_anchor; }
    // Shift and Alt as the user holds them now (the scene passes on what every key and pointer event
    // says, and that none is held once the canvas has lost the keys). While Shift is held an image box
    // resizes freely and a text box keeps its ratio; let go, the layer's scale lock holds again.
    void followHeldKeys(Qt::KeyboardModifiers held);

    void layoutHandles();
    void showHandles(bool cornersOnly);
    void hideHandles();

    static bool canRenderLayer(const Project::Layer *layer);
    static bool hasBottomOrigin(const Project::Layer *layer);
    // The translate that puts the layer's anchor at a canvas point (canvas pixels from the centre,
    // y down). Every on-canvas move of a layer goes through this.
    static QVector2D translateForCanvasPoint(const Project::Layer *layer, const QPointF &canvasPoint, int canvasWidth,
                                             int canvasHeight);

signals:
    void editingStarted();
    void editingFinished();

public slots:
    void rotationHandleMoved(QPointF handleScenePos);
    void setMaintainRatio(bool newState);
    void setRect(const QRectF &newRect, bool isResize = false);
    void setHoverFocus(bool isFocusedItem);
    void setResizing(bool isResizing);
    bool isEditorOpen() const { return m_textEdit != nullptr; }
    void showEditor();
    void acceptEditor();
    void hideEditor();
    bool isAltDown() const { return m_altDown; }
    void updateFromLayer(bool updateMasksAndEffects = false);
    void layerSelectionStateChanged();
    void layerStateChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    Scene *hudScene() const;
    QPointF anchorPointOf(const QRectF &rect) const;
    // The scale a resize to newRect gives, with the layer's own on each axis along which the box keeps its size.
    QVector2D keepingUnmovedSides(const QRectF &newRect, const QVector2D &scale) const;
    void updateZValue();
    void pushTranslate(const QVector2D &translate, bool closing, bool multi);

    int m_tickLength = 10;
    QString m_id = QStringLiteral("LayerEditorId");
    QPointer<Project::Layer> m_layer;
    QPointer<Project::Project> m_project;
    bool m_textFits = true;
    bool m_hoverFocus = false;
    bool m_resizing = false;
    bool m_blocked = false;
    float m_contentWidth = 0.0f;
    float m_contentHeight = 0.0f;
    bool m_maintainRatio = true;
    bool m_shiftDown = false;
    bool m_cornersOnlyAllowed = true;
    bool m_altDown = false;
    QVector2D m_scaleAtResizeStart;
    // What the scale's write changes along with it (a text layer's box in whole pixels), as the resize found it.
    QList<Project::Layer::PropertyValue> m_alongWithScaleAtResizeStart;
    QVector2D m_translateAtResizeStart;
    QRectF m_rect;
    QPointF m_rotationHandlePos;
    QList<LayerEditorHandle *> m_handles;
    LayerEditorRotationHandle *m_rotationHandle = nullptr;
    LayerEditorAnchor *m_anchor = nullptr;
    QGraphicsLineItem *m_rotationLine = nullptr;
    TextEdit *m_textEdit = nullptr;
    QGraphicsProxyWidget *m_textEditProxy = nullptr;
};

} // namespace Hud
