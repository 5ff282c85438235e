/*
 * Settles the canvas size and one reduction factor in the constructor; both scaling methods then
 * apply that factor under the same test, one through undo commands, the other straight on the
 * layer.
 */
#include "ui/shell/PictureCanvas.h"

#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/commands/LayerPropertyChange.h"
#include "render/CanvasLimit.h"

#include <QUndoStack>
#include <QVariant>
#include <QVector2D>

#include <algorithm>

PictureCanvas::PictureCanvas(const QSize &picture)
    : m_size(CanvasLimit::ofDevice().largestLike(picture))
{
    // Whole-pixel sizes can make the two ratios differ, and the greater one still covers the
    // canvas: 1000x333 on 500x166 gives 0.5 and about 0.498, so 0.5 is kept. The side checks
    // prevent a division by zero.
    if (m_size != picture && picture.width() > 0 && picture.height() > 0)
        m_reduction =
            float(std::max(double(m_size.width()) / picture.width(), double(m_size.height()) / picture.height()));
}

void PictureCanvas::pushLayerScales(Project::Project *project, const QList<Project::Layer *> &layers) const
{
    for (Project::Layer *layer : layers) {
        if (needsScaling(layer))
            project->undoStack()->push(new Project::Commands::LayerPropertyChange(
                layer, QStringLiteral("scale"), QVariant::fromValue(layer->scale() * m_reduction), true));
    }
}

void PictureCanvas::scaleNewLayer(Project::Layer *layer) const
{
    if (needsScaling(layer))
        layer->setScale(layer->scale() * m_reduction);
}

bool PictureCanvas::needsScaling(const Project::Layer *layer) const
{
    const auto *image = qobject_cast<const Project::ImageLayer *>(layer);
    return m_reduction != 1.0f && image && image->fillMode() == Project::ImageLayer::Manual;
}
