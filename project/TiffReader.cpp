#include "project/TiffReader.h"

#include "app/Log.h"
#include "project/AssetException.h"
#include "project/AssetItemImage.h"
#include "project/StoppableDecode.h"
#include "project/TiffRowTarget.h"

#include <FreeImage.h>
#include <tiffio.h>


#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

namespace Project {

namespace {

// The samples of one row that the picture uses (colour, then alpha), wherever they lie: interleaved in
// one buffer or each in a plane of its own. Sample slot s of pixel x starts at base[s] + x * step.
struct TiffReaderSampleRow
{
    const unsigned char *base[5] = {};
    size_t step = 0;
};

// A 16-bit float sample as HDR tools write them.
struct TiffReaderHalf
{
    uint16_t bits;
};

float tiffReaderWiden(TiffReaderHalf half)
{
    const uint32_t sign = uint32_t(half.bits & 0x8000u) << 16;
    uint32_t exponent = (half.bits >> 10) & 0x1fu;
    uint32_t mantissa = half.bits & 0x3ffu;
    uint32_t bits = sign;
    if (exponent == 0x1fu) {
        bits |= 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits |= ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {
        // Subnormal: shift the mantissa up to its leading one.
        exponent = 113u;
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            --exponent;
        }
        bits |= (exponent << 23) | ((mantissa & 0x3ffu) << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// 64-bit floats are kept as single ones, which is what the renderer reads.
float tiffReaderWiden(double value)
{
    return static_cast<float>(value);
}

template <typename T>
T tiffReaderWiden(T value)
{
    return value;
}

// Sample slot s of pixel x, as the type the bitmap holds.
template <typename Stored, typename T>
T tiffReaderLoad(const TiffReaderSampleRow &row, int slot, uint32_t x)
{
    Stored value;
    std::memcpy(&value, row.base[slot] + static_cast<size_t>(x) * row.step, sizeof value);
    return tiffReaderWiden(value);
}

// Colour stored multiplied by its alpha, brought back to the straight colour the renderer blends.
template <typename T>
T tiffReaderStraight(T colour, T alpha)
{
    if constexpr (std::is_floating_point_v<T>) {
        return alpha > T(0) ? colour / alpha : colour;
    } else {
        constexpr uint32_t top = std::numeric_limits<T>::max();
        if (alpha == 0)
            return 0;
        return static_cast<T>(std::min<uint32_t>(top, (uint32_t(colour) * top + alpha / 2u) / alpha));
    }
}

// Grey or colour samples, with or without alpha, into one pixel of an RGB(A) bitmap whose channels lie in
// the given order.
template <typename Stored, typename T, int ColourSamples, bool Alpha>
void tiffReaderColourRow(const TiffReaderSampleRow &row, uint32_t width, bool premultiplied, T *out,
                         const int (&order)[4])
{
    constexpr int channels = Alpha ? 4 : 3;
    for (uint32_t x = 0; x < width; ++x) {
        T colour[3];
        for (int c = 0; c < 3; ++c)
            colour[c] = tiffReaderLoad<Stored, T>(row, ColourSamples == 1 ? 0 : c, x);
        T *pixel = out + static_cast<size_t>(x) * channels;
        if constexpr (Alpha) {
            const T alpha = tiffReaderLoad<Stored, T>(row, ColourSamples, x);
            if (premultiplied) {
                for (T &c : colour)
                    c = tiffReaderStraight(c, alpha);
            }
            pixel[order[3]] = alpha;
        }
        for (int c = 0; c < 3; ++c)
            pixel[order[c]] = colour[c];
    }
}

template <typename Stored, typename T = Stored>
void tiffReaderCopySamples(const TiffReaderSampleRow &row, uint32_t width, int samples, T *out)
{
    for (uint32_t x = 0; x < width; ++x) {
        for (int s = 0; s < samples; ++s)
            out[static_cast<size_t>(x) * samples + s] = tiffReaderLoad<Stored, T>(row, s, x);
    }
}

// Inks to RGB without a profile, as the image library does for a CMYK file it is not asked to keep.
template <typename T>
void tiffReaderPlainCmykRow(const TiffReaderSampleRow &row, uint32_t width, T *out, const int (&order)[4])
{
    constexpr uint32_t top = std::numeric_limits<T>::max();
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t white = top - tiffReaderLoad<T, T>(row, 3, x);
        T *pixel = out + static_cast<size_t>(x) * 3;
        for (int c = 0; c < 3; ++c)
            pixel[order[c]] = static_cast<T>((top - tiffReaderLoad<T, T>(row, c, x)) * white / top);
    }
}

template <typename T>
void tiffReaderInvertRow(T *values, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x)
        values[x] = static_cast<T>(std::numeric_limits<T>::max() - values[x]);
}

// Linear RGB of CIE XYZ, for the primaries whose white is the equal-energy point, as the image library's
// HDR decoding gives it.
void tiffReaderXyzToRgb(float *pixels, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x, pixels += 3) {
        const double cx = pixels[0], cy = pixels[1], cz = pixels[2];
        pixels[0] = float(2.690 * cx - 1.276 * cy - 0.414 * cz);
        pixels[1] = float(-1.022 * cx + 1.978 * cy + 0.044 * cz);
        pixels[2] = float(0.061 * cx - 0.224 * cy + 1.163 * cz);
    }
}

template <int Channels>
void tiffReaderSwapRedBlue(unsigned char *row, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x, row += Channels)
        std::swap(row[0], row[2]);
}

constexpr int tiffReaderBgrOrder[4] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA};
constexpr int tiffReaderRgbOrder[4] = {0, 1, 2, 3};

bool tiffReaderSizeAcceptable(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= uint32_t(AssetItemImage::maximumSide)
        && height <= uint32_t(AssetItemImage::maximumSide)
        && qint64(width) * qint64(height) <= AssetItemImage::maximumPixelCount;
}

// The most bytes a codec can make of the given stored bytes, or none where it has no such bound: JPEG, fax
// and the newer codecs code a flat area in next to nothing.
std::optional<uint64_t> tiffReaderLargestDecode(uint16_t compression, uint64_t stored)
{
    // Keeps the products below from overflowing; no file comes near it.
    stored = std::min<uint64_t>(stored, uint64_t(1) << 48);
    switch (compression) {
    case COMPRESSION_NONE:
        return stored;
    case COMPRESSION_PACKBITS:
        // Two bytes repeat one byte at most 128 times.
        return stored * 64 + 128;
    case COMPRESSION_LZW:
        // A code takes at least 9 bits and stands for a string no longer than the code table (5119
        // entries, with the room libtiff leaves for writers that overrun it).
        return (stored * 8 / 9 + 1) * 5120;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        // A match of at most 258 bytes takes at least two bits.
        return stored * 1032 + 1032;
    default:
        return std::nullopt;
    }
}

// How much a piece's stored bytes are taken to make without proof: what photographs and detailed scans
// reach with any codec, and far less than damaged data can seem to state within the largest decodes above
// (a small picture's strip stated as a huge one's). A piece stated beyond it is flat or damaged: the header
// read decodes its start, and the decode proves the rest as it goes.
uint64_t tiffReaderPlausibleDecode(uint64_t stored)
{
    return std::min<uint64_t>(stored, uint64_t(1) << 48) * 64;
}

