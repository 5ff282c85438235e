#pragma once

#include "project/LayerItem.h"

#include <QString>

namespace Project {

// An item of a text layer: one text; the layer's font and settings apply to all of its items.
class TextLayerItem : public LayerItem
{
public:
    explicit TextLayerItem(MultiLayer *owner);
    TextLayerItem(const QString &text, MultiLayer *owner);

    QString text() const { return m_text; }
    // Stores the text and has the owning layer lay out and render again.
    void setText(const QString &text);

private:
    QString m_text;
};

} // namespace Project
