#pragma once

#include "project/commands/Command.h"
#include "project/commands/PropertyChangeSet.h"
#include "project/masks/Mask.h"

#include <QPointer>
#include <QVariant>
#include <QVariantMap>

namespace Project {
namespace Commands {

// New values for several settings of a mask at once, such as both ends of a gradient dragged on
// the canvas. Open commands for the same mask and the same settings merge.
class MaskMultiPropertyChange : public Command
{
public:
    // text is used when more than one setting changes; its %1 receives the mask's name.
    MaskMultiPropertyChange(MaskPtr mask, const QVariantMap &newValues, const QString &text, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::MaskMultiPropertyChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QPointer<Masks::Mask> m_mask;
    PropertyChangeSet m_changes;
};

} // namespace Commands
} // namespace Project
