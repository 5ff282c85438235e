#pragma once

#include "project/MultiLayer.h"
#include "project/commands/Command.h"

#include <QPointer>

namespace Project {
namespace Commands {

// Makes another item of a multi-item layer the current, shown one.
class LayerItemSelect : public Command
{
public:
    LayerItemSelect(MultiLayer *layer, int newIndex);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerItemSelect); }
    bool mergeWith(const QUndoCommand *) override { return false; }

private:
    QPointer<MultiLayer> m_layer;
    int m_oldIndex;
    int m_newIndex;
};

} // namespace Commands
} // namespace Project
