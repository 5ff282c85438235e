#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// How a layer's own image is kept when the device cannot hold it at the render's resolution. Where
// the canvas alone reads it, at the density the composite reads it with (a layer scaled down on the
// canvas needs no more) and as the window the canvas shows; where masks and effects need all of it,
// at the render's resolution. Either is reduced further only as far as the device needs. Sizes and
// windows count rows from the bottom, as the images do.
class LayerImageFit
{
public:
    // RGBA half floats, as the layer images are.
    static constexpr int bytesPerPixel = 8;
    // Stored pixels kept around the shown part, for the filtering at the canvas's edges.
    static constexpr int windowMargin = 2;

    // Whether an image of that size fits one device image.
    static bool fits(QSize size, QSize deviceLimit, quint64 deviceBytes);

    // For an image of imageSize layer pixels rendered at renderScale, on a layer scaled by scaleX and
    // scaleY. shownArea is the part of the image the canvas shows, in layer pixels, or empty where
    // the whole image is needed (effects and masks read all of it).
    static LayerImageFit choose(QSize imageSize, float renderScale, float scaleX, float scaleY,
                                const QRectF &shownArea, QSize deviceLimit, quint64 deviceBytes);

    // Stored pixels per layer pixel, per axis.
    QSizeF density() const { return m_density; }
    // The part of the whole stored image that is kept, in stored pixels.
    QRect window() const { return m_window; }

private:
    QSizeF m_density;
    QRect m_window;
};
