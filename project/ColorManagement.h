#pragma once

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>

#include <lcms2.h>

#include <vector>

struct FIBITMAP;

namespace ColorManagement {

Q_NAMESPACE

enum ColorProfile { SRGB = 0, PROPHOTO = 1 };
Q_ENUM_NS(ColorProfile)

enum EmbeddedColorProfile { NONE = 0, E_SRGB = 1, E_SRGB_LINEAR = 2, E_PROPHOTO_LINEAR = 3, E_ADOBERGB = 4, E_PROPHOTO = 5 };
Q_ENUM_NS(EmbeddedColorProfile)

enum RenderingIntent { PERCEPTUAL = 0, ABSOLUTE = 1 };
Q_ENUM_NS(RenderingIntent)

// Little CMS intent of a rendering intent (any non-zero value counts as ABSOLUTE).
cmsUInt32Number littleCmsIntent(int intent);

// Linear working space of a project; owned by a process-wide cache, never closed by callers.
cmsHPROFILE workingProfile(int profile);

// New profiles owned by the caller (cmsCloseProfile), or null.
cmsHPROFILE createSrgbLinearProfile();
cmsHPROFILE createRommLinearProfile();
cmsHPROFILE createAdobeRgbProfile();
cmsHPROFILE createRommProfile();
// The profile an exported file carries for a value (NONE gives sRGB); owned by the caller.
cmsHPROFILE createEmbeddedProfile(int embedded);

// Profile of the monitor nearest to a desktop point; cached, may be null, never closed by callers.
cmsHPROFILE displayProfile(const QPoint &point);

// Converts the pixels of a 32-bit, RGBA16 or RGBA float bitmap in place from the working space.
void convertBitmap(FIBITMAP *bitmap, int working, int intent, int imageType, int target);

QColor convertColor(const QColor &color, int working, int intent);
QColor toDisplayColor(const QColor &color, const QPoint &point, int intent);
QColor fromDisplayColor(const QColor &color, const QPoint &point, int intent);

QString profileDescription(cmsHPROFILE profile);

void littleCmsErrorHandler(cmsContext context, cmsUInt32Number code, const char *text);

}

// ICC bytes to embed in an exported file; empty for NONE. Safe from any thread.
std::vector<unsigned char> embeddableProfileData(int embedded);
// The name readers show for that profile, its description; empty for NONE.
QString embeddableProfileDescription(int embedded);
