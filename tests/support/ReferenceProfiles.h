#pragma once

#include <QByteArray>
#include <QImage>

#include <lcms2.h>

// Colour spaces written out from their published definitions, independent of the program's own, for
// reference conversions in tests. The caller closes each profile.
namespace ReferenceProfiles {

inline cmsHPROFILE rgbProfile(const cmsCIExyY &white, const cmsCIExyYTRIPLE &primaries, double gamma)
{
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// sRGB primaries and D65 white, linear.
inline cmsHPROFILE linearSrgb()
{
    return rgbProfile({0.3127, 0.3290, 1.0}, {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}, 1.0);
}

// ROMM (ProPhoto) primaries and D50 white, linear.
inline cmsHPROFILE linearRomm()
{
    return rgbProfile({0.3457, 0.3585, 1.0}, {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}},
                      1.0);
}

// Adobe RGB (1998): its primaries, D65 white and a gamma of 563/256.
inline cmsHPROFILE adobeRgb()
{
    return rgbProfile({0.3127, 0.3290, 1.0}, {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}},
                      563.0 / 256.0);
}

// The image's pixels taken from the ICC profile into sRGB by Little CMS (perceptual intent), as 32-bit RGB;
// a null image when the profile does not open.
inline QImage convertedToSrgb(const QImage &image, const QByteArray &icc)
{
    cmsHPROFILE embedded = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!embedded)
        return QImage();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(embedded, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(embedded);
    cmsCloseProfile(srgb);
    if (!transform)
        return QImage();
    QImage converted = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < converted.height(); ++y)
        cmsDoTransform(transform, converted.scanLine(y), converted.scanLine(y), cmsUInt32Number(converted.width()));
    cmsDeleteTransform(transform);
    return converted;
}

} // namespace ReferenceProfiles
