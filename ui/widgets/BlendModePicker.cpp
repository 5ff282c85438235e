/*
 * Fills a dropdown from a table of grouped blend modes, with a separator before each group but the
 * first, and starts on Normal.
 */
#include "ui/widgets/BlendModePicker.h"

BlendModePicker::BlendModePicker(QWidget *parent)
    : DropdownBox(parent)
{
    // The numbers are option ids, independent of the display order: Add is 6 yet stands after 9.
    const QList<QList<QPair<int, const char *>>> groups = {
        {{0, "Normal"}, {1, "Dissolve"}},
        {{3, "Darken"}, {4, "Multiply"}, {5, "Color burn"}},
        {{7, "Lighten"}, {8, "Screen"}, {9, "Color dodge"}, {6, "Add"}},
        {{10, "Overlay"}, {11, "Soft light"}, {12, "Hard light"}},
        {{13, "Difference"}, {14, "Exclusion"}, {2, "Subtract"}, {20, "Divide"}},
        {{15, "Average"}, {16, "Hue"}, {17, "Saturation"}, {18, "Color"}, {19, "Luminosity"}},
    };
    for (int g = 0; g < groups.size(); ++g) {
        if (g > 0)
            addSeparator();
        for (const auto &mode : groups.at(g))
            addOption(mode.first, QString::fromLatin1(mode.second));
    }
    setInitialValue(0);
}
