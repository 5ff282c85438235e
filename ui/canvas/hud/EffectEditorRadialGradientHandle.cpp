/*
 * Sets up the fixed handles of the radial gradient editor: the role picks the rectangle, the hover
 * cursor and whether the handle can be selected.
 */
#include "ui/canvas/hud/EffectEditorRadialGradientHandle.h"

#include "ui/canvas/hud/EffectEditorRadialGradient.h"
#include "ui/dialogs/CursorUtilities.h"

namespace Hud {

EffectEditorRadialGradientHandle::EffectEditorRadialGradientHandle(Role role, EffectEditorRadialGradient *owner)
    : EffectEditorHandle(owner, role == Rotation ? QRectF(-8, -8, 16, 16) : QRectF(-4, -4, 8, 8), role == Rotation ? 16 : 2)
    , m_owner(owner)
    , m_role(role)
{
    if (role == Rotation) {
        setAcceptHoverEvents(true);
        setCursor(CursorUtilities::cursor(CursorUtilities::TransformRotate));
    }
    if (role != Center)
        setFlags(ItemIsSelectable | ItemSendsScenePositionChanges);
    setFlag(ItemIgnoresTransformations);
    // ItemIgnoresTransformations also drops the rotation inherited from a parent, so the owner's
    // angle is set here by hand.
    setRotation(owner->rotation());
}

EffectEditorRadialGradientHandle::~EffectEditorRadialGradientHandle() = default;

} // namespace Hud
