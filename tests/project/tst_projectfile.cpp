// Headers that name "Project::" inside the namespace come before the class of that name.
#include "project/AssetNotifications.h"
#include "project/TextLayer.h"

#include "project/Project.h"

#include "app/Settings.h"
#include "project/AdjustmentLayer.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/TextLayerItem.h"
#include "project/effects/Effect.h"
#include "project/export/BatchOutput.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/masks/GradientMask.h"
#include "project/masks/LuminanceMask.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>

#include <sys/resource.h>

using Project::Layer;

namespace {

// The creator installed by initTestCase recognises this one id, and makeRichProject asks for its
// effects by it, so both sides have to use the same constant.
const QString projectFileEffectId = QStringLiteral("com.tallux.brelvo.effect.test.all-controls");

// A fixture that cannot be opened ends the run at once through qFatal. One that opens but does not
// parse gives an empty object instead, and the failure then shows up later, in whatever uses the
// effect.
QJsonObject projectFileEffectMetadata()
{
    QFile file(TestSupport::dataFile(QStringLiteral("project/effect-all-controls.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("effect fixture missing");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The image format follows from the suffix in the name, so the name has to carry one that Qt can
// write, such as "a.png". The file lands directly in the test root, and a second call with the
// same name overwrites the first image.
QString projectFileWriteImage(const QString &name, int width, int height, const QColor &color)
{
    const QString path = TestSupport::testRoot() + QLatin1Char('/') + name;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    if (!image.save(path))
        qFatal("cannot write test image");
    return path;
}

// A file that cannot be opened reads as empty bytes. This lets openRefuses compare the bytes
// before and after for its "missing" row in the same way as for the rows that do have a file.
QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads data.json with QuaZip alone, so what a save wrote is judged without the loading code under
// test. Each failure, from a missing file to bad JSON, gives an empty object; callers notice it
// because they look for layers or for a document that is not empty.
QJsonObject readDocument(const QString &path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(QStringLiteral("data.json")))
        return QJsonObject();
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(entry.readAll()).object();
}

// An archive with the given entries, written without the program's own code.
void writeArchive(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    // Creating the archive replaces a file already at this path. Entries are written one after the
    // other, each closed before the next is opened, because a zip being written takes one open
    // entry at a time. Closing the archive itself then writes its index, without which no reader
    // would find the entries.
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create fixture archive");
    for (const auto &entry : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)))
            qFatal("cannot add fixture entry");
        file.write(entry.second);
        file.close();
    }
    zip.close();
}

// Builds the smallest document the tests need: no layers and a canvas of 640 x 480 at 72 dpi. A
// null version leaves appVersion out altogether, which is how the "missing" and "no version" rows
// are made; an empty but non-null string would still be written as a member.
QByteArray documentText(const QString &version, bool withCanvas = true)
{
    QJsonObject json{{QStringLiteral("layers"), QJsonArray()}};
    if (!version.isNull())
        json.insert(QStringLiteral("appVersion"), version);
    if (withCanvas)
        json.insert(QStringLiteral("canvas"), QJsonObject{{QStringLiteral("width"), 640},
                                                          {QStringLiteral("height"), 480},
                                                          {QStringLiteral("dpi"), 72}});
    return QJsonDocument(json).toJson();
}

// A text layer draws its image anew under a texture id of its own after loading.
QJsonObject withoutTextTextures(QJsonObject document)
{
    // QJsonArray and QJsonObject hand out copies, so a changed layer has to be put back into the
    // array and the array back into the document. The document is taken by value, and the caller's
    // own stays as it was.
    QJsonArray layers = document.value(QStringLiteral("layers")).toArray();
    for (int i = 0; i < layers.size(); ++i) {
        QJsonObject layer = layers.at(i).toObject();
        if (layer.value(QStringLiteral("type")).toString() == QLatin1String("Text"))
            layer.remove(QStringLiteral("textureId"));
        layers[i] = layer;
    }
    document.insert(QStringLiteral("layers"), layers);
    return document;
}

bool runCommand(const QString &program, const QStringList &arguments)
{
    // True means that the program started, ended within the test time limit, did not crash and
    // returned 0. The order matters: the exit status and exit code mean something only once the
    // process has finished. A process still running at the limit is killed when QProcess is
    // destroyed.
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(TestLimits::waitMs()) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A small tmpfs: the only way to give a save a full or read-only destination when the tests run as
// root, whom file permissions do not stop.
class ScratchMount
{
public:
    // Mounting needs privileges that a test run may not have. A refusal is kept in m_mounted
    // rather than treated as an error, so that the caller can ask mounted() and skip its test; the
    // folder itself is created either way.
    ScratchMount(const QString &path, const QString &size)
        : m_path(path)
    {
        QDir().mkpath(path);
        m_mounted = runCommand(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                          QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path});
    }
    // Unmounting discards what was written to the tmpfs. Declare the mount before the projects
    // that save to it: locals are destroyed in reverse order, so the file system then goes away
    // after them.
    ~ScratchMount()
    {
        if (m_mounted)
            runCommand(QStringLiteral("umount"), {m_path});
    }
    bool mounted() const { return m_mounted; }
    // A remount keeps the contents, so a file saved before stays readable while writes to it are
    // refused, even for root. The kernel refuses the remount while a file on the mount is open for
    // writing, hence the result that callers have to check.
    bool makeReadOnly() { return runCommand(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_path}); }

private:
    QString m_path;
    bool m_mounted = false;
};

