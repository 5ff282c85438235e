/*
 * Works out, on the CPU, the numbers a colour key and a colour match depend on; each function uses
 * only its arguments, so no state passes between calls. For the key, keyParameters balances the
 * key colour, converts it with rgbToHsl, pulls its hue towards a primary and feeds the result
 * through keyMatteValue to get the clip level. For tones, the histogram functions pick a level
 * around a peak or turn percentiles into thresholds, which toneStatistics gathers and
 * coveredMatchStrength weighs. For colour, colorTransferMatrix combines the matrix helpers, which
 * rest on the eigen decomposition, into one 3 x 3 transfer.
 */
#include "ChromaKeyMath.h"

#include <algorithm>
#include <cmath>

namespace ChromaKeyMath {

Vec3 rgbToHsl(const Vec3 &c)
{
    const float maximum = std::max(c[0], std::max(c[1], c[2]));
    const float minimum = std::min(c[0], std::min(c[1], c[2]));
    const float l = (maximum + minimum) * 0.5f;
    const float delta = maximum - minimum;
    // Near-greys have no stable hue, and the divisions by delta below would magnify noise, so they
    // get zero hue and saturation.
    if (delta <= 0.001f)
        return {0.0f, 0.0f, l};
    float s = 0.0f;
    if (l < 0.5f) {
        if (maximum + minimum != 0.0f)
            s = delta / (maximum + minimum);
    } else if (2.0f - maximum - minimum != 0.0f) {
        s = delta / (2.0f - maximum - minimum);
    }
    const float dR = ((maximum - c[0]) / 6.0f + delta / 2.0f) / delta;
    const float dG = ((maximum - c[1]) / 6.0f + delta / 2.0f) / delta;
    const float dB = ((maximum - c[2]) / 6.0f + delta / 2.0f) / delta;
    float h = 0.0f;
    if (c[0] == maximum)
        h = dB - dG;
    else if (c[1] == maximum)
        h = 1.0f / 3.0f + dR - dB;
    else
        h = 2.0f / 3.0f + dG - dR;
    // Wraps the hue into one turn: (1, 0, 0.5) gives about -0.083 here and ends as 0.917.
    h -= std::floor(h);
    return {h, s, l};
}

// Wraps t by one turn at most, which is enough for hues from 0 to 1 because hslToRgb shifts them
// by only a third.
float hslHueToRgb(float p, float q, float t)
{
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    if (6.0f * t < 1.0f)
        return p + (q - p) * 6.0f * t;
    if (2.0f * t < 1.0f)
        return q;
    if (3.0f * t < 2.0f)
        return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
}

Vec3 hslToRgb(float hue, float saturation, float lightness)
{
    const float q = lightness < 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
    const float p = 2.0f * lightness - q;
    return {hslHueToRgb(p, q, hue + 1.0f / 3.0f), hslHueToRgb(p, q, hue), hslHueToRgb(p, q, hue - 1.0f / 3.0f)};
}

// Hues above 5/6 snap to 1 rather than 0, both being red, so that a blend moves the short way:
// 0.95 blended halfway gives 0.975, where a target of 0 would give 0.475, a cyan.
float primaryHue(float hue)
{
    if (hue > 0.8333333f)
        return 1.0f;
    if (hue < 1.0f / 6.0f)
        return 0.0f;
    if (hue < 0.5f)
        return 1.0f / 3.0f;
    return 2.0f / 3.0f;
}

// Rotates x so that the key hue lands on blue, scales its chroma by 1 / saturation, then measures
// how far blue exceeds a mix of red and green. A hueRange of 0 compares with the larger of the
// two, 1 with the smaller. Pure blue with hue 2/3 and saturation 1 gives 1 - (1 - 0) = 0, while a
// grey stays near 1 because its three channels remain almost equal.
float keyMatteValue(float shiftedHue, float saturation, const Vec3 &x, float hueRange)
{
    // Written as a negation so that NaN leaves here too, along with the zero that the reciprocal
    // cannot take.
    if (!(saturation > 0.0f))
        return 0.0f;
    const float f = 1.0f / saturation;
    const float angle = 2.0f * 3.14159265f * (shiftedHue - 2.0f / 3.0f);
    const float u = f * std::cos(angle);
    const float v = f * std::sin(angle);
    const float r = (0.299f + 0.701f * u + 0.168f * v) * x[0] + (0.587f - 0.587f * u + 0.330f * v) * x[1]
                    + (0.114f - 0.114f * u - 0.497f * v) * x[2];
    const float g = (0.299f - 0.299f * u - 0.328f * v) * x[0] + (0.587f + 0.413f * u + 0.035f * v) * x[1]
                    + (0.114f - 0.114f * u + 0.292f * v) * x[2];
    const float b = (0.299f - 0.3f * u + 1.25f * v) * x[0] + (0.587f - 0.588f * u - 1.05f * v) * x[1]
                    + (0.114f + 0.886f * u - 0.203f * v) * x[2];
    const float high = std::max(r, g);
    const float low = std::min(r, g);
    return 1.0f - (b - (high * (1.0f - hueRange) + low * hueRange));
}

// The components of white and the sensitivity are divisors and must be nonzero.
KeyParameters keyParameters(const Vec3 &key, const Vec3 &white, float shift, float hueRange, float sensitivity)
{
    Vec3 balanced = {key[0] / white[0], key[1] / white[1], key[2] / white[2]};
    const float balancedLuminance = 0.33f * balanced[0] + 0.56f * balanced[1] + 0.11f * balanced[2];
    // Dividing by white also changes brightness, so the key's own weighted luminance is restored.
    // A black key has none to restore, and the test avoids 0 / 0.
    if (balancedLuminance != 0.0f) {
        const float factor = (0.33f * key[0] + 0.56f * key[1] + 0.11f * key[2]) / balancedLuminance;
        for (float &component : balanced)
            component *= factor;
    }
    const Vec3 hsl = rgbToHsl(balanced);
    KeyParameters parameters;
    parameters.shiftedHue = (1.0f - shift) * hsl[0] + shift * primaryHue(hsl[0]);
    parameters.hueOffset = parameters.shiftedHue - 2.0f / 3.0f;
    parameters.lightness = hsl[2];
    // The clip is the key colour's own matte value, taken with its unscaled saturation so that
    // sensitivity does not move it.
    parameters.clip = keyMatteValue(parameters.shiftedHue, hsl[1], balanced, hueRange);
    // A sensitivity of 2 halves this saturation, which doubles the chroma gain in keyMatteValue
    // when it is passed there.
    parameters.saturation = hsl[1] / sensitivity;
    return parameters;
}

std::vector<float> histogramSlope(const std::vector<float> &bins)
{
    const size_t n = bins.size();
    std::vector<float> slope(n, 0.0f);
    // With fewer than two bins there is no neighbour to subtract, and n - 2 would wrap around.
    if (n < 2)
        return slope;
    slope[0] = bins[1] - bins[0];
    slope[n - 1] = bins[n - 1] - bins[n - 2];
    for (size_t i = 1; i + 1 < n; ++i)
        slope[i] = (bins[i + 1] - bins[i - 1]) * 0.5f;
    return slope;
}

// Walks down from the peak towards bin 0 and returns the lowest bin met before the flank flattens;
// method 3 returns the peak itself. For bins 1, 1, 2, 6, 10 the steepest slope is 4: method 2
// stops at bin 1, whose slope 0.5 is under half of that, and returns 2, while method 1 goes on to
// bin 0 and returns 1.
int pickHistogramLevel(const std::vector<float> &bins, int method)
{
    if (bins.size() < 2)
        return 0;
    const std::vector<float> slope = histogramSlope(bins);
    const int peak = int(std::max_element(bins.begin(), bins.end()) - bins.begin());
    if (method == 3)
        return peak;
    const float f = method == 2 ? 0.5f : 0.0f;
    const float a = bins[size_t(peak)];
    float m = slope[size_t(peak)];
    int best = peak;
    for (int i = peak; i >= 0; --i) {
        // The level must also be under 75% of the peak, so that the flat top does not end the
        // walk. Until a rising slope has been seen, m is not positive and nothing stops it.
        if (m > 0.0f && slope[size_t(i)] <= f * m && bins[size_t(i)] < 0.75f * a)
            break;
        m = std::max(m, slope[size_t(i)]);
        // The strict comparison keeps the bin nearest the peak among equals.
        if (bins[size_t(i)] < bins[size_t(best)])
            best = i;
    }
    return best;
}

// Expects total to be the sum of bins. The result is a bin position divided by n - 1, interpolated
// inside the bin where the running sum reaches the percentage: bins 2, 2 at 50% end at the upper
// edge of bin 0, position 0.5, giving 0.5.
float histogramPercentile(const std::vector<float> &bins, float total, float percentage)
{
    const size_t n = bins.size();
    if (n < 2 || !(total > 0.0f))
        return 1.0f;
    const double wanted = double(percentage) * 0.01;
    float cumulative = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float previousSum = cumulative;
        cumulative += bins[i];
        if (wanted <= double(cumulative) / double(total)) {
            const double previous = i == 0 ? 0.0 : double(previousSum) / double(total);
            double r = double(cumulative) / double(total) - previous;
            // Reached when 0% is asked for and the first bin is empty; the substitute avoids 0 / 0
            // and yields position 0.
            if (r == 0.0)
                r = 1.0;
            const double h = (wanted - previous) / r;
            const double position = h * (double(i) + 0.5) + (1.0 - h) * (i == 0 ? 0.0 : double(i) - 0.5);
            return float(position / double(n - 1));
        }
    }
    return 1.0f;
}

