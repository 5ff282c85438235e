#pragma once

#include <QMap>
#include <QString>

// The resolutions an image file claims, as exiftool reads them: every tag that tells one, in dots per
// inch by the tag's name ("JFIF:XResolution", "IFD0:YResolution", "PNG-pHYs:PixelsPerUnitX"). A tag
// whose unit is neither inches nor, for PNG, metres is given as -1.
QMap<QString, double> claimedResolutions(const QString &path);

// Empty when the file claims a resolution and every claim is the dots per inch (to a tenth: PNG counts
// whole dots per metre); else what it claims.
QString resolutionMismatch(const QString &path, int dotsPerInch);
