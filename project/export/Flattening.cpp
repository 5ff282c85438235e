#include "project/export/Flattening.h"

#include "plugins/framework/include/SrgbTransfer.h"
#include "project/ColorManagement.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QRgba64>

#include <FreeImage.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

namespace Project {
namespace Export {

namespace {

const int flatteningSteps = 4096;

// Lays a picture over white as the compositor lays a Normal layer over an opaque background: both
// colours taken to sRGB primaries, clipped to 0..1 and sRGB-encoded, mixed there by the picture's
// coverage, and the mix decoded back into the working space. The transfer curves are tables read
// with linear interpolation, the encoding over the square root of the value as the compositor's.
class Flattener
{
public:
    static std::shared_ptr<const Flattener> forSpace(int working, int intent)
    {
        static QMutex mutex;
        static QHash<QPair<int, int>, std::shared_ptr<const Flattener>> flatteners;
        const QPair<int, int> key(
            working == ColorManagement::PROPHOTO ? ColorManagement::PROPHOTO : ColorManagement::SRGB, intent);
        QMutexLocker lock(&mutex);
        auto it = flatteners.find(key);
        if (it == flatteners.end())
            it = flatteners.insert(key, std::make_shared<const Flattener>(key.first, key.second));
        return it.value();
    }

    Flattener(int working, int intent)
        : m_encode(flatteningSteps + 1),
          m_decode(flatteningSteps + 1)
    {
        for (int i = 0; i <= flatteningSteps; ++i) {
            const double u = double(i) / flatteningSteps;
            m_encode[size_t(i)] = float(SrgbTransfer::encode(u * u));
            m_decode[size_t(i)] = float(SrgbTransfer::decode(u));
        }
        m_wide = working == ColorManagement::PROPHOTO;
        if (m_wide) {
            primaries(working, ColorManagement::SRGB, intent, m_toSrgb);
            primaries(ColorManagement::SRGB, working, intent, m_fromSrgb);
        } else {
            m_levels.resize(65536);
            for (int level = 0; level < 65536; ++level)
                m_levels[size_t(level)] = curve(m_encode, std::sqrt(float(level) / 65535.0f));
        }
        // White as the canvas settings turn a white background into the working space.
        const QRgba64 white = ColorManagement::convertColor(QColor(Qt::white), working, intent).rgba64();
        float background[3] = {white.red() / 65535.0f, white.green() / 65535.0f, white.blue() / 65535.0f};
        encode(background);
        std::copy(background, background + 3, m_white);
    }

    // One pixel of linear working-space values with straight alpha, in place; alpha becomes 1.
    void flatten(float (&rgb)[3], float alpha) const
    {
        encode(rgb);
        mixAndDecode(rgb, alpha);
    }

    // The same for a pixel of 16-bit levels, into rgb; in the sRGB working space their encoded values
    // are read from a table of every level.
    void flattenLevels(const WORD (&levels)[3], float alpha, float (&rgb)[3]) const
    {
        if (m_wide) {
            for (int c = 0; c < 3; ++c)
                rgb[c] = levels[c] * (1.0f / 65535.0f);
            flatten(rgb, alpha);
            return;
        }
        for (int c = 0; c < 3; ++c)
            rgb[c] = m_levels[levels[c]];
        mixAndDecode(rgb, alpha);
    }

private:
    void mixAndDecode(float (&rgb)[3], float alpha) const
    {
        const float a = std::min(std::max(alpha, 0.0f), 1.0f);
        for (int c = 0; c < 3; ++c)
            rgb[c] = a * rgb[c] + (1.0f - a) * m_white[c];
        for (float &value : rgb)
            value = curve(m_decode, clipped(value));
        if (m_wide)
            apply(m_fromSrgb, rgb);
    }

    // The matrix between two linear spaces made of primaries, from Little CMS.
    static void primaries(int from, int to, int intent, float (&matrix)[9])
    {
        cmsHTRANSFORM transform =
            cmsCreateTransform(ColorManagement::workingProfile(from), TYPE_RGB_FLT, ColorManagement::workingProfile(to),
                               TYPE_RGB_FLT, ColorManagement::littleCmsIntent(intent), cmsFLAGS_NOCACHE);
        for (int column = 0; column < 3; ++column) {
            float unit[3] = {0.0f, 0.0f, 0.0f};
            unit[column] = 1.0f;
            float image[3] = {0.0f, 0.0f, 0.0f};
            if (transform)
                cmsDoTransform(transform, unit, image, 1);
            for (int row = 0; row < 3; ++row)
                matrix[row * 3 + column] = image[row];
        }
        if (transform)
            cmsDeleteTransform(transform);
    }

