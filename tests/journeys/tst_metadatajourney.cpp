// A batch whose files take their metadata from the pictures of a layer, as a user sets it up in the
// export tab: a camera photograph in Adobe RGB, a TIFF scan and a picture whose IPTC an older tool wrote
// in Latin-1, each shown in turn, written as JPEG, as TIFF and PNG without a profile, as TIFF in ROMM RGB
// and as PNG in Adobe RGB, with a creator and a copyright typed in. The files are then read as other
// programs read them: exiftool for every tag and its warnings, libtiff for the TIFFs.
#include "tests/journeys/ProgramSession.h"
#include "tests/support/ExiftoolReading.h"
#include "tests/support/ReaderWarnings.h"
#include "tests/support/ReferenceProfiles.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <lcms2.h>
#include <tiffio.h>

namespace {

const QSize sourceSize(1200, 750);
// The "4 x 6 inch" template's canvas.
const QSize canvasSize(1200, 1800);
const QString creator = QStringLiteral("Zoë Lima");
const QString copyright = QStringLiteral("© Studio Norte");

// The layer's items in the order they are added, as the files' content numbers count them.
enum Item { Camera, Scan, OldCaption };

struct Output
{
    QString folder;
    QString format;
    // The colour profile chosen; none for JPEG, which offers none.
    QString profile;
    QString extension;
    QSize size;
    // The profile the file embeds, as its description names it; empty when it embeds none.
    QString embedded;
};

const QList<Output> &outputs()
{
    static const QList<Output> list{
        {QStringLiteral("jpeg"), QStringLiteral("JPEG"), QString(), QStringLiteral("jpg"), canvasSize, QString()},
        {QStringLiteral("tiff"), QStringLiteral("TIFF"), QStringLiteral("None"), QStringLiteral("tiff"), canvasSize,
         QString()},
        {QStringLiteral("png"), QStringLiteral("PNG"), QStringLiteral("None"), QStringLiteral("png"), canvasSize,
         QString()},
        {QStringLiteral("tiff-romm"), QStringLiteral("TIFF"), QStringLiteral("ROMM RGB"), QStringLiteral("tiff"),
         canvasSize, QStringLiteral("ROMM RGB")},
        {QStringLiteral("png-adobe"), QStringLiteral("PNG"), QStringLiteral("Adobe RGB (1998)"), QStringLiteral("png"),
         QSize(600, 900), QStringLiteral("Adobe RGB (1998)")}};
    return list;
}

bool writeLzwTiff(const QString &path, const QImage &picture)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    bool written = true;
    for (int y = 0; y < rgb.height() && written; ++y)
        written = TIFFWriteScanline(tiff, const_cast<uchar *>(rgb.constScanLine(y)), uint32_t(y), 0) == 1;
    TIFFClose(tiff);
    return written;
}

