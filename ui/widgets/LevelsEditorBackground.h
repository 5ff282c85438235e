#pragma once

#include <QGraphicsObject>

// The levels graph's frame, base line and black-to-white ramp, drawn under the handles.
class LevelsEditorBackground : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit LevelsEditorBackground(QGraphicsItem *parent = nullptr);

    void setRect(const QRectF &rect);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QRectF m_rect;
};
