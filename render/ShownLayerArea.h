#pragma once

#include <QMatrix4x4>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

// The canvas of a render as one layer meets it: where the canvas's render pixels fall on the layer's
// own pixels, rows counted from the bottom as the images count them.
class ShownLayerArea
{
public:
    // Nothing known of the canvas: all of the layer counts as shown.
    ShownLayerArea() = default;
    // canvasToLayer maps a point of the canvas in render pixels to the layer's own pixels.
    ShownLayerArea(const QMatrix4x4 &canvasToLayer, QSize renderSize);

    bool isKnown() const { return m_known; }
    // The part of the layer the canvas covers, in layer pixels; empty when not known.
    QRectF bounds() const;
    // Whether the canvas's rows run along the layer's rows and its columns along the layer's columns:
    // a layer not turned, or turned by half a turn, mirrored or not.
    bool alongLayerAxes() const;
    // Canvas render pixels per layer pixel along the layer's rows and columns, where alongLayerAxes.
    QSizeF density() const;
    // The layer point on which the corner of the canvas's first render pixel falls, where
    // alongLayerAxes: every other corner of the canvas's pixel grid lies a whole number of canvas
    // pixels from it.
    QPointF gridOrigin() const;
    // The canvas's render pixels that a layer of that size (layer pixels) covers, as far as the canvas
    // reaches: a box on the canvas's own grid. Empty when not known or where the layer lies beside it.
    QRect canvasBox(QSizeF layerSize) const;
    // Layer pixels per canvas render pixel along the canvas's rows and its columns: how far one canvas
    // pixel reaches over the layer each way.
    QSizeF footprint() const;
    QMatrix4x4 canvasToLayer() const { return m_canvasToLayer; }

private:
    QMatrix4x4 m_canvasToLayer;
    QSize m_renderSize;
    bool m_known = false;
};
