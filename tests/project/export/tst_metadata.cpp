#include "app/Log.h"
#include "project/export/Format.h"
#include "project/export/MetadataImport.h"
#include "project/export/MetadataWriter.h"
#include "tests/support/ExiftoolReading.h"
#include "tests/support/LongIptcTexts.h"
#include "tests/support/ReaderWarnings.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSet>
#include <QtTest/QTest>

#include <FreeImage.h>

#include <exiv2/exiv2.hpp>

#include <set>
#include <string>
#include <vector>

using namespace Project::Export;

namespace {

std::set<std::string> keysOf(const MetadataWriter &record)
{
    std::set<std::string> keys;
    for (const Exiv2::Exifdatum &datum : record.exifData())
        keys.insert(datum.key());
    for (const Exiv2::Iptcdatum &datum : record.iptcData())
        keys.insert(datum.key());
    for (const Exiv2::Xmpdatum &datum : record.xmpData())
        keys.insert(datum.key());
    return keys;
}

// The keys of a record or of a source's metadata that are the key or a member of it ("Xmp.dc.subject",
// "Xmp.xmpMM.History[1]/stEvt:action").
template <typename Containers>
std::set<std::string> keysWith(const Containers &containers, const QString &key)
{
    const std::string name = key.toStdString();
    std::set<std::string> keys;
    const auto take = [&](const std::string &other) {
        if (other == name || (other.size() > name.size() && other.compare(0, name.size(), name) == 0
                              && (other[name.size()] == '[' || other[name.size()] == '/')))
            keys.insert(other);
    };
    for (const Exiv2::Exifdatum &datum : containers->exifData())
        take(datum.key());
    for (const Exiv2::Iptcdatum &datum : containers->iptcData())
        take(datum.key());
    for (const Exiv2::Xmpdatum &datum : containers->xmpData())
        take(datum.key());
    return keys;
}

std::set<std::string> keysWith(const MetadataWriter &record, const QString &key)
{
    return keysWith(&record, key);
}

// A tag of the layered source, as exiftool writes it ("%1" is the test's folder), the key the metadata
// library reads it as, and whether an export copies it.
struct SourceTag
{
    const char *assignment;
    const char *key;
    bool copied;
};

const std::vector<SourceTag> &sourceTags()
{
    static const std::vector<SourceTag> tags{
        // What the picture shows, where and when it was taken, with what, and who holds it.
        {"-XMP-dc:Title=Harbour at dawn", "Xmp.dc.title", true},
        {"-XMP-dc:Subject=harbour", "Xmp.dc.subject", true},
        {"-XMP-photoshop:City=Porto", "Xmp.photoshop.City", true},
        {"-XMP-photoshop:Credit=Agency", "Xmp.photoshop.Credit", true},
        {"-XMP-iptcCore:Location=Ribeira", "Xmp.iptc.Location", true},
        {"-XMP-iptcExt:PersonInImage=Ann Lee", "Xmp.iptcExt.PersonInImage", true},
        {"-XMP-xmpRights:UsageTerms=Editorial use only", "Xmp.xmpRights.UsageTerms", true},
        {"-XMP-xmpRights:Owner=Source Holder", "Xmp.xmpRights.Owner", true},
        {"-XMP-plus:CopyrightOwnerName=Source Holder", "Xmp.plus.CopyrightOwner", true},
        {"-XMP-plus:ImageCreatorName=Source Creator", "Xmp.plus.ImageCreator", true},
        {"-XMP-exif:FNumber=8", "Xmp.exif.FNumber", true},
        {"-XMP-aux:Lens=50 mm", "Xmp.aux.Lens", true},
        {"-XMP-xmp:CreateDate=2020:01:01 10:00:00+09:00", "Xmp.xmp.CreateDate", true},
        {"-IPTC:Keywords=harbour", "Iptc.Application2.Keywords", true},
        {"-IPTC:Headline=Harbour", "Iptc.Application2.Headline", true},
        {"-IFD0:Make=Camera Maker", "Exif.Image.Make", true},
        {"-ExifIFD:FNumber=8", "Exif.Photo.FNumber", true},
        {"-ExifIFD:DateTimeOriginal=2020:01:01 10:00:00", "Exif.Photo.DateTimeOriginal", true},
        {"-ExifIFD:OffsetTimeOriginal=+09:00", "Exif.Photo.OffsetTimeOriginal", true},
        {"-GPS:GPSLatitude=41.14", "Exif.GPSInfo.GPSLatitude", true},
        // What the source's file is: its ids, history, develop settings, thumbnail, layers, colour mode,
        // the documents placed in it, its size and format, and when and with what it was last saved.
        {"-XMP-xmpMM:DocumentID=xmp.did:layered-document", "Xmp.xmpMM.DocumentID", false},
        {"-XMP-xmpMM:InstanceID=xmp.iid:layered-instance", "Xmp.xmpMM.InstanceID", false},
        {"-XMP-xmpMM:HistoryAction=saved", "Xmp.xmpMM.History", false},
        {"-ExifIFD:ImageUniqueID=0123456789abcdef0123456789abcdef", "Exif.Photo.ImageUniqueID", false},
        {"-XMP-crs:Exposure2012=+1.50", "Xmp.crs.Exposure2012", false},
        {"-XMP-crs:HasCrop=True", "Xmp.crs.HasCrop", false},
        {"-XMP-xmp:ThumbnailImage<=%1/thumbnail.jpg", "Xmp.xmp.Thumbnails", false},
        {"-IFD0:ImageSourceData<=%1/layers.bin", "Exif.Image.0x935c", false},
        {"-XMP-photoshop:ColorMode#=4", "Xmp.photoshop.ColorMode", false},
        {"-XMP-photoshop:DocumentAncestors=xmp.did:placed-document", "Xmp.photoshop.DocumentAncestors", false},
        {"-XMP-tiff:ImageWidth=48", "Xmp.tiff.ImageWidth", false},
        {"-XMP-exif:ExifImageWidth=48", "Xmp.exif.PixelXDimension", false},
        {"-XMP-iptcExt:MaxAvailWidth=48", "Xmp.iptcExt.MaxAvailWidth", false},
        {"-XMP-dc:Format=image/tiff", "Xmp.dc.format", false},
        {"-ExifIFD:OffsetTime=+09:00", "Exif.Photo.OffsetTime", false},
        {"-XMP-xmp:ModifyDate=2020:01:02 03:04:05+09:00", "Xmp.xmp.ModifyDate", false},
        {"-XMP-xmp:CreatorTool=Other Editor 9", "Xmp.xmp.CreatorTool", false}};
    return tags;
}

QString exifText(const MetadataWriter &record, const char *key)
{
    const auto it = record.exifData().findKey(Exiv2::ExifKey(key));
    return it == record.exifData().end() ? QString() : QString::fromStdString(it->toString());
}

QString xmpText(const MetadataWriter &record, const char *key)
{
    const auto it = record.xmpData().findKey(Exiv2::XmpKey(key));
    return it == record.xmpData().end() ? QString() : QString::fromStdString(it->toString());
}

bool saveTiff(const QString &path)
{
    FIBITMAP *bitmap = FreeImage_Allocate(48, 32, 24);
    const bool saved = bitmap && FreeImage_Save(FIF_TIFF, bitmap, QFile::encodeName(path).constData(), TIFF_LZW);
    FreeImage_Unload(bitmap);
    return saved;
}

// Writes the record into a picture of the path (its kind from the extension), as the exporter writes it
// into the file it encoded; what had no room is named in leftOut.
bool writeIntoPicture(const MetadataWriter &record, const QString &path, QStringList *leftOut = nullptr)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    if (!(path.endsWith(QLatin1String(".tiff")) ? saveTiff(path) : picture.save(path)))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    return record.writeTo(&bytes, path, leftOut) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// Has the record describe a picture of that size and format (Format::Type) at 300 dpi, as the exporter
// describes the file it encodes.
void describeWrittenPicture(MetadataWriter *record, QSize size, int formatType)
{
    record->setResolution(300.0);
    MetadataWriter::Picture described;
    described.width = size.width();
    described.height = size.height();
    described.formatType = formatType;
    record->describe(described);
}

// A JPEG of that name in the folder, of one colour and without metadata, for a test to give some; empty
// when it cannot be written.
QString plainJpeg(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".jpg");
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    return picture.save(path) ? path : QString();
}

