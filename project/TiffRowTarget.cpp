/*
 * Takes decoded rows either straight into the picture, when the factor is 1, or into a reusable
 * band whose rows are summed into m_sums and written out as block means. When reducing, beginBands
 * has to come before line, and bandDone after the band's lines are filled. Rows must arrive from
 * the top down, because m_sums holds the blocks of a single output row and is cleared once that
 * row is written. The sums carry over from one band to the next, so a block may span two bands.
 */
#include "project/TiffRowTarget.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace Project {

// The factor stays 1 here, so no band is made and line points into the picture.
TiffRowTarget::TiffRowTarget(FIBITMAP *picture, uint32_t height)
    : m_picture(picture)
    , m_width(FreeImage_GetWidth(picture))
    , m_height(height)
{
}

TiffRowTarget::TiffRowTarget(FIBITMAP *picture, uint32_t width, uint32_t height, uint32_t factor, bool palette,
                             BandMaker makeBand)
    : m_picture(picture)
    , m_width(width)
    , m_height(height)
    , m_factor(factor)
    , m_palette(palette)
    , m_makeBand(std::move(makeBand))
{
    const unsigned bits = FreeImage_GetBPP(picture);
    switch (FreeImage_GetImageType(picture)) {
    case FIT_UINT16: m_component = Component::UInt16; break;
    case FIT_INT16: m_component = Component::Int16; break;
    case FIT_UINT32: m_component = Component::UInt32; break;
    case FIT_INT32: m_component = Component::Int32; break;
    case FIT_FLOAT: m_component = Component::Float; break;
    case FIT_RGB16: m_component = Component::UInt16; m_channels = 3; break;
    case FIT_RGBA16: m_component = Component::UInt16; m_channels = 4; break;
    case FIT_RGBF: m_component = Component::Float; m_channels = 3; break;
    case FIT_RGBAF: m_component = Component::Float; m_channels = 4; break;
    // Other types are read as bytes, one channel for every 8 bits, so 24 bits give 3. The max
    // keeps a depth below 8 bits at one channel.
    default: m_channels = static_cast<int>(std::max(1u, bits / 8)); break;
    }
    // Sized by the reduced picture's width, not by m_width: one sum per channel of each output
    // pixel.
    m_sums.assign(size_t(FreeImage_GetWidth(picture)) * size_t(m_channels), 0.0);
}

TiffRowTarget::~TiffRowTarget()
{
    if (m_band.bitmap)
        FreeImage_Unload(m_band.bitmap);
}

uint64_t TiffRowTarget::pitchOf(uint64_t width, int depth)
{
    // Rounds bits up to bytes, then bytes up to a multiple of four: 5 pixels of 24 bits take 15
    // bytes, padded to 16.
    return ((width * uint64_t(depth) + 7) / 8 + 3) & ~uint64_t(3);
}

void TiffRowTarget::clearPadding(FIBITMAP *bitmap, unsigned char *row)
{
    const unsigned line = FreeImage_GetLine(bitmap);
    std::memset(row + line, 0, FreeImage_GetPitch(bitmap) - line);
}

unsigned TiffRowTarget::depth() const
{
    return FreeImage_GetBPP(m_picture);
}

void TiffRowTarget::beginBands(uint32_t rows)
{
    if (m_factor == 1 || rows == m_bandRows)
        return;
    if (m_band.bitmap)
        FreeImage_Unload(m_band.bitmap);
    // Forget the unloaded bitmap before m_makeBand runs: if that throws, the destructor must not
    // unload it again, and a zero m_bandRows keeps a later call from returning early without a
    // band.
    m_band = TiffReader::Picture();
    m_bandRows = 0;
    m_band = m_makeBand(rows);
    if (!m_band.bitmap)
        throw std::bad_alloc();
    m_bandRows = rows;
}

FIBITMAP *TiffRowTarget::rows() const
{
    return m_factor == 1 ? m_picture : m_band.bitmap;
}

unsigned char *TiffRowTarget::line(uint32_t y) const
{
    if (m_factor == 1)
        return FreeImage_GetScanLine(m_picture, static_cast<int>(m_height - 1 - y));
    return FreeImage_GetScanLine(m_band.bitmap, static_cast<int>(m_bandRows - 1 - y % m_bandRows));
}

