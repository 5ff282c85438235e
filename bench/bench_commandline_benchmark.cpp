// The program's own render benchmark as a user runs it: `BrelvoPro --benchmark` over the six test
// photographs (8 to 48 megapixels, each case three times), timed from launch to exit, with the
// figures it prints. Beside each case's image step, the plain JPEG decode of the same file in this
// process as the reference. An optional argument divides the photographs' sides, for a quicker run.
#include "render/BenchmarkTestImages.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdio>

namespace {

// The program's start-up guard ends a command-line benchmark after this with status 1.
constexpr int benchGuardMs = 300000;

double benchDecodeMs(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(path);
    const QImage image = reader.read();
    return image.isNull() ? -1.0 : timer.nsecsElapsed() / 1e6;
}

// The milliseconds of every step line ("name,milliseconds,megabytes") of each case's block in the
// program's output, where its log lines surround the results.
QMap<QString, QMap<QString, double>> benchResults(const QString &output)
{
    QMap<QString, QMap<QString, double>> results;
    const QStringList lines = output.split(QLatin1Char('\n'));
    const QStringList cases = BenchmarkTestImages::caseNames();
    int line = lines.indexOf(cases.first());
    for (const QString &name : cases) {
        if (line < 0 || lines.value(line) != name)
            break;
        for (++line; line < lines.size() && !lines.at(line).isEmpty(); ++line) {
            const QStringList fields = lines.at(line).split(QLatin1Char(','));
            if (fields.size() == 3)
                results[name].insert(fields.at(0), fields.at(1).toDouble());
        }
        ++line;
    }
    return results;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int divisor = qMax(1, application.arguments().value(1, QStringLiteral("1")).toInt());
    const QString program = QStringLiteral(BRELVO_BENCH_PROGRAM);
    // One home per divisor beside the benchmark, kept: the photographs take a while to make.
    const QString home = QCoreApplication::applicationDirPath() + QStringLiteral("/commandline-benchmark-home-%1").arg(divisor);
    const QString folder = home + QStringLiteral("/Documents/Test Images/");
    QDir().mkpath(folder);

    QElapsedTimer timer;
    timer.start();
    int made = 0;
    for (const QString &name : BenchmarkTestImages::caseNames()) {
        const QString path = folder + name + QStringLiteral(".jpg");
        if (QFileInfo::exists(path))
            continue;
        QString error;
        if (!BenchmarkTestImages::writeImage(path, BenchmarkTestImages::imageSize(name) / divisor, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        ++made;
    }
    std::printf("test images in %s (sides divided by %d): %d made in %.1f s\n", qPrintable(folder), divisor, made,
                timer.nsecsElapsed() / 1e9);

    QMap<QString, double> decode;
    for (const QString &name : BenchmarkTestImages::caseNames())
        decode.insert(name, benchDecodeMs(folder + name + QStringLiteral(".jpg")));

    QProcessEnvironment environment = TestSupport::ownHomeEnvironment(home);
    environment.remove(QStringLiteral("TLTEST_ACTIVATION"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    timer.restart();
    process.start(program, {QStringLiteral("--benchmark")});
    if (!process.waitForStarted(30000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(program));
        return 1;
    }
    QByteArray output;
    while (!process.waitForFinished(1000) && process.state() != QProcess::NotRunning) {
        output += process.readAllStandardOutput();
        process.readAllStandardError();
        if (timer.elapsed() > benchGuardMs + 60000) {
            process.kill();
            process.waitForFinished(10000);
            break;
        }
    }
    output += process.readAllStandardOutput();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const QMap<QString, QMap<QString, double>> results = benchResults(QString::fromUtf8(output));
    std::printf("BrelvoPro --benchmark: %.1f s, exit status %d%s\n", seconds, process.exitCode(),
                results.size() == BenchmarkTestImages::caseNames().size()
                    ? ""
                    : " - no complete results: the program's 300 s guard ended the run, or the run failed");

    std::printf("%-6s %12s %14s %16s %18s\n", "case", "pixels", "Add Image ms", "Add Clarity ms", "JPEG decode ms (ref)");
    for (const QString &name : BenchmarkTestImages::caseNames()) {
        const QSize size = BenchmarkTestImages::imageSize(name) / divisor;
        const QMap<QString, double> steps = results.value(name);
        std::printf("%-6s %12s %14.1f %16.1f %18.1f\n", qPrintable(name),
                    qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())),
                    steps.value(QStringLiteral("Add Image"), -1.0), steps.value(QStringLiteral("Add Clarity effect"), -1.0),
                    decode.value(name));
    }
    return process.exitCode() == 0 && results.size() == BenchmarkTestImages::caseNames().size() ? 0 : 1;
}
