#pragma once

#include "ui/widgets/HueSpectrumBoard.h"

class SaturationEditor;

// The hue spectrum behind the saturation curve; clicks on it add control points.
class SaturationEditorBoard : public HueSpectrumBoard
{
public:
    explicit SaturationEditorBoard(SaturationEditor *editor);

protected:
    void paintOverHues(QPainter *painter, double width, double height) const override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    SaturationEditor *m_editor;
};
