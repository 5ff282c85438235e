#include "project/export/IptcText.h"

#include "app/Log.h"
#include "project/export/IptcXmpTwins.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <exiv2/datasets.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace Project {
namespace Export {

namespace {

const char iptcTextCharacterSetKey[] = "Iptc.Envelope.CharacterSet";
// ISO 2022's designation of UTF-8.
const char iptcTextUtf8[] = "\x1b%G";

// The codec of a declared part of ISO 8859, designated as a 96-character set (ESC, then "-", "." or "/",
// then the set's final byte); null for any other declaration.
QTextCodec *iptcTextDeclaredCodec(const std::string &declaration)
{
    if (declaration.size() != 3 || declaration[0] != '\x1b' ||
        std::string("-./").find(declaration[1]) == std::string::npos)
        return nullptr;
    static const struct
    {
        char finalByte;
        const char *name;
    } parts[] = {{'A', "ISO-8859-1"}, {'B', "ISO-8859-2"}, {'C', "ISO-8859-3"},
                 {'D', "ISO-8859-4"}, {'L', "ISO-8859-5"}, {'G', "ISO-8859-6"},
                 {'F', "ISO-8859-7"}, {'H', "ISO-8859-8"}, {'M', "ISO-8859-9"}};
    for (const auto &part : parts) {
        if (declaration[2] == part.finalByte)
            return QTextCodec::codecForName(part.name);
    }
    return nullptr;
}

bool iptcTextIsAscii(const std::string &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Datasets the library knows to hold text; an unknown one may hold anything.
bool iptcTextHoldsText(const Exiv2::Iptcdatum &datum)
{
    return datum.key() != iptcTextCharacterSetKey &&
           Exiv2::IptcDataSets::dataSetType(datum.tag(), datum.record()) == Exiv2::string &&
           Exiv2::IptcDataSets::dataSetName(datum.tag(), datum.record()).compare(0, 2, "0x") != 0;
}

// The codec a text of that data is read with where it is not plain ASCII: the declared part of ISO 8859's,
// or else UTF-8 where the text is valid UTF-8 and Latin-1 where not.
QTextCodec *iptcTextCodec(const Exiv2::IptcData &iptc, const std::string &bytes)
{
    const auto declaration = iptc.findKey(Exiv2::IptcKey(iptcTextCharacterSetKey));
    QTextCodec *declared = declaration == iptc.end() ? nullptr : iptcTextDeclaredCodec(declaration->toString());
    if (declared)
        return declared;
    return QTextCodec::codecForName(IptcText::isUtf8(bytes) ? "UTF-8" : "ISO-8859-1");
}

// The most bytes the dataset may hold; none for one the library does not know.
std::string::size_type iptcTextMaxBytes(const Exiv2::Iptcdatum &datum)
{
    const Exiv2::DataSet *list = datum.record() == Exiv2::IptcDataSets::envelope ? Exiv2::IptcDataSets::envelopeRecordList()
                                 : datum.record() == Exiv2::IptcDataSets::application2
                                     ? Exiv2::IptcDataSets::application2RecordList()
                                     : nullptr;
    for (; list && list->number_ != 0xffff; ++list) {
        if (list->number_ == datum.tag())
            return list->maxbytes_;
    }
    return std::string::npos;
}

// The longest start of UTF-8 text that ends with a whole character and takes at most that many bytes.
std::string iptcTextCutUtf8(const std::string &text, std::string::size_type maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::string::size_type cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace

bool IptcText::isUtf8(const std::string &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.data(), int(bytes.size()), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString IptcText::toUnicode(const Exiv2::IptcData &iptc, const Exiv2::Iptcdatum &datum)
{
    const std::string bytes = datum.toString();
    if (!iptcTextHoldsText(datum) || iptcTextIsAscii(bytes))
        return QString::fromUtf8(bytes.data(), int(bytes.size()));
    return iptcTextCodec(iptc, bytes)->toUnicode(bytes.data(), int(bytes.size()));
}

void IptcText::convertToUtf8(Exiv2::IptcData &iptc)
{
    const auto declaration = iptc.findKey(Exiv2::IptcKey(iptcTextCharacterSetKey));
    if (declaration != iptc.end() && declaration->toString() != iptcTextUtf8
        && !iptcTextDeclaredCodec(declaration->toString()))
        LOG_WARNING("export_metadata") << QStringLiteral(
            "The IPTC declares a character set not known here; its texts that are not UTF-8 are taken as Latin-1");
    // Converted all from the source's declaration before any text is rewritten.
    std::vector<QString> texts;
    for (const Exiv2::Iptcdatum &datum : iptc)
        texts.push_back(toUnicode(iptc, datum));
    auto text = texts.begin();
    for (Exiv2::Iptcdatum &datum : iptc) {
        if (iptcTextHoldsText(datum))
            datum.setValue(text->toUtf8().toStdString());
        ++text;
    }
    declareUtf8(iptc);
}

bool IptcText::tooLong(const Exiv2::Iptcdatum &datum)
{
    return iptcTextHoldsText(datum) && datum.toString().size() > iptcTextMaxBytes(datum);
}

void IptcText::encodeForFile(Exiv2::IptcData &iptc, const Exiv2::XmpData &xmp)
{
    for (Exiv2::Iptcdatum &datum : iptc) {
        if (tooLong(datum) && IptcXmpTwins::twinHolds(xmp, datum.key(), datum.toString()))
            datum.setValue(iptcTextCutUtf8(datum.toString(), iptcTextMaxBytes(datum)));
    }
    declareUtf8(iptc);
}

void IptcText::declareUtf8(Exiv2::IptcData &iptc)
{
    bool beyondAscii = false;
    for (const Exiv2::Iptcdatum &datum : iptc)
        beyondAscii = beyondAscii || (iptcTextHoldsText(datum) && !iptcTextIsAscii(datum.toString()));
    auto declaration = iptc.findKey(Exiv2::IptcKey(iptcTextCharacterSetKey));
    if (declaration != iptc.end())
        iptc.erase(declaration);
    if (beyondAscii)
        iptc[iptcTextCharacterSetKey] = std::string(iptcTextUtf8);
}

} // namespace Export
} // namespace Project