QImage flatPicture(const QColor &colour)
{
    QImage picture(sourceSize, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// The item a file shows, from the content number its name ends with.
int itemOf(const QString &fileName)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(\\d\\d)\\.[a-z]+$")).match(fileName);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

class MetadataJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copiedMetadataDescribesEachFile();

private:
    void buildLayer();
    void setUpOutputs();
    void chooseMetadata();
    void runBatch();
    void checkFile(const Output &output, const QString &path);

    QString m_home;
    QString m_layer;
    std::unique_ptr<ProgramSession> m_program;
};

void MetadataJourney::initTestCase()
{
    m_home = ProgramSession::freshHome(QStringLiteral("metadata"));
    QVERIFY(!m_home.isEmpty());

    // A camera photograph in Adobe RGB, tagged as cameras tag one, with names and rights of its own.
    const QString profile = m_home + QStringLiteral("/adobe.icc");
    cmsHPROFILE adobe = ReferenceProfiles::adobeRgb();
    QVERIFY(cmsSaveProfileToFile(adobe, QFile::encodeName(profile).constData()));
    cmsCloseProfile(adobe);
    const QString camera = m_home + QStringLiteral("/camera.jpg");
    QVERIFY(flatPicture(QColor(87, 110, 22)).save(camera, "JPEG", 95));
    QVERIFY(ExiftoolReading::run(
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-ICC_Profile<=") + profile,
         QStringLiteral("-ExifIFD:ExifVersion=0231"), QStringLiteral("-ExifIFD:ColorSpace#=65535"),
         QStringLiteral("-InteropIFD:InteropIndex=R03"),
         QStringLiteral("-XMP-photoshop:ICCProfileName=Adobe RGB (1998)"),
         QStringLiteral("-ExifIFD:ExifImageWidth=1200"), QStringLiteral("-ExifIFD:ExifImageHeight=750"),
         QStringLiteral("-ExifIFD:DateTimeOriginal=2024:05:06 07:08:09"), QStringLiteral("-IFD0:Make=Camera Maker"),
         QStringLiteral("-IFD0:Artist=Cam Owner"), QStringLiteral("-IFD0:Copyright=Cam Rights"),
         QStringLiteral("-IPTC:By-line=Cam Owner"), QStringLiteral("-IPTC:CopyrightNotice=Cam Rights"),
         QStringLiteral("-XMP-dc:Creator=Cam Owner"), QStringLiteral("-XMP-dc:Rights=Cam Rights"), camera}));

    // A scan kept as an LZW TIFF of its own size.
    QVERIFY(writeLzwTiff(m_home + QStringLiteral("/scan.tiff"), flatPicture(QColor(200, 60, 40))));

    // IPTC in Latin-1 that declares no character set, as older tools wrote it.
    const QString caption = m_home + QStringLiteral("/caption.jpg");
    QVERIFY(flatPicture(QColor(40, 80, 190)).save(caption, "JPEG", 95));
    QVERIFY(ExiftoolReading::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-charset"),
                         QStringLiteral("iptc=Latin1"), QStringLiteral("-IPTC:Keywords=café"),
                         QStringLiteral("-IPTC:Keywords=Zürich"), QStringLiteral("-IPTC:By-line=Renée"),
                         QStringLiteral("-IPTC:Caption-Abstract=Légende été"), caption}));
    QFile file(caption);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains("caf\xe9"), "the caption's IPTC is not in Latin-1");
}

void MetadataJourney::copiedMetadataDescribesEachFile()
{
    m_program.reset(new ProgramSession(m_home));
    QVERIFY2(m_program->start(), "the program did not start with its automation server");
    buildLayer();
    if (QTest::currentTestFailed())
        return;
    setUpOutputs();
    if (QTest::currentTestFailed())
        return;
    chooseMetadata();
    if (QTest::currentTestFailed())
        return;
    runBatch();
    if (QTest::currentTestFailed())
        return;
    for (const Output &output : outputs()) {
        const QString folder = m_home + QLatin1Char('/') + output.folder;
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 3);
        for (const QString &file : files) {
            checkFile(output, folder + QLatin1Char('/') + file);
            if (QTest::currentTestFailed())
                return;
        }
    }
    QVERIFY(m_program->click(QStringLiteral("edit-page__back-to-home")));
    QVERIFY(m_program->answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(m_program->currentPage(), 0);
    QVERIFY(m_program->quit());
}

void MetadataJourney::buildLayer()
{
    ProgramSession &program = *m_program;
    QVERIFY(program.newProjectFromTemplate(QStringLiteral("4 x 6 inch")));
    QVERIFY(program.importImageKeepingCanvas(m_home + QStringLiteral("/camera.jpg")));
    const QString addContent =
        program.findPath(ProgramSession::contentPanelPath + QStringLiteral("::header::addButton"));
    QVERIFY(program.clickObject(addContent));
    QVERIFY(program.answerFileDialog(QStringLiteral("\"%1/scan.tiff\" \"%1/caption.jpg\"").arg(m_home)));
    QVERIFY(!program
                 .findPath(ProgramSession::contentPanelPath +
                               QStringLiteral("::contents::ContentImageList::ContentImageItem-2"),
                           journeyStepTimeoutMs)
                 .isEmpty());
    const QStringList layers = program.viewTexts(program.find(QStringLiteral("edit-page__layer-list")));
    QCOMPARE(layers.size(), 1);
    m_layer = layers.first();
    QVERIFY(program.waitForRenderIdle());
}