// Runs exiftool on the file with the arguments from a file, as many as a source's history needs.
bool exiftoolWith(const QString &folder, const QStringList &arguments, const QString &path)
{
    QFile file(folder + QStringLiteral("/arguments.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(arguments.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();
    return ExiftoolReading::run(
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-@"), file.fileName(), path});
}

// Adds a block of IPTC that declares UTF-8 and holds nothing else before the IPTC of a JPEG's Photoshop
// segment, as a tool that appends its block beside another's leaves it.
bool addDeclaringBlock(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const int signature = bytes.indexOf(QByteArray("Photoshop 3.0", 14));
    if (signature < 2)
        return false;
    const QByteArray iptc("\x1c\x01\x5a\x00\x03\x1b%G", 8);
    QByteArray block("8BIM\x04\x04\x00\x00", 8);
    block.append(char(0)).append(char(0)).append(char(0)).append(char(iptc.size())).append(iptc);
    bytes.insert(signature + 14, block);
    const int length = (uchar(bytes[signature - 2]) << 8 | uchar(bytes[signature - 1])) + block.size();
    bytes[signature - 2] = char(length >> 8);
    bytes[signature - 1] = char(length & 0xff);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A property of the file as ImageMagick reads it ("IPTC:2:25", the keywords joined by ";"), its bytes
// taken as UTF-8.
QString imageMagickProperty(const QString &path, const QString &property)
{
    QProcess process;
    process.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[%1]").arg(property), path});
    process.waitForFinished(TestLimits::waitMs());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Copied XMP texts of a source, 2000 bytes each, as an archive that fills a JPEG's XMP with them keeps:
// exiftool's assignment and name of each tag, and its text.
QList<QPair<QString, QString>> xmpTextsFillingAJpeg()
{
    const char *const names[] = {
        "XMP-photoshop:Headline", "XMP-photoshop:Instructions", "XMP-photoshop:Credit", "XMP-photoshop:Source",
        "XMP-photoshop:City", "XMP-photoshop:State", "XMP-photoshop:Country", "XMP-photoshop:TransmissionReference",
        "XMP-photoshop:AuthorsPosition", "XMP-photoshop:CaptionWriter", "XMP-iptcCore:Location",
        "XMP-iptcCore:IntellectualGenre", "XMP-iptcCore:CountryCode", "XMP-iptcCore:AltTextAccessibility",
        "XMP-iptcCore:ExtDescrAccessibility", "XMP-xmpRights:UsageTerms", "XMP-xmpRights:WebStatement",
        "XMP-xmpRights:Certificate", "XMP-dc:Title", "XMP-dc:Rights", "XMP-dc:Source", "XMP-dc:Coverage",
        "XMP-iptcExt:Event", "XMP-iptcExt:AdditionalModelInformation", "XMP-plus:LicensorNotes",
        "XMP-plus:OtherConditions", "XMP-plus:OtherConstraints", "XMP-plus:OtherImageInfo",
        "XMP-plus:OtherLicenseInfo", "XMP-plus:TermsAndConditionsText"};
    QList<QPair<QString, QString>> texts;
    for (const char *name : names) {
        QString text = QString::fromLatin1(name) + QStringLiteral(": ");
        while (text.size() < 2000)
            text += QStringLiteral("kept whole by the archive; ");
        texts.append({QString::fromLatin1(name), text.left(2000)});
    }
    return texts;
}

} // namespace

class MetadataTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newRecordIsStamped();
    void sourceMetadataNormalised();
    void unreadableSource();
    void writtenIntoEncodedFile();
    void copiedIptcTextIsWhatTheFileDeclares_data();
    void copiedIptcTextIsWhatTheFileDeclares();
    void copiesTheSubjectNotTheSourceFile_data();
    void copiesTheSubjectNotTheSourceFile();
    void statesTheFilesOwnFacts();
    void jpegLeavesOutWhatItHasNoRoomFor_data();
    void jpegLeavesOutWhatItHasNoRoomFor();
    void iptcTextItsTwinLacksStaysWhole_data();
    void iptcTextItsTwinLacksStaysWhole();
    void typedCreditsReplaceTheSourcesPeople_data();
    void typedCreditsReplaceTheSourcesPeople();
    void lensNamedOnlyByTheMakerNote_data();
    void lensNamedOnlyByTheMakerNote();
    void windowsTagsStayWhereReadersTakeThem_data();
    void windowsTagsStayWhereReadersTakeThem();
    void importValues();

private:
    // A camera-like JPEG: turned by its orientation tag, with a thumbnail and its own dimensions.
    QString makeSource();
    // A TIFF as an editor saves it, with what it tells of its subject and of its own file; made once.
    QString layeredSource();
    QString m_folder;
    QString m_layered;
};

void MetadataTest::initTestCase()
{
    m_folder = TestSupport::testRoot();
    QVERIFY(QDir().mkpath(m_folder));
}

QString MetadataTest::makeSource()
{
    const QString path = m_folder + QStringLiteral("/camera.jpg");
    const QString thumbnail = m_folder + QStringLiteral("/thumb.jpg");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!picture.save(path) || !picture.scaled(16, 12).save(thumbnail))
        return QString();
    if (!ExiftoolReading::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"),
                     QStringLiteral("-ExifImageWidth=4000"), QStringLiteral("-ExifImageHeight=3000"),
                     QStringLiteral("-IFD0:DateTimeOriginal=2001:02:03 04:05:06"), QStringLiteral("-IFD0:Software=Camera 1.0"),
                     QStringLiteral("-ExposureTime=0.004"), QStringLiteral("-IPTC:Writer-Editor=Ann Lee"),
                     QStringLiteral("-XMP-tiff:Orientation#=6"), QStringLiteral("-ThumbnailImage<=") + thumbnail, path}))
        return QString();
    return path;
}

