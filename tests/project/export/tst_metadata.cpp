#include "app/Log.h"
#include "project/export/MetadataImport.h"
#include "project/export/MetadataWriter.h"
#include "tests/support/ExiftoolReading.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QtTest/QTest>

#include <exiv2/exiv2.hpp>

#include <set>
#include <string>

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

QString exifText(const MetadataWriter &record, const char *key)
{
    const auto it = record.exifData().findKey(Exiv2::ExifKey(key));
    return it == record.exifData().end() ? QString() : QString::fromStdString(it->toString());
}

// Writes the record into a PNG of the path, as the exporter writes it into the file it encoded.
bool writeIntoPicture(const MetadataWriter &record, const QString &path)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    if (!picture.save(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    return record.writeTo(&bytes, path) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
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
    void importValues();

private:
    // A camera-like JPEG: turned by its orientation tag, with a thumbnail and its own dimensions.
    QString makeSource();
    QString m_folder;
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
    // How the source's tool wrote its IPTC, and the texts it holds.
    QTest::addColumn<QStringList>("writing");
    QTest::addColumn<QStringList>("keywords");
    const QStringList latin{QStringLiteral("café"), QStringLiteral("Zürich")};
    QTest::newRow("Latin-1, undeclared") << QStringList{QStringLiteral("-charset"), QStringLiteral("iptc=Latin1")} << latin;
    QTest::newRow("Latin-1, declared")
        << QStringList{QStringLiteral("-charset"), QStringLiteral("iptc=Latin1"), QStringLiteral("-IPTC:CodedCharacterSet=ESC . A")}
        << latin;
    // The tool writes Latin-2 as Windows' code page, which agrees with ISO 8859-2 in these letters.
    QTest::newRow("Latin-2, declared")
        << QStringList{QStringLiteral("-charset"), QStringLiteral("iptc=Latin2"), QStringLiteral("-IPTC:CodedCharacterSet=ESC - B")}
        << QStringList{QStringLiteral("Żółw"), QStringLiteral("Dvořák")};
    QTest::newRow("UTF-8, declared") << QStringList{QStringLiteral("-IPTC:CodedCharacterSet=UTF8")} << latin;
    QTest::newRow("UTF-8, undeclared") << QStringList{QStringLiteral("-charset"), QStringLiteral("iptc=UTF8")} << latin;
}

// Texts copied from a source are in the character set the written IPTC declares, beside a copyright
// typed with a sign beyond ASCII, as a reader that follows the declaration reads them.
void MetadataTest::copiedIptcTextIsWhatTheFileDeclares()
{
    QFETCH(QStringList, writing);
    QFETCH(QStringList, keywords);
    const QString source = m_folder + QStringLiteral("/captioned.jpg");
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    QVERIFY(picture.save(source));
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
    arguments << writing;
    for (const QString &keyword : keywords)
        arguments << QStringLiteral("-IPTC:Keywords=") + keyword;
    arguments << QStringLiteral("-IPTC:By-line=Renée") << QStringLiteral("-IPTC:Caption-Abstract=Légende été") << source;
    QVERIFY(ExiftoolReading::run(arguments));
    // As the metadata panel shows the source's texts.
    QCOMPARE(Project::Import::iptcValue(Project::Import::readMetadata(source), QStringLiteral("Iptc.Application2.Byline"),
                                        QVariant()),
             QVariant(QStringLiteral("Renée")));

    MetadataWriter record;
    QVERIFY(record.readFrom(source));
    record.setIptc(QStringLiteral("Iptc.Application2.Copyright"), QStringLiteral("© Studio North"));
    const QString path = m_folder + QStringLiteral("/captioned.png");
    QVERIFY(writeIntoPicture(record, path));

    const QJsonObject tags = ExiftoolReading::tags(path, {});
    QCOMPARE(tags.value(QStringLiteral("IPTC:CodedCharacterSet")).toString(), QStringLiteral("UTF8"));
    QCOMPARE(ExiftoolReading::texts(tags.value(QStringLiteral("IPTC:Keywords"))), keywords);
    QCOMPARE(tags.value(QStringLiteral("IPTC:By-line")).toString(), QStringLiteral("Renée"));
    QCOMPARE(tags.value(QStringLiteral("IPTC:Caption-Abstract")).toString(), QStringLiteral("Légende été"));
    QCOMPARE(tags.value(QStringLiteral("IPTC:CopyrightNotice")).toString(), QStringLiteral("© Studio North"));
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
