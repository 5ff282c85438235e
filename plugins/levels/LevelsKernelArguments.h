// An include guard rather than #pragma once, which the OpenCL compiler warns about in a program.
#ifndef LEVELS_KERNEL_ARGUMENTS_H
#define LEVELS_KERNEL_ARGUMENTS_H

// The parameters of the Levels kernel by position, read by the kernel's source (Levels.cl includes
// this file) and by the plug-in that sets them. Each tone channel (all, red, green, blue, alpha)
// takes five values in a row: input black, input white, output black, output white, gamma.
enum LevelsKernelArgument {
    LevelsArgument_Input = 0,
    LevelsArgument_Output = 1,
    // All, red, green and blue: the values the user set.
    LevelsArgument_ToneChannels = 2,
    // Alpha: left as it is.
    LevelsArgument_AlphaChannel = 22,
    LevelsArgument_WideGamut = 27,
    LevelsArgument_Count = 28
};

#endif
