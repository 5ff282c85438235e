#include "project/export/MetadataWriter.h"

#include "app/Log.h"
#include "project/ColorManagement.h"
#include "project/export/Format.h"
#include "project/export/IptcText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPair>

#include <exiv2/basicio.hpp>
#include <exiv2/datasets.hpp>
#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/properties.hpp>
#include <exiv2/value.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace Project {
namespace Export {

namespace {

void metadataWriterEraseExif(Exiv2::ExifData &exif, const char *key)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it != exif.end())
        exif.erase(it);
}

bool metadataWriterHasExif(const Exiv2::ExifData &exif, const char *key)
{
    return exif.findKey(Exiv2::ExifKey(key)) != exif.end();
}

// The first directory's tags that tell how a file lays out and encodes its pixels: true only of the
// file they came from. A TIFF is written with its own; no other kind of file may hold them.
bool metadataWriterIsStructureTag(uint16_t tag)
{
    static const uint16_t structure[] = {
        0x00fe, 0x00ff, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010a, 0x0111, 0x0115,
        0x0116, 0x0117, 0x0118, 0x0119, 0x011c, 0x0122, 0x0123, 0x0124, 0x0125, 0x013d, 0x0140, 0x0141, 0x0142,
        0x0143, 0x0144, 0x0145, 0x014a, 0x014c, 0x014d, 0x014e, 0x0150, 0x0152, 0x0153, 0x0154, 0x0155, 0x0156,
        0x015b, 0x0200, 0x0201, 0x0202, 0x0203, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0211, 0x0212, 0x0213,
        0x0214,
        // The colours of the source's pixels: transfer function, white point, primaries, ICC profile.
        0x012d, 0x013e, 0x013f, 0x8773,
        // A TIFF's own copies of XMP, IPTC and image resources, which go into other files their own way.
        0x02bc, 0x83bb, 0x8649};
    return std::find(std::begin(structure), std::end(structure), tag) != std::end(structure);
}

// The same in XMP, which mirrors them, with the source's pixel dimensions and encoding.
const char *const metadataWriterXmpStructure[] = {
    "Xmp.tiff.ImageWidth", "Xmp.tiff.ImageLength", "Xmp.tiff.BitsPerSample", "Xmp.tiff.Compression",
    "Xmp.tiff.PhotometricInterpretation", "Xmp.tiff.SamplesPerPixel", "Xmp.tiff.PlanarConfiguration",
    "Xmp.tiff.YCbCrSubSampling", "Xmp.tiff.YCbCrPositioning", "Xmp.tiff.YCbCrCoefficients",
    "Xmp.tiff.ReferenceBlackWhite", "Xmp.tiff.TransferFunction", "Xmp.tiff.WhitePoint",
    "Xmp.tiff.PrimaryChromaticities", "Xmp.exif.PixelXDimension", "Xmp.exif.PixelYDimension",
    "Xmp.exif.ComponentsConfiguration", "Xmp.exif.CompressedBitsPerPixel", "Xmp.exif.Gamma"};

// Exif's version and Flashpix version as their four characters: "0232" and "0100".
const char metadataWriterExifVersion[] = "48 50 51 50";
const char metadataWriterFlashpixVersion[] = "48 49 48 48";

} // namespace

MetadataWriter::MetadataWriter()
{
    // The XMP toolkit must be set up once, on one thread, before export tasks use it in parallel.
    Exiv2::XmpParser::initialize();
    setExif(QStringLiteral("Exif.Photo.DateTimeOriginal"), dateTimeText());
    stamp();
}

QString MetadataWriter::dateTimeText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

void MetadataWriter::stamp()
{
    setExif(QStringLiteral("Exif.Image.Software"), QCoreApplication::applicationName());
    setExif(QStringLiteral("Exif.Image.DateTime"), dateTimeText());
    setIptc(QStringLiteral("Iptc.Application2.Program"), QCoreApplication::applicationName());
    setIptc(QStringLiteral("Iptc.Application2.ProgramVersion"), QCoreApplication::applicationVersion());
}

void MetadataWriter::setExif(const QString &key, const QString &value)
{
    try {
        m_exif[key.toStdString()] = std::string(value.toUtf8().constData());
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Could not set") << key << QString::fromUtf8(error.what());
    }
}

