// The parameters of the ApplyYUVTransform kernel (GradingTransfer.cl) by position, read by the
// kernel's source (it includes this file) and by the chroma key that sets them. An include guard
// rather than #pragma once, which the OpenCL compiler warns about in a program.
#ifndef GRADING_TRANSFER_ARGUMENTS_H
#define GRADING_TRANSFER_ARGUMENTS_H

enum GradingTransferArgument {
    GradingArgument_Input = 0,
    GradingArgument_Output = 1,
    GradingArgument_Thresholds = 2,
    // Per tone band (shadows, midtones, highlights) in a row: the transfer matrix's three rows, the
    // source mean and the target mean.
    GradingArgument_FirstBand = 3,
    GradingArgument_BandStride = 5,
    GradingArgument_BandMatrix = 0,
    GradingArgument_BandSource = 3,
    GradingArgument_BandTarget = 4,
    GradingArgument_LumaStrengths = 18,
    GradingArgument_ChromaStrengths = 19,
    GradingArgument_ColorSpace = 20
};

#endif