// Lets this process write no file beyond a size, as a disk that fills at that byte: a longer write
// fails with the system's "File too large" instead of ending the process. No mount and no
// privileges needed.
class FileSizeLimit
{
public:
    // The limit holds for the whole process and not for one file, so an object of this class
    // should live just as long as the single save it is meant to stop.
    explicit FileSizeLimit(qint64 bytes)
    {
        // The signal has to be ignored before the limit is lowered. Its default action ends the
        // process, whereas with the signal ignored the write returns the error EFBIG, which the
        // save can then report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        rlimit limit = m_before;
        // Lowering just the soft limit leaves the hard limit as it was, and a process without
        // privileges may raise the soft limit again up to that value. Lowering both would make the
        // change permanent for the rest of the run.
        limit.rlim_cur = rlim_t(bytes);
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // Undone in the reverse order of the constructor: the limit is lifted first, so that no
        // write can meet the old signal handler while the small limit still holds. Nothing is
        // restored when setting the limit failed.
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and the handler a second time, and its destruction could lift
    // a limit that the other object still relies on.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_set = false;
};

// Where an archive's index (central directory) starts, from its end record; -1 when the bytes end
// in no such record.
qint64 archiveIndexOffset(const QByteArray &archive)
{
    // The end record takes 22 bytes when the archive has no comment, and its last two bytes hold
    // the comment's length. Demanding two zero bytes there means that the record fills exactly the
    // last 22 bytes: in an archive of 1000 bytes it starts at byte 978. The size test comes first,
    // so the pointer below never starts before the data.
    const int recordSize = 22;
    if (archive.size() < recordSize || !archive.endsWith(QByteArray(2, 0)))
        return -1;
    const auto *record = reinterpret_cast<const uchar *>(archive.constData() + archive.size() - recordSize);
    // Zip numbers are little-endian and may lie at odd addresses, so they are read through
    // qFromLittleEndian rather than by casting to an integer pointer. This value is the signature
    // that opens an end record.
    if (qFromLittleEndian<quint32>(record) != 0x06054b50u)
        return -1;
    // The offset of the index is stored 16 bytes into the record. Widening the unsigned value to
    // 64 bits keeps large offsets positive, so they cannot be mistaken for the -1 that reports a
    // failure.
    return qint64(qFromLittleEndian<quint32>(record + 16));
}

} // namespace

// Qt Test calls initTestCase once, then the test slots in the order declared here; a slot with a
// _data partner runs once for each row of it. Files in the test root outlive a row and a test,
// which is why tests that reuse a path remove the old file first or save over it. The state
// carried between tests is the two image paths, the registered effect creator and the process-wide
// settings.
class ProjectFileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripKeepsDocument();
    void saveReplacesAndSweepsStaleFiles();
    void openRefuses_data();
    void openRefuses();
    void versionWarnings_data();
    void versionWarnings();
    void compatibleFile_data();
    void compatibleFile();
    void missingFontsOnOpen_data();
    void missingFontsOnOpen();
    void viewerValuesAreBounded();
    void damagedDocuments_data();
    void damagedDocuments();
    void failedRenameKeepsNewContent();
    void fullDestination();
    void diskFullWhileTheIndexIsWritten_data();
    void diskFullWhileTheIndexIsWritten();
    void readOnlyDestination();
    void thumbnailAddedToTheSavedDocument();
    void pastedImageFolder();

private:
    // The caller owns the returned project, and the tests hold it in a unique_ptr. It relies on
    // initTestCase having run, both for the images and for the effect creator.
    Project::Project *makeRichProject();
    // Two images of different size, shape and colour, so a layer that loads the wrong one would
    // not look the same. compatibleFile also uses the first as an example of a file that is no
    // archive.
    QString m_imageA;
    QString m_imageB;
};

void ProjectFileTest::initTestCase()
{
    // Layers ask this function for an effect by its id, both when a test creates one and when a
    // document naming one is loaded. An unknown id gives a null effect. It has to be installed
    // before the first rich project is built, since that project sets a value on the effect it
    // gets.
    Layer::setEffectCreator([](const QString &id) -> EffectPtr {
        return id == projectFileEffectId ? new Project::Effects::Effect(projectFileEffectMetadata(), QStringLiteral("libtest.so"))
                                         : nullptr;
    });
    m_imageA = projectFileWriteImage(QStringLiteral("a.png"), 300, 200, QColor(40, 90, 200));
    m_imageB = projectFileWriteImage(QStringLiteral("b.png"), 120, 160, QColor(200, 10, 10));
}

// Each layer is added at index 0, on top of those before it, so the finished order from the top is
// adjustment, text, solid, image. Tests rely on there being four layers and on that order; a layer
// added here changes the counts they compare.
Project::Project *ProjectFileTest::makeRichProject()
{
    auto *project = new Project::Project(QSize(800, 600));
    // The project hands out a weak reference to its asset manager. Holding the locked one in a
    // local keeps it valid for the calls below.
    const auto assets = project->assetManager().lock();

    auto *image = new Project::ImageLayer(assets->assetForFile(m_imageA), project);
    image->addItem(assets->assetForFile(m_imageB));
    // Set after the second asset is added, because an index of 1 needs two items to choose from.
    // It also differs from the first position, so an index lost on the way to the file would be
    // noticed.
    image->setCurrentIndex(1);
    // 0.5, like the 0.75, 12.5 and 0.25 below, is exact in binary. Passing through float, double
    // and JSON text cannot change it, so the comparison of two saved documents needs no tolerance.
    image->setOpacity(0.5f);
    auto *mask = new Project::Masks::LuminanceMask();
    mask->setTone(0.75);
    image->addMask(mask, 0);
    image->addMask(new Project::Masks::GradientMask(), 1);
    EffectPtr effect = Layer::createEffect(projectFileEffectId);
    effect->setValue(QStringLiteral("amount"), 12.5);
    image->addEffect(effect, 0);
    project->addLayer(image, 0);

    auto *solid = new Project::SolidLayer(project);
    // Four different channel values, alpha included, make a swapped or dropped channel visible in
    // the saved document. The background colour below is chosen the same way.
    solid->setColor(QColor(10, 20, 30, 40));
    project->addLayer(solid, 0);

    auto *text = new Project::TextLayer(QStringLiteral("Title"), QFont(QStringLiteral("DejaVu Sans"), 20), project);
    text->appendItem(new Project::TextLayerItem(QStringLiteral("Second"), text));
    text->setSizeRestricted(true);
    text->setScale(QVector2D(0.5f, 0.25f));
    project->addLayer(text, 0);

    auto *adjustment = new Project::AdjustmentLayer(project);
    adjustment->addEffect(Layer::createEffect(projectFileEffectId), 0);
    project->addLayer(adjustment, 0);

    project->setBackground(QColor(1, 2, 3, 4));
    project->setDpi(150);
    project->setExportFormat(new Project::Export::FormatJPEG());
    auto *output = new Project::Export::BatchOutput();
    output->setWidth(100);
    output->setHeight(50);
    project->addBatchOutput(output);
    // A reference from the project to one of its layers. The file has to store it in a form that
    // finds the matching layer again after loading, which roundTripKeepsDocument checks against
    // the bottom layer.
    project->setCopyMetaFrom(image);
    QImage thumbnail(40, 30, QImage::Format_ARGB32);
    thumbnail.fill(QColor(0, 255, 0));
    // With a thumbnail set, the archive gets an entry besides data.json. QPixmap needs a running
    // QGuiApplication, which the main function at the end of the file provides.
    project->setThumbnail(QPixmap::fromImage(thumbnail));
    return project;
}

