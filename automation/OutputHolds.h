#pragma once

#include "automation/RenderHold.h"
#include "render/OutputRenderObserver.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <memory>

class RenderEngine;

// The holds an automation client puts on the engine's export and print renders, so that a journey can
// make an export, a print or a batch overlap its next steps whatever the machine's speed: the results of
// the next few kept back until let go, and the render thread kept inside the next render; on the first
// screen render of the project set next, in which its pictures load, so that a journey can make its steps
// overlap the loading of a project's pictures; and on the next load of a picture's pixels, once the
// window has been told of it (a large picture's box shows), and on the next read of a picture's thumbnail,
// so that a journey can make its steps overlap that read. They stop the
// program no longer than a client may ask: a render and a result are each kept a minute at most, and
// another project, a project's close or the program's end lets go of everything. GUI thread, but for what
// the render thread calls.
class OutputHolds : public OutputRenderObserver
{
public:
    // Holds installed as the engine's output render observer.
    static std::shared_ptr<OutputHolds> installOn(RenderEngine *engine);
    ~OutputHolds() override;
    OutputHolds(const OutputHolds &) = delete;
    OutputHolds &operator=(const OutputHolds &) = delete;

    // The results of the next count export and print requests are kept back when they arrive, each until
    // let go or until limitMs have passed from its arrival, bounded to 0 .. RenderHold::longestHoldMs.
    // Returns the limit that applies.
    int holdResults(int count, int limitMs = RenderHold::longestHoldMs);
    // Lets the first count results kept back go on, in the order they arrived; a negative count lets all
    // of them go and holds nothing more.
    void releaseResults(int count);
    // Results kept back so far.
    int heldResults() const { return m_heldResults.size(); }

    // The render thread stays inside the next export or print render until releaseRender, or until
    // limitMs (a minute at most) have passed. Returns the limit that applies.
    int holdNextRender(int limitMs);
    void releaseRender();
    // Whether the render thread is kept inside an export or print render now.
    bool renderHeld() const { return m_renderHold.holding(); }

    // The render thread stays inside the first screen render that starts once another project is set,
    // until releaseProjectRender, or until limitMs (a minute at most) have passed; the hold goes with the
    // project as the others do. Returns the limit that applies.
    int holdNextProjectRender(int limitMs);
    void releaseProjectRender();
    // Whether the render thread is kept inside a screen render now.
    bool projectRenderHeld() const { return m_projectRenderHold.holding(); }

    // The thread that loads a picture's pixels, the render thread, stays inside the next load once the
    // window has been told that it started, until releasePictureLoad, or until limitMs (a minute at most)
    // have passed; the hold goes with the project as the others do. Returns the limit that applies.
    int holdNextPictureLoad(int limitMs);
    void releasePictureLoad();
    // Whether a thread is kept inside a picture's load now.
    bool pictureLoadHeld() const { return m_pictureLoadHold.holding(); }

    // The thread that reads the next reduced picture of a file (a row's thumbnail), whichever it is, stays
    // inside that read until releasePicturePreview, or until limitMs (a minute at most) have passed; the
    // hold goes with the project as the others do. Returns the limit that applies.
    int holdNextPicturePreview(int limitMs);
    void releasePicturePreview();
    // Whether a thread is kept inside such a read now.
    bool picturePreviewHeld() const { return m_picturePreviewHold.holding(); }

    void outputRequested(const QUuid &requestId) override;
    void outputRenderStarted(const QUuid &requestId) override;
    void projectSet() override;
    void screenRenderStarted() override;
    bool keepsResult(const RenderResultPtr &result) override;
    void letGoOfAll() override;
    QList<RenderResultPtr> takeKeptResults() override;

private:
    struct KeptResult
    {
        RenderResultPtr result;
        // When it goes on by itself.
        QDeadlineTimer limit;
    };

    explicit OutputHolds(RenderEngine *engine);
    // Hands the results on to the engine, in their order.
    void handOn(const QList<KeptResult> &results);
    // Lets the results whose limit has passed go on, and waits for the next limit.
    void letExpiredGo();

    QPointer<RenderEngine> m_engine;
    int m_holdsLeft = 0;
    int m_resultLimitMs = RenderHold::longestHoldMs;
    QList<QUuid> m_heldRequests;
    QList<KeptResult> m_heldResults;
    QTimer m_resultLimit;
    RenderHold m_renderHold;
    // The limit of the hold of the next project's first screen render, while one is asked for.
    int m_nextProjectRenderLimitMs = -1;
    RenderHold m_projectRenderHold;
    RenderHold m_pictureLoadHold;
    QMetaObject::Connection m_pictureLoadStarted;
    RenderHold m_picturePreviewHold;
    QMetaObject::Connection m_picturePreviewStarted;
};
