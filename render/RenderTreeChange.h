#pragma once

#include <QUuid>

// One difference between two render trees. Positions index the trees' bottom-first layer lists,
// or a layer record's effect list; which tree each position belongs to depends on the kind.
struct RenderTreeChange
{
    enum Kind {
        CanvasChanged = 0,
        LayerAdded = 1,
        LayerRemoved = 2,
        LayerVisibilityChanged = 3,
        LayerMoved = 4,
        LayerGeometryChanged = 5,
        LayerOpacityChanged = 6,
        // These two carry the older position: the render drops the GPU copy of the older texture.
        ImageContentChanged = 7,
        TextContentChanged = 8,
        LayerMasksChanged = 9,
        LayerEffectsDisplayChanged = 10,
        EffectAdded = 11,
        EffectRemoved = 12,
        EffectMoved = 13,
        EffectChanged = 14,
        // Carries the older effect position and no effect id.
        EffectMasksChanged = 15,
    };

    int kind = CanvasChanged;
    QUuid layerId;
    QUuid effectId;
    int index = -1;
    int index2 = -1;
};