void ProjectFileTest::roundTripKeepsDocument()
{
    const QString path = TestSupport::testRoot() + QStringLiteral("/Round trip.brelvo");
    // The values differ from the view's defaults seen in versionWarnings, such as a zoom of 1. The
    // member "viewerOwn" is one the project has no accessor for here, and it has to come back from
    // the file untouched.
    const QVariantMap viewer{{QStringLiteral("zoomToFit"), false},
                             {QStringLiteral("zoomLevelFixed"), 2.0},
                             {QStringLiteral("panOffset"), QVariantMap{{QStringLiteral("x"), 10.7}, {QStringLiteral("y"), -3.2}}},
                             {QStringLiteral("viewerOwn"), QStringLiteral("kept")}};
    // The creator is written into the document from the settings. The override is cleared before
    // loading, so the value checked after opening comes from the file and not from this call.
    App::Settings::instance().setValue(QStringLiteral("metadata/creator"), QStringLiteral("Studio"), App::Override);

    std::unique_ptr<Project::Project> original(makeRichProject());
    QVERIFY(original->modified());
    QVERIFY(original->save(path, viewer));
    QVERIFY(!original->modified());
    QCOMPARE(original->filePath(), path);
    QCOMPARE(original->name(), QStringLiteral("Round trip"));
    const QJsonObject first = readDocument(path);
    QCOMPARE(first.value(QStringLiteral("layers")).toArray().size(), 4);
    // Bottom layer first.
    QCOMPARE(first.value(QStringLiteral("layers")).toArray().first().toObject().value(QStringLiteral("type")).toString(),
             QStringLiteral("Image"));

    App::Settings::instance().clearOverrides();
    std::unique_ptr<Project::Project> loaded(new Project::Project());
    // The spies are attached before open, because the signals are emitted while it runs.
    QSignalSpy loadedSpy(loaded.get(), &Project::Project::projectLoaded);
    QSignalSpy warnings(loaded.get(), &Project::Project::projectVersionWarning);
    QVariantMap readViewer;
    QVERIFY(loaded->open(path, readViewer));
    QCOMPARE(loadedSpy.count(), 1);
    QCOMPARE(warnings.count(), 0);
    QVERIFY(!loaded->modified());
    QCOMPARE(readViewer.value(QStringLiteral("viewerOwn")).toString(), QStringLiteral("kept"));
    QCOMPARE(loaded->zoomLevelFixed(), 2.0f);
    // The offset is rounded down to whole numbers: 10.7 becomes 10 and -3.2 becomes -4. Cutting
    // off the fraction would give -3 instead, so the negative value tells the two apart.
    QCOMPARE(loaded->panOffset(), QVector2D(10.0f, -4.0f));
    QCOMPARE(loaded->layerCount(), 4);
    // The project lists its layers from the top, the document from the bottom: the image layer
    // checked as first in data.json is the last one here.
    QCOMPARE(loaded->layers().first()->type(), Layer::Adjustment);
    QCOMPARE(loaded->layers().last()->type(), Layer::Image);
    QCOMPARE(loaded->copyMetaFrom(), loaded->layers().last());
    QCOMPARE(loaded->width(), 800);
    QCOMPARE(loaded->background(), QColor(1, 2, 3, 4));
    QVERIFY(!loaded->thumbnail().isNull());
    QCOMPARE(App::Settings::instance().value(QStringLiteral("metadata/creator")).toString(), QStringLiteral("Studio"));

    // The viewer values just read are handed back, so the comparison below also covers what became
    // of them on the way through a load and a second save.
    QVERIFY(loaded->save(path, readViewer));
    const QJsonObject second = withoutTextTextures(readDocument(path));
    const QJsonObject expected = withoutTextTextures(first);
    if (second != expected) {
        // Both documents go beside the test for a diff; the message names the members that differ.
        QStringList differing;
        // The keys of both documents are walked, so a member present in just one of them is found
        // too: its value in the other is undefined, which equals no stored value. A member that
        // differs in both lists would turn up twice, hence the check before it is added.
        for (const QString &key : expected.keys() + second.keys()) {
            if (expected.value(key) != second.value(key) && !differing.contains(key))
                differing.append(key);
        }
        QFile saved(TestSupport::testRoot() + QStringLiteral("/first.json"));
        QVERIFY(saved.open(QIODevice::WriteOnly));
        saved.write(QJsonDocument(expected).toJson());
        QFile again(TestSupport::testRoot() + QStringLiteral("/second.json"));
        QVERIFY(again.open(QIODevice::WriteOnly));
        again.write(QJsonDocument(second).toJson());
        QFAIL(qPrintable(QStringLiteral("data.json changed in: ") + differing.join(QStringLiteral(", "))));
    }
    // Opening the document put its creator back into the settings, which the whole process shares.
    // Clearing it keeps the value from reaching the tests that follow.
    App::Settings::instance().clearOverrides();
}

