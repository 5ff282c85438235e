#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QUuid>

// What a mask hands to the mask renderer: a self-contained value, so the render thread never
// touches the mask object. The render tree fills id and mode; the mask fills type and its block.
struct MaskRenderInfo
{
    // Numbering of the renderer's kernels, not of Project::Masks::Mask::Type.
    enum MaskRenderType : qint32 {
        Area = 0,
        Gradient = 1,
        Color = 2,
        Edge = 3,
        Luminance = 4,
        Vector = 5,
        Alpha = 6,
    };

    struct AreaBlock
    {
        float center[2] = {0.0f, 0.0f};
        float size[2] = {0.0f, 0.0f};
        float rotation = 0.0f;
        float curvature = 0.0f;
        float softness = 0.0f;
        bool inverted = false;
        float opacity = 0.0f;
    };

    struct GradientBlock
    {
        float start[2] = {0.0f, 0.0f};
        float end[2] = {0.0f, 0.0f};
        bool inverted = false;
    };

    struct LuminanceBlock
    {
        bool inverted = false;
        float tone = 0.0f;
        float range = 0.0f;
        float softness = 0.0f;
    };

    struct ColorBlock
    {
        float hue = 0.0f;
        float hueSpan = 0.0f;
        float minSaturation = 0.0f;
        float maxSaturation = 0.0f;
        float protectSkintones = 0.0f;
        float protectGreys = 0.0f;
        float protectBlackWhite = 0.0f;
        float softness = 0.0f;
        bool inverted = false;
    };

    struct AlphaBlock
    {
        bool inverted = false;
    };

    struct EdgeBlock
    {
        float factor1 = 0.0f;
        float size = 0.0f;
        float factor2 = 0.0f;
        bool inverted = false;
    };

    struct VectorBlock
    {
        bool inverted = false;
        float softness = 0.0f;
        QPainterPath path;
        QRectF bounds;
        bool drawable = false;
        float width = 0.0f;
        float height = 0.0f;
        float opacity = 0.0f;
    };

    QUuid id;
    qint32 mode = 0;
    qint32 type = 0;
    AreaBlock area;
    GradientBlock gradient;
    LuminanceBlock luminance;
    ColorBlock color;
    AlphaBlock alpha;
    EdgeBlock edge;
    VectorBlock vector;
};
