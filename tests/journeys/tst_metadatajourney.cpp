// A batch whose files take their metadata from the pictures of a layer, as a user sets it up in the
// export tab: a camera photograph in Adobe RGB with Windows' title and keywords, a TIFF scan, a picture
// whose IPTC an older tool wrote in Latin-1, a layered TIFF as an editor saves it (its ids, develop
// settings, layers, thumbnail, colour mode, holders, licensor, credit and contact, dates and thousands of
// placed documents), a TIFF with more keywords than a JPEG's XMP
// holds, and two more pictures with Latin-1 IPTC: one that declares UTF-8, one with long texts that
// exiftool last wrote beside an IPTC digest. Each is shown in turn and written as JPEG, as TIFF and PNG
// without a profile, as TIFF in ROMM RGB and as PNG in Adobe RGB, with a creator beyond Latin-1 and a
// copyright typed in. The files are then read as other programs read them: exiftool for every tag and its
// warnings, libtiff for the TIFFs. Last, a canvas that lets nothing show through is exported alone and in
// a batch as PNGs with transparency, which keep their alpha channel.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyProjects.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/ExiftoolReading.h"
#include "tests/support/LongIptcTexts.h"
#include "tests/support/ReaderWarnings.h"
#include "tests/support/ReferenceProfiles.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <lcms2.h>
#include <tiffio.h>

namespace {

const QSize sourceSize(1200, 750);
// The "4 x 6 inch" template's canvas.
const QSize canvasSize(1200, 1800);
const QString creator = QStringLiteral("Zoë Łukasz 山田");
const QString copyright = QStringLiteral("© Studio Norte");

// The layer's items in the order they are added, as the files' content numbers count them.
enum Item { Camera, Scan, OldCaption, Layered, Tagged, DeclaredUtf8, LongTexts };
const int itemCount = LongTexts + 1;

// What the layered TIFF says of its own file, which no export may repeat.
const QString layeredDocument = QStringLiteral("xmp.did:5f1c0a8e-layered-document");
const QString layeredInstance = QStringLiteral("xmp.iid:5f1c0a8e-layered-instance");
const QString layeredImageId = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
// More XMP keywords than a JPEG's XMP segment holds, fewer than exiftool lists.
const int taggedKeywords = 900;
// The longest keyword IPTC allows, in Latin-1.
const QString longKeyword = QString(64, QChar(0xe9));

// The people a source names beside its creator and holder, as exiftool names their tags, which files
// with a typed creator and copyright never repeat: the creator's contact and job title, the licensor,
// the rights web page and the credit line.
const QStringList &sourcesPeople()
{
    static const QStringList tags{QStringLiteral("IPTC:Contact"),
                                  QStringLiteral("XMP-iptcCore:CreatorWorkEmail"),
                                  QStringLiteral("IPTC:By-lineTitle"),
                                  QStringLiteral("XMP-photoshop:AuthorsPosition"),
                                  QStringLiteral("XMP-plus:LicensorName"),
                                  QStringLiteral("XMP-plus:LicensorEmail"),
                                  QStringLiteral("XMP-xmpRights:WebStatement"),
                                  QStringLiteral("IPTC:Credit"),
                                  QStringLiteral("XMP-photoshop:Credit")};
    return tags;
}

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

// Runs exiftool with the arguments from a file, as many as a layered file's history needs.
bool runExiftoolWith(const QString &argumentFile, const QStringList &lines, const QString &path)
{
    QFile file(argumentFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();
    return ExiftoolReading::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-@"),
                                 argumentFile, path});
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
    void makeLayeredTiff();
    void makeTaggedTiff();
    void makeLatinSources();
    void buildLayer();
    // A project whose canvas lets nothing show through, exported alone and in a batch as PNGs with
    // transparency: each file has the alpha channel asked for, all of it opaque.
    void exportOpaqueCanvas();
    void setUpOutputs();
    void chooseMetadata();
    void runBatch();
    void checkFile(const Output &output, const QString &path);

