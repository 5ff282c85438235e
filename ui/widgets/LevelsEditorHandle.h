#pragma once

#include <QGraphicsObject>
#include <QPen>

class LevelsEditor;

// One of the five triangles-with-a-base of the levels graph: three on the input row below the
// histogram (black, gamma, white), two on the output row above it.
class LevelsEditorHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    enum Role { InputWhite = 0, InputBlack = 1, Gamma = 2, OutputWhite = 3, OutputBlack = 4 };
    Q_ENUM(Role)

    LevelsEditorHandle(Role role, LevelsEditor *editor);

    Role role() const { return m_role; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void movedTo(LevelsEditorHandle::Role role, QPointF pos);
    void released();

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QPen m_pen{QColor(219, 219, 219), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin};
    LevelsEditor *m_editor;
    Role m_role;
    QRectF m_rect{-4.0, -4.5, 8.0, 9.0};
};
