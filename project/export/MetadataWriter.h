#pragma once

#include <QByteArray>
#include <QString>

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

namespace Project {
namespace Export {

// The Exif, IPTC and XMP one exported file receives. A value: every export task gets its own copy.
class MetadataWriter
{
public:
    // Stamped with this program and the current time.
    MetadataWriter();

    // Marks the record as written by this program, now.
    void stamp();
    // An invalid key is logged and changes nothing. An IPTC key repeated in the record is left with
    // the one value.
    void setExif(const QString &key, const QString &value);
    void setIptc(const QString &key, const QString &value);
    // The user's creator and copyright, in place of any a source image named, in each place readers take
    // a creator or a copyright from: Exif, IPTC and XMP.
    void setCreator(const QString &creator);
    void setCopyright(const QString &copyright);
    // The resolution the file claims, in place of any a source image's metadata brought: readers take
    // the Exif one before the file format's own. Written as resolutionFraction gives it.
    void setResolution(double dotsPerInch);
    // A positive resolution as the unsigned fraction nearest to it whose denominator is at most a million,
    // never 0: what Exif, XMP and TIFF claim.
    struct Fraction
    {
        quint32 numerator = 1;
        quint32 denominator = 1;
    };
    static Fraction resolutionFraction(double dotsPerInch);

    // What the file the record goes into holds.
    struct Picture
    {
        int width = 0;
        int height = 0;
        // Format::Type.
        int formatType = -1;
        // The ColorManagement::EmbeddedColorProfile the pixels are encoded in; NONE for sRGB.
        int colorProfile = 0;
        // The description of the ICC profile the file embeds; empty when it embeds none.
        QString embeddedProfileName;
    };
    // Makes the record state the file's own size and the colour space of its pixels, and keeps in it
    // only what its kind of file may hold: readers believe the Exif colour tags before the pixels.
    void describe(const Picture &picture);

    // Takes over all metadata of a source image, made fit for a file of other size, orientation and
    // kind, with its IPTC texts in UTF-8, then stamps again. False (and the record unchanged) when it
    // cannot be read.
    bool readFrom(const QString &imagePath);
    // Writes the record into an encoded image file held in memory, replacing the metadata it
    // carried (its colour profile stays). The bytes are unchanged when this fails.
    bool writeTo(QByteArray *fileData, const QString &fileName) const;

    const Exiv2::ExifData &exifData() const { return m_exif; }
    const Exiv2::IptcData &iptcData() const { return m_iptc; }
    const Exiv2::XmpData &xmpData() const { return m_xmp; }

    // The Exif date-time form of the local time now.
    static QString dateTimeText();

private:
    void normaliseForExport();
    bool hasXmp(const char *key) const;
    // The property of that key with the one value, replacing any it had.
    void setXmp(const char *key, const QString &value);
    void eraseXmp(const char *key);

    Exiv2::ExifData m_exif;
    Exiv2::IptcData m_iptc;
    Exiv2::XmpData m_xmp;
};

} // namespace Export
} // namespace Project
