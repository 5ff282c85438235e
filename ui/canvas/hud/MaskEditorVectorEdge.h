#pragma once

#include <QGraphicsObject>
#include <QPainterPath>

class QGraphicsEllipseItem;

namespace Hud {

class MaskEditorVector;

// One segment of a vector mask's path. While hovered it marks the point of the segment nearest to
// the pointer; presses, drags and releases go to the editor, which inserts a point there or, in
// break mode, slices the path open.
class MaskEditorVectorEdge : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = UserType + 83 };

    explicit MaskEditorVectorEdge(MaskEditorVector *editor);
    ~MaskEditorVectorEdge() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    QPainterPath path() const { return m_path; }
    void setPath(const QPainterPath &path);
    bool isHovered() const { return m_hovered; }
    QGraphicsEllipseItem *marker() const { return m_marker; }
    // The hit area follows the editor's mode.
    void modeChanged();

signals:
    void pressed(QPointF pos, Qt::KeyboardModifiers modifiers);
    void dragged(QPointF pos, Qt::KeyboardModifiers modifiers);
    void released(Hud::MaskEditorVectorEdge *self, QPointF pos, Qt::KeyboardModifiers modifiers);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    bool inBreakMode() const;
    void placeMarker(const QPointF &scenePos);

    MaskEditorVector *m_editor;
    mutable QRectF m_boundingRect;
    QPainterPath m_path;
    QGraphicsEllipseItem *m_marker = nullptr;
    bool m_hovered = false;
};

} // namespace Hud