void MetadataTest::newRecordIsStamped()
{
    const MetadataWriter record;
    const std::set<std::string> expected{"Exif.Photo.DateTimeOriginal", "Exif.Image.Software", "Exif.Image.DateTime",
                                         "Iptc.Application2.Program", "Iptc.Application2.ProgramVersion"};
    QCOMPARE(keysOf(record), expected);
    QCOMPARE(exifText(record, "Exif.Image.Software"), QCoreApplication::applicationName());
    QVERIFY(QRegExp(QStringLiteral("\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d")).exactMatch(exifText(record, "Exif.Image.DateTime")));
    // Both stamped within the same second unless the clock ticked in between.
    const QString original = exifText(record, "Exif.Photo.DateTimeOriginal");
    const QString stamped = exifText(record, "Exif.Image.DateTime");
    QVERIFY(original == stamped || original < stamped);
}

void MetadataTest::sourceMetadataNormalised()
{
    const QString source = makeSource();
    QVERIFY2(!source.isEmpty(), "exiftool could not prepare the source image");
    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    // The source keeps its date in its first directory, where readers of Exif do not look for it.
    QCOMPARE(exifText(record, "Exif.Photo.DateTimeOriginal"), QStringLiteral("2001:02:03 04:05:06"));
    QVERIFY(exifText(record, "Exif.Image.DateTimeOriginal").isEmpty());
    QCOMPARE(exifText(record, "Exif.Image.Software"), QCoreApplication::applicationName());
    QCOMPARE(exifText(record, "Exif.Image.Orientation"), QStringLiteral("1"));
    QVERIFY(exifText(record, "Exif.Photo.PixelXDimension").isEmpty());
    for (const Exiv2::Exifdatum &datum : record.exifData())
        QVERIFY2(datum.groupName() != "Thumbnail", datum.key().c_str());
    const auto xmpOrientation = record.xmpData().findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    QVERIFY(xmpOrientation != record.xmpData().end());
    QCOMPARE(QString::fromStdString(xmpOrientation->toString()), QStringLiteral("1"));
}

void MetadataTest::unreadableSource()
{
    const QString text = m_folder + QStringLiteral("/notes.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an image at all");
    file.close();
    MetadataWriter record;
    const std::set<std::string> before = keysOf(record);
    QVERIFY(!record.readFrom(text));
    QVERIFY(!record.readFrom(m_folder + QStringLiteral("/missing.jpg")));
    QCOMPARE(keysOf(record), before);
}

