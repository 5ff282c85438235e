/*
 * Computes the geometry for editors that draw in a layer's own axes, reading the layer and its
 * open editor without changing them. Without a layer or scene, the results fall back to a neutral
 * scale, an identity transform or a plain angle.
 */
#include "ui/canvas/hud/LayerFrame.h"

#include "project/Layer.h"
#include "ui/canvas/hud/LayerEditor.h"
#include "ui/canvas/hud/Scene.h"

#include <QLineF>
#include <QVector2D>

#include <cmath>

namespace Hud {

namespace LayerFrame {

namespace {

// Keeps the sign, so a mirrored scale stays mirrored: -0.00002 becomes -0.0001, and 0 becomes
// 0.0001.
double divisor(double value)
{
    const double epsilon = 1e-4;
    return std::fabs(value) < epsilon ? (value < 0.0 ? -epsilon : epsilon) : value;
}

} // namespace

QSizeF scale(const Project::Layer *layer)
{
    if (!layer)
        return QSizeF(1.0, 1.0);
    const QVector2D s = layer->scale();
    return QSizeF(divisor(s.x()), divisor(s.y()));
}

QTransform transform(const Scene *scene, const Project::Layer *layer)
{
    QTransform result;
    if (!scene || !layer)
        return result;
    QSizeF box = scene->canvasRectInScene().size();
    if (LayerEditor *editor = scene->editorForLayer(layer->id()))
        box = editor->rect().size();
    const QSizeF s = scale(layer);
    const double mx = (layer->flips() & Project::Layer::FlipMode_Horizontal) ? -1.0 : 1.0;
    const double my = (layer->flips() & Project::Layer::FlipMode_Vertical) ? -1.0 : 1.0;
    // QTransform applies the last call first: points are centred, scaled, moved back, then rotated
    // about the origin. At scale 2 without rotation, (0, 0) in a 200 by 100 box goes to (-100,
    // -50).
    result.rotate(layer->rotation(), Qt::ZAxis);
    result.translate(box.width() / 2.0, box.height() / 2.0);
    result.scale(s.width() * mx, s.height() * my);
    result.translate(-box.width() / 2.0, -box.height() / 2.0);
    return result;
}

double rotationTowards(const Scene *scene, const Project::Layer *layer, const QPointF &centre, const QPointF &pointer)
{
    QLineF a(centre, pointer);
    QLineF b(centre, centre - QPointF(0, 40));
    // Clockwise from straight up: a pointer directly to the right gives 90.
    double rotation = a.angleTo(b);
    LayerEditor *editor = scene && layer ? scene->editorForLayer(layer->id()) : nullptr;
    if (!editor)
        return rotation;
    b.setAngle(90);
    a.setAngle(editor->rotation() + a.angle());
    // Takes off the box's own turn: at 30 degrees, that same pointer gives 60. A horizontal flip
    // reverses the direction, giving 300; a vertical one measures from straight down, giving 120.
    rotation = a.angleTo(b);
    const bool horizontal = layer->flips() & Project::Layer::FlipMode_Horizontal;
    if (horizontal)
        rotation = b.angleTo(a);
    if (layer->flips() & Project::Layer::FlipMode_Vertical) {
        b.setAngle(270);
        rotation = horizontal ? a.angleTo(b) : b.angleTo(a);
    }
    return rotation;
}

} // namespace LayerFrame

} // namespace Hud
