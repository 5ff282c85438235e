#pragma once

#include <QtGlobal>

class QWidget;

// The answer to a canvas size that may not fit the graphics memory.
struct CanvasSizeFit
{
    enum Outcome { Fits, Accepted, Declined };
    Outcome outcome = Fits;
    // The size to go on with: the asked size when it fits or was declined, the proposal when accepted.
    int width = 0;
    int height = 0;
};

// The question asked before a canvas size is accepted that would not fit the GPU memory (16 bytes a
// pixel), or that the graphics device draws no canvas of (CanvasLimit::ofDevice): it proposes the
// largest size of the same aspect ratio that does. A budget of 0 means the memory is unknown and every
// size fits it. A proposed side is never below 1 pixel.
CanvasSizeFit fitCanvasSizeToGpuMemory(QWidget *parent, int width, int height, quint64 availableMemory);

// The proposal alone, without asking.
void proposeCanvasSizeForGpuMemory(int width, int height, quint64 availableMemory, int *newWidth, int *newHeight);
