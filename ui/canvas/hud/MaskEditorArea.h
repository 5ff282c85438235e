#pragma once

#include "project/masks/AreaMask.h"
#include "ui/canvas/hud/MaskEditor.h"

#include <QList>
#include <QPainterPath>
#include <QPointer>

namespace Hud {

class MaskEditorAreaHandle;
class MaskEditorAreaSoftness;

// An area mask on the canvas: its rounded rectangle in the mask's own turned frame, with handles for
// the sides, the curvature and the rotation, and a ring for the softness. Every drag is an undo command.
class MaskEditorArea : public MaskEditor
{
    Q_OBJECT

public:
    enum { Type = UserType + 70 };

    MaskEditorArea(Project::Masks::Mask *mask, Project::Layer *layer, Scene *scene, QGraphicsItem *parent = nullptr);
    ~MaskEditorArea() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    QRectF shapeRect() const { return QRectF(-m_width / 2.0, -m_height / 2.0, m_width, m_height); }
    QRectF softnessRect() const;
    double curvature() const { return m_curvature; }
    QPointF curvatureGuideStart() const { return m_guideStart; }
    QPointF curvatureGuideEnd() const { return m_guideEnd; }
    QPointF rotationHandlePos() const { return m_rotationHandlePos; }
    QList<MaskEditorAreaHandle *> handles() const { return m_handles; }
    MaskEditorAreaSoftness *softnessRing() const { return m_softnessRing; }

    // The point of the rectangle's rounded outline (at the current curvature) in the direction of point.
    QPointF pointOnOutline(const QPointF &point, const QRectF &rect) const;
    void updateControlPoints();
    void updateHandles();

public slots:
    void handleMoved(int role, QPointF scenePos, Qt::KeyboardModifiers modifiers);
    void softnessChanged(double softness, bool stopMerging = false);
    void updateFromModel(bool init) override;

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void push(const QString &property, const QVariant &value, bool closing);
    QPainterPath roundedPath(const QRectF &rect) const;

    QPointer<Project::Masks::AreaMask> m_areaMask;
    bool m_centerMoved = false;
    double m_width = 0.0;
    double m_height = 0.0;
    double m_curvature = 1.0;
    double m_softness = 0.0;
    MaskEditorAreaSoftness *m_softnessRing = nullptr;
    QList<MaskEditorAreaHandle *> m_handles;
    QPointF m_guideEnd;
    QPointF m_guideStart;
    QPointF m_rotationHandlePos;
};

} // namespace Hud
