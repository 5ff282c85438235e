/*
 * Pairs IPTC text datasets with XMP properties through one fixed table that is searched from
 * either side. keepWhole puts texts too long for their datasets into the XMP, twinHolds then tells
 * IptcText::encodeForFile which texts may be cut, and heldByIptc tells the writer whether a
 * property it dropped from the XMP still lives in the IPTC. The order matters: keepWhole must see
 * the texts before any is cut, and twinHolds must be asked about the very XMP that is written.
 * Texts are compared byte for byte, so both sides have to be in UTF-8. Nothing is remembered
 * between calls.
 */
#include "project/export/IptcXmpTwins.h"

#include "app/Log.h"
#include "project/export/IptcText.h"

#include <QString>

#include <exiv2/error.hpp>
#include <exiv2/properties.hpp>
#include <exiv2/value.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace Project {
namespace Export {

namespace {

struct IptcXmpTwin
{
    // Full Exiv2 keys, compared as whole strings: "Xmp.dc.subject[1]" matches no pair,
    // "Xmp.dc.subject" does.
    const char *iptc;
    const char *xmp;
};

// The IPTC Core's pairs of an editorial dataset and the XMP property that replaces it.
const IptcXmpTwin iptcXmpTwins[] = {
    {"Iptc.Application2.ObjectName", "Xmp.dc.title"},
    {"Iptc.Application2.Category", "Xmp.photoshop.Category"},
    {"Iptc.Application2.SuppCategory", "Xmp.photoshop.SupplementalCategories"},
    {"Iptc.Application2.Keywords", "Xmp.dc.subject"},
    {"Iptc.Application2.SpecialInstructions", "Xmp.photoshop.Instructions"},
    {"Iptc.Application2.Byline", "Xmp.dc.creator"},
    {"Iptc.Application2.BylineTitle", "Xmp.photoshop.AuthorsPosition"},
    {"Iptc.Application2.City", "Xmp.photoshop.City"},
    {"Iptc.Application2.SubLocation", "Xmp.iptc.Location"},
    {"Iptc.Application2.ProvinceState", "Xmp.photoshop.State"},
    {"Iptc.Application2.CountryCode", "Xmp.iptc.CountryCode"},
    {"Iptc.Application2.CountryName", "Xmp.photoshop.Country"},
    {"Iptc.Application2.TransmissionReference", "Xmp.photoshop.TransmissionReference"},
    {"Iptc.Application2.Headline", "Xmp.photoshop.Headline"},
    {"Iptc.Application2.Credit", "Xmp.photoshop.Credit"},
    {"Iptc.Application2.Source", "Xmp.photoshop.Source"},
    {"Iptc.Application2.Copyright", "Xmp.dc.rights"},
    {"Iptc.Application2.Caption", "Xmp.dc.description"},
    {"Iptc.Application2.Writer", "Xmp.photoshop.CaptionWriter"},
};

// The pair in which the dataset's key (side &IptcXmpTwin::iptc) or the property's (&IptcXmpTwin::xmp) is
// that key; null for a key that no pair names.
const IptcXmpTwin *iptcXmpTwinOf(const std::string &key, const char *IptcXmpTwin::*side)
{
    const auto twin = std::find_if(std::begin(iptcXmpTwins), std::end(iptcXmpTwins),
                                   [&key, side](const IptcXmpTwin &pair) { return key == pair.*side; });
    // The pointer goes into the constant table, so it stays valid and callers do not own it.
    return twin == std::end(iptcXmpTwins) ? nullptr : &*twin;
}

// The twin's value with the dataset's texts, or null where the twin keeps what it holds.
Exiv2::Value::AutoPtr iptcXmpTwinValue(const Exiv2::XmpKey &key, const Exiv2::Xmpdatum *present,
                                       const std::vector<std::string> &texts, const std::vector<std::string> &cutTexts)
{
    // The library's type for the property decides between list and text here, not the type of the
    // value present.
    const Exiv2::TypeId type = Exiv2::XmpProperties::propertyType(key);
    if (type == Exiv2::xmpBag || type == Exiv2::xmpSeq) {
        Exiv2::XmpArrayValue list(type);
        std::vector<std::string> held;
        if (present) {
            for (long i = 0; i < present->count(); ++i)
                held.push_back(present->toString(i));
        }
        // The entries present go in first and in their order, because the new value replaces the
        // old one as a whole.
        for (const std::string &text : held)
            list.read(text);
        // A twin that exists gets only what IPTC will lose. With "a" present and the keywords "b"
        // and an overlong "c", the list becomes "a", "c"; with no twin it becomes "b", "c".
        const std::vector<std::string> &added = present ? cutTexts : texts;
        bool changed = false;
        for (const std::string &text : added) {
            if (std::find(held.begin(), held.end(), text) == held.end()) {
                list.read(text);
                // Remembering the added text keeps a keyword that the IPTC repeats from entering
                // the list twice.
                held.push_back(text);
                changed = true;
            }
        }
        return changed ? Exiv2::Value::AutoPtr(list.clone().release()) : Exiv2::Value::AutoPtr();
    }
    // A text in several languages holds the default language's at index 0.
    if (present && !present->toString(0).empty())
        return Exiv2::Value::AutoPtr();
    if (type == Exiv2::langAlt) {
        // The dataset's text is the default language's, beside the other languages there.
        Exiv2::Value::AutoPtr value = present ? present->getValue() : Exiv2::Value::create(Exiv2::langAlt);
        // Reading sets the entry of the named language alone, so the other languages in the copied
        // value survive.
        value->read("lang=\"x-default\" " + texts.front());
        return value;
    }
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::xmpText);
    // A property of one text takes the first dataset's only. A different text in a repeated
    // dataset is then not found by twinHolds, and encodeForFile leaves it uncut.
    value->read(texts.front());
    return value;
}

// The texts of an XMP property: its text, each of its languages' or each entry of its list.
std::vector<std::string> iptcXmpTwinTexts(const Exiv2::Xmpdatum &datum)
{
    const Exiv2::Value::AutoPtr value = datum.getValue();
    std::vector<std::string> texts;
    if (!value.get())
        return texts;
    // Here the type of the value itself counts, since a source may hold a property in another form
    // than the library's table expects. It also makes the cast to LangAltValue below valid.
    const Exiv2::TypeId type = value->typeId();
    if (type == Exiv2::langAlt) {
        for (const auto &language : static_cast<const Exiv2::LangAltValue &>(*value).value_)
            texts.push_back(language.second);
    } else if (type == Exiv2::xmpBag || type == Exiv2::xmpSeq || type == Exiv2::xmpAlt) {
        for (long i = 0; i < value->count(); ++i)
            texts.push_back(value->toString(i));
    } else {
        texts.push_back(value->toString());
    }
    return texts;
}

} // namespace