void ProjectFileTest::saveReplacesAndSweepsStaleFiles()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/sweep");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Poster.brelvo");
    // The first two are leftovers of earlier saves to the same path and have to go. The third
    // differs in case and the last belongs to another document, so both have to stay. The fourth
    // is the old file that the save replaces. The test needs a file system that tells upper from
    // lower case.
    for (const QString &name : {QStringLiteral("Poster.brelvo.temp-1"), QStringLiteral("Poster.brelvo.temp-22"),
                                QStringLiteral("poster.brelvo.temp-1"), QStringLiteral("Poster.brelvo"),
                                QStringLiteral("Other.brelvo.temp-1")}) {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    Project::Project project(QSize(100, 100));
    QVERIFY(project.save(path, QVariantMap()));
    // The exact listing also shows that the save left no temporary file of its own behind.
    // Upper-case names sort before lower-case ones here, which gives the order Other, Poster,
    // poster.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("Other.brelvo.temp-1"), QStringLiteral("Poster.brelvo"),
                          QStringLiteral("poster.brelvo.temp-1")}));
    QVERIFY(!readDocument(path).isEmpty());
    // No thumbnail, no entry.
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QCOMPARE(zip.getFileNameList(), QStringList({QStringLiteral("data.json")}));
}

// The kind selects the branch in openRefuses that prepares the file and is also part of its name,
// so the rows do not share files. "missing" has no branch there, which is why no file is created
// for it. A new kind needs a branch, or it turns into a second missing file.
void ProjectFileTest::openRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing file") << "missing" << "File does not exist.";
    QTest::newRow("not a zip") << "text" << "Project file appears to be corrupt.";
    QTest::newRow("empty file") << "empty" << "Project file appears to be corrupt.";
    QTest::newRow("no data.json") << "nodata" << "Project file is missing data and cannot be opened.";
    QTest::newRow("truncated") << "truncated" << "Project file appears to be corrupt.";
    QTest::newRow("newer major") << "newer" << "Project was created in a newer version of the program.";
    QTest::newRow("no canvas") << "nocanvas" << "Project file cannot be read.";
    QTest::newRow("zero canvas") << "zerocanvas" << "Project file cannot be read.";
    QTest::newRow("not json") << "notjson" << "Project file cannot be read.";
}

void ProjectFileTest::openRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const QString path = TestSupport::testRoot() + QStringLiteral("/refused-") + kind + QStringLiteral(".brelvo");
    if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An empty string writes no bytes but leaves an existing file of length 0, which is
        // refused as corrupt and not reported as missing.
        file.write(kind == QLatin1String("text") ? "this is not an archive\n" : "");
    } else if (kind == QLatin1String("nodata")) {
        writeArchive(path, {{QStringLiteral("thumb.png"), QByteArray("x")}});
    } else if (kind == QLatin1String("truncated")) {
        std::unique_ptr<Project::Project> rich(makeRichProject());
        QVERIFY(rich->save(path, QVariantMap()));
        QFile file(path);
        // A zip keeps its index at the end, so cutting the file in half removes the index while
        // the start still looks like a sound archive.
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == QLatin1String("newer")) {
        writeArchive(path, {{QStringLiteral("data.json"), documentText(QStringLiteral("2.0.0"))}});
    } else if (kind == QLatin1String("nocanvas")) {
        writeArchive(path, {{QStringLiteral("data.json"), documentText(QStringLiteral("1.2.0"), false)}});
    } else if (kind == QLatin1String("zerocanvas")) {
        writeArchive(path, {{QStringLiteral("data.json"),
                             QByteArray(R"({"appVersion":"1.2.0","canvas":{"width":0,"height":480,"dpi":72}})")}});
    } else if (kind == QLatin1String("notjson")) {
        writeArchive(path, {{QStringLiteral("data.json"), QByteArray("{ not json")}});
    }
    // Taken before open, to show at the end that refusing a file does not alter it.
    const QByteArray before = readFileBytes(path);

    Project::Project project;
    const QString nameBefore = project.name();
    QSignalSpy refused(&project, &Project::Project::projectNotReadable);
    QSignalSpy loaded(&project, &Project::Project::projectLoaded);
    QVariantMap viewer;
    QVERIFY(!project.open(path, viewer));
    // A refusal is reported once, with the path and the reason, and projectLoaded stays silent.
    // The project keeps its name and has no layers, so a failed open leaves nothing of the
    // document behind.
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.first().at(0).toString(), path);
    QCOMPARE(refused.first().at(1).toString(), error);
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(project.layerCount(), 0);
    QCOMPARE(project.name(), nameBefore);
    QCOMPARE(readFileBytes(path), before);
}

// The major version decides: 1.9.3 opens quietly, 0.9.0 and a missing version open with a warning,
// and 2.0.0 is not listed here because openRefuses covers it as an error.
void ProjectFileTest::versionWarnings_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("warnings");
    QTest::newRow("same major, later minor") << "1.9.3" << 0;
    QTest::newRow("older major") << "0.9.0" << 1;
    QTest::newRow("missing") << QString() << 1;
}

void ProjectFileTest::versionWarnings()
{
    QFETCH(QString, version);
    QFETCH(int, warnings);
    const QString path = TestSupport::testRoot() + QStringLiteral("/version.brelvo");
    QFile::remove(path);
    // Upper-case entry name: the document is looked up without regard to case.
    writeArchive(path, {{QStringLiteral("DATA.JSON"), documentText(version)}});
    Project::Project project;
    QSignalSpy warned(&project, &Project::Project::projectVersionWarning);
    QVariantMap viewer;
    QVERIFY(project.open(path, viewer));
    QCOMPARE(warned.count(), warnings);
    // The first signal is looked at only when one is expected, since the list is empty in the
    // other row. For a document without a version the warning carries an empty one.
    if (warnings)
        QCOMPARE(warned.first().at(1).toString(), version.isNull() ? QString() : version);
    QCOMPARE(project.width(), 640);
    // Missing zoom values take the view's defaults rather than a zoom of 0.
    QCOMPARE(project.zoomLevelFixed(), 1.0f);
}

// Stricter than opening: a file without a version is not called compatible here, although open
// accepts it with a warning.
void ProjectFileTest::compatibleFile_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("compatible");
    QTest::newRow("1.0.0") << "1.0.0" << true;
    QTest::newRow("1.9.3") << "1.9.3" << true;
    QTest::newRow("2.0.0") << "2.0.0" << false;
    QTest::newRow("no version") << QString() << false;
}

