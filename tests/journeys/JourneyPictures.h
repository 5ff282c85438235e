#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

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
// The picture the program draws where an image's file is missing, as its resources hold it.
QImage journeyMissingPlaceholder();
// The picture the program draws where an image's file cannot be read, as its resources hold it.
QImage journeyUnsupportedPlaceholder();
// Empty when the image shows the placeholder, scaled to the box its ground colour covers; otherwise what
// it shows instead. The box is the whole image where it is a file of a canvas the placeholder fills, the
// canvas's place where it is a view of it, a grab or a printed page.
QString journeyPlaceholderMismatch(const QImage &shown, const QImage &placeholder = journeyMissingPlaceholder());

// Where a picture of a canvas of one colour shows light ink, a text, on it: the box of the ink in canvas
// pixels. The picture shows the canvas in its colour (all of it, where the picture is a file of the canvas)
// at some scale: picture pixels per canvas pixel.
struct JourneyInkOnCanvas
{
    QRectF box;
    double scale = 0.0;

    bool isEmpty() const { return box.isEmpty(); }
    QString describe() const;
    // Within two pixels of each picture on every side.
    bool near(const JourneyInkOnCanvas &other) const;
};
// Light ink is past halfway from the canvas's red towards white.
JourneyInkOnCanvas journeyInkOnCanvas(const QImage &picture, const QColor &canvasColour, const QSize &canvasSize);