void IptcXmpTwins::keepWhole(const Exiv2::IptcData &iptc, Exiv2::XmpData &xmp)
{
    for (const IptcXmpTwin &twin : iptcXmpTwins) {
        std::vector<std::string> texts;
        std::vector<std::string> cutTexts;
        for (const Exiv2::Iptcdatum &datum : iptc) {
            if (datum.key() != twin.iptc)
                continue;
            texts.push_back(datum.toString());
            if (IptcText::tooLong(datum))
                cutTexts.push_back(datum.toString());
        }
        // Texts that all fit need no twin, so such a pair leaves the XMP as it is, even where the
        // property is missing. Past this point texts has at least one entry, which
        // iptcXmpTwinValue relies on when it takes the first.
        if (cutTexts.empty())
            continue;
        // Caught per pair, so one property that fails does not stop the rest. Its text is then
        // missing from the twin and therefore stays uncut in the IPTC.
        try {
            const Exiv2::XmpKey key(twin.xmp);
            const auto present = xmp.findKey(key);
            Exiv2::Value::AutoPtr value =
                iptcXmpTwinValue(key, present == xmp.end() ? nullptr : &*present, texts, cutTexts);
            if (!value.get())
                continue;
            // An existing property is changed in place, as adding would put a second one with the
            // same key beside it.
            if (present != xmp.end())
                present->setValue(value.get());
            else
                xmp.add(key, value.get());
        } catch (const Exiv2::AnyError &error) {
            LOG_WARNING("export_metadata") << QStringLiteral("Could not keep the whole text in")
                                           << QString::fromLatin1(twin.xmp) << QString::fromUtf8(error.what());
        }
    }
}

bool IptcXmpTwins::twinHolds(const Exiv2::XmpData &xmp, const std::string &iptcKey, const std::string &text)
{
    const IptcXmpTwin *twin = iptcXmpTwinOf(iptcKey, &IptcXmpTwin::iptc);
    if (!twin)
        return false;
    const auto property = xmp.findKey(Exiv2::XmpKey(twin->xmp));
    if (property == xmp.end())
        return false;
    const std::vector<std::string> texts = iptcXmpTwinTexts(*property);
    // Only an equal text counts: a twin that holds merely the beginning of it gives false, and the
    // caller then does not cut.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool IptcXmpTwins::heldByIptc(const Exiv2::XmpData &xmp, const std::string &xmpKey, const Exiv2::IptcData &iptc)
{
    const IptcXmpTwin *twin = iptcXmpTwinOf(xmpKey, &IptcXmpTwin::xmp);
    if (!twin)
        return false;
    std::vector<std::string> iptcTexts;
    for (const Exiv2::Iptcdatum &datum : iptc) {
        if (datum.key() == twin->iptc)
            iptcTexts.push_back(datum.toString());
    }
    // Walks all properties instead of finding one key, because members of a structure are separate
    // entries with longer keys.
    for (const Exiv2::Xmpdatum &datum : xmp) {
        const std::string key = datum.key();
        // The character after the name decides: for "Xmp.dc.title", 12 characters long,
        // "Xmp.dc.title[1]" has "[" at index 12 and is a member, while a key "Xmp.dc.titles" has
        // "s" there and is not. The size check comes first so that this index exists.
        const bool member = key.size() > xmpKey.size() && key.compare(0, xmpKey.size(), xmpKey) == 0 &&
                            (key[xmpKey.size()] == '[' || key[xmpKey.size()] == '/');
        // A structure in place of the twin's text holds what no dataset does.
        if (member)
            return false;
        if (key != xmpKey)
            continue;
        for (const std::string &text : iptcXmpTwinTexts(datum)) {
            if (!text.empty() && std::find(iptcTexts.begin(), iptcTexts.end(), text) == iptcTexts.end())
                return false;
        }
    }
    // Also reached when the XMP lacks the property or holds only empty texts, as nothing is then
    // lost.
    return true;
}

} // namespace Export
} // namespace Project
