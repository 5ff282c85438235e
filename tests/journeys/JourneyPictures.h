#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// Four flat quarters (red, green, blue, yellow from the top left), so that a scaled, placed or converted
// copy still shows each colour at its quarter's centre.
QImage journeyQuarteredPicture(const QSize &size);
// A photograph's worth of grain around one colour, the same for the same seed, so that compressing it
// takes about as long as compressing a real photograph.
QImage journeyGrainyPicture(const QSize &size, const QColor &colour, quint32 seed);
// The mean colour of the middle tenth of the picture.
QColor journeyMiddleColour(const QImage &image);
// Whether each channel of actual lies within tolerance of expected's.
bool journeyColoursNear(const QColor &actual, const QColor &expected, int tolerance);
