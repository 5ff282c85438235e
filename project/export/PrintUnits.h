#pragma once

// Print units use the numbering of Qt's page-size units: 0 millimetre, 1 point, 2 inch, 3 pica,
// 4 didot, 5 cicero.
namespace Project {
namespace Export {

double unitsPerMillimetre(int unit);
double convertUnit(double value, int fromUnit, int toUnit);
double millimetresToPixels(double mm, double dpi);
double pixelsToMillimetres(double pixels, double dpi);

} // namespace Export
} // namespace Project
