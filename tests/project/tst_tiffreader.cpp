#include "project/AssetException.h"
#include "project/TiffReader.h"
#include "tests/support/ExiftoolReading.h"
#include "tests/support/ProcessCounters.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <malloc.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// How a test picture is stored. Its samples follow one pattern, so every pixel's value is known.
struct TiffKind
{
    uint16_t samples = 3;
    uint16_t bits = 8;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_RGB;
    std::vector<uint16_t> extras; // ExtraSamples, one type per sample after the colour samples
    bool planar = false;
    bool tiled = false;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t predictor = PREDICTOR_NONE;
    uint32_t rowsPerStrip = 5;
    uint32_t tileSide = 16;

    int colourSamples() const { return samples - int(extras.size()); }
    bool alpha() const { return !extras.empty() && extras[0] != EXTRASAMPLE_UNSPECIFIED; }
    bool associated() const { return !extras.empty() && extras[0] == EXTRASAMPLE_ASSOCALPHA; }
    bool floating() const { return format == SAMPLEFORMAT_IEEEFP; }
    bool lossy() const { return compression == COMPRESSION_JPEG; }
    double top() const { return std::ldexp(1.0, bits) - 1.0; }
};

TiffKind tiffKind(uint16_t samples, uint16_t bits, uint16_t photometric, uint16_t format = SAMPLEFORMAT_UINT,
                  std::vector<uint16_t> extras = {})
{
    TiffKind kind;
    kind.samples = samples;
    kind.bits = bits;
    kind.photometric = photometric;
    kind.format = format;
    kind.extras = std::move(extras);
    return kind;
}

// A decoded picture, unloaded as it goes.
class Bitmap
{
public:
    Bitmap() = default;
    explicit Bitmap(Project::TiffReader::Picture picture)
        : m_picture(std::move(picture))
    {
    }
    ~Bitmap() { reset(Project::TiffReader::Picture()); }
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;

    FIBITMAP *get() const { return m_picture.bitmap; }
    explicit operator bool() const { return m_picture.bitmap != nullptr; }
    void reset(Project::TiffReader::Picture picture)
    {
        if (m_picture.bitmap)
            FreeImage_Unload(m_picture.bitmap);
        m_picture = std::move(picture);
    }

private:
    Project::TiffReader::Picture m_picture;
};

const int pictureWidth = 37;
const int pictureHeight = 23;

// Sample s of pixel (x, y) as meant, before it is stored: 0..1, floats spread to -0.25..1.75 so that
// values outside the unit range survive too. JPEG gets colour constant over its 16-pixel blocks.
double intended(const TiffKind &kind, int x, int y, int s)
{
    const bool alphaSample = kind.alpha() && s == kind.colourSamples();
    double level = kind.lossy() ? 0.1 + 0.8 * ((x / 16 * 3 + y / 16 * 5 + s * 2) % 7) / 6.0
                                : ((x * 7 + y * 13 + s * 29) % 97) / 96.0;
    if (kind.floating() && !alphaSample)
        level = level * 2.0 - 0.25;
    return level;
}

uint16_t halfOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = int((bits >> 23) & 0xffu) - 127 + 15;
    const uint32_t mantissa = bits & 0x7fffffu;
    if (exponent <= 0)
        return uint16_t(sign); // the pattern has no values this small but zero
    // Rounded to nearest; a carry out of the mantissa goes on into the exponent.
    return uint16_t(sign | ((uint32_t(exponent) << 10) + ((mantissa + 0x1000u) >> 13)));
}

// The stored value of sample s at (x, y): what a writer puts in the file (colour multiplied by alpha
// where alpha is associated), quantised for integer samples.
double stored(const TiffKind &kind, int x, int y, int s)
{
    double value = intended(kind, x, y, s);
    if (kind.associated() && s < kind.colourSamples())
        value *= intended(kind, x, y, kind.colourSamples());
    return kind.floating() ? value : std::round(value * kind.top());
}

void putSample(const TiffKind &kind, unsigned char *row, size_t index, double value)
{
    if (kind.floating() && kind.bits == 64) {
        std::memcpy(row + index * 8, &value, 8);
    } else if (kind.floating() && kind.bits == 32) {
        const float real = float(value);
        std::memcpy(row + index * 4, &real, 4);
    } else if (kind.floating()) {
        const uint16_t half = halfOf(float(value));
        std::memcpy(row + index * 2, &half, 2);
    } else if (kind.bits == 16) {
        const uint16_t wide = uint16_t(value);
        std::memcpy(row + index * 2, &wide, 2);
    } else if (kind.bits == 8) {
        row[index] = static_cast<unsigned char>(value);
    } else {
        const size_t bit = index * kind.bits;
        row[bit / 8] = static_cast<unsigned char>(row[bit / 8] | (int(value) << (8 - kind.bits - int(bit % 8))));
    }
}

// A palette picture's colour map, 16-bit entries as the format asks.
uint16_t mapEntry(int channel, int index)
{
    const int levels[3] = {index * 37 % 256, index * 91 % 256, 255 - index % 256};
    return uint16_t(levels[channel] * 257);
}

void setDirectory(TIFF *tiff, const TiffKind &kind, int width, int height)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, kind.format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, kind.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, kind.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, kind.compression);
    if (kind.predictor != PREDICTOR_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, kind.predictor);
    if (kind.compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (!kind.extras.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(kind.extras.size()), kind.extras.data());
    if (kind.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (kind.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map[3];
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < (1 << kind.bits); ++i)
                map[c].push_back(mapEntry(c, i));
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
}

// Writes one directory's pixels: strips of 5 rows (16 for JPEG) or tiles of 16, or as the kind says, so
// the last strip and the tiles at the right and bottom edges are partial. The stored values are the
// pattern's unless given: value(x, y, s) in the sample's own steps.
bool writePixels(TIFF *tiff, const TiffKind &kind, int width, int height,
                 const std::function<double(int, int, int)> &value = {})
{
    const int planes = kind.planar ? kind.samples : 1;
    const int perPixel = kind.planar ? 1 : kind.samples;
    const auto fill = [&](std::vector<unsigned char> &buffer, size_t rowBytes, int left, int top, int columns,
                          int rows, int plane) {
        std::fill(buffer.begin(), buffer.end(), 0);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                for (int k = 0; k < perPixel; ++k) {
                    // Tiles beyond the picture's edge repeat its edge, as writers pad them.
                    const int x = std::min(left + c, width - 1), y = std::min(top + r, height - 1);
                    const int s = kind.planar ? plane : k;
                    putSample(kind, buffer.data() + size_t(r) * rowBytes, size_t(c) * perPixel + k,
                              value ? value(x, y, s) : stored(kind, x, y, s));
                }
            }
        }
    };
    if (kind.tiled) {
        const int side = int(kind.tileSide);
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
        std::vector<unsigned char> tile(size_t(TIFFTileSize(tiff)));
        for (int p = 0; p < planes; ++p) {
            for (int top = 0; top < height; top += side) {
                for (int left = 0; left < width; left += side) {
                    fill(tile, size_t(TIFFTileRowSize(tiff)), left, top, side, side, p);
                    if (TIFFWriteTile(tiff, tile.data(), uint32_t(left), uint32_t(top), 0, uint16_t(p)) < 0)
                        return false;
                }
            }
        }
    } else {
        // JPEG strips hold whole blocks of 16 rows.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kind.lossy() && kind.rowsPerStrip % 16 != 0 ? 16u : kind.rowsPerStrip);
        std::vector<unsigned char> line(size_t(TIFFScanlineSize(tiff)));
        for (int p = 0; p < planes; ++p) {
            for (int y = 0; y < height; ++y) {
                fill(line, line.size(), 0, y, width, 1, p);
                if (TIFFWriteScanline(tiff, line.data(), uint32_t(y), uint16_t(p)) != 1)
                    return false;
            }
        }
    }
    return true;
}

// Writes a picture of the given kind, by default the test picture's size, of the pattern's values unless
// given (see writePixels).
bool writeTiff(const QString &path, const TiffKind &kind, const QSize &size = QSize(pictureWidth, pictureHeight),
               const std::function<double(int, int, int)> &value = {})
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    setDirectory(tiff, kind, size.width(), size.height());
    const bool written = writePixels(tiff, kind, size.width(), size.height(), value) && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return written;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeContents(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

uint32_t littleEndian(const QByteArray &bytes, int at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Sets the value of a one-value SHORT or LONG entry of the first directory of a little-endian file; the
// entry becomes a LONG.
bool patchEntry(QByteArray &bytes, uint16_t tag, uint32_t value)
{
    const int directory = int(littleEndian(bytes, 4, 4));
    const int entries = int(littleEndian(bytes, directory, 2));
    for (int i = 0; i < entries; ++i) {
        const int entry = directory + 2 + 12 * i;
        const uint32_t type = littleEndian(bytes, entry + 2, 2);
        if (littleEndian(bytes, entry, 2) != tag || littleEndian(bytes, entry + 4, 4) != 1
            || (type != TIFF_SHORT && type != TIFF_LONG))
            continue;
        bytes[entry + 2] = static_cast<char>(TIFF_LONG);
        bytes[entry + 3] = 0;
        for (int b = 0; b < 4; ++b)
            bytes[entry + 8 + b] = static_cast<char>(value >> (8 * b));
        return true;
    }
    return false;
}

// The values of a SHORT or LONG entry of the first directory of a little-endian file, wherever they lie;
// empty when there is no such entry.
std::vector<uint32_t> arrayEntry(const QByteArray &bytes, uint16_t tag, int *at = nullptr)
{
    const int directory = int(littleEndian(bytes, 4, 4));
    const int entries = int(littleEndian(bytes, directory, 2));
    for (int i = 0; i < entries; ++i) {
        const int entry = directory + 2 + 12 * i;
        const uint32_t type = littleEndian(bytes, entry + 2, 2);
        if (littleEndian(bytes, entry, 2) != tag || (type != TIFF_SHORT && type != TIFF_LONG))
            continue;
        const int size = type == TIFF_SHORT ? 2 : 4;
        const int count = int(littleEndian(bytes, entry + 4, 4));
        const int values = count * size <= 4 ? entry + 8 : int(littleEndian(bytes, entry + 8, 4));
        std::vector<uint32_t> read;
        for (int k = 0; k < count; ++k)
            read.push_back(littleEndian(bytes, values + k * size, size));
        if (at)
            *at = entry;
        return read;
    }
    return {};
}

// Rewrites the values of a SHORT or LONG entry of the first directory of a little-endian file in place;
// false when the entry is missing, holds another number of values, or a value does not fit its type.
bool patchArray(QByteArray &bytes, uint16_t tag, const std::vector<uint32_t> &values)
{
    int entry = 0;
    if (arrayEntry(bytes, tag, &entry).size() != values.size() || values.empty())
        return false;
    const int size = littleEndian(bytes, entry + 2, 2) == TIFF_SHORT ? 2 : 4;
    const int at = int(values.size()) * size <= 4 ? entry + 8 : int(littleEndian(bytes, entry + 8, 4));
    for (size_t k = 0; k < values.size(); ++k) {
        if (size == 2 && values[k] > 0xffffu)
            return false;
        for (int b = 0; b < size; ++b)
            bytes[at + int(k) * size + b] = static_cast<char>(values[k] >> (8 * b));
    }
    return true;
}

int channelsOf(FIBITMAP *bitmap)
{
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP: return FreeImage_GetBPP(bitmap) <= 8 ? 1 : int(FreeImage_GetBPP(bitmap)) / 8;
    case FIT_RGB16: case FIT_RGBF: return 3;
    case FIT_RGBA16: case FIT_RGBAF: return 4;
    default: return 1;
    }
}

// Channel c of the decoded pixel (x, y), upright: integers scaled to 0..1, floats as they are, and the
// palette index of a picture with a palette.
double decodedValue(FIBITMAP *bitmap, int x, int y, int c)
{
    const BYTE *line = FreeImage_GetScanLine(bitmap, int(FreeImage_GetHeight(bitmap)) - 1 - y);
    const unsigned depth = FreeImage_GetBPP(bitmap);
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP: {
        if (depth <= 8) {
            const unsigned bit = unsigned(x) * depth;
            return (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1u);
        }
        const int order[4] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA};
        const int byte = FreeImage_GetColorType(bitmap) == FIC_CMYK ? c : order[c];
        return line[size_t(x) * depth / 8 + size_t(byte)] / 255.0;
    }
    case FIT_UINT16: case FIT_RGB16: case FIT_RGBA16:
        return reinterpret_cast<const uint16_t *>(line)[size_t(x) * size_t(channelsOf(bitmap)) + size_t(c)] / 65535.0;
    default:
        return reinterpret_cast<const float *>(line)[size_t(x) * size_t(channelsOf(bitmap)) + size_t(c)];
    }
}

