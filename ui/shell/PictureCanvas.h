#pragma once

#include <QList>
#include <QSize>

namespace Project {
class Layer;
class Project;
} // namespace Project

// The canvas made from a picture's size: that size where the graphics device draws a canvas so large;
// else the largest of the picture's proportions that it draws, with the layers made from the picture
// scaled down by as much, so that they lie on it as they would on a canvas of the picture's size and
// the picture fills it. Layers that fill or fit the canvas follow it by themselves; those of a scale of
// their own keep it, times the reduction.
class PictureCanvas
{
public:
    // On the render engine's device (CanvasLimit::ofDevice).
    explicit PictureCanvas(const QSize &picture);

    QSize size() const { return m_size; }

    // Pushes onto the project's undo stack, into the step the caller has open, the scale of each image
    // layer among these that keeps a scale of its own; nothing when the canvas is the picture's size.
    void pushLayerScales(Project::Project *project, const QList<Project::Layer *> &layers) const;
    // The same for a layer that is in no project's history yet.
    void scaleNewLayer(Project::Layer *layer) const;

private:
    // An image layer of a scale of its own on a canvas smaller than its picture.
    bool needsScaling(const Project::Layer *layer) const;

    QSize m_size;
    // The picture's scale that covers the canvas.
    float m_reduction = 1.0f;
};
