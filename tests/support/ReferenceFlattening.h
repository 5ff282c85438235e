#pragma once

#include "tests/support/ReferenceProfiles.h"

#include <QtGlobal>

#include <array>
#include <cmath>

// A pixel laid over white as the compositor lays a Normal layer over an opaque background, written
// from the definitions apart from the program: the linear working-space colour in sRGB primaries
// (through Little CMS and the published primaries), clipped to 0..1 and sRGB-encoded, mixed by its
// alpha with white's encoded 1, decoded and taken back into the working space.
namespace ReferenceFlattening {

// Linear red, green and blue, and straight alpha.
using Pixel = std::array<double, 4>;

inline double encode(double linear)
{
    const double clipped = qBound(0.0, linear, 1.0);
    return clipped <= 0.0031308 ? 12.92 * clipped : 1.055 * std::pow(clipped, 1.0 / 2.4) - 0.055;
}

inline double decode(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Between linear ProPhoto (proPhoto true) or linear sRGB and linear sRGB, either way.
inline Pixel convert(const Pixel &colour, bool proPhoto, bool toSrgb)
{
    if (!proPhoto)
        return colour;
    cmsHPROFILE srgb = ReferenceProfiles::linearSrgb();
    cmsHPROFILE romm = ReferenceProfiles::linearRomm();
    cmsHTRANSFORM transform = toSrgb ? cmsCreateTransform(romm, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0)
                                     : cmsCreateTransform(srgb, TYPE_RGB_DBL, romm, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    double rgb[3] = {colour[0], colour[1], colour[2]};
    cmsDoTransform(transform, rgb, rgb, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(romm);
    cmsCloseProfile(srgb);
    return {rgb[0], rgb[1], rgb[2], colour[3]};
}

inline Pixel overWhite(const Pixel &colour, bool proPhoto)
{
    const Pixel srgb = convert(colour, proPhoto, true);
    Pixel mixed{};
    for (size_t c = 0; c < 3; ++c)
        mixed[c] = decode(colour[3] * encode(srgb[c]) + (1.0 - colour[3]));
    mixed[3] = 1.0;
    return convert(mixed, proPhoto, false);
}

} // namespace ReferenceFlattening
