#pragma once

#include <QString>
#include <QVariant>

class DropdownBox;

// The option lists the output editor and the export settings dialog share for a format's type,
// its embedded colour profile and PNG compression, and the reading of a dropdown value as an enum.
namespace ExportFormatOptions {

void fillTypes(DropdownBox *box);
void fillColorProfiles(DropdownBox *box);
void fillPngCompression(DropdownBox *box);
// Selects a stored profile; one the list does not offer (a linear profile read from a file) is
// added as an extra option first, so it shows instead of being refused.
void selectColorProfile(DropdownBox *box, int profile);
// A dropdown value as an int enum value; 0 when it does not convert.
int toEnumValue(const QVariant &value);

} // namespace ExportFormatOptions