void MetadataTest::writtenIntoEncodedFile()
{
    const QString source = makeSource();
    QVERIFY(!source.isEmpty());
    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    record.setIptc(QStringLiteral("Iptc.Application2.Copyright"), QStringLiteral("Studio North"));
    const QString path = m_folder + QStringLiteral("/export.png");
    QVERIFY(writeIntoPicture(record, path));

    const QJsonObject tags = ExiftoolReading::tags(path);
    QCOMPARE(tags.value(QStringLiteral("IFD0:Orientation")).toInt(), 1);
    QCOMPARE(tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")).toString(), QStringLiteral("2001:02:03 04:05:06"));
    QVERIFY(!tags.contains(QStringLiteral("IFD0:DateTimeOriginal")));
    QCOMPARE(tags.value(QStringLiteral("IPTC:CopyrightNotice")).toString(), QStringLiteral("Studio North"));
    QCOMPARE(tags.value(QStringLiteral("IPTC:Writer-Editor")).toString(), QStringLiteral("Ann Lee"));
    QVERIFY(!tags.contains(QStringLiteral("IFD1:ThumbnailImage")));
    QVERIFY(!tags.contains(QStringLiteral("ExifIFD:ExifImageWidth")));
    QCOMPARE(QImage(path).size(), QSize(40, 30));

    // Bytes that are no image stay as they were.
    QByteArray garbage("garbage bytes");
    QVERIFY(!record.writeTo(&garbage, QStringLiteral("garbage")));
    QCOMPARE(garbage, QByteArray("garbage bytes"));
}

void MetadataTest::copiedIptcTextIsWhatTheFileDeclares_data()
{
    // How the source's tool wrote its IPTC (a second pass after it, a block that declares UTF-8 beside
    // it), the texts it holds, the creator typed (none when empty), and the keywords and caption as the
    // written IPTC holds them.
    QTest::addColumn<QStringList>("writing");
    QTest::addColumn<QStringList>("secondPass");
    QTest::addColumn<bool>("declaringBlockBeside");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QStringList>("iptcKeywords");
    QTest::addColumn<QString>("iptcCaption");
    // A text IPTC holds with no XMP twin: whole, however long, the one place that keeps it.
    QTest::addColumn<QString>("place");
    const QStringList latin1{QStringLiteral("-charset"), QStringLiteral("iptc=Latin1")};
    const QStringList declareUtf8{QStringLiteral("-IPTC:CodedCharacterSet=UTF8")};
    const QStringList latin{QStringLiteral("café"), QStringLiteral("Zürich")};
    const QString caption = QStringLiteral("Légende été");
    QTest::newRow("Latin-1, undeclared") << latin1 << QStringList() << false << latin << caption << QString() << latin
                                         << caption << QStringLiteral("Zürich");
    QTest::newRow("Latin-1, declared") << latin1 + QStringList{QStringLiteral("-IPTC:CodedCharacterSet=ESC . A")}
                                       << QStringList() << false << latin << caption << QString() << latin << caption
                                       << QStringLiteral("Zürich");
    // The tool writes Latin-2 as Windows' code page, which agrees with ISO 8859-2 in these letters.
    const QStringList latin2{QStringLiteral("-charset"), QStringLiteral("iptc=Latin2"),
                             QStringLiteral("-IPTC:CodedCharacterSet=ESC - B")};
    const QStringList polish{QStringLiteral("Żółw"), QStringLiteral("Dvořák")};
    QTest::newRow("Latin-2, declared") << latin2 << QStringList() << false << polish << caption << QString() << polish
                                       << caption << QStringLiteral("Zürich");
    QTest::newRow("UTF-8, declared") << declareUtf8 << QStringList() << false << latin << caption << QString() << latin
                                     << caption << QStringLiteral("Zürich");
    QTest::newRow("UTF-8, undeclared") << QStringList{QStringLiteral("-charset"), QStringLiteral("iptc=UTF8")}
                                       << QStringList() << false << latin << caption << QString() << latin << caption
                                       << QStringLiteral("Zürich");
    // A declaration added later over texts left as they were.
    QTest::newRow("Latin-1 under a declaration of UTF-8")
        << latin1 << declareUtf8 << false << latin << caption << QString() << latin << caption
        << QStringLiteral("Zürich");
    // The reader merges the blocks: the declaration of one is not the other's.
    QTest::newRow("Latin-1 beside a block declaring UTF-8")
        << latin1 << QStringList() << true << latin << caption << QString() << latin << caption
        << QStringLiteral("Zürich");
    // The longest texts Latin-1 holds, too long for their datasets in UTF-8: IPTC holds them cut at
    // the last whole letter that fits, their XMP twins whole.
    const QStringList longest{QString(64, QChar(0xe9)), QStringLiteral("café")};
    const QStringList longestCut{QString(32, QChar(0xe9)), QStringLiteral("café")};
    const QString captionCut = LongIptcTexts::utf8Start(LongIptcTexts::caption(), 2000);
    const QString longestPlace(64, QChar(0xe9));
    QTest::newRow("Latin-1, the longest texts") << latin1 << QStringList() << false << longest
                                                << LongIptcTexts::caption() << QString() << longestCut << captionCut
                                                << longestPlace;
    QTest::newRow("Latin-1 under a declaration of UTF-8, the longest texts, a creator beyond Latin-1")
        << latin1 << declareUtf8 << false << longest << LongIptcTexts::caption() << QStringLiteral("Zoë Łukasz 山田")
        << longestCut << captionCut << longestPlace;
    QTest::newRow("Latin-2, the longest keyword")
        << latin2 << QStringList() << false << QStringList{QString(64, QChar(0x17b))} << caption << QString()
        << QStringList{QString(32, QChar(0x17b))} << caption << longestPlace;
}

// Texts copied from a source are in UTF-8, declared so, beside a copyright typed with a sign beyond
// ASCII, as a reader that follows the declaration reads them and as one that takes UTF-8 for granted
// does; each IPTC text within the length its dataset allows, and every text whole in IPTC or in its XMP
// twin.
void MetadataTest::copiedIptcTextIsWhatTheFileDeclares()
{
    QFETCH(QStringList, writing);
    QFETCH(QStringList, secondPass);
    QFETCH(bool, declaringBlockBeside);
    QFETCH(QStringList, keywords);
    QFETCH(QString, caption);
    QFETCH(QString, creator);
    QFETCH(QStringList, iptcKeywords);
    QFETCH(QString, iptcCaption);
    QFETCH(QString, place);
    const QString source = plainJpeg(m_folder, QStringLiteral("captioned"));
    QVERIFY(!source.isEmpty());
    QStringList arguments = writing;
    for (const QString &keyword : keywords)
        arguments << QStringLiteral("-IPTC:Keywords=") + keyword;
    arguments << QStringLiteral("-IPTC:By-line=Renée") << QStringLiteral("-IPTC:Caption-Abstract=") + caption
              << QStringLiteral("-IPTC:ContentLocationName=") + place;
    // The same caption in Exif, which declares no character set, as such tools write it there.
    arguments << QStringLiteral("-charset") << QStringLiteral("exif=Latin1")
              << QStringLiteral("-IFD0:ImageDescription=") + caption;
    QVERIFY(exiftoolWith(m_folder, arguments, source));
    if (!secondPass.isEmpty())
        QVERIFY(exiftoolWith(m_folder, secondPass, source));
    if (declaringBlockBeside)
        QVERIFY(addDeclaringBlock(source));
    // As the metadata panel shows the source's texts.
    QCOMPARE(Project::Import::iptcValue(Project::Import::readMetadata(source), QStringLiteral("Iptc.Application2.Byline"),
                                        QVariant()),
             QVariant(QStringLiteral("Renée")));

    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    record.setIptc(QStringLiteral("Iptc.Application2.Copyright"), QStringLiteral("© Studio North"));
    if (!creator.isEmpty())
        record.setCreator(creator);
    const QString path = m_folder + QStringLiteral("/captioned.png");
    QVERIFY(writeIntoPicture(record, path));

    const QJsonObject tags = ExiftoolReading::tags(path, {});
    QCOMPARE(tags.value(QStringLiteral("IPTC:CodedCharacterSet")).toString(), QStringLiteral("UTF8"));
    QCOMPARE(ExiftoolReading::texts(tags.value(QStringLiteral("IPTC:Keywords"))), iptcKeywords);
    QCOMPARE(tags.value(QStringLiteral("IPTC:Caption-Abstract")).toString(), iptcCaption);
    QCOMPARE(tags.value(QStringLiteral("IPTC:By-line")).toString(),
             creator.isEmpty() ? QStringLiteral("Renée") : creator);
    QCOMPARE(tags.value(QStringLiteral("IFD0:ImageDescription")).toString(), caption);
    QCOMPARE(tags.value(QStringLiteral("IPTC:CopyrightNotice")).toString(), QStringLiteral("© Studio North"));
    // Readers that take XMP before IPTC, where there is XMP, see the whole texts.
    const QStringList xmpKeywords = ExiftoolReading::texts(tags.value(QStringLiteral("XMP-dc:Subject")));
    const QString xmpCaption = tags.value(QStringLiteral("XMP-dc:Description")).toString();
    QCOMPARE(xmpKeywords.isEmpty() ? iptcKeywords : xmpKeywords, keywords);
    QCOMPARE(xmpCaption.isEmpty() ? iptcCaption : xmpCaption, caption);
    QCOMPARE(tags.value(QStringLiteral("IPTC:ContentLocationName")).toString(), place);
    // exiftool notes the one text longer than its dataset, and reads it whole.
    const int placeBytes = place.toUtf8().size();
    const QStringList noted{
        QStringLiteral("[minor] IPTC ContentLocationName too long (%1 bytes; should be 64 max)").arg(placeBytes)};
    QCOMPARE(ReaderWarnings::exiftool(path), placeBytes > 64 ? noted : QStringList());
    // A reader that takes IPTC as UTF-8 without reading its declaration.
    QCOMPARE(imageMagickProperty(path, QStringLiteral("IPTC:2:25")), iptcKeywords.join(QLatin1Char(';')));
}

QString MetadataTest::layeredSource()
{
    if (!m_layered.isEmpty())
        return m_layered;
    const QString path = m_folder + QStringLiteral("/layered.tiff");
    const bool saved = saveTiff(path);
    QImage thumbnail(16, 12, QImage::Format_RGB32);
    thumbnail.fill(Qt::darkGreen);
    QFile layers(m_folder + QStringLiteral("/layers.bin"));
    if (!saved || !thumbnail.save(m_folder + QStringLiteral("/thumbnail.jpg")) || !layers.open(QIODevice::WriteOnly))
        return QString();
    layers.write(QByteArray("Adobe Photoshop Document Data Block") + QByteArray(4000, '\x5a'));
    layers.close();
    QStringList arguments;
    for (const SourceTag &tag : sourceTags())
        arguments << QString::fromUtf8(tag.assignment).replace(QStringLiteral("%1"), m_folder);
    if (!exiftoolWith(m_folder, arguments, path))
        return QString();
    m_layered = path;
    return path;
}

void MetadataTest::copiesTheSubjectNotTheSourceFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("copied");
    for (const SourceTag &tag : sourceTags())
        QTest::newRow(tag.key) << QString::fromLatin1(tag.key) << tag.copied;
}

