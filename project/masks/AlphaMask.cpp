/*
 * Describes an alpha mask to the renderer by its type and inherited inversion flag alone, whatever
 * the surface size.
 */
#include "project/masks/AlphaMask.h"

namespace Project {
namespace Masks {

AlphaMask::AlphaMask(QObject *parent)
    : InvertibleMask(parent)
{
    setDefaultName();
}

MaskRenderInfo AlphaMask::renderInfo(float, float) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Alpha;
    info.alpha.inverted = inverted();
    return info;
}

} // namespace Masks
} // namespace Project
