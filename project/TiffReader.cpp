#include "project/TiffReader.h"

#include "app/Log.h"
#include "project/AssetException.h"
#include "project/AssetItemImage.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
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
    bool planar = false;
    int colourSamples = 1;
    int alphaSample = -1;
    bool premultiplied = false;
    bool tiled = false;
    bool xyz = false; // samples are CIE X, Y and Z

    bool alpha() const { return alphaSample >= 0; }
    bool cmyk() const { return photometric == PHOTOMETRIC_SEPARATED; }
};

TiffReader::TiffReader(const QString &fileName)
    : m_fileName(fileName)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        fail(QStringLiteral("there is not enough memory to open it"));
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffReader::keepError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffReader::dropWarning, this);
    // Read through file calls rather than a mapping: a file cut short by another program while it is
    // mapped would end the process.
    m_tiff.reset(TIFFOpenExt(QFile::encodeName(fileName).constData(), "rm", options));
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
    checkDataWithinFile();
    // A one-pixel bitmap of the kind the picture decodes to tells its type, depth and colour type
    // (the image library reads the colour type off the palette) without the picture's memory.
    FIBITMAP *sample = allocate(layout, Cmyk::Inks, 1, 1);
    m_facts.width = static_cast<int>(layout.width);
    m_facts.height = static_cast<int>(layout.height);
    m_facts.imageType = FreeImage_GetImageType(sample);
    m_facts.colorType = FreeImage_GetColorType(sample);
    m_facts.bitsPerPixel = static_cast<int>(FreeImage_GetBPP(sample));
    // Rows of whole bytes, padded to four as the image library pads them.
    const uint64_t rowBytes = (uint64_t(layout.width) * uint64_t(m_facts.bitsPerPixel) + 7) / 8;
    m_facts.pitch = static_cast<int>((rowBytes + 3) & ~uint64_t(3));
    FreeImage_Unload(sample);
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

// libtiff warns of every tag it does not know and of harmless slips of writers; the picture decides.
int TiffReader::dropWarning(struct tiff *, void *, const char *, const char *, va_list)
{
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
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_COMPRESSION, &compression);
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
        if (compression == COMPRESSION_JPEG && bits == 8 && samples == 3 && !layout.planar) {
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
        if ((compression != COMPRESSION_SGILOG && compression != COMPRESSION_SGILOG24) || samples != 3 || layout.planar
            || TIFFSetField(m_tiff.get(), TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT) != 1)
            failUnsupported(layout);
        layout.colourSamples = 3;
        layout.bitsPerSample = 32;
        layout.sampleFormat = SAMPLEFORMAT_IEEEFP;
        layout.xyz = true;
        return layout;
    default:
        failUnsupported(layout);
    }
    if (compression == COMPRESSION_OJPEG)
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
        supported = (integer && (bits == 8 || bits == 16)) || (floating && (bits == 16 || bits == 32));
    else
        supported = bits == 8 ? integer
                              : bits == 16 || bits == 32 ? (integer || layout.sampleFormat == SAMPLEFORMAT_INT || floating)
                                                         : bits == 64 && floating;
    if (!supported)
        failUnsupported(layout);
    return layout;
}

void TiffReader::checkDataWithinFile() const
{
    const toff_t fileSize = TIFFGetSizeProc(m_tiff.get())(TIFFClientdata(m_tiff.get()));
    const uint32_t pieces = TIFFNumberOfStrips(m_tiff.get());
    if (pieces == 0)
        fail();
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(m_tiff.get(), i);
        const uint64_t bytes = TIFFGetStrileByteCount(m_tiff.get(), i);
        if (bytes > 0 && (offset > fileSize || bytes > fileSize - offset))
            fail(QStringLiteral("its pixel data runs past the end of the file"));
    }
}