// What a source tells of what it shows, where and when it was taken and who holds it is copied; what
// it tells of its own file is not, nor what the file written states of itself.
void MetadataTest::copiesTheSubjectNotTheSourceFile()
{
    QFETCH(QString, key);
    QFETCH(bool, copied);
    const QString source = layeredSource();
    QVERIFY2(!source.isEmpty(), "exiftool could not prepare the source image");
    QVERIFY2(!keysWith(Project::Import::readMetadata(source), key).empty(), "the source lacks it");
    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    QCOMPARE(!keysWith(record, key).empty(), copied);
}

// The record states the file's own facts in each container: the time it is written with this machine's
// offset from UTC, this program, its own ids with the source's as what it derives from; and the typed
// credits stand in every place that names a creator or a holder.
void MetadataTest::statesTheFilesOwnFacts()
{
    const QString source = layeredSource();
    QVERIFY(!source.isEmpty());
    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    record.setCreator(QStringLiteral("Zoë Lima"));
    record.setCopyright(QStringLiteral("© Studio North"));
    MetadataWriter other = record;
    MetadataWriter::Picture picture;
    picture.width = 40;
    picture.height = 30;
    picture.formatType = Format::Jpeg;
    record.describe(picture);
    other.describe(picture);

    const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const QString offsetText = QStringLiteral("%1%2:%3")
                                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                   .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                                   .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    QCOMPARE(exifText(record, "Exif.Photo.OffsetTime"), offsetText);
    const QString written = QDateTime::fromString(exifText(record, "Exif.Image.DateTime"), QStringLiteral("yyyy:MM:dd HH:mm:ss"))
                                .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                            + offsetText;
    QCOMPARE(xmpText(record, "Xmp.xmp.ModifyDate"), written);
    QCOMPARE(xmpText(record, "Xmp.xmp.MetadataDate"), written);
    QCOMPARE(xmpText(record, "Xmp.xmp.CreatorTool"), QCoreApplication::applicationName());
    QCOMPARE(exifText(record, "Exif.Image.Software"), QCoreApplication::applicationName());

    QCOMPARE(xmpText(record, "Xmp.xmpMM.DerivedFrom/stRef:documentID"), QStringLiteral("xmp.did:layered-document"));
    QCOMPARE(xmpText(record, "Xmp.xmpMM.DerivedFrom/stRef:instanceID"), QStringLiteral("xmp.iid:layered-instance"));
    const QStringList ids{xmpText(record, "Xmp.xmpMM.DocumentID"), xmpText(record, "Xmp.xmpMM.InstanceID"),
                          exifText(record, "Exif.Photo.ImageUniqueID"), xmpText(other, "Xmp.xmpMM.DocumentID"),
                          xmpText(other, "Xmp.xmpMM.InstanceID"), exifText(other, "Exif.Photo.ImageUniqueID"),
                          QStringLiteral("xmp.did:layered-document"), QStringLiteral("xmp.iid:layered-instance"),
                          QStringLiteral("0123456789abcdef0123456789abcdef")};
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    QVERIFY(QRegExp(QStringLiteral("[0-9a-f]{32}")).exactMatch(exifText(record, "Exif.Photo.ImageUniqueID")));

    QCOMPARE(xmpText(record, "Xmp.xmpRights.Owner"), QStringLiteral("© Studio North"));
    QCOMPARE(xmpText(record, "Xmp.plus.CopyrightOwner[1]/plus:CopyrightOwnerName"), QStringLiteral("© Studio North"));
    QCOMPARE(xmpText(record, "Xmp.plus.ImageCreator[1]/plus:ImageCreatorName"), QStringLiteral("Zoë Lima"));
    QVERIFY(keysWith(record, QStringLiteral("Xmp.plus.CopyrightOwner[2]")).empty());
}

void MetadataTest::jpegLeavesOutWhatItHasNoRoomFor_data()
{
    // The XMP a source's tool wrote, what a JPEG leaves out of it and the keywords the JPEG keeps.
    QTest::addColumn<QStringList>("writing");
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<int>("jpegKeywords");
    QStringList placed{QStringLiteral("-XMP-dc:Subject=harbour")};
    for (int ancestor = 0; ancestor < 3000; ++ancestor)
        placed << QStringLiteral("-XMP-photoshop:DocumentAncestors=xmp.did:%1-placed-document").arg(ancestor, 8, 10, QLatin1Char('0'));
    // Copied, never kept: nothing is left out for them.
    QTest::newRow("placed documents") << placed << QStringList() << 1;
    QStringList keywords;
    for (int keyword = 0; keyword < 900; ++keyword)
        keywords << QStringLiteral("-XMP-dc:Subject=keyword %1 of a list longer than a JPEG's metadata holds, as archives keep")
                        .arg(keyword, 4, 10, QLatin1Char('0'));
    QTest::newRow("more keywords than a JPEG holds") << keywords << QStringList{QStringLiteral("dc:subject")} << 0;
}

// A source's XMP too large for a JPEG's segment leaves the JPEG its Exif, its IPTC and the typed
// credits, with all of the XMP that has room and the name of what has none; other files hold it all.
void MetadataTest::jpegLeavesOutWhatItHasNoRoomFor()
{
    QFETCH(QStringList, writing);
    QFETCH(QStringList, leftOut);
    QFETCH(int, jpegKeywords);
    // A TIFF, whose XMP is one block however large.
    const QString source = m_folder + QStringLiteral("/archived.tiff");
    QVERIFY(saveTiff(source));
    QVERIFY(exiftoolWith(m_folder, writing + QStringList{QStringLiteral("-XMP-dc:Title=Archived"),
                                                         QStringLiteral("-IPTC:Headline=Archived"),
                                                         QStringLiteral("-ExifIFD:FNumber=8")},
                         source));
    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    record.setCreator(QStringLiteral("Zoë Lima"));
    record.setCopyright(QStringLiteral("© Studio North"));
    describeWrittenPicture(&record, QSize(40, 30), Format::Jpeg);

    const QString jpeg = m_folder + QStringLiteral("/archived-export.jpg");
    QStringList jpegLeftOut;
    QVERIFY(writeIntoPicture(record, jpeg, &jpegLeftOut));
    QCOMPARE(jpegLeftOut, leftOut);
    const QJsonObject tags = ExiftoolReading::tags(jpeg);
    QCOMPARE(tags.value(QStringLiteral("IFD0:Artist")).toString(), QStringLiteral("Zoë Lima"));
    QCOMPARE(tags.value(QStringLiteral("ExifIFD:FNumber")).toDouble(), 8.0);
    QCOMPARE(tags.value(QStringLiteral("IPTC:Headline")).toString(), QStringLiteral("Archived"));
    QCOMPARE(tags.value(QStringLiteral("IPTC:CopyrightNotice")).toString(), QStringLiteral("© Studio North"));
    QCOMPARE(tags.value(QStringLiteral("XMP-dc:Title")).toString(), QStringLiteral("Archived"));
    QCOMPARE(ExiftoolReading::texts(tags.value(QStringLiteral("XMP-dc:Creator"))), QStringList{QStringLiteral("Zoë Lima")});
    QVERIFY(!tags.value(QStringLiteral("XMP-xmpMM:InstanceID")).toString().isEmpty());
    QCOMPARE(ExiftoolReading::texts(tags.value(QStringLiteral("XMP-dc:Subject"))).size(), jpegKeywords);
    QCOMPARE(ReaderWarnings::exiftool(jpeg), QStringList());

    const QString png = m_folder + QStringLiteral("/archived-export.png");
    QStringList pngLeftOut;
    QVERIFY(writeIntoPicture(record, png, &pngLeftOut));
    QCOMPARE(pngLeftOut, QStringList());
    QCOMPARE(ExiftoolReading::texts(ExiftoolReading::tags(png).value(QStringLiteral("XMP-dc:Subject"))).size(),
             writing.filter(QStringLiteral("-XMP-dc:Subject=")).size());
}

