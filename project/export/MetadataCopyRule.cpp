#include "project/export/MetadataCopyRule.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace Project {
namespace Export {

namespace {

enum class CopyRuleFamily { Exif, Iptc, Xmp };

// A group of a container (an Exif directory, an IPTC record, an XMP namespace by the metadata library's
// prefix) and the properties of it that are copied: only the ones named, or all but the ones named. A name
// ending in "*" stands for every name it begins. A group that no row names is not copied.
struct CopyRuleRow
{
    CopyRuleFamily family;
    const char *group;
    bool allBut;
    std::vector<std::string> names;
};

const std::vector<CopyRuleRow> &copyRuleTable()
{
    using F = CopyRuleFamily;
    const bool only = false;
    const bool allBut = true;
    static const std::vector<CopyRuleRow> table{
        // The first directory: what the picture shows and who holds it, the camera that took it. Its
        // orientation is copied to be set upright; its dates, software and resolution are the file's own.
        // Windows' rating is kept in XMP alone.
        {F::Exif, "Image", only,
         {"ImageDescription", "Make", "Model", "Orientation", "Artist", "Copyright", "XPTitle", "XPComment",
          "XPAuthor", "XPKeywords", "XPSubject"}},
        // The capture: exposure, lens, flash, its dates and the scene. Not the id, dimensions, encoding,
        // colour space, modification offset, maker note (with the camera's previews) or subject area
        // (coordinates in the source's frame).
        {F::Exif, "Photo", only,
         {"ExposureTime", "FNumber", "ExposureProgram", "SpectralSensitivity", "ISOSpeedRatings", "OECF",
          "SensitivityType", "StandardOutputSensitivity", "RecommendedExposureIndex", "ISOSpeed",
          "ISOSpeedLatitudeyyy", "ISOSpeedLatitudezzz", "DateTimeOriginal", "DateTimeDigitized",
          "OffsetTimeOriginal", "OffsetTimeDigitized", "ShutterSpeedValue", "ApertureValue", "BrightnessValue",
          "ExposureBiasValue", "MaxApertureValue", "SubjectDistance", "MeteringMode", "LightSource", "Flash",
          "FocalLength", "UserComment", "SubSecTimeOriginal", "SubSecTimeDigitized", "Temperature", "Humidity",
          "Pressure", "WaterDepth", "Acceleration", "CameraElevationAngle", "FlashEnergy",
          "SpatialFrequencyResponse", "FocalPlaneXResolution", "FocalPlaneYResolution",
          "FocalPlaneResolutionUnit", "ExposureIndex", "SensingMethod", "FileSource", "SceneType", "CFAPattern",
          "CustomRendered", "ExposureMode", "WhiteBalance", "DigitalZoomRatio", "FocalLengthIn35mmFilm",
          "SceneCaptureType", "GainControl", "Contrast", "Saturation", "Sharpness", "DeviceSettingDescription",
          "SubjectDistanceRange", "CameraOwnerName", "BodySerialNumber", "LensSpecification", "LensMake",
          "LensModel", "LensSerialNumber"}},
        {F::Exif, "GPSInfo", allBut, {}},
        // Kept only where it names the colour space of the file's own pixels, which the file then states.
        {F::Exif, "Iop", only, {"InteroperabilityIndex", "InteroperabilityVersion"}},

        // The declared character set is needed to read the texts, which are then declared anew.
        {F::Iptc, "Envelope", only, {"CharacterSet"}},
        // The editorial record's descriptions of the picture; not its previews, rasterised caption, the
        // source's image type and layout, nor the program that wrote it, which is this one.
        {F::Iptc, "Application2", only,
         {"ObjectType", "ObjectAttribute", "ObjectName", "EditStatus", "EditorialUpdate", "Urgency", "Subject",
          "Category", "SuppCategory", "FixtureId", "Keywords", "LocationCode", "LocationName", "ReleaseDate",
          "ReleaseTime", "ExpirationDate", "ExpirationTime", "SpecialInstructions", "ActionAdvised",
          "ReferenceService", "ReferenceDate", "ReferenceNumber", "DateCreated", "TimeCreated",
          "DigitizationDate", "DigitizationTime", "ObjectCycle", "Byline", "BylineTitle", "City", "SubLocation",
          "ProvinceState", "CountryCode", "CountryName", "TransmissionReference", "Headline", "Credit",
          "Source", "Copyright", "Contact", "Caption", "Writer", "Language"}},

        // Dublin Core but the source's MIME type and identifier.
        {F::Xmp, "dc", allBut, {"format", "identifier"}},
        {F::Xmp, "xmpRights", allBut, {}},
        {F::Xmp, "iptc", allBut, {}},
        // The IPTC extension but the source's own id, its registry entries, its maximum size and the
        // regions measured in its frame.
        {F::Xmp, "iptcExt", allBut, {"DigImageGUID", "RegistryId", "MaxAvailHeight", "MaxAvailWidth", "ImageRegion"}},
        // Licensing, but what the source's file was delivered as.
        {F::Xmp, "plus", allBut, {"FileNameAsDelivered", "ImageFileFormatAsDelivered", "ImageFileSizeAsDelivered"}},
        {F::Xmp, "mwg-kw", allBut, {}},
        {F::Xmp, "lr", only, {"hierarchicalSubject"}},
        // The basic schema's creation date, rating and label; its thumbnails, dates of change and tool
        // are the source file's.
        {F::Xmp, "xmp", only, {"CreateDate", "Rating", "Label"}},
        // The IPTC fields kept in this namespace; not the source's colour mode, profile name, layers,
        // history or the documents placed in it.
        {F::Xmp, "photoshop", only,
         {"AuthorsPosition", "CaptionWriter", "Category", "City", "Country", "Credit", "DateCreated", "Headline",
          "Instructions", "Source", "State", "SupplementalCategories", "TransmissionReference", "Urgency"}},
        // The mirrors of the directories above, under the same rule.
        {F::Xmp, "tiff", only, {"ImageDescription", "Make", "Model", "Orientation", "Artist", "Copyright"}},
        {F::Xmp, "exif", only,
         {"ExposureTime", "FNumber", "ExposureProgram", "SpectralSensitivity", "ISOSpeedRatings", "OECF",
          "DateTimeOriginal", "DateTimeDigitized", "ShutterSpeedValue", "ApertureValue", "BrightnessValue",
          "ExposureBiasValue", "MaxApertureValue", "SubjectDistance", "MeteringMode", "LightSource", "Flash",
          "FocalLength", "UserComment", "FlashEnergy", "SpatialFrequencyResponse", "FocalPlaneXResolution",
          "FocalPlaneYResolution", "FocalPlaneResolutionUnit", "ExposureIndex", "SensingMethod", "FileSource",
          "SceneType", "CFAPattern", "CustomRendered", "ExposureMode", "WhiteBalance", "DigitalZoomRatio",
          "FocalLengthIn35mmFilm", "SceneCaptureType", "GainControl", "Contrast", "Saturation", "Sharpness",
          "DeviceSettingDescription", "SubjectDistanceRange", "GPS*"}},
        {F::Xmp, "exifEX", only,
         {"BodySerialNumber", "CameraOwnerName", "LensMake", "LensModel", "LensSerialNumber", "LensSpecification",
          "PhotographicSensitivity", "RecommendedExposureIndex", "SensitivityType", "StandardOutputSensitivity",
          "ISOSpeed", "ISOSpeedLatitudeyyy", "ISOSpeedLatitudezzz"}},
        {F::Xmp, "aux", only,
         {"ApproximateFocusDistance", "Firmware", "FlashCompensation", "ImageNumber", "Lens", "LensID", "LensInfo",
          "LensSerialNumber", "OwnerName", "SerialNumber"}},
    };
    return table;
}

bool copyRuleNames(const std::vector<std::string> &names, const std::string &name)
{
    return std::any_of(names.begin(), names.end(), [&name](const std::string &entry) {
        return entry.back() == '*' ? name.compare(0, entry.size() - 1, entry, 0, entry.size() - 1) == 0
                                   : name == entry;
    });
}

bool copyRuleCopies(CopyRuleFamily family, const std::string &group, const std::string &name)
{
    for (const CopyRuleRow &row : copyRuleTable()) {
        if (row.family == family && group == row.group)
            return copyRuleNames(row.names, name) != row.allBut;
    }
    return false;
}

} // namespace

void MetadataCopyRule::keepCopied(Exiv2::ExifData &exif)
{
    for (auto it = exif.begin(); it != exif.end();)
        it = copyRuleCopies(CopyRuleFamily::Exif, it->groupName(), it->tagName()) ? std::next(it) : exif.erase(it);
}

void MetadataCopyRule::keepCopied(Exiv2::IptcData &iptc)
{
    for (auto it = iptc.begin(); it != iptc.end();)
        it = copyRuleCopies(CopyRuleFamily::Iptc, it->recordName(), it->tagName()) ? std::next(it) : iptc.erase(it);
}

void MetadataCopyRule::keepCopied(Exiv2::XmpData &xmp)
{
    for (auto it = xmp.begin(); it != xmp.end();) {
        // A member of an array ("subject[1]") or of a structure ("Flash/exif:Fired") goes with its property.
        const std::string name = it->tagName();
        const bool copied = copyRuleCopies(CopyRuleFamily::Xmp, it->groupName(), name.substr(0, name.find_first_of("[/")));
        it = copied ? std::next(it) : xmp.erase(it);
    }
}

} // namespace Export
} // namespace Project
