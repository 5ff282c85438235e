#pragma once

#include <QMetaType>
#include <QPointer>
#include <QUuid>

namespace Project {

class MultiLayer;

// One content of a multi-item layer: an image or a text, of which the layer shows one.
class LayerItem
{
public:
    explicit LayerItem(MultiLayer *owner);
    virtual ~LayerItem();

    LayerItem(const LayerItem &) = delete;
    LayerItem &operator=(const LayerItem &) = delete;

    QUuid id() const { return m_id; }
    // Items read from a project file keep the id they were saved with.
    void setId(const QUuid &id) { m_id = id; }
    // Null once the owning layer is gone.
    MultiLayer *owner() const { return m_owner.data(); }

private:
    QUuid m_id;
    QPointer<MultiLayer> m_owner;
};

} // namespace Project

typedef Project::LayerItem *LayerItemPtr;
// The name the items property is described under to the meta-type system.
typedef Project::LayerItem *ProjectLayerItemPtr;

Q_DECLARE_METATYPE(ProjectLayerItemPtr)
