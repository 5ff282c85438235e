#include "project/export/RgbaPngEncoder.h"

#include <FreeImage.h>
#include <png.h>

#include <zlib.h>

#include <csetjmp>
#include <vector>

namespace Project {
namespace Export {

namespace {

void rgbaPngAppend(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), int(length));
}

void rgbaPngFlush(png_structp)
{}

// The zlib level of the image library's PNG save flags.
int rgbaPngLevel(int saveFlags)
{
    if (saveFlags & PNG_Z_NO_COMPRESSION)
        return Z_NO_COMPRESSION;
    const int level = saveFlags & 0x0f;
    return level >= 1 && level <= 9 ? level : Z_DEFAULT_COMPRESSION;
}

// Writes the PNG into out; false when libpng fails. Kept free of objects with destructors, which the
// jump out of a libpng failure would skip.
bool rgbaPngWrite(png_structp png, png_infop info, FIBITMAP *bitmap, int saveFlags, QByteArray *out, png_bytep *rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const png_uint_32 width = FreeImage_GetWidth(bitmap);
    const png_uint_32 height = FreeImage_GetHeight(bitmap);
    png_set_write_fn(png, out, rgbaPngAppend, rgbaPngFlush);
    png_set_compression_level(png, rgbaPngLevel(saveFlags));
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const FIICCPROFILE *profile = FreeImage_GetICCProfile(bitmap);
    if (profile && profile->data && profile->size > 0)
        png_set_iCCP(png, info, "Embedded Profile", PNG_COMPRESSION_TYPE_BASE,
                     static_cast<png_const_bytep>(profile->data), png_uint_32(profile->size));
    const unsigned dotsPerMetreX = FreeImage_GetDotsPerMeterX(bitmap);
    const unsigned dotsPerMetreY = FreeImage_GetDotsPerMeterY(bitmap);
    if (dotsPerMetreX > 0 && dotsPerMetreY > 0)
        png_set_pHYs(png, info, dotsPerMetreX, dotsPerMetreY, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // The bitmap keeps its rows bottom up, and blue first where the machine is little-endian.
    if (FI_RGBA_RED == 2)
        png_set_bgr(png);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = FreeImage_GetScanLine(bitmap, int(height - 1 - y));
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

} // namespace

QByteArray RgbaPngEncoder::encode(FIBITMAP *bitmap, int saveFlags)
{
    if (!bitmap || FreeImage_GetImageType(bitmap) != FIT_BITMAP || FreeImage_GetBPP(bitmap) != 32)
        return QByteArray();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QByteArray out;
    std::vector<png_bytep> rows(FreeImage_GetHeight(bitmap));
    const bool written = info && rgbaPngWrite(png, info, bitmap, saveFlags, &out, rows.data());
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return written ? out : QByteArray();
}

} // namespace Export
} // namespace Project