    static void apply(const float (&matrix)[9], float (&rgb)[3])
    {
        const float r = rgb[0];
        const float g = rgb[1];
        const float b = rgb[2];
        for (int row = 0; row < 3; ++row)
            rgb[row] = matrix[row * 3] * r + matrix[row * 3 + 1] * g + matrix[row * 3 + 2] * b;
    }

    // NaN reads as 0, as on the device.
    static float clipped(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

    static float curve(const std::vector<float> &table, float position)
    {
        const float scaled = position * float(flatteningSteps);
        const int index = std::min(int(scaled), flatteningSteps - 1);
        const float fraction = scaled - float(index);
        return table[size_t(index)] + (table[size_t(index) + 1] - table[size_t(index)]) * fraction;
    }

    void encode(float (&rgb)[3]) const
    {
        if (m_wide)
            apply(m_toSrgb, rgb);
        for (float &value : rgb)
            value = curve(m_encode, std::sqrt(clipped(value)));
    }

    std::vector<float> m_encode;
    std::vector<float> m_decode;
    // The encoded value of every 16-bit level, in the sRGB working space.
    std::vector<float> m_levels;
    bool m_wide = false;
    float m_toSrgb[9] = {};
    float m_fromSrgb[9] = {};
    float m_white[3] = {};
};

// Pixels of whole levels, Full being opaque, in the channel order given (red, green, blue, alpha). An
// opaque pixel is left as it is, to the bit.
template <typename Level, unsigned Full>
void flatteningLevels(FIBITMAP *bitmap, const Flattener &flattener, const int (&order)[4])
{
    const float scale = 1.0f / float(Full);
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        auto *pixel = reinterpret_cast<Level *>(FreeImage_GetScanLine(bitmap, int(y)));
        for (unsigned x = 0; x < width; ++x, pixel += 4) {
            if (pixel[order[3]] == Full)
                continue;
            float rgb[3];
            if (std::is_same<Level, WORD>::value) {
                const WORD levels[3] = {WORD(pixel[order[0]]), WORD(pixel[order[1]]), WORD(pixel[order[2]])};
                flattener.flattenLevels(levels, float(pixel[order[3]]) * scale, rgb);
            } else {
                rgb[0] = float(pixel[order[0]]) * scale;
                rgb[1] = float(pixel[order[1]]) * scale;
                rgb[2] = float(pixel[order[2]]) * scale;
                flattener.flatten(rgb, float(pixel[order[3]]) * scale);
            }
            // The mix lies within 0..1: rounded to the nearest level.
            for (int c = 0; c < 3; ++c)
                pixel[order[c]] = Level(std::min(std::max(rgb[c], 0.0f), 1.0f) * float(Full) + 0.5f);
            pixel[order[3]] = Level(Full);
        }
    }
}

void flatteningFloats(FIBITMAP *bitmap, const Flattener &flattener)
{
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        auto *pixel = reinterpret_cast<FIRGBAF *>(FreeImage_GetScanLine(bitmap, int(y)));
        for (unsigned x = 0; x < width; ++x, ++pixel) {
            if (pixel->alpha >= 1.0f)
                continue;
            float rgb[3] = {pixel->red, pixel->green, pixel->blue};
            flattener.flatten(rgb, pixel->alpha);
            pixel->red = rgb[0];
            pixel->green = rgb[1];
            pixel->blue = rgb[2];
            pixel->alpha = 1.0f;
        }
    }
}

} // namespace

bool flattenOverWhite(FIBITMAP *bitmap, int workingProfile, int renderingIntent)
{
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return false;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const unsigned bitsPerPixel = FreeImage_GetBPP(bitmap);
    const bool rgba16 = type == FIT_RGBA16 && bitsPerPixel == 64;
    const bool rgbaFloat = type == FIT_RGBAF && bitsPerPixel == 128;
    const bool rgba8 = type == FIT_BITMAP && bitsPerPixel == 32;
    if (!rgba16 && !rgbaFloat && !rgba8) {
        // Pixels without alpha are opaque already.
        return type == FIT_RGB16 || type == FIT_RGBF || (type == FIT_BITMAP && bitsPerPixel == 24);
    }
    const std::shared_ptr<const Flattener> flattener = Flattener::forSpace(workingProfile, renderingIntent);
    if (rgba16)
        flatteningLevels<WORD, 65535>(bitmap, *flattener, {0, 1, 2, 3});
    else if (rgbaFloat)
        flatteningFloats(bitmap, *flattener);
    else
        flatteningLevels<BYTE, 255>(bitmap, *flattener, {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA});
    return true;
}

} // namespace Export
} // namespace Project
