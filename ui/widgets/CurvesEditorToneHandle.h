#pragma once

#include <QGraphicsObject>
#include <QPen>

class CurvesEditor;

// The black or white point handle under the curves graph; it drives the first or last point.
class CurvesEditorToneHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    enum Role { WhitePoint = 0, BlackPoint = 1 };
    Q_ENUM(Role)

    CurvesEditorToneHandle(Role role, CurvesEditor *editor);

    Role role() const { return m_role; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void movedTo(CurvesEditorToneHandle::Role role, QPointF pos);
    void released();

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QPen m_pen;
    CurvesEditor *m_editor;
    Role m_role;
    QRectF m_drawnRect{-4, -4.5, 8, 9};
};
