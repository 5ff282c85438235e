/*
 * Sets the text of one text item and lets open edits collect into one entry that keeps the first
 * old text and the latest new one.
 */
#include "project/commands/LayerItemTextChange.h"

#include "project/MultiLayer.h"
#include "project/TextLayerItem.h"

namespace Project {
namespace Commands {

LayerItemTextChange::LayerItemTextChange(MultiLayer *layer, TextLayerItem *item, const QString &newText, bool closing)
    : Command(closing)
    , m_item(item)
    , m_oldText(item->text())
    , m_newText(newText)
{
    setText(QStringLiteral("Set %1 text").arg(layer->displayName()));
}

void LayerItemTextChange::revert()
{
    m_item->setText(m_oldText);
}

void LayerItemTextChange::apply()
{
    m_item->setText(m_newText);
}

bool LayerItemTextChange::mergeWith(const QUndoCommand *other)
{
    // The undo stack offers only commands with the same id, which the cast relies on.
    const auto *command = static_cast<const LayerItemTextChange *>(other);
    if (command->m_item != m_item)
        return false;
    if (!Command::mergeWith(other))
        return false;
    // Merging "a" to "ab" with "ab" to "abc" leaves "a" to "abc"; m_oldText stays, so one undo
    // returns to "a".
    m_newText = command->m_newText;
    return true;
}

} // namespace Commands
} // namespace Project
