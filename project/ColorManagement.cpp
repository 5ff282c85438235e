/*
 * Converts colours and bitmaps between working spaces, sRGB, monitor profiles and output profiles
 * through Little CMS. Single colours go through colorManagementApply(), which keeps one transform
 * per key for the whole process, while convertBitmap() makes and deletes its own. Handles from
 * workingProfile() and displayProfile() belong to a cache and must not be closed; those from the
 * create functions are the caller's to close. A transform cache is locked before a profile cache,
 * never after. The last functions give the names and bytes of embeddable profiles.
 */
#include "project/ColorManagement.h"

#include "app/Log.h"
#include "project/MonitorProfileSource.h"

#include <FreeImage.h>

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QRgba64>

#include <algorithm>
#include <array>
#include <iterator>
#include <cwchar>

namespace ColorManagement {

namespace {

// Little CMS handles made once per process and shared by every conversion; closed when the process ends.
template <typename Key, typename Handle, auto close>
struct ColorManagementHandleCache
{
    ~ColorManagementHandleCache()
    {
        // A handle that could not be made is cached as null, hence the test.
        for (Handle handle : qAsConst(handles)) {
            if (handle)
                close(handle);
        }
    }
    QMutex mutex;
    QHash<Key, Handle> handles;
};

using ColorManagementProfileCache = ColorManagementHandleCache<int, cmsHPROFILE, cmsCloseProfile>;

} // namespace

static cmsHPROFILE colorManagementDisplayProfileForMonitor(int monitor)
{
    static ColorManagementProfileCache cache;
    // Held while the profile is read, so two threads cannot both open it. The first result for a
    // monitor number stays, null included.
    QMutexLocker lock(&cache.mutex);
    auto it = cache.handles.find(monitor);
    if (it != cache.handles.end())
        return it.value();
    const QByteArray bytes = MonitorProfileSource::profileBytes(monitor);
    // No profile set for the monitor means it is taken as sRGB; unreadable bytes give null.
    cmsHPROFILE profile = bytes.isEmpty() ? cmsCreate_sRGBProfile()
                                          : cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size()));
    cache.handles.insert(monitor, profile);
    return profile;
}