// libjpeg makes up what a stream lacks: it codes the rest of a picture whose data ends early as grey and
// says so only in a warning.
bool tiffReaderFillsIn(uint16_t compression)
{
    return compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
}

// The most the reader decodes at once from a strip, or from a large piece whose codec fills in.
constexpr int64_t tiffReaderLargestPiece = 4 << 20;

// The most a header read decodes of the pieces it cannot vouch for, in all: a few milliseconds' work.
constexpr int64_t tiffReaderHeaderDecode = tiffReaderLargestPiece;

// A decode buffer that is not cleared first: its pages take memory only as the codec fills them, so a
// size the file states costs no more than the data behind it.
std::unique_ptr<unsigned char[]> tiffReaderBuffer(uint64_t rows, uint64_t rowBytes)
{
    if (rowBytes != 0 && rows > std::numeric_limits<size_t>::max() / rowBytes)
        throw std::bad_alloc();
    return std::unique_ptr<unsigned char[]>(new unsigned char[static_cast<size_t>(rows * rowBytes)]);
}

} // namespace

// How the directory's pixels are stored and what they become.
struct TiffReader::Layout
{
    enum Kind {
        Indexed, // one sample of 1, 4 or 8 bits, grey or palette: rows copied as they are, with a palette
        Samples, // byte-sized samples converted pixel by pixel
        Rgba     // colour models libtiff turns into RGBA itself (YCbCr, CIE L*a*b*)
    };
    Kind kind = Samples;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample = 1;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    bool planar = false;
    int colourSamples = 1;
    int alphaSample = -1;
    bool premultiplied = false;
    bool tiled = false;
    bool xyz = false; // samples are CIE X, Y and Z

    bool alpha() const { return alphaSample >= 0; }
    bool cmyk() const { return photometric == PHOTOMETRIC_SEPARATED; }
};

// How the directory's strips or tiles cover the picture, plane after plane.
struct TiffReader::Grid
{
    uint32_t pieces = 0;
    uint32_t pieceWidth = 0;
    uint32_t pieceLength = 0;
    uint64_t across = 0;
    uint64_t perPlane = 0;
};

// One strip or tile: where it lies, the part of it the picture uses, and the bytes it must decode to.
struct TiffReader::Piece
{
    uint32_t index = 0;
    uint16_t plane = 0;
    uint32_t top = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
    int64_t bytes = 0;
};

TiffReader::TiffReader(const QString &fileName, Opening opening)
    : m_fileName(fileName)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        fail(QStringLiteral("there is not enough memory to open it"));
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffReader::keepError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffReader::noteWarning, this);
    // Read through file calls rather than a mapping (a file cut short by another program while it is
    // mapped would end the process), which end early once the program ends.
    m_tiff.reset(StoppableDecode::openTiff(fileName, options));
    TIFFOpenOptionsFree(options);
    if (!m_tiff)
        fail();

    // The directory's own memory is freed by the next directory read: everything kept is copied now.
    uint32_t profileSize = 0;
    const void *profile = nullptr;
    if (TIFFGetField(m_tiff.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) == 1 && profile && profileSize > 0
        && profileSize <= uint32_t(std::numeric_limits<int>::max()))
        m_facts.iccProfile = QByteArray(static_cast<const char *>(profile), static_cast<int>(profileSize));
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(m_tiff.get(), TIFFTAG_ORIENTATION, &orientation) == 1 && orientation >= 1 && orientation <= 8)
        m_facts.orientation = orientation;
    const char *text = nullptr;
    if (TIFFGetField(m_tiff.get(), TIFFTAG_MAKE, &text) == 1 && text)
        m_facts.make = QString::fromLatin1(text);
    text = nullptr;
    if (TIFFGetField(m_tiff.get(), TIFFTAG_MODEL, &text) == 1 && text)
        m_facts.model = QString::fromLatin1(text);

    const Layout layout = readLayout();
    m_unproven = examinePieces(layout);
    if (opening == Opening::HeaderRead)
        prove(layout, m_unproven, tiffReaderHeaderDecode);
    // A one-pixel bitmap of the kind the picture decodes to tells its type, depth and colour type
    // (the image library reads the colour type off the palette) without the picture's memory.
    const Picture sample = allocate(layout, Cmyk::Inks, 1, 1);
    m_facts.width = static_cast<int>(layout.width);
    m_facts.height = static_cast<int>(layout.height);
    m_facts.imageType = FreeImage_GetImageType(sample.bitmap);
    m_facts.colorType = FreeImage_GetColorType(sample.bitmap);
    m_facts.bitsPerPixel = static_cast<int>(FreeImage_GetBPP(sample.bitmap));
    m_facts.pitch = static_cast<int>(TiffRowTarget::pitchOf(layout.width, m_facts.bitsPerPixel));
    FreeImage_Unload(sample.bitmap);
}

TiffReader::~TiffReader() = default;

void TiffReader::Closer::operator()(struct tiff *file) const
{
    TIFFClose(file);
}

int TiffReader::keepError(struct tiff *, void *reader, const char *module, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    static_cast<TiffReader *>(reader)->m_errors.append(module ? QStringLiteral("%1: %2").arg(QString::fromUtf8(module), QString::fromUtf8(text))
                                                              : QString::fromUtf8(text));
    return 1;
}

// libtiff warns of every tag it does not know and of harmless slips of writers, which are dropped. What
// its JPEG codecs warn of the pixel data is kept: a stream that ends early is finished in grey, and one
// smaller than its strip or tile is decoded into part of it, the rest left as it was.
int TiffReader::noteWarning(struct tiff *, void *reader, const char *, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    DataWarnings &warnings = static_cast<TiffReader *>(reader)->m_warnings;
    if (QByteArray(text).toLower().contains("premature end"))
        warnings.endedEarly = true;
    static constexpr char smaller[] = "Improper JPEG strip/tile size";
    if (std::strncmp(text, smaller, sizeof smaller - 1) == 0) {
        // "expected WxH, got wxh"; a size not read covers nothing.
        unsigned width = 0;
        unsigned height = 0;
        if (std::sscanf(text + sizeof smaller - 1, ", expected %*ux%*u, got %ux%u", &width, &height) != 2)
            width = height = 0;
        warnings.smallerStream = true;
        warnings.streamWidth = width;
        warnings.streamHeight = height;
    }
    return 1;
}

void TiffReader::fail(const QString &reason) const
{
    if (!m_errors.isEmpty())
        LOG_WARNING("project_asset-manager") << QStringLiteral("TIFF") << m_fileName << m_errors.join(QStringLiteral("; "));
    const QString message = reason.isEmpty()
        ? QStringLiteral("Image %1 not readable.").arg(m_fileName)
        : QStringLiteral("Image %1 not readable: %2.").arg(m_fileName, reason);
    throw AssetException(AssetException::NotReadable, message);
}

