#include "project/export/MetadataWriter.h"

#include "app/Log.h"
#include "project/ColorManagement.h"
#include "project/export/Format.h"
#include "project/export/IptcText.h"
#include "project/export/IptcXmpTwins.h"
#include "project/export/MetadataCopyRule.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPair>
#include <QUuid>

#include <exiv2/basicio.hpp>
#include <exiv2/datasets.hpp>
#include <exiv2/easyaccess.hpp>
#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/properties.hpp>
#include <exiv2/value.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// Exif texts in ASCII hold UTF-8 where the record's own texts go: a copied text that is not valid UTF-8
// was written in Latin-1, as the tools that write other sets write it, and is brought into UTF-8.
void metadataWriterExifTextsToUtf8(Exiv2::ExifData &exif)
{
    for (Exiv2::Exifdatum &datum : exif) {
        if (datum.typeId() != Exiv2::asciiString)
            continue;
        const std::string bytes = datum.toString();
        if (!IptcText::isUtf8(bytes))
            datum.setValue(QString::fromLatin1(bytes.data(), int(bytes.size())).toUtf8().toStdString());
    }
}

// The name of the lens the camera's maker note records, in UTF-8: the note's own text of it where it has
// one, else the metadata library's name for the lens number it records, which may be a guess between
// lenses of one number ("[II]"); empty where the source has neither or the library knows no name for the
// number recorded ("(9999)", "n/a").
std::string metadataWriterMakerNoteLens(const Exiv2::ExifData &exif)
{
    const auto text = exif.findKey(Exiv2::ExifKey("Exif.Canon.LensModel"));
    if (text != exif.end()) {
        // Cameras write it into a field of fixed length, which the library reads without the nulls that
        // fill it out; some fill it out with blanks.
        const std::string written = text->toString();
        const QString name = (IptcText::isUtf8(written) ? QString::fromUtf8(written.data(), int(written.size()))
                                                        : QString::fromLatin1(written.data(), int(written.size())))
                                 .trimmed();
        if (!name.isEmpty())
            return name.toUtf8().toStdString();
    }
    const auto lens = Exiv2::lensName(exif);
    if (lens == exif.end() || lens->groupName() == "Photo")
        return std::string();
    const std::string name = lens->print(&exif);
    const bool named =
        !name.empty() && name.front() != '(' && name != "n/a" &&
        std::any_of(name.begin(), name.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    return named ? name : std::string();
}

// The property an XMP key belongs to ("Xmp.dc.subject" of "Xmp.dc.subject[2]"), and its name as readers
// write it ("dc:subject").
std::string metadataWriterXmpProperty(const std::string &key)
{
    const std::string::size_type group = key.find('.', 4);
    return key.substr(0, key.find_first_of("[/", group == std::string::npos ? 0 : group));
}

QString metadataWriterXmpName(const std::string &property)
{
    QString name = QString::fromStdString(property.substr(4));
    return name.replace(name.indexOf(QLatin1Char('.')), 1, QLatin1Char(':'));
}

// The room a JPEG has for its XMP: one segment of at most 65535 bytes less its length and the XMP
// namespace that opens it, as the metadata library writes it, compact and without formatting.
const std::string::size_type metadataWriterJpegXmpRoom = 65535 - 2 - 29;

std::string::size_type metadataWriterJpegXmpSize(const Exiv2::XmpData &xmp)
{
    if (xmp.empty())
        return 0;
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat | Exiv2::XmpParser::omitAllFormatting);
    return packet.size();
}