// What channel c of pixel (x, y) must decode to, and how far off it may be.
struct Expectation
{
    double value = 0.0;
    double tolerance = 0.0;
    bool checked = true;
};

Expectation expectation(const TiffKind &kind, bool inks, int x, int y, int c)
{
    Expectation e;
    const double top = kind.top();
    const auto level = [&](int s) { return stored(kind, x, y, s) / top; };
    e.tolerance = 1e-9;
    if (kind.photometric == PHOTOMETRIC_PALETTE || (kind.colourSamples() == 1 && kind.bits < 8)
        || (kind.samples == 1 && kind.bits == 8 && !kind.floating())) {
        e.value = stored(kind, x, y, 0); // the index into the palette
    } else if (kind.photometric == PHOTOMETRIC_SEPARATED && inks) {
        e.value = level(c);
    } else if (kind.photometric == PHOTOMETRIC_SEPARATED) {
        e.value = (1.0 - level(c)) * (1.0 - level(3));
        e.tolerance = 1.0 / top;
    } else {
        const int sample = c == 3 ? kind.colourSamples() : (kind.colourSamples() == 1 ? 0 : c);
        const double meant = intended(kind, x, y, sample);
        const bool straightened = kind.associated() && c != 3;
        if (kind.floating()) {
            // Only the float rounding of the stored value (half, or single as 64-bit floats are kept),
            // and of alpha's division.
            e.value = meant;
            e.tolerance = (kind.bits == 16 ? 1e-3 : 1e-6) * std::max(1.0, std::abs(meant));
            e.checked = !straightened || intended(kind, x, y, kind.colourSamples()) > 0.0;
        } else if (straightened) {
            // Colour was stored multiplied by alpha, and both rounded to the sample's steps; alpha divides
            // it out, each rounding magnified by the steps alpha has, and the result is rounded again.
            const double alpha = level(kind.colourSamples());
            e.checked = alpha > 0.0;
            e.value = meant;
            e.tolerance = e.checked ? (0.5 + 0.5 * meant) / (alpha * top) + 0.5 / top + 1e-9 : 0.0;
        } else {
            e.value = level(sample);
            if (kind.photometric == PHOTOMETRIC_MINISWHITE && kind.bits > 8)
                e.value = 1.0 - e.value;
        }
        if (kind.lossy())
            e.tolerance = 5.0 / 255.0;
    }
    return e;
}

// The stored bytes of the one strip or tile of a picture of the given kind, small unless given: a whole
// stream of its codec, JPEG with its own tables.
QByteArray firstPieceOf(TiffKind kind, const QString &file, const QSize &size = QSize(16, 16),
                        const std::function<double(int, int, int)> &value = {})
{
    kind.tileSide = uint32_t(size.width());
    kind.rowsPerStrip = uint32_t(size.height());
    TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "w");
    if (!tiff)
        return QByteArray();
    setDirectory(tiff, kind, size.width(), size.height());
    if (kind.compression == COMPRESSION_JPEG)
        TIFFSetField(tiff, TIFFTAG_JPEGTABLESMODE, 0);
    const bool written = writePixels(tiff, kind, size.width(), size.height(), value) && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    tiff = written ? TIFFOpen(QFile::encodeName(file).constData(), "r") : nullptr;
    if (!tiff)
        return QByteArray();
    QByteArray piece(int(TIFFGetStrileByteCount(tiff, 0)), '\0');
    const tmsize_t read = kind.tiled ? TIFFReadRawTile(tiff, 0, piece.data(), piece.size())
                                     : TIFFReadRawStrip(tiff, 0, piece.data(), piece.size());
    TIFFClose(tiff);
    return read == piece.size() ? piece : QByteArray();
}

// A picture of the given kind and size whose one strip or tile holds the given stored bytes, JPEG without
// tables of the directory's own.
bool writeRawPiece(const QString &path, const TiffKind &kind, const QSize &size, QByteArray data)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    setDirectory(tiff, kind, size.width(), size.height());
    if (kind.compression == COMPRESSION_JPEG)
        TIFFSetField(tiff, TIFFTAG_JPEGTABLESMODE, 0);
    bool written = false;
    if (kind.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kind.tileSide);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, kind.tileSide);
        written = TIFFWriteRawTile(tiff, 0, data.data(), data.size()) == data.size();
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(size.height()));
        written = TIFFWriteRawStrip(tiff, 0, data.data(), data.size()) == data.size();
    }
    written = written && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return written;
}

// A JPEG stream whose frame header states the given size, while its data still codes the small picture
// it was made from: its data ends long before the frame does.
QByteArray statingSize(QByteArray jpeg, int width, int height)
{
    const int frame = jpeg.indexOf(QByteArray::fromHex("ffc0"));
    if (frame < 0)
        return QByteArray();
    const int values[4] = {height >> 8, height & 0xff, width >> 8, width & 0xff};
    for (int i = 0; i < 4; ++i)
        jpeg[frame + 5 + i] = static_cast<char>(values[i]);
    return jpeg;
}

// Runs one of libtiff's command-line tools: whether it ran and succeeded.
bool runTiffTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    return process.waitForFinished(TestLimits::waitMs()) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

const int noiseSide = 512;

// 8-bit RGB noise, row after row: no codec makes much less of it, as of a photograph.
std::vector<unsigned char> noisePixels()
{
    std::vector<unsigned char> pixels(size_t(noiseSide) * noiseSide * 3);
    QRandomGenerator random(111);
    for (unsigned char &value : pixels)
        value = static_cast<unsigned char>(random.bounded(256));
    return pixels;
}

// The noise as a picture in one strip: uncompressed for libtiff's tools to copy, or coded as asked.
bool writeNoise(const QString &path, uint16_t compression = COMPRESSION_NONE)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TiffKind kind = tiffKind(3, 8, PHOTOMETRIC_RGB);
    kind.compression = compression;
    setDirectory(tiff, kind, noiseSide, noiseSide);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(noiseSide));
    std::vector<unsigned char> pixels = noisePixels();
    const tmsize_t bytes = tmsize_t(pixels.size());
    const bool written = TIFFWriteEncodedStrip(tiff, 0, pixels.data(), bytes) == bytes && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return written;
}

// A picture of the given side in 256-pixel tiles of which only the first 2 x 2 (of each plane) are
// written, with the noise: libtiff leaves every other tile at offset 0 with 0 bytes.
bool writeSparseTiles(const QString &path, uint16_t compression, bool planar, uint32_t side)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TiffKind kind = tiffKind(3, 8, PHOTOMETRIC_RGB);
    kind.compression = compression;
    kind.planar = planar;
    setDirectory(tiff, kind, int(side), int(side));
    const uint32_t tileSide = 256;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
    const std::vector<unsigned char> pixels = noisePixels();
    std::vector<unsigned char> tile(size_t(TIFFTileSize(tiff)));
    bool written = true;
    for (int plane = 0; plane < (planar ? 3 : 1); ++plane) {
        for (uint32_t top = 0; top < 2 * tileSide; top += tileSide) {
            for (uint32_t left = 0; left < 2 * tileSide; left += tileSide) {
                for (uint32_t y = 0; y < tileSide; ++y) {
                    for (uint32_t x = 0; x < tileSide; ++x) {
                        const unsigned char *pixel = &pixels[(size_t(top + y) * noiseSide + left + x) * 3];
                        if (planar)
                            tile[size_t(y) * tileSide + x] = pixel[plane];
                        else
                            std::memcpy(&tile[(size_t(y) * tileSide + x) * 3], pixel, 3);
                    }
                }
                written = written && TIFFWriteTile(tiff, tile.data(), left, top, 0, uint16_t(plane)) > 0;
            }
        }
    }
    written = written && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return written;
}

// The noise in one LZW strip, stated as 23170 x 23170 in one strip whose byte count is what that states
// divided by `ratio`: the noise's data, then the directory, then more noise up to the end of the file.
bool writeStatedHugeStrip(const QString &path, double ratio)
{
    if (!writeNoise(path, COMPRESSION_LZW))
        return false;
    QByteArray bytes = contentsOf(path);
    const uint32_t side = 23170;
    const uint64_t stated = uint64_t(side) * side * 3;
    const auto count = static_cast<uint32_t>(std::ceil(double(stated) / ratio));
    if (arrayEntry(bytes, TIFFTAG_STRIPOFFSETS) != std::vector<uint32_t>{8} || count < uint32_t(bytes.size()))
        return false;
    for (const uint16_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP}) {
        if (!patchEntry(bytes, tag, side))
            return false;
    }
    if (!patchEntry(bytes, TIFFTAG_STRIPBYTECOUNTS, count))
        return false;
    QRandomGenerator random(5);
    while (uint32_t(bytes.size()) < 8 + count)
        bytes.append(static_cast<char>(random.bounded(256)));
    return writeContents(path, bytes);
}

