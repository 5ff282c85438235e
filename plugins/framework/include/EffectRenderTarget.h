#pragma once

#include <CL/cl.h>

#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QtGlobal>

// The images of one effect render. Images are RGBA, straight alpha, linear in the working space,
// row 0 at the bottom. Input and output are allocated larger than their valid regions: a plug-in
// reads the input's inputWidth x inputHeight and writes the output's outputSize.
struct EffectRenderTarget
{
    // The composite of every layer below this one, at full size.
    cl_mem backdrop = nullptr;
    QSize backdropSize;
    cl_mem input = nullptr;
    // Cleared to transparent black before the call.
    cl_mem output = nullptr;
    QSize outputSize;
    // Where the input's lower-left corner lies inside the output: this effect's own left and
    // bottom padding.
    qint32 inputOffsetX = 0;
    qint32 inputOffsetY = 0;
    // Stored pixels per render pixel: below 1 only when the padded layer exceeded the size limit.
    QSizeF inputRatio{1.0, 1.0};
    QSizeF outputRatio{1.0, 1.0};
    // For an effect that measures its whole input, where the input holds only the part of a picture
    // larger than the device that the canvas shows (with what the effects read around it): the whole
    // of the layer's own pixels, reduced to what the device holds, wholeSize of its stored pixels at
    // wholeRatio stored pixels per render pixel. Null where the input is the whole.
    cl_mem whole = nullptr;
    QSize wholeSize;
    QSizeF wholeRatio{1.0, 1.0};
    // Where the input holds only part of this effect's whole input (a picture larger than the device
    // kept as the part shown with what the effects read around it): the whole input's size in stored
    // pixels, and where the input's lower-left corner lies in it. Empty where the input is the whole.
    QSize inputWholeSize;
    QPoint inputWholeOffset;
};