void TiffReader::failCannotFill(const Layout &layout) const
{
    if (layout.tiled) {
        uint32_t tileWidth = 0;
        uint32_t tileLength = 0;
        TIFFGetField(m_tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(m_tiff.get(), TIFFTAG_TILELENGTH, &tileLength);
        fail(QStringLiteral("its pixel data cannot fill the %1 x %2 tiles it states").arg(tileWidth).arg(tileLength));
    }
    fail(QStringLiteral("its pixel data cannot fill the %1 x %2 pixels it states").arg(layout.width).arg(layout.height));
}

void TiffReader::failDamaged(const Layout &layout, int errorsBefore) const
{
    // libtiff's codecs say so when the data ends before the rows they were asked for, and LZW when its
    // stream stops before its end code.
    for (int i = errorsBefore; i < m_errors.size(); ++i) {
        if (m_errors.at(i).contains(QLatin1String("not enough data"), Qt::CaseInsensitive))
            failCannotFill(layout);
        if (m_errors.at(i).contains(QLatin1String("not terminated with EOI code")))
            fail(QStringLiteral("its pixel data ends early"));
    }
    fail(QStringLiteral("its pixel data is damaged"));
}

void TiffReader::failUnsupported(const Layout &layout) const
{
    fail(QStringLiteral("its pixel layout (%1 samples of %2 bits, photometric interpretation %3) is not supported")
             .arg(layout.samplesPerPixel).arg(layout.bitsPerSample).arg(layout.photometric));
}

TiffReader::Layout TiffReader::readLayout()
{
    Layout layout;
    if (TIFFGetField(m_tiff.get(), TIFFTAG_IMAGEWIDTH, &layout.width) != 1 || TIFFGetField(m_tiff.get(), TIFFTAG_IMAGELENGTH, &layout.height) != 1)
        fail();
    if (!tiffReaderSizeAcceptable(layout.width, layout.height))
        fail(QStringLiteral("its size %1 x %2 is out of range").arg(layout.width).arg(layout.height));
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_COMPRESSION, &layout.compression);
    if (TIFFGetField(m_tiff.get(), TIFFTAG_PHOTOMETRIC, &layout.photometric) != 1)
        fail();
    layout.planar = planar == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1;
    layout.tiled = TIFFIsTiled(m_tiff.get()) != 0;
    const uint16_t samples = layout.samplesPerPixel;
    const uint16_t bits = layout.bitsPerSample;
    if (layout.sampleFormat == SAMPLEFORMAT_VOID)
        layout.sampleFormat = SAMPLEFORMAT_UINT;

    switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE:
        layout.colourSamples = 1;
        break;
    case PHOTOMETRIC_RGB:
        layout.colourSamples = 3;
        break;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_INKSET, &inkSet);
        if (inkSet != INKSET_CMYK || samples != 4)
            failUnsupported(layout);
        layout.colourSamples = 4;
        break;
    }
    case PHOTOMETRIC_YCBCR:
        if (layout.compression == COMPRESSION_JPEG && bits == 8 && samples == 3 && !layout.planar) {
            // The JPEG codec turns its YCbCr into RGB itself, rows at a time.
            if (TIFFSetField(m_tiff.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1)
                fail();
            layout.photometric = PHOTOMETRIC_RGB;
            layout.colourSamples = 3;
            break;
        }
        layout.kind = Layout::Rgba;
        break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        layout.kind = Layout::Rgba;
        break;
    case PHOTOMETRIC_LOGLUV:
        // HDR pictures: the codec hands out CIE XYZ as single floats, which become linear RGB.
        if ((layout.compression != COMPRESSION_SGILOG && layout.compression != COMPRESSION_SGILOG24) || samples != 3
            || layout.planar || TIFFSetField(m_tiff.get(), TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT) != 1)
            failUnsupported(layout);
        layout.colourSamples = 3;
        layout.bitsPerSample = 32;
        layout.sampleFormat = SAMPLEFORMAT_IEEEFP;
        layout.xyz = true;
        return layout;
    default:
        failUnsupported(layout);
    }
    if (layout.compression == COMPRESSION_OJPEG)
        layout.kind = Layout::Rgba;

    if (layout.kind == Layout::Rgba) {
        char message[1024] = {};
        TIFFRGBAImage image;
        if (TIFFRGBAImageOK(m_tiff.get(), message) != 1 || TIFFRGBAImageBegin(&image, m_tiff.get(), 1, message) != 1)
            failUnsupported(layout);
        // libtiff hands out RGBA; the alpha it found goes into the bitmap's fourth channel.
        if (image.alpha != 0)
            layout.alphaSample = 3;
        TIFFRGBAImageEnd(&image);
        return layout;
    }

    if (samples < layout.colourSamples)
        failUnsupported(layout);
    if (samples == 1 && (bits == 1 || bits == 4 || bits == 8) && layout.sampleFormat == SAMPLEFORMAT_UINT) {
        layout.kind = Layout::Indexed;
        return layout;
    }
    if (layout.photometric == PHOTOMETRIC_PALETTE)
        failUnsupported(layout);

    const int extras = samples - layout.colourSamples;
    if (extras > 0) {
        uint16_t count = 0;
        const uint16_t *types = nullptr;
        TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_EXTRASAMPLES, &count, &types);
        const uint16_t first = count > 0 && types ? types[0] : EXTRASAMPLE_UNSPECIFIED;
        // A lone extra sample of unstated meaning is taken as alpha, as writers that leave the tag out mean it.
        if (first == EXTRASAMPLE_ASSOCALPHA || first == EXTRASAMPLE_UNASSALPHA || extras == 1) {
            layout.alphaSample = layout.colourSamples;
            layout.premultiplied = first == EXTRASAMPLE_ASSOCALPHA;
        }
    }

    const bool integer = layout.sampleFormat == SAMPLEFORMAT_UINT;
    const bool floating = layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
    bool supported = false;
    if (layout.cmyk())
        supported = integer && (bits == 8 || bits == 16);
    else if (layout.colourSamples == 3 || layout.alpha())
        supported = (integer && (bits == 8 || bits == 16)) || (floating && (bits == 16 || bits == 32 || bits == 64));
    else
        supported = bits == 8 ? integer
                              : bits == 16 || bits == 32 ? (integer || layout.sampleFormat == SAMPLEFORMAT_INT || floating)
                                                         : bits == 64 && floating;
    if (!supported)
        failUnsupported(layout);
    return layout;
}

TiffReader::Grid TiffReader::gridOf(const Layout &layout) const
{
    TIFF *tiff = m_tiff.get();
    Grid grid;
    // libtiff counts the strips of a tiled picture as if it were one strip a plane.
    grid.pieces = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    grid.pieceWidth = layout.width;
    grid.pieceLength = layout.height;
    if (layout.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &grid.pieceWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &grid.pieceLength);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &grid.pieceLength);
        grid.pieceLength = std::min(grid.pieceLength, layout.height);
    }
    if (grid.pieces == 0 || grid.pieceWidth == 0 || grid.pieceLength == 0)
        fail();
    grid.across = (uint64_t(layout.width) + grid.pieceWidth - 1) / grid.pieceWidth;
    grid.perPlane = grid.across * ((uint64_t(layout.height) + grid.pieceLength - 1) / grid.pieceLength);
    return grid;
}