// Bins are interleaved in fours: the first channel supplies the thresholds, the fourth the pixel
// count, and its last bin the opaque count. Shorter input returns the default statistics.
ToneStatistics toneStatistics(const std::vector<float> &bins)
{
    ToneStatistics statistics;
    if (bins.size() < 256 * 4)
        return statistics;
    std::vector<float> luma(256);
    float lumaTotal = 0.0f;
    for (size_t bin = 0; bin < 256; ++bin) {
        luma[bin] = bins[bin * 4];
        lumaTotal += luma[bin];
        statistics.pixels += bins[bin * 4 + 3];
    }
    statistics.opaque = bins[255 * 4 + 3];
    const float percentages[3] = {5.0f, 50.0f, 95.0f};
    for (size_t i = 0; i < 3; ++i)
        statistics.thresholds[i] = histogramPercentile(luma, lumaTotal, percentages[i]);
    return statistics;
}

float coveredMatchStrength(float strength, const ToneStatistics &foreground, const ToneStatistics &backdrop)
{
    if (!(foreground.opaque > 0.0f) || !(backdrop.pixels > 0.0f))
        return strength;
    // Ratio of the two opaque shares, so layers of different pixel counts compare fairly. With 50
    // of 100 opaque in front and 25 of 100 behind it is 0.5, and a strength of 0.8 drops to 0.4; a
    // ratio of 1 or more never raises the strength.
    const float coverage = (backdrop.opaque / foreground.opaque) * (foreground.pixels / backdrop.pixels);
    return coverage < 1.0f ? strength * coverage : strength;
}

