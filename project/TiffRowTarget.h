#pragma once

#include "project/TiffReader.h"

#include <cstdint>
#include <functional>
#include <vector>

struct FIBITMAP;

namespace Project {

// Where the TIFF reader's decoded rows land, top row first: straight in the picture's bitmap, or, for a
// picture reduced as it is read (a preview), in a band of whole rows that is reduced into the picture's
// bitmap as each band is complete, so that the picture is never held at its full size. A reduction
// averages each block of factor x factor pixels channel by channel, as a box filter does; a palette
// picture's block takes its first pixel, since indices do not average.
class TiffRowTarget
{
public:
    // Makes a bitmap of the given rows, as wide as the picture and of its kind.
    using BandMaker = std::function<TiffReader::Picture(uint32_t rows)>;

    // Rows land in `picture` itself, which is `height` rows high.
    TiffRowTarget(FIBITMAP *picture, uint32_t height);
    // Rows of a picture `width` x `height` are reduced by `factor` into `picture`, which is as many times
    // smaller (rounded up); `palette` when its values are palette indices.
    TiffRowTarget(FIBITMAP *picture, uint32_t width, uint32_t height, uint32_t factor, bool palette,
                  BandMaker makeBand);
    ~TiffRowTarget();
    TiffRowTarget(const TiffRowTarget &) = delete;
    TiffRowTarget &operator=(const TiffRowTarget &) = delete;

    // The bytes a bitmap row of the given width and depth takes: whole bytes, padded to four as the image
    // library pads them.
    static uint64_t pitchOf(uint64_t width, int depth);
    // Clears the bytes that pad a row of the bitmap to its pitch, which no decode writes, as the image
    // library clears them.
    static void clearPadding(FIBITMAP *bitmap, unsigned char *row);

    // Bits per pixel of the rows.
    unsigned depth() const;
    // Rows come in bands of `rows`, each starting at a multiple of it.
    void beginBands(uint32_t rows);
    // The bitmap whose lines rows land in: as wide as the picture.
    FIBITMAP *rows() const;
    // The line row y lands in.
    unsigned char *line(uint32_t y) const;
    // Rows top .. top + count - 1 are complete.
    void bandDone(uint32_t top, uint32_t count);

private:
    enum class Component { UInt8, UInt16, Int16, UInt32, Int32, Float };

    void reduceRow(uint32_t y, const unsigned char *row);
    template <typename T>
    void accumulate(const unsigned char *row);
    template <typename T>
    void writeMeans(unsigned char *out, uint32_t rows);

    FIBITMAP *m_picture;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_factor = 1;
    bool m_palette = false;
    BandMaker m_makeBand;
    TiffReader::Picture m_band;
    uint32_t m_bandRows = 0;
    Component m_component = Component::UInt8;
    int m_channels = 1;
    // The sums of each channel of each block of the output row being gathered.
    std::vector<double> m_sums;
};

}
