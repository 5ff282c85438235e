#pragma once

#include <cmath>

// The sRGB transfer curve, written once for the host, the effects, the widgets and their tests.
// Values at or below the linear segment's end, negative ones included, take the straight part.
namespace SrgbTransfer {

// Linear light to the encoded (display) value.
inline double encode(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// The encoded (display) value to linear light.
inline double decode(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

inline float encode(float linear)
{
    return float(encode(double(linear)));
}

inline float decode(float encoded)
{
    return float(decode(double(encoded)));
}

} // namespace SrgbTransfer
