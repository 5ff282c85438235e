#pragma once

#include "ui/panels/BackgroundThumbnails.h"

#include <QPixmap>
#include <QString>

class QPainter;
class QRect;

namespace Project {
class ImageLayerItem;
class Layer;
class Project;
} // namespace Project

// The thumbnails of image layer items, as the layer rows, the contents panel's rows and the export tab's
// content rows show them, shared through the application's image cache.
namespace ItemThumbnail {

// The image cache's key of the item's thumbnail: the project's name, the layer's and the item's ids, and
// what tells the file now at the item's path from another (its size, modification time and path). A
// thumbnail is found only for the file it was made from: a file replaced, moved over or relinked is read
// again, and one that no longer reads shows that.
QString cacheKey(const Project::Project *project, const Project::Layer *layer, const Project::ImageLayerItem *item);

// Whether the item's picture can be drawn: its file is there, and neither reading it nor the canvas's
// decoding of it failed. The canvas shows a placeholder for any other.
bool readable(const Project::ImageLayerItem *item);

// Reads the item's picture for its thumbnail on the thumbnails' own thread (BackgroundThumbnails): it
// holds the item's asset, which lives on whatever becomes of the item meanwhile.
BackgroundThumbnails::Read reader(const Project::ImageLayerItem *item);

// Draws the thumbnail centred in the box, or, when there is none (its picture is missing or cannot be
// read), the mark of a missing picture.
void drawCentred(QPainter &painter, const QRect &box, const QPixmap &thumbnail, qreal ratio);
// The thumbnail of an item that is readable: drawn centred once it is read, nothing (the ground alone)
// while it is read. An item that cannot be read shows the mark of a missing picture.
void drawItem(QPainter &painter, const QRect &box, const QPixmap &thumbnail, bool readable, qreal ratio);

} // namespace ItemThumbnail