// Raises each component to at least that of the band below, so a nonempty band can change too.
// Going upwards lets band 0 reach band 2: 0.2, 0, 0.1 becomes 0.2, 0.2, 0.2.
void fillEmptyBandMeans(std::array<std::array<float, 4>, 3> &means)
{
    for (size_t band = 1; band < 3; ++band) {
        for (size_t c = 0; c < 4; ++c)
            means[band][c] = std::max(means[band - 1][c], means[band][c]);
    }
}

Mat3 multiply(const Mat3 &a, const Mat3 &b)
{
    Mat3 result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += a[size_t(row * 3 + k)] * b[size_t(k * 3 + column)];
            result[size_t(row * 3 + column)] = sum;
        }
    }
    return result;
}

// Column k of vectors belongs to values[k], and the values come out unsorted.
void eigenDecomposeSymmetric3(const std::array<double, 9> &matrix, std::array<double, 9> &vectors,
                              std::array<double, 3> &values)
{
    // Cyclic Jacobi rotations: for a 3 x 3 symmetric matrix a handful of sweeps reach full double
    // precision, and the result is orthonormal even for repeated eigenvalues.
    std::array<double, 9> a = matrix;
    vectors = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    const auto at = [](std::array<double, 9> &m, int row, int column) -> double & { return m[size_t(row * 3 + column)]; };
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double offDiagonal = std::abs(at(a, 0, 1)) + std::abs(at(a, 0, 2)) + std::abs(at(a, 1, 2));
        const double diagonal = std::abs(at(a, 0, 0)) + std::abs(at(a, 1, 1)) + std::abs(at(a, 2, 2));
        if (offDiagonal <= 2.220446049250313e-16 * diagonal || offDiagonal == 0.0)
            break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                const double apq = at(a, p, q);
                if (apq == 0.0)
                    continue;
                const double theta = (at(a, q, q) - at(a, p, p)) / (2.0 * apq);
                // Takes the smaller of the two rotations that clear this entry, at most 45
                // degrees. With both diagonals 2 and apq 1, theta is 0 and t is 1, and the
                // diagonals become 1 and 3.
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = at(a, k, p);
                    const double akq = at(a, k, q);
                    at(a, k, p) = c * akp - s * akq;
                    at(a, k, q) = s * akp + c * akq;
                }
                // The rows must be rotated after the columns, reading the values just written;
                // both halves together keep the matrix symmetric and its eigenvalues unchanged.
                for (int k = 0; k < 3; ++k) {
                    const double apk = at(a, p, k);
                    const double aqk = at(a, q, k);
                    at(a, p, k) = c * apk - s * aqk;
                    at(a, q, k) = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = at(vectors, k, p);
                    const double vkq = at(vectors, k, q);
                    at(vectors, k, p) = c * vkp - s * vkq;
                    at(vectors, k, q) = s * vkp + c * vkq;
                }
            }
        }
    }
    values = {at(a, 0, 0), at(a, 1, 1), at(a, 2, 2)};
}

