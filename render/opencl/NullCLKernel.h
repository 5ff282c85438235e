#pragma once

#include "render/opencl/CLKernel.h"

// Stands in for a kernel that could not be created: its runs enqueue nothing, so the render
// goes on without the missing step.
class NullCLKernel : public CLKernel
{
public:
    NullCLKernel();

    void run(QSize globalSize, QPoint offset) override;
    void run(QSize globalSize) override;
};