namespace {

// Takes ownership of curve and frees it whether or not the profile could be made; the profile
// keeps its own copy. One curve serves all three channels.
cmsHPROFILE colorManagementRgbProfile(const cmsCIExyY &white, const cmsCIExyYTRIPLE &primaries, cmsToneCurve *curve)
{
    if (!curve)
        return nullptr;
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// Single-colour transforms by (profile or monitor, intent): a transform made for one intent must
// never serve another.
using ColorManagementTransformKey = QPair<int, int>;

using ColorManagementTransformCache =
    ColorManagementHandleCache<ColorManagementTransformKey, cmsHTRANSFORM, cmsDeleteTransform>;

// Both makers get key.first, a working space or monitor number, which the sRGB maker ignores. A
// close flag must be true just for a maker that returns a new handle; closing a cached one would
// leave a dangling handle in its cache. If no transform can be made, the colour comes back
// unchanged.
QColor colorManagementApply(const QColor &color, ColorManagementTransformCache &cache, const ColorManagementTransformKey &key,
                            cmsHPROFILE (*makeInput)(int), cmsHPROFILE (*makeOutput)(int), bool closeInput, bool closeOutput)
{
    const QRgba64 rgba = color.rgba64();
    std::array<quint16, 4> pixel{rgba.red(), rgba.green(), rgba.blue(), rgba.alpha()};
    cmsHTRANSFORM transform = nullptr;
    {
        QMutexLocker lock(&cache.mutex);
        auto it = cache.handles.find(key);
        if (it == cache.handles.end()) {
            cmsHPROFILE input = makeInput(key.first);
            cmsHPROFILE output = makeOutput(key.first);
            cmsHTRANSFORM made = (input && output)
                ? cmsCreateTransform(input, TYPE_RGBA_16, output, TYPE_RGBA_16, littleCmsIntent(key.second), 0)
                : nullptr;
            // A Little CMS transform no longer needs its profiles once it is made.
            if (closeInput && input)
                cmsCloseProfile(input);
            if (closeOutput && output)
                cmsCloseProfile(output);
            // Null is stored too, so a failed key is not tried again.
            it = cache.handles.insert(key, made);
        }
        // Copied under the lock, since another thread's insert may move the hash's entries; the
        // handle itself lives until the process ends.
        transform = it.value();
    }
    if (!transform) {
        qDebug() << "Transform could not be created";
        return color;
    }
    // Converts in place: without a copy-alpha flag Little CMS leaves the fourth channel alone, so
    // alpha stays as it was read.
    cmsDoTransform(transform, pixel.data(), pixel.data(), 1);
    return QColor(QRgba64::fromRgba64(pixel[0], pixel[1], pixel[2], pixel[3]));
}

cmsHPROFILE colorManagementNewSrgb(int)
{
    return cmsCreate_sRGBProfile();
}

cmsHPROFILE colorManagementWorking(int profile)
{
    return workingProfile(profile);
}

cmsHPROFILE colorManagementMonitor(int monitor)
{
    return colorManagementDisplayProfileForMonitor(monitor);
}

} // namespace

// Anything but PERCEPTUAL becomes absolute colorimetric. The transform cache keys fold intents the
// same way.
cmsUInt32Number littleCmsIntent(int intent)
{
    return intent == PERCEPTUAL ? INTENT_PERCEPTUAL : INTENT_ABSOLUTE_COLORIMETRIC;
}

cmsHPROFILE workingProfile(int profile)
{
    static ColorManagementProfileCache cache;
    // Unknown numbers fold to SRGB, so the cache holds two profiles at most.
    const int key = profile == PROPHOTO ? PROPHOTO : SRGB;
    QMutexLocker lock(&cache.mutex);
    auto it = cache.handles.find(key);
    if (it == cache.handles.end())
        it = cache.handles.insert(key, key == PROPHOTO ? createRommLinearProfile() : createSrgbLinearProfile());
    return it.value();
}

cmsHPROFILE createSrgbLinearProfile()
{
    const cmsCIExyY white{0.3127, 0.329, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 0.2126}, {0.3, 0.6, 0.7152}, {0.15, 0.06, 0.0722}};
    return colorManagementRgbProfile(white, primaries, cmsBuildGamma(nullptr, 1.0));
}

