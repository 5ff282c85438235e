#pragma once

#include <QRect>
#include <QSize>

// How one request is to be rendered, beside the tree it renders. Two requests with equal
// settings and equal trees give the same picture.
struct RenderSettings
{
    // Requested render pixels per canvas pixel; the compositor may raise it for small renders.
    float scale = 1.0f;
    // The canvas rectangle of the render.
    QRect rect;
    bool histogram = true;
    // Export output size; QSize(0, 0) for screen and print requests.
    QSize outputSize;
    // Project::Export::BatchOutput::SizeMode: MatchCanvas 0, FitLetterbox 1, FilledCrop 2, CustomRelayout 3.
    int outputSizeMode = 0;

    bool operator==(const RenderSettings &other) const
    {
        return scale == other.scale && rect == other.rect && histogram == other.histogram &&
               outputSize == other.outputSize && outputSizeMode == other.outputSizeMode;
    }
    bool operator!=(const RenderSettings &other) const { return !(*this == other); }
};
