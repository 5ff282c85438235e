/*
 * Answers where a render's canvas and a layer meet, from one matrix that takes canvas render
 * pixels to layer pixels. bounds maps the canvas corners forward, while canvasBox maps the layer
 * corners back through the inverse. density and gridOrigin read single matrix entries, which mean
 * what they say only after alongLayerAxes has returned true.
 */
#include "render/ShownLayerArea.h"

#include <QPolygonF>

#include <cmath>

ShownLayerArea::ShownLayerArea(const QMatrix4x4 &canvasToLayer, QSize renderSize)
    : m_canvasToLayer(canvasToLayer)
    , m_renderSize(renderSize)
    , m_known(true)
{
}

QRectF ShownLayerArea::bounds() const
{
    if (!m_known)
        return QRectF();
    const qreal width = m_renderSize.width();
    const qreal height = m_renderSize.height();
    QPolygonF corners;
    for (const QPointF &corner : {QPointF(0, 0), QPointF(width, 0), QPointF(0, height), QPointF(width, height)})
        corners.append(m_canvasToLayer.map(corner));
    return corners.boundingRect();
}

bool ShownLayerArea::alongLayerAxes() const
{
    if (!m_known)
        return false;
    const float xx = std::fabs(m_canvasToLayer(0, 0));
    // A quarter turn moves the scale into the off-diagonal entries and fails here.
    const float yy = std::fabs(m_canvasToLayer(1, 1));
    // A turn by half a turn leaves the sine's rounding, far below a pixel over any canvas.
    return xx > 0.0f && yy > 0.0f && std::fabs(m_canvasToLayer(0, 1)) <= 1e-6f * xx &&
           std::fabs(m_canvasToLayer(1, 0)) <= 1e-6f * yy;
}

QSizeF ShownLayerArea::density() const
{
    // The diagonal holds layer pixels per canvas pixel, so it is inverted: 4 gives 0.25, and a
    // mirrored -0.5 gives 2.
    return QSizeF(1.0 / std::fabs(double(m_canvasToLayer(0, 0))), 1.0 / std::fabs(double(m_canvasToLayer(1, 1))));
}

QRect ShownLayerArea::canvasBox(QSizeF layerSize) const
{
    bool invertible = false;
    const QMatrix4x4 layerToCanvas = m_canvasToLayer.inverted(&invertible);
    // A default object's identity matrix is invertible, so m_known needs its own test.
    if (!m_known || !invertible)
        return QRect();
    QPolygonF corners;
    for (const QPointF &corner : {QPointF(0, 0), QPointF(layerSize.width(), 0), QPointF(0, layerSize.height()),
                                  QPointF(layerSize.width(), layerSize.height())})
        corners.append(layerToCanvas.map(corner));
    const QRectF bounds = corners.boundingRect();
    // Rounds outwards to whole pixels; QRect's second corner is inclusive, hence the -1. Bounds
    // from 2.3 to 5.6 give pixels 2 to 5.
    const QRect box(QPoint(int(std::floor(bounds.left())), int(std::floor(bounds.top()))),
                    QPoint(int(std::ceil(bounds.right())) - 1, int(std::ceil(bounds.bottom())) - 1));
    return box.intersected(QRect(QPoint(0, 0), m_renderSize));
}

QSizeF ShownLayerArea::footprint() const
{
    const auto length = [](float a, float b) { return std::sqrt(double(a) * double(a) + double(b) * double(b)); };
    // Each matrix column is the step of one canvas pixel, so its length holds for any turn: (3, 4)
    // gives 5.
    return QSizeF(length(m_canvasToLayer(0, 0), m_canvasToLayer(1, 0)), length(m_canvasToLayer(0, 1), m_canvasToLayer(1, 1)));
}

QPointF ShownLayerArea::gridOrigin() const
{
    return QPointF(double(m_canvasToLayer(0, 3)), double(m_canvasToLayer(1, 3)));
}
