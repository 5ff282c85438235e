#pragma once

#include "project/masks/GradientMask.h"
#include "ui/canvas/hud/MaskEditor.h"

#include <QLineF>
#include <QPainterPath>
#include <QPointer>

namespace Hud {

class MaskEditorGradientHandle;

// A gradient mask on the canvas: the line from its start to its end point, a dotted line through the
// middle of it across the whole scene, and a handle at each end. Handles move one point, the line
// both; every change is an undo command.
class MaskEditorGradient : public MaskEditor
{
    Q_OBJECT

public:
    enum { Type = UserType + 60 };

    MaskEditorGradient(Project::Masks::Mask *mask, Project::Layer *layer, Scene *scene, QGraphicsItem *parent = nullptr);
    ~MaskEditorGradient() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    QLineF line() const { return m_line; }
    QLineF horizonLine() const { return m_horizonLine; }
    MaskEditorGradientHandle *startHandle() const { return m_startHandle; }
    MaskEditorGradientHandle *endHandle() const { return m_endHandle; }

    // The dotted line through the middle of line, perpendicular to it, between two edges of area: the
    // top and bottom edges when it runs more vertically than horizontally, else the left and right.
    static QLineF horizonThrough(const QLineF &line, const QRectF &area);

public slots:
    void handleMoved(int role, QPointF scenePos);
    void updateFromModel(bool init) override;
    void updateFromModel() { updateFromModel(false); }

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void placeHandles();
    void updateHorizonLine();
    void pushLine(bool closing);

    QPointer<Project::Masks::GradientMask> m_gradientMask;
    bool m_lineMoved = false;
    QLineF m_line;
    QLineF m_horizonLine;
    MaskEditorGradientHandle *m_startHandle = nullptr;
    MaskEditorGradientHandle *m_endHandle = nullptr;
};

} // namespace Hud