void MetadataWriter::setIptc(const QString &key, const QString &value)
{
    try {
        const Exiv2::IptcKey iptcKey(key.toStdString());
        for (auto it = m_iptc.findKey(iptcKey); it != m_iptc.end(); it = m_iptc.findKey(iptcKey))
            m_iptc.erase(it);
        const Exiv2::Value::AutoPtr text =
            Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(iptcKey.tag(), iptcKey.record()));
        text->read(std::string(value.toUtf8().constData()));
        m_iptc.add(iptcKey, text.get());
        // Without the declaration readers take IPTC text as Latin-1 and garble a copyright sign.
        IptcText::declareUtf8(m_iptc);
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Could not set") << key << QString::fromUtf8(error.what());
    }
}

bool MetadataWriter::hasXmp(const char *key) const
{
    return m_xmp.findKey(Exiv2::XmpKey(key)) != m_xmp.end();
}

void MetadataWriter::eraseXmp(const char *key)
{
    // An array or a structure is held as its own property and one per member ("[1]", "/field").
    const std::string name(key);
    for (auto it = m_xmp.begin(); it != m_xmp.end();) {
        const std::string other = it->key();
        const bool member = other.size() > name.size() && other.compare(0, name.size(), name) == 0
                            && (other[name.size()] == '[' || other[name.size()] == '/');
        it = other == name || member ? m_xmp.erase(it) : std::next(it);
    }
}

void MetadataWriter::setXmp(const char *key, const QString &value)
{
    try {
        eraseXmp(key);
        const Exiv2::XmpKey xmpKey(key);
        const Exiv2::Value::AutoPtr property = Exiv2::Value::create(Exiv2::XmpProperties::propertyType(xmpKey));
        const std::string text(value.toUtf8().constData());
        // A text in several languages takes the one given as the default language's.
        property->read(property->typeId() == Exiv2::langAlt ? "lang=\"x-default\" " + text : text);
        m_xmp.add(xmpKey, property.get());
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Could not set") << key << QString::fromUtf8(error.what());
    }
}

void MetadataWriter::setCreator(const QString &creator)
{
    setExif(QStringLiteral("Exif.Image.Artist"), creator);
    setIptc(QStringLiteral("Iptc.Application2.Byline"), creator);
    setIptc(QStringLiteral("Iptc.Application2.Writer"), creator);
    setXmp("Xmp.dc.creator", creator);
    // Mirrors a source may carry, which would name another person beside the ones above.
    for (const char *mirror : {"Xmp.tiff.Artist", "Xmp.photoshop.CaptionWriter"}) {
        if (hasXmp(mirror))
            setXmp(mirror, creator);
    }
    // Windows' own author tag holds UTF-16 text; without it readers take the creator above.
    metadataWriterEraseExif(m_exif, "Exif.Image.XPAuthor");
}

void MetadataWriter::setCopyright(const QString &copyright)
{
    setExif(QStringLiteral("Exif.Image.Copyright"), copyright);
    setIptc(QStringLiteral("Iptc.Application2.Copyright"), copyright);
    setXmp("Xmp.dc.rights", copyright);
    if (hasXmp("Xmp.tiff.Copyright"))
        setXmp("Xmp.tiff.Copyright", copyright);
}

MetadataWriter::Fraction MetadataWriter::resolutionFraction(double dotsPerInch)
{
    // The value's continued fraction, cut where the next term would pass the bounds.
    const double largestDenominator = 1.0e6;
    const double largestNumerator = 4294967295.0;
    double numerator = 1.0;
    double denominator = 0.0;
    double previousNumerator = 0.0;
    double previousDenominator = 1.0;
    double rest = dotsPerInch;
    for (int term = 0; term < 64 && std::isfinite(rest); ++term) {
        const double whole = std::floor(rest);
        const double nextNumerator = whole * numerator + previousNumerator;
        const double nextDenominator = whole * denominator + previousDenominator;
        if (nextNumerator > largestNumerator || (term > 0 && nextDenominator > largestDenominator))
            break;
        previousNumerator = numerator;
        previousDenominator = denominator;
        numerator = nextNumerator;
        denominator = nextDenominator;
        const double fraction = rest - whole;
        if (fraction < 1.0e-12)
            break;
        rest = 1.0 / fraction;
    }
    // Beyond the largest numerator, or below the smallest fraction above 0: the nearest one held.
    if (denominator < 1.0)
        return Fraction{quint32(largestNumerator), 1};
    if (numerator < 1.0)
        return Fraction{1, quint32(largestDenominator)};
    return Fraction{quint32(numerator), quint32(denominator)};
}

