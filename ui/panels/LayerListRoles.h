#pragma once

#include <Qt>

// Item data of a layer list row; the display role holds the layer's name.
enum LayerListRole : int {
    LayerIdRole = Qt::UserRole + 1,
    LayerTypeRole,
    LayerVisibleRole,
    LayerLockedRole,
    SolidColorRole,
    CurrentItemOnlineRole,
    CurrentItemIdRole,
};
static_assert(LayerIdRole == 257 && CurrentItemIdRole == 263, "the row delegate and the list share these values");
