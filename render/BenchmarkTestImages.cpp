/*
 * Generates the benchmark's JPEG files from a fixed table of names and sizes. createMissing walks
 * that table and hands each absent file to writeImage, which computes the picture in memory and
 * encodes it through a temporary file. The content depends on the size alone, so a deleted file is
 * recreated with the same picture.
 */
#include "render/BenchmarkTestImages.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace {

struct BenchmarkTestImagesCase
{
    const char *name;
    int width;
    int height;
};

// Common 3:2 sensor sizes of each class.
const BenchmarkTestImagesCase benchmarkTestImagesCases[] = {
    {"8MP", 3456, 2304},  {"12MP", 4240, 2832}, {"16MP", 4896, 3264},
    {"24MP", 6000, 4000}, {"36MP", 7360, 4912}, {"48MP", 8496, 5664},
};

// A photograph stand-in: smooth colour ramps under a fine ripple, so the JPEG file has detail
// to decode and a sharpening effect has edges to work on.
QImage benchmarkTestImagesPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    const int width = size.width();
    const int height = size.height();
    for (int y = 0; y < height; ++y) {
        // Fetched for each row because QImage pads rows to a multiple of four bytes, so the next
        // row need not start right after the last pixel.
        uchar *row = image.scanLine(y);
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            // The product of sine and cosine lies between -1 and 1, so ripple stays between 0 and
            // 1.
            const double ripple = 0.5 + 0.5 * std::sin((x + 2 * y) * 0.05) * std::cos((x - y) * 0.013);
            // The weights of each channel add up to at most 1, which keeps the value within 0 to
            // 255 for the cast. At x = 0, y = 0 the ripple is 0.5, giving red 38, green 51 and
            // blue 191.
            row[3 * x] = uchar(255.0 * (0.7 * u + 0.3 * ripple));
            row[3 * x + 1] = uchar(255.0 * (0.6 * v + 0.4 * (1.0 - ripple)));
            row[3 * x + 2] = uchar(255.0 * (0.5 * (1.0 - u) * (1.0 - v) + 0.5 * ripple));
        }
    }
    return image;
}

} // namespace

QStringList BenchmarkTestImages::caseNames()
{
    QStringList names;
    for (const BenchmarkTestImagesCase &entry : benchmarkTestImagesCases)
        names.append(QString::fromLatin1(entry.name));
    return names;
}

QString BenchmarkTestImages::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Test Images/");
}

QString BenchmarkTestImages::imagePath(const QString &caseName)
{
    return folder() + caseName + QStringLiteral(".jpg");
}

QStringList BenchmarkTestImages::imagePaths()
{
    QStringList paths;
    for (const QString &name : caseNames())
        paths.append(imagePath(name));
    return paths;
}

QSize BenchmarkTestImages::imageSize(const QString &caseName)
{
    for (const BenchmarkTestImagesCase &entry : benchmarkTestImagesCases) {
        if (caseName == QLatin1String(entry.name))
            return QSize(entry.width, entry.height);
    }
    return QSize();
}

// Stops at the first failure, with error set; images already written stay, and a later call goes
// on with those still absent. Only existence is checked, not the content or size of a file. error
// must not be null.
bool BenchmarkTestImages::createMissing(QString *error)
{
    if (!QDir().mkpath(folder())) {
        *error = QStringLiteral("Could not create the folder %1").arg(QDir::toNativeSeparators(folder()));
        return false;
    }
    for (const QString &name : caseNames()) {
        const QString path = imagePath(name);
        if (!QFileInfo::exists(path) && !writeImage(path, imageSize(name), error))
            return false;
    }
    return true;
}

bool BenchmarkTestImages::writeImage(const QString &path, const QSize &size, QString *error)
{
    const QImage picture = benchmarkTestImagesPicture(size);
    if (picture.isNull()) {
        *error = QStringLiteral("Not enough memory for a %1x%2 test image").arg(size.width()).arg(size.height());
        return false;
    }
    // QSaveFile writes to a temporary file, so each early return below leaves a file already at
    // this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    QImageWriter writer(&file, "jpg");
    writer.setQuality(90);
    if (!writer.write(picture)) {
        file.cancelWriting();
        *error = QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), writer.errorString());
        return false;
    }
    // Buffered data may reach the disk only here, so a full disk can show up now although the
    // encoder succeeded.
    if (!file.commit()) {
        *error = QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}
