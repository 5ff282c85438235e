#pragma once

#include "render/KeptTextureChanges.h"
#include "render/RenderSettings.h"
#include "render/RenderTree.h"

#include <QUuid>

// One render asked of the render thread: a snapshot of the project and how to render it. Copied
// into the worker's queue and out of it.
struct RenderRequest
{
    enum Kind { Screen = 0, Export = 1, Print = 2 };

    // Screen requests get a fresh id each; export and print requests carry the caller's id back
    // in their result.
    QUuid id = QUuid::createUuid();
    RenderTree tree;
    RenderSettings settings;
    int kind = Screen;
    // Applied as the request is queued, under the same lock: no render's end sees the one without the other.
    KeptTextureChanges kept;
};
