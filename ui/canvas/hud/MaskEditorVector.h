#pragma once

#include "project/masks/VectorMask.h"
#include "ui/canvas/hud/MaskEditor.h"
#include "ui/canvas/hud/MaskEditorVectorHandle.h"

#include <QList>
#include <QPainterPath>
#include <QPointer>

class QGraphicsPathItem;

namespace Hud {

class MaskEditorVectorEdge;
class VectorSegment;

// A vector mask's path on the canvas, edited with a pen: in Draw mode a click adds a straight point
// at the end of an open path and a press and drag a mirrored one; a click on a segment inserts a point
// there; a click on the first point closes the path and, in Break mode, a click on a segment slices a
// closed path open there. Points and control points are dragged, nudged with the arrow keys, deleted,
// straightened (S) or given another type (M, A, D). Every change of the path is an undo command.
class MaskEditorVector : public MaskEditor
{
    Q_OBJECT

public:
    enum { Type = UserType + 80 };

    MaskEditorVector(Project::Masks::Mask *mask, Project::Layer *layer, Scene *scene, QGraphicsItem *parent = nullptr);
    ~MaskEditorVector() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

    int mode() const { return m_mode; }
    bool isClosed() const;
    bool isFirstHandle(const MaskEditorVectorHandle *handle) const;
    MaskEditorVectorHandle *previousHandle(const MaskEditorVectorHandle *handle) const;
    MaskEditorVectorHandle *nextHandle(const MaskEditorVectorHandle *handle) const;
    const QList<MaskEditorVectorHandle *> &handles() const { return m_handles; }
    const QList<MaskEditorVectorEdge *> &edges() const { return m_edges; }
    QGraphicsPathItem *previewPath() const { return m_previewPath; }
    double dragThresholdX() const { return m_dragThresholdX; }
    double dragThresholdY() const { return m_dragThresholdY; }

    void closePath();
    void showPreview(const QPointF &point);
    void hidePreview();

    // The segment geometry of the path in scene coordinates.
    QList<QPainterPath> edgePaths() const;
    // The point of the edge's segment nearest to p; p itself for an edge that is not in the path.
    QPointF nearestPointOnEdge(const MaskEditorVectorEdge *edge, const QPointF &p, bool refine) const;

    // Offsets between the layer's own pixel frame and the scene.
    QPointF modelToSceneOffset(const QPointF &offset) const;
    QPointF sceneToModelOffset(const QPointF &offset) const;

public slots:
    void updateFromModel(bool init) override;
    MaskEditorVectorHandle *addHandle(QPointF pos, bool forceCurved = false, bool flushChanges = true);
    MaskEditorVectorHandle *addHandleOnPath(QPointF pos, bool forceCurved = false, bool flushChanges = true);
    MaskEditorVectorHandle *createHandleOnPath(QPointF pos, Hud::MaskEditorVectorHandle *before,
                                               Hud::MaskEditorVectorHandle *after, bool forceCurved = false);
    MaskEditorVectorHandle *createHandle(const QUuid &id, QPointF pos);
    MaskEditorVectorHandle *createHandle(const QUuid &id, QPointF pos, Hud::MaskEditorVectorHandle::Mode type,
                                         QPointF cp1, QPointF cp2);
    void selectionChanged();
    void handleChanged(bool flush = false);
    void handleReleased();
    void deleteHandle(Hud::MaskEditorVectorHandle *handle);
    QList<Hud::MaskEditorVectorHandle *> selectedHandles() const;
    void makeSelectedHandlesStraight();
    void deleteSelectedHandles();
    void nudgeSelectedHandles(double dx, double dy);
    void edgePressed(QPointF pos, Qt::KeyboardModifiers modifiers);
    void edgeDragged(QPointF pos, Qt::KeyboardModifiers modifiers);
    void edgeReleased(Hud::MaskEditorVectorEdge *edge, QPointF pos, Qt::KeyboardModifiers modifiers);
    QList<ProjectVectorMaskPoint> handlesToPoints(const QList<Hud::MaskEditorVectorHandle *> &handles) const;
    void persistToModel(bool stopMerging = false);
    void pauseRendering();
    void resumeRendering();

protected:
    bool sceneEvent(QEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void syncHandles();
    void syncEdges();
    // The segment from a to b; the insertion test treats every segment as a curve.
    VectorSegment segmentBetween(const MaskEditorVectorHandle *a, const MaskEditorVectorHandle *b, bool forInsertion) const;
    void connectHandle(MaskEditorVectorHandle *handle);
    void disconnectHandle(MaskEditorVectorHandle *handle);
    void setPointType(int type);
    void pushMultiChange(const QVariantMap &values, const QString &text, bool closing);
    // The drawn point follows the pointer as a mirrored curve once it left the drag threshold.
    bool bendCurrentHandle(const QPointF &scenePos);

    double m_dragThresholdX = 5.0;
    double m_dragThresholdY = 5.0;
    QPointer<Project::Masks::VectorMask> m_vectorMask;
    bool m_pathMoving = false;
    int m_mode = Project::Masks::VectorMask::AddPoints;
    MaskEditorVectorHandle *m_previewHandle = nullptr;
    QGraphicsPathItem *m_previewPath = nullptr;
    MaskEditorVectorHandle *m_currentHandle = nullptr;
    QList<MaskEditorVectorHandle *> m_handles;
    QList<MaskEditorVectorEdge *> m_edges;
};

} // namespace Hud
