/*
 * Builds a corner handle from a 14 by 14 rectangle centred on its origin and makes it movable and
 * selectable.
 */
#include "ui/canvas/hud/EffectEditorQuadHandle.h"

#include "ui/canvas/hud/EffectEditorQuad.h"

namespace Hud {

EffectEditorQuadHandle::EffectEditorQuadHandle(EffectEditorQuad *owner, int corner)
    : EffectEditorHandle(owner, QRectF(-7, -7, 14, 14), 14)
    , m_corner(corner)
{
    setFlags(ItemIsMovable | ItemIsSelectable);
}

EffectEditorQuadHandle::~EffectEditorQuadHandle() = default;

} // namespace Hud
