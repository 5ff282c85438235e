#pragma once

#include <QGraphicsRectItem>

class QGraphicsScene;

// The grey veil over a graph editor's scene that shows the editor disabled: over the scene's rect,
// above every other item, without an outline. Its owner shows it while the editor is disabled and
// follows the scene's rect when it resizes.
class DisabledOverlay : public QGraphicsRectItem
{
public:
    explicit DisabledOverlay(QGraphicsScene *scene);
};