    QString m_home;
    QString m_layer;
    // The ids the files written so far call their own.
    QSet<QString> m_ids;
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
         QStringLiteral("-XMP-dc:Creator=Cam Owner"), QStringLiteral("-XMP-dc:Rights=Cam Rights"),
         // Windows' texts, which its viewer writes into the first directory.
         QStringLiteral("-XPTitle=Field at noon"), QStringLiteral("-XPKeywords=field;noon"), camera}));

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

    makeLayeredTiff();
    makeTaggedTiff();
    makeLatinSources();
}

void MetadataJourney::makeLayeredTiff()
{
    const QString layered = m_home + QStringLiteral("/layered.tiff");
    QVERIFY(writeLzwTiff(layered, flatPicture(QColor(120, 150, 60))));
    // The editor's layers, in the block it keeps them in.
    const QByteArray layers = QByteArray("Adobe Photoshop Document Data Block", 36) + QByteArray(40000, '\x5a');
    QFile block(m_home + QStringLiteral("/layers.bin"));
    QVERIFY(block.open(QIODevice::WriteOnly) && block.write(layers) == layers.size());
    block.close();
    const QString thumbnail = m_home + QStringLiteral("/layered-thumbnail.jpg");
    QVERIFY(flatPicture(QColor(120, 150, 60)).scaled(64, 40).save(thumbnail, "JPEG"));
    QStringList lines{
        QStringLiteral("-IFD0:ImageSourceData<=") + block.fileName(),
        QStringLiteral("-XMP-xmpMM:DocumentID=") + layeredDocument,
        QStringLiteral("-XMP-xmpMM:InstanceID=") + layeredInstance,
        QStringLiteral("-ExifIFD:ImageUniqueID=") + layeredImageId, QStringLiteral("-XMP-crs:Exposure2012=+1.50"),
        QStringLiteral("-XMP-crs:HasCrop=True"), QStringLiteral("-XMP-crs:CropTop=0.1"),
        QStringLiteral("-XMP-crs:CropLeft=0.1"), QStringLiteral("-XMP-crs:CropBottom=0.9"),
        QStringLiteral("-XMP-crs:CropRight=0.9"), QStringLiteral("-XMP-xmp:ThumbnailImage<=") + thumbnail,
        QStringLiteral("-XMP-xmp:ThumbnailFormat=JPEG"), QStringLiteral("-XMP-xmp:ThumbnailWidth=64"),
        QStringLiteral("-XMP-xmp:ThumbnailHeight=40"), QStringLiteral("-XMP-photoshop:ColorMode#=4"),
        QStringLiteral("-XMP-xmpRights:Owner=Layer Holder"),
        QStringLiteral("-XMP-plus:CopyrightOwnerName=Layer Holder"),
        // Who else the editor's user named: a licensor, a rights web page, a credit line, their contact
        // and job title; and the terms of use, which stay with the picture.
        QStringLiteral("-XMP-plus:LicensorName=Layer Licensing"),
        QStringLiteral("-XMP-plus:LicensorEmail=licensing@layer.example"),
        QStringLiteral("-XMP-xmpRights:WebStatement=https://layer.example/licence"),
        QStringLiteral("-IPTC:Credit=Layer Agency"), QStringLiteral("-XMP-photoshop:Credit=Layer Agency"),
        QStringLiteral("-IPTC:Contact=Layer Holder, +1 555 0100"),
        QStringLiteral("-XMP-iptcCore:CreatorWorkEmail=holder@layer.example"),
        QStringLiteral("-IPTC:By-lineTitle=Staff photographer"),
        QStringLiteral("-XMP-photoshop:AuthorsPosition=Staff photographer"),
        QStringLiteral("-XMP-xmpRights:UsageTerms=Editorial use only"),
        QStringLiteral("-IFD0:ModifyDate=2020:01:02 03:04:05"), QStringLiteral("-ExifIFD:OffsetTime=+09:00"),
        QStringLiteral("-XMP-xmp:ModifyDate=2020:01:02 03:04:05+09:00"),
        QStringLiteral("-XMP-xmp:MetadataDate=2020:01:02 03:04:05+09:00"),
        QStringLiteral("-IFD0:Software=Other Editor 9"), QStringLiteral("-XMP-xmp:CreatorTool=Other Editor 9"),
        // What the picture shows and where it was taken, which every export copies.
        QStringLiteral("-XMP-dc:Title=Harbour at dawn"), QStringLiteral("-XMP-dc:Description=Boats in the harbour"),
        QStringLiteral("-XMP-photoshop:City=Porto"), QStringLiteral("-XMP-photoshop:Headline=Harbour"),
        QStringLiteral("-IPTC:Keywords=harbour"), QStringLiteral("-IPTC:City=Porto"),
        QStringLiteral("-IFD0:Make=Camera Maker"), QStringLiteral("-ExifIFD:FNumber=8"),
        QStringLiteral("-GPS:GPSLatitude=41.14"), QStringLiteral("-GPS:GPSLatitudeRef=N"),
        QStringLiteral("-GPS:GPSProcessingMethod=GPS")};
    // The documents placed and pasted into it, each of which an editor names.
    for (int ancestor = 0; ancestor < 3000; ++ancestor)
        lines << QStringLiteral("-XMP-photoshop:DocumentAncestors=xmp.did:%1-placed-document").arg(ancestor, 8, 10, QLatin1Char('0'));
    QVERIFY(runExiftoolWith(m_home + QStringLiteral("/layered.args"), lines, layered));
    QVERIFY2(QFileInfo(layered).size() > 200000, "the layered TIFF is missing its layers or its placed documents");
}

