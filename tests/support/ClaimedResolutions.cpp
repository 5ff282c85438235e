/*
 * Compares the resolutions that an image file states with the one a test expects. The JSON that
 * exiftool prints becomes a map of dots per inch, with -1 for a unit that cannot be used, and each
 * entry is then held against the nearest value its tag can store. Nothing read means an empty map,
 * which counts as a mismatch.
 */
#include "tests/support/ClaimedResolutions.h"
#include "tests/support/TestLimits.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>

QMap<QString, double> claimedResolutions(const QString &path)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-j"), QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-n"),
                    QStringLiteral("-XResolution"), QStringLiteral("-YResolution"), QStringLiteral("-ResolutionUnit"),
                    QStringLiteral("-PixelsPerUnitX"), QStringLiteral("-PixelsPerUnitY"), QStringLiteral("-PixelUnits"),
                    path});
    exiftool.waitForFinished(TestLimits::waitMs());
    // When exiftool does not start or prints no JSON, this ends in an empty object and so in no
    // claims.
    const QJsonObject tags = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().first().toObject();
    QMap<QString, double> claims;
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it) {
        const QString group = it.key().section(QLatin1Char(':'), 0, 0);
        const QString name = it.key().section(QLatin1Char(':'), 1);
        if (name == QLatin1String("XResolution") || name == QLatin1String("YResolution")) {
            // JFIF numbers inches 1; TIFF, Exif and XMP 2.
            const int unit = tags.value(group + QStringLiteral(":ResolutionUnit")).toInt();
            const bool inches = group == QLatin1String("JFIF") ? unit == 1 : unit == 2;
            // For an expected resolution of 0 or more, -1 lies outside the margin, so a missing
            // unit, or TIFF's 3 for centimetres, shows up as a mismatch.
            claims.insert(it.key(), inches ? it.value().toDouble() : -1.0);
        } else if (name.startsWith(QLatin1String("PixelsPerUnit"))) {
            const bool metres = tags.value(group + QStringLiteral(":PixelUnits")).toInt() == 1;
            // An inch is 0.0254 metres: 2835 pixels per metre come out as 72.009 dpi.
            claims.insert(it.key(), metres ? it.value().toDouble() * 0.0254 : -1.0);
        }
    }
    return claims;
}

QString resolutionMismatch(const QString &path, double dotsPerInch)
{
    const QMap<QString, double> claims = claimedResolutions(path);
    bool wrong = claims.isEmpty();
    QStringList found;
    for (auto it = claims.constBegin(); it != claims.constEnd(); ++it) {
        const QString group = it.key().section(QLatin1Char(':'), 0, 0);
        // For 72 dpi, PNG's nearest is round(2834.65) = 2835 per metre, so 72.009 dpi is expected
        // there and 72 elsewhere.
        const double nearest = group == QLatin1String("JFIF") ? std::max(1.0, std::round(dotsPerInch))
                               : group == QLatin1String("PNG-pHYs")
                                   ? std::max(1.0, std::round(dotsPerInch / 0.0254)) * 0.0254
                                   : dotsPerInch;
        // The margin is there for floating-point error: 0.0003 at 300 dpi.
        wrong = wrong || std::abs(it.value() - nearest) > 1e-6 * std::max(1.0, nearest);
        found << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    }
    if (!wrong)
        return QString();
    return QStringLiteral("%1 claims [%2], not %3 dpi")
        .arg(QFileInfo(path).fileName(), found.join(QStringLiteral(", ")))
        .arg(dotsPerInch);
}