Mat3 symmetricMatrixSqrt(const Mat3 &m)
{
    std::array<double, 9> input{};
    for (size_t i = 0; i < 9; ++i)
        input[i] = double(m[i]);
    std::array<double, 9> vectors{};
    std::array<double, 3> values{};
    eigenDecomposeSymmetric3(input, vectors, values);
    Mat3 result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                // Rounding can push an eigenvalue just below zero; the signed root turns -0.0001
                // into -0.01 instead of NaN.
                const double root = (values[size_t(k)] < 0.0 ? -1.0 : 1.0) * std::sqrt(std::abs(values[size_t(k)]));
                sum += vectors[size_t(row * 3 + k)] * root * vectors[size_t(column * 3 + k)];
            }
            result[size_t(row * 3 + column)] = float(sum);
        }
    }
    return result;
}

Mat3 invertMatrix3(const Mat3 &m)
{
    const float a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const float determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A nearly singular or NaN determinant yields the identity, which keeps huge factors out of
    // the products built on the inverse.
    if (!(std::abs(determinant) > 1e-5f))
        return {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const float inverse = 1.0f / determinant;
    return {(e * i - f * h) * inverse, (c * h - b * i) * inverse, (b * f - c * e) * inverse,
            (f * g - d * i) * inverse, (a * i - c * g) * inverse, (c * d - a * f) * inverse,
            (d * h - e * g) * inverse, (b * g - a * h) * inverse, (a * e - b * d) * inverse};
}

// For symmetric, well-conditioned inputs without negative eigenvalues, the result T is symmetric
// and satisfies T * source * T = target. With source 4I and target 9I, root is 2I, middle is 6I
// and T is 1.5I, and 1.5 * 4 * 1.5 = 9.
Mat3 colorTransferMatrix(const Mat3 &source, const Mat3 &target)
{
    const Mat3 root = symmetricMatrixSqrt(source);
    const Mat3 rootInverse = invertMatrix3(root);
    // Multiplying by root on both sides keeps the product symmetric, as symmetricMatrixSqrt
    // requires; target * source alone generally is not.
    const Mat3 middle = symmetricMatrixSqrt(multiply(multiply(root, target), root));
    return multiply(multiply(rootInverse, middle), rootInverse);
}

} // namespace ChromaKeyMath