FIBITMAP *TiffReader::allocate(const Layout &layout, Cmyk cmyk, uint32_t width, uint32_t height) const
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
        // Half floats are widened to single ones.
        const int channels = alpha ? 4 : 3;
        type = bits == 8 ? FIT_BITMAP : floating ? (alpha ? FIT_RGBAF : FIT_RGBF) : (alpha ? FIT_RGBA16 : FIT_RGB16);
        depth = (floating ? 32 : bits) * channels;
    } else {
        depth = floating ? std::max(bits, 32) : bits;
        if (bits == 16 && floating)
            type = FIT_FLOAT;
        else if (bits == 16)
            type = layout.sampleFormat == SAMPLEFORMAT_INT ? FIT_INT16 : FIT_UINT16;
        else if (bits == 32)
            type = floating ? FIT_FLOAT : layout.sampleFormat == SAMPLEFORMAT_INT ? FIT_INT32 : FIT_UINT32;
        else if (bits == 64)
            type = FIT_DOUBLE;
    }
    const bool rgbMasks = type == FIT_BITMAP && depth >= 24;
    FIBITMAP *bitmap = FreeImage_AllocateT(type, static_cast<int>(width), static_cast<int>(height), depth,
                                           rgbMasks ? FI_RGBA_RED_MASK : 0, rgbMasks ? FI_RGBA_GREEN_MASK : 0,
                                           rgbMasks ? FI_RGBA_BLUE_MASK : 0);
    if (!bitmap)
        fail(QStringLiteral("there is not enough memory for its pixels"));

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
    return bitmap;
}

FIBITMAP *TiffReader::readPicture(Cmyk cmyk)
{
    if (!m_onFirstDirectory) {
        if (TIFFSetDirectory(m_tiff.get(), 0) != 1)
            fail();
        m_onFirstDirectory = true;
    }
    const Layout layout = readLayout();
    checkDataWithinFile();
    return decode(layout, cmyk);
}

FIBITMAP *TiffReader::readThumbnail()
{
    uint16_t count = 0;
    const uint64_t *offsets = nullptr;
    if (TIFFGetField(m_tiff.get(), TIFFTAG_SUBIFD, &count, &offsets) != 1 || count == 0 || !offsets)
        return nullptr;
    const uint64_t offset = offsets[0];
    m_onFirstDirectory = false;
    if (TIFFSetSubDirectory(m_tiff.get(), offset) != 1)
        return nullptr;
    try {
        const Layout layout = readLayout();
        checkDataWithinFile();
        return decode(layout, Cmyk::PlainRgb);
    } catch (const AssetException &) {
        return nullptr;
    }
}

FIBITMAP *TiffReader::decode(const Layout &layout, Cmyk cmyk)
{
    FIBITMAP *bitmap = allocate(layout, cmyk, layout.width, layout.height);
    try {
        if (layout.kind == Layout::Rgba)
            readThroughRgba(bitmap, layout.alpha());
        else
            readRows(layout, bitmap, cmyk);
    } catch (const std::bad_alloc &) {
        // The buffers a strip or tile needs follow sizes the file states.
        FreeImage_Unload(bitmap);
        fail(QStringLiteral("there is not enough memory for its pixels"));
    } catch (...) {
        FreeImage_Unload(bitmap);
        throw;
    }
    return bitmap;
}