void MetadataWriter::setResolution(double dotsPerInch)
{
    const Fraction fraction = resolutionFraction(dotsPerInch);
    const QString resolution = QStringLiteral("%1/%2").arg(fraction.numerator).arg(fraction.denominator);
    // 2: inches.
    const QPair<QString, QString> tags[] = {{QStringLiteral("XResolution"), resolution},
                                            {QStringLiteral("YResolution"), resolution},
                                            {QStringLiteral("ResolutionUnit"), QStringLiteral("2")}};
    for (const auto &tag : tags) {
        setExif(QStringLiteral("Exif.Image.") + tag.first, tag.second);
        auto it = m_xmp.findKey(Exiv2::XmpKey("Xmp.tiff." + tag.first.toStdString()));
        if (it != m_xmp.end())
            it->setValue(tag.second.toStdString());
    }
}

bool MetadataWriter::readFrom(const QString &imagePath)
{
    try {
        auto image = Exiv2::ImageFactory::open(std::string(imagePath.toUtf8().constData()));
        if (!image.get())
            return false;
        image->readMetadata();
        m_exif = image->exifData();
        m_iptc = image->iptcData();
        m_xmp = image->xmpData();
    } catch (const Exiv2::AnyError &error) {
        LOG_CRITICAL_ALWAYS("export_metadata")
            << QStringLiteral("Exvi2 error reading image metadata: %1").arg(QString::fromUtf8(error.what()));
        return false;
    }
    normaliseForExport();
    stamp();
    return true;
}

void MetadataWriter::normaliseForExport()
{
    // The exported pixels are already upright and of another size: a copied orientation would turn
    // the picture a second time in viewers, and the source's thumbnail, dimensions, encoding and colour
    // profile describe a different image.
    auto orientation = m_exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != m_exif.end())
        orientation->setValue("1");
    Exiv2::ExifThumb(m_exif).erase();
    for (auto it = m_exif.begin(); it != m_exif.end();)
        it = it->groupName() == "Image" && metadataWriterIsStructureTag(it->tag()) ? m_exif.erase(it) : std::next(it);
    for (const char *key : {"Exif.Photo.PixelXDimension", "Exif.Photo.PixelYDimension", "Exif.Photo.ComponentsConfiguration",
                            "Exif.Photo.CompressedBitsPerPixel", "Exif.Photo.Gamma"})
        metadataWriterEraseExif(m_exif, key);

    auto xmpOrientation = m_xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (xmpOrientation != m_xmp.end())
        xmpOrientation->setValue("1");
    for (const char *key : metadataWriterXmpStructure)
        eraseXmp(key);

    // Where Exif keeps the capture date; a TIFF/EP source keeps it in its first directory, where
    // readers of Exif do not look.
    auto tiffDate = m_exif.findKey(Exiv2::ExifKey("Exif.Image.DateTimeOriginal"));
    if (tiffDate != m_exif.end()) {
        const std::string date = tiffDate->toString();
        m_exif.erase(tiffDate);
        if (!metadataWriterHasExif(m_exif, "Exif.Photo.DateTimeOriginal"))
            m_exif["Exif.Photo.DateTimeOriginal"] = date;
    }

    IptcText::convertToUtf8(m_iptc);
}

