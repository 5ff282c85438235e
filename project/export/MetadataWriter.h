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
    // An invalid key is logged and changes nothing.
    void setExif(const QString &key, const QString &value);
    void setIptc(const QString &key, const QString &value);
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

    // Takes over all metadata of a source image, made fit for a file of other size and
    // orientation, then stamps again. False (and the record unchanged) when it cannot be read.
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

    Exiv2::ExifData m_exif;
    Exiv2::IptcData m_iptc;
    Exiv2::XmpData m_xmp;
};

} // namespace Export
} // namespace Project
