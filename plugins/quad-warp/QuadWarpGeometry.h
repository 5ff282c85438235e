#pragma once

#include "EffectPadding.h"

#include <QMap>
#include <QPointF>
#include <QString>
#include <QVariant>

struct EffectRenderParams;

// The corner pin's settings and the geometry both the padding and the render derive from them.
// Corners are fractions of the layer's size, x to the right and y downward from the top-left.
class QuadWarpGeometry
{
public:
    explicit QuadWarpGeometry(const QMap<QString, QVariant> &values);

    QPointF topLeft() const { return m_topLeft; }
    QPointF topRight() const { return m_topRight; }
    QPointF bottomLeft() const { return m_bottomLeft; }
    QPointF bottomRight() const { return m_bottomRight; }
    bool perspective() const { return m_perspective; }
    bool flipOverlapOrder() const { return m_flipOverlapOrder; }

    // How far the warped layer (and the space earlier effects added around it) reaches beyond the
    // input on each side, in the units of params.
    EffectPadding padding(const EffectRenderParams &params) const;

    // The foreshortening along the horizontal edges (x) and the vertical edges (y), from where the
    // diagonals cross; (1, 1) for a parallelogram. Finite for every quad, degenerate ones included.
    QPointF perspectiveFactors() const;

    // Corner positions beyond these distances from the layer gain nothing but work.
    static constexpr double minimumPercent = -100.0;
    static constexpr double maximumPercent = 200.0;
    // No side grows beyond this, whatever the foreshortening: a nearly degenerate quad would
    // otherwise ask for areas no device can hold.
    static constexpr int maximumMargin = 16384;

private:
    QPointF m_topLeft;
    QPointF m_topRight;
    QPointF m_bottomLeft;
    QPointF m_bottomRight;
    bool m_perspective = true;
    bool m_flipOverlapOrder = false;
};