void MetadataTest::iptcTextItsTwinLacksStaysWhole_data()
{
    // The file written; the source's IPTC keywords and caption in Latin-1, its own XMP description
    // (none when empty) and how many copied XMP texts it holds beside them; the keywords and caption
    // the written IPTC holds, and what the file names as left out.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("xmpTexts");
    QTest::addColumn<QStringList>("iptcKeywords");
    QTest::addColumn<QString>("iptcCaption");
    QTest::addColumn<QStringList>("leftOut");
    const QString caption = LongIptcTexts::caption();
    const int filling = xmpTextsFillingAJpeg().size();
    // The twin that would hold the whole caption is the largest property a JPEG's XMP has no room for.
    QTest::newRow("a caption, in a JPEG whose XMP has no room for its twin")
        << QStringLiteral("jpg") << QStringList() << caption << QString() << filling << QStringList() << caption
        << QStringList();
    QStringList keywords;
    for (int keyword = 0; keyword < 40; ++keyword)
        keywords << QString(60, QChar(0xe9)) + QStringLiteral("%1").arg(keyword, 4, 10, QLatin1Char('0'));
    const QString shortCaption = QStringLiteral("Légende été");
    QTest::newRow("keywords, in a JPEG whose XMP has no room for their twin")
        << QStringLiteral("jpg") << keywords << shortCaption << QString() << filling << keywords << shortCaption
        << QStringList();
    // The source's twin holds a text of its own, which it keeps.
    QTest::newRow("a caption beside a description of the source's own")
        << QStringLiteral("png") << QStringList() << caption << QStringLiteral("Harbour at dawn") << 0 << QStringList()
        << caption << QStringList();
    // Where the twin holds it whole, IPTC holds as much as its dataset allows.
    QTest::newRow("a caption, in a PNG") << QStringLiteral("png") << QStringList() << caption << QString() << filling
                                         << QStringList() << LongIptcTexts::utf8Start(caption, 2000) << QStringList();
}

// An IPTC text too long for its dataset is cut only where its XMP twin holds it whole: where the XMP
// written lacks it, for want of room in a JPEG or for a text of the source's own, IPTC holds it whole.
// Every text of the source is whole in the file, in IPTC or XMP, as readers of either read it, and
// nothing of it is named as left out.
void MetadataTest::iptcTextItsTwinLacksStaysWhole()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, keywords);
    QFETCH(QString, caption);
    QFETCH(QString, description);
    QFETCH(int, xmpTexts);
    QFETCH(QStringList, iptcKeywords);
    QFETCH(QString, iptcCaption);
    QFETCH(QStringList, leftOut);
    const QString source = m_folder + QStringLiteral("/archived-caption.tiff");
    QVERIFY(saveTiff(source));
    QStringList arguments{QStringLiteral("-charset"), QStringLiteral("iptc=Latin1"),
                          QStringLiteral("-IPTC:Caption-Abstract=") + caption};
    for (const QString &keyword : keywords)
        arguments << QStringLiteral("-IPTC:Keywords=") + keyword;
    if (!description.isEmpty())
        arguments << QStringLiteral("-XMP-dc:Description=") + description;
    const QList<QPair<QString, QString>> texts = xmpTextsFillingAJpeg().mid(0, xmpTexts);
    for (const auto &text : texts)
        arguments << QStringLiteral("-%1=%2").arg(text.first, text.second);
    QVERIFY(exiftoolWith(m_folder, arguments, source));

    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    describeWrittenPicture(&record, QSize(40, 30), extension == QLatin1String("jpg") ? Format::Jpeg : Format::Png);
    const QString path = m_folder + QStringLiteral("/archived-caption.") + extension;
    QStringList written;
    QVERIFY(writeIntoPicture(record, path, &written));

    const QJsonObject tags = ExiftoolReading::tags(path, {});
    QCOMPARE(ExiftoolReading::texts(tags.value(QStringLiteral("IPTC:Keywords"))), iptcKeywords);
    QCOMPARE(tags.value(QStringLiteral("IPTC:Caption-Abstract")).toString(), iptcCaption);
    QCOMPARE(imageMagickProperty(path, QStringLiteral("IPTC:2:25")), iptcKeywords.join(QLatin1Char(';')));
    QCOMPARE(imageMagickProperty(path, QStringLiteral("IPTC:2:120")), iptcCaption);
    const QStringList xmpKeywords = ExiftoolReading::texts(tags.value(QStringLiteral("XMP-dc:Subject")));
    for (const QString &keyword : keywords)
        QVERIFY2(iptcKeywords.contains(keyword) || xmpKeywords.contains(keyword), qPrintable(keyword));
    const QString xmpDescription = tags.value(QStringLiteral("XMP-dc:Description")).toString();
    QVERIFY(iptcCaption == caption || xmpDescription == caption);
    if (!description.isEmpty())
        QCOMPARE(xmpDescription, description);
    for (const auto &text : texts)
        QCOMPARE(tags.value(text.first).toString(), text.second);

    // exiftool notes each IPTC text longer than its dataset, and reads it whole.
    QStringList noted;
    for (const QString &keyword : iptcKeywords) {
        if (keyword.toUtf8().size() > 64)
            noted << QStringLiteral("[minor] IPTC Keywords too long (%1 bytes; should be 64 max)").arg(keyword.toUtf8().size());
    }
    if (iptcCaption.toUtf8().size() > 2000)
        noted << QStringLiteral("[minor] IPTC Caption-Abstract too long (%1 bytes; should be 2000 max)")
                     .arg(iptcCaption.toUtf8().size());
    QStringList warnings = ReaderWarnings::exiftool(path);
    warnings.sort();
    noted.sort();
    QCOMPARE(warnings, noted);
    QCOMPARE(written, leftOut);
}