void TiffRowTarget::bandDone(uint32_t top, uint32_t count)
{
    if (m_factor == 1)
        return;
    for (uint32_t y = top; y < top + count; ++y)
        reduceRow(y, line(y));
}

void TiffRowTarget::reduceRow(uint32_t y, const unsigned char *row)
{
    const auto outHeight = FreeImage_GetHeight(m_picture);
    unsigned char *out = FreeImage_GetScanLine(m_picture, static_cast<int>(outHeight - 1 - y / m_factor));
    if (m_palette) {
        // Only the first row of a block and every m_factor-th index in it are copied; m_sums plays
        // no part.
        if (y % m_factor == 0) {
            for (uint32_t x = 0, outX = 0; x < m_width; x += m_factor, ++outX)
                out[outX] = row[x];
            clearPadding(m_picture, out);
        }
        return;
    }
    switch (m_component) {
    case Component::UInt8: accumulate<uint8_t>(row); break;
    case Component::UInt16: accumulate<uint16_t>(row); break;
    case Component::Int16: accumulate<int16_t>(row); break;
    case Component::UInt32: accumulate<uint32_t>(row); break;
    case Component::Int32: accumulate<int32_t>(row); break;
    case Component::Float: accumulate<float>(row); break;
    }
    // An output row is ready at the last row of its block or of the picture: height 10 and factor
    // 4 write after rows 3, 7 and 9.
    if ((y + 1) % m_factor != 0 && y + 1 != m_height)
        return;
    // The last block may be short: for y = 9 and factor 4 this gives 2 rows.
    const uint32_t rows = y % m_factor + 1;
    switch (m_component) {
    case Component::UInt8: writeMeans<uint8_t>(out, rows); break;
    case Component::UInt16: writeMeans<uint16_t>(out, rows); break;
    case Component::Int16: writeMeans<int16_t>(out, rows); break;
    case Component::UInt32: writeMeans<uint32_t>(out, rows); break;
    case Component::Int32: writeMeans<int32_t>(out, rows); break;
    case Component::Float: writeMeans<float>(out, rows); break;
    }
    clearPadding(m_picture, out);
    std::fill(m_sums.begin(), m_sums.end(), 0.0);
}

template <typename T>
void TiffRowTarget::accumulate(const unsigned char *row)
{
    const size_t channels = size_t(m_channels);
    for (uint32_t x = 0; x < m_width; ++x) {
        double *sums = m_sums.data() + size_t(x / m_factor) * channels;
        for (size_t c = 0; c < channels; ++c) {
            T value;
            // Copying the bytes avoids reading a T through a pointer that may not be aligned for
            // it.
            std::memcpy(&value, row + (size_t(x) * channels + c) * sizeof(T), sizeof value);
            sums[c] += double(value);
        }
    }
}

template <typename T>
void TiffRowTarget::writeMeans(unsigned char *out, uint32_t rows)
{
    const size_t channels = size_t(m_channels);
    const uint32_t outWidth = FreeImage_GetWidth(m_picture);
    for (uint32_t outX = 0; outX < outWidth; ++outX) {
        // The right-hand block may be narrower: width 10 and factor 4 leave 2 columns at outX = 2.
        // The subtraction is unsigned, so the output may not be wider than the rounded-up
        // quotient.
        const uint32_t columns = std::min(m_factor, m_width - outX * m_factor);
        const double count = double(columns) * double(rows);
        for (size_t c = 0; c < channels; ++c) {
            const double mean = m_sums[size_t(outX) * channels + c] / count;
            T value;
            // Integer means are rounded, halves away from zero, and held to T's range before the
            // cast; float means keep their fraction.
            if constexpr (std::is_floating_point_v<T>)
                value = static_cast<T>(mean);
            else
                value = static_cast<T>(std::clamp<double>(std::round(mean), std::numeric_limits<T>::lowest(),
                                                          std::numeric_limits<T>::max()));
            std::memcpy(out + (size_t(outX) * channels + c) * sizeof(T), &value, sizeof value);
        }
    }
}

}
