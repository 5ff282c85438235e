#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QPen>

#include <optional>
#include <utility>

// A handle on a tone row of a graph editor (the black and white points under the curves graph, the
// input and output levels around the levels histogram): a small pentagon filled with its tone,
// pointing up from below the graph or down from above it. It is dragged along its row only, within
// the range its editor allows, and a double-click puts it back in its default place.
class ToneRowHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    ~ToneRowHandle() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void released();

protected:
    ToneRowHandle(const QColor &fill, bool pointsUp);

    // The lowest and highest x a drag may take the handle to; none where nothing limits it yet.
    virtual std::optional<std::pair<double, double>> dragRange() const = 0;
    // Where a double-click puts the handle.
    virtual QPointF defaultPos() const = 0;
    // The handle has moved to pos.
    virtual void reportMove(const QPointF &pos) = 0;

    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    QPen m_pen{QColor(219, 219, 219), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin};
    QColor m_fill;
    bool m_pointsUp;
    QRectF m_rect{-4.0, -4.5, 8.0, 9.0};
};
