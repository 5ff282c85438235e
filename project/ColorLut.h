#pragma once

#include <cstdint>
#include <vector>

class QPoint;
class QString;

namespace Project {
class AssetItemImage;
}

namespace ColorManagement {

// A 3D colour lookup table computed on the CPU and sampled on the GPU.
// The entry of grid point (r, g, b) starts at element ((b * size + g) * size + r) * 4 and holds
// red, green, blue, alpha as floats (1.0 = full scale); red varies fastest.
// Grid coordinate c stands for the input value (c / (size - 1))^gamma, so a sampler looks up
// v^(1/gamma) * (size - 1) and interpolates trilinearly.
// Converted values are not clipped: a grid point whose colour lies outside the target gamut keeps
// it, so colours inside the gamut near its edge interpolate right. Samplers clamp their result to
// 0..1 after the interpolation.
// An empty table means no table conversion applies.
struct ColorLut
{
    std::vector<float> data;
    float gamma = 2.2f;
    int32_t size = 64;
    int32_t channels = 3;
    uint64_t byteSize = 0x400000;

    bool isEmpty() const { return data.empty(); }

    // Fills data with the grid input values derived from size and gamma; alpha is 1.
    void fillGrid();
};

// Table from an image's embedded RGB profile into the linear working space; empty when the image
// is not converted through a table (not colour-managed, camera RAW, no or non-RGB profile).
ColorLut imageInputLut(const Project::AssetItemImage *asset, int working, int intent);
// Changes whenever imageInputLut's result would: path, working space, intent, flag and profile bytes.
QString imageLutKey(const Project::AssetItemImage *asset, int working, int intent);

// Table from the working space to the profile of the monitor nearest to a desktop point.
ColorLut displayLut(int working, int intent, const QPoint &point);
QString displayLutKey(int working, int intent, const QPoint &point);

}