TiffReader::Piece TiffReader::pieceAt(const Layout &layout, const Grid &grid, uint32_t index) const
{
    const uint64_t inPlane = index % grid.perPlane;
    const uint64_t top = inPlane / grid.across * grid.pieceLength;
    const uint64_t left = inPlane % grid.across * grid.pieceWidth;
    Piece piece;
    piece.index = index;
    piece.plane = static_cast<uint16_t>(index / grid.perPlane);
    piece.top = static_cast<uint32_t>(top);
    piece.columns = static_cast<uint32_t>(std::min<uint64_t>(grid.pieceWidth, layout.width - left));
    // libtiff's RGBA reader decodes whole tiles; the reader's own loops decode only the tile rows inside the
    // picture.
    piece.rows = layout.tiled && layout.kind == Layout::Rgba
        ? grid.pieceLength
        : static_cast<uint32_t>(std::min<uint64_t>(grid.pieceLength, layout.height - top));
    piece.bytes = static_cast<int64_t>(layout.tiled ? TIFFVTileSize64(m_tiff.get(), piece.rows)
                                                    : TIFFVStripSize64(m_tiff.get(), piece.rows));
    return piece;
}

std::vector<uint32_t> TiffReader::examinePieces(const Layout &layout)
{
    TIFF *tiff = m_tiff.get();
    const toff_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    const Grid grid = gridOf(layout);
    std::vector<uint32_t> unproven;
    // Writers lay the pieces out one after another; only pieces out of that order can share bytes.
    bool oneAfterAnother = true;
    uint64_t previousEnd = 0;
    for (uint32_t i = 0; i < grid.pieces; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, i);
        const uint64_t stored = TIFFGetStrileByteCount(tiff, i);
        // Writers that leave parts of a picture out state them without bytes, which libtiff cannot decode.
        if (stored == 0)
            failCannotFill(layout);
        if (offset > fileSize || stored > fileSize - offset)
            fail(QStringLiteral("its pixel data runs past the end of the file"));
        oneAfterAnother = oneAfterAnother && offset >= previousEnd;
        previousEnd = offset + stored;
        // Refused before anything is allocated: a few bytes that state a huge strip or tile would
        // otherwise take the memory of all it states.
        const auto needed = uint64_t(pieceAt(layout, grid, i).bytes);
        const std::optional<uint64_t> largest = tiffReaderLargestDecode(layout.compression, stored);
        if (largest && needed > *largest)
            failCannotFill(layout);
        if (needed > tiffReaderPlausibleDecode(stored))
            unproven.push_back(i);
    }
    if (oneAfterAnother)
        return unproven;

    // Pieces whose bytes overlap those of another, shared whole (a blank tile stored once for all of them,
    // as some writers do) or in part, are unproven too: the directory then states more than the file
    // holds, and each piece's own plausibility says nothing of that.
    std::vector<std::pair<uint64_t, uint32_t>> starts(grid.pieces);
    for (uint32_t i = 0; i < grid.pieces; ++i)
        starts[i] = {TIFFGetStrileOffset(tiff, i), i};
    std::sort(starts.begin(), starts.end());
    uint64_t furthestEnd = 0;
    uint32_t furthest = 0;
    for (const auto &[offset, index] : starts) {
        if (offset < furthestEnd) {
            unproven.push_back(index);
            unproven.push_back(furthest);
        }
        const uint64_t end = offset + TIFFGetStrileByteCount(tiff, index);
        if (end > furthestEnd) {
            furthestEnd = end;
            furthest = index;
        }
    }
    std::sort(unproven.begin(), unproven.end());
    unproven.erase(std::unique(unproven.begin(), unproven.end()), unproven.end());
    return unproven;
}

void TiffReader::prove(const Layout &layout, const std::vector<uint32_t> &unproven, int64_t budget)
{
    TIFF *tiff = m_tiff.get();
    const Grid grid = gridOf(layout);
    // Pieces that share their bytes and their size decode alike: each such set is decoded once.
    std::set<std::array<uint64_t, 5>> proven;
    try {
        for (const uint32_t index : unproven) {
            if (budget <= 0)
                return;
            const Piece piece = pieceAt(layout, grid, index);
            if (proven.insert({TIFFGetStrileOffset(tiff, index), TIFFGetStrileByteCount(tiff, index),
                               uint64_t(piece.bytes), piece.columns, piece.rows}).second)
                budget -= provePiece(layout, piece, budget);
        }
    } catch (const std::bad_alloc &) {
        // The buffer a tile needs follows the size the file states.
        fail(QStringLiteral("there is not enough memory for its pixels"));
    }
}

int64_t TiffReader::provePiece(const Layout &layout, const Piece &piece, int64_t limit)
{
    TIFF *tiff = m_tiff.get();
    // libtiff's RGBA reader, and so the colour models it converts, takes a strip or tile whole: whatever
    // the stream lacks counts.
    constexpr uint32_t all = std::numeric_limits<uint32_t>::max();
    const bool whole = layout.kind == Layout::Rgba;
    const uint32_t columns = whole ? all : piece.columns;
    const uint32_t rows = whole ? all : piece.rows;
    if (!layout.tiled && !whole) {
        // A row at a time into one row.
        const tmsize_t scanlineBytes = TIFFScanlineSize(tiff);
        if (scanlineBytes <= 0)
            fail();
        const uint32_t decoded = static_cast<uint32_t>(std::clamp<int64_t>(limit / scanlineBytes, 1, piece.rows));
        const auto row = tiffReaderBuffer(1, uint64_t(scanlineBytes));
        m_warnings = DataWarnings();
        for (uint32_t y = piece.top; y < piece.top + decoded; ++y) {
            const int errors = m_errors.size();
            if (TIFFReadScanline(tiff, row.get(), y, piece.plane) < 0)
                failDamaged(layout, errors);
            checkWarnings(layout, columns, rows);
        }
        return int64_t(decoded) * scanlineBytes;
    }
    if (piece.bytes <= limit) {
        const auto buffer = tiffReaderBuffer(1, uint64_t(piece.bytes));
        decodeGrowing(layout, piece.index, buffer.get(), piece.bytes, columns, rows);
        return piece.bytes;
    }
    // The start: whole rows, in blocks of 16 where that many fit (every subsampling and JPEG block height
    // divides 16).
    const tmsize_t rowBytes = std::max<tmsize_t>(1, layout.tiled ? TIFFTileRowSize(tiff) : TIFFScanlineSize(tiff));
    uint32_t startRows = static_cast<uint32_t>(std::max<int64_t>(1, limit / rowBytes));
    if (startRows >= 16)
        startRows -= startRows % 16;
    const tmsize_t start = layout.tiled ? TIFFVTileSize(tiff, startRows) : TIFFVStripSize(tiff, startRows);
    if (start <= 0)
        fail();
    const auto buffer = tiffReaderBuffer(1, uint64_t(start));
    if (decodePiece(layout, piece.index, buffer.get(), start, columns, rows) != start)
        failCannotFill(layout);
    return start;
}

void TiffReader::decodeGrowing(const Layout &layout, uint32_t index, unsigned char *buffer, int64_t bytes,
                               uint32_t columns, uint32_t rows)
{
    TIFF *tiff = m_tiff.get();
    const tmsize_t rowBytes = std::max<tmsize_t>(1, layout.tiled ? TIFFTileRowSize(tiff) : TIFFScanlineSize(tiff));
    // Shares are whole blocks of 16 rows, which every subsampling and JPEG block height divides.
    uint32_t shareRows = static_cast<uint32_t>(std::max<tmsize_t>(1, tiffReaderLargestPiece / rowBytes / 16)) * 16;
    for (; tiffReaderFillsIn(layout.compression); shareRows *= 2) {
        const tmsize_t share = layout.tiled ? TIFFVTileSize(tiff, shareRows) : TIFFVStripSize(tiff, shareRows);
        if (share <= 0 || share >= bytes)
            break;
        if (decodePiece(layout, index, buffer, share, columns, rows) != share)
            failCannotFill(layout);
    }
    if (decodePiece(layout, index, buffer, bytes, columns, rows) != bytes)
        failCannotFill(layout);
}