void MetadataJourney::makeTaggedTiff()
{
    const QString tagged = m_home + QStringLiteral("/tagged.tiff");
    QVERIFY(writeLzwTiff(tagged, flatPicture(QColor(30, 120, 150))));
    QStringList lines{QStringLiteral("-XMP-dc:Title=Tagged")};
    for (int keyword = 0; keyword < taggedKeywords; ++keyword)
        lines << QStringLiteral("-XMP-dc:Subject=keyword %1 of a list longer than a JPEG's metadata holds, as archives keep")
                     .arg(keyword, 4, 10, QLatin1Char('0'));
    QVERIFY(runExiftoolWith(m_home + QStringLiteral("/tagged.args"), lines, tagged));
}

void MetadataJourney::makeLatinSources()
{
    // Latin-1 texts under a declaration of UTF-8, as a tool that declares without converting leaves them.
    const QString declared = m_home + QStringLiteral("/declared.jpg");
    QVERIFY(flatPicture(QColor(150, 40, 120)).save(declared, "JPEG", 95));
    QVERIFY(ExiftoolReading::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-charset"),
                                  QStringLiteral("iptc=Latin1"), QStringLiteral("-IPTC:Keywords=café"),
                                  QStringLiteral("-IPTC:Keywords=Zürich"),
                                  QStringLiteral("-IPTC:Caption-Abstract=Légende été"), declared}));
    QVERIFY(ExiftoolReading::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                  QStringLiteral("-IPTC:CodedCharacterSet=UTF8"), declared}));
    QFile declaredFile(declared);
    QVERIFY(declaredFile.open(QIODevice::ReadOnly));
    const QByteArray declaredBytes = declaredFile.readAll();
    QVERIFY2(declaredBytes.contains("caf\xe9") && declaredBytes.contains("\x1b%G"),
             "the declared source is not Latin-1 under a declaration of UTF-8");

    // The longest texts IPTC holds, in Latin-1 without a declaration, an IPTC digest beside them, and a
    // credit and a source added in a second pass.
    const QString longTexts = m_home + QStringLiteral("/long-texts.jpg");
    QVERIFY(flatPicture(QColor(60, 60, 160)).save(longTexts, "JPEG", 95));
    QVERIFY(runExiftoolWith(m_home + QStringLiteral("/long-texts.args"),
                            {QStringLiteral("-charset"), QStringLiteral("iptc=Latin1"),
                             QStringLiteral("-IPTC:Keywords=") + longKeyword, QStringLiteral("-IPTC:Keywords=café"),
                             QStringLiteral("-IPTC:Caption-Abstract=") + LongIptcTexts::caption(),
                             QStringLiteral("-IPTC:By-line=Renée"), QStringLiteral("-IPTCDigest=new")},
                            longTexts));
    QVERIFY(runExiftoolWith(m_home + QStringLiteral("/long-texts-2.args"),
                            {QStringLiteral("-charset"), QStringLiteral("iptc=Latin1"),
                             QStringLiteral("-IPTC:Credit=Agence Côté"), QStringLiteral("-IPTC:Source=Château")},
                            longTexts));
    QFile longFile(longTexts);
    QVERIFY(longFile.open(QIODevice::ReadOnly));
    const QByteArray longBytes = longFile.readAll();
    QVERIFY2(longBytes.contains(QByteArray(64, '\xe9')) && !longBytes.contains("\x1b%G"),
             "the long texts are not undeclared Latin-1");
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
        QCOMPARE(files.size(), itemCount);
        for (const QString &file : files) {
            checkFile(output, folder + QLatin1Char('/') + file);
            if (QTest::currentTestFailed())
                return;
        }
    }
    QVERIFY(m_program->click(QStringLiteral("edit-page__back-to-home")));
    QVERIFY(m_program->answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(m_program->currentPage(), 0);
    exportOpaqueCanvas();
    if (QTest::currentTestFailed())
        return;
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
    QVERIFY(program.answerFileDialog(QStringLiteral("\"%1/scan.tiff\" \"%1/caption.jpg\" \"%1/layered.tiff\" "
                                                   "\"%1/tagged.tiff\" \"%1/declared.jpg\" \"%1/long-texts.jpg\"")
                                         .arg(m_home)));
    QVERIFY(!program
                 .findPath(ProgramSession::contentPanelPath +
                               QStringLiteral("::contents::ContentImageList::ContentImageItem-%1").arg(itemCount - 1),
                           journeyStepTimeoutMs)
                 .isEmpty());
    const QStringList layers = program.viewTexts(program.find(QStringLiteral("edit-page__layer-list")));
    QCOMPARE(layers.size(), 1);
    m_layer = layers.first();
    QVERIFY(program.waitForRenderIdle());
}

