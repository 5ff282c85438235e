#pragma once

#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <string>

namespace Project {
namespace Export {

// IPTC's texts and the XMP properties that hold the same ones, as the IPTC guidelines pair them. IPTC
// limits the length of each text; XMP does not, so a text that IPTC must cut is kept whole in its twin.
class IptcXmpTwins
{
public:
    // For each UTF-8 text of the IPTC that its dataset is too short for (IptcText::tooLong), makes its
    // twin hold it whole where the twin does not: a missing twin takes the dataset's every text (a list
    // of keywords all of them, so readers that take XMP before IPTC see the same list), and a list there
    // takes the cut texts it lacks. A twin that holds a text of its own keeps it: it is the source's.
    static void keepWhole(const Exiv2::IptcData &iptc, Exiv2::XmpData &xmp);
    // Whether the twin of the dataset (its key, as "Iptc.Application2.Caption") holds the dataset's UTF-8
    // text whole in that XMP: as its text, as one of its languages' or as an entry of its list.
    static bool twinHolds(const Exiv2::XmpData &xmp, const std::string &iptcKey, const std::string &text);
    // Whether every text the XMP property (its key, as "Xmp.dc.description") holds in that XMP is a text of
    // its twin's datasets in the IPTC, which so keeps all of it; false for a property that is no twin.
    static bool heldByIptc(const Exiv2::XmpData &xmp, const std::string &xmpKey, const Exiv2::IptcData &iptc);
};

} // namespace Export
} // namespace Project
