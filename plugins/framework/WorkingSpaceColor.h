#pragma once

#include <QColor>
#include <QVariantMap>

struct EffectRenderParams;

// Colour property values (display-referred sRGB) turned into the working space the kernels see.
namespace WorkingSpaceColor {

// Linear light in the project's working space (EffectRenderParams::workingProfile: 0 linear sRGB,
// 1 linear ProPhoto); alpha is kept. ProPhoto components are limited to at most 1.
QColor workingSpaceColor(const EffectRenderParams &params, const QColor &color);

// A colour property value {"r", "g", "b", "a"} of 0..255 integers; a missing or unreadable
// component reads as 0 and one outside the range is limited to it.
QColor workingSpaceColorFromMap(const EffectRenderParams &params, const QVariantMap &value);

} // namespace WorkingSpaceColor
