#pragma once

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

namespace Project {
namespace Export {

// What an export copies from the metadata of a source picture: what describes the picture's subject and
// its rights (who, what, where, when it was taken, captions, keywords, the camera's settings), never what
// describes the source's file (its ids, thumbnails and previews, processing settings, layers, colour mode,
// size and structure). The file written states its own facts beside what is copied.
class MetadataCopyRule
{
public:
    // Keeps in each container only the properties the rule copies.
    static void keepCopied(Exiv2::ExifData &exif);
    static void keepCopied(Exiv2::IptcData &iptc);
    static void keepCopied(Exiv2::XmpData &xmp);
};

} // namespace Export
} // namespace Project
