/*
 * Compares two records of an effect, or of its masks, by value, so that a render tree diff can
 * tell whether anything changed. listEquals walks two effect lists in step and asks equals about
 * each pair. equals compares the settings itself and leaves the masks to maskListEquals, which
 * calls maskEquals pair by pair. All comparisons are exact and stop at the first difference;
 * nothing is modified or kept between calls.
 */
#include "render/RenderTreeEffect.h"

namespace {

bool renderTreeEffectPairEquals(const float a[2], const float b[2])
{
    // Exact float comparison without tolerance: even the smallest step of a value being dragged
    // counts as a change.
    return a[0] == b[0] && a[1] == b[1];
}

bool renderTreeEffectValuesEqual(const QVariantMap &a, const QVariantMap &b)
{
    if (a.size() != b.size())
        return false;
    // QVariantMap iterates in key order, so equal maps line up pair by pair, and after the size
    // check one end test serves both iterators. {a: 1, b: 2} against {a: 1, c: 2} fails at the
    // second pair, on the key.
    for (auto left = a.constBegin(), right = b.constBegin(); left != a.constEnd(); ++left, ++right) {
        if (left.key() != right.key() || left.value() != right.value())
            return false;
    }
    return true;
}

} // namespace

bool RenderTreeEffect::maskEquals(const MaskRenderInfo &a, const MaskRenderInfo &b)
{
    // The id counts, so a mask replaced by another with the same settings is a difference. The
    // types must agree before the switch, which picks by a.type the record to read from both
    // masks.
    if (a.id != b.id || a.mode != b.mode || a.type != b.type)
        return false;
    switch (a.type) {
    case MaskRenderInfo::Area:
        return renderTreeEffectPairEquals(a.area.center, b.area.center) &&
               renderTreeEffectPairEquals(a.area.size, b.area.size) && a.area.rotation == b.area.rotation &&
               a.area.curvature == b.area.curvature && a.area.softness == b.area.softness &&
               a.area.inverted == b.area.inverted && a.area.opacity == b.area.opacity;
    case MaskRenderInfo::Gradient:
        return renderTreeEffectPairEquals(a.gradient.start, b.gradient.start) &&
               renderTreeEffectPairEquals(a.gradient.end, b.gradient.end) && a.gradient.inverted == b.gradient.inverted;
    case MaskRenderInfo::Color:
        return a.color.hue == b.color.hue && a.color.hueSpan == b.color.hueSpan &&
               a.color.minSaturation == b.color.minSaturation && a.color.maxSaturation == b.color.maxSaturation &&
               a.color.protectSkintones == b.color.protectSkintones && a.color.protectGreys == b.color.protectGreys &&
               a.color.protectBlackWhite == b.color.protectBlackWhite && a.color.softness == b.color.softness &&
               a.color.inverted == b.color.inverted;
    case MaskRenderInfo::Edge:
        return a.edge.factor1 == b.edge.factor1 && a.edge.size == b.edge.size && a.edge.factor2 == b.edge.factor2 &&
               a.edge.inverted == b.edge.inverted;
    case MaskRenderInfo::Luminance:
        return a.luminance.inverted == b.luminance.inverted && a.luminance.tone == b.luminance.tone &&
               a.luminance.range == b.luminance.range && a.luminance.softness == b.luminance.softness;
    case MaskRenderInfo::Vector:
        // An outline that cannot be drawn renders nothing whatever its points, so its path does not count.
        return a.vector.drawable == b.vector.drawable && (!a.vector.drawable || a.vector.path == b.vector.path) &&
               a.vector.inverted == b.vector.inverted && a.vector.softness == b.vector.softness &&
               a.vector.bounds == b.vector.bounds && a.vector.opacity == b.vector.opacity;
    case MaskRenderInfo::Alpha:
        return a.alpha.inverted == b.alpha.inverted;
    default:
        // A type without a case above is unequal even to itself, so such a mask counts as changed.
        // A new mask type needs its own case here.
        return false;
    }
}

bool RenderTreeEffect::maskListEquals(const QList<MaskRenderInfo> &a, const QList<MaskRenderInfo> &b)
{
    // Lists that still share their data after a copy cannot differ, which spares the walk for an
    // unchanged layer.
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    // Order matters: masks A, B against B, A already fail at index 0. Two empty lists skip the
    // loop and are equal.
    for (int i = 0; i < a.size(); ++i) {
        if (!maskEquals(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

bool RenderTreeEffect::equals(const RenderTreeEffect &other) const
{
    // The plug-in id comes first because it is cheap and settles most mismatches before the maps
    // and masks are walked.
    return iid == other.iid && renderTreeEffectValuesEqual(values, other.values) &&
           maskListEquals(masks, other.masks) && maskDisplayMode == other.maskDisplayMode &&
           watchProperty == other.watchProperty && renderFlags == other.renderFlags && bypassed == other.bypassed;
}

bool RenderTreeEffect::listEquals(const QList<RenderTreeEffect> &a, const QList<RenderTreeEffect> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    // Effects are paired by position and equals ignores their ids, so two lists with different ids
    // but the same settings in the same order are equal.
    for (int i = 0; i < a.size(); ++i) {
        if (!a.at(i).equals(b.at(i)))
            return false;
    }
    return true;
}
