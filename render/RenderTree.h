#pragma once

#include "render/RenderTreeChange.h"
#include "render/RenderTreeLayer.h"
#include "render/RenderTreeOverride.h"

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

namespace Project {
class Layer;
class Project;
}

// The immutable description of one project state that a render request carries from the GUI
// thread to the render thread, which never looks at the project itself. Layers are listed
// bottom-first, the order in which they are composited.
//
// Copies share their lists until one of them would change, which never happens once built: a
// tree can be handed to another thread by value.
class RenderTree
{
public:
    // The "previous" tree of export and print renders, against which everything counts as changed.
    RenderTree();
    // The snapshot; GUI thread only, where the project lives.
    explicit RenderTree(const Project::Project *project);
    // Some of the project's layers (top first, as its list) on a canvas of the given size: a batch
    // job's picture. The project gives the background and the colour settings; layers named in
    // overrides are taken in the state given there, read without changing them.
    RenderTree(const Project::Project *project, const QList<Project::Layer *> &layers, const QSize &canvas,
               const RenderTreeOverrides &overrides);

    // The canvas background in the working space.
    QColor background() const { return m_background; }
    QList<RenderTreeLayer> layers() const { return m_layers; }

    // The changes from older to this tree, in the order that tells a render where to restart; empty
    // when both describe the same picture.
    QList<RenderTreeChange> diff(const RenderTree &older) const;

    // Written from the layer's geometry, flips and colours (and an image asset's colour management).
    static QString changeHash(const RenderTreeLayer &layer);

    QString name;
    QSize canvasSize{1, 1};
    // ColorManagement::ColorProfile: SRGB 0, PROPHOTO 1.
    int workingProfile = 0;
    // ColorManagement::RenderingIntent: PERCEPTUAL 0, ABSOLUTE 1.
    int renderingIntent = 0;

private:
    RenderTreeLayer snapshotLayer(const Project::Layer *layer, const RenderTreeOverride *override) const;
    void diffLayer(const RenderTreeLayer &newer, int newerIndex, const RenderTreeLayer &older, int olderIndex,
                   QList<RenderTreeChange> *changes) const;

    QColor m_background{Qt::black};
    QList<RenderTreeLayer> m_layers;
};
