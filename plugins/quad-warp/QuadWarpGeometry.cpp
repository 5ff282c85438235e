/*
 * Turns the stored corner pin settings into corner positions and works out how much room the
 * warped picture needs beyond the layer. The constructor reads the settings once, falling back to
 * the plain rectangle for what is missing, and perspectiveFactors() and padding() compute from
 * those members without changing them. padding() starts from the bounding box of the corners and,
 * with perspective on, adds room scaled by the same factors the render hands to its kernel.
 * Positions stay fractions of the layer until padding() multiplies them by the layer's size.
 */
#include "QuadWarpGeometry.h"

#include "EffectRenderParams.h"
#include "PropertyValue.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

struct QuadWarpVector {
    float x = 0.0f;
    float y = 0.0f;
};

QuadWarpVector quadWarpVector(QPointF p)
{
    return QuadWarpVector{float(p.x()), float(p.y())};
}

QuadWarpVector quadWarpMinus(QuadWarpVector a, QuadWarpVector b)
{
    return QuadWarpVector{a.x - b.x, a.y - b.y};
}

// A zero vector stays zero.
QuadWarpVector quadWarpNormalised(QuadWarpVector v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // The negated comparison also sends a NaN length to this exit, so a direction that cannot be
    // computed adds no margin later on.
    if (!(length > 0.0f))
        return QuadWarpVector{};
    return QuadWarpVector{v.x / length, v.y / length};
}

float quadWarpMax3(float a, float b, float c)
{
    return std::max(a, std::max(b, c));
}

// Reads x from the key "left" and y from the key "right". A missing corner yields an empty map, so
// both coordinates then ask for their fallback.
QPointF quadWarpCorner(const QVariantMap &quad, const char *name, QPointF fallback)
{
    const QVariantMap corner = quad.value(QString::fromLatin1(name)).toMap();
    const auto coordinate = [&corner](const char *key, double fallbackPercent) {
        // Stored value, fallback and limits are all in percent here, which is why the fallback
        // fractions are multiplied by 100 by the caller; the one division below turns a stored 150
        // into 1.5.
        const double percent = PropertyValue::number(corner.value(QString::fromLatin1(key)), fallbackPercent,
                                                     QuadWarpGeometry::minimumPercent, QuadWarpGeometry::maximumPercent);
        return percent / 100.0;
    };
    return QPointF(coordinate("left", fallback.x() * 100.0), coordinate("right", fallback.y() * 100.0));
}

bool quadWarpFlag(const QVariant &value, bool fallback)
{
    // Numbers and booleans are converted, so 0 is false and 1 is true. Other types, including the
    // invalid value of a missing key, take the fallback instead of being forced into a boolean.
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::LongLong:
        return value.toBool();
    default:
        return fallback;
    }
}

} // namespace

QuadWarpGeometry::QuadWarpGeometry(const QMap<QString, QVariant> &values)
{
    // A stored value that lacks a corner or a coordinate falls back to the default rectangle's, so
    // one damaged entry does not collapse the whole quad into the origin.
    const QVariantMap quad = values.value(QStringLiteral("quad")).toMap();
    m_topLeft = quadWarpCorner(quad, "topLeft", QPointF(0.0, 0.0));
    m_topRight = quadWarpCorner(quad, "topRight", QPointF(1.0, 0.0));
    m_bottomLeft = quadWarpCorner(quad, "bottomLeft", QPointF(0.0, 1.0));
    m_bottomRight = quadWarpCorner(quad, "bottomRight", QPointF(1.0, 1.0));
    m_perspective = quadWarpFlag(values.value(QStringLiteral("perspective")), true);
    m_flipOverlapOrder = quadWarpFlag(values.value(QStringLiteral("flipOverlapOrder")), false);
}