// "+HH:MM" of an offset from UTC, as Exif and XMP write it.
QString metadataWriterOffsetText(int seconds)
{
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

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
    m_stamped = QDateTime::currentDateTime();
    setExif(QStringLiteral("Exif.Image.Software"), QCoreApplication::applicationName());
    setExif(QStringLiteral("Exif.Image.DateTime"), m_stamped.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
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
        eraseIptc(iptcKey.key().c_str());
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

void MetadataWriter::eraseIptc(const char *key)
{
    const Exiv2::IptcKey iptcKey(key);
    for (auto it = m_iptc.findKey(iptcKey); it != m_iptc.end(); it = m_iptc.findKey(iptcKey))
        m_iptc.erase(it);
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
        m_ownXmp.insert(key);
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Could not set") << key << QString::fromUtf8(error.what());
    }
}

void MetadataWriter::setXmpName(const char *array, const char *field, const QString &name)
{
    try {
        eraseXmp(array);
        Exiv2::XmpTextValue sequence;
        sequence.setXmpArrayType(Exiv2::XmpValue::xaSeq);
        m_xmp.add(Exiv2::XmpKey(array), &sequence);
        m_xmp[std::string(array) + "[1]/" + field] = std::string(name.toUtf8().constData());
        m_ownXmp.insert(array);
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Could not set") << array << QString::fromUtf8(error.what());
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
    if (hasXmp("Xmp.plus.ImageCreator"))
        setXmpName("Xmp.plus.ImageCreator", "plus:ImageCreatorName", creator);
    // Windows' own author tag holds UTF-16 text; without it readers take the creator above.
    metadataWriterEraseExif(m_exif, "Exif.Image.XPAuthor");
    // How to reach the source's creator, and the post the source's creator held: not the user's.
    eraseIptc("Iptc.Application2.Contact");
    eraseIptc("Iptc.Application2.BylineTitle");
    eraseXmp("Xmp.iptc.CreatorContactInfo");
    eraseXmp("Xmp.photoshop.AuthorsPosition");
}

void MetadataWriter::setCopyright(const QString &copyright)
{
    setExif(QStringLiteral("Exif.Image.Copyright"), copyright);
    setIptc(QStringLiteral("Iptc.Application2.Copyright"), copyright);
    setXmp("Xmp.dc.rights", copyright);
    if (hasXmp("Xmp.tiff.Copyright"))
        setXmp("Xmp.tiff.Copyright", copyright);
    // The holders a source names, who hold no rights in what this file shows unless the user says so.
    if (hasXmp("Xmp.xmpRights.Owner"))
        setXmp("Xmp.xmpRights.Owner", copyright);
    if (hasXmp("Xmp.plus.CopyrightOwner"))
        setXmpName("Xmp.plus.CopyrightOwner", "plus:CopyrightOwnerName", copyright);
    // Whom the source is licensed from, the page of its rights and the credit its holder asks for, which
    // would have readers license this picture from the source's people. Its terms of use stay.
    eraseXmp("Xmp.plus.Licensor");
    eraseXmp("Xmp.xmpRights.WebStatement");
    eraseIptc("Iptc.Application2.Credit");
    eraseXmp("Xmp.photoshop.Credit");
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
    m_ownXmp.clear();
    normaliseForExport();
    stamp();
    return true;
}

void MetadataWriter::normaliseForExport()
{
    const auto xmpText = [this](const char *key) {
        const auto it = m_xmp.findKey(Exiv2::XmpKey(key));
        return it == m_xmp.end() ? std::string() : it->toString();
    };
    m_sourceDocumentId = xmpText("Xmp.xmpMM.DocumentID");
    m_sourceInstanceId = xmpText("Xmp.xmpMM.InstanceID");
    m_sourceOriginalDocumentId = xmpText("Xmp.xmpMM.OriginalDocumentID");
    m_sourceHadImageId = metadataWriterHasExif(m_exif, "Exif.Photo.ImageUniqueID");
    // The maker note is not copied: a lens it alone names is named where Exif and XMP name lenses.
    const std::string makerNoteLens =
        metadataWriterHasExif(m_exif, "Exif.Photo.LensModel") ? std::string() : metadataWriterMakerNoteLens(m_exif);

    // Where Exif keeps the capture date; a TIFF/EP source keeps it in its first directory, where
    // readers of Exif do not look.
    auto tiffDate = m_exif.findKey(Exiv2::ExifKey("Exif.Image.DateTimeOriginal"));
    if (tiffDate != m_exif.end()) {
        const std::string date = tiffDate->toString();
        m_exif.erase(tiffDate);
        if (!metadataWriterHasExif(m_exif, "Exif.Photo.DateTimeOriginal"))
            m_exif["Exif.Photo.DateTimeOriginal"] = date;
    }

    // Windows' rating, which the first directory holds for Windows alone, goes where readers of every file
    // take a rating from; the copy rule leaves it out of Exif.
    copyIntoXmp("Exif.Image.Rating", "Xmp.xmp.Rating");

    MetadataCopyRule::keepCopied(m_exif);
    MetadataCopyRule::keepCopied(m_iptc);
    MetadataCopyRule::keepCopied(m_xmp);
    if (!makerNoteLens.empty()) {
        m_exif["Exif.Photo.LensModel"] = makerNoteLens;
        if (m_xmp.findKey(Exiv2::XmpKey("Xmp.exifEX.LensModel")) == m_xmp.end())
            m_xmp["Xmp.exifEX.LensModel"] = makerNoteLens;
    }

    // The exported pixels are already upright: a copied orientation would turn the picture a second
    // time in viewers.
    auto orientation = m_exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != m_exif.end())
        orientation->setValue("1");
    auto xmpOrientation = m_xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (xmpOrientation != m_xmp.end())
        xmpOrientation->setValue("1");

    metadataWriterExifTextsToUtf8(m_exif);
    IptcText::convertToUtf8(m_iptc);
    IptcXmpTwins::keepWhole(m_iptc, m_xmp);
}

void MetadataWriter::describe(const Picture &picture)
{
    const bool srgb = picture.colorProfile == ColorManagement::NONE || picture.colorProfile == ColorManagement::E_SRGB;
    const bool adobeRgb = picture.colorProfile == ColorManagement::E_ADOBERGB;
    const bool tiff = picture.formatType == Format::Tiff;
    const bool jpeg = picture.formatType == Format::Jpeg;

    // Exif knows sRGB and "uncalibrated", where the profile tells the colours.
    setExif(QStringLiteral("Exif.Photo.ColorSpace"), srgb ? QStringLiteral("1") : QStringLiteral("65535"));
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

    if (tiff)
        moveWindowsTextsIntoXmp();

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
    // What readers require of every Exif directory; the version is the one whose tags it holds (the
    // offset below came with 2.31).
    setExif(QStringLiteral("Exif.Photo.ExifVersion"), QLatin1String(metadataWriterExifVersion));
    if (!metadataWriterHasExif(m_exif, "Exif.Photo.FlashpixVersion"))
        setExif(QStringLiteral("Exif.Photo.FlashpixVersion"), QLatin1String(metadataWriterFlashpixVersion));

    // The time of writing is this machine's: its offset from UTC goes beside it.
    setExif(QStringLiteral("Exif.Photo.OffsetTime"), metadataWriterOffsetText(m_stamped.offsetFromUtc()));
    describeOwnXmp(picture);
}

void MetadataWriter::copyIntoXmp(const char *exifKey, const char *xmpKey)
{
    const auto tag = m_exif.findKey(Exiv2::ExifKey(exifKey));
    // Windows' texts are UTF-16, which the library prints as UTF-8.
    const QString text = tag == m_exif.end() ? QString() : QString::fromStdString(tag->print(&m_exif)).trimmed();
    if (text.isEmpty() || hasXmp(xmpKey))
        return;
    try {
        const Exiv2::XmpKey key(xmpKey);
        const Exiv2::TypeId type = Exiv2::XmpProperties::propertyType(key);
        const Exiv2::Value::AutoPtr value = Exiv2::Value::create(type);
        if (type == Exiv2::xmpBag || type == Exiv2::xmpSeq) {
            // Windows lists names and keywords parted by semicolons.
            for (const QString &entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                value->read(entry.trimmed().toUtf8().toStdString());
        } else {
            value->read(
                (type == Exiv2::langAlt ? QStringLiteral("lang=\"x-default\" ") + text : text).toUtf8().toStdString());
        }
        m_xmp.add(key, value.get());
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Could not keep in XMP") << QString::fromLatin1(exifKey)
                                       << QString::fromUtf8(error.what());
    }
}

void MetadataWriter::moveWindowsTextsIntoXmp()
{
    // Each tag beside the XMP property readers take the same from.
    const std::pair<const char *, const char *> twins[] = {
        {"Exif.Image.XPTitle", "Xmp.dc.title"},          {"Exif.Image.XPSubject", "Xmp.dc.description"},
        {"Exif.Image.XPComment", "Xmp.exif.UserComment"}, {"Exif.Image.XPAuthor", "Xmp.dc.creator"},
        {"Exif.Image.XPKeywords", "Xmp.dc.subject"}};
    for (const auto &twin : twins) {
        copyIntoXmp(twin.first, twin.second);
        metadataWriterEraseExif(m_exif, twin.first);
    }
}

void MetadataWriter::describeOwnXmp(const Picture &picture)
{
    const QUuid instance = QUuid::createUuid();
    // An id of the source's picture stays with the source; this one has its own.
    if (m_sourceHadImageId)
        setExif(QStringLiteral("Exif.Photo.ImageUniqueID"), QString::fromLatin1(instance.toRfc4122().toHex()));
    const bool derived = !m_sourceDocumentId.empty() || !m_sourceInstanceId.empty();
    if (m_xmp.empty() && !derived)
        return;
    // The same file and time as the Exif states, and the file's own ids: asset managers take files of
    // one id for one file.
    const QString written = m_stamped.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                            + metadataWriterOffsetText(m_stamped.offsetFromUtc());
    setXmp("Xmp.xmp.CreatorTool", QCoreApplication::applicationName());
    setXmp("Xmp.xmp.ModifyDate", written);
    setXmp("Xmp.xmp.MetadataDate", written);
    setXmp("Xmp.xmpMM.DocumentID", QStringLiteral("uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    setXmp("Xmp.xmpMM.InstanceID", QStringLiteral("uuid:") + instance.toString(QUuid::WithoutBraces));
    if (!picture.embeddedProfileName.isEmpty())
        setXmp("Xmp.photoshop.ICCProfile", picture.embeddedProfileName);
    if (!derived)
        return;
    try {
        eraseXmp("Xmp.xmpMM.DerivedFrom");
        Exiv2::XmpTextValue reference;
        reference.setXmpStruct();
        m_xmp.add(Exiv2::XmpKey("Xmp.xmpMM.DerivedFrom"), &reference);
        const std::pair<const char *, const std::string *> fields[] = {
            {"Xmp.xmpMM.DerivedFrom/stRef:documentID", &m_sourceDocumentId},
            {"Xmp.xmpMM.DerivedFrom/stRef:instanceID", &m_sourceInstanceId},
            {"Xmp.xmpMM.DerivedFrom/stRef:originalDocumentID", &m_sourceOriginalDocumentId}};
        for (const auto &field : fields) {
            if (!field.second->empty())
                m_xmp[field.first] = *field.second;
        }
        m_ownXmp.insert("Xmp.xmpMM.DerivedFrom");
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Could not name the source") << QString::fromUtf8(error.what());
    }
}

std::vector<std::string> MetadataWriter::fitIntoJpeg(Exiv2::XmpData &xmp) const
{
    std::vector<std::string> leftOut;
    while (metadataWriterJpegXmpSize(xmp) > metadataWriterJpegXmpRoom) {
        // The bytes each copied property takes, roughly as the packet spells them.
        std::map<std::string, std::string::size_type> sizes;
        for (const Exiv2::Xmpdatum &datum : xmp) {
            const std::string property = metadataWriterXmpProperty(datum.key());
            if (!m_ownXmp.count(property))
                sizes[property] += datum.key().size() + datum.toString().size();
        }
        // The record's own properties alone cannot be too large for a segment unless a typed name is:
        // then the file goes without XMP, which would otherwise hold them beside Exif and IPTC.
        std::vector<std::string> dropped;
        if (sizes.empty()) {
            for (const Exiv2::Xmpdatum &datum : xmp) {
                const std::string property = metadataWriterXmpProperty(datum.key());
                if (std::find(dropped.begin(), dropped.end(), property) == dropped.end())
                    dropped.push_back(property);
            }
        } else {
            dropped.push_back(std::max_element(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) {
                                  return a.second < b.second;
                              })->first);
        }
        for (const std::string &property : dropped) {
            for (auto it = xmp.begin(); it != xmp.end();)
                it = metadataWriterXmpProperty(it->key()) == property ? xmp.erase(it) : std::next(it);
            leftOut.push_back(property);
        }
    }
    return leftOut;
}

bool MetadataWriter::writeTo(QByteArray *fileData, const QString &fileName, QStringList *leftOut) const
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
        // The XMP is fitted first: IPTC cuts a text only where the XMP written keeps it whole.
        Exiv2::XmpData xmp = m_xmp;
        const std::vector<std::string> dropped =
            image->mimeType() == "image/jpeg" ? fitIntoJpeg(xmp) : std::vector<std::string>();
        Exiv2::IptcData iptc = m_iptc;
        IptcText::encodeForFile(iptc, xmp);
        QStringList left;
        for (const std::string &property : dropped) {
            // A twin whose every text IPTC holds leaves nothing of the source out.
            if (!IptcXmpTwins::heldByIptc(m_xmp, property, iptc))
                left.append(metadataWriterXmpName(property));
        }
        image->setExifData(m_exif);
        image->setIptcData(iptc);
        image->setXmpData(xmp);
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
        if (leftOut)
            *leftOut = left;
        return true;
    } catch (const Exiv2::AnyError &error) {
        LOG_WARNING("export_metadata") << QStringLiteral("Exiv2 exception while writing to file ") + fileName
                + QStringLiteral(": '") + QString::fromUtf8(error.what()) + QStringLiteral("'\n");
        return false;
    }
}

} // namespace Export
} // namespace Project