TiffReader::Picture TiffReader::allocate(const Layout &layout, Cmyk cmyk, uint32_t width, uint32_t height) const
{
    const int bits = layout.bitsPerSample;
    const bool floating = layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
    const bool alpha = layout.alpha();
    FREE_IMAGE_TYPE type = FIT_BITMAP;
    int depth = 0;
    if (layout.kind == Layout::Indexed) {
        depth = bits;
    } else if (layout.kind == Layout::Rgba) {
        depth = alpha ? 32 : 24;
    } else if (layout.cmyk()) {
        if (cmyk == Cmyk::Inks) {
            type = bits == 8 ? FIT_BITMAP : FIT_RGBA16;
            depth = bits * 4;
        } else {
            type = bits == 8 ? FIT_BITMAP : FIT_RGB16;
            depth = bits * 3;
        }
    } else if (layout.colourSamples == 3 || alpha) {
        // Half and 64-bit floats become single ones.
        const int channels = alpha ? 4 : 3;
        type = bits == 8 ? FIT_BITMAP : floating ? (alpha ? FIT_RGBAF : FIT_RGBF) : (alpha ? FIT_RGBA16 : FIT_RGB16);
        depth = (floating ? 32 : bits) * channels;
    } else {
        depth = floating ? 32 : bits;
        if (floating)
            type = FIT_FLOAT;
        else if (bits == 16)
            type = layout.sampleFormat == SAMPLEFORMAT_INT ? FIT_INT16 : FIT_UINT16;
        else if (bits == 32)
            type = layout.sampleFormat == SAMPLEFORMAT_INT ? FIT_INT32 : FIT_UINT32;
    }
    const bool rgbMasks = type == FIT_BITMAP && depth >= 24;
    // The sizes are within the program's limits, so the product cannot overflow.
    const uint64_t pitch = TiffRowTarget::pitchOf(width, depth);
    Picture picture;
    picture.pixels.reset(new (std::nothrow) unsigned char[static_cast<size_t>(pitch * height)], std::default_delete<unsigned char[]>());
    if (picture.pixels)
        picture.bitmap = FreeImage_ConvertFromRawBitsEx(FALSE, static_cast<BYTE *>(picture.pixels.get()), type, static_cast<int>(width),
                                                        static_cast<int>(height), static_cast<int>(pitch), static_cast<unsigned>(depth),
                                                        rgbMasks ? FI_RGBA_RED_MASK : 0, rgbMasks ? FI_RGBA_GREEN_MASK : 0,
                                                        rgbMasks ? FI_RGBA_BLUE_MASK : 0);
    if (!picture.bitmap)
        fail(QStringLiteral("there is not enough memory for its pixels"));
    FIBITMAP *bitmap = picture.bitmap;

    if (type == FIT_BITMAP && depth <= 8) {
        RGBQUAD *palette = FreeImage_GetPalette(bitmap);
        const unsigned entries = FreeImage_GetColorsUsed(bitmap);
        uint16_t *red = nullptr;
        uint16_t *green = nullptr;
        uint16_t *blue = nullptr;
        const bool colourMap = layout.photometric == PHOTOMETRIC_PALETTE
            && TIFFGetField(m_tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue) == 1 && red && green && blue;
        if (layout.photometric == PHOTOMETRIC_PALETTE && !colourMap) {
            FreeImage_Unload(bitmap);
            fail();
        }
        // libtiff hands out a colour map of 2^bits entries, meant as 16-bit values; some writers put
        // 8-bit ones in, which shows as a map without a value above 255.
        int shift = 0;
        for (unsigned i = 0; colourMap && i < entries && shift == 0; ++i) {
            if (red[i] > 255 || green[i] > 255 || blue[i] > 255)
                shift = 8;
        }
        for (unsigned i = 0; i < entries; ++i) {
            if (colourMap) {
                palette[i].rgbRed = static_cast<BYTE>(red[i] >> shift);
                palette[i].rgbGreen = static_cast<BYTE>(green[i] >> shift);
                palette[i].rgbBlue = static_cast<BYTE>(blue[i] >> shift);
            } else {
                const unsigned level = i * 255u / (entries - 1u);
                const BYTE grey = static_cast<BYTE>(layout.photometric == PHOTOMETRIC_MINISWHITE ? 255u - level : level);
                palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = grey;
            }
            palette[i].rgbReserved = 0;
        }
    }
    if (layout.kind == Layout::Samples && layout.cmyk() && cmyk == Cmyk::Inks)
        FreeImage_GetICCProfile(bitmap)->flags |= FIICC_COLOR_IS_CMYK;
    return picture;
}

TiffReader::Picture TiffReader::readPicture(Cmyk cmyk, int reduction)
{
    if (!m_onFirstDirectory) {
        if (TIFFSetDirectory(m_tiff.get(), 0) != 1)
            fail();
        m_onFirstDirectory = true;
    }
    // Opening examined this directory's pieces.
    return decode(readLayout(), cmyk, m_unproven, reduction);
}

TiffReader::Picture TiffReader::readThumbnail()
{
    uint16_t count = 0;
    const uint64_t *offsets = nullptr;
    if (TIFFGetField(m_tiff.get(), TIFFTAG_SUBIFD, &count, &offsets) != 1 || count == 0 || !offsets)
        return Picture();
    const uint64_t offset = offsets[0];
    m_onFirstDirectory = false;
    if (TIFFSetSubDirectory(m_tiff.get(), offset) != 1)
        return Picture();
    try {
        const Layout layout = readLayout();
        return decode(layout, Cmyk::PlainRgb, examinePieces(layout), 1);
    } catch (const AssetException &) {
        return Picture();
    }
}

TiffReader::Picture TiffReader::decode(const Layout &layout, Cmyk cmyk, const std::vector<uint32_t> &unproven,
                                       int reduction)
{
    // Planes come one after another, and pictures of 1 or 4 bits take little memory at any size: those
    // are read whole.
    const bool reducible = !layout.planar && !(layout.kind == Layout::Indexed && layout.bitsPerSample < 8);
    const uint32_t factor = reducible ? static_cast<uint32_t>(std::max(1, reduction)) : 1;
    const Picture picture =
        allocate(layout, cmyk, (layout.width + factor - 1) / factor, (layout.height + factor - 1) / factor);
    m_warnings = DataWarnings();
    try {
        const auto band = [&](uint32_t rows) { return allocate(layout, cmyk, layout.width, rows); };
        const bool palette = layout.photometric == PHOTOMETRIC_PALETTE;
        TiffRowTarget target = factor == 1
            ? TiffRowTarget(picture.bitmap, layout.height)
            : TiffRowTarget(picture.bitmap, layout.width, layout.height, factor, palette, band);
        if (layout.kind == Layout::Rgba) {
            // libtiff's RGBA reader takes each strip or tile whole into memory of its own, which its codec
            // may clear past what the data fills: pieces it cannot vouch for are decoded first.
            prove(layout, unproven, std::numeric_limits<int64_t>::max());
            readThroughRgba(layout, target);
        } else {
            readRows(layout, target, cmyk, unproven);
        }
    } catch (const std::bad_alloc &) {
        // The buffers a strip or tile needs follow sizes the file states.
        FreeImage_Unload(picture.bitmap);
        fail(QStringLiteral("there is not enough memory for its pixels"));
    } catch (...) {
        FreeImage_Unload(picture.bitmap);
        throw;
    }
    return picture;
}

