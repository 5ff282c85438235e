#pragma once

#include "project/commands/Command.h"

#include <QString>

namespace Project {

class MultiLayer;
class TextLayerItem;

namespace Commands {

// A new text for one item of a text layer. Typing pushes open commands, which collect into one
// entry per item.
class LayerItemTextChange : public Command
{
public:
    // The layer only names the entry.
    LayerItemTextChange(MultiLayer *layer, TextLayerItem *item, const QString &newText, bool closing);

    void revert() override;
    void apply() override;
    int id() const override { return int(CommandId::LayerItemTextChange); }
    bool mergeWith(const QUndoCommand *other) override;

private:
    // Items outlive the stack: a layer never destroys an item that was taken out of it.
    TextLayerItem *m_item;
    QString m_oldText;
    QString m_newText;
};

} // namespace Commands
} // namespace Project
