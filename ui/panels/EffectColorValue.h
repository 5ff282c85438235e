#pragma once

#include <QColor>
#include <QVariantMap>

// The stored form of an effect's colour properties: ints "r", "g", "b", "a", plus "h", "s", "v"
// when the colour is held in HSV form.
QVariantMap colorToVariantMap(const QColor &color);
// A map holding "h" is read as HSV; a missing "a" is opaque, any other missing entry 0.
QColor variantMapToColor(const QVariantMap &map);
