#pragma once

#include "render/RenderResult.h"

#include <QList>
#include <QUuid>

// What the render engine tells one observer of its export and print renders, and of the screen renders in
// which a project newly set loads its pictures, installed with RenderEngine::setOutputRenderObserver;
// there is none in normal use. The automation client's holds are one: they keep such a render running,
// or its result back, so that a journey can make its steps overlap the render whatever the machine's
// speed.
class OutputRenderObserver
{
public:
    virtual ~OutputRenderObserver() = default;

    // GUI thread: an export or print request has been queued under this id. Renders the program asks
    // for its own use (a thumbnail) are no outputs: the observer hears nothing of them.
    virtual void outputRequested(const QUuid &requestId) = 0;
    // Render thread, inside the render of that request before its layers, holding what a render holds:
    // the render goes on when this returns, which must be soon after letGoOfAll.
    virtual void outputRenderStarted(const QUuid &requestId) = 0;
    // GUI thread: the engine has been given another project, after letGoOfAll.
    virtual void projectSet() {}
    // Render thread, inside a screen render before its layers, where the pictures not yet on the device
    // load, holding what a render holds: as outputRenderStarted.
    virtual void screenRenderStarted() {}
    // GUI thread: the result of an export or print request has come. True when the observer keeps it
    // back; it then hands it on later through RenderEngine::workerFinishedRendering, where it is asked
    // again.
    virtual bool keepsResult(const RenderResultPtr &result) = 0;
    // GUI thread: the engine is about to wait for the render thread (another project is set, its device
    // memory is freed as a project closes, the engine ends). Nothing may be kept from now on: a render
    // kept running goes on, and the results kept back are handed on in a later pass of the event loop.
    virtual void letGoOfAll() = 0;
    // GUI thread: the results kept back, in the order they came, which the engine hands on itself right
    // away; they are kept no longer. Called just before letGoOfAll when the window closes the project and
    // waits for exactly these.
    virtual QList<RenderResultPtr> takeKeptResults() { return {}; }
};
