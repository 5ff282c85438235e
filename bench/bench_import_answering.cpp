// The window while large pictures come in: each picture imported into a new project of the real program
// over its automation server ("import_image"), the canvas question answered Yes, the window asked every
// 0.25 s from the import until the picture is on the canvas and nothing more happens: the longest it took
// to answer, aimed under 0.2 s. Beside it, in the same run, the longest answer of the same program while
// it sits idle for as many asks, and the whole decode of the same picture in this process: what a window
// that decodes the picture on its own thread stops for. Then the program told to quit while such a picture
// is being decoded: the time until it has ended, beside that decode.
//
// The pictures, written once into build/bench/bench-data/import: 20000 x 20000 grey in LZW strips, 20000 x
// 20000 RGB in JPEG-compressed strips, 12000 x 12000 RGB in separate planes (LZW) and a 40000 x 800 PNG. An
// optional first argument divides their sides, for a quicker run; an optional second one names another
// build's program to run in place of this build's, to compare the two.
#include "project/AssetException.h"
#include "project/TiffReader.h"
#include "tests/support/AutomationClient.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int benchAskEveryMs = 250;
// A step that never ends is given up after this.
constexpr int benchStepLimitMs = 600000;
// Nothing more happens once the window has been idle this long.
constexpr int benchSettledMs = 2000;
// After its start the program builds its effects' kernels in the background a moment after its first render.
constexpr int benchStartSettledMs = 8000;

struct BenchPicture
{
    const char *name;
    int width;
    int height;
    const char *kind; // "grey-lzw", "jpeg-rgb", "planar-rgb", "png"
};

const BenchPicture benchPictures[] = {
    {"grey-lzw.tif", 20000, 20000, "grey-lzw"},
    {"jpeg-in-tiff.tif", 20000, 20000, "jpeg-rgb"},
    {"planar-rgb.tif", 12000, 12000, "planar-rgb"},
    {"wide.png", 40000, 800, "png"},
};

// A photograph's stand-in: a gradient with grain, which codecs reduce as they reduce photographs.
uint8_t benchLevel(uint32_t x, uint32_t y, int sample, uint32_t width, uint32_t height, uint32_t &seed)
{
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    const int gradient = int((uint64_t(x) * 255 / width + uint64_t(y) * 255 / height + uint64_t(sample) * 60) / 2);
    return uint8_t(std::clamp(gradient + int(seed % 24) - 12, 0, 255));
}

bool benchWriteTiff(const QString &path, const BenchPicture &picture, int divisor)
{
    const uint32_t width = uint32_t(picture.width / divisor);
    const uint32_t height = uint32_t(picture.height / divisor);
    const QByteArray kind(picture.kind);
    const uint16_t samples = kind == "grey-lzw" ? 1 : 3;
    const bool planar = kind == "planar-rgb";
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w8");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (kind == "jpeg-rgb") {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    }
    uint32_t seed = 2463534242u;
    bool written = true;
    const int planes = planar ? samples : 1;
    const uint32_t rowSamples = planar ? width : width * samples;
    std::vector<uint8_t> row(rowSamples);
    for (int plane = 0; written && plane < planes; ++plane) {
        for (uint32_t y = 0; written && y < height; ++y) {
            for (uint32_t i = 0; i < rowSamples; ++i) {
                const uint32_t x = planar ? i : i / samples;
                const int sample = planar ? plane : int(i % samples);
                row[i] = benchLevel(x, y, sample, width, height, seed);
            }
            written = TIFFWriteScanline(tiff, row.data(), y, uint16_t(plane)) == 1;
        }
    }
    written = written && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return written;
}

bool benchWritePng(const QString &path, const BenchPicture &picture, int divisor)
{
    QImage image(picture.width / divisor, picture.height / divisor, QImage::Format_RGB888);
    uint32_t seed = 88172645u;
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            for (int sample = 0; sample < 3; ++sample)
                line[3 * x + sample] = benchLevel(uint32_t(x), uint32_t(y), sample, uint32_t(image.width()),
                                                  uint32_t(image.height()), seed);
        }
    }
    return image.save(path, "PNG");
}

// The whole decode of the picture in this process, as the program's own decoders make it: in
// milliseconds, negative when it fails.
double benchDecodeMs(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    if (path.endsWith(QLatin1String(".png"))) {
        FIBITMAP *bitmap = FreeImage_Load(FIF_PNG, QFile::encodeName(path).constData(), 0);
        if (!bitmap)
            return -1.0;
        FreeImage_Unload(bitmap);
        return timer.nsecsElapsed() / 1e6;
    }
    try {
        Project::TiffReader::Picture picture = Project::TiffReader(path).readPicture(Project::TiffReader::Cmyk::PlainRgb);
        FreeImage_Unload(picture.bitmap);
    } catch (const Project::AssetException &exception) {
        std::fprintf(stderr, "%s\n", qPrintable(exception.message()));
        return -1.0;
    }
    return timer.nsecsElapsed() / 1e6;
}

