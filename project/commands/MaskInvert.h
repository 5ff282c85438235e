#pragma once

#include "project/commands/Command.h"
#include "project/masks/Mask.h"

#include <QPointer>

namespace Project {
namespace Commands {

// Inverts a mask. Inverting twice gives the mask back, so undo inverts once more.
class MaskInvert : public Command
{
public:
    explicit MaskInvert(MaskPtr mask);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::MaskInvert); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Masks::Mask> m_mask;
};

} // namespace Commands
} // namespace Project
