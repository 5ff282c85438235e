#pragma once

#include "project/CodedException.h"

namespace Project {

// Thrown when an image file cannot be typed or read.
class AssetException : public CodedException
{
public:
    enum Code { NotReadable = 2, NotSupported = 3 };

    using CodedException::CodedException;
};

}
