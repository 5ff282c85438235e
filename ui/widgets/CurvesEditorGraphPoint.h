#pragma once

#include <QGraphicsObject>
#include <QPen>

class CurvesEditor;

// One control point of a curve. It moves itself: a drag keeps an end point 4 tones from its
// neighbour and inside the graph, and dragging an inner point closer than 4 tones to a neighbour
// deletes it.
class CurvesEditorGraphPoint : public QGraphicsObject
{
    Q_OBJECT

public:
    CurvesEditorGraphPoint(int tone, int shift, const QPointF &position, CurvesEditor *editor);

    int tone() const { return m_tone; }
    int shift() const { return m_shift; }
    void setTone(int tone) { m_tone = tone; }
    void setShift(int shift) { m_shift = shift; }
    bool isMoved() const { return m_moved; }
    bool isEndPoint() const;

    // A drag step that reaches the point through the background, for the point created by a press.
    void dragWith(QGraphicsSceneMouseEvent *event);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void movedTo(QPointF pos);
    void deleteRequested();
    void released();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QPen m_normalPen;
    QPen m_selectedPen;
    CurvesEditor *m_editor;
    bool m_moved = false;
    QRectF m_drawnRect{-3.5, -3.5, 7, 7};
    int m_tone;
    int m_shift;
};