void MetadataTest::typedCreditsReplaceTheSourcesPeople_data()
{
    // The creator and copyright typed (none when empty), and what of the source's credits the file then
    // leaves out, as exiftool names them.
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QString>("copyright");
    QTest::addColumn<QStringList>("leftOut");
    const QStringList creatorsPeople{QStringLiteral("IPTC:Contact"), QStringLiteral("XMP-iptcCore:CreatorWorkEmail"),
                                     QStringLiteral("IPTC:By-lineTitle"),
                                     QStringLiteral("XMP-photoshop:AuthorsPosition")};
    const QStringList rightsPeople{QStringLiteral("XMP-plus:LicensorName"), QStringLiteral("XMP-plus:LicensorEmail"),
                                   QStringLiteral("XMP-xmpRights:WebStatement"), QStringLiteral("IPTC:Credit"),
                                   QStringLiteral("XMP-photoshop:Credit")};
    const QString creator = QStringLiteral("Zoë Lima");
    const QString copyright = QStringLiteral("© Studio North");
    QTest::newRow("nothing typed") << QString() << QString() << QStringList();
    QTest::newRow("a creator") << creator << QString() << creatorsPeople;
    QTest::newRow("a copyright") << QString() << copyright << rightsPeople;
    QTest::newRow("both") << creator << copyright << creatorsPeople + rightsPeople;
}

// The typed creator and copyright replace the source's: a creator typed leaves out the source
// creator's contact and job title, a copyright typed the source's licensor, rights web page and credit
// line, so that the file names no one else to license the picture from or to contact. The terms of use
// and the instructions stay with the picture.
void MetadataTest::typedCreditsReplaceTheSourcesPeople()
{
    QFETCH(QString, creator);
    QFETCH(QString, copyright);
    QFETCH(QStringList, leftOut);
    const QString source = plainJpeg(m_folder, QStringLiteral("licensed"));
    QVERIFY(!source.isEmpty());
    const QJsonObject credits{
        {QStringLiteral("IPTC:By-line"), QStringLiteral("Ann Source")},
        {QStringLiteral("XMP-dc:Creator"), QStringLiteral("Ann Source")},
        {QStringLiteral("IPTC:CopyrightNotice"), QStringLiteral("Source Rights")},
        {QStringLiteral("XMP-dc:Rights"), QStringLiteral("Source Rights")},
        {QStringLiteral("IPTC:Contact"), QStringLiteral("Ann Source, +1 555 0100")},
        {QStringLiteral("XMP-iptcCore:CreatorWorkEmail"), QStringLiteral("ann@source.example")},
        {QStringLiteral("IPTC:By-lineTitle"), QStringLiteral("Staff photographer")},
        {QStringLiteral("XMP-photoshop:AuthorsPosition"), QStringLiteral("Staff photographer")},
        {QStringLiteral("XMP-plus:LicensorName"), QStringLiteral("Source Licensing")},
        {QStringLiteral("XMP-plus:LicensorEmail"), QStringLiteral("licensing@source.example")},
        {QStringLiteral("XMP-xmpRights:WebStatement"), QStringLiteral("https://source.example/licence")},
        {QStringLiteral("IPTC:Credit"), QStringLiteral("Source Agency")},
        {QStringLiteral("XMP-photoshop:Credit"), QStringLiteral("Source Agency")},
        {QStringLiteral("XMP-xmpRights:UsageTerms"), QStringLiteral("Editorial use only")},
        {QStringLiteral("IPTC:SpecialInstructions"), QStringLiteral("Embargo until noon")},
        {QStringLiteral("XMP-photoshop:Instructions"), QStringLiteral("Embargo until noon")}};
    QStringList arguments;
    for (auto it = credits.begin(); it != credits.end(); ++it)
        arguments << QStringLiteral("-%1=%2").arg(it.key(), it.value().toString());
    QVERIFY(exiftoolWith(m_folder, arguments, source));

    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    if (!creator.isEmpty())
        record.setCreator(creator);
    if (!copyright.isEmpty())
        record.setCopyright(copyright);
    const QString path = m_folder + QStringLiteral("/licensed-export.png");
    QVERIFY(writeIntoPicture(record, path));

    const QJsonObject tags = ExiftoolReading::tags(path);
    for (auto it = credits.begin(); it != credits.end(); ++it) {
        QString expected = leftOut.contains(it.key()) ? QString() : it.value().toString();
        if (!creator.isEmpty() &&
            (it.key() == QLatin1String("IPTC:By-line") || it.key() == QLatin1String("XMP-dc:Creator")))
            expected = creator;
        if (!copyright.isEmpty() &&
            (it.key() == QLatin1String("IPTC:CopyrightNotice") || it.key() == QLatin1String("XMP-dc:Rights")))
            expected = copyright;
        QVERIFY2(ExiftoolReading::texts(tags.value(it.key())).join(QLatin1Char('|')) == expected,
                 qPrintable(QStringLiteral("%1: %2").arg(it.key(), tags.value(it.key()).toVariant().toString())));
    }
    QCOMPARE(ReaderWarnings::exiftool(path), QStringList());
}

void MetadataTest::lensNamedOnlyByTheMakerNote_data()
{
    // The lens type the camera's maker note records (Canon's numbering), the name the maker note gives
    // the lens in its own words (none when empty), the Exif lens model the camera wrote (none when
    // empty), and the lens model the file written names in Exif and in XMP.
    QTest::addColumn<int>("lensType");
    QTest::addColumn<QString>("makerNoteModel");
    QTest::addColumn<QString>("lensModel");
    QTest::addColumn<QString>("exifModel");
    QTest::addColumn<QString>("xmpModel");
    // The metadata library's name for the number, which marks its doubt between two lenses of it.
    const QString decoded = QStringLiteral("Canon EF-S 18-55mm f/3.5-5.6 [II]");
    QTest::newRow("by its number alone") << 45 << QString() << QString() << decoded << decoded;
    // The camera's own words for it, not the library's guess; the camera writes them into a field of
    // fixed length, filled out with nulls.
    const QString cameras = QStringLiteral("EF-S18-55mm f/3.5-5.6");
    QTest::newRow("by its number and in the camera's words")
        << 45 << cameras + QString(48, QChar(0)) << QString() << cameras << cameras;
    // The camera's name of it in Exif stands, as the camera wrote it.
    const QString own = QStringLiteral("EF-S18-55mm f/3.5-5.6 II");
    QTest::newRow("in Exif too") << 45 << cameras << own << own << QString();
    QTest::newRow("by a number no one knows") << 9999 << QString() << QString() << QString() << QString();
}

