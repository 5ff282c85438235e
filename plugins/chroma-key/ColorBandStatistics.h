#pragma once

#include "ChromaKeyMath.h"

#include <CL/cl.h>

#include <array>
#include <vector>

class PluginRenderAPI;

// The weighted mean and covariance, in YUV of the display-encoded colours, of one tone band of an
// image (0 shadows, 1 midtones, 2 highlights; each pixel weighs by its band weight times its
// alpha). Reduced on the GPU to a few texels, read back without blocking, and waited for only
// when the values are asked for.
class ColorBandStatistics
{
public:
    ColorBandStatistics(PluginRenderAPI *api, cl_mem image, int width, int height, const std::array<float, 3> &thresholds,
                        int band, int colorSpace);
    ~ColorBandStatistics();
    ColorBandStatistics(const ColorBandStatistics &) = delete;
    ColorBandStatistics &operator=(const ColorBandStatistics &) = delete;

    void computeMean();
    // Y, U, V and a flag: 1 when the band holds pixels, 0 (with a zero mean) when it holds none.
    std::array<float, 4> mean();
    void computeCovariance();
    ChromaKeyMath::Mat3 covariance();

private:
    // Queues the per-row sums of kernel (its arguments from 5 on already set) into a
    // (blocks * group width) x height image, merges them into one row and starts reading that row
    // into values.
    void reduce(cl_kernel kernel, int blocks, std::vector<float> &values, cl_event &readEvent);
    void wait(cl_event &readEvent);

    PluginRenderAPI *m_api = nullptr;
    cl_mem m_image = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::array<float, 3> m_thresholds{};
    int m_band = 0;
    int m_colorSpace = 0;
    int m_groupWidth = 32;
    bool m_meanReady = false;
    std::array<float, 4> m_mean{};
    bool m_covarianceReady = false;
    ChromaKeyMath::Mat3 m_covariance{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<float> m_meanSums;
    cl_event m_meanRead = nullptr;
    std::vector<float> m_covarianceSums;
    cl_event m_covarianceRead = nullptr;
};
