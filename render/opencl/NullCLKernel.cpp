/*
 * Gives the base class the name NULL and leaves both run bodies empty.
 */
#include "render/opencl/NullCLKernel.h"

NullCLKernel::NullCLKernel()
    : CLKernel(QStringLiteral("NULL"), nullptr, nullptr)
{
}

void NullCLKernel::run(QSize, QPoint)
{
}

void NullCLKernel::run(QSize)
{
}