void ProjectFileTest::compatibleFile()
{
    QFETCH(QString, version);
    QFETCH(bool, compatible);
    const QString path = TestSupport::testRoot() + QStringLiteral("/compatible.brelvo");
    QFile::remove(path);
    writeArchive(path, {{QStringLiteral("data.json"), documentText(version)}});
    QCOMPARE(Project::Project::isCompatibleFile(path), compatible);
    QVERIFY(!Project::Project::isCompatibleFile(m_imageA));
}

void ProjectFileTest::missingFontsOnOpen_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("missing");
    QTest::newRow("installed") << "DejaVu Sans" << false;
    // Not installed here; the font configuration puts its metric-compatible replacement in its place.
    QTest::newRow("replaced by its metric twin") << "Arial" << false;
    // Ends in the generic fallback like any unknown name.
    QTest::newRow("unknown") << "No Such Font" << true;
}

void ProjectFileTest::missingFontsOnOpen()
{
    QFETCH(QString, family);
    QFETCH(bool, missing);
    // The "Arial" row depends on this family being installed as the replacement. Without it that
    // row would end in the generic fallback and fail for a reason that has nothing to do with the
    // project code, so the missing font is named first.
    QVERIFY2(QFontDatabase().hasFamily(QStringLiteral("Liberation Sans")), "the Liberation fonts are not installed");
    const QString path = TestSupport::testRoot() + QStringLiteral("/fonts.brelvo");
    {
        // The inner scope destroys the saved project before the file is opened, so the second
        // project gets its layer from the file alone.
        Project::Project project(QSize(200, 100));
        auto *text = new Project::TextLayer(QStringLiteral("Caption"), QFont(family, 20), &project);
        text->setName(QStringLiteral("Headline"));
        project.addLayer(text, 0);
        QVERIFY(project.save(path, QVariantMap()));
    }
    using LayersAndFonts = QList<QPair<QString, QString>>;
    // QSignalSpy can record an argument only when its type is registered with the meta-type
    // system, so this has to come before the spy is created.
    qRegisterMetaType<LayersAndFonts>();
    Project::Project project;
    QSignalSpy notFound(&project, &Project::Project::fontsNotFound);
    QVariantMap viewer;
    QVERIFY(project.open(path, viewer));
    QCOMPARE(notFound.count(), missing ? 1 : 0);
    // Each pair holds the layer's name and the family it asked for. The layer's text is "Caption"
    // and its name "Headline", so the check also shows which of the two is reported.
    if (missing)
        QCOMPARE(notFound.first().first().value<LayersAndFonts>(), LayersAndFonts({{QStringLiteral("Headline"), family}}));
    const auto *text = qobject_cast<Project::TextLayer *>(project.layers().value(0));
    QVERIFY(text);
    // The wanted family stays in the layer even when another font is drawn in its place. Saving
    // the project again therefore does not lose the user's choice.
    QCOMPARE(text->fontFamily(), family);
}

void ProjectFileTest::viewerValuesAreBounded()
{
    const QString path = TestSupport::testRoot() + QStringLiteral("/viewer.brelvo");
    const QByteArray text = R"({"appVersion":"1.2.0","canvas":{"width":1200,"height":1800,"dpi":300},
        "viewer":{"zoomToFit":true,"zoomLevelFixed":500,"panOffset":{"x":5000,"y":-5000}}})";
    writeArchive(path, {{QStringLiteral("data.json"), text}});
    Project::Project project;
    QVariantMap viewer;
    QVERIFY(project.open(path, viewer));
    // A zoom of 500 is brought down to 32. The pan offset is then measured against that zoom: on a
    // canvas of 1200 x 1800 the limits are 19800 and 29700, so 5000 and -5000 pass unchanged.
    QCOMPARE(project.zoomLevelFixed(), 32.0f);
    QVERIFY(project.zoomToFit());
    // The pan limit at fixed zoom 32 is canvas size x 16.5.
    QCOMPARE(project.panOffset(), QVector2D(5000.0f, -5000.0f));
    // Bringing values into range while loading does not count as a change by the user.
    QVERIFY(!project.modified());
}

