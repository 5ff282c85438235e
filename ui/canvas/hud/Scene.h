#pragma once

#include "project/Project.h"
#include "ui/canvas/hud/Grid.h"

#include <QGraphicsScene>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QUuid>
#include <QVector2D>

class QTimer;

namespace Project {
namespace Masks {
class Mask;
}
} // namespace Project

namespace Hud {

class EffectEditor;
class Label;
class LayerEditor;
class MaskEditor;

// The scene laid over the canvas and the hub of the on-canvas editors: one box per image and text
// layer, at most one mask editor and one effect editor chosen from the project's selection, the
// guide grids and the read-out label, and the mapping between canvas pixels, scene units and
// normalised coordinates that every editor uses. It changes the project only through undo commands
// and the layers' selection.
class Scene : public QGraphicsScene
{
public:
    enum Mode { Selection = 0, LayerSelected = 1, MaskSelected = 2, EffectSelected = 3 };

    explicit Scene(QObject *parent = nullptr);
    ~Scene() override;

    void reset();
    void setProject(Project::ProjectPtr project);
    Project::ProjectPtr project() const { return m_project.data(); }

    void setZoom(double zoom);
    void setPan(const QVector2D &pan);
    void setDevicePixelRatioF(double ratio);
    void setInteractive(bool interactive, bool inBatchMode);
    void toggleGrid(Grid::GridType kind, bool visible);
    void preventUpdates() { m_updatesPrevented = true; }
    void acceptUpdates() { m_updatesPrevented = false; }
    bool isInteractive() const { return m_interactive; }
    bool updatesPrevented() const { return m_updatesPrevented; }
    bool inBatchMode() const { return m_inBatchMode; }
    double zoom() const { return m_zoom; }
    QVector2D pan() const { return m_pan; }
    double devicePixelRatio() const { return m_devicePixelRatio; }
    Mode mode() const { return m_mode; }

    // Project slots.
    void layerAdded(LayerPtr layer);
    void layerRemoved(LayerPtr layer);
    void layerSelectionChanged();

    // Refreshers, also run by the view after every change of view and by the editors.
    void updateGrids();
    void updateLayerEditors();
    void updateMaskEditor();
    void updateEffectEditor();
    void hideLayerEditors();
    void removeMaskEditor();
    void removeEffectEditor();

    LayerEditor *editorForLayer(const QUuid &layerId) const { return m_layerEditors.value(layerId); }
    MaskEditor *maskEditor() const { return m_maskEditor; }
    EffectEditor *effectEditor() const { return m_effectEditor; }
    QList<Grid *> grids() const { return m_grids; }
    Label *label() const { return m_label; }
    void showLabel(const QString &text, const QPointF &scenePos);
    void hideLabel();
    void setEditingItem(LayerEditor *box);

    // Canvas points are in canvas pixels from the canvas centre, y down; normalised ones run 0..1
    // across the canvas, or across a layer's box for image and text layers.
    QRectF canvasToScene(const QRectF &canvasRect) const;
    QPointF canvasPointToScene(const QPointF &point, bool normalised) const;
    QPointF sceneToCanvas(const QPointF &scenePoint, bool normalised) const;
    QRectF canvasRectInScene() const;
    QSize canvasSizeInScene() const;
    QVector2D sceneToNormalised(const QPointF &scenePoint, Project::Layer *layer) const;
    QPointF normalisedToScene(const QVector2D &point, Project::Layer *layer) const;
    QVector2D sizeToNormalised(const QSizeF &size, Project::Layer *layer) const;
    QSizeF normalisedToSize(const QVector2D &size, Project::Layer *layer) const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    bool isReady() const;
    void setMode(Mode mode);
    void itemSelectionChanged();
    void closePendingNudge();
    QGraphicsItem *itemUnderCursor(bool preferSelectedBox);
    void setHovered(LayerEditor *box);
    void followHeldKeys(Qt::KeyboardModifiers held);
    void createMaskEditor(Project::Masks::Mask *mask, Project::Layer *layer);
    QList<LayerEditor *> layerBoxes() const;
    // The scene position of the canvas centre and the scale from canvas pixels to scene units.
    QPointF canvasCentre() const;
    double canvasScale() const;
    // The box of an image or text layer, null for other layers and for a layer without one.
    LayerEditor *boxOfLayer(Project::Layer *layer) const;
    QPointF mirroredInBox(const QPointF &point, const LayerEditor *box, Project::Layer *layer) const;

    QPointer<Project::Project> m_project;
    QVector2D m_pan;
    double m_zoom = 1.0;
    double m_devicePixelRatio = 1.0;
    Mode m_mode = Selection;
    bool m_interactive = true;
    bool m_updatesPrevented = false;
    bool m_inBatchMode = false;
    bool m_mouseMoved = false;
    bool m_dragging = false;
    bool m_nudgePending = false;
    QPointer<LayerEditor> m_hoveredEditor;
    QPointer<LayerEditor> m_editingItem;
    QList<Grid *> m_grids;
    QHash<QUuid, LayerEditor *> m_layerEditors;
    MaskEditor *m_maskEditor = nullptr;
    EffectEditor *m_effectEditor = nullptr;
    QMap<QGraphicsItem *, QPair<bool, bool>> m_savedItemStates;
    Label *m_label = nullptr;
    QTimer *m_labelTimer = nullptr;
    QList<QMetaObject::Connection> m_projectConnections;
};

} // namespace Hud
