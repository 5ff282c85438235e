// The TIFF reader on valid pictures of the kinds cameras, scanners and editors write, large ones among them:
// its header read (which checks the pixel data before anything is made for the picture) and its whole read
// into a bitmap as a load reads it, beside libtiff's own decode of every strip or tile of the same file in
// the same run.

#include "project/AssetException.h"
#include "project/TiffReader.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Writes a table of synthetic TIFF pictures to disk and times three ways of reading each one. The
// rows in main set layout and codec; benchWrite turns a row into a file, with benchLevel supplying
// its samples. Each file then goes through benchBest three times: for benchPlainDecode, for
// constructing a TiffReader, and for a full readPicture. The plain decode is the yardstick that
// the last printed column divides by. Failures travel as false or a negative time up to main,
// which turns them into the exit status.
struct BenchPicture
{
    // Printed as the row's label and, with its spaces turned into dashes, used as the file name,
    // so it must be unique in the table.
    const char *name;
    uint32_t width;
    uint32_t height;
    uint16_t samples;
    uint16_t compression;
    uint16_t photometric;
    // Any value above 0 selects tiles, and rowsPerStrip is then not read. TIFF wants tile sides in
    // multiples of 16.
    uint32_t tileSide;     // 0: strips
    uint32_t rowsPerStrip; // 0: libtiff's default
    bool flat;             // one grey level, as a blank scan: codes far smaller than the picture, with no predictor
};

// A photograph's stand-in: a gradient with noise, which codecs reduce as they reduce photographs.
uint8_t benchLevel(const BenchPicture &picture, uint32_t x, uint32_t y, int sample, QRandomGenerator &random)
{
    // Returns before a random number is drawn, so every sample is identical.
    if (picture.flat)
        return 200;
    // Halfway across and down a 6000 x 4000 picture, sample 1 gives (127 + 127 + 60) / 2 = 157,
    // and the noise of -12 to 11 spreads that over 145 to 168. Near the bottom right corner the
    // gradient of sample 2 passes 255, so the clamp is needed.
    const uint32_t gradient = (x * 255u / picture.width + y * 255u / picture.height + uint32_t(sample) * 60u) / 2u;
    return static_cast<uint8_t>(std::clamp(int(gradient) + int(random.bounded(24)) - 12, 0, 255));
}

bool benchWrite(const QString &path, const BenchPicture &picture)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, picture.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, picture.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, picture.compression);
    // The JPEG tags exist only once the compression is set, so this follows it. RGB colour mode
    // lets the loops below hand over plain RGB samples while libtiff converts them to the YCbCr
    // that the file stores.
    if (picture.compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // The predictor stores differences between neighbouring pixels, which suits a gradient. It too
    // is known only after the codec is chosen; ZSTD pictures are written without it.
    if (!picture.flat && (picture.compression == COMPRESSION_LZW || picture.compression == COMPRESSION_ADOBE_DEFLATE))
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // A fixed seed, so a file that is deleted and written again gets the same samples.
    QRandomGenerator random(7);
    bool written = true;
    if (picture.tileSide > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, picture.tileSide);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, picture.tileSide);
        // The size depends on the tile sides, samples and colour mode, so all of them must be set
        // first.
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tiff)));
        // Tiles are stored whole even where they overhang the picture. At 6000 pixels wide with
        // 256 tiles, the last column starts at 5888 and holds 112 real pixels across; the clamped
        // coordinates fill the rest with the level of the edge.
        for (uint32_t top = 0; written && top < picture.height; top += picture.tileSide) {
            for (uint32_t left = 0; written && left < picture.width; left += picture.tileSide) {
                for (uint32_t y = 0; y < picture.tileSide; ++y) {
                    for (uint32_t x = 0; x < picture.tileSide; ++x) {
                        for (int s = 0; s < picture.samples; ++s)
                            tile[(size_t(y) * picture.tileSide + x) * picture.samples + size_t(s)] =
                                benchLevel(picture, std::min(left + x, picture.width - 1),
                                           std::min(top + y, picture.height - 1), s, random);
                    }
                }
                written = TIFFWriteTile(tiff, tile.data(), left, top, 0, 0) > 0;
            }
        }
    } else {
        // The default is worked out from the length of a row, so width, samples and depth must
        // already be set.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                     picture.rowsPerStrip > 0 ? picture.rowsPerStrip : TIFFDefaultStripSize(tiff, 0));
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
        for (uint32_t y = 0; written && y < picture.height; ++y) {
            for (uint32_t x = 0; x < picture.width; ++x) {
                for (int s = 0; s < picture.samples; ++s)
                    row[size_t(x) * picture.samples + size_t(s)] = benchLevel(picture, x, y, s, random);
            }
            // Rows go in strictly from top to bottom, as compressed strips cannot be written out
            // of order.
            written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
        }
    }
    // Called here because it reports whether the directory was written, while TIFFClose returns
    // nothing.
    written = written && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return written;
}