quint16 benchFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One run of the program with its automation server on, in a home of its own.
class BenchProgram
{
public:
    BenchProgram(const QString &program, const QString &home)
    {
        QDir(home).removeRecursively();
        const quint16 port = benchFreePort();
        QProcessEnvironment environment = TestSupport::ownHomeEnvironment(home);
        environment.insert(QStringLiteral("TLTEST_ACTIVATION"), QStringLiteral("activate"));
        environment.insert(QStringLiteral("TLTEST_PORT"), QString::number(port));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program, {QStringLiteral("--new")});
        QElapsedTimer waited;
        waited.start();
        m_process.waitForStarted(benchStepLimitMs);
        while (m_process.state() == QProcess::Running && waited.elapsed() < benchStepLimitMs
               && !m_client.connectToServer(QStringLiteral("127.0.0.1"), port, 500)) {
        }
        m_ready = m_client.isConnected() && !ask().isEmpty();
    }
    ~BenchProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }

    bool ready() const { return m_ready; }
    AutomationClient &client() { return m_client; }
    QProcess &process() { return m_process; }

    // A round trip to the window's thread: the modal dialog up, if any.
    QJsonObject ask()
    {
        ++m_asks;
        return timed(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("modal")}});
    }
    // A request that the window's thread answers; its time goes to the longest, whatever it asks: the
    // click on the question's Yes is answered once what the click sets off is done.
    QJsonObject timed(const QString &action, const QJsonObject &parameters)
    {
        QElapsedTimer answered;
        answered.start();
        const QJsonObject reply = m_client.request(action, parameters, benchStepLimitMs);
        m_longestMs = std::max(m_longestMs, answered.nsecsElapsed() / 1e6);
        return reply;
    }
    // Asks at the pace of the ping, answering a question about the canvas with Yes, until `done` holds.
    bool askUntil(const std::function<bool()> &done)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < benchStepLimitMs) {
            QElapsedTimer pace;
            pace.start();
            const QJsonObject modal = ask();
            if (modal.isEmpty() && !m_client.isConnected())
                return false;
            answerQuestion(modal.value(QStringLiteral("oid")).toString());
            if (done())
                return true;
            QThread::msleep(ulong(std::max<qint64>(0, benchAskEveryMs - pace.elapsed())));
        }
        return false;
    }
    // Whether a screen render, an export or a batch runs.
    bool rendering()
    {
        return timed(QStringLiteral("custom_function"), {{QStringLiteral("function"), QStringLiteral("render_in_progress")}})
            .value(QStringLiteral("inProgress"))
            .toBool(true);
    }
    int layerCount()
    {
        const QJsonObject reply = timed(QStringLiteral("custom_function"), {{QStringLiteral("function"), QStringLiteral("project_document")}});
        const QJsonDocument document = QJsonDocument::fromJson(reply.value(QStringLiteral("document")).toString().toUtf8());
        return document.object().value(QStringLiteral("layers")).toArray().size();
    }
    // Until the program has settled after its start: its first render, and the builds of its effects'
    // kernels a moment after, done. Nothing of it counts.
    void settle()
    {
        QElapsedTimer settling;
        settling.start();
        askUntil([&] {
            if (rendering())
                settling.restart();
            return settling.elapsed() >= benchStartSettledMs;
        });
        resetLongest();
    }
    double longestMs() const { return m_longestMs; }
    int asks() const { return m_asks; }
    void resetLongest()
    {
        m_longestMs = 0.0;
        m_asks = 0;
    }

