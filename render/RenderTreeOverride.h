#pragma once

#include <QHash>
#include <QUuid>

namespace Project {
class Layer;
}

// The state a render shows a multi-item layer in instead of the layer's own: a batch job's item
// and visibility. The layer itself is left as it is.
struct RenderTreeOverride
{
    // The item to show; a null id, or one the layer no longer holds, shows the current item.
    QUuid itemId;
    bool visible = true;
};

using RenderTreeOverrides = QHash<const Project::Layer *, RenderTreeOverride>;