QPointF QuadWarpGeometry::perspectiveFactors() const
{
    const QuadWarpVector tl = quadWarpVector(m_topLeft);
    const QuadWarpVector tr = quadWarpVector(m_topRight);
    const QuadWarpVector bl = quadWarpVector(m_bottomLeft);
    const QuadWarpVector br = quadWarpVector(m_bottomRight);
    // Where the diagonals BR + s (TL - BR) and BL + t (TR - BL) cross.
    const QuadWarpVector d1 = quadWarpMinus(tl, br);
    const QuadWarpVector d2 = quadWarpMinus(tr, bl);
    // These midpoints remain when den is zero, that is when the diagonals are parallel or one of
    // them has no length; both factors then come out as 1.
    float s = 0.5f;
    float t = 0.5f;
    // The larger component of d1 serves as the divisor for s. The strict comparison proves d1.x
    // nonzero in this branch; the other branch has to test d1.y.
    if (std::abs(d1.x) > std::abs(d1.y)) {
        const float den = d1.y * d2.x - d1.x * d2.y;
        if (den != 0.0f) {
            t = ((br.x - bl.x) * d1.y + (bl.y - br.y) * d1.x) / den;
            s = (bl.x - br.x + t * d2.x) / d1.x;
        }
    } else {
        const float den = d1.x * d2.y - d1.y * d2.x;
        if (den != 0.0f) {
            t = ((br.y - bl.y) * d1.x + (bl.x - br.x) * d1.y) / den;
            if (d1.y != 0.0f)
                s = (bl.y - br.y + t * d2.y) / d1.y;
        }
    }
    // Replaces an infinite ratio by a large finite one, so that the margins and the kernel
    // arguments computed from it stay finite.
    const auto ratio = [](float numerator, float denominator) {
        return denominator != 0.0f ? numerator / denominator : 99999.9f;
    };
    // For the corners (0.25, 0), (0.75, 0), (0, 1), (1, 1), whose top edge is half as wide as the
    // bottom one, s and t are both 2/3. Then k1 = (2/3 + 1/3) / (1/3 + 2/3) = 1 and k2 = (2/3 +
    // 2/3) / (1/3 + 1/3) = 2.
    const float k1 = ratio(std::abs(t) + std::abs(1.0f - s), std::abs(1.0f - t) + std::abs(s));
    const float k2 = ratio(std::abs(t) + std::abs(s), std::abs(1.0f - t) + std::abs(1.0f - s));
    return QPointF(double(k1), double(k2));
}