private:
    void answerQuestion(const QString &dialog)
    {
        if (dialog.isEmpty())
            return;
        const QJsonObject tree = timed(QStringLiteral("widget_list"), {{QStringLiteral("oid"), dialog}, {QStringLiteral("with_properties"), true}});
        const std::function<QString(const QJsonObject &)> yes = [&](const QJsonObject &level) {
            for (auto entry = level.begin(); entry != level.end(); ++entry) {
                const QJsonObject node = entry.value().toObject();
                if (node.value(QStringLiteral("properties")).toObject().value(QStringLiteral("text")).toString().remove(QLatin1Char('&'))
                    == QLatin1String("Yes"))
                    return node.value(QStringLiteral("oid")).toString();
                const QString found = yes(node.value(QStringLiteral("children")).toObject());
                if (!found.isEmpty())
                    return found;
            }
            return QString();
        };
        const QString button = yes(tree);
        if (!button.isEmpty())
            timed(QStringLiteral("widget_click"), {{QStringLiteral("oid"), button}, {QStringLiteral("mouseButton"), 1}});
    }

    QProcess m_process;
    AutomationClient m_client;
    bool m_ready = false;
    double m_longestMs = 0.0;
    int m_asks = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const int divisor = qMax(1, application.arguments().value(1, QStringLiteral("1")).toInt());
    const QString executable = application.arguments().value(2, QStringLiteral(BRELVO_BENCH_PROGRAM));
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data/import-%1").arg(divisor);
    QDir().mkpath(folder);
    std::printf("%s; pictures in %s (sides divided by %d); load average %s\n", qPrintable(executable), qPrintable(folder), divisor,
                qPrintable([] {
                    QFile load(QStringLiteral("/proc/loadavg"));
                    return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(QLatin1Char(' '), 0, 2)
                                                          : QStringLiteral("unknown");
                }()));
    for (const BenchPicture &picture : benchPictures) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(picture.name);
        if (QFileInfo::exists(path))
            continue;
        const bool written = QByteArray(picture.kind) == "png" ? benchWritePng(path, picture, divisor)
                                                               : benchWriteTiff(path, picture, divisor);
        if (!written) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
    }

    std::printf("%-18s %13s %16s %13s %13s %16s %13s\n", "picture", "pixels", "longest answer", "layer added", "rendered",
                "idle (ref)", "decode (ref)");
    bool allUnder = true;
    int status = 0;
    for (const BenchPicture &picture : benchPictures) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(picture.name);
        const double decodeMs = benchDecodeMs(path);
        BenchProgram program(executable, folder + QStringLiteral("/home"));
        if (!program.ready()) {
            std::printf("%-18s the program did not start\n", picture.name);
            status = 1;
            continue;
        }
        // The program settled after its start, then as many asks of the idle window as six seconds take.
        program.settle();
        const int idleAsks = 24;
        program.askUntil([&program] { return program.asks() >= idleAsks; });
        const double idleMs = program.longestMs();
        program.resetLongest();

        QElapsedTimer imported;
        imported.start();
        program.timed(QStringLiteral("custom_function"),
                      {{QStringLiteral("function"), QStringLiteral("import_image")}, {QStringLiteral("path"), path}});
        QElapsedTimer idle;
        idle.start();
        double importMs = -1.0;
        double shownMs = -1.0;
        const bool settled = program.askUntil([&] {
            if (importMs < 0.0 && program.layerCount() == 1)
                importMs = imported.nsecsElapsed() / 1e6;
            if (importMs < 0.0 || program.rendering()) {
                idle.restart();
                return false;
            }
            // Rendered when the last render seen ended.
            shownMs = imported.nsecsElapsed() / 1e6 - idle.elapsed();
            return idle.elapsed() >= benchSettledMs;
        });
        if (!settled)
            status = 1;
        allUnder = allUnder && program.longestMs() < 200.0;
        std::printf("%-18s %13s %13.0f ms %10.0f ms %10.0f ms %13.0f ms %10.0f ms%s\n", picture.name,
                    qPrintable(QStringLiteral("%1x%2").arg(picture.width / divisor).arg(picture.height / divisor)),
                    program.longestMs(), importMs, shownMs, idleMs, decodeMs, settled ? "" : "  (did not settle)");
        program.client().request(QStringLiteral("quit"));
        program.process().waitForFinished(benchStepLimitMs);
    }
    std::printf("longest answers %s 200 ms\n", allUnder ? "all under" : "not all under");

    // Told to quit while the largest picture decodes: the window shows its box once the decode has begun.
    const QString largest = folder + QLatin1Char('/') + QLatin1String(benchPictures[0].name);
    BenchProgram program(executable, folder + QStringLiteral("/home"));
    if (!program.ready())
        return 1;
    program.settle();
    program.client().request(QStringLiteral("custom_function"),
                             {{QStringLiteral("function"), QStringLiteral("import_image")}, {QStringLiteral("path"), largest}});
    const bool decoding = program.askUntil([&program] {
        return program.client()
            .request(QStringLiteral("active_widget"), {{QStringLiteral("type"), QStringLiteral("modal")}})
            .value(QStringLiteral("classes"))
            .toArray()
            .contains(QStringLiteral("ProgressBox"));
    });
    QElapsedTimer quitting;
    quitting.start();
    program.client().request(QStringLiteral("quit"));
    const bool ended = program.process().waitForFinished(benchStepLimitMs);
    const double quitMs = quitting.nsecsElapsed() / 1e6;
    const double decodeMs = benchDecodeMs(largest);
    std::printf("quit while %s decodes: %s after %.0f ms (its whole decode here: %.0f ms)\n", benchPictures[0].name,
                decoding && ended ? "ended" : "did not end as asked", quitMs, decodeMs);
    return status == 0 && decoding && ended ? 0 : 1;
}