// Writes the rows of one picture into its bitmap, from the samples as libtiff decodes them.
class TiffReader::RowWriter
{
public:
    RowWriter(const Layout &layout, FIBITMAP *bitmap, Cmyk cmyk)
        : m_layout(layout)
        , m_bitmap(bitmap)
        , m_cmyk(cmyk)
        , m_bytesPerSample(static_cast<size_t>(std::max(layout.bitsPerSample / 8, 1)))
        , m_rowBytes(static_cast<size_t>((uint64_t(layout.width) * uint64_t(layout.planar ? 1 : layout.samplesPerPixel)
                                              * uint64_t(layout.bitsPerSample)
                                          + 7)
                                         / 8))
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
            m_asStored = !(bits == 16 && floating);
            // 8-bit grey carries its palette, which says which end is white; wider grey has none, so
            // min-is-white values are turned round.
            m_invert = bits > 8 && layout.photometric == PHOTOMETRIC_MINISWHITE && layout.sampleFormat == SAMPLEFORMAT_UINT;
        }
        m_asStored = m_asStored && m_rowBytes <= FreeImage_GetPitch(bitmap);
    }

    // Bytes of one row of one plane as libtiff decodes it.
    size_t rowBytes() const { return m_rowBytes; }
    // The planes to read: all samples lie in the first unless the picture is stored plane by plane.
    std::vector<int> planesRead() const { return m_layout.planar ? m_used : std::vector<int>{0}; }

    // Row y, top first, from the start of its samples in each plane read.
    void write(uint32_t y, const std::vector<const unsigned char *> &planeRows) const
    {
        const uint32_t width = m_layout.width;
        BYTE *out = FreeImage_GetScanLine(m_bitmap, static_cast<int>(m_layout.height - 1 - y));
        if (m_asStored) {
            std::memcpy(out, planeRows[0], m_rowBytes);
            if (m_swapRedBlue && m_layout.samplesPerPixel == 3)
                tiffReaderSwapRedBlue<3>(out, width);
            else if (m_swapRedBlue)
                tiffReaderSwapRedBlue<4>(out, width);
            else if (m_invert && m_layout.bitsPerSample == 16)
                tiffReaderInvertRow(reinterpret_cast<uint16_t *>(out), width);
            else if (m_invert)
                tiffReaderInvertRow(reinterpret_cast<uint32_t *>(out), width);
            else if (m_layout.xyz)
                tiffReaderXyzToRgb(reinterpret_cast<float *>(out), width);
            return;
        }
        TiffReaderSampleRow row;
        for (size_t slot = 0; slot < m_used.size(); ++slot) {
            row.base[slot] = m_layout.planar ? planeRows[static_cast<size_t>(m_used[slot])]
                                             : planeRows[0] + static_cast<size_t>(m_used[slot]) * m_bytesPerSample;
        }
        row.step = m_layout.planar ? m_bytesPerSample : m_bytesPerSample * m_layout.samplesPerPixel;
        if (m_layout.cmyk())
            writeCmyk(row, out);
        else if (m_layout.colourSamples == 3 || m_layout.alpha())
            writeColour(row, out);
        else
            writeGrey(row, out);
        if (m_layout.xyz)
            tiffReaderXyzToRgb(reinterpret_cast<float *>(out), width);
    }

