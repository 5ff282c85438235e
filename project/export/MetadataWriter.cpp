#include "project/export/MetadataWriter.h"

#include "app/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPair>

#include <exiv2/basicio.hpp>
#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>

#include <cmath>

namespace Project {
namespace Export {

namespace {

bool metadataWriterIsAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}

void metadataWriterEraseExif(Exiv2::ExifData &exif, const char *key)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it != exif.end())
        exif.erase(it);
}

} // namespace

MetadataWriter::MetadataWriter()
{
    // The XMP toolkit must be set up once, on one thread, before export tasks use it in parallel.
    Exiv2::XmpParser::initialize();
    setExif(QStringLiteral("Exif.Image.DateTimeOriginal"), dateTimeText());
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
        m_iptc[key.toStdString()] = std::string(value.toUtf8().constData());
        // Without the declaration readers take IPTC text as Latin-1 and garble a copyright sign.
        if (!metadataWriterIsAscii(value))
            m_iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Could not set") << key << QString::fromUtf8(error.what());
    }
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
    // the picture a second time in viewers, and the source's thumbnail, dimensions and colour
    // profile describe a different image.
    auto orientation = m_exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != m_exif.end())
        orientation->setValue("1");
    Exiv2::ExifThumb(m_exif).erase();
    metadataWriterEraseExif(m_exif, "Exif.Photo.PixelXDimension");
    metadataWriterEraseExif(m_exif, "Exif.Photo.PixelYDimension");
    metadataWriterEraseExif(m_exif, "Exif.Image.InterColorProfile");

    auto xmpOrientation = m_xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (xmpOrientation != m_xmp.end())
        xmpOrientation->setValue("1");
    for (const char *key : {"Xmp.exif.PixelXDimension", "Xmp.exif.PixelYDimension"}) {
        auto it = m_xmp.findKey(Exiv2::XmpKey(key));
        if (it != m_xmp.end())
            m_xmp.erase(it);
    }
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