void MetadataJourney::exportOpaqueCanvas()
{
    ProgramSession &program = *m_program;
    const QString folder = m_home + QStringLiteral("/opaque");
    QVERIFY(QDir().mkpath(folder));
    const QString picture = folder + QStringLiteral("/photo.png");
    QVERIFY(flatPicture(QColor(87, 110, 22)).save(picture));
    const QString saved = folder + QStringLiteral("/opaque.brelvo");
    {
        Project::Project project(sourceSize);
        project.setBackground(Qt::white);
        project.addLayer(new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture), &project), 0);
        auto *png = new Project::Export::FormatPNG;
        png->setIncludeTransparency(true);
        journeyUseOneBatchOutput(project, png, folder, QStringLiteral("{sequence}"));
        QVERIFY(project.save(saved, QVariantMap()));
    }
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());

    const QString single = folder + QStringLiteral("/single.png");
    QVERIFY(program.chooseExportSettings(QStringLiteral("PNG"), QString(), true));
    QVERIFY(program.startExport(single));
    BRELVO_TRY_VERIFY(QFile::exists(single));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.clickTabToggle());
    QVERIFY(program.startBatch());
    QVERIFY(program.closeBatchSummary());
    const QStringList batch = QDir(folder + QStringLiteral("/batch")).entryList(QDir::Files);
    QCOMPARE(batch.size(), 1);

    for (const QString &path : {single, folder + QStringLiteral("/batch/") + batch.first()}) {
        QCOMPARE(ExiftoolReading::tags(path).value(QStringLiteral("PNG:ColorType")).toInt(), 6);
        const QImage written(path);
        QCOMPARE(written.format(), QImage::Format_ARGB32);
        QCOMPARE(written.size(), sourceSize);
        int fewest = 255;
        for (int y = 0; y < written.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(written.constScanLine(y));
            for (int x = 0; x < written.width(); ++x)
                fewest = qMin(fewest, qAlpha(line[x]));
        }
        QCOMPARE(fewest, 255);
        QCOMPARE(ReaderWarnings::exiftool(path), QStringList());
    }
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
    const int files = itemCount * outputs().size();
    QVERIFY2(summary.contains(QStringLiteral("%1 of %1 items successfully exported to").arg(files)),
             qPrintable(summary.join(QLatin1Char('|'))));
    // The one JPEG whose copied keywords its XMP cannot hold is written without them, and the summary
    // says so; nothing else is missing from any file.
    const QStringList notes =
        program
            .objectProperties(
                program.findPath(QStringLiteral("MainWindow::BatchCompletedDialog::contents::textarea_errors")))
            .value(QStringLiteral("plainText"))
            .toString()
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(notes.size() == 1, qPrintable(notes.join(QLatin1Char('|'))));
    QVERIFY2(QRegularExpression(QStringLiteral("/jpeg/[^/]*%1\\.jpg.*dc:subject").arg(Tagged, 2, 10, QLatin1Char('0')))
                 .match(notes.first())
                 .hasMatch(),
             qPrintable(notes.first()));
    QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
}