// libtiff's decode of every strip or tile into one buffer of the picture's size: what any reader of the
// file does at the least. False when libtiff refuses a piece.
bool benchPlainDecode(const QString &path)
{
    // The "m" turns memory mapping off, so the file's bytes are read through ordinary reads.
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "rm");
    if (!tiff)
        return false;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    // Has libtiff return full RGB pixels, not subsampled YCbCr. It must come before the piece
    // sizes are asked for, since they change with it.
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const bool tiled = TIFFIsTiled(tiff);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const tmsize_t pieceBytes = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    // Left uninitialised, so no time goes on zeroing it; the 20000 x 20000 grey picture alone
    // takes 400,000,000 bytes. Tiled pictures need somewhat more than their pixels, because edge
    // tiles count in full.
    const std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(pieceBytes) * pieces]);
    bool decoded = true;
    for (uint32_t i = 0; decoded && i < pieces; ++i) {
        uint8_t *at = pixels.get() + size_t(i) * size_t(pieceBytes);
        decoded =
            (tiled ? TIFFReadEncodedTile(tiff, i, at, pieceBytes) : TIFFReadEncodedStrip(tiff, i, at, pieceBytes)) > 0;
    }
    TIFFClose(tiff);
    return decoded;
}

// The best of `runs` times in milliseconds after a discarded first run; negative when a run fails.
double benchBest(int runs, const std::function<bool()> &run)
{
    // Negative means no time has been kept yet. With runs at 3 the loop makes four passes: times
    // of 90, 52, 50 and 51 give 50, the 90 being dropped.
    double best = -1.0;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // An AssetException counts as a failed run, even in the discarded pass. Other exceptions
        // are not caught here.
        try {
            if (!run())
                return -1.0;
        } catch (const Project::AssetException &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return -1.0;
        }
        // Whatever the run creates locally is destroyed before it returns, so closing files and
        // freeing buffers are part of the time.
        const double ms = timer.nsecsElapsed() / 1e6;
        if (i > 0 && (best < 0.0 || ms < best))
            best = ms;
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data/tiffs");
    QDir().mkpath(folder);
    const BenchPicture pictures[] = {
        {"6000 x 4000 RGB, LZW strips", 6000, 4000, 3, COMPRESSION_LZW, PHOTOMETRIC_RGB, 0, 0, false},
        {"6000 x 4000 RGB, deflate 256 tiles", 6000, 4000, 3, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 256, 0,
         false},
        {"6000 x 4000 YCbCr, JPEG strips", 6000, 4000, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 0, 16, false},
        {"6000 x 4000 RGB, ZSTD one strip", 6000, 4000, 3, COMPRESSION_ZSTD, PHOTOMETRIC_RGB, 0, 4000, false},
        {"12000 x 12000 RGB, LZW strips", 12000, 12000, 3, COMPRESSION_LZW, PHOTOMETRIC_RGB, 0, 0, false},
        {"20000 x 20000 grey, LZW strips", 20000, 20000, 1, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0, 0, false},
        {"20000 x 20000 flat grey, LZW one strip", 20000, 20000, 1, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0, 20000,
         true},
        {"8000 x 8000 flat grey, ZSTD one strip", 8000, 8000, 1, COMPRESSION_ZSTD, PHOTOMETRIC_MINISBLACK, 0, 8000,
         true},
        {"8000 x 8000 flat RGB, ZSTD 2048 tiles", 8000, 8000, 3, COMPRESSION_ZSTD, PHOTOMETRIC_RGB, 2048, 0, true},
    };
    const int runs = 3;
    std::printf("best of %d runs after a discarded one, in ms\n", runs);
    std::printf("%-40s %10s %10s %10s %8s\n", "picture", "libtiff", "header", "read", "read/libtiff");
    bool failed = false;
    for (const BenchPicture &picture : pictures) {
        const QString path = folder + QLatin1Char('/') +
                             QString::fromLatin1(picture.name).replace(QLatin1Char(' '), QLatin1Char('-')) +
                             QStringLiteral(".tif");
        // Files from earlier launches are reused to save the writing time. After changing a row's
        // values or benchLevel, delete the old file or rename the row, or the old picture is what
        // gets measured.
        if (!QFile::exists(path) && !benchWrite(path, picture)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        const double plain = benchBest(runs, [&] { return benchPlainDecode(path); });
        // Only the constructor does work here; comparing the width confirms that the facts belong
        // to this picture.
        const double header = benchBest(runs, [&] {
            const Project::TiffReader reader(path);
            return reader.facts().width == int(picture.width);
        });
        const double read = benchBest(runs, [&] {
            Project::TiffReader reader(path, Project::TiffReader::Opening::Decode);
            Project::TiffReader::Picture decoded = reader.readPicture(Project::TiffReader::Cmyk::Inks);
            // The height has to be read before the bitmap is freed, which is this lambda's job on
            // every pass.
            const bool whole = decoded.bitmap && FreeImage_GetHeight(decoded.bitmap) == picture.height;
            FreeImage_Unload(decoded.bitmap);
            return whole;
        });
        // A failed measurement does not stop the table: it prints as -1.0, the row's ratio then
        // means nothing, and the exit status becomes 1 after the last picture.
        failed = failed || plain < 0.0 || header < 0.0 || read < 0.0;
        std::printf("%-40s %10.1f %10.2f %10.1f %8.2fx\n", picture.name, plain, header, read, read / plain);
    }
    return failed ? 1 : 0;
}