// A camera that names its lens only in its maker note, which is not copied, keeps its lens named in
// Exif and XMP: in the note's own words where it has them, else by the library's name for the lens's
// number; its serial number and the rest of the maker note stay out.
void MetadataTest::lensNamedOnlyByTheMakerNote()
{
    QFETCH(int, lensType);
    QFETCH(QString, makerNoteModel);
    QFETCH(QString, lensModel);
    QFETCH(QString, exifModel);
    QFETCH(QString, xmpModel);
    const QString source = plainJpeg(m_folder, QStringLiteral("canon"));
    QVERIFY(!source.isEmpty());
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
        QVERIFY(image.get());
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        exif["Exif.Image.Make"] = "Canon";
        exif["Exif.Image.Model"] = "Canon EOS 400D DIGITAL";
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(18, 1);
        exif["Exif.CanonCs.LensType"] = uint16_t(lensType);
        // The zoom's long and short focal lengths and their unit, which tell lenses of one type apart.
        exif["Exif.CanonCs.Lens"] = "55 18 1";
        exif["Exif.Canon.SerialNumber"] = uint32_t(1254919);
        if (!makerNoteModel.isEmpty())
            exif["Exif.Canon.LensModel"] = makerNoteModel.toStdString();
        if (!lensModel.isEmpty())
            exif["Exif.Photo.LensModel"] = lensModel.toStdString();
        image->writeMetadata();
    }
    QVERIFY(ExiftoolReading::tags(source).contains(QStringLiteral("Canon:SerialNumber")));

    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    describeWrittenPicture(&record, QSize(40, 30), Format::Jpeg);
    const QString path = m_folder + QStringLiteral("/canon-export.jpg");
    QVERIFY(writeIntoPicture(record, path));

    const QJsonObject tags = ExiftoolReading::tags(path);
    QCOMPARE(tags.value(QStringLiteral("ExifIFD:LensModel")).toString(), exifModel);
    QCOMPARE(tags.value(QStringLiteral("XMP-exifEX:LensModel")).toString(), xmpModel);
    QCOMPARE(imageMagickProperty(path, QStringLiteral("EXIF:LensModel")), exifModel);
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        QVERIFY2(!it.key().startsWith(QLatin1String("Canon:")) && !it.key().endsWith(QLatin1String("SerialNumber")) &&
                     !it.key().endsWith(QLatin1String("MakerNote")),
                 qPrintable(it.key()));
    }
    QCOMPARE(ReaderWarnings::exiftool(path), QStringList());
}

void MetadataTest::windowsTagsStayWhereReadersTakeThem_data()
{
    // The file written, and whether its first directory holds Windows' texts.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("textsInFirstDirectory");
    QTest::newRow("TIFF") << QStringLiteral("tiff") << false;
    QTest::newRow("JPEG") << QStringLiteral("jpg") << true;
    QTest::newRow("PNG") << QStringLiteral("png") << true;
}

// Windows keeps its rating and its texts in tags of the first directory. No file's readers know its
// rating there, so every file holds it in XMP alone, where they take it from. TIFF readers do not know
// the texts either and warn of them, so a TIFF holds them in XMP alone too; other files hold them where
// Windows reads them.
void MetadataTest::windowsTagsStayWhereReadersTakeThem()
{
    QFETCH(QString, extension);
    QFETCH(bool, textsInFirstDirectory);
    const QString source = plainJpeg(m_folder, QStringLiteral("rated"));
    QVERIFY(!source.isEmpty());
    QVERIFY(exiftoolWith(m_folder,
                         {QStringLiteral("-IFD0:Rating=4"), QStringLiteral("-IFD0:RatingPercent=75"),
                          QStringLiteral("-XPTitle=Harbour at dawn"), QStringLiteral("-XPSubject=Boats in the harbour"),
                          QStringLiteral("-XPComment=Shot from the pier"), QStringLiteral("-XPAuthor=Ann Lee"),
                          QStringLiteral("-XPKeywords=boats;harbour")},
                         source));

    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    describeWrittenPicture(&record, QSize(48, 32), extension == QLatin1String("tiff") ? Format::Tiff
                                                   : extension == QLatin1String("jpg") ? Format::Jpeg
                                                                                       : Format::Png);
    const QString path = m_folder + QStringLiteral("/rated-export.") + extension;
    QVERIFY(writeIntoPicture(record, path));

    const QJsonObject tags = ExiftoolReading::tags(path);
    QVERIFY(!tags.contains(QStringLiteral("IFD0:Rating")));
    QVERIFY(!tags.contains(QStringLiteral("IFD0:RatingPercent")));
    QCOMPARE(tags.value(QStringLiteral("XMP-xmp:Rating")).toInt(), 4);
    for (const char *windowsText : {"IFD0:XPTitle", "IFD0:XPSubject", "IFD0:XPComment", "IFD0:XPAuthor", "IFD0:XPKeywords"})
        QVERIFY2(tags.contains(QLatin1String(windowsText)) == textsInFirstDirectory, windowsText);
    if (!textsInFirstDirectory) {
        QCOMPARE(ReaderWarnings::libtiff(path), QStringList());
        QCOMPARE(tags.value(QStringLiteral("XMP-dc:Title")).toString(), QStringLiteral("Harbour at dawn"));
        QCOMPARE(tags.value(QStringLiteral("XMP-dc:Description")).toString(), QStringLiteral("Boats in the harbour"));
        QCOMPARE(tags.value(QStringLiteral("XMP-exif:UserComment")).toString(), QStringLiteral("Shot from the pier"));
        QCOMPARE(ExiftoolReading::texts(tags.value(QStringLiteral("XMP-dc:Creator"))),
                 QStringList{QStringLiteral("Ann Lee")});
        QCOMPARE(ExiftoolReading::texts(tags.value(QStringLiteral("XMP-dc:Subject"))),
                 (QStringList{QStringLiteral("boats"), QStringLiteral("harbour")}));
    }
    QCOMPARE(ReaderWarnings::exiftool(path), QStringList());
}

void MetadataTest::importValues()
{
    const QString source = makeSource();
    QVERIFY(!source.isEmpty());
    const Project::Import::MetadataImage image = Project::Import::readMetadata(source);
    QVERIFY(image);
    QCOMPARE(Project::Import::iptcValue(image, QStringLiteral("Iptc.Application2.Writer"), QVariant()), QVariant(QStringLiteral("Ann Lee")));
    QCOMPARE(Project::Import::exifValue(image, QStringLiteral("Exif.Image.Orientation"), QVariant()), QVariant(qlonglong(6)));
    QCOMPARE(Project::Import::exifValue(image, QStringLiteral("Exif.Image.Copyright"), QStringLiteral("none")), QVariant(QStringLiteral("none")));
    // A rational has no plain form.
    QVERIFY(!Project::Import::exifValue(image, QStringLiteral("Exif.Photo.ExposureTime"), 5).isValid());

    QImage plain(8, 8, QImage::Format_RGB32);
    plain.fill(Qt::white);
    const QString bare = m_folder + QStringLiteral("/bare.png");
    QVERIFY(plain.save(bare));
    const Project::Import::MetadataImage bareImage = Project::Import::readMetadata(bare);
    QVERIFY(bareImage);
    QCOMPARE(Project::Import::exifValue(bareImage, QStringLiteral("Exif.Image.Copyright"), 7), QVariant(7));
    QVERIFY(!Project::Import::readMetadata(m_folder + QStringLiteral("/missing.jpg")));
}

BRELVO_TEST_MAIN_WITH(QCoreApplication, MetadataTest)
#include "tst_metadata.moc"
