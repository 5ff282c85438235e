#pragma once

#include "project/commands/Command.h"
#include "project/masks/Mask.h"

#include <QPointer>
#include <QVariantMap>

namespace Project {
namespace Commands {

// Gives a mask its default settings. Undo restores every setting the mask had before.
class MaskReset : public Command
{
public:
    explicit MaskReset(MaskPtr mask);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::MaskReset); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<Masks::Mask> m_mask;
    QVariantMap m_oldProperties;
};

} // namespace Commands
} // namespace Project
