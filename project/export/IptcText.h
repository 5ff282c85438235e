#pragma once

#include <QString>

#include <exiv2/iptc.hpp>

namespace Project {
namespace Export {

// IPTC keeps its texts as bytes in the one character set its envelope declares; readers take the texts
// of IPTC that declares none as Latin-1. This program declares UTF-8 for the texts it adds, so texts
// taken over from another file are brought into UTF-8 first.
class IptcText
{
public:
    // Every text dataset in UTF-8: converted from the set the data declares, or, where it declares none
    // (or one not known here) and a text is not valid UTF-8, from Latin-1. The data then declares UTF-8
    // when any text goes beyond ASCII, and no set otherwise.
    static void convertToUtf8(Exiv2::IptcData &iptc);
    // Declares UTF-8 when any text goes beyond ASCII; the texts must be UTF-8.
    static void declareUtf8(Exiv2::IptcData &iptc);
    // One text dataset of that data as a reader takes it, by the same rule; its bytes as they are where
    // the dataset holds no text.
    static QString toUnicode(const Exiv2::IptcData &iptc, const Exiv2::Iptcdatum &datum);
};

} // namespace Export
} // namespace Project