void ProjectFileTest::damagedDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    // False does not promise that the document opens. Such a row may be opened with its values
    // brought into range or refused as a whole; true demands a refusal, with nothing built yet.
    QTest::addColumn<bool>("refused");

    // A document around one solid layer, with one part replaced by the row's damage.
    const QByteArray canvas = R"("appVersion":"1.2.0","canvas":{"width":64,"height":48,"dpi":72})";
    // Both arguments are the members of a JSON object without its braces. A row damages one of
    // them and passes the sound counterpart for the other, so a failure points to a single cause.
    const auto withLayer = [&canvas](const QByteArray &blending, const QByteArray &transform) {
        return "{" + canvas + R"(,"layers":[{"type":"Solid","visible":true,"blending":{)" + blending
               + R"(},"transform":{)" + transform + R"(},"typeProperties":{"color":{"r":1,"g":2,"b":3,"a":255}}}]})";
    };
    const QByteArray sound = R"("opacity":0.5,"mode":"BlendMode_Normal")";
    const QByteArray placed = R"("origin":"TopLeft","rotation":10,"scale":{"x":1,"y":1},"flips":"FlipMode_None")";
    // repeated("{}", 3) gives [{},{},{}]. The text is built directly because the rows need up to a
    // million elements, about 3 MB of JSON in that case.
    const auto repeated = [](const QByteArray &element, int count) {
        QByteArray list = "[";
        for (int i = 0; i < count; ++i)
            list += (i ? "," : "") + element;
        return list + "]";
    };

    QTest::newRow("negative opacity") << withLayer(R"("opacity":-1,"mode":"BlendMode_Normal")", placed) << false;
    QTest::newRow("opacity above one") << withLayer(R"("opacity":7,"mode":"BlendMode_Normal")", placed) << false;
    QTest::newRow("opacity beyond a double") << withLayer(R"("opacity":1e999,"mode":"BlendMode_Normal")", placed) << false;
    QTest::newRow("opacity as text") << withLayer(R"("opacity":"half","mode":"BlendMode_Normal")", placed) << false;
    QTest::newRow("unknown blend mode") << withLayer(R"("opacity":0.5,"mode":"BlendMode_Sparkle")", placed) << false;
    QTest::newRow("blend mode as a number") << withLayer(R"("opacity":0.5,"mode":3)", placed) << false;
    QTest::newRow("no blend mode, origin or flips") << withLayer(R"("opacity":0.5)", R"("rotation":10)") << false;
    QTest::newRow("unknown flips") << withLayer(sound, R"("origin":"TopLeft","flips":"FlipMode_Sideways")") << false;
    QTest::newRow("huge rotation") << withLayer(sound, R"("origin":"TopLeft","rotation":1e300)") << false;
    QTest::newRow("huge scale and position")
        << withLayer(sound, R"("scale":{"x":1e300,"y":-1e300},"anchor":{"x":1e300,"y":0},"translate":{"x":0,"y":-1e300})") << false;
    QTest::newRow("unknown output size mode and format settings")
        << ("{" + canvas + R"(,"batch":{"outputs":[{"name":"o","sizeMode":"Stretch","width":-5,"height":1e300,
            "format":{"type":"Png","compressionFormat":"Extreme","embeddedColorProfile":"Display P3"},"destination":{"type":"Local"}}]},
            "exportFormat":{"type":"Jpeg","quality":1e300}})") << false;
    // The canvas text loses its closing brace here so that more members fit inside the canvas
    // object. The two braces at the end of the row then close the canvas and the document.
    QTest::newRow("background beyond a colour") << ("{" + canvas.left(canvas.size() - 1) + R"(,"background":{"r":1e300,"g":-4,"b":"x","a":255},"workspaceProfile":99,"renderingIntent":-7}})") << false;

    QTest::newRow("a million layers") << ("{" + canvas + R"(,"layers":)" + repeated("{}", 1000000) + "}") << true;
    // This count and those in the rows below have to stay above the limits in the loader. If such
    // a limit is raised, its row needs a larger count; the asset row takes its count from the
    // limit itself.
    QTest::newRow("masks beyond the bound")
        << ("{" + canvas + R"(,"layers":[{"type":"Solid","masks":)" + repeated("{}", 10001) + "}]}") << true;
    QTest::newRow("effects beyond the bound")
        << ("{" + canvas + R"(,"layers":[{"type":"Solid","effects":)" + repeated("{}", 1001) + "}]}") << true;
    QTest::newRow("items beyond the bound")
        << ("{" + canvas + R"(,"layers":[{"type":"Text","typeProperties":{"items":)" + repeated("{}", 100001) + "}}]}") << true;
    QTest::newRow("outputs beyond the bound")
        << ("{" + canvas + R"(,"batch":{"outputs":)" + repeated("{}", 1001) + "}}") << true;
    QTest::newRow("export items beyond the bound")
        << ("{" + canvas + R"(,"batch":{"items":)" + repeated("{}", 100001) + "}}") << true;
    QByteArray assets = "{";
    // Running up to and including the limit gives one asset more than is allowed. Each key is a
    // different number, because members with the same name would collapse into one and the count
    // would fall short.
    for (int i = 0; i <= Project::ProjectFile::maximumAssets; ++i)
        assets += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":{}";
    QTest::newRow("assets beyond the bound") << ("{" + canvas + R"(,"assets":)" + assets + "}}") << true;
}

void ProjectFileTest::damagedDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, refused);
    const QString path = TestSupport::testRoot() + QStringLiteral("/damaged.brelvo");
    QFile::remove(path);
    writeArchive(path, {{QStringLiteral("data.json"), document}});

    Project::Project project;
    QSignalSpy notReadable(&project, &Project::Project::projectNotReadable);
    // What the project held when the document was refused: an oversized list is refused before anything
    // is built of it, not after building it (which takes minutes).
    const int outputsBefore = int(project.batchOutputs().size());
    int layersWhenRefused = -1;
    int outputsWhenRefused = -1;
    // The function runs inside open, at the moment of refusal. Looking afterwards would not do, as
    // layers that were built and then removed again would no longer show. The -1 start values give
    // away a signal that never came.
    connect(&project, &Project::Project::projectNotReadable, this, [&] {
        layersWhenRefused = project.layerCount();
        outputsWhenRefused = int(project.batchOutputs().size());
    });
    QVariantMap viewer;
    const bool opened = project.open(path, viewer);
    if (refused) {
        QVERIFY(!opened);
        QCOMPARE(notReadable.count(), 1);
        QCOMPARE(layersWhenRefused, 0);
        QCOMPARE(outputsWhenRefused, outputsBefore);
        QCOMPARE(notReadable.first().at(1).toString(), QStringLiteral("Project file cannot be read."));
        QCOMPARE(project.layerCount(), 0);
        return;
    }
    // Opened or refused as a whole, never a document with values outside their range.
    if (!opened)
        return;
    // A number that belongs to no enumerator has no key, so a null key exposes a value cast into
    // the enum unchecked.
    const auto known = [](const QMetaEnum &meta, int value) { return meta.valueToKey(value) != nullptr; };
    for (const Layer *layer : project.layers()) {
        // A comparison with NaN is false, so this check rejects NaN along with values outside 0 to
        // 1.
        QVERIFY2(layer->opacity() >= 0.0f && layer->opacity() <= 1.0f, qPrintable(QString::number(layer->opacity())));
        QVERIFY(std::isfinite(layer->rotation()) && std::fabs(layer->rotation()) <= 360.0f);
        for (float v : {layer->scale().x(), layer->scale().y(), layer->translate().x(), layer->translate().y(),
                        float(layer->anchor().x()), float(layer->anchor().y())})
            QVERIFY2(std::isfinite(v) && std::fabs(v) <= 1.0e7f, qPrintable(QString::number(double(v))));
        QVERIFY(known(QMetaEnum::fromType<Layer::BlendMode>(), layer->blendMode()));
        QVERIFY(known(QMetaEnum::fromType<Layer::OriginPoint>(), layer->originPoint()));
        // Flips are a set of bits, and both directions together are valid without being a single
        // enumerator. Masking out the two known bits has to leave nothing.
        QCOMPARE(int(layer->flips()) & ~(Layer::FlipMode_Horizontal | Layer::FlipMode_Vertical), 0);
    }
    for (const Project::Export::BatchOutput *output : project.batchOutputs()) {
        QVERIFY(known(QMetaEnum::fromType<Project::Export::BatchOutput::SizeMode>(), output->sizeMode()));
        QVERIFY(output->width() >= 0 && output->height() >= 0);
        QVERIFY(known(QMetaEnum::fromType<ColorManagement::EmbeddedColorProfile>(), output->format()->storedEmbeddedColorProfile()));
        // The cast expects a PNG format, as in the one row that defines an output. A row with an
        // output of another format would need its own check here.
        QVERIFY(known(QMetaEnum::fromType<Project::Export::FormatPNG::CompressionFormat>(),
                      qobject_cast<Project::Export::FormatPNG *>(output->format())->compressionFormat()));
    }
    // The row with a quality of 1e300 sets a JPEG export format. For rows that leave another
    // format in place there is no quality to check.
    if (const auto *jpeg = qobject_cast<const Project::Export::FormatJPEG *>(project.exportFormat()))
        QVERIFY(jpeg->quality() >= 1 && jpeg->quality() <= 100);
    QVERIFY(known(QMetaEnum::fromType<ColorManagement::ColorProfile>(), project.workspaceProfile()));
    QVERIFY(known(QMetaEnum::fromType<ColorManagement::RenderingIntent>(), project.renderingIntent()));
}