// Writes the pixels of one picture into its bitmap, from the samples as libtiff decodes them: spans of
// rows from strips or tiles, all samples at once where they are interleaved and plane by plane where
// each has a plane of its own.
class TiffReader::RowWriter
{
public:
    RowWriter(const Layout &layout, const TiffRowTarget &target, Cmyk cmyk)
        : m_layout(layout)
        , m_target(target)
        , m_cmyk(cmyk)
        , m_bytesPerSample(static_cast<size_t>(std::max(layout.bitsPerSample / 8, 1)))
        , m_pixelBits(uint64_t(layout.planar ? 1 : layout.samplesPerPixel) * uint64_t(layout.bitsPerSample))
        , m_outputBits(target.depth())
    {
        // The samples the picture uses: colour, then alpha; other extra samples are left unread.
        for (int s = 0; s < layout.colourSamples; ++s)
            m_used.push_back(s);
        if (layout.alpha())
            m_used.push_back(layout.alphaSample);

        // Rows whose samples already lie as the bitmap keeps them are copied whole, and put in order
        // there where needed.
        const int bits = layout.bitsPerSample;
        const bool floating = layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
        const bool allSamplesUsed = m_used.size() == layout.samplesPerPixel;
        if (layout.kind == Layout::Indexed) {
            m_asStored = true;
        } else if (layout.planar) {
            m_asStored = false;
        } else if (layout.cmyk()) {
            m_asStored = cmyk == Cmyk::Inks;
        } else if (layout.colourSamples == 3 && allSamplesUsed && !layout.premultiplied) {
            m_asStored = bits == 8 || (bits == 16 && !floating) || (bits == 32 && floating);
            m_swapRedBlue = bits == 8 && FI_RGBA_RED != 0;
        } else if (layout.colourSamples == 1 && !layout.alpha() && allSamplesUsed) {
            m_asStored = !floating || bits == 32;
            // 8-bit grey carries its palette, which says which end is white; wider grey has none, so
            // min-is-white values are turned round.
            m_invert = bits > 8 && layout.photometric == PHOTOMETRIC_MINISWHITE && layout.sampleFormat == SAMPLEFORMAT_UINT;
        }
        m_asStored = m_asStored && rowBytes() <= TiffRowTarget::pitchOf(layout.width, int(m_outputBits));
    }

    // Bytes of one row of one plane as libtiff decodes it.
    size_t rowBytes() const { return spanBytes(m_layout.width); }
    // The planes to read: all samples lie in the first unless the picture is stored plane by plane,
    // colour before alpha.
    std::vector<int> planesRead() const { return m_layout.planar ? m_used : std::vector<int>{0}; }

    // Pixels left .. left + columns - 1 of row y (top first), from the span's samples in the given plane.
    void write(uint32_t y, uint32_t left, uint32_t columns, int plane, const unsigned char *samples) const
    {
        BYTE *line = m_target.line(y);
        if (left + columns == m_layout.width)
            TiffRowTarget::clearPadding(m_target.rows(), line);
        BYTE *out = line + static_cast<size_t>(uint64_t(left) * m_outputBits / 8);
        if (m_asStored) {
            std::memcpy(out, samples, spanBytes(columns));
            if (m_swapRedBlue && m_layout.samplesPerPixel == 3)
                tiffReaderSwapRedBlue<3>(out, columns);
            else if (m_swapRedBlue)
                tiffReaderSwapRedBlue<4>(out, columns);
            else if (m_invert && m_layout.bitsPerSample == 16)
                tiffReaderInvertRow(reinterpret_cast<uint16_t *>(out), columns);
            else if (m_invert)
                tiffReaderInvertRow(reinterpret_cast<uint32_t *>(out), columns);
            else if (m_layout.xyz)
                tiffReaderXyzToRgb(reinterpret_cast<float *>(out), columns);
            return;
        }
        TiffReaderSampleRow row;
        if (m_layout.planar) {
            row.base[0] = samples;
            row.step = m_bytesPerSample;
            const auto slot = static_cast<int>(std::find(m_used.begin(), m_used.end(), plane) - m_used.begin());
            if (m_layout.cmyk())
                writeCmykPlane(row, columns, slot, out);
            else if (m_layout.colourSamples == 3 || m_layout.alpha())
                writeColourPlane(row, columns, slot, out);
            else
                writeGrey(row, columns, out);
            return;
        }
        for (size_t slot = 0; slot < m_used.size(); ++slot)
            row.base[slot] = samples + static_cast<size_t>(m_used[slot]) * m_bytesPerSample;
        row.step = m_bytesPerSample * m_layout.samplesPerPixel;
        if (m_layout.cmyk())
            writeCmyk(row, columns, out);
        else if (m_layout.colourSamples == 3 || m_layout.alpha())
            writeColour(row, columns, out);
        else
            writeGrey(row, columns, out);
        if (m_layout.xyz)
            tiffReaderXyzToRgb(reinterpret_cast<float *>(out), columns);
    }

private:
    size_t spanBytes(uint32_t columns) const { return static_cast<size_t>((uint64_t(columns) * m_pixelBits + 7) / 8); }

    void writeCmyk(const TiffReaderSampleRow &row, uint32_t columns, BYTE *out) const
    {
        if (m_layout.bitsPerSample == 8) {
            if (m_cmyk == Cmyk::Inks)
                tiffReaderCopySamples<uint8_t>(row, columns, 4, out);
            else
                tiffReaderPlainCmykRow<uint8_t>(row, columns, out, tiffReaderBgrOrder);
        } else if (m_cmyk == Cmyk::Inks) {
            tiffReaderCopySamples<uint16_t>(row, columns, 4, reinterpret_cast<uint16_t *>(out));
        } else {
            tiffReaderPlainCmykRow<uint16_t>(row, columns, reinterpret_cast<uint16_t *>(out), tiffReaderRgbOrder);
        }
    }

    // One ink's plane: as it is, or taken from white, black scaling what the others left.
    template <typename T>
    void writeCmykPlaneAs(const TiffReaderSampleRow &row, uint32_t columns, int slot, T *out, const int (&order)[4]) const
    {
        constexpr uint32_t top = std::numeric_limits<T>::max();
        for (uint32_t x = 0; x < columns; ++x) {
            const T ink = tiffReaderLoad<T, T>(row, 0, x);
            if (m_cmyk == Cmyk::Inks) {
                out[static_cast<size_t>(x) * 4 + static_cast<size_t>(slot)] = ink;
                continue;
            }
            T *pixel = out + static_cast<size_t>(x) * 3;
            if (slot < 3) {
                pixel[order[slot]] = static_cast<T>(top - ink);
            } else {
                const uint32_t white = top - ink;
                for (int c = 0; c < 3; ++c)
                    pixel[order[c]] = static_cast<T>(pixel[order[c]] * white / top);
            }
        }
    }

