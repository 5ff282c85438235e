#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdarg>
#include <cstdint>
#include <memory>

struct FIBITMAP;
struct tiff;

namespace Project {

// Reads the first picture of a TIFF file through libtiff into the FreeImage bitmaps the rest of the
// program works with, laid out as the image library lays out what it decodes: bottom row first, 8-bit
// colour as BGR(A), 16-bit and float colour as RGB(A), 1-, 4- and 8-bit grey and palette pictures with
// their palette. TIFF files come from every kind of camera, scanner and editor, so the file is
// untrusted: its size is checked against the program's limits, and its pixel data against the file's
// length and against what its codec can make of it, before anything is allocated; every read is bounded
// by the buffer it fills, and each fault throws an AssetException naming the file. Beside the bitmap the
// reader holds at most one strip or one band of tile rows of one plane.
//
// Associated (premultiplied) alpha is turned into the straight alpha the renderer takes; grey with alpha
// becomes RGBA; half and 64-bit floats become single ones, and LogLuv HDR becomes linear float RGB. CMYK
// comes out either as its four inks, for a conversion through the file's CMYK profile, or turned into
// RGB by the plain formula.
class TiffReader
{
public:
    enum class Cmyk { Inks, PlainRgb };

    // What the header tells of the first picture: its size, the FreeImage type, colour type, depth and
    // row pitch of the bitmap it decodes to (CMYK as inks), and the facts the asset keeps.
    struct Facts
    {
        int width = 0;
        int height = 0;
        int imageType = 0;
        int colorType = 0;
        int bitsPerPixel = 0;
        int pitch = 0;
        int orientation = 1;
        QString make;
        QString model;
        QByteArray iccProfile;
    };

    // Opens the file and reads its first directory; throws AssetException.
    explicit TiffReader(const QString &fileName);
    ~TiffReader();
    TiffReader(const TiffReader &) = delete;
    TiffReader &operator=(const TiffReader &) = delete;

    const Facts &facts() const { return m_facts; }
    // The first picture's pixels; the caller owns the bitmap. Throws AssetException.
    FIBITMAP *readPicture(Cmyk cmyk);
    // The reduced picture a writer keeps in the first directory's first SubIFD, with CMYK as RGB; null
    // when there is none or it cannot be read.
    FIBITMAP *readThumbnail();

private:
    struct Layout;
    class RowWriter;

    static int keepError(struct tiff *, void *reader, const char *module, const char *format, va_list arguments);
    static int dropWarning(struct tiff *, void *reader, const char *module, const char *format, va_list arguments);

    [[noreturn]] void fail(const QString &reason = QString()) const;
    [[noreturn]] void failUnsupported(const Layout &layout) const;
    // Reads the current directory's layout; sets up the JPEG codec's colour conversion where it applies.
    Layout readLayout();
    // Refuses pixel data that lies beyond the file, or that is too short to fill the strips or tiles the
    // directory states.
    void checkPixelData(const Layout &layout) const;
    FIBITMAP *decode(const Layout &layout, Cmyk cmyk);
    FIBITMAP *allocate(const Layout &layout, Cmyk cmyk, uint32_t width, uint32_t height) const;
    void readRows(const Layout &layout, FIBITMAP *bitmap, Cmyk cmyk);
    void readTiles(const Layout &layout, const RowWriter &writer);
    void readStrips(const Layout &layout, const RowWriter &writer);
    void readThroughRgba(FIBITMAP *bitmap, bool alpha);

    struct Closer
    {
        void operator()(struct tiff *file) const;
    };

    QString m_fileName;
    // Before the file: libtiff may report while the file closes.
    QStringList m_errors;
    std::unique_ptr<struct tiff, Closer> m_tiff;
    Facts m_facts;
    bool m_onFirstDirectory = true;
};

}