void ProjectFileTest::failedRenameKeepsNewContent()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/rename");
    // A folder in the way cannot be replaced by a file.
    const QString path = folder + QStringLiteral("/Blocked.brelvo");
    // The folder sits at the very path of the project file and is not empty. The archive can be
    // written beside it in full, and just the last step, renaming it into place, fails.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    std::unique_ptr<Project::Project> project(makeRichProject());
    const QString filePathBefore = project->filePath();
    QSignalSpy notWritable(project.get(), &Project::Project::projectNotWritable);
    QVERIFY(!project->save(path, QVariantMap()));
    QCOMPARE(notWritable.count(), 1);
    QCOMPARE(notWritable.first().at(0).toString(), path);
    QCOMPARE(notWritable.first().at(1).toString(), QStringLiteral("Is a directory"));
    // A failed save leaves the project as it was before: still modified and still tied to its
    // former path, so the user is asked to save again and no work is taken for saved.
    QVERIFY(project->modified());
    QCOMPARE(project->filePath(), filePathBefore);
    // The complete archive is kept beside it, and a later save does not sweep it away.
    const QStringList temps = QDir(folder).entryList({QStringLiteral("Blocked.brelvo.temp-*")}, QDir::Files);
    // Unlike an archive that could not be finished, this one is whole and holds the only saved
    // copy of the user's work, so it is kept. Reading its four layers shows that it is complete.
    QCOMPARE(temps.size(), 1);
    QCOMPARE(readDocument(folder + QLatin1Char('/') + temps.first()).value(QStringLiteral("layers")).toArray().size(), 4);
}

void ProjectFileTest::fullDestination()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/full");
    // The mount is declared before the projects, so it is unmounted after they are gone. 256k is
    // enough for the small first project and far too little for the noise below.
    ScratchMount mount(folder, QStringLiteral("256k"));
    if (!mount.mounted())
        QSKIP("mounting a small tmpfs is not permitted here");
    const QString path = folder + QStringLiteral("/Full.brelvo");
    Project::Project small(QSize(100, 100));
    QVERIFY(small.save(path, QVariantMap()));
    const QByteArray before = readFileBytes(path);

    // Noise does not compress: the thumbnail alone is larger than the file system.
    QImage noise(700, 700, QImage::Format_ARGB32);
    // Each pixel gets 32 random bits, alpha included: 700 x 700 x 4 bytes come to about 1.9 MB,
    // against 256 KB of space.
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = QRandomGenerator::global()->generate();
    }
    std::unique_ptr<Project::Project> project(makeRichProject());
    project->setThumbnail(QPixmap::fromImage(noise));
    QSignalSpy notWritable(project.get(), &Project::Project::projectNotWritable);
    QVERIFY(!project->save(path, QVariantMap()));
    QCOMPARE(notWritable.count(), 1);
    QCOMPARE(notWritable.first().at(0).toString(), path);
    QCOMPARE(notWritable.first().at(1).toString(), QStringLiteral("No space left on device"));
    QVERIFY(project->modified());
    QVERIFY(project->filePath() != path);
    // The new archive is written beside the old file, which is replaced only once the archive is
    // complete. Running out of space therefore cannot damage what was saved before.
    QCOMPARE(readFileBytes(path), before);
    // The incomplete archive does not stay behind to fill the disk.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({QStringLiteral("Full.brelvo")}));
}

void ProjectFileTest::diskFullWhileTheIndexIsWritten_data()
{
    // Where the space ends, as a share of the index's length.
    QTest::addColumn<double>("share");
    // The index's first write takes nothing.
    QTest::newRow("full where the index starts") << 0.0;
    // A write cut short: the file takes part of it and reports nothing.
    QTest::newRow("full within the index") << 0.5;
}

