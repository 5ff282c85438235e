#pragma once

#include <QGraphicsRectItem>

class SaturationEditor;

// The hue spectrum behind the saturation curve; clicks on it add control points.
class SaturationEditorBoard : public QGraphicsRectItem
{
public:
    explicit SaturationEditorBoard(SaturationEditor *editor);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    SaturationEditor *m_editor;
};
