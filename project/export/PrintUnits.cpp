/*
 * Converts lengths between print units by way of millimetres, and between millimetres and pixels
 * at a given dpi.
 */
#include "project/export/PrintUnits.h"

namespace Project {
namespace Export {

double unitsPerMillimetre(int unit)
{
    // Single-precision factors: stored print layouts were computed with exactly these.
    switch (unit) {
    case 1:
        return double(2.83465f);
    case 2:
        return double(0.03937f);
    case 3:
        return double(0.236222f);
    case 4:
        return double(2.652519f);
    case 5:
        return double(0.221648f);
    // Unit 0, millimetre, lands here, and so does any number outside 1 to 5.
    default:
        return 1.0;
    }
}

double convertUnit(double value, int fromUnit, int toUnit)
{
    // 72 points to inches: 72 / 2.83465 is about 25.4 mm, times 0.03937 is about 1.
    return value / unitsPerMillimetre(fromUnit) * unitsPerMillimetre(toUnit);
}

double millimetresToPixels(double mm, double dpi)
{
    return mm / 10.0 * (dpi / 2.54);
}

double pixelsToMillimetres(double pixels, double dpi)
{
    return 2.54 / dpi * pixels * 10.0;
}

} // namespace Export
} // namespace Project
