// Reading the facts (size, type, profile, Exif) and a 400-pixel preview of large JPEGs through the
// asset layer, beside a plain FreeImage full decode of the same files in the same run.

#include "project/AssetItemImage.h"
#include "project/AssetManager.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>

namespace {

// Photos stand-ins: noise and gradients compress like real pictures, not like flat colour.
QStringList makeTestJpegs(const QString &folder, int count, QSize size)
{
    QDir().mkpath(folder);
    QStringList files;
    // The fixed seed makes the noise repeatable, but a file that is already there draws no
    // numbers, so a photo made after a skipped one gets other noise than in a run that starts with
    // an empty folder.
    QRandomGenerator random(7);
    for (int i = 0; i < count; ++i) {
        const QString file = folder + QStringLiteral("/photo-%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        files << file;
        // A file is reused by its name alone, so a new size, count of colours or quality shows
        // only once the folder has been emptied.
        if (QFile::exists(file))
            continue;
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        // The hue moves 17 degrees per file and wraps at 360: file 19 starts at 323 and ends at
        // 443 % 360 = 83.
        gradient.setColorAt(0, QColor::fromHsv(i * 17 % 360, 200, 230));
        gradient.setColorAt(1, QColor::fromHsv((i * 17 + 120) % 360, 180, 60));
        painter.fillRect(image.rect(), gradient);
        // Painting ends here because the rows are written directly below, and scanLine() should
        // not meet an active painter.
        painter.end();
        for (int y = 0; y < size.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                // The offset runs from -12 to 11 and is shared by the three channels. The clamp
                // matters, as qRgb() keeps just the low 8 bits: a channel of 5 less 12 would turn
                // into 249 instead of 0.
                const int noise = int(random.bounded(24)) - 12;
                const QRgb p = row[x];
                row[x] = qRgb(qBound(0, qRed(p) + noise, 255), qBound(0, qGreen(p) + noise, 255),
                              qBound(0, qBlue(p) + noise, 255));
            }
        }
        image.save(file, "JPG", 90);
    }
    return files;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tallux"));
    QCoreApplication::setApplicationName(QStringLiteral("Brelvo Pro Bench"));
    QGuiApplication app(argc, argv);
    // The program's folder can be asked for only once the application object exists.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data/jpegs");
    const QSize size(6000, 4000);
    std::printf("preparing 20 JPEGs of %d x %d in %s\n", size.width(), size.height(), qPrintable(folder));
    const QStringList files = makeTestJpegs(folder, 20, size);

    QObject project;
    auto manager = std::make_shared<Project::AssetManager>(&project);

    QElapsedTimer timer;
    timer.start();
    qint64 facts = 0;
    for (const QString &file : files) {
        // A new asset per file keeps its construction and destruction inside the measured time.
        Project::AssetItemImage asset(file, manager);
        facts += asset.width() + asset.height();
    }
    const double headerMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    qint64 previewPixels = 0;
    for (const QString &file : files) {
        Project::AssetItemImage asset(file, manager);
        previewPixels += asset.toQImage(400, 400, Qt::KeepAspectRatio).width();
    }
    const double previewMs = timer.nsecsElapsed() / 1e6;

    timer.restart();
    qint64 decodedPixels = 0;
    for (const QString &file : files) {
        // Flags of 0 ask for no reduced size, so the whole picture is decoded. The bitmap is
        // unloaded before the next load, since one takes about 72 MB (6000 x 4000 x 3 bytes).
        FIBITMAP *bitmap = FreeImage_Load(FIF_JPEG, file.toUtf8().constData(), 0);
        decodedPixels += FreeImage_GetWidth(bitmap);
        FreeImage_Unload(bitmap);
    }
    const double decodeMs = timer.nsecsElapsed() / 1e6;

    std::printf("\n%-40s %10s %10s\n", "20 files", "ms", "per file");
    // The 20 here and below has to match the count passed to makeTestJpegs().
    std::printf("%-40s %10.1f %10.2f\n", "FreeImage full decode (reference)", decodeMs, decodeMs / 20);
    std::printf("%-40s %10.1f %10.2f   %.0fx faster\n", "asset facts (header read)", headerMs, headerMs / 20,
                decodeMs / headerMs);
    std::printf("%-40s %10.1f %10.2f   %.1fx faster\n", "asset facts + 400 px preview", previewMs, previewMs / 20,
                decodeMs / previewMs);
    // The sums put the results to use and decide the exit status: 0 when all three are above zero,
    // otherwise 1.
    return facts > 0 && previewPixels > 0 && decodedPixels > 0 ? 0 : 1;
}