cmsHPROFILE createRommLinearProfile()
{
    const cmsCIExyY white{0.3457, 0.3585, 1.0};
    // Little CMS builds the matrix from the white point and the x and y of the primaries. The
    // third number plays no part, so 1.0 here and 0.28804 in createRommProfile() describe the same
    // red.
    const cmsCIExyYTRIPLE primaries{{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    return colorManagementRgbProfile(white, primaries, cmsBuildGamma(nullptr, 1.0));
}

cmsHPROFILE createAdobeRgbProfile()
{
    const cmsCIExyY white{0.3127, 0.329, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 0.297361}, {0.21, 0.71, 0.627355}, {0.15, 0.06, 0.075285}};
    return colorManagementRgbProfile(white, primaries, cmsBuildGamma(nullptr, 563.0 / 256.0));
}

cmsHPROFILE createRommProfile()
{
    const cmsCIExyY white{0.3457, 0.3585, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.7347, 0.2653, 0.28804}, {0.1596, 0.8404, 0.711874}, {0.0366, 0.0001, 0.000086}};
    // Type 4 takes gamma, a, b, c, d and gives (a * x + b)^gamma from d up and c * x below. The
    // parts meet at d: 0.03125^1.8 = 2^-9 = 0.001953125 = 0.0625 * 0.03125.
    const cmsFloat64Number parameters[5] = {1.8, 1.0, 0.0, 0.0625, 0.03125};
    return colorManagementRgbProfile(white, primaries, cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

// The caller closes the result. A number without a case gives plain sRGB.
cmsHPROFILE createEmbeddedProfile(int embedded)
{
    switch (embedded) {
    case E_SRGB_LINEAR: return createSrgbLinearProfile();
    case E_PROPHOTO_LINEAR: return createRommLinearProfile();
    case E_ADOBERGB: return createAdobeRgbProfile();
    case E_PROPHOTO: return createRommProfile();
    default: return cmsCreate_sRGBProfile();
    }
}

cmsHPROFILE displayProfile(const QPoint &point)
{
    return colorManagementDisplayProfileForMonitor(MonitorProfileSource::monitorForPoint(point));
}

// Works in place and leaves the bitmap unchanged when it has no pixels, its depth does not fit
// imageType or no transform can be made; the caller is not told which.
void convertBitmap(FIBITMAP *bitmap, int working, int intent, int imageType, int target)
{
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return;
    const int workingSpace = working == PROPHOTO ? PROPHOTO : SRGB;
    // The pixels are already in the linear working space, so the matching linear target needs no
    // conversion.
    if ((workingSpace == SRGB && target == E_SRGB_LINEAR) || (workingSpace == PROPHOTO && target == E_PROPHOTO_LINEAR))
        return;
    cmsUInt32Number format = TYPE_RGBA_16;
    unsigned expectedBpp = 64;
    if (imageType == FIT_BITMAP) {
        // FreeImage keeps 32-bit pixels in the platform's byte order, blue first on little-endian machines.
#if FREEIMAGE_COLORORDER == FREEIMAGE_COLORORDER_BGR
        format = TYPE_BGRA_8;
#else
        format = TYPE_RGBA_8;
#endif
        expectedBpp = 32;
    } else if (imageType == FIT_RGBAF) {
        format = TYPE_RGBA_FLT;
        expectedBpp = 128;
    }
    // The format must match the real pixel size, or Little CMS would run past the row: a 24-bit
    // FIT_BITMAP has 3 bytes per pixel, while the 8-bit format steps by 4.
    if (FreeImage_GetBPP(bitmap) != expectedBpp) {
        qDebug() << "Transform could not be created";
        return;
    }
    cmsHPROFILE output = createEmbeddedProfile(target);
    cmsHTRANSFORM transform = output ? cmsCreateTransform(workingProfile(workingSpace), format, output, format,
                                                          littleCmsIntent(intent), 0)
                                     : nullptr;
    if (transform) {
        const unsigned width = FreeImage_GetWidth(bitmap);
        const unsigned height = FreeImage_GetHeight(bitmap);
        for (unsigned y = 0; y < height; ++y) {
            // FreeImage stores rows bottom up, which does not matter here because each pixel is
            // converted on its own.
            BYTE *line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
            cmsDoTransform(transform, line, line, width);
        }
        cmsDeleteTransform(transform);
    } else {
        qDebug() << "Transform could not be created";
    }
    if (output)
        cmsCloseProfile(output);
}

QColor convertColor(const QColor &color, int working, int intent)
{
    static ColorManagementTransformCache cache;
    const int space = working == PROPHOTO ? PROPHOTO : SRGB;
    // The key holds folded values, so every intent other than PERCEPTUAL shares the ABSOLUTE
    // transform. The sRGB profile is made new and closed, the working profile is borrowed.
    return colorManagementApply(color, cache, {space, intent == PERCEPTUAL ? PERCEPTUAL : ABSOLUTE},
                                colorManagementNewSrgb, colorManagementWorking, true, false);
}

QColor toDisplayColor(const QColor &color, const QPoint &point, int intent)
{
    static ColorManagementTransformCache cache;
    return colorManagementApply(color, cache,
                                {MonitorProfileSource::monitorForPoint(point), intent == PERCEPTUAL ? PERCEPTUAL : ABSOLUTE},
                                colorManagementNewSrgb, colorManagementMonitor, true, false);
}

QColor fromDisplayColor(const QColor &color, const QPoint &point, int intent)
{
    // Needs a cache apart from the one in toDisplayColor(): both use monitor and intent as the key
    // but for opposite directions, so a shared cache would return whichever was made first.
    static ColorManagementTransformCache cache;
    return colorManagementApply(color, cache,
                                {MonitorProfileSource::monitorForPoint(point), intent == PERCEPTUAL ? PERCEPTUAL : ABSOLUTE},
                                colorManagementMonitor, colorManagementNewSrgb, false, true);
}

QString profileDescription(cmsHPROFILE profile)
{
    if (!profile)
        return QString();
    const cmsUInt32Number bytes = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes == 0)
        return QString();
    // The size is in bytes: with a 4-byte wchar_t, 20 bytes give 5 + 1 = 6 elements. The spare one
    // keeps the text terminated.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", &text[0], bytes);
    QString description = QString::fromWCharArray(text.c_str()).trimmed();
    const int nul = description.indexOf(QChar(0));
    if (nul >= 0)
        description.truncate(nul);
    return description.trimmed();
}

void littleCmsErrorHandler(cmsContext, cmsUInt32Number code, const char *text)
{
    // Indexed by the Little CMS error code, so the order must follow its numbering: code 2 is
    // cmsERROR_RANGE. A code past the end is logged without its text.
    static const char *const prefixes[] = {
        "LittleCMS error: cmsERROR_UNDEFINED (", "LittleCMS error: cmsERROR_FILE (", "LittleCMS error: cmsERROR_RANGE (",
        "LittleCMS error: cmsERROR_INTERNAL (", "LittleCMS error: cmsERROR_NULL (", "LittleCMS error: cmsERROR_READ (",
        "LittleCMS error: cmsERROR_SEEK (", "LittleCMS error: cmsERROR_WRITE (",
        "LittleCMS error: cmsERROR_UNKNOWN_EXTENSION (", "LittleCMS error: cmsERROR_COLORSPACE_CHECK (",
        "LittleCMS error: cmsERROR_ALREADY_DEFINED (", "LittleCMS error: cmsERROR_BAD_SIGNATURE (",
        "LittleCMS error: cmsERROR_CORRUPTION_DETECTED (", "LittleCMS error: cmsERROR_NOT_SUITABLE ("};
    if (code < sizeof(prefixes) / sizeof(prefixes[0])) {
        LOG_CRITICAL_ALWAYS("project_asset-manager")
            << (QLatin1String(prefixes[code]) + QString::fromUtf8(text ? text : "") + QLatin1Char(')'));
    } else {
        LOG_CRITICAL_ALWAYS("project_asset-manager") << QStringLiteral("LittleCMS error: unknown");
    }
}

}

