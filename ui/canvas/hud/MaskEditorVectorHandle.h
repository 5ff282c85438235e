#pragma once

#include <QGraphicsObject>
#include <QUuid>

class QGraphicsLineItem;

namespace Hud {

class MaskEditorVector;
class MaskEditorVectorControlPoint;

// One point of a vector mask's path: a square for a straight point, a circle for a curved one, with
// its two control points and the lines to them. Dragging the point moves it (with every other
// selected point); dragging a control point moves it under the rule of the point's type; a right
// click asks to delete the point and a plain click on the first point of an open path closes it.
class MaskEditorVectorHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    enum { Type = UserType + 81 };
    // The same numbers as the mask's point types.
    enum Mode { Straight = 0, Mirrored = 1, Asymmetric = 2, Disconnected = 3 };

    MaskEditorVectorHandle(const QUuid &id, const QPointF &pos, MaskEditorVector *editor);
    MaskEditorVectorHandle(const QUuid &id, const QPointF &pos, Mode type, const QPointF &cp1, const QPointF &cp2,
                           MaskEditorVector *editor);
    ~MaskEditorVectorHandle() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    MaskEditorVector *editor() const { return m_editor; }
    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { m_id = id; }
    Mode mode() const { return m_type; }
    // Stores a curved type as it is; a straight point is made with makeStraight.
    void setMode(Mode type);
    bool isCurved() const { return m_type != Straight; }

    // Offsets from the centre in scene units; (0, 0) before the control points exist.
    QPointF controlPoint1() const;
    QPointF controlPoint2() const;
    void setControlPoint1(const QPointF &v);
    void setControlPoint2(const QPointF &v);
    MaskEditorVectorControlPoint *controlPointItem1() const { return m_cp1; }
    MaskEditorVectorControlPoint *controlPointItem2() const { return m_cp2; }

    void makeStraight(bool notify);
    void makeMirrored(bool notify);
    void makeAsymmetric(bool notify);
    void showControlPoints(bool visible);
    // The editor's mode sets how large the point and its control points are to the pointer.
    void modeChanged();

signals:
    void changed(bool persistToModel);
    void dragStarted();
    void released();
    void deleteRequested(Hud::MaskEditorVectorHandle *self);

public slots:
    bool hasControlPoints() const { return m_cp1 != nullptr; }
    void initControlPoints(const QPointF &cp1, const QPointF &cp2);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void setUp();
    bool inDrawMode() const;
    // Moves the active control point by delta and places the other one by the rule of the type.
    void dragControlPoint(MaskEditorVectorControlPoint *active, QGraphicsLineItem *activeLine,
                          MaskEditorVectorControlPoint *other, QGraphicsLineItem *otherLine, const QPointF &delta);

    MaskEditorVector *m_editor;
    QUuid m_id;
    QRectF m_rect = QRectF(-3.5, -3.5, 7, 7);
    Mode m_type = Straight;
    bool m_moved = false;
    MaskEditorVectorControlPoint *m_cp1 = nullptr;
    MaskEditorVectorControlPoint *m_cp2 = nullptr;
    QGraphicsLineItem *m_line1 = nullptr;
    QGraphicsLineItem *m_line2 = nullptr;
};

} // namespace Hud
