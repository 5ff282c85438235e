#pragma once

#include "project/masks/MaskRenderInfo.h"
#include "render/RenderTreeEffect.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

namespace Project {
class AssetItemImage;
}

// One layer of a render tree: everything the layer renderer needs, with geometry in canvas pixels
// and colours already in the working profile.
struct RenderTreeLayer
{
    QUuid id;
    QString name;
    // Project::Layer::LayerType: Image 0, Solid 1, Text 2, Adjustment 3.
    int type = 0;
    float width = 0.0f;
    float height = 0.0f;
    // Offset from the origin point on the canvas.
    float x = 0.0f;
    float y = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Fractions of the layer size, the y value negated.
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    // x -1 left, 0 centre, 1 right; y 1 top, 0 middle, -1 bottom.
    float originX = 0.0f;
    float originY = 0.0f;
    // Degrees.
    float rotation = 0.0f;
    // Apply 0, Show 1, Overlay 2, DisableAll 3, Replace 4: the effects' numbering, Replace last.
    int maskDisplayMode = 0;
    // FlipMode_Horizontal 1, FlipMode_Vertical 2.
    int flips = 0;
    float opacity = 1.0f;
    QList<MaskRenderInfo> masks;
    int blendMode = 0;
    // ApplyAll 0, Disable 1.
    int effectsDisplayMode = 0;
    QList<RenderTreeEffect> effects;
    // Invalid unless the layer is a text layer.
    QColor textColor;
    // Invalid unless the layer is a solid layer.
    QColor solidColor;
    // Image layers: the asset of the current item. Shared, so the render thread can still read its
    // pixels when the layer is deleted while a render of this tree runs.
    std::shared_ptr<Project::AssetItemImage> imageAsset;
    // Text layers: the rendered text; null when hidden.
    QImage textImage;
    // Changes whenever the layer's pixels change.
    QUuid textureId;
    // MD5 of geometry, flips and colours: 32 lower-case hex digits.
    QString changeHash;
    bool hidden = false;
};
