#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

class ShownLayerArea;

// How a layer's own image is kept when the device cannot hold it at the render's resolution. Where
// the canvas alone reads it, at the density the composite reads it with (a layer scaled down on the
// canvas needs no more), on the canvas's own pixel grid where the canvas meets it so, and as the
// window the canvas shows; where masks and effects draw over it, at the render's resolution, as the
// window the canvas shows with what they read around it. Where even that exceeds the device it is
// reduced, all of it where masks and effects need it, as far as the device needs. Sizes and windows
// count rows from the bottom, as the images do.
class LayerImageFit
{
public:
    // RGBA half floats, as the layer images are.
    static constexpr int bytesPerPixel = 8;
    // Stored pixels kept around the shown part, for the filtering at the canvas's edges.
    static constexpr int windowMargin = 2;
    // The most pixels the images masks and effects draw over keep where they keep more of a layer than
    // the canvas shows, about as many as the padded layer images are limited to
    // (LayerRenderer::limitMaxSize).
    static constexpr double contextPixels = 52.0e6;

    // Whether an image of that size fits one device image.
    static bool fits(QSize size, QSize deviceLimit, quint64 deviceBytes);

    // For an image of imageSize layer pixels rendered at renderScale, on a layer scaled by scaleX and
    // scaleY. shownArea is the part of the image the canvas shows, in layer pixels, or empty where
    // the whole image is needed.
    static LayerImageFit choose(QSize imageSize, float renderScale, float scaleX, float scaleY,
                                const QRectF &shownArea, QSize deviceLimit, quint64 deviceBytes);

    // A picture of imageSize layer pixels that the canvas alone reads, not turned (or by half a turn)
    // and at no more than renderScale times its own size: each stored pixel is one of the canvas's render pixels, so the
    // composite takes the picture's pixels as they are kept, scaled once. Invalid where the canvas
    // does not meet the picture so, or where even the part it shows exceeds the device.
    static LayerImageFit onCanvasGrid(QSize imageSize, float renderScale, const ShownLayerArea &shown,
                                      QSize deviceLimit, quint64 deviceBytes);

    // A layer image of paddedSize render pixels that masks and effects draw over at the render's
    // resolution: the part the canvas shows (shownArea, render pixels of that image), grown by what
    // they read around each pixel (reach) and, with context, further towards the whole as far as the
    // device and contextPixels allow, for effects that read further than they say. All of it where
    // that fits. Invalid where even the part shown with its reach exceeds the device; where all of the
    // reach is needed (an effect whose result anywhere depends on it), also where the canvas would need
    // more than the device holds somewhere else on the layer, so that each of the layer's pixels comes
    // out alike wherever the canvas shows it.
    static LayerImageFit aroundShownArea(QSize paddedSize, float renderScale, const QRectF &shownArea, int reach,
                                         bool reachNeeded, bool context, QSize deviceLimit, quint64 deviceBytes);

    // A layer image of paddedSize render pixels, the layer's own pixels starting at paddingOffset, that
    // effects draw over, kept as onCanvasGrid keeps the plain picture: each stored pixel one of the
    // canvas's render pixels, as the part the canvas shows, grown by what the effects read around each
    // pixel (reach, in stored pixels) and, with context, further as aroundShownArea grows it. The phase
    // is that of the layer's own pixels; the window counts the stored pixels of the padded image, whose
    // grid starts paddedPhase before it. Where the part shown with its reach exceeds the device, it
    // keeps as much of the reach as the device holds besides the part shown, unless all of the reach is
    // needed, as for aroundShownArea; invalid where the canvas does not meet the layer so, or where even
    // the part shown (with all of its reach, wherever the canvas lay, where it is needed) exceeds the
    // device.
    static LayerImageFit onCanvasGridAround(QSize paddedSize, QPoint paddingOffset, float renderScale,
                                            const ShownLayerArea &shown, int reach, bool reachNeeded, bool context,
                                            QSize deviceLimit, quint64 deviceBytes);

    // Where a grid of that phase, laid on an image of the layer's own pixels, lies on an image padded by
    // padding stored pixels (not a whole number where the density is below the render's): the phase the
    // padded image's grid starts with, and by how many of its stored pixels the layer's own start in it.
    static double paddedPhase(double phase, double padding);
    static int paddedOffset(double phase, double padding);
    // The stored pixels an image spanning extent of them reaches into, its grid starting phase (between -1
    // and 0) before it: the first and the last may hold its edge in part.
    static QSize storedExtent(QSizeF extent, QPointF phase);

    bool isValid() const { return !m_window.isEmpty(); }
    // Stored pixels per layer pixel, per axis.
    QSizeF density() const { return m_density; }
    // The part of the whole stored image that is kept, in stored pixels.
    QRect window() const { return m_window; }
    // The stored pixels the whole image reaches into.
    QSize whole() const { return m_whole; }
    // Where the stored pixel grid lies: stored pixel p of the whole covers the layer pixels from
    // (p + phase) / density on, the phase between -1 and 0.
    QPointF phase() const { return m_phase; }

private:
    // Lays the fit on the canvas's own pixel grid where the canvas meets the layer so: its density and
    // its phase in the layer's own pixels. False where it does not, or where it is finer than the render.
    bool layOnCanvasGrid(const ShownLayerArea &shown, float renderScale);
    // The stored pixels of the layer's own on that grid that the canvas's area (layer pixels) covers.
    QRect shownOnGrid(const QRectF &area) const;

    QSizeF m_density;
    QSize m_whole;
    QRect m_window;
    QPointF m_phase;
};
