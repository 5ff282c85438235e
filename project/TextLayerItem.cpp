/*
 * Keeps one item's text; only setText reports to the owning layer, the constructors store
 * silently.
 */
#include "project/TextLayerItem.h"

#include "project/MultiLayer.h"

namespace Project {

TextLayerItem::TextLayerItem(MultiLayer *owner)
    : LayerItem(owner)
{
}

TextLayerItem::TextLayerItem(const QString &text, MultiLayer *owner)
    : LayerItem(owner)
    , m_text(text)
{
}

void TextLayerItem::setText(const QString &text)
{
    m_text = text;
    // Without an owner the text is stored and nobody is told.
    if (MultiLayer *layer = owner()) {
        layer->notifyItemState(this);
        layer->itemContentChanged();
        layer->itemRenderChanged();
    }
}

} // namespace Project
