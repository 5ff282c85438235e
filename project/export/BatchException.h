#pragma once

#include "project/CodedException.h"

namespace Project {
namespace Export {

// Why a batch could not start. Codes: 1 no project, 2 no layers, 3 no outputs, 4 nothing to
// export, 5 no usable output folder.
class BatchException : public CodedException
{
public:
    using CodedException::CodedException;
};

} // namespace Export
} // namespace Project
