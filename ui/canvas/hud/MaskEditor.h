#pragma once

#include "project/Layer.h"
#include "project/masks/Mask.h"

#include <QGraphicsObject>
#include <QPointer>

namespace Hud {

class Scene;

// The common base of the on-canvas mask editors. The scene needs only the constructor, mask (to
// tell whether an editor already edits the selected mask) and updateFromModel (to refresh one).
class MaskEditor : public QGraphicsObject
{
public:
    MaskEditor(Project::Masks::Mask *mask, Project::Layer *layer, Scene *scene, QGraphicsItem *parent = nullptr);
    ~MaskEditor() override;

    virtual void updateFromModel(bool init) = 0;

    Project::Masks::Mask *mask() const { return m_mask.data(); }
    Project::Layer *layer() const { return m_layer.data(); }
    Scene *scene() const { return m_scene; }
    bool interacting() const { return m_interacting; }
    void setInteracting(bool interacting) { m_interacting = interacting; }

private:
    QPointer<Project::Masks::Mask> m_mask;
    QPointer<Project::Layer> m_layer;
    Scene *m_scene = nullptr;
    bool m_interacting = false;
};

} // namespace Hud
