#pragma once

#include "ui/canvas/hud/EffectEditorHandle.h"

namespace Hud {

class EffectEditorRadialGradient;

// A fixed handle of a radial gradient effect editor: a side of the ellipse (its size) or the
// rotation handle above it. Drawn at a constant screen size.
class EffectEditorRadialGradientHandle : public EffectEditorHandle
{
    Q_OBJECT

public:
    enum { Type = UserType + 31 };
    enum Role { Top = 0, Right = 1, Bottom = 2, Left = 3, Center = 4, Intermediate = 5, Rotation = 6 };
    Q_ENUM(Role)

    EffectEditorRadialGradientHandle(Role role, EffectEditorRadialGradient *owner);
    ~EffectEditorRadialGradientHandle() override;

    int type() const override { return Type; }
    Role role() const { return m_role; }

protected:
    EffectEditorRadialGradient *owner() const { return m_owner; }

private:
    EffectEditorRadialGradient *m_owner;
    Role m_role;
};

} // namespace Hud
