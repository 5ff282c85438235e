#pragma once

#include <QString>
#include <QVariant>

class CheckBox;
class DropdownBox;
class IntSliderSpinBox;

namespace Project::Export {
class Format;
}

// The option lists the output editor and the export settings dialog share for a format's type,
// its embedded colour profile and PNG compression, and the reading of a dropdown value as an enum.
namespace ExportFormatOptions {

// JPEG, TIFF and PNG, in this order.
void fillTypes(DropdownBox *box);
// The name the type lists show for the format's type: "JPEG", "PNG" or "TIFF".
QString typeName(const Project::Export::Format &format);
void fillColorProfiles(DropdownBox *box);
void fillPngCompression(DropdownBox *box);
// Selects a stored profile; one the list does not offer (a linear profile read from a file) is
// added as an extra option first, so it shows instead of being refused.
void selectColorProfile(DropdownBox *box, int profile);
// A dropdown value as an int enum value; 0 when it does not convert.
int toEnumValue(const QVariant &value);

// The inputs of the settings that belong to one format (JPEG's and PNG's).
struct FormatInputs
{
    IntSliderSpinBox *quality;
    CheckBox *progressive;
    CheckBox *saveForWeb;
    CheckBox *transparency;
    DropdownBox *pngCompression;
};
// Shows a JPEG's or a PNG's own settings in the inputs; a format of another type has none.
void showFormatSettings(Project::Export::Format *format, const FormatInputs &inputs);

} // namespace ExportFormatOptions
