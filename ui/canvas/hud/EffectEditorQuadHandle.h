#pragma once

#include "ui/canvas/hud/EffectEditorHandle.h"

namespace Hud {

class EffectEditorQuad;

// One corner of a quad effect editor.
class EffectEditorQuadHandle : public EffectEditorHandle
{
    Q_OBJECT

public:
    enum { Type = UserType + 51 };

    EffectEditorQuadHandle(EffectEditorQuad *owner, int corner);
    ~EffectEditorQuadHandle() override;

    int type() const override { return Type; }
    int corner() const { return m_corner; }

private:
    int m_corner;
};

} // namespace Hud