// A grey picture `side` pixels square in one-row LZW strips that all point at the bytes of the first,
// which code a 16 x 16 picture.
bool writeSharedRows(const QString &path, int side)
{
    TiffKind kind = tiffKind(1, 8, PHOTOMETRIC_MINISBLACK);
    kind.compression = COMPRESSION_LZW;
    const QByteArray piece = firstPieceOf(kind, path + QStringLiteral(".piece.tif"));
    if (piece.isEmpty())
        return false;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    setDirectory(tiff, kind, side, side);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    QByteArray data = piece;
    const bool written = TIFFWriteRawStrip(tiff, 0, data.data(), data.size()) == data.size() && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    QByteArray bytes = contentsOf(path);
    const std::vector<uint32_t> offsets = arrayEntry(bytes, TIFFTAG_STRIPOFFSETS);
    return written && offsets.size() == size_t(side)
        && patchArray(bytes, TIFFTAG_STRIPOFFSETS, std::vector<uint32_t>(offsets.size(), offsets[0]))
        && patchArray(bytes, TIFFTAG_STRIPBYTECOUNTS, std::vector<uint32_t>(offsets.size(), uint32_t(piece.size())))
        && writeContents(path, bytes);
}

// A grey picture as smooth photographs code: LZW with the horizontal predictor makes about a 30th of its
// bytes of it, in strips of 8 rows.
const int stripPictureSide = 8000;
const int stripPictureRows = 8;

bool writeStripPicture(const QString &path)
{
    TiffKind kind = tiffKind(1, 8, PHOTOMETRIC_MINISBLACK);
    kind.compression = COMPRESSION_LZW;
    kind.predictor = PREDICTOR_HORIZONTAL;
    kind.rowsPerStrip = stripPictureRows;
    return writeTiff(path, kind, QSize(stripPictureSide, stripPictureSide),
                     [](int x, int y, int) { return double((x * 7 + y * 13) % 251); });
}

} // namespace

Q_DECLARE_METATYPE(TiffKind)

// TIFFs of the kinds cameras, scanners, raw converters and editors write, made here with libtiff and read
// back through the reader: every pixel is checked against the values written.
class TestTiffReader : public QObject
{
    Q_OBJECT

private:
    QString m_folder;

    QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = TestSupport::testRoot() + QStringLiteral("/scratch");
        QVERIFY(QDir().mkpath(m_folder));
    }

    void decodesEveryKind_data()
    {
        QTest::addColumn<TiffKind>("kind");
        QTest::addColumn<bool>("inks");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("colorType");
        const auto row = [](const char *name, const TiffKind &kind, int type, int depth, int colorType, bool inks = true) {
            QTest::newRow(name) << kind << inks << type << depth << colorType;
        };
        const auto layout = [](TiffKind kind, bool planar, bool tiled, uint16_t compression = COMPRESSION_NONE,
                               uint16_t predictor = PREDICTOR_NONE) {
            kind.planar = planar;
            kind.tiled = tiled;
            kind.compression = compression;
            kind.predictor = predictor;
            return kind;
        };
        const uint16_t unsignedInt = SAMPLEFORMAT_UINT;
        const uint16_t real = SAMPLEFORMAT_IEEEFP;
        const std::vector<uint16_t> alpha{EXTRASAMPLE_UNASSALPHA};
        const std::vector<uint16_t> associated{EXTRASAMPLE_ASSOCALPHA};

        row("1-bit min-is-white", tiffKind(1, 1, PHOTOMETRIC_MINISWHITE), FIT_BITMAP, 1, FIC_MINISWHITE);
        row("4-bit palette, tiled", layout(tiffKind(1, 4, PHOTOMETRIC_PALETTE), false, true), FIT_BITMAP, 4, FIC_PALETTE);
        row("8-bit palette, PackBits", layout(tiffKind(1, 8, PHOTOMETRIC_PALETTE), false, false, COMPRESSION_PACKBITS),
            FIT_BITMAP, 8, FIC_PALETTE);
        row("8-bit grey", tiffKind(1, 8, PHOTOMETRIC_MINISBLACK), FIT_BITMAP, 8, FIC_MINISBLACK);
        row("16-bit grey, min-is-white", tiffKind(1, 16, PHOTOMETRIC_MINISWHITE), FIT_UINT16, 16, FIC_MINISBLACK);
        row("32-bit float grey", tiffKind(1, 32, PHOTOMETRIC_MINISBLACK, real), FIT_FLOAT, 32, FIC_MINISBLACK);
        row("64-bit float grey", tiffKind(1, 64, PHOTOMETRIC_MINISBLACK, real), FIT_FLOAT, 32, FIC_MINISBLACK);
        row("8-bit grey and associated alpha", tiffKind(2, 8, PHOTOMETRIC_MINISBLACK, unsignedInt, associated), FIT_BITMAP,
            32, FIC_RGBALPHA);
        row("16-bit grey and alpha, planar", layout(tiffKind(2, 16, PHOTOMETRIC_MINISBLACK, unsignedInt, alpha), true, false),
            FIT_RGBA16, 64, FIC_RGBALPHA);

        row("8-bit RGB, LZW with predictor",
            layout(tiffKind(3, 8, PHOTOMETRIC_RGB), false, false, COMPRESSION_LZW, PREDICTOR_HORIZONTAL), FIT_BITMAP, 24, FIC_RGB);
        row("8-bit RGB, tiled and planar, deflate",
            layout(tiffKind(3, 8, PHOTOMETRIC_RGB), true, true, COMPRESSION_ADOBE_DEFLATE), FIT_BITMAP, 24, FIC_RGB);
        row("8-bit JPEG in YCbCr, tiled", layout(tiffKind(3, 8, PHOTOMETRIC_YCBCR), false, true, COMPRESSION_JPEG),
            FIT_BITMAP, 24, FIC_RGB);
        row("16-bit RGB, tiled, deflate with predictor",
            layout(tiffKind(3, 16, PHOTOMETRIC_RGB), false, true, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL), FIT_RGB16,
            48, FIC_RGB);
        row("16-bit RGB, planar, LZW", layout(tiffKind(3, 16, PHOTOMETRIC_RGB), true, false, COMPRESSION_LZW), FIT_RGB16, 48,
            FIC_RGB);
        row("8-bit RGBA", tiffKind(4, 8, PHOTOMETRIC_RGB, unsignedInt, alpha), FIT_BITMAP, 32, FIC_RGBALPHA);
        row("8-bit RGBA, associated, planar", layout(tiffKind(4, 8, PHOTOMETRIC_RGB, unsignedInt, associated), true, false),
            FIT_BITMAP, 32, FIC_RGBALPHA);
        row("16-bit RGBA, associated, tiled", layout(tiffKind(4, 16, PHOTOMETRIC_RGB, unsignedInt, associated), false, true),
            FIT_RGBA16, 64, FIC_RGBALPHA);
        row("8-bit RGB, alpha and a spare channel",
            tiffKind(5, 8, PHOTOMETRIC_RGB, unsignedInt, {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}), FIT_BITMAP, 32,
            FIC_RGBALPHA);
        row("32-bit float RGB, floating-point predictor",
            layout(tiffKind(3, 32, PHOTOMETRIC_RGB, real), false, false, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT),
            FIT_RGBF, 96, FIC_RGB);
        row("32-bit float RGBA, associated", tiffKind(4, 32, PHOTOMETRIC_RGB, real, associated), FIT_RGBAF, 128, FIC_RGBALPHA);
        row("16-bit half-float RGBA", tiffKind(4, 16, PHOTOMETRIC_RGB, real, alpha), FIT_RGBAF, 128, FIC_RGBALPHA);
        row("64-bit float RGB, deflate", layout(tiffKind(3, 64, PHOTOMETRIC_RGB, real), false, false, COMPRESSION_ADOBE_DEFLATE),
            FIT_RGBF, 96, FIC_RGB);
        row("64-bit float grey and associated alpha, planar",
            layout(tiffKind(2, 64, PHOTOMETRIC_MINISBLACK, real, associated), true, false), FIT_RGBAF, 128, FIC_RGBALPHA);

        // Writers that keep one tile size whatever the picture: a tile larger than the whole picture.
        TiffKind bigTiles = layout(tiffKind(3, 8, PHOTOMETRIC_RGB), false, true, COMPRESSION_ADOBE_DEFLATE);
        bigTiles.tileSide = 256;
        row("8-bit RGB in a 256-pixel tile, deflate", bigTiles, FIT_BITMAP, 24, FIC_RGB);
        bigTiles = layout(tiffKind(4, 16, PHOTOMETRIC_RGB, unsignedInt, associated), true, true);
        bigTiles.tileSide = 256;
        row("16-bit RGBA, associated, planar in a 256-pixel tile", bigTiles, FIT_RGBA16, 64, FIC_RGBALPHA);

        const TiffKind cmyk8 = tiffKind(4, 8, PHOTOMETRIC_SEPARATED);
        const TiffKind cmyk16 = layout(tiffKind(4, 16, PHOTOMETRIC_SEPARATED), true, false);
        row("8-bit CMYK as inks", cmyk8, FIT_BITMAP, 32, FIC_CMYK);
        row("8-bit CMYK as RGB", cmyk8, FIT_BITMAP, 24, FIC_RGB, false);
        row("16-bit CMYK, planar, as inks", cmyk16, FIT_RGBA16, 64, FIC_CMYK);
        row("16-bit CMYK, planar, as RGB", cmyk16, FIT_RGB16, 48, FIC_RGB, false);
    }
    void decodesEveryKind()
    {
        QFETCH(TiffKind, kind);
        QFETCH(bool, inks);
        QFETCH(int, type);
        QFETCH(int, depth);
        QFETCH(int, colorType);
        const QString file = path(QStringLiteral("kind-%1.tif").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(writeTiff(file, kind));

        Project::TiffReader reader(file);
        const Bitmap bitmap(reader.readPicture(inks ? Project::TiffReader::Cmyk::Inks : Project::TiffReader::Cmyk::PlainRgb));
        QVERIFY(bitmap);
        QCOMPARE(int(FreeImage_GetImageType(bitmap.get())), type);
        QCOMPARE(int(FreeImage_GetBPP(bitmap.get())), depth);
        QCOMPARE(int(FreeImage_GetColorType(bitmap.get())), colorType);
        QCOMPARE(int(FreeImage_GetWidth(bitmap.get())), pictureWidth);
        QCOMPARE(int(FreeImage_GetHeight(bitmap.get())), pictureHeight);
        // The header tells what the decode gives (CMYK as inks).
        const Project::TiffReader::Facts &facts = reader.facts();
        QCOMPARE(QSize(facts.width, facts.height), QSize(pictureWidth, pictureHeight));
        if (inks) {
            QCOMPARE(facts.imageType, type);
            QCOMPARE(facts.bitsPerPixel, depth);
            QCOMPARE(facts.colorType, colorType);
            QCOMPARE(facts.pitch, int(FreeImage_GetPitch(bitmap.get())));
        }
        if (kind.photometric == PHOTOMETRIC_PALETTE) {
            const RGBQUAD *palette = FreeImage_GetPalette(bitmap.get());
            for (int i = 0; i < (1 << kind.bits); ++i) {
                QCOMPARE(int(palette[i].rgbRed), mapEntry(0, i) >> 8);
                QCOMPARE(int(palette[i].rgbGreen), mapEntry(1, i) >> 8);
                QCOMPARE(int(palette[i].rgbBlue), mapEntry(2, i) >> 8);
            }
        }

        const int channels = channelsOf(bitmap.get());
        for (int y = 0; y < pictureHeight; ++y) {
            for (int x = 0; x < pictureWidth; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const Expectation e = expectation(kind, inks, x, y, c);
                    const double actual = decodedValue(bitmap.get(), x, y, c);
                    if (e.checked && std::abs(actual - e.value) > e.tolerance)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5 within %6")
                                             .arg(x).arg(y).arg(c).arg(actual).arg(e.value).arg(e.tolerance)));
                }
            }
        }
    }

    // Colour models libtiff turns into RGB itself come out as its own RGBA reader gives them, row for row,
    // whether stored in strips or tiles.
    void colourModelsLibtiffConverts_data()
    {
        QTest::addColumn<bool>("tiled");
        QTest::newRow("CIE L*a*b* in strips") << false;
        QTest::newRow("CIE L*a*b* in deflate tiles") << true;
    }
    void colourModelsLibtiffConverts()
    {
        QFETCH(bool, tiled);
        TiffKind kind = tiffKind(3, 8, PHOTOMETRIC_CIELAB);
        kind.tiled = tiled;
        // libtiff's RGBA reader takes uncompressed tiles only from a file it maps, which the reader does not.
        kind.compression = tiled ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_NONE;
        const QString file = path(QStringLiteral("lab-%1.tif").arg(tiled ? QStringLiteral("tiles") : QStringLiteral("strips")));
        QVERIFY(writeTiff(file, kind));

        std::vector<uint32_t> reference(size_t(pictureWidth) * pictureHeight);
        TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "r");
        QVERIFY(tiff);
        const int read = TIFFReadRGBAImageOriented(tiff, pictureWidth, pictureHeight, reference.data(), ORIENTATION_TOPLEFT, 1);
        TIFFClose(tiff);
        QCOMPARE(read, 1);

        const Bitmap bitmap(Project::TiffReader(file).readPicture(Project::TiffReader::Cmyk::Inks));
        QCOMPARE(int(FreeImage_GetBPP(bitmap.get())), 24);
        for (int y = 0; y < pictureHeight; ++y) {
            for (int x = 0; x < pictureWidth; ++x) {
                const uint32_t expected = reference[size_t(y) * pictureWidth + size_t(x)];
                const int channels[3] = {int(TIFFGetR(expected)), int(TIFFGetG(expected)), int(TIFFGetB(expected))};
                for (int c = 0; c < 3; ++c) {
                    const int actual = int(std::lround(decodedValue(bitmap.get(), x, y, c) * 255.0));
                    if (actual != channels[c])
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5").arg(x).arg(y).arg(c).arg(actual).arg(channels[c])));
                }
            }
        }
    }

    // JPEG in strips and tiles, as YCbCr and as RGB, decodes as libtiff's RGBA reader decodes it, pixel for
    // pixel: also where a strip is read a row at a time and where a tile is larger than a strip.
    void jpegAsLibtiffDecodesIt_data()
    {
        QTest::addColumn<TiffKind>("kind");
        QTest::addColumn<QSize>("size");
        const auto jpeg = [](uint16_t photometric, uint32_t rowsPerStrip, uint32_t tileSide) {
            TiffKind kind = tiffKind(3, 8, photometric);
            kind.compression = COMPRESSION_JPEG;
            kind.rowsPerStrip = rowsPerStrip;
            kind.tiled = tileSide > 0;
            kind.tileSide = tileSide;
            return kind;
        };
        QTest::newRow("YCbCr in strips of 16 rows") << jpeg(PHOTOMETRIC_YCBCR, 16, 0) << QSize(301, 203);
        QTest::newRow("RGB in one strip, read by rows") << jpeg(PHOTOMETRIC_RGB, 1008, 0) << QSize(1700, 1000);
        QTest::newRow("YCbCr in 64-pixel tiles") << jpeg(PHOTOMETRIC_YCBCR, 0, 64) << QSize(301, 203);
        QTest::newRow("YCbCr in 2048-pixel tiles") << jpeg(PHOTOMETRIC_YCBCR, 0, 2048) << QSize(2100, 1500);
        QTest::newRow("RGB in 2048-pixel tiles") << jpeg(PHOTOMETRIC_RGB, 0, 2048) << QSize(700, 2100);
    }
    void jpegAsLibtiffDecodesIt()
    {
        QFETCH(TiffKind, kind);
        QFETCH(QSize, size);
        const QString file = path(QStringLiteral("jpeg-%1.tif").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(writeTiff(file, kind, size));

        std::vector<uint32_t> reference(size_t(size.width()) * size_t(size.height()));
        TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "r");
        QVERIFY(tiff);
        const int read = TIFFReadRGBAImageOriented(tiff, uint32_t(size.width()), uint32_t(size.height()), reference.data(),
                                                   ORIENTATION_TOPLEFT, 1);
        TIFFClose(tiff);
        QCOMPARE(read, 1);

        const Bitmap bitmap(Project::TiffReader(file).readPicture(Project::TiffReader::Cmyk::Inks));
        QVERIFY(bitmap);
        QCOMPARE(int(FreeImage_GetBPP(bitmap.get())), 24);
        for (int y = 0; y < size.height(); ++y) {
            const BYTE *line = FreeImage_GetScanLine(bitmap.get(), size.height() - 1 - y);
            for (int x = 0; x < size.width(); ++x) {
                const uint32_t expected = reference[size_t(y) * size_t(size.width()) + size_t(x)];
                const BYTE *pixel = line + size_t(x) * 3;
                if (pixel[FI_RGBA_RED] != TIFFGetR(expected) || pixel[FI_RGBA_GREEN] != TIFFGetG(expected)
                    || pixel[FI_RGBA_BLUE] != TIFFGetB(expected))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 %4 %5, expected %6 %7 %8")
                                         .arg(x).arg(y).arg(pixel[FI_RGBA_RED]).arg(pixel[FI_RGBA_GREEN]).arg(pixel[FI_RGBA_BLUE])
                                         .arg(TIFFGetR(expected)).arg(TIFFGetG(expected)).arg(TIFFGetB(expected))));
            }
            // The bytes that pad each row to its pitch are cleared, as the image library clears them.
            for (unsigned b = FreeImage_GetLine(bitmap.get()); b < FreeImage_GetPitch(bitmap.get()); ++b)
                QCOMPARE(int(line[b]), 0);
        }
    }

    // LogLuv HDR pictures hold CIE XYZ; they decode to linear float RGB in which the equal-energy grey stays
    // grey at its luminance, above 1 too.
    void logLuvBecomesLinearRgb()
    {
        const float levels[] = {0.02f, 0.5f, 1.0f, 3.0f, 40.0f};
        const int width = int(std::size(levels));
        const QString file = path(QStringLiteral("logluv.tif"));
        TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "w");
        QVERIFY(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_SGILOG);
        TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        std::vector<float> xyz;
        for (const float level : levels)
            xyz.insert(xyz.end(), {level, level, level});
        QCOMPARE(TIFFWriteScanline(tiff, xyz.data(), 0, 0), 1);
        TIFFClose(tiff);

        const Bitmap bitmap(Project::TiffReader(file).readPicture(Project::TiffReader::Cmyk::Inks));
        QCOMPARE(int(FreeImage_GetImageType(bitmap.get())), int(FIT_RGBF));
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double actual = decodedValue(bitmap.get(), x, 0, c);
                // LogLuv keeps luminance to about 0.3 % and chromaticity to a few thousandths.
                QVERIFY2(std::abs(actual - levels[x]) <= 0.015 * levels[x],
                         qPrintable(QStringLiteral("pixel %1 channel %2: %3, expected %4").arg(x).arg(c).arg(actual).arg(levels[x])));
            }
        }
    }

    // A file as raw converters and editors write it: profile, orientation, camera, a reduced copy in a
    // SubIFD, and a second page. The picture is the first directory; the preview is the reduced copy.
    void firstDirectoryAndThumbnail()
    {
        QFile profileFile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
        QVERIFY(profileFile.open(QIODevice::ReadOnly));
        const QByteArray icc = profileFile.readAll();
        const TiffKind kind = tiffKind(3, 8, PHOTOMETRIC_RGB);
        const QString file = path(QStringLiteral("pages.tif"));
        TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "w");
        QVERIFY(tiff);
        setDirectory(tiff, kind, pictureWidth, pictureHeight);
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
        TIFFSetField(tiff, TIFFTAG_MAKE, "Brelvo Optics");
        TIFFSetField(tiff, TIFFTAG_MODEL, "Field 7");
        uint64_t subDirectory = 0;
        TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &subDirectory);
        QVERIFY(writePixels(tiff, kind, pictureWidth, pictureHeight));
        QCOMPARE(TIFFWriteDirectory(tiff), 1);
        // libtiff writes the next directory as the SubIFD announced, then goes on with the main chain.
        setDirectory(tiff, kind, 9, 6);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        QVERIFY(writePixels(tiff, kind, 9, 6));
        QCOMPARE(TIFFWriteDirectory(tiff), 1);
        setDirectory(tiff, kind, 20, 12);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        QVERIFY(writePixels(tiff, kind, 20, 12));
        QCOMPARE(TIFFWriteDirectory(tiff), 1);
        TIFFClose(tiff);

        Project::TiffReader reader(file);
        const Project::TiffReader::Facts &facts = reader.facts();
        QCOMPARE(facts.iccProfile, icc);
        QCOMPARE(facts.orientation, int(ORIENTATION_RIGHTTOP));
        QCOMPARE(facts.make, QStringLiteral("Brelvo Optics"));
        QCOMPARE(facts.model, QStringLiteral("Field 7"));
        QCOMPARE(QSize(facts.width, facts.height), QSize(pictureWidth, pictureHeight));

        const Bitmap thumbnail(reader.readThumbnail());
        QVERIFY(thumbnail);
        QCOMPARE(QSize(int(FreeImage_GetWidth(thumbnail.get())), int(FreeImage_GetHeight(thumbnail.get()))), QSize(9, 6));
        for (const QPoint point : {QPoint(0, 0), QPoint(8, 5), QPoint(4, 2)}) {
            for (int c = 0; c < 3; ++c)
                QCOMPARE(decodedValue(thumbnail.get(), point.x(), point.y(), c), expectation(kind, true, point.x(), point.y(), c).value);
        }
        // Reading the preview leaves the picture where it was.
        const Bitmap picture(reader.readPicture(Project::TiffReader::Cmyk::Inks));
        QCOMPARE(QSize(int(FreeImage_GetWidth(picture.get())), int(FreeImage_GetHeight(picture.get()))),
                 QSize(pictureWidth, pictureHeight));
        QCOMPARE(decodedValue(picture.get(), 36, 22, 1), expectation(kind, true, 36, 22, 1).value);

        QVERIFY(writeTiff(path(QStringLiteral("single.tif")), kind));
        Project::TiffReader single(path(QStringLiteral("single.tif")));
        QVERIFY(!Bitmap(single.readThumbnail()));
        QVERIFY(Bitmap(single.readPicture(Project::TiffReader::Cmyk::Inks)));
    }

    // A few bytes of pixel data under a directory that states a huge strip or huge tiles: the file is
    // refused with its reason before the reader takes the memory of what it states.
    void statedSizesTakeNoMemoryTheirDataCannotFill_data()
    {
        QTest::addColumn<TiffKind>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("data"); // the stored bytes of each strip or tile
        QTest::addColumn<QString>("refusal");
        // A whole deflate stream that makes nothing, and bytes no LZW decoder makes much of.
        const QByteArray emptyDeflate = QByteArray::fromHex("789c030000000001");
        QByteArray garbled(4000, '\0');
        for (int i = 0; i < garbled.size(); ++i)
            garbled[i] = static_cast<char>((i * 131 + 7) % 251);
        const auto kind = [](TiffKind k, uint16_t compression, uint32_t tileSide) {
            k.compression = compression;
            k.tiled = tileSide > 0;
            k.tileSide = tileSide;
            return k;
        };
        QTest::newRow("8192-pixel RGB tiles on a 64-pixel picture, deflate")
            << kind(tiffKind(3, 8, PHOTOMETRIC_RGB), COMPRESSION_ADOBE_DEFLATE, 8192) << QSize(64, 64) << emptyDeflate
            << "cannot fill the 8192 x 8192 tiles it states";
        QTest::newRow("8192-pixel 16-bit grey tiles, uncompressed")
            << kind(tiffKind(1, 16, PHOTOMETRIC_MINISBLACK), COMPRESSION_NONE, 8192) << QSize(64, 64) << QByteArray(64, '\x40')
            << "cannot fill the 8192 x 8192 tiles it states";
        QTest::newRow("8000 x 8000 RGB in one damaged LZW strip")
            << kind(tiffKind(3, 8, PHOTOMETRIC_RGB), COMPRESSION_LZW, 0) << QSize(8000, 8000) << garbled
            << "cannot fill the 8000 x 8000 pixels it states";
        QTest::newRow("4000 x 4000 float RGBA in one deflate strip")
            << kind(tiffKind(4, 32, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP, {EXTRASAMPLE_UNASSALPHA}), COMPRESSION_ADOBE_DEFLATE, 0)
            << QSize(4000, 4000) << emptyDeflate << "cannot fill the 4000 x 4000 pixels it states";

        // Codecs that can code a flat area in next to nothing have no largest output to check the data
        // against: what they decode must land before the memory is taken.
        const TiffKind ycbcr = tiffKind(3, 8, PHOTOMETRIC_YCBCR);
        const QByteArray jpegStrip = firstPieceOf(kind(ycbcr, COMPRESSION_JPEG, 0), path(QStringLiteral("piece-jpeg-strip.tif")));
        const QByteArray jpegTile = firstPieceOf(kind(ycbcr, COMPRESSION_JPEG, 16), path(QStringLiteral("piece-jpeg-tile.tif")));
        QTest::newRow("8000 x 8000 in one JPEG strip that codes 16 x 16")
            << kind(ycbcr, COMPRESSION_JPEG, 0) << QSize(8000, 8000) << jpegStrip << "cannot fill the 8000 x 8000 pixels it states";
        QTest::newRow("8000 x 8000 in one JPEG strip whose data ends early")
            << kind(ycbcr, COMPRESSION_JPEG, 0) << QSize(8000, 8000) << statingSize(jpegStrip, 8000, 8000) << "ends early";
        QTest::newRow("8192-pixel JPEG tiles that code 16 x 16 on a 4000-pixel picture")
            << kind(ycbcr, COMPRESSION_JPEG, 8192) << QSize(4000, 4000) << jpegTile << "cannot fill the 8192 x 8192 tiles it states";
        QTest::newRow("8192-pixel JPEG tiles whose data ends early on a 4000-pixel picture")
            << kind(ycbcr, COMPRESSION_JPEG, 8192) << QSize(4000, 4000) << statingSize(jpegTile, 8192, 8192) << "ends early";
        const TiffKind rgb = tiffKind(3, 8, PHOTOMETRIC_RGB);
        QTest::newRow("8000 x 8000 RGB in one ZSTD strip that codes 16 rows")
            << kind(rgb, COMPRESSION_ZSTD, 0) << QSize(8000, 8000)
            << firstPieceOf(kind(rgb, COMPRESSION_ZSTD, 0), path(QStringLiteral("piece-zstd.tif")))
            << "cannot fill the 8000 x 8000 pixels it states";
        QTest::newRow("8000 x 8000 RGB in one LZMA strip that codes 16 rows")
            << kind(rgb, COMPRESSION_LZMA, 0) << QSize(8000, 8000)
            << firstPieceOf(kind(rgb, COMPRESSION_LZMA, 0), path(QStringLiteral("piece-lzma.tif")))
            << "cannot fill the 8000 x 8000 pixels it states";
        // libtiff's own RGBA reader, which takes the colour models it converts itself, clears a whole strip
        // before it decodes it.
        const TiffKind lab = tiffKind(3, 8, PHOTOMETRIC_CIELAB);
        QTest::newRow("8000 x 8000 CIE L*a*b* in one ZSTD strip that codes 16 rows")
            << kind(lab, COMPRESSION_ZSTD, 0) << QSize(8000, 8000)
            << firstPieceOf(kind(lab, COMPRESSION_ZSTD, 0), path(QStringLiteral("piece-lab.tif")))
            << "cannot fill the 8000 x 8000 pixels it states";
    }
    void statedSizesTakeNoMemoryTheirDataCannotFill()
    {
        QFETCH(TiffKind, kind);
        QFETCH(QSize, size);
        QFETCH(QByteArray, data);
        QFETCH(QString, refusal);
        const QString file = path(QStringLiteral("stated-%1.tif").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(!data.isEmpty());
        QVERIFY(writeRawPiece(file, kind, size, data));
        QVERIFY(QFileInfo(file).size() < 8192);

        if (const QString unwatched = ProcessCounters::resetPeakMemory(); !unwatched.isEmpty())
            QSKIP(qPrintable(unwatched));
        QString message;
        const qint64 growth = ProcessCounters::peakGrowth([&] {
            try {
                Project::TiffReader reader(file);
                const Bitmap picture(reader.readPicture(Project::TiffReader::Cmyk::Inks));
            } catch (const Project::AssetException &e) {
                message = e.message();
            }
        });
        qint64 allowed = 16 << 20;
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer marks an eighth of every allocation in memory of its own, the bitmap's and the
        // decode buffer's too, whether their pages are used or not.
        allowed += qint64(size.width()) * size.height() * kind.samples * kind.bits / 8 / 4;
#endif
        QVERIFY2(growth >= 0 && growth < allowed, qPrintable(QStringLiteral("the read took %1 MB").arg(growth >> 20)));
        QVERIFY2(message.startsWith(QStringLiteral("Image %1 not readable").arg(file)) && message.contains(refusal),
                 qPrintable(message));
    }

    // A small picture copied by libtiff's tools with each codec into one strip (a plane), then stated
    // 23170 x 23170 in one strip, and pictures of that size of which only the first 2 x 2 tiles were
    // written: the header read already refuses each, before a canvas is made for it, and takes no more
    // memory than a few rows.
    void smallFilesStatingHugePicturesAreRefusedByTheirHeader_data()
    {
        QTest::addColumn<QString>("codec"); // as libtiff's tools name it
        QTest::addColumn<int>("compression");
        QTest::addColumn<bool>("planar");
        QTest::addColumn<bool>("sparse");
        QTest::addColumn<QString>("refusal");
        const struct
        {
            const char *codec;
            uint16_t compression;
            const char *name;
        } codecs[] = {{"none", COMPRESSION_NONE, "uncompressed"},
                      {"packbits", COMPRESSION_PACKBITS, "PackBits"},
                      {"lzw", COMPRESSION_LZW, "LZW"},
                      {"zip", COMPRESSION_ADOBE_DEFLATE, "deflate"},
                      {"jpeg", COMPRESSION_JPEG, "JPEG"},
                      {"zstd", COMPRESSION_ZSTD, "ZSTD"}};
        const QString cannotFillStrips =
            QStringLiteral("its pixel data cannot fill the 23170 x 23170 pixels it states");
        const QString cannotFillTiles = QStringLiteral("its pixel data cannot fill the 256 x 256 tiles it states");
        for (const auto &codec : codecs) {
            for (const bool sparse : {false, true}) {
                for (const bool planar : {false, true}) {
                    const QString shape =
                        sparse ? (planar ? QStringLiteral("planar sparse tiles") : QStringLiteral("sparse tiles"))
                               : (planar ? QStringLiteral("one strip a plane") : QStringLiteral("one strip"));
                    QString refusal = sparse ? cannotFillTiles : cannotFillStrips;
                    // libtiff takes the byte count of a lone uncompressed strip that is too short for it from
                    // what the strip states; the tools write JPEG as YCbCr, which libtiff reads only
                    // interleaved.
                    if (!sparse && !planar && codec.compression == COMPRESSION_NONE)
                        refusal = QStringLiteral("its pixel data runs past the end of the file");
                    else if (!sparse && planar && codec.compression == COMPRESSION_JPEG)
                        refusal = QStringLiteral(
                            "its pixel layout (3 samples of 8 bits, photometric interpretation 6) is not supported");
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(codec.name), shape)))
                        << QString::fromLatin1(codec.codec) << int(codec.compression) << planar << sparse << refusal;
                }
            }
        }
    }
    void smallFilesStatingHugePicturesAreRefusedByTheirHeader()
    {
        QFETCH(QString, codec);
        QFETCH(int, compression);
        QFETCH(bool, planar);
        QFETCH(bool, sparse);
        QFETCH(QString, refusal);
        const uint32_t side = 23170;
        const QString file = path(QStringLiteral("huge-%1.tif")
                                      .arg(QTest::currentDataTag())
                                      .replace(QLatin1String(", "), QLatin1String("-"))
                                      .replace(QLatin1Char(' '), QLatin1Char('-')));
        if (sparse) {
            QVERIFY(writeSparseTiles(file, uint16_t(compression), planar, side));
        } else {
            const QString source = path(QStringLiteral("noise.tif"));
            QVERIFY(writeNoise(source));
            QVERIFY(runTiffTool(QStringLiteral("tiffcp"),
                                {QStringLiteral("-c"), codec, QStringLiteral("-p"),
                                 planar ? QStringLiteral("separate") : QStringLiteral("contig"), QStringLiteral("-r"),
                                 QString::number(noiseSide), source, file}));
            for (const int tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP})
                QVERIFY(runTiffTool(QStringLiteral("tiffset"),
                                    {QStringLiteral("-s"), QString::number(tag), QString::number(side), file}));
        }
        QVERIFY(QFileInfo(file).size() < 2 << 20);

        if (const QString unwatched = ProcessCounters::resetPeakMemory(); !unwatched.isEmpty())
            QSKIP(qPrintable(unwatched));
        QString message;
        bool headerTaken = false;
        const qint64 growth = ProcessCounters::peakGrowth([&] {
            try {
                Project::TiffReader reader(file);
                headerTaken = true;
                const Bitmap picture(reader.readPicture(Project::TiffReader::Cmyk::Inks));
            } catch (const Project::AssetException &e) {
                message = e.message();
            }
        });
        QVERIFY2(!headerTaken, qPrintable(QStringLiteral("the header was taken for sound; the picture then: %1")
                                              .arg(message.isEmpty() ? QStringLiteral("read") : message)));
        qint64 allowed = 16 << 20;
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer marks an eighth of every allocation in memory of its own, a decode buffer's too,
        // whether its pages are used or not.
        allowed += qint64(side) * side * 3 / 8;
