// Opening and saving a 20-layer project beside plain unzip and zip of the same archive; then saving
// 200 and 2,000 layers, whose times must grow with the layer count and no faster.
#include "project/AssetNotifications.h"

#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/SolidLayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Applies to every median in this program, including the 2,000-layer saves, so raising it
// lengthens the whole run.
constexpr int benchRuns = 10;

// The median of the runs, in milliseconds.
double benchMedian(const std::function<bool()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < benchRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        // One failed run gives up the whole measurement, and the -1 goes into the printed table as
        // the time.
        if (!work()) {
            std::fprintf(stderr, "run failed\n");
            return -1.0;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 10 runs this is index 5, the sixth smallest: the upper of the two middle values, not
    // their mean.
    return times[times.size() / 2];
}

// True only if the program ends within 60 seconds with exit code 0; one that cannot be started
// gives false as well. Starting the process is part of the time its caller measures.
bool benchRun(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // The arguments go to the program as a list without a shell, so paths with spaces need no
    // quoting.
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// Saves of a project of solid layers: the median time of building the document and of the whole
// save, beside writing the same document's text alone.
struct BenchLayerSave
{
    // All in milliseconds, or -1 where a run failed.
    double document = 0.0;
    double save = 0.0;
    double text = 0.0;
};

// The three measurements depend on their order: building the document leaves its last result in a
// local, and the text measurement then writes out that same object.
BenchLayerSave benchSaveLayers(int count, const QString &folder)
{
    Project::Project project(QSize(1200, 1800));
    for (int i = 0; i < count; ++i) {
        auto *solid = new Project::SolidLayer(&project);
        // The remainder keeps the hue within 0 to 359, so layer 360 starts again at 0.
        solid->setColor(QColor::fromHsv(i % 360, 100, 100));
        project.addLayer(solid, 0);
    }
    // The count in the name gives each project size its own file, so no save replaces one of
    // another size.
    const QString path = folder + QStringLiteral("/Layers%1.brelvo").arg(count);
    BenchLayerSave result;
    QJsonObject document;
    result.document = benchMedian([&] {
        document = Project::ProjectFile::toJson(project, path);
        return true;
    });
    result.save = benchMedian([&] { return project.save(path, QVariantMap()); });
    // Testing the text for emptiness also makes use of it, so the work cannot be dropped as
    // unused.
    result.text = benchMedian([&] { return !QJsonDocument(document).toJson(QJsonDocument::Indented).isEmpty(); });
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
    QTemporaryDir scratch;
    const QString folder = scratch.path();

    Project::Project project(QSize(4000, 3000));
    // The project hands out a weak pointer; holding the locked one keeps the asset manager alive
    // while the layers are made.
    const auto assets = project.assetManager().lock();
    for (int i = 0; i < 20; ++i) {
        // Even numbers become pictures and odd ones solid colours, ten of each.
        if (i % 2 == 0) {
            QImage image(2000, 1500, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 17, 200, 200));
            const QString path = folder + QStringLiteral("/image%1.jpg").arg(i);
            // Written before assetForFile is asked for the path, so the file is already there.
            image.save(path, "JPEG", 90);
            project.addLayer(new Project::ImageLayer(assets->assetForFile(path), &project), 0);
        } else {
            auto *solid = new Project::SolidLayer(&project);
            solid->setColor(QColor::fromHsv(i * 17, 100, 100));
            project.addLayer(solid, 0);
        }
    }
    QImage thumbnail(400, 300, QImage::Format_ARGB32);
    thumbnail.fill(Qt::darkCyan);
    project.setThumbnail(QPixmap::fromImage(thumbnail));

    const QString path = folder + QStringLiteral("/Bench.brelvo");
    const double save = benchMedian([&] { return project.save(path, QVariantMap()); });
    // Each run loads into a new project, and destroying it is part of the time. A load that
    // succeeds with a layer count other than 20 counts as failed.
    const double open = benchMedian([&] {
        Project::Project loaded;
        QVariantMap viewer;
        return loaded.open(path, viewer) && loaded.layerCount() == 20;
    });

    // The same archive through the command-line tools: extract, then pack the extracted entries.
    const QString extracted = folder + QStringLiteral("/extracted");
    const double unzip = benchMedian([&] {
        // Clears the previous run's entries, so each run creates its files anew; the removal is
        // timed too. The last extraction stays behind for the zip step, which therefore has to
        // come second.
        QDir(extracted).removeRecursively();
        return benchRun(QStringLiteral("unzip"), {QStringLiteral("-qo"), path, QStringLiteral("-d"), extracted}, folder);
    });
    const double zip = benchMedian([&] {
        // zip updates an archive that already exists, so the old one is removed to have each run
        // pack from nothing. The entry names are relative and resolve because the command runs in
        // the extracted folder.
        QFile::remove(folder + QStringLiteral("/repacked.zip"));
        return benchRun(QStringLiteral("zip"), {QStringLiteral("-q"), folder + QStringLiteral("/repacked.zip"),
                                                 QStringLiteral("data.json"), QStringLiteral("thumb.png")},
                        extracted);
    });

    std::printf("project file of 20 layers, %lld bytes; median of %d runs\n", QFileInfo(path).size(), benchRuns);
    std::printf("  save (build document, deflate, sync, rename): %8.2f ms\n", save);
    std::printf("  open (inflate, parse, layers, asset headers): %8.2f ms\n", open);
    std::printf("  unzip command on the same archive:             %8.2f ms\n", unzip);
    std::printf("  zip command on the same entries:               %8.2f ms\n", zip);

    // Linear saving: ten times the layers take about ten times as long, not a hundred.
    const BenchLayerSave small = benchSaveLayers(200, folder);
    const BenchLayerSave large = benchSaveLayers(2000, folder);
    std::printf("saving solid layers; median of %d runs       200 layers   2000 layers   ratio\n", benchRuns);
    // The ratio is the large time over the small one: 3 ms and 30 ms print 10.0, while quadratic
    // growth would bring it near 100.
    std::printf("  document (ProjectFile::toJson):       %10.2f ms %10.2f ms %7.1f\n", small.document, large.document,
                large.document / small.document);
    std::printf("  whole save (document, deflate, sync): %10.2f ms %10.2f ms %7.1f\n", small.save, large.save,
                large.save / small.save);
    // Shows how much of the growth comes from the longer text alone, to hold against the two
    // ratios above.
    std::printf("  reference: the document's text alone: %10.2f ms %10.2f ms %7.1f\n", small.text, large.text,
                large.text / small.text);
    return 0;
}