void MetadataJourney::checkFile(const Output &output, const QString &path)
{
    const int item = itemOf(path);
    QVERIFY2(item >= Camera && item < itemCount, qPrintable(path));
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
    QCOMPARE(tag("XMP-photoshop:ICCProfileName").toString(), output.embedded);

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

    // Copied IPTC text in the character set the file declares, whatever the source declared, and no text
    // that a reader could not read.
    if (item == OldCaption || item == DeclaredUtf8) {
        QCOMPARE(ExiftoolReading::texts(tag("IPTC:Keywords")), (QStringList{QStringLiteral("café"), QStringLiteral("Zürich")}));
        QCOMPARE(tag("IPTC:Caption-Abstract").toString(), QStringLiteral("Légende été"));
    }
    // In UTF-8, declared so; what IPTC's lengths cut is whole in XMP.
    if (item == LongTexts) {
        QCOMPARE(tag("IPTC:CodedCharacterSet").toString(), QStringLiteral("\x1b%G"));
        QCOMPARE(ExiftoolReading::texts(tag("IPTC:Keywords")),
                 (QStringList{LongIptcTexts::utf8Start(longKeyword, 64), QStringLiteral("café")}));
        QCOMPARE(tag("IPTC:Caption-Abstract").toString(), LongIptcTexts::utf8Start(LongIptcTexts::caption(), 2000));
        QCOMPARE(ExiftoolReading::texts(tag("XMP-dc:Subject")), (QStringList{longKeyword, QStringLiteral("café")}));
        QCOMPARE(tag("XMP-dc:Description").toString(), LongIptcTexts::caption());
        QCOMPARE(tag("IPTC:Source").toString(), QStringLiteral("Château"));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(!file.readAll().contains("\xef\xbf\xbd"), qPrintable(say(QStringLiteral("a text no reader could read"))));

    // What the layered TIFF tells of what it shows, and of its own file none of: its ids, develop
    // settings, layers, thumbnail, colour mode, history and holders.
    if (item == Layered) {
        QCOMPARE(tag("XMP-dc:Title").toString(), QStringLiteral("Harbour at dawn"));
        QCOMPARE(tag("XMP-dc:Description").toString(), QStringLiteral("Boats in the harbour"));
        QCOMPARE(tag("XMP-photoshop:City").toString(), QStringLiteral("Porto"));
        QCOMPARE(ExiftoolReading::texts(tag("IPTC:Keywords")), QStringList{QStringLiteral("harbour")});
        QCOMPARE(tag("IFD0:Make").toString(), QStringLiteral("Camera Maker"));
        QCOMPARE(tag("ExifIFD:FNumber").toDouble(), 8.0);
        QVERIFY2(qAbs(tag("GPS:GPSLatitude").toDouble() - 41.14) < 1e-9, qPrintable(say(QStringLiteral("latitude"))));
        QCOMPARE(tag("XMP-xmpMM:DerivedFromDocumentID").toString(), layeredDocument);
        QCOMPARE(tag("XMP-xmpMM:DerivedFromInstanceID").toString(), layeredInstance);
        QVERIFY2(tag("ExifIFD:ImageUniqueID").toString() != layeredImageId, qPrintable(say(QStringLiteral("the source's image id"))));
        QCOMPARE(tag("XMP-xmpRights:UsageTerms").toString(), QStringLiteral("Editorial use only"));
    }
    // The typed creator and copyright name no one else to contact or to license the picture from.
    for (const QString &person : sourcesPeople())
        QVERIFY2(!tags.contains(person), qPrintable(say(person)));
    // Windows' texts where Windows reads them, and in a TIFF, whose readers do not know those tags, in
    // XMP alone.
    if (item == Camera) {
        const bool tiff = output.extension == QLatin1String("tiff");
        QCOMPARE(tag(tiff ? "XMP-dc:Title" : "IFD0:XPTitle").toString(), QStringLiteral("Field at noon"));
        QCOMPARE(ExiftoolReading::texts(tag(tiff ? "XMP-dc:Subject" : "IFD0:XPKeywords")),
                 tiff ? (QStringList{QStringLiteral("field"), QStringLiteral("noon")})
                      : QStringList{QStringLiteral("field;noon")});
    }
    static const QRegularExpression sourceFile(QStringLiteral(
        "^XMP-(crs|crss|xmpGImg):|^XMP-xmp:Thumbnail|^XMP-photoshop:(ColorMode|DocumentAncestors)$|^IFD0:ImageSourceData$"));
    for (auto it = tags.begin(); it != tags.end(); ++it)
        QVERIFY2(!sourceFile.match(it.key()).hasMatch(), qPrintable(say(QStringLiteral("the source's ") + it.key())));
    for (const char *holder : {"XMP-xmpRights:Owner", "XMP-plus:CopyrightOwnerName"}) {
        const QStringList holders = ExiftoolReading::texts(tag(holder));
        QVERIFY2(holders.isEmpty() || holders == QStringList{copyright},
                 qPrintable(say(QLatin1String(holder) + QLatin1Char(' ') + holders.join(QLatin1Char('|')))));
    }

    // The file's own facts, the same in each container: its time, told with this machine's offset from
    // UTC, this program as the tool, and ids no other file has.
    const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const QString offsetText = QStringLiteral("%1%2:%3")
                                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                   .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                                   .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    QCOMPARE(tag("ExifIFD:OffsetTime").toString(), offsetText);
    const QString modified = tag("IFD0:ModifyDate").toString() + offsetText;
    QCOMPARE(tag("XMP-xmp:ModifyDate").toString(), modified);
    QCOMPARE(tag("XMP-xmp:MetadataDate").toString(), modified);
    QCOMPARE(tag("IFD0:Software").toString(), QStringLiteral("Brelvo Pro"));
    QCOMPARE(tag("XMP-xmp:CreatorTool").toString(), QStringLiteral("Brelvo Pro"));
    for (const char *idTag : {"XMP-xmpMM:DocumentID", "XMP-xmpMM:InstanceID"}) {
        const QString id = tag(idTag).toString();
        QVERIFY2(!id.isEmpty() && !m_ids.contains(id), qPrintable(say(QLatin1String(idTag) + QLatin1Char(' ') + id)));
        m_ids.insert(id);
    }

    // The keywords a JPEG's XMP cannot hold are left out of the JPEG alone.
    if (item == Tagged) {
        QCOMPARE(tag("XMP-dc:Title").toString(), QStringLiteral("Tagged"));
        QCOMPARE(ExiftoolReading::texts(tag("XMP-dc:Subject")).size(),
                 output.extension == QLatin1String("jpg") ? 0 : taggedKeywords);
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
