#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

struct FIBITMAP;
struct tiff;

namespace Project {

class TiffRowTarget;

// Reads the first picture of a TIFF file through libtiff into the FreeImage bitmaps the rest of the
// program works with, laid out as the image library lays out what it decodes: bottom row first, 8-bit
// colour as BGR(A), 16-bit and float colour as RGB(A), 1-, 4- and 8-bit grey and palette pictures with
// their palette. TIFF files come from every kind of camera, scanner and editor, so the file is
// untrusted: its size is checked against the program's limits, and its pixel data against the file's
// length, against what its codec can make of it and against the bytes other pieces use, when the reader
// opens it and so before anything is made for the picture; every read is bounded by the buffer it fills,
// and each fault throws an AssetException naming the file. Beside the bitmap the reader holds at most one
// strip or one band of tile rows of one plane. No memory is cleared ahead of the data: pages are taken only
// as decoded rows land in them, so a damaged file fails before the memory it takes passes what it decoded
// (twice that for a large JPEG tile it could not vouch for), whatever its codec.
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

    // A decoded picture: an image library bitmap over pixel memory that `pixels` holds. The library clears
    // all of a bitmap's memory when it makes one, which would take a stated size's memory before a row is
    // decoded. The caller unloads `bitmap` and keeps `pixels` for as long as it uses that bitmap; copies
    // and conversions the library makes of it own their memory.
    struct Picture
    {
        FIBITMAP *bitmap = nullptr;
        std::shared_ptr<void> pixels;
    };

    // What opening the file proves of its pixel data besides its bounds.
    enum class Opening {
        // A header read, as the asset's: it decodes pieces that share their bytes, and the start of pieces
        // stated far larger than photographs are coded, a few megabytes in all, so that damaged data is
        // mostly refused before anything is made for the picture. It never decodes a large picture whole.
        HeaderRead,
        // A read that decodes the picture at once: the decode proves each piece as it decodes it, so that
        // each is decoded once.
        Decode
    };

    // Opens the file and reads its first directory; throws AssetException.
    explicit TiffReader(const QString &fileName, Opening opening = Opening::HeaderRead);
    ~TiffReader();
    TiffReader(const TiffReader &) = delete;
    TiffReader &operator=(const TiffReader &) = delete;

    const Facts &facts() const { return m_facts; }
    // The first picture's pixels, reduced by a whole `reduction` on each side where it is greater than 1, as
    // a preview wants them (each pixel the mean of the block it stands for): the picture is then never held
    // at its full size, except one stored plane by plane or of 1 or 4 bits a pixel, which comes whole.
    // Throws AssetException.
    Picture readPicture(Cmyk cmyk, int reduction = 1);
    // The reduced picture a writer keeps in the first directory's first SubIFD, with CMYK as RGB; no
    // bitmap when there is none or it cannot be read.
    Picture readThumbnail();

private:
    struct Layout;
    struct Grid;
    struct Piece;
    class RowWriter;

    static int keepError(struct tiff *, void *reader, const char *module, const char *format, va_list arguments);
    static int noteWarning(struct tiff *, void *reader, const char *module, const char *format, va_list arguments);

    [[noreturn]] void fail(const QString &reason = QString()) const;
    [[noreturn]] void failUnsupported(const Layout &layout) const;
    [[noreturn]] void failCannotFill(const Layout &layout) const;
    // Fails for a decode that libtiff refused, with what its codec reported since `errorsBefore`.
    [[noreturn]] void failDamaged(const Layout &layout, int errorsBefore) const;
    // Reads the current directory's layout; sets up the JPEG codec's colour conversion where it applies.
    Layout readLayout();
    Grid gridOf(const Layout &layout) const;
    Piece pieceAt(const Layout &layout, const Grid &grid, uint32_t index) const;
    // Refuses pixel data that lies beyond the file, strips or tiles without any, and data too short to fill
    // the strips or tiles the directory states by the most its codec can make of it. Returns the pieces,
    // in order, that only a decode can vouch for: those whose bytes are too few to fill them plausibly, and
    // those that share bytes with another.
    std::vector<uint32_t> examinePieces(const Layout &layout);
    // Decodes the given pieces, those that share their bytes and size once, until `budget` bytes are
    // decoded; fails with the reason when one's data does not fill it.
    void prove(const Layout &layout, const std::vector<uint32_t> &unproven, int64_t budget);
    // Decodes at most `limit` bytes from the start of a piece, or all of it where it is smaller, into memory
    // taken only as the decode fills it; returns how many it decoded.
    int64_t provePiece(const Layout &layout, const Piece &piece, int64_t limit);
    // Decodes the first `bytes` of a piece into `buffer`; where its codec makes up what the data lacks, in
    // shares that double from the most the reader decodes at once, so that it never touches more of the
    // buffer than twice what the data filled.
    void decodeGrowing(const Layout &layout, uint32_t index, unsigned char *buffer, int64_t bytes, uint32_t columns,
                       uint32_t rows);
    Picture decode(const Layout &layout, Cmyk cmyk, const std::vector<uint32_t> &unproven, int reduction);
    Picture allocate(const Layout &layout, Cmyk cmyk, uint32_t width, uint32_t height) const;
    void readRows(const Layout &layout, TiffRowTarget &target, Cmyk cmyk, const std::vector<uint32_t> &unproven);
    void readTiles(const Layout &layout, const RowWriter &writer, TiffRowTarget &target,
                   const std::vector<uint32_t> &unproven);
    void readStrips(const Layout &layout, const RowWriter &writer, TiffRowTarget &target);
    void readThroughRgba(const Layout &layout, TiffRowTarget &target);
    // Decodes the first `bytes` of strip or tile `index` into `buffer` and returns how many it decoded;
    // fails when the data is damaged or, by what the codec reported, ends early or does not cover the
    // `columns` x `rows` of the piece that are used.
    int64_t decodePiece(const Layout &layout, uint32_t index, unsigned char *buffer, int64_t bytes, uint32_t columns,
                         uint32_t rows);
    // Fails when a warning since the last call said the data ended early or does not cover what is used.
    void checkWarnings(const Layout &layout, uint32_t columns, uint32_t rows);

    // What libtiff's codecs warned of the pixel data decoded since the last check.
    struct DataWarnings
    {
        bool endedEarly = false;
        bool smallerStream = false;
        uint32_t streamWidth = 0;
        uint32_t streamHeight = 0;
    };

    struct Closer
    {
        void operator()(struct tiff *file) const;
    };

    QString m_fileName;
    // Before the file: libtiff may report while the file closes.
    QStringList m_errors;
    std::unique_ptr<struct tiff, Closer> m_tiff;
    Facts m_facts;
    // The first directory's pieces that only a decode can vouch for.
    std::vector<uint32_t> m_unproven;
    DataWarnings m_warnings;
    bool m_onFirstDirectory = true;
};

}
