#pragma once

#include "plugins/framework/include/SrgbTransfer.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The histogram counted on the CPU the way the program defines it: each channel's bin is its value
// times 256 (display-encoded first when asked), colour bins weighted by the pixel's alpha bin, the
// fourth channel counting alpha (modes 0, 1) or luminance (mode 2); a fully opaque pixel counts
// about 1. Pixels are float RGBA, row-major, width x height.
namespace HistogramReference {

// The program's encoding curve, with its rounded exponent.
inline double encodeSrgb(double x)
{
    return SrgbTransfer::encode(x);
}

inline int bin(double value)
{
    return std::min(std::max(int(std::floor(value * 256.0)), 0), 255);
}

inline std::vector<float> counts(const std::vector<float> &pixels, int width, int height, int mode, bool encode)
{
    const int scale = std::max(2, 65535 / (width + 1));
    std::vector<double> sums(1024, 0.0);
    for (int i = 0; i < width * height; ++i) {
        double c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = pixels[size_t(i) * 4 + size_t(k)];
        if (encode) {
            for (int k = 0; k < 3; ++k)
                c[k] = encodeSrgb(c[k]);
        }
        const int alphaBin = bin(c[3]);
        const int weight = alphaBin * scale / 256;
        if (weight != 0) {
            for (int k = 0; k < 3; ++k)
                sums[size_t(bin(c[k]) * 4 + k)] += weight;
            if (mode == 2) {
                // In single precision, as the device computes it: a pixel may sit right on a bin edge.
                const float luminance = 0.299f * float(c[0]) + 0.587f * float(c[1]) + 0.114f * float(c[2]);
                sums[size_t(std::min(std::max(int(luminance * 255.99f), 0), 255) * 4 + 3)] += weight;
            }
        }
        if (mode != 2)
            sums[size_t(alphaBin * 4 + 3)] += 1.0;
    }
    std::vector<float> values(1024);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(sums[i] / (scale - 1));
    return values;
}

// Two rounds of a three-bin mean per channel, the ends repeating the end bins, then each channel
// scaled to peak at 1 unless it never exceeds 1: what the editors are shown.
inline std::vector<float> published(std::vector<float> values)
{
    for (int round = 0; round < 2; ++round) {
        const std::vector<float> old = values;
        for (int b = 0; b < 256; ++b) {
            for (int k = 0; k < 4; ++k) {
                const float left = old[size_t(std::max(b - 1, 0) * 4 + k)];
                const float right = old[size_t(std::min(b + 1, 255) * 4 + k)];
                values[size_t(b * 4 + k)] = (left + old[size_t(b * 4 + k)] + right) / 3.0f;
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        float peak = 1.0f;
        for (int b = 0; b < 256; ++b)
            peak = std::max(peak, values[size_t(b * 4 + k)]);
        for (int b = 0; b < 256; ++b)
            values[size_t(b * 4 + k)] /= peak;
    }
    return values;
}

} // namespace HistogramReference