    void writeCmykPlane(const TiffReaderSampleRow &row, uint32_t columns, int slot, BYTE *out) const
    {
        if (m_layout.bitsPerSample == 8)
            writeCmykPlaneAs<uint8_t>(row, columns, slot, out, tiffReaderBgrOrder);
        else
            writeCmykPlaneAs<uint16_t>(row, columns, slot, reinterpret_cast<uint16_t *>(out), tiffReaderRgbOrder);
    }

    template <typename Stored, typename T>
    void writeColourAs(const TiffReaderSampleRow &row, uint32_t columns, T *out, const int (&order)[4]) const
    {
        const bool premultiplied = m_layout.premultiplied;
        if (m_layout.colourSamples == 1)
            tiffReaderColourRow<Stored, T, 1, true>(row, columns, premultiplied, out, order);
        else if (m_layout.alpha())
            tiffReaderColourRow<Stored, T, 3, true>(row, columns, premultiplied, out, order);
        else
            tiffReaderColourRow<Stored, T, 3, false>(row, columns, false, out, order);
    }

    // RGB with or without alpha, or grey with alpha, into an RGB(A) bitmap; half and 64-bit floats
    // become single ones.
    void writeColour(const TiffReaderSampleRow &row, uint32_t columns, BYTE *out) const
    {
        const int bits = m_layout.bitsPerSample;
        if (bits == 8)
            writeColourAs<uint8_t>(row, columns, out, tiffReaderBgrOrder);
        else if (m_layout.sampleFormat != SAMPLEFORMAT_IEEEFP)
            writeColourAs<uint16_t>(row, columns, reinterpret_cast<uint16_t *>(out), tiffReaderRgbOrder);
        else if (bits == 16)
            writeColourAs<TiffReaderHalf>(row, columns, reinterpret_cast<float *>(out), tiffReaderRgbOrder);
        else if (bits == 32)
            writeColourAs<float>(row, columns, reinterpret_cast<float *>(out), tiffReaderRgbOrder);
        else
            writeColourAs<double>(row, columns, reinterpret_cast<float *>(out), tiffReaderRgbOrder);
    }

    // One colour or alpha plane into its channel of an RGB(A) bitmap. Alpha comes last: where it is
    // associated, it also turns the colour already written straight.
    template <typename Stored, typename T>
    void writeColourPlaneAs(const TiffReaderSampleRow &row, uint32_t columns, int slot, T *out, const int (&order)[4]) const
    {
        const size_t channels = m_layout.alpha() ? 4 : 3;
        const bool alpha = m_layout.alpha() && slot == m_layout.colourSamples;
        for (uint32_t x = 0; x < columns; ++x) {
            T *pixel = out + static_cast<size_t>(x) * channels;
            const T value = tiffReaderLoad<Stored, T>(row, 0, x);
            if (alpha) {
                pixel[order[3]] = value;
                for (int c = 0; c < 3 && m_layout.premultiplied; ++c)
                    pixel[order[c]] = tiffReaderStraight(pixel[order[c]], value);
            } else if (m_layout.colourSamples == 1) {
                pixel[order[0]] = pixel[order[1]] = pixel[order[2]] = value;
            } else {
                pixel[order[slot]] = value;
            }
        }
    }

    void writeColourPlane(const TiffReaderSampleRow &row, uint32_t columns, int slot, BYTE *out) const
    {
        const int bits = m_layout.bitsPerSample;
        if (bits == 8)
            writeColourPlaneAs<uint8_t>(row, columns, slot, out, tiffReaderBgrOrder);
        else if (m_layout.sampleFormat != SAMPLEFORMAT_IEEEFP)
            writeColourPlaneAs<uint16_t>(row, columns, slot, reinterpret_cast<uint16_t *>(out), tiffReaderRgbOrder);
        else if (bits == 16)
            writeColourPlaneAs<TiffReaderHalf>(row, columns, slot, reinterpret_cast<float *>(out), tiffReaderRgbOrder);
        else if (bits == 32)
            writeColourPlaneAs<float>(row, columns, slot, reinterpret_cast<float *>(out), tiffReaderRgbOrder);
        else
            writeColourPlaneAs<double>(row, columns, slot, reinterpret_cast<float *>(out), tiffReaderRgbOrder);
    }

    // One grey sample, kept at its own depth (half and 64-bit floats as single ones), from beside unused
    // extra samples.
    void writeGrey(const TiffReaderSampleRow &row, uint32_t columns, BYTE *out) const
    {
        const bool floating = m_layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
        switch (m_layout.bitsPerSample) {
        case 8:
            tiffReaderCopySamples<uint8_t>(row, columns, 1, out);
            break;
        case 16:
            if (floating) {
                tiffReaderCopySamples<TiffReaderHalf, float>(row, columns, 1, reinterpret_cast<float *>(out));
                break;
            }
            tiffReaderCopySamples<uint16_t>(row, columns, 1, reinterpret_cast<uint16_t *>(out));
            if (m_invert)
                tiffReaderInvertRow(reinterpret_cast<uint16_t *>(out), columns);
            break;
        case 32:
            tiffReaderCopySamples<uint32_t>(row, columns, 1, reinterpret_cast<uint32_t *>(out));
            if (m_invert)
                tiffReaderInvertRow(reinterpret_cast<uint32_t *>(out), columns);
            break;
        default:
            tiffReaderCopySamples<double, float>(row, columns, 1, reinterpret_cast<float *>(out));
            break;
        }
    }

    const Layout &m_layout;
    const TiffRowTarget &m_target;
    Cmyk m_cmyk;
    size_t m_bytesPerSample;
    uint64_t m_pixelBits;
    uint64_t m_outputBits;
    std::vector<int> m_used;
    bool m_asStored = false;
    bool m_swapRedBlue = false;
    bool m_invert = false;
};

void TiffReader::readRows(const Layout &layout, TiffRowTarget &target, Cmyk cmyk, const std::vector<uint32_t> &unproven)
{
    const RowWriter writer(layout, target, cmyk);
    if (layout.tiled)
        readTiles(layout, writer, target, unproven);
    else
        readStrips(layout, writer, target);
}