private:
    void writeCmyk(const TiffReaderSampleRow &row, BYTE *out) const
    {
        const uint32_t width = m_layout.width;
        if (m_layout.bitsPerSample == 8) {
            if (m_cmyk == Cmyk::Inks)
                tiffReaderCopySamples<uint8_t>(row, width, 4, out);
            else
                tiffReaderPlainCmykRow<uint8_t>(row, width, out, tiffReaderBgrOrder);
        } else if (m_cmyk == Cmyk::Inks) {
            tiffReaderCopySamples<uint16_t>(row, width, 4, reinterpret_cast<uint16_t *>(out));
        } else {
            tiffReaderPlainCmykRow<uint16_t>(row, width, reinterpret_cast<uint16_t *>(out), tiffReaderRgbOrder);
        }
    }

    template <typename Stored, typename T>
    void writeColourAs(const TiffReaderSampleRow &row, T *out, const int (&order)[4]) const
    {
        const uint32_t width = m_layout.width;
        const bool premultiplied = m_layout.premultiplied;
        if (m_layout.colourSamples == 1)
            tiffReaderColourRow<Stored, T, 1, true>(row, width, premultiplied, out, order);
        else if (m_layout.alpha())
            tiffReaderColourRow<Stored, T, 3, true>(row, width, premultiplied, out, order);
        else
            tiffReaderColourRow<Stored, T, 3, false>(row, width, false, out, order);
    }

    // RGB with or without alpha, or grey with alpha, into an RGB(A) bitmap; half floats widened.
    void writeColour(const TiffReaderSampleRow &row, BYTE *out) const
    {
        const int bits = m_layout.bitsPerSample;
        if (bits == 8)
            writeColourAs<uint8_t>(row, out, tiffReaderBgrOrder);
        else if (m_layout.sampleFormat != SAMPLEFORMAT_IEEEFP)
            writeColourAs<uint16_t>(row, reinterpret_cast<uint16_t *>(out), tiffReaderRgbOrder);
        else if (bits == 16)
            writeColourAs<TiffReaderHalf>(row, reinterpret_cast<float *>(out), tiffReaderRgbOrder);
        else
            writeColourAs<float>(row, reinterpret_cast<float *>(out), tiffReaderRgbOrder);
    }

    // One grey sample, kept at its own depth (half floats widened), from beside unused extra samples.
    void writeGrey(const TiffReaderSampleRow &row, BYTE *out) const
    {
        const uint32_t width = m_layout.width;
        switch (m_layout.bitsPerSample) {
        case 8:
            tiffReaderCopySamples<uint8_t>(row, width, 1, out);
            break;
        case 16:
            if (m_layout.sampleFormat == SAMPLEFORMAT_IEEEFP) {
                tiffReaderCopySamples<TiffReaderHalf, float>(row, width, 1, reinterpret_cast<float *>(out));
                break;
            }
            tiffReaderCopySamples<uint16_t>(row, width, 1, reinterpret_cast<uint16_t *>(out));
            if (m_invert)
                tiffReaderInvertRow(reinterpret_cast<uint16_t *>(out), width);
            break;
        case 32:
            tiffReaderCopySamples<uint32_t>(row, width, 1, reinterpret_cast<uint32_t *>(out));
            if (m_invert)
                tiffReaderInvertRow(reinterpret_cast<uint32_t *>(out), width);
            break;
        default:
            tiffReaderCopySamples<uint64_t>(row, width, 1, reinterpret_cast<uint64_t *>(out));
            break;
        }
    }

    const Layout &m_layout;
    FIBITMAP *m_bitmap;
    Cmyk m_cmyk;
    size_t m_bytesPerSample;
    size_t m_rowBytes;
    std::vector<int> m_used;
    bool m_asStored = false;
    bool m_swapRedBlue = false;
    bool m_invert = false;
};

