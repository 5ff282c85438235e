/*
 * Constructs layer items, each with a fresh unique id and its owner.
 */
#include "project/LayerItem.h"

#include "project/MultiLayer.h"

namespace Project {

LayerItem::LayerItem(MultiLayer *owner)
    : m_id(QUuid::createUuid())
    , m_owner(owner)
{
}

LayerItem::~LayerItem() = default;

} // namespace Project
