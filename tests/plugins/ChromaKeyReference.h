#pragma once

#include <algorithm>
#include <array>
#include <cmath>

// The chroma key's matte formula on the CPU, shared by the key's tests and its benchmark so both
// check the device against the same independent evaluation.
namespace ChromaKeyReference {

// HSL with the conventions of the program's colour library.
inline std::array<double, 3> hsl(const std::array<double, 3> &c)
{
    const double maximum = std::max({c[0], c[1], c[2]});
    const double minimum = std::min({c[0], c[1], c[2]});
    const double l = (maximum + minimum) / 2.0;
    const double delta = maximum - minimum;
    if (delta <= 0.001)
        return {0.0, 0.0, l};
    const double s = l < 0.5 ? delta / (maximum + minimum) : delta / (2.0 - maximum - minimum);
    double h = 0.0;
    if (c[0] == maximum)
        h = (c[1] - c[2]) / delta / 6.0;
    else if (c[1] == maximum)
        h = (2.0 + (c[2] - c[0]) / delta) / 6.0;
    else
        h = (4.0 + (c[0] - c[1]) / delta) / 6.0;
    return {h - std::floor(h), s, l};
}

// The colour turned so that the key hue becomes blue with its chroma scaled by 1 / saturation (u
// and v hold the rotation), then one minus the blue excess over the other channels.
template <typename T>
T rawMatte(const T *x, T u, T v, T hueRange)
{
    const T r = (T(0.299) + T(0.701) * u + T(0.168) * v) * x[0] + (T(0.587) - T(0.587) * u + T(0.330) * v) * x[1]
                + (T(0.114) - T(0.114) * u - T(0.497) * v) * x[2];
    const T g = (T(0.299) - T(0.299) * u - T(0.328) * v) * x[0] + (T(0.587) + T(0.413) * u + T(0.035) * v) * x[1]
                + (T(0.114) - T(0.114) * u + T(0.292) * v) * x[2];
    const T b = (T(0.299) - T(0.3) * u + T(1.25) * v) * x[0] + (T(0.587) - T(0.588) * u - T(1.05) * v) * x[1]
                + (T(0.114) + T(0.886) * u - T(0.203) * v) * x[2];
    return T(1) - (b - (std::max(r, g) * (T(1) - hueRange) + std::min(r, g) * hueRange));
}

} // namespace ChromaKeyReference
