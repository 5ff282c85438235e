#pragma once

#include <QGraphicsObject>

class CurvesEditor;

// The grid, tone bars and frame of the curves graph; a left press on the graph asks for a new point
// and the point created by that press follows the mouse until the release.
class CurvesEditorBackground : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit CurvesEditorBackground(CurvesEditor *editor);

    void setRect(const QRectF &rect);
    QRectF rect() const { return m_rect; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void pointRequested(QPointF pos);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QRectF m_rect;
    CurvesEditor *m_editor;
};