namespace {

// Where an ICC header keeps its creation date and time: six big-endian 16-bit numbers.
const size_t embeddedProfileDateOffset = 24;
// 2026-01-01 00:00:00.
const unsigned char embeddedProfileDate[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};

// The description each embedded profile carries, which readers show as its name; by profile number.
const char *const embeddedProfileDescriptions[] = {"", "sRGB", "sRGB (linear)", "ROMM RGB (linear)", "Adobe RGB (1998)",
                                                   "ROMM RGB"};

} // namespace

QString embeddableProfileDescription(int embedded)
{
    using namespace ColorManagement;
    return embedded <= NONE || embedded > E_PROPHOTO ? QString() : QString::fromLatin1(embeddedProfileDescriptions[embedded]);
}

// Returns a copy of the cached bytes, or an empty vector for a number out of range or a profile
// that could not be made or saved. Such a failure is cached as well.
std::vector<unsigned char> embeddableProfileData(int embedded)
{
    using namespace ColorManagement;
    if (embedded <= NONE || embedded > E_PROPHOTO)
        return {};
    static QMutex mutex;
    static QHash<int, std::vector<unsigned char>> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.find(embedded);
    if (it == cache.end()) {
        std::vector<unsigned char> bytes;
        if (cmsHPROFILE profile = createEmbeddedProfile(embedded)) {
            if (cmsMLU *text = cmsMLUalloc(nullptr, 1)) {
                // Must come before the save below, or the bytes would lack this description.
                cmsMLUsetASCII(text, "EN", "us", embeddedProfileDescriptions[embedded]);
                cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
                cmsMLUfree(text);
            }
            cmsUInt32Number size = 0;
            // The first call, with a null buffer, just reports the size; the second fills the
            // buffer, and if it fails no partial profile is kept.
            if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
                bytes.resize(size);
                if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
                    bytes.clear();
            }
            // The header's creation date would be the time the profile was made: identical
            // renders would give different files. Every embedded profile carries one fixed date.
            if (bytes.size() >= embeddedProfileDateOffset + sizeof(embeddedProfileDate))
                std::copy(std::begin(embeddedProfileDate), std::end(embeddedProfileDate), bytes.begin() + embeddedProfileDateOffset);
            cmsCloseProfile(profile);
        }
        it = cache.insert(embedded, bytes);
    }
    return it.value();
}