void MetadataJourney::setUpOutputs()
{
    ProgramSession &program = *m_program;
    QVERIFY(program.clickTabToggle());
    for (int index = 0; index < outputs().size(); ++index) {
        const Output &output = outputs().at(index);
        if (index > 0) {
            QVERIFY(program.clickObject(
                program.findPath(ProgramSession::outputPanelPath + QStringLiteral("::header::addButton"))));
            QVERIFY(!program.findPath(ProgramSession::outputFieldPath(index, QStringLiteral("inputFormat"))).isEmpty());
        }
        QVERIFY(program.chooseOutputOption(index, QStringLiteral("inputFormat"), output.format));
        if (!output.profile.isEmpty())
            QVERIFY(program.chooseOutputOption(index, QStringLiteral("inputEmbedColorProfile"), output.profile));
        QVERIFY(program.chooseOutputOption(index, QStringLiteral("inputFilename"),
                                           QStringLiteral("Layer name with Content number, Export number")));
        if (output.size != canvasSize) {
            QVERIFY(program.chooseOutputOption(index, QStringLiteral("QWidget::inputSize"),
                                               QStringLiteral("Fit into letterbox")));
            QVERIFY(program.setOutputNumber(index, QStringLiteral("inputSizeWidth"), output.size.width()));
            QVERIFY(program.setOutputNumber(index, QStringLiteral("inputSizeHeight"), output.size.height()));
        }
        QVERIFY(program.setOutputFolder(index, m_home + QLatin1Char('/') + output.folder));
    }
}

void MetadataJourney::chooseMetadata()
{
    ProgramSession &program = *m_program;
    const QString panel =
        ProgramSession::exportTabPath +
        QStringLiteral("::exportScroller::qt_scrollarea_viewport::exportScrollArea::metadataWidget::contents");
    QVERIFY(program.chooseDropdownOption(program.findPath(panel + QStringLiteral("::inputLayer")), m_layer));
    QVERIFY(program.typeText(program.findPath(panel + QStringLiteral("::inputCreator")), creator, true));
    QVERIFY(program.typeText(program.findPath(panel + QStringLiteral("::inputCopyright")), copyright, true));
    const QJsonObject settings = program.documentJson().value(QStringLiteral("settings")).toObject();
    QCOMPARE(settings.value(QStringLiteral("metadata/creator")).toString(), creator);
    QCOMPARE(settings.value(QStringLiteral("metadata/copyright")).toString(), copyright);
}

void MetadataJourney::runBatch()
{
    ProgramSession &program = *m_program;
    QVERIFY(program.startBatch());
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("BatchCompletedDialog"));
    const QStringList summary = program.modalTexts();
    QVERIFY2(summary.contains(QStringLiteral("15 of 15 items successfully exported to")),
             qPrintable(summary.join(QLatin1Char('|'))));
    QCOMPARE(program
                 .objectProperties(
                     program.findPath(QStringLiteral("MainWindow::BatchCompletedDialog::contents::textarea_errors")))
                 .value(QStringLiteral("plainText"))
                 .toString(),
             QString());
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
}