// Tiles are read plane by plane, a band of tiles at a time, and only their rows inside the picture are
// decoded: a tile stated far larger than the picture costs no more than the rows of it that are used. A
// large tile the examination could not vouch for is decoded in growing shares where its codec makes up
// what its data lacks, so that the band takes no more than twice the memory its data has filled.
void TiffReader::readTiles(const Layout &layout, const RowWriter &writer, TiffRowTarget &target,
                           const std::vector<uint32_t> &unproven)
{
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    TIFFGetField(m_tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(m_tiff.get(), TIFFTAG_TILELENGTH, &tileLength);
    const uint64_t tileRowBits = uint64_t(tileWidth) * uint64_t(layout.planar ? 1 : layout.samplesPerPixel)
        * uint64_t(layout.bitsPerSample);
    const tmsize_t tileRowBytes = TIFFTileRowSize(m_tiff.get());
    // Each tile's columns must start on a byte.
    if (tileWidth == 0 || tileLength == 0 || tileRowBits % 8 != 0 || tileRowBytes <= 0 || uint64_t(tileRowBytes) < tileRowBits / 8)
        fail();
    const uint32_t bandRows = std::min(tileLength, layout.height);
    const auto band = tiffReaderBuffer(bandRows, uint64_t(tileRowBytes));
    target.beginBands(bandRows);
    for (int p : writer.planesRead()) {
        for (uint32_t top = 0; top < layout.height; top += tileLength) {
            const uint32_t rows = std::min(tileLength, layout.height - top);
            const tmsize_t wanted = tileRowBytes * tmsize_t(rows);
            for (uint32_t left = 0; left < layout.width; left += tileWidth) {
                const uint32_t index = TIFFComputeTile(m_tiff.get(), left, top, 0, static_cast<uint16_t>(p));
                const uint32_t columns = std::min(tileWidth, layout.width - left);
                if (wanted > tiffReaderLargestPiece && std::binary_search(unproven.begin(), unproven.end(), index))
                    decodeGrowing(layout, index, band.get(), wanted, columns, rows);
                else if (decodePiece(layout, index, band.get(), wanted, columns, rows) != wanted)
                    fail(QStringLiteral("its pixel data is damaged"));
                for (uint32_t r = 0; r < rows; ++r)
                    writer.write(top + r, left, columns, p, band.get() + size_t(r) * size_t(tileRowBytes));
            }
            target.bandDone(top, rows);
        }
    }
}

// Strips are read plane by plane, each decoded whole into one buffer; a strip larger than that buffer
// may be (a picture stored as one strip, or one a plane) is read a row at a time, so that the picture is
// never held twice.
void TiffReader::readStrips(const Layout &layout, const RowWriter &writer, TiffRowTarget &target)
{
    const tmsize_t scanlineBytes = TIFFScanlineSize(m_tiff.get());
    if (scanlineBytes <= 0 || uint64_t(scanlineBytes) < writer.rowBytes())
        fail();
    uint32_t rowsPerStrip = layout.height;
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::max<uint32_t>(1, std::min(rowsPerStrip, layout.height));
    const bool byRow = scanlineBytes * tmsize_t(rowsPerStrip) > tiffReaderLargestPiece;
    const auto strip = tiffReaderBuffer(byRow ? 1 : rowsPerStrip, uint64_t(scanlineBytes));
    target.beginBands(byRow ? 1 : rowsPerStrip);
    for (int p : writer.planesRead()) {
        if (byRow) {
            for (uint32_t y = 0; y < layout.height; ++y) {
                const int errors = m_errors.size();
                if (TIFFReadScanline(m_tiff.get(), strip.get(), y, static_cast<uint16_t>(p)) < 0)
                    failDamaged(layout, errors);
                checkWarnings(layout, layout.width, std::min(rowsPerStrip, layout.height - y / rowsPerStrip * rowsPerStrip));
                writer.write(y, 0, layout.width, p, strip.get());
                target.bandDone(y, 1);
            }
            continue;
        }
        for (uint32_t top = 0; top < layout.height; top += rowsPerStrip) {
            const uint32_t rows = std::min(rowsPerStrip, layout.height - top);
            const tmsize_t wanted = scanlineBytes * tmsize_t(rows);
            const uint32_t index = TIFFComputeStrip(m_tiff.get(), top, static_cast<uint16_t>(p));
            if (decodePiece(layout, index, strip.get(), wanted, layout.width, rows) != wanted)
                fail(QStringLiteral("its pixel data is damaged"));
            for (uint32_t r = 0; r < rows; ++r)
                writer.write(top + r, 0, layout.width, p, strip.get() + size_t(r) * size_t(scanlineBytes));
            target.bandDone(top, rows);
        }
    }
}

int64_t TiffReader::decodePiece(const Layout &layout, uint32_t index, unsigned char *buffer, int64_t bytes, uint32_t columns,
                                uint32_t rows)
{
    TIFF *tiff = m_tiff.get();
    m_warnings = DataWarnings();
    const int errors = m_errors.size();
    const tmsize_t decoded = layout.tiled ? TIFFReadEncodedTile(tiff, index, buffer, bytes)
                                          : TIFFReadEncodedStrip(tiff, index, buffer, bytes);
    if (decoded < 0)
        failDamaged(layout, errors);
    checkWarnings(layout, columns, rows);
    return decoded;
}

void TiffReader::checkWarnings(const Layout &layout, uint32_t columns, uint32_t rows)
{
    const DataWarnings warnings = m_warnings;
    m_warnings = DataWarnings();
    if (warnings.endedEarly)
        fail(QStringLiteral("its pixel data ends early"));
    if (warnings.smallerStream && (warnings.streamWidth < columns || warnings.streamHeight < rows))
        failCannotFill(layout);
}

void TiffReader::readThroughRgba(const Layout &layout, TiffRowTarget &target)
{
    char message[1024] = {};
    TIFFRGBAImage image;
    if (TIFFRGBAImageBegin(&image, m_tiff.get(), 1, message) != 1)
        fail();
    // Rows as stored, top first: the asset turns the picture by its orientation afterwards.
    image.req_orientation = ORIENTATION_TOPLEFT;
    image.orientation = ORIENTATION_TOPLEFT;
    const uint32_t width = image.width;
    const uint32_t height = image.height;
    uint32_t band = 0;
    if (TIFFIsTiled(m_tiff.get()))
        TIFFGetField(m_tiff.get(), TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_ROWSPERSTRIP, &band);
    band = std::max<uint32_t>(1, std::min(band, height));
    std::unique_ptr<unsigned char[]> raster;
    try {
        raster = tiffReaderBuffer(band, uint64_t(width) * sizeof(uint32_t));
        target.beginBands(band);
    } catch (...) {
        TIFFRGBAImageEnd(&image);
        throw;
    }
    const bool alpha = layout.alpha();
    const int channels = alpha ? 4 : 3;
    constexpr uint32_t all = std::numeric_limits<uint32_t>::max();
    for (uint32_t top = 0; top < height; top += band) {
        const uint32_t rows = std::min(band, height - top);
        image.row_offset = static_cast<int>(top);
        image.col_offset = 0;
        m_warnings = DataWarnings();
        const bool read = TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t *>(raster.get()), width, rows) == 1;
        if (!read) {
            TIFFRGBAImageEnd(&image);
            fail(QStringLiteral("its pixel data is damaged"));
        }
        try {
            checkWarnings(layout, all, all);
        } catch (...) {
            TIFFRGBAImageEnd(&image);
            throw;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            BYTE *out = target.line(top + r);
            TiffRowTarget::clearPadding(target.rows(), out);
            const auto *in = reinterpret_cast<const uint32_t *>(raster.get()) + size_t(r) * width;
            for (uint32_t x = 0; x < width; ++x) {
                BYTE *pixel = out + size_t(x) * channels;
                const uint32_t value = in[x];
                BYTE red = static_cast<BYTE>(TIFFGetR(value));
                BYTE green = static_cast<BYTE>(TIFFGetG(value));
                BYTE blue = static_cast<BYTE>(TIFFGetB(value));
                if (alpha) {
                    // libtiff hands out colour multiplied by alpha.
                    const BYTE a = static_cast<BYTE>(TIFFGetA(value));
                    red = tiffReaderStraight(red, a);
                    green = tiffReaderStraight(green, a);
                    blue = tiffReaderStraight(blue, a);
                    pixel[FI_RGBA_ALPHA] = a;
                }
                pixel[FI_RGBA_RED] = red;
                pixel[FI_RGBA_GREEN] = green;
                pixel[FI_RGBA_BLUE] = blue;
            }
        }
        target.bandDone(top, rows);
    }
    TIFFRGBAImageEnd(&image);
}
}
