#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace Project {
class Layer;
}

namespace Hud {

class Scene;

// The frame of an editor that draws in a layer's own axes around a centre (an area mask, a radial
// gradient): turned with the layer, scaled and mirrored by it about the middle of its box.
namespace LayerFrame {

// The layer's effective scale; a scale of 0 reads as a tiny one, so that the editors can divide by it.
QSizeF scale(const Project::Layer *layer);
// Rotation by the layer, then its scale and flips about the middle of its box (or of the canvas).
QTransform transform(const Scene *scene, const Project::Layer *layer);
// The rotation, in degrees, that a handle dragged to pointer gives an item centred at centre,
// measured in the layer's own turned and flipped axes.
double rotationTowards(const Scene *scene, const Project::Layer *layer, const QPointF &centre, const QPointF &pointer);

} // namespace LayerFrame

} // namespace Hud