void TiffReader::readRows(const Layout &layout, FIBITMAP *bitmap, Cmyk cmyk)
{
    const RowWriter writer(layout, bitmap, cmyk);
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;
    const uint64_t bits = layout.bitsPerSample;
    const uint64_t samplesInPlane = layout.planar ? 1 : layout.samplesPerPixel;
    const size_t rowBytes = writer.rowBytes();
    const std::vector<int> planesRead = writer.planesRead();
    std::vector<const unsigned char *> planeRows(layout.planar ? layout.samplesPerPixel : 1u, nullptr);

    if (layout.tiled) {
        uint32_t tileWidth = 0;
        uint32_t tileLength = 0;
        TIFFGetField(m_tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(m_tiff.get(), TIFFTAG_TILELENGTH, &tileLength);
        const uint64_t tileRowBits = uint64_t(tileWidth) * samplesInPlane * bits;
        const tmsize_t tileRowBytes = TIFFTileRowSize(m_tiff.get());
        const tmsize_t tileBytes = TIFFTileSize(m_tiff.get());
        // Each tile's columns must start on a byte, and a tile hold whole rows of its row size.
        if (tileWidth == 0 || tileLength == 0 || tileRowBits % 8 != 0 || tileRowBytes <= 0
            || uint64_t(tileRowBytes) < tileRowBits / 8 || tileBytes < tileRowBytes * tmsize_t(tileLength))
            fail();
        std::vector<unsigned char> tile(static_cast<size_t>(tileBytes));
        std::vector<std::vector<unsigned char>> band(planeRows.size());
        for (int p : planesRead)
            band[size_t(p)].resize(rowBytes * tileLength);
        for (uint32_t top = 0; top < height; top += tileLength) {
            const uint32_t rows = std::min(tileLength, height - top);
            for (int p : planesRead) {
                for (uint32_t left = 0; left < width; left += tileWidth) {
                    const uint32_t index = TIFFComputeTile(m_tiff.get(), left, top, 0, static_cast<uint16_t>(p));
                    if (TIFFReadEncodedTile(m_tiff.get(), index, tile.data(), tileBytes) < 0)
                        fail(QStringLiteral("its pixel data is damaged"));
                    const uint32_t columns = std::min(tileWidth, width - left);
                    const size_t offset = static_cast<size_t>(uint64_t(left) * samplesInPlane * bits / 8);
                    const size_t bytes = static_cast<size_t>((uint64_t(columns) * samplesInPlane * bits + 7) / 8);
                    for (uint32_t r = 0; r < rows; ++r)
                        std::memcpy(band[size_t(p)].data() + size_t(r) * rowBytes + offset,
                                    tile.data() + size_t(r) * size_t(tileRowBytes), bytes);
                }
            }
            for (uint32_t r = 0; r < rows; ++r) {
                for (int p : planesRead)
                    planeRows[size_t(p)] = band[size_t(p)].data() + size_t(r) * rowBytes;
                writer.write(top + r, planeRows);
            }
        }
        return;
    }

    const tmsize_t scanlineBytes = TIFFScanlineSize(m_tiff.get());
    if (scanlineBytes <= 0 || uint64_t(scanlineBytes) < rowBytes)
        fail();
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::max<uint32_t>(1, std::min(rowsPerStrip, height));

    // A picture stored as one huge strip is read a row at a time, so that it is not held twice.
    constexpr uint64_t largestStrip = 64u << 20;
    if (!layout.planar && uint64_t(scanlineBytes) * rowsPerStrip > largestStrip) {
        std::vector<unsigned char> line(static_cast<size_t>(scanlineBytes));
        planeRows[0] = line.data();
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(m_tiff.get(), line.data(), y, 0) < 0)
                fail(QStringLiteral("its pixel data is damaged"));
            writer.write(y, planeRows);
        }
        return;
    }
    // Otherwise strips are decoded whole, a band of rows of each plane read at once: reading separate
    // planes a row at a time would decode each compressed strip again for every row.
    std::vector<std::vector<unsigned char>> strips(planeRows.size());
    for (int p : planesRead)
        strips[size_t(p)].resize(static_cast<size_t>(scanlineBytes) * rowsPerStrip);
    for (uint32_t top = 0; top < height; top += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - top);
        const tmsize_t wanted = scanlineBytes * tmsize_t(rows);
        for (int p : planesRead) {
            const uint32_t index = TIFFComputeStrip(m_tiff.get(), top, static_cast<uint16_t>(p));
            if (TIFFReadEncodedStrip(m_tiff.get(), index, strips[size_t(p)].data(), wanted) != wanted)
                fail(QStringLiteral("its pixel data is damaged"));
        }
        for (uint32_t r = 0; r < rows; ++r) {
            for (int p : planesRead)
                planeRows[size_t(p)] = strips[size_t(p)].data() + size_t(r) * size_t(scanlineBytes);
            writer.write(top + r, planeRows);
        }
    }
}

void TiffReader::readThroughRgba(FIBITMAP *bitmap, bool alpha)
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
    std::vector<uint32_t> raster;
    try {
        raster.resize(size_t(width) * band);
    } catch (const std::bad_alloc &) {
        TIFFRGBAImageEnd(&image);
        throw;
    }
    const int channels = alpha ? 4 : 3;
    for (uint32_t top = 0; top < height; top += band) {
        const uint32_t rows = std::min(band, height - top);
        image.row_offset = static_cast<int>(top);
        image.col_offset = 0;
        if (TIFFRGBAImageGet(&image, raster.data(), width, rows) != 1) {
            TIFFRGBAImageEnd(&image);
            fail(QStringLiteral("its pixel data is damaged"));
        }
        for (uint32_t r = 0; r < rows; ++r) {
            BYTE *out = FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - (top + r)));
            const uint32_t *in = raster.data() + size_t(r) * width;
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
    }
    TIFFRGBAImageEnd(&image);
}

}
