#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <set>
#include <string>
#include <vector>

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
    // a creator, a copyright or the holder of the rights from: Exif, IPTC and XMP. Who else the source
    // names for them goes: beside a creator, the source creator's contact and job title; beside a
    // copyright, the source's licensor, rights web page and credit line. Terms of use stay.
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
    // Makes the record state the file's own facts in each container that holds them: its size and the
    // colour space of its pixels (readers believe the Exif colour tags before the pixels), the time it is
    // written with this machine's offset from UTC, this program as its tool, and ids of its own, naming
    // the source's as what it derives from; and keeps in it only what its kind of file may hold: a TIFF
    // keeps Windows' texts in XMP alone.
    void describe(const Picture &picture);

    // Takes over what the metadata of a source image tells of its subject and rights (MetadataCopyRule),
    // with its texts in UTF-8 and each IPTC text too long for IPTC whole in its XMP twin, Windows' rating
    // in XMP alone, and the lens a maker note alone names as the Exif and XMP lens model, in the note's own
    // words where it has them; then stamps again. False (and the record unchanged) when it cannot be read.
    bool readFrom(const QString &imagePath);
    // Writes the record into an encoded image file held in memory, replacing the metadata it
    // carried (its colour profile stays). The bytes are unchanged when this fails. What the record
    // copied from a source and a JPEG's XMP has no room for is left out, the largest property first,
    // and named in leftOut ("dc:subject") unless its IPTC twin keeps all it held: an IPTC text is cut to
    // its dataset's length only where the XMP written holds it whole.
    bool writeTo(QByteArray *fileData, const QString &fileName, QStringList *leftOut = nullptr) const;

    const Exiv2::ExifData &exifData() const { return m_exif; }
    const Exiv2::IptcData &iptcData() const { return m_iptc; }
    const Exiv2::XmpData &xmpData() const { return m_xmp; }

    // The Exif date-time form of the local time now.
    static QString dateTimeText();

private:
    void normaliseForExport();
    void describeOwnXmp(const Picture &picture);
    // The Exif tag's text as the XMP property, where the XMP lacks that.
    void copyIntoXmp(const char *exifKey, const char *xmpKey);
    // Windows' texts, which TIFF readers do not know, out of the first directory and into XMP where it
    // lacks them.
    void moveWindowsTextsIntoXmp();
    void eraseIptc(const char *key);
    bool hasXmp(const char *key) const;
    // The property of that key with the one value, replacing any it had.
    void setXmp(const char *key, const QString &value);
    // An ordered array of one structure whose field holds the name, replacing the array it was.
    void setXmpName(const char *array, const char *field, const QString &name);
    void eraseXmp(const char *key);
    // Leaves out the copied XMP properties a JPEG has no room for, the largest first; the keys of the
    // ones left out.
    std::vector<std::string> fitIntoJpeg(Exiv2::XmpData &xmp) const;

    Exiv2::ExifData m_exif;
    Exiv2::IptcData m_iptc;
    Exiv2::XmpData m_xmp;
    // The ids of the source's file, which the files written name as what they derive from.
    std::string m_sourceDocumentId;
    std::string m_sourceInstanceId;
    std::string m_sourceOriginalDocumentId;
    bool m_sourceHadImageId = false;
    // When the record was last stamped: the time the file is written, as Exif tells it.
    QDateTime m_stamped;
    // The XMP properties the record sets itself, which a lack of room never leaves out.
    std::set<std::string> m_ownXmp;
};

} // namespace Export
} // namespace Project
