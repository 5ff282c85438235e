#pragma once

#include <QRect>
#include <QSize>

// How one request is to be rendered, beside the tree it renders. Two requests with equal
// settings and equal trees give the same picture.
struct RenderSettings
{
    // The pixels an export or print render hands over, as bits: the composite with its transparency,
    // and the composite flattened over white (the common convention for files and paper without
    // transparency, which is not what the canvas gives on a white background where layers blend by a
    // mode other than Normal). Outputs of either kind share one render that asks for both.
    enum OutputPixels { WithTransparency = 1, FlattenedOverWhite = 2 };

    // Requested render pixels per canvas pixel; the compositor may raise it for small renders.
    float scale = 1.0f;
    // The canvas rectangle of the render.
    QRect rect;
    bool histogram = true;
    // Export output size; QSize(0, 0) for screen and print requests.
    QSize outputSize;
    // Project::Export::BatchOutput::SizeMode: MatchCanvas 0, FitLetterbox 1, FilledCrop 2, CustomRelayout 3.
    int outputSizeMode = 0;
    // OutputPixels of an export or print render; screen renders hand over none.
    int outputPixels = WithTransparency;

    bool operator==(const RenderSettings &other) const
    {
        return scale == other.scale && rect == other.rect && histogram == other.histogram &&
               outputSize == other.outputSize && outputSizeMode == other.outputSizeMode &&
               outputPixels == other.outputPixels;
    }
    bool operator!=(const RenderSettings &other) const { return !(*this == other); }
};