void MetadataJourney::checkFile(const Output &output, const QString &path)
{
    const int item = itemOf(path);
    QVERIFY2(item >= Camera && item <= OldCaption, qPrintable(path));
    const QJsonObject tags = ExiftoolReading::tags(path);
    const QString name = QFileInfo(path).fileName();
    const auto tag = [&](const char *key) { return tags.value(QLatin1String(key)); };
    const auto say = [&](const QString &what) { return name + QStringLiteral(": ") + what; };

    // Its own pixels' colour space: sRGB where it embeds no profile; otherwise uncalibrated, the profile
    // telling, and the XMP naming the profile embedded, or none.
    QCOMPARE(tags.value(QStringLiteral("ICC_Profile:ProfileDescription")).toString(), output.embedded);
    QVERIFY2(tag("ExifIFD:ColorSpace").toInt() == (output.embedded.isEmpty() ? 1 : 0xffff),
             qPrintable(say(QStringLiteral("ColorSpace"))));
    const QString interop = tag("InteropIFD:InteropIndex").toString();
    QVERIFY2(interop.isEmpty() ||
                 interop == (output.embedded.isEmpty() ? QStringLiteral("R98") : QStringLiteral("R03")),
             qPrintable(say(QStringLiteral("interoperability index ") + interop)));
    QVERIFY2(interop.isEmpty() || output.embedded.isEmpty() || output.embedded == QLatin1String("Adobe RGB (1998)"),
             qPrintable(say(QStringLiteral("interoperability index ") + interop)));
    const QJsonValue xmpProfile = tag("XMP-photoshop:ICCProfileName");
    QVERIFY2(xmpProfile.isUndefined() || xmpProfile.toString() == output.embedded,
             qPrintable(say(QStringLiteral("XMP names the profile ") + xmpProfile.toString())));

    // Its own size, and none of the source's structure.
    if (output.extension == QLatin1String("tiff")) {
        QCOMPARE(tag("IFD0:ImageWidth").toInt(), output.size.width());
        QCOMPARE(tag("IFD0:ImageHeight").toInt(), output.size.height());
        QVERIFY2(tag("ExifIFD:ExifImageWidth").isUndefined(),
                 qPrintable(say(QStringLiteral("pixel dimensions in a TIFF"))));
        QCOMPARE(ReaderWarnings::libtiff(path), QStringList());
    } else {
        for (const char *structure : {"IFD0:ImageWidth", "IFD0:ImageHeight", "IFD0:BitsPerSample", "IFD0:Compression",
                                      "IFD0:SamplesPerPixel", "IFD0:PlanarConfiguration", "IFD0:StripOffsets"})
            QVERIFY2(tag(structure).isUndefined(), qPrintable(say(QLatin1String(structure))));
        QCOMPARE(tag("ExifIFD:ExifImageWidth").toInt(), output.size.width());
        QCOMPARE(tag("ExifIFD:ExifImageHeight").toInt(), output.size.height());
    }

    // The capture date where Exif keeps it: the photograph's; the other pictures tell none.
    QVERIFY2(tag("IFD0:DateTimeOriginal").isUndefined(), qPrintable(say(QStringLiteral("a date in IFD0"))));
    if (item == Camera)
        QCOMPARE(tag("ExifIFD:DateTimeOriginal").toString(), QStringLiteral("2024:05:06 07:08:09"));

    // Copied IPTC text in the character set the file declares.
    if (item == OldCaption) {
        QCOMPARE(ExiftoolReading::texts(tag("IPTC:Keywords")), (QStringList{QStringLiteral("café"), QStringLiteral("Zürich")}));
        QCOMPARE(tag("IPTC:Caption-Abstract").toString(), QStringLiteral("Légende été"));
    }

    // The typed names in every place readers take a creator or a copyright from.
    for (const char *creatorTag : {"IFD0:Artist", "IPTC:By-line", "IPTC:Writer-Editor", "XMP-dc:Creator"})
        QVERIFY2(ExiftoolReading::texts(tag(creatorTag)) == QStringList{creator},
                 qPrintable(say(QLatin1String(creatorTag) + QLatin1Char(' ') +
                                ExiftoolReading::texts(tag(creatorTag)).join(QLatin1Char('|')))));
    for (const char *copyrightTag : {"IFD0:Copyright", "IPTC:CopyrightNotice", "XMP-dc:Rights"})
        QVERIFY2(tag(copyrightTag).toString() == copyright,
                 qPrintable(say(QLatin1String(copyrightTag) + QLatin1Char(' ') + tag(copyrightTag).toString())));

    QCOMPARE(ReaderWarnings::exiftool(path), QStringList());
}

BRELVO_TEST_MAIN_WITH(QApplication, MetadataJourney)
#include "tst_metadatajourney.moc"
