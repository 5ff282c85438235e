#include "project/ColorLut.h"

#include <cmath>

namespace ColorManagement {

void ColorLut::fillGrid()
{
    const int n = size;
    data.assign(static_cast<size_t>(n) * n * n * 4, 65535);
    if (n < 2)
        return;
    // Single precision throughout so the GPU-side samplers, which invert the same curve in float,
    // land on the same grid values.
    const float step = 1.0f / static_cast<float>(n - 1);
    std::vector<uint16_t> axis(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
        axis[static_cast<size_t>(c)] = static_cast<uint16_t>(lroundf(powf(static_cast<float>(c) * step, gamma) * 65535.0f));
    size_t e = 0;
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                data[e] = axis[static_cast<size_t>(r)];
                data[e + 1] = axis[static_cast<size_t>(g)];
                data[e + 2] = axis[static_cast<size_t>(b)];
                e += 4;
            }
        }
    }
}

}