// Every entry went in, and the disk fills while the archive's index is written: the save names the
// system's reason, and the file saved before stays whole.
void ProjectFileTest::diskFullWhileTheIndexIsWritten()
{
    QFETCH(double, share);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/index");
    // Both rows use this folder, and the listing at the end has to show the files of the current
    // row alone.
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Index.brelvo");
    std::unique_ptr<Project::Project> project(makeRichProject());
    QVERIFY(project->save(path, QVariantMap()));
    const QByteArray before = readFileBytes(path);
    // Saved again, the project writes the same entries, then its index.
    const qint64 indexOffset = archiveIndexOffset(before);
    // The helper answers -1 when the file does not end in a plain end record, and a limit worked
    // out from that would mean nothing.
    QVERIFY(indexOffset > 0);
    // The length counted here reaches to the end of the file, so it includes the end record. With
    // an index at byte 9000 of a 9200-byte archive, a share of 0 allows 9000 bytes and a share of
    // 0.5 allows 9100.
    const qint64 limit = indexOffset + qint64(double(before.size() - indexOffset) * share);

    QSignalSpy notWritable(project.get(), &Project::Project::projectNotWritable);
    // Starts as true so that only a save that really reports failure passes. The result is carried
    // out of the block because the limit should be lifted before the checks, which may themselves
    // write a log.
    bool saved = true;
    {
        FileSizeLimit full(limit);
        QVERIFY(full.isSet());
        saved = project->save(path, QVariantMap());
    }
    QVERIFY(!saved);
    QCOMPARE(notWritable.count(), 1);
    QCOMPARE(notWritable.first().at(0).toString(), path);
    // The size limit reports EFBIG where a full disk would report ENOSPC. The expected text is
    // built from the error number, so it matches the system's own wording.
    QCOMPARE(notWritable.first().at(1).toString(), QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(readFileBytes(path), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({QStringLiteral("Index.brelvo")}));
}

void ProjectFileTest::readOnlyDestination()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/readonly");
    ScratchMount mount(folder, QStringLiteral("1m"));
    if (!mount.mounted())
        QSKIP("mounting a small tmpfs is not permitted here");
    const QString path = folder + QStringLiteral("/Locked.brelvo");
    Project::Project first(QSize(100, 100));
    QVERIFY(first.save(path, QVariantMap()));
    const QByteArray before = readFileBytes(path);
    // The first save needs a writable file system, so the mount turns read-only only after it. The
    // old bytes are read before that, to be compared once the second save has failed.
    QVERIFY(mount.makeReadOnly());

    std::unique_ptr<Project::Project> project(makeRichProject());
    QSignalSpy notWritable(project.get(), &Project::Project::projectNotWritable);
    QVERIFY(!project->save(path, QVariantMap()));
    QCOMPARE(notWritable.count(), 1);
    // The file the user chose, and the system's reason.
    QCOMPARE(notWritable.first().at(0).toString(), path);
    QCOMPARE(notWritable.first().at(1).toString(), QStringLiteral("Read-only file system"));
    QVERIFY(project->modified());
    QCOMPARE(readFileBytes(path), before);
}

// The preview of a saved file is replaced; the document stays as saved, whatever the project
// holds since.
void ProjectFileTest::thumbnailAddedToTheSavedDocument()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/thumbnail");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Preview.brelvo");
    std::unique_ptr<Project::Project> project(makeRichProject());
    QVERIFY(project->save(path, QVariantMap{{QStringLiteral("mode"), QStringLiteral("Red")}}));
    const QJsonObject document = readDocument(path);
    // The project now differs from its file. Had the thumbnail been written together with the
    // project's current state, the canvas of 320 x 240 would show up in the document compared
    // below.
    project->setCanvasSize(QSize(320, 240), false);

    QImage preview(40, 30, QImage::Format_RGB32);
    preview.fill(QColor(10, 200, 30));
    // An empty string means success; otherwise the string is the reason, as for the missing file
    // further down. The function gets a path and a picture but no project, so the document it
    // keeps comes from the file.
    QCOMPARE(Project::ProjectFile::writeThumbnail(path, QPixmap::fromImage(preview)), QString());
    QCOMPARE(readDocument(path), document);
    const QImage written = Project::Project::readThumbnail(path);
    QCOMPARE(written.size(), preview.size());
    // The centre of the 40 x 30 picture. An exact match of the colour needs the preview to be
    // stored without loss.
    QCOMPARE(written.pixelColor(20, 15), QColor(10, 200, 30));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({QStringLiteral("Preview.brelvo")}));

    // Without its file nothing is written, and no file appears.
    QVERIFY(QFile::remove(path));
    QCOMPARE(Project::ProjectFile::writeThumbnail(path, QPixmap::fromImage(preview)), QStringLiteral("File does not exist."));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

void ProjectFileTest::pastedImageFolder()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/paste");
    QDir().mkpath(folder);
    Project::Project project(QSize(100, 100));
    QVERIFY(project.save(folder + QStringLiteral("/a.b.brelvo"), QVariantMap()));
    // The project's name drops just the last suffix, giving "a.b", while the folder for its files
    // is named from the part before the first dot, giving "a.files". Both rules show only with a
    // name that has a dot of its own.
    QCOMPARE(project.name(), QStringLiteral("a.b"));

    // The user's own file of the probe's old name survives.
    QDir().mkpath(folder + QStringLiteral("/a.files"));
    QFile own(folder + QStringLiteral("/a.files/test.txt"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("mine");
    own.close();
    QSignalSpy notWritable(&project, &Project::Project::projectDirNotWritable);
    // Asking for the folder also finds out whether it can be written to, and that must neither
    // overwrite the user's file nor leave one behind. The listing below includes hidden files for
    // this reason.
    const QDir files = project.filesFolder();
    QCOMPARE(files.absolutePath(), folder + QStringLiteral("/a.files"));
    QCOMPARE(notWritable.count(), 0);
    QCOMPARE(readFileBytes(own.fileName()), QByteArray("mine"));
    QCOMPARE(files.entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("test.txt")}));

    // Two pastes within one second get two files.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString firstPath = Project::ProjectFile::pastedImagePath(files, time);
    QCOMPARE(QFileInfo(firstPath).fileName(), QStringLiteral("Pasted image 2026-03-04 at 05-06-07.png"));
    // The file has to exist before the second call, because the free name is found by looking in
    // the folder. pastedImagePath hands out a name and creates nothing itself, so two calls
    // without a file written between them would get the same path.
    QFile first(firstPath);
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.close();
    const QString secondPath = Project::ProjectFile::pastedImagePath(files, time);
    QCOMPARE(QFileInfo(secondPath).fileName(), QStringLiteral("Pasted image 2026-03-04 at 05-06-07 (2).png"));
}

// Pixmaps, fonts and text layers need a QGuiApplication, which a plain core application would not
// provide. The moc include below belongs to the test class: it is declared in a source file with
// Q_OBJECT, so its meta-object code has to be included here.
BRELVO_TEST_MAIN_WITH(QGuiApplication, ProjectFileTest)
#include "tst_projectfile.moc"
