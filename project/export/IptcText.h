#pragma once

#include <QString>

#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <string>

namespace Project {
namespace Export {

// IPTC keeps its texts as bytes in the one character set its envelope declares; readers take the texts
// of IPTC that declares none as Latin-1. A record holds its texts in UTF-8, so texts taken over from
// another file are brought into UTF-8 first, and a file receives them in the set that holds them whole.
class IptcText
{
public:
    // Every text dataset in UTF-8: converted from the part of ISO 8859 the data declares; otherwise (UTF-8
    // declared, no set or one not known here) a text that is valid UTF-8 is taken as it is, and any other
    // as Latin-1, in which the tools that write other sets write it and whatever else the data holds:
    // data merged from several blocks may declare for texts that another wrote. The data then declares
    // UTF-8 when any text goes beyond ASCII, and no set otherwise.
    static void convertToUtf8(Exiv2::IptcData &iptc);
    // Declares UTF-8 when any text goes beyond ASCII; the texts must be UTF-8.
    static void declareUtf8(Exiv2::IptcData &iptc);
    // The UTF-8 texts of a record as a file holds them beside that XMP: in UTF-8, declared so when any goes
    // beyond ASCII, which every reader follows, each text whose XMP twin holds it whole (IptcXmpTwins) cut at
    // the last whole character within the length of its dataset. Any other text stays whole, with no twin,
    // with a twin of a text of its own or one the XMP has no room for: readers take a dataset longer than
    // its length, and a cut would lose the text from every place. Readers of other sets than UTF-8 and
    // Latin-1 are rare, and readers of Latin-1 alone take a declared set for none.
    static void encodeForFile(Exiv2::IptcData &iptc, const Exiv2::XmpData &xmp);
    // Whether a UTF-8 text dataset holds more than its dataset's length allows; false for one that holds
    // no text.
    static bool tooLong(const Exiv2::Iptcdatum &datum);
    // One text dataset of that data as a reader takes it, by the same rule; its bytes as they are where
    // the dataset holds no text.
    static QString toUnicode(const Exiv2::IptcData &iptc, const Exiv2::Iptcdatum &datum);
    static bool isUtf8(const std::string &bytes);
};

} // namespace Export
} // namespace Project