#endif
        QVERIFY2(growth >= 0 && growth < allowed, qPrintable(QStringLiteral("the read took %1 MB").arg(growth >> 20)));
        QCOMPARE(message, QStringLiteral("Image %1 not readable: %2.").arg(file, refusal));
    }

    // Damaged files whose pixel data looks plausible for what they state: a small picture's strip stated as
    // a huge picture's, with as many bytes as its codec could code that in; one-row strips that all point at
    // the bytes of one, which code less than a row; a strip that starts inside the one before; strips cut
    // short; a large flat tile cut short. Each is refused with its reason: by the header read where a little
    // of the data tells (pieces that share their bytes, a piece whose data ends near its start), otherwise
    // by the decode as soon as it meets the fault, having held no more than the rows it decoded before it
    // (twice that of a large tile, which is decoded in growing shares); everything is given back.
    void damageBehindPlausibleBytesIsRefusedEarly_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("byHeader");
        QTest::addColumn<qint64>("held"); // what the decode may hold when it meets the fault
        QTest::addColumn<QString>("refusal");
        const qint64 stripRow = stripPictureSide;
        const QString statedHuge = QStringLiteral("its pixel data cannot fill the 23170 x 23170 pixels it states");
        QTest::newRow("one LZW strip stated 23170 x 23170 in 1/1031.97 of its bytes")
            << "stated 1031.97" << true << qint64(0) << statedHuge;
        QTest::newRow("one LZW strip stated 23170 x 23170 in 1/1032.99 of its bytes")
            << "stated 1032.99" << true << qint64(0) << statedHuge;
        QTest::newRow("20000 one-row strips sharing the bytes of one")
            << "shared 20000" << true << qint64(0) << QStringLiteral("its pixel data cannot fill the 20000 x 20000 pixels it states");
        QTest::newRow("2000 one-row strips sharing the bytes of one")
            << "shared 2000" << true << qint64(0) << QStringLiteral("its pixel data cannot fill the 2000 x 2000 pixels it states");
        QTest::newRow("a strip starting inside the one before") << "inside" << true << qint64(0) << "its pixel data is damaged";
        QTest::newRow("the third strip cut in half")
            << "third cut" << false << 2 * stripPictureRows * stripRow << "its pixel data ends early";
        QTest::newRow("the last strip cut in half")
            << "last cut" << false << (stripPictureSide - stripPictureRows) * stripRow << "its pixel data ends early";
        QTest::newRow("a 4096-pixel JPEG tile whose data ends after 512 flat rows")
            << "tile short" << false << qint64(4096) * 512 * 3 * 2 << "its pixel data ends early";
    }
    void damageBehindPlausibleBytesIsRefusedEarly()
    {
        QFETCH(QString, shape);
        QFETCH(bool, byHeader);
        QFETCH(qint64, held);
        QFETCH(QString, refusal);
        const QString file = path(QStringLiteral("plausible-%1.tif").arg(shape).replace(QLatin1Char(' '), QLatin1Char('-')));
        if (shape.startsWith(QLatin1String("stated"))) {
            QVERIFY(writeStatedHugeStrip(file, shape.mid(7).toDouble()));
        } else if (shape.startsWith(QLatin1String("shared"))) {
            QVERIFY(writeSharedRows(file, shape.mid(7).toInt()));
        } else if (shape == QLatin1String("tile short")) {
            // A stream whose frame states the tile, its data a picture of its first rows: libjpeg makes the
            // rest up in grey.
            const int side = 4096;
            TiffKind kind = tiffKind(3, 8, PHOTOMETRIC_YCBCR);
            kind.compression = COMPRESSION_JPEG;
            const QByteArray stream = statingSize(firstPieceOf(kind, file + QStringLiteral(".rows.tif"), QSize(side, 512),
                                                               [](int, int, int s) { return 60.0 + s; }),
                                                  side, side);
            QVERIFY(!stream.isEmpty());
            kind.tiled = true;
            kind.tileSide = side;
            QVERIFY(writeRawPiece(file, kind, QSize(side, side), stream));
        } else {
            QVERIFY(writeStripPicture(file));
            QByteArray bytes = contentsOf(file);
            std::vector<uint32_t> offsets = arrayEntry(bytes, TIFFTAG_STRIPOFFSETS);
            std::vector<uint32_t> counts = arrayEntry(bytes, TIFFTAG_STRIPBYTECOUNTS);
            QCOMPARE(counts.size(), size_t(stripPictureSide / stripPictureRows));
            const size_t damaged = shape == QLatin1String("last cut") ? counts.size() - 1 : 2;
            if (shape == QLatin1String("inside"))
                offsets[damaged] = offsets[damaged - 1] + counts[damaged - 1] / 2;
            else
                counts[damaged] /= 2;
            QVERIFY(patchArray(bytes, TIFFTAG_STRIPOFFSETS, offsets) && patchArray(bytes, TIFFTAG_STRIPBYTECOUNTS, counts));
            QVERIFY(writeContents(file, bytes));
        }
        QVERIFY(QFileInfo(file).size() < 4 << 20);

#if !defined(__SANITIZE_ADDRESS__)
        malloc_trim(0);
        const qint64 before = ProcessCounters::statusBytes("VmRSS:");
#endif
        QString message;
        bool headerTaken = false;
        const qint64 growth = ProcessCounters::peakGrowth([&] {
            try {
                Project::TiffReader reader(file);
                headerTaken = true;
                const Bitmap picture(reader.readPicture(Project::TiffReader::Cmyk::Inks));
            } catch (const Project::AssetException &e) {
                message = e.message();
            }
        });
        QCOMPARE(message, QStringLiteral("Image %1 not readable: %2.").arg(file, refusal));
        QVERIFY2(headerTaken != byHeader, byHeader ? "the header read took the file for sound" : "the header read refused it");
#if !defined(__SANITIZE_ADDRESS__)
        // (The sanitizer keeps freed memory in quarantine and the marks of what was used: what the process
        // holds after the refusal there tells nothing of the reader.)
        malloc_trim(0);
        const qint64 kept = ProcessCounters::statusBytes("VmRSS:") - before;
        QVERIFY2(kept < 8 << 20, qPrintable(QStringLiteral("%1 MB kept after the refusal").arg(kept >> 20)));
#endif
        if (growth < 0)
            QSKIP(qPrintable(ProcessCounters::resetPeakMemory()));
        qint64 allowed = (16 << 20) + held;
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer marks an eighth of every allocation in memory of its own, the bitmap's too.
        allowed += qint64(23170) * 23170 * 3 / 8;
#endif
        QVERIFY2(growth < allowed, qPrintable(QStringLiteral("the read took %1 MB").arg(growth >> 20)));
    }

    // Pieces may share their bytes: writers store a blank tile once for all the blank tiles of a picture, or
    // the one row of a picture whose rows are all alike once for all of them. Such files still read.
    void piecesSharingTheirBytesStillRead_data()
    {
        QTest::addColumn<bool>("tiled");
        QTest::newRow("blank deflate tiles sharing one piece") << true;
        QTest::newRow("LZW rows alike, sharing one strip") << false;
    }
    void piecesSharingTheirBytesStillRead()
    {
        QFETCH(bool, tiled);
        const QSize size(1000, 700);
        TiffKind kind = tiffKind(3, 8, PHOTOMETRIC_RGB);
        kind.tiled = tiled;
        kind.tileSide = 256;
        kind.rowsPerStrip = 1;
        kind.compression = tiled ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_LZW;
        // Tiles on the diagonal carry the pattern, the others are black; rows are all alike.
        const auto blank = [&](int x, int y) { return tiled && x / 256 != y / 256; };
        const auto value = [&](int x, int y, int s) {
            return blank(x, y) ? 0.0 : double((x * 7 + (tiled ? y * 13 : 0) + s * 29) % 256);
        };
        const QString file = path(QStringLiteral("shared-%1.tif").arg(tiled ? QStringLiteral("tiles") : QStringLiteral("rows")));
        QVERIFY(writeTiff(file, kind, size, value));
        QByteArray bytes = contentsOf(file);
        const uint16_t offsetsTag = tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS;
        const uint16_t countsTag = tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS;
        std::vector<uint32_t> offsets = arrayEntry(bytes, offsetsTag);
        std::vector<uint32_t> counts = arrayEntry(bytes, countsTag);
        const int across = (size.width() + 255) / 256;
        for (size_t i = 1; i < offsets.size(); ++i) {
            // The first blank tile is the second of the first row.
            const size_t shared = tiled ? 1 : 0;
            if (tiled && !blank(int(i % size_t(across)) * 256, int(i / size_t(across)) * 256))
                continue;
            offsets[i] = offsets[shared];
            counts[i] = counts[shared];
        }
        QVERIFY(patchArray(bytes, offsetsTag, offsets) && patchArray(bytes, countsTag, counts));
        QVERIFY(writeContents(file, bytes));

        Project::TiffReader reader(file);
        const Bitmap bitmap(reader.readPicture(Project::TiffReader::Cmyk::Inks));
        QVERIFY(bitmap);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                for (int c = 0; c < 3; ++c) {
                    const double expected = value(x, y, c) / 255.0;
                    const double actual = decodedValue(bitmap.get(), x, y, c);
                    if (actual != expected)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5").arg(x).arg(y).arg(c).arg(actual).arg(expected)));
                }
            }
        }
    }

    // The header read of a flat picture, whose one strip is coded in far fewer bytes than photographs are,
    // decodes only the start of it: the decode proves the rest. So a file whose data ends just before the
    // picture's last rows passes the header read, and its decode refuses it.
    void headerReadDecodesOnlyTheStartOfAFlatPicture()
    {
        const QSize size(6000, 4000);
        TiffKind kind = tiffKind(1, 8, PHOTOMETRIC_MINISBLACK);
        kind.compression = COMPRESSION_LZW;
        kind.rowsPerStrip = uint32_t(size.height());
        const QString file = path(QStringLiteral("flat-cut.tif"));
        QVERIFY(writeTiff(file, kind, size, [](int, int, int) { return 200.0; }));
        QByteArray bytes = contentsOf(file);
        const std::vector<uint32_t> count = arrayEntry(bytes, TIFFTAG_STRIPBYTECOUNTS);
        QCOMPARE(count.size(), size_t(1));
        // Beyond what deflate could make of its bytes.
        QVERIFY2(qint64(size.width()) * size.height() > qint64(count[0]) * 1032, qPrintable(QString::number(count[0])));
        QVERIFY(patchEntry(bytes, TIFFTAG_STRIPBYTECOUNTS, count[0] - 64));
        QVERIFY(writeContents(file, bytes));

        QString message;
        bool headerTaken = false;
        try {
            Project::TiffReader reader(file);
            headerTaken = true;
            const Bitmap bitmap(reader.readPicture(Project::TiffReader::Cmyk::Inks));
        } catch (const Project::AssetException &e) {
            message = e.message();
        }
        QVERIFY2(headerTaken, qPrintable(QStringLiteral("the header read decoded the whole picture: %1").arg(message)));
        QCOMPARE(message, QStringLiteral("Image %1 not readable: its pixel data ends early.").arg(file));
    }

    // A picture read reduced, as previews are, holds in each pixel the mean of the block of the whole picture
    // it stands for (a palette picture the block's first index), across strips, tiles and bands that do not
    // line up with the blocks; pictures stored plane by plane, and 1-bit ones, come whole.
    void reducedReadsAverageEachBlock_data()
    {
        QTest::addColumn<TiffKind>("kind");
        QTest::addColumn<bool>("reduced");
        const auto layout = [](TiffKind kind, uint16_t compression, bool planar = false, bool tiled = false) {
            kind.compression = compression;
            kind.planar = planar;
            kind.tiled = tiled;
            return kind;
        };
        TiffKind lzw = layout(tiffKind(3, 8, PHOTOMETRIC_RGB), COMPRESSION_LZW);
        lzw.predictor = PREDICTOR_HORIZONTAL;
        QTest::newRow("8-bit RGB, LZW strips") << lzw << true;
        QTest::newRow("16-bit RGBA, associated, tiled")
            << layout(tiffKind(4, 16, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, {EXTRASAMPLE_ASSOCALPHA}), COMPRESSION_NONE, false, true)
            << true;
        QTest::newRow("32-bit float RGB") << tiffKind(3, 32, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP) << true;
        QTest::newRow("8-bit grey") << tiffKind(1, 8, PHOTOMETRIC_MINISBLACK) << true;
        QTest::newRow("16-bit grey, min-is-white") << tiffKind(1, 16, PHOTOMETRIC_MINISWHITE) << true;
        QTest::newRow("8-bit palette") << tiffKind(1, 8, PHOTOMETRIC_PALETTE) << true;
        QTest::newRow("8-bit CMYK") << tiffKind(4, 8, PHOTOMETRIC_SEPARATED) << true;
        QTest::newRow("CIE L*a*b*") << tiffKind(3, 8, PHOTOMETRIC_CIELAB) << true;
        QTest::newRow("16-bit RGB, planar") << layout(tiffKind(3, 16, PHOTOMETRIC_RGB), COMPRESSION_NONE, true) << false;
        QTest::newRow("1-bit min-is-white") << tiffKind(1, 1, PHOTOMETRIC_MINISWHITE) << false;
    }
    void reducedReadsAverageEachBlock()
    {
        QFETCH(TiffKind, kind);
        QFETCH(bool, reduced);
        const int factor = 3;
        const QString file = path(QStringLiteral("reduced-%1.tif").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(writeTiff(file, kind));
        Project::TiffReader reader(file, Project::TiffReader::Opening::Decode);
        const Bitmap whole(reader.readPicture(Project::TiffReader::Cmyk::PlainRgb));
        const Bitmap reduction(reader.readPicture(Project::TiffReader::Cmyk::PlainRgb, factor));
        QVERIFY(whole && reduction);
        const QSize size = reduced ? QSize((pictureWidth + factor - 1) / factor, (pictureHeight + factor - 1) / factor)
                                   : QSize(pictureWidth, pictureHeight);
        QCOMPARE(QSize(int(FreeImage_GetWidth(reduction.get())), int(FreeImage_GetHeight(reduction.get()))), size);
        QCOMPARE(FreeImage_GetImageType(reduction.get()), FreeImage_GetImageType(whole.get()));
        QCOMPARE(FreeImage_GetBPP(reduction.get()), FreeImage_GetBPP(whole.get()));
        const int channels = channelsOf(whole.get());
        const bool indices = FreeImage_GetImageType(whole.get()) == FIT_BITMAP && FreeImage_GetBPP(whole.get()) <= 8;
        const bool palette = kind.photometric == PHOTOMETRIC_PALETTE;
        const double step = indices ? 1.0 : FreeImage_GetImageType(whole.get()) == FIT_BITMAP ? 1.0 / 255 : 1.0 / 65535;
        const int side = reduced ? factor : 1;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                for (int c = 0; c < channels; ++c) {
                    double sum = 0.0;
                    int count = 0;
                    for (int by = y * side; by < std::min(pictureHeight, (y + 1) * side); ++by) {
                        for (int bx = x * side; bx < std::min(pictureWidth, (x + 1) * side); ++bx) {
                            if (palette && (by != y * side || bx != x * side))
                                continue;
                            sum += decodedValue(whole.get(), bx, by, c);
                            ++count;
                        }
                    }
                    const double expected = sum / count;
                    const double actual = decodedValue(reduction.get(), x, y, c);
                    const bool floating = kind.floating();
                    const double tolerance = floating ? 1e-6 * std::max(1.0, std::abs(expected)) : step / 2 + 1e-9;
                    if (std::abs(actual - expected) > tolerance)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5").arg(x).arg(y).arg(c).arg(actual).arg(expected)));
                }
            }
        }
    }

    // A large picture read reduced never holds the picture whole: strips larger than the reader decodes at
    // once go row by row, and tiles a band at a time.
    void reducedReadsHoldNoWholePicture_data()
    {
        QTest::addColumn<bool>("tiled");
        QTest::newRow("RGB in one LZW strip") << false;
        QTest::newRow("RGB in 256-pixel LZW tiles") << true;
    }
    void reducedReadsHoldNoWholePicture()
    {
        QFETCH(bool, tiled);
        const QSize size(4000, 3000);
        TiffKind kind = tiffKind(3, 8, PHOTOMETRIC_RGB);
        kind.compression = COMPRESSION_LZW;
        kind.predictor = PREDICTOR_HORIZONTAL;
        kind.rowsPerStrip = uint32_t(size.height());
        kind.tiled = tiled;
        kind.tileSide = 256;
        const QString file = path(QStringLiteral("reduced-large-%1.tif").arg(tiled ? QStringLiteral("tiles") : QStringLiteral("strip")));
        const auto value = [](int x, int y, int s) { return double((x * 7 + y * 13 + s * 29) % 251); };
        QVERIFY(writeTiff(file, kind, size, value));

        Bitmap bitmap;
        const qint64 growth = ProcessCounters::peakGrowth([&] {
            Project::TiffReader reader(file, Project::TiffReader::Opening::Decode);
            bitmap.reset(reader.readPicture(Project::TiffReader::Cmyk::PlainRgb, 10));
        });
        QVERIFY(bitmap);
        QCOMPARE(QSize(int(FreeImage_GetWidth(bitmap.get())), int(FreeImage_GetHeight(bitmap.get()))), QSize(400, 300));
        if (growth < 0)
            QSKIP(qPrintable(ProcessCounters::resetPeakMemory()));
        const qint64 wholeBytes = qint64(size.width()) * size.height() * 3;
        QVERIFY2(growth < wholeBytes / 4, qPrintable(QStringLiteral("the read took %1 MB of the picture's %2 MB").arg(growth >> 20).arg(wholeBytes >> 20)));
    }

    // Large pictures stored as one strip, one strip a plane, or planes of tiles take little more memory to
    // read than their bitmap: the reader never holds a plane, or the whole picture, beside it.
    void largePicturesTakeLittleMoreThanTheirBitmap_data()
    {
        QTest::addColumn<TiffKind>("kind");
        TiffKind kind = tiffKind(3, 8, PHOTOMETRIC_RGB);
        kind.compression = COMPRESSION_ADOBE_DEFLATE;
        kind.rowsPerStrip = std::numeric_limits<uint32_t>::max();
        QTest::newRow("interleaved in one strip") << kind;
        kind.planar = true;
        QTest::newRow("planar, one strip a plane") << kind;
        kind.tiled = true;
        kind.tileSide = 256;
        QTest::newRow("planar in 256-pixel tiles") << kind;
    }
    void largePicturesTakeLittleMoreThanTheirBitmap()
    {
        QFETCH(TiffKind, kind);
        const int width = 2400;
        const int height = 2000;
        const QString file = path(QStringLiteral("large-%1.tif").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(writeTiff(file, kind, QSize(width, height)));

        if (const QString unwatched = ProcessCounters::resetPeakMemory(); !unwatched.isEmpty())
            QSKIP(qPrintable(unwatched));
        Bitmap bitmap;
        const qint64 growth = ProcessCounters::peakGrowth([&] {
            Project::TiffReader reader(file);
            bitmap.reset(reader.readPicture(Project::TiffReader::Cmyk::Inks));
        });
        QVERIFY(bitmap);
        const qint64 bitmapBytes = qint64(FreeImage_GetPitch(bitmap.get())) * height;
        QVERIFY2(growth > 0 && growth < bitmapBytes * 7 / 5,
                 qPrintable(QStringLiteral("the read took %1 MB for a bitmap of %2 MB").arg(growth >> 20).arg(bitmapBytes >> 20)));
        for (const QPoint point : {QPoint(0, 0), QPoint(width - 1, height - 1), QPoint(1283, 977), QPoint(255, 256)}) {
            for (int c = 0; c < 3; ++c)
                QCOMPARE(decodedValue(bitmap.get(), point.x(), point.y(), c), expectation(kind, true, point.x(), point.y(), c).value);
        }
    }

    // Flat pictures, as scans of blank pages are, whose codec codes a strip or tile in fewer bytes than
    // deflate could fill it from: the header read decodes only the start of such pieces, the decode proves
    // the rest as it goes, and the picture reads whole, its last rows of detail in place.
    void flatPicturesCodedSmallerThanDeflateCouldStillRead_data()
    {
        QTest::addColumn<TiffKind>("kind");
        QTest::addColumn<QSize>("size");
        const auto kind = [](TiffKind k, uint16_t compression, bool planar, uint32_t tileSide) {
            k.compression = compression;
            k.planar = planar;
            k.tiled = tileSide > 0;
            k.tileSide = tileSide;
            k.rowsPerStrip = std::numeric_limits<uint32_t>::max();
            return k;
        };
        QTest::newRow("8-bit grey in one ZSTD strip")
            << kind(tiffKind(1, 8, PHOTOMETRIC_MINISBLACK), COMPRESSION_ZSTD, false, 0) << QSize(3000, 2000);
        QTest::newRow("RGB in one ZSTD strip a plane")
            << kind(tiffKind(3, 8, PHOTOMETRIC_RGB), COMPRESSION_ZSTD, true, 0) << QSize(3000, 2000);
        QTest::newRow("16-bit RGB in 1024-pixel ZSTD tiles")
            << kind(tiffKind(3, 16, PHOTOMETRIC_RGB), COMPRESSION_ZSTD, false, 1024) << QSize(2500, 1500);
    }
    void flatPicturesCodedSmallerThanDeflateCouldStillRead()
    {
        QFETCH(TiffKind, kind);
        QFETCH(QSize, size);
        const int detail = size.height() - 16;
        const auto value = [&](int x, int y, int s) {
            return y < detail ? std::round(kind.top() * (0.35 + 0.2 * s)) : double((x * 7 + y * 3 + s * 29) % 256);
        };
        const QString file = path(
            QStringLiteral("flat-%1.tif").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(writeTiff(file, kind, size, value));
        TIFF *tiff = TIFFOpen(QFile::encodeName(file).constData(), "r");
        QVERIFY(tiff);
        const uint64_t pieceBytes = uint64_t(kind.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
        const uint64_t firstStored = TIFFGetStrileByteCount(tiff, 0);
        TIFFClose(tiff);
        // Beyond what deflate could make of the stored bytes (about 1032 times as many), and larger than a
        // piece the reader decodes at once.
        QVERIFY2(pieceBytes > firstStored * 1032 && pieceBytes > (4u << 20),
                 qPrintable(QStringLiteral("%1 bytes stored for %2").arg(firstStored).arg(pieceBytes)));

        Project::TiffReader reader(file);
        const Bitmap bitmap(reader.readPicture(Project::TiffReader::Cmyk::Inks));
        QVERIFY(bitmap);
        const int channels = channelsOf(bitmap.get());
        // 8-bit grey keeps its values as indices into a grey palette.
        const double scale = kind.samples == 1 && kind.bits == 8 ? 1.0 : kind.top();
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                for (int c = 0; c < channels; ++c) {
                    const double expected = value(x, y, kind.colourSamples() == 1 ? 0 : c) / scale;
                    const double actual = decodedValue(bitmap.get(), x, y, c);
                    if (actual != expected)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5")
                                             .arg(x)
                                             .arg(y)
                                             .arg(c)
                                             .arg(actual)
                                             .arg(expected)));
                }
            }
        }
    }

    // Damaged files never make the reader touch memory that is not the file's or the bitmap's (the
    // sanitizer build runs this): each is refused with the file named, or, where damage inside
    // compressed data goes unnoticed, decodes to the size its header announced.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("refusal"); // what the message says; empty: refusal or decode both sound
        QTest::newRow("nothing but the header") << "header" << "not readable.";
        QTest::newRow("cut inside the directory") << "directory" << "not readable.";
        QTest::newRow("cut inside the pixels, directory first") << "pixels" << "runs past the end of the file";
        QTest::newRow("strip placed beyond the end") << "offset" << "runs past the end of the file";
        QTest::newRow("strip longer than the file") << "count" << "runs past the end of the file";
        QTest::newRow("200000 pixels a side") << "size" << "out of range";
        QTest::newRow("unknown colour model") << "photometric" << "is not supported";
        QTest::newRow("3 bits a sample") << "bits" << "is not supported";
        QTest::newRow("LZW strips garbled") << "lzw" << "";
        QTest::newRow("deflate tiles garbled") << "deflate" << "";
        QTest::newRow("JPEG strips garbled") << "jpeg" << "";
        QTest::newRow("JPEG strip cut short") << "jpeg cut" << "ends early";
    }
    void damagedFiles()
    {
        QFETCH(QString, damage);
        QFETCH(QString, refusal);
        const QString file = path(QStringLiteral("damaged-%1.tif").arg(damage));
        TiffKind kind = tiffKind(3, 8, PHOTOMETRIC_RGB);
        if (damage == QLatin1String("bits"))
            kind = tiffKind(1, 8, PHOTOMETRIC_MINISBLACK);
        else if (damage == QLatin1String("lzw"))
            kind.compression = COMPRESSION_LZW;
        else if (damage == QLatin1String("deflate"))
            kind.compression = COMPRESSION_ADOBE_DEFLATE, kind.tiled = true;
        else if (damage.startsWith(QLatin1String("jpeg")))
            kind = tiffKind(3, 8, PHOTOMETRIC_YCBCR), kind.compression = COMPRESSION_JPEG;
        // One strip, so that its offset and byte count sit in their entries themselves. libtiff works out
        // the byte count of an uncompressed strip itself when the stated one cannot be right.
        if (damage == QLatin1String("offset") || damage == QLatin1String("count"))
            kind.rowsPerStrip = pictureHeight;
        if (damage == QLatin1String("count"))
            kind.compression = COMPRESSION_LZW;
        QVERIFY(writeTiff(file, kind));
        if (damage == QLatin1String("jpeg cut")) {
            // The file stays whole; the second strip's stream, and its byte count, end halfway.
            TIFF *source = TIFFOpen(QFile::encodeName(file).constData(), "r");
            QVERIFY(source);
            std::vector<QByteArray> strips;
            for (uint32_t i = 0; i < TIFFNumberOfStrips(source); ++i) {
                QByteArray strip(int(TIFFGetStrileByteCount(source, i)), '\0');
                QCOMPARE(TIFFReadRawStrip(source, i, strip.data(), strip.size()), tmsize_t(strip.size()));
                strips.push_back(strip);
            }
            uint32_t tablesSize = 0;
            void *tables = nullptr;
            QCOMPARE(TIFFGetField(source, TIFFTAG_JPEGTABLES, &tablesSize, &tables), 1);
            const QByteArray tableBytes(static_cast<const char *>(tables), int(tablesSize));
            TIFFClose(source);
            QCOMPARE(strips.size(), size_t(2));
            strips[1].truncate(strips[1].size() / 2);
            TIFF *cut = TIFFOpen(QFile::encodeName(file).constData(), "w");
            QVERIFY(cut);
            setDirectory(cut, kind, pictureWidth, pictureHeight);
            TIFFSetField(cut, TIFFTAG_ROWSPERSTRIP, 16);
            TIFFSetField(cut, TIFFTAG_JPEGTABLES, tablesSize, tableBytes.constData());
            bool written = true;
            for (uint32_t i = 0; i < strips.size(); ++i)
                written = written && TIFFWriteRawStrip(cut, i, strips[i].data(), strips[i].size()) == strips[i].size();
            written = written && TIFFWriteDirectory(cut) == 1;
            TIFFClose(cut);
            QVERIFY(written);
        }
        if (damage == QLatin1String("pixels")) {
            // exiftool rewrites a file with its directory first, as cameras do.
            QVERIFY(ExiftoolReading::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                          QStringLiteral("-ExifIFD:ColorSpace=Uncalibrated"), file}));
        }
        QByteArray bytes = contentsOf(file);
        const int directory = int(littleEndian(bytes, 4, 4));
        if (damage == QLatin1String("header")) {
            bytes.truncate(8);
        } else if (damage == QLatin1String("directory")) {
            bytes.truncate(directory + 20);
        } else if (damage == QLatin1String("pixels")) {
            QVERIFY2(directory < bytes.size() / 2, "directory not first");
            bytes.truncate(bytes.size() * 2 / 3);
        } else if (damage == QLatin1String("offset") || damage == QLatin1String("count")) {
            if (damage == QLatin1String("offset"))
                QVERIFY(patchEntry(bytes, TIFFTAG_STRIPOFFSETS, uint32_t(bytes.size() + 1000)));
            else
                QVERIFY(patchEntry(bytes, TIFFTAG_STRIPBYTECOUNTS, 0x7ffffff0u));
        } else if (damage == QLatin1String("size")) {
            QVERIFY(patchEntry(bytes, TIFFTAG_IMAGEWIDTH, 200000));
            QVERIFY(patchEntry(bytes, TIFFTAG_IMAGELENGTH, 200000));
        } else if (damage == QLatin1String("photometric")) {
            QVERIFY(patchEntry(bytes, TIFFTAG_PHOTOMETRIC, 99));
        } else if (damage == QLatin1String("bits")) {
            QVERIFY(patchEntry(bytes, TIFFTAG_BITSPERSAMPLE, 3));
        } else if (damage != QLatin1String("jpeg cut")) {
            // The pixel data lies between the header and the directory that libtiff writes last.
            for (int i = 8 + (directory - 8) / 3; i < directory - (directory - 8) / 3; i += 7)
                bytes[i] = static_cast<char>(bytes.at(i) ^ 0x5a);
        }
        QVERIFY(writeContents(file, bytes));

        try {
            Project::TiffReader reader(file);
            const Bitmap bitmap(reader.readPicture(Project::TiffReader::Cmyk::Inks));
            QVERIFY2(refusal.isEmpty(), "a damaged file was taken for sound");
            QCOMPARE(QSize(int(FreeImage_GetWidth(bitmap.get())), int(FreeImage_GetHeight(bitmap.get()))),
                     QSize(reader.facts().width, reader.facts().height));
        } catch (const Project::AssetException &e) {
            QCOMPARE(e.code(), int(Project::AssetException::NotReadable));
            QVERIFY2(e.message().startsWith(QStringLiteral("Image %1 not readable").arg(file)), qPrintable(e.message()));
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        }
    }
};

BRELVO_TEST_MAIN_WITH(QCoreApplication, TestTiffReader)
#include "tst_tiffreader.moc"
