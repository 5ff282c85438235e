// The parameters of the layer kernels in LayerRenderer.cl by position, read by the kernels' source
// (it includes this file) and by the layer renderer that sets them. An include guard rather than
// #pragma once, which the OpenCL compiler warns about in a program.
#ifndef LAYER_RENDERER_ARGUMENTS_H
#define LAYER_RENDERER_ARGUMENTS_H

// Every layer kernel starts with these two.
enum LayerKernelArgument { LayerArgument_Output = 0, LayerArgument_Size = 1 };

enum SolidKernelArgument { SolidArgument_Colour = 2 };

enum TextKernelArgument { TextArgument_Coverage = 2, TextArgument_Pitch = 3, TextArgument_Colour = 4 };

enum AdjustmentKernelArgument { AdjustmentArgument_Backdrop = 2 };

enum ImageKernelArgument {
    ImageArgument_Pixels = 2,
    ImageArgument_Table = 3,
    ImageArgument_UseTable = 4,
    ImageArgument_WorkingProfile = 5,
    ImageArgument_Encoding = 6,
    ImageArgument_Upright = 7,
    ImageArgument_SourceSize = 8,
    ImageArgument_Pitch = 9,
    ImageArgument_Channels = 10,
    ImageArgument_ComponentFormat = 11,
    ImageArgument_SwapRedBlue = 12,
    ImageArgument_Packed16 = 13,
    ImageArgument_Invert = 14,
    ImageArgument_PixelOffset = 15,
    // RenderImageArea only: the picture drawn at a lower density, from a window of it, on a grid
    // that may start within a pixel of its edge.
    ImageArgument_Origin = 16,
    ImageArgument_Density = 17,
    ImageArgument_PictureSize = 18,
    ImageArgument_Phase = 19
};

// RenderImageTurned only, after the image arguments: the picture drawn on the canvas's own grid, output
// pixel p being the canvas render pixel p + origin; a canvas point q lies on the picture's pixel
// (dot(toLayerX.xy, q) + toLayerX.z, dot(toLayerY.xy, q) + toLayerY.z), rows from the bottom; each
// canvas pixel is averaged along that many lines across it.
enum TurnedKernelArgument {
    TurnedArgument_Origin = 16,
    TurnedArgument_ToLayerX = 17,
    TurnedArgument_ToLayerY = 18,
    TurnedArgument_PictureSize = 19,
    TurnedArgument_Lines = 20
};

#endif
