#pragma once

#include <QMap>
#include <QString>

// The resolutions an image file claims, as exiftool reads them: every tag that tells one, in dots per
// inch by the tag's name ("JFIF:XResolution", "IFD0:YResolution", "PNG-pHYs:PixelsPerUnitX"). A tag
// whose unit is neither inches nor, for PNG, metres is given as -1.
QMap<QString, double> claimedResolutions(const QString &path);

// Empty when the file claims a resolution and every claim is the nearest to the dots per inch that its
// tag holds: JFIF whole dots per inch, PNG whole dots per metre, at least one of either; the others
// fractions. Else what it claims.
QString resolutionMismatch(const QString &path, double dotsPerInch);
