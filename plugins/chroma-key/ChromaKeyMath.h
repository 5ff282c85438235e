#pragma once

#include <array>
#include <vector>

// Host-side arithmetic of the chroma key: the key parameters derived from the key colour, the
// histogram searches for an automatic key colour and band thresholds, and the 3 x 3 matrix algebra
// of the colour match. Single precision like the kernels, except the eigen-decomposition.
namespace ChromaKeyMath {

using Vec3 = std::array<float, 3>;
// Row by row.
using Mat3 = std::array<float, 9>;

// Hue, saturation and lightness in 0..1 with the kernels' rules.
Vec3 rgbToHsl(const Vec3 &rgb);
// One channel of an HSL colour; t is wrapped once into 0..1.
float hslHueToRgb(float p, float q, float t);
Vec3 hslToRgb(float hue, float saturation, float lightness);

// The primary hue a key hue shifts towards: red, green or blue.
float primaryHue(float hue);

// The raw matte value of colour x for a key of hue shiftedHue and saturation: the colour is
// turned so that the key hue becomes blue with its chroma scaled by 1 / saturation, and the matte
// is one minus the blue excess. 0 saturation yields 0 (no rotation is defined).
float keyMatteValue(float shiftedHue, float saturation, const Vec3 &x, float hueRange);

// Everything the matte kernels need of a key colour.
struct KeyParameters {
    // H' - 2/3: the rotation that brings the key hue to blue.
    float hueOffset = 0.0f;
    // The key's saturation divided by the sensitivity; 0 keys nothing.
    float saturation = 0.0f;
    float lightness = 0.0f;
    // The key's own matte value, below which everything is removed.
    float clip = 0.0f;
    float shiftedHue = 0.0f;
};

// key and white in display-encoded units; shift 0..1; sensitivity > 0.
KeyParameters keyParameters(const Vec3 &key, const Vec3 &white, float shift, float hueRange, float sensitivity);

// End entries the one-sided difference, the others the central difference.
std::vector<float> histogramSlope(const std::vector<float> &bins);
// The bin an automatic method (1 low, 2 mid, 3 high) takes from a saturation or lightness histogram.
int pickHistogramLevel(const std::vector<float> &bins, int method);

// The position in 0..1 at which the cumulative histogram reaches percentage of total; 1 when it
// never does.
float histogramPercentile(const std::vector<float> &bins, float total, float percentage);

// What the colour match reads of one image's luma and alpha histograms.
struct ToneStatistics {
    // The 5th, 50th and 95th percentile of the luma, in 0..1: the tone bands' centres.
    std::array<float, 3> thresholds{1.0f, 1.0f, 1.0f};
    // The alpha histogram's sum (every pixel counted once) and its fully opaque bin.
    float pixels = 0.0f;
    float opaque = 0.0f;
};

// From 256 bins of 4 channels, bin-major, luma in channel 0 and alpha in channel 3; fewer bins
// than that read as an empty histogram.
ToneStatistics toneStatistics(const std::vector<float> &bins);

// The match strength weakened in proportion where the backdrop is less covered than the foreground.
float coveredMatchStrength(float strength, const ToneStatistics &foreground, const ToneStatistics &backdrop);

// A band without pixels (flag 0 in its fourth entry) takes the larger of the lower bands' means,
// entry by entry.
void fillEmptyBandMeans(std::array<std::array<float, 4>, 3> &means);

Mat3 multiply(const Mat3 &a, const Mat3 &b);
// Eigenvectors in the columns of vectors, eigenvalues in values.
void eigenDecomposeSymmetric3(const std::array<double, 9> &matrix, std::array<double, 9> &vectors,
                              std::array<double, 3> &values);
// V diag(sign(l) sqrt|l|) V^T.
Mat3 symmetricMatrixSqrt(const Mat3 &m);
// The identity when the determinant's magnitude is at most 1e-5.
Mat3 invertMatrix3(const Mat3 &m);
// The linear map carrying a Gaussian of covariance source onto one of covariance target.
Mat3 colorTransferMatrix(const Mat3 &source, const Mat3 &target);

} // namespace ChromaKeyMath