EffectPadding QuadWarpGeometry::padding(const EffectRenderParams &params) const
{
    const float w = float(params.layerWidth);
    const float h = float(params.layerHeight);
    const float minX = float(std::min({m_topLeft.x(), m_topRight.x(), m_bottomLeft.x(), m_bottomRight.x()}));
    const float maxX = float(std::max({m_topLeft.x(), m_topRight.x(), m_bottomLeft.x(), m_bottomRight.x()}));
    const float minY = float(std::min({m_topLeft.y(), m_topRight.y(), m_bottomLeft.y(), m_bottomRight.y()}));
    const float maxY = float(std::max({m_topLeft.y(), m_topRight.y(), m_bottomLeft.y(), m_bottomRight.y()}));
    // A margin is negative where the corners moved inward. With h = 1000, minY = -0.25 gives 250
    // more rows at the top and minY = 0.25 gives -250. Rounding up keeps a partly covered row
    // inside the area in both cases, as ceil(-250.5) is -250.
    const int top0 = int(std::ceil(-h * minY));
    const int bottom0 = int(std::ceil(h * (maxY - 1.0f)));
    const int left0 = int(std::ceil(-w * minX));
    const int right0 = int(std::ceil(w * (maxX - 1.0f)));

    float topExtra = 0.0f;
    float rightExtra = 0.0f;
    float bottomExtra = 0.0f;
    float leftExtra = 0.0f;
    if (m_perspective) {
        // The space earlier effects added around the layer is stretched along the converging edges.
        const float offsetX = float(params.layerOffsetX);
        const float offsetY = float(params.layerOffsetY);
        // The offsets count the space at the left and the bottom, so what remains of the surplus
        // lies at the right and the top: an input 1000 wide with a layer of 800 at offset 120
        // leaves 80 at the right.
        const float spaceRight = float((params.inputWidth - params.layerWidth) - params.layerOffsetX);
        const float spaceTop = float((params.inputHeight - params.layerHeight) - params.layerOffsetY);
        const QuadWarpVector tl = quadWarpVector(m_topLeft);
        const QuadWarpVector tr = quadWarpVector(m_topRight);
        const QuadWarpVector bl = quadWarpVector(m_bottomLeft);
        const QuadWarpVector br = quadWarpVector(m_bottomRight);
        const QPointF factors = perspectiveFactors();
        const float k1 = float(factors.x());
        const float k2 = float(factors.y());

        // The edges are taken leftward here and rightward below, and the factor is multiplied or
        // divided so that it enlarges in both cases. With k1 = 2, 50 units of space at the right
        // and an edge running straight left, leftExtra is 50 * 1 * 2 = 100. A factor of exactly 1
        // adds nothing.
        if (k1 > 1.0f) {
            const QuadWarpVector e = quadWarpNormalised(quadWarpMinus(tl, tr));
            const QuadWarpVector f = quadWarpNormalised(quadWarpMinus(bl, br));
            leftExtra = spaceRight * quadWarpMax3(0.0f, -e.x, -f.x) * k1;
            rightExtra = spaceRight * quadWarpMax3(0.0f, e.x, f.x) * k1;
            bottomExtra = offsetY * quadWarpMax3(0.0f, e.y, f.y) * k1;
            topExtra = spaceTop * quadWarpMax3(0.0f, -e.y, -f.y) * k1;
        } else if (k1 < 1.0f && k1 != 0.0f) {
            const QuadWarpVector e = quadWarpNormalised(quadWarpMinus(tr, tl));
            const QuadWarpVector f = quadWarpNormalised(quadWarpMinus(br, bl));
            leftExtra = offsetX * quadWarpMax3(0.0f, -e.x, -f.x) / k1;
            rightExtra = offsetX * quadWarpMax3(0.0f, e.x, f.x) / k1;
            bottomExtra = offsetY * quadWarpMax3(0.0f, e.y, f.y) / k1;
            topExtra = spaceTop * quadWarpMax3(0.0f, -e.y, -f.y) / k1;
        }
        leftExtra = std::max(leftExtra, 0.0f);
        rightExtra = std::max(rightExtra, 0.0f);
        bottomExtra = std::max(bottomExtra, 0.0f);
        topExtra = std::max(topExtra, 0.0f);

        // The same for the two vertical edges. The results are combined by maximum, not added, so
        // a side gets the larger of the two demands.
        if (k2 > 1.0f) {
            const QuadWarpVector g = quadWarpNormalised(quadWarpMinus(bl, tl));
            const QuadWarpVector hv = quadWarpNormalised(quadWarpMinus(br, tr));
            leftExtra = std::max(leftExtra, offsetX * quadWarpMax3(0.0f, -g.x, -hv.x) * k2);
            rightExtra = std::max(rightExtra, spaceRight * quadWarpMax3(0.0f, g.x, hv.x) * k2);
            bottomExtra = std::max(bottomExtra, offsetY * quadWarpMax3(0.0f, g.y, hv.y) * k2);
            topExtra = std::max(topExtra, offsetY * quadWarpMax3(0.0f, -g.y, -hv.y) * k2);
        } else if (k2 < 1.0f && k2 != 0.0f) {
            const QuadWarpVector g = quadWarpNormalised(quadWarpMinus(tl, bl));
            const QuadWarpVector hv = quadWarpNormalised(quadWarpMinus(tr, br));
            leftExtra = std::max(leftExtra, offsetX * quadWarpMax3(0.0f, -g.x, -hv.x) / k2);
            rightExtra = std::max(rightExtra, spaceRight * quadWarpMax3(0.0f, g.x, hv.x) / k2);
            bottomExtra = std::max(bottomExtra, spaceTop * quadWarpMax3(0.0f, g.y, hv.y) / k2);
            topExtra = std::max(topExtra, spaceTop * quadWarpMax3(0.0f, -g.y, -hv.y) / k2);
        }
    }
    // The limit is applied in float before the conversion, because a huge extra would not fit an
    // int. The fraction is dropped: 100 + 12.7 becomes 112.
    const auto side = [](int base, float extra) {
        const float total = std::min(float(base) + extra, float(maximumMargin));
        return int(total);
    };
    return EffectPadding{side(top0, topExtra), side(right0, rightExtra), side(bottom0, bottomExtra),
                         side(left0, leftExtra)};
}