void MetadataWriter::describe(const Picture &picture)
{
    const bool srgb = picture.colorProfile == ColorManagement::NONE || picture.colorProfile == ColorManagement::E_SRGB;
    const bool adobeRgb = picture.colorProfile == ColorManagement::E_ADOBERGB;
    const bool tiff = picture.formatType == Format::Tiff;
    const bool jpeg = picture.formatType == Format::Jpeg;

    // Exif knows sRGB and "uncalibrated", where the profile tells the colours.
    const QString colorSpace = srgb ? QStringLiteral("1") : QStringLiteral("65535");
    setExif(QStringLiteral("Exif.Photo.ColorSpace"), colorSpace);
    if (hasXmp("Xmp.exif.ColorSpace"))
        setXmp("Xmp.exif.ColorSpace", colorSpace);
    // Readers take the interoperability index for the colour space: "R98" for sRGB, "R03" beside
    // "uncalibrated" for Adobe RGB. TIFF readers know no interoperability directory.
    const char *index = tiff ? nullptr : srgb ? "R98" : adobeRgb ? "R03" : nullptr;
    const bool indexed = index && metadataWriterHasExif(m_exif, "Exif.Iop.InteroperabilityIndex");
    for (auto it = m_exif.begin(); it != m_exif.end();) {
        const bool kept = indexed && (it->key() == "Exif.Iop.InteroperabilityIndex"
                                      || it->key() == "Exif.Iop.InteroperabilityVersion");
        it = it->groupName() == "Iop" && !kept ? m_exif.erase(it) : std::next(it);
    }
    if (indexed)
        setExif(QStringLiteral("Exif.Iop.InteroperabilityIndex"), QString::fromLatin1(index));
    if (picture.embeddedProfileName.isEmpty())
        eraseXmp("Xmp.photoshop.ICCProfile");
    else if (hasXmp("Xmp.photoshop.ICCProfile"))
        setXmp("Xmp.photoshop.ICCProfile", picture.embeddedProfileName);

    // The pixel dimensions belong to compressed files, the components and their siting to JPEG's YCbCr.
    if (tiff) {
        metadataWriterEraseExif(m_exif, "Exif.Photo.PixelXDimension");
        metadataWriterEraseExif(m_exif, "Exif.Photo.PixelYDimension");
    } else {
        setExif(QStringLiteral("Exif.Photo.PixelXDimension"), QString::number(picture.width));
        setExif(QStringLiteral("Exif.Photo.PixelYDimension"), QString::number(picture.height));
    }
    if (jpeg) {
        setExif(QStringLiteral("Exif.Photo.ComponentsConfiguration"), QStringLiteral("1 2 3 0"));
        // Centred: the chroma the encoder subsamples sits between the luma samples.
        setExif(QStringLiteral("Exif.Image.YCbCrPositioning"), QStringLiteral("1"));
    } else {
        metadataWriterEraseExif(m_exif, "Exif.Photo.ComponentsConfiguration");
        metadataWriterEraseExif(m_exif, "Exif.Image.YCbCrPositioning");
    }
    // What readers require of every Exif directory.
    if (!metadataWriterHasExif(m_exif, "Exif.Photo.ExifVersion"))
        setExif(QStringLiteral("Exif.Photo.ExifVersion"), QLatin1String(metadataWriterExifVersion));
    if (!metadataWriterHasExif(m_exif, "Exif.Photo.FlashpixVersion"))
        setExif(QStringLiteral("Exif.Photo.FlashpixVersion"), QLatin1String(metadataWriterFlashpixVersion));
}

bool MetadataWriter::writeTo(QByteArray *fileData, const QString &fileName) const
{
    if (!fileData)
        return false;
    try {
        // Edited in memory, so a failure cannot leave a damaged file behind.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte *>(fileData->constData()),
                                                    static_cast<long>(fileData->size())));
        auto image = Exiv2::ImageFactory::open(io);
        if (!image.get())
            return false;
        // Reading first keeps the colour profile, which the writer would otherwise drop.
        image->readMetadata();
        image->setExifData(m_exif);
        image->setIptcData(m_iptc);
        image->setXmpData(m_xmp);
        image->writeMetadata();

        Exiv2::BasicIo &written = image->io();
        if (written.open() != 0)
            return false;
        QByteArray bytes(static_cast<int>(written.size()), Qt::Uninitialized);
        const long read = written.read(reinterpret_cast<Exiv2::byte *>(bytes.data()), static_cast<long>(bytes.size()));
        written.close();
        if (read != bytes.size())
            return false;
        *fileData = bytes;
        return true;
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Exiv2 exception while writing to file ") + fileName
                + QStringLiteral(": '") + QString::fromUtf8(error.what()) + QStringLiteral("'\n");
        return false;
    }
}

} // namespace Export
} // namespace Project
