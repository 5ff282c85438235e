/*
 * Keeps back chosen render results and keeps threads inside chosen steps. outputRequested notes
 * the ids to hold, keepsResult moves their results into m_heldResults as they arrive, and handOn
 * gives them to the engine on release or when m_resultLimit fires. The other holds are RenderHold
 * members: a client's call arms one, and the thread that starts the matching work waits in it. The
 * hold on a project's render takes one step more, as projectSet arms it.
 */
#include "automation/OutputHolds.h"

#include "project/AssetNotifications.h"
#include "render/RenderEngine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <utility>

std::shared_ptr<OutputHolds> OutputHolds::installOn(RenderEngine *engine)
{
    // The constructor is private, so std::make_shared could not reach it.
    const std::shared_ptr<OutputHolds> holds(new OutputHolds(engine));
    engine->setOutputRenderObserver(holds);
    return holds;
}

OutputHolds::OutputHolds(RenderEngine *engine)
    : m_engine(engine)
{
    m_resultLimit.setSingleShot(true);
    // The connections made here have no context object: the lambdas run on the emitting thread,
    // and the destructor has to disconnect the two to AssetNotifications.
    QObject::connect(&m_resultLimit, &QTimer::timeout, [this] { letExpiredGo(); });
    // Told on the thread that loads, after the window, connected before, was told; the window's own
    // thread, which may read a picture's header, is never kept.
    m_pictureLoadStarted = QObject::connect(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadStarted, [this] {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            m_pictureLoadHold.wait();
    });
    // On whichever thread reads it: a thumbnail read on the window's own thread keeps the window.
    m_picturePreviewStarted = QObject::connect(Project::AssetNotifications::instance(),
                                               &Project::AssetNotifications::previewStarted,
                                               [this] { m_picturePreviewHold.wait(); });
}

OutputHolds::~OutputHolds()
{
    // Disconnected before the releases, so that no later signal starts a wait in a hold that is
    // about to go.
    QObject::disconnect(m_pictureLoadStarted);
    QObject::disconnect(m_picturePreviewStarted);
    m_pictureLoadHold.release();
    m_picturePreviewHold.release();
}

int OutputHolds::holdResults(int count, int limitMs)
{
    // Replaces what was left of an earlier count. The limit is read when a result arrives, so it
    // also applies to requests noted before this call.
    m_holdsLeft = qMax(0, count);
    m_resultLimitMs = std::clamp(limitMs, 0, RenderHold::longestHoldMs);
    return m_resultLimitMs;
}

void OutputHolds::releaseResults(int count)
{
    if (count < 0) {
        m_holdsLeft = 0;
        m_heldRequests.clear();
        count = m_heldResults.size();
    }
    const QList<KeptResult> released = m_heldResults.mid(0, count);
    // The list is shortened before anything is handed on, so the engine's call meets it up to
    // date. With three kept and a count of 2, two go and one stays; a count above the size takes
    // all.
    m_heldResults = m_heldResults.mid(released.size());
    handOn(released);
}

void OutputHolds::handOn(const QList<KeptResult> &results)
{
    for (const KeptResult &kept : results) {
        if (m_engine)
            m_engine->workerFinishedRendering(kept.result);
    }
}

void OutputHolds::letExpiredGo()
{
    QList<KeptResult> expired;
    for (int i = 0; i < m_heldResults.size();) {
        if (m_heldResults.at(i).limit.hasExpired())
            expired.append(m_heldResults.takeAt(i));
        else
            ++i;
    }
    handOn(expired);
    if (m_heldResults.isEmpty())
        return;
    // An overdue limit reads as 0 here, so the timer is set to the nearest deadline and never to a
    // negative time.
    qint64 next = m_heldResults.first().limit.remainingTime();
    for (const KeptResult &kept : qAsConst(m_heldResults))
        next = qMin(next, kept.limit.remainingTime());
    m_resultLimit.start(int(next));
}

int OutputHolds::holdNextRender(int limitMs)
{
    return m_renderHold.arm(limitMs);
}

void OutputHolds::releaseRender()
{
    m_renderHold.release();
}

int OutputHolds::holdNextPictureLoad(int limitMs)
{
    return m_pictureLoadHold.arm(limitMs);
}

void OutputHolds::releasePictureLoad()
{
    m_pictureLoadHold.release();
}

int OutputHolds::holdNextPicturePreview(int limitMs)
{
    return m_picturePreviewHold.arm(limitMs);
}

void OutputHolds::releasePicturePreview()
{
    m_picturePreviewHold.release();
}

void OutputHolds::outputRequested(const QUuid &requestId)
{
    if (m_holdsLeft <= 0)
        return;
    --m_holdsLeft;
    m_heldRequests.append(requestId);
}

void OutputHolds::outputRenderStarted(const QUuid &)
{
    m_renderHold.wait();
}

int OutputHolds::holdNextProjectRender(int limitMs)
{
    m_nextProjectRenderLimitMs = std::clamp(limitMs, 0, RenderHold::longestHoldMs);
    return m_nextProjectRenderLimitMs;
}

void OutputHolds::releaseProjectRender()
{
    m_nextProjectRenderLimitMs = -1;
    m_projectRenderHold.release();
}

void OutputHolds::projectSet()
{
    if (m_nextProjectRenderLimitMs < 0)
        return;
    // Armed only now, so that screen renders of the previous project do not use up the hold; -1
    // then marks the request as spent, while 0 would be a valid limit.
    m_projectRenderHold.arm(m_nextProjectRenderLimitMs);
    m_nextProjectRenderLimitMs = -1;
}

void OutputHolds::screenRenderStarted()
{
    m_projectRenderHold.wait();
}

bool OutputHolds::keepsResult(const RenderResultPtr &result)
{
    // Removing the id with the match means a result handed on later is not kept a second time for
    // the same request.
    if (!m_heldRequests.removeOne(result->requestId()))
        return false;
    m_heldResults.append({result, QDeadlineTimer(m_resultLimitMs)});
    // One timer serves all results, so it is only ever brought forward: with 40000 ms left and a
    // new limit of 5000, it restarts at 5000.
    if (!m_resultLimit.isActive() || m_resultLimit.remainingTime() > m_resultLimitMs)
        m_resultLimit.start(m_resultLimitMs);
    return true;
}

QList<RenderResultPtr> OutputHolds::takeKeptResults()
{
    // The results leave without going to the engine; a timer still running then finds an empty
    // list and stops.
    const QList<KeptResult> kept = std::exchange(m_heldResults, {});
    QList<RenderResultPtr> results;
    for (const KeptResult &each : kept)
        results.append(each.result);
    return results;
}

void OutputHolds::letGoOfAll()
{
    m_renderHold.release();
    m_projectRenderHold.release();
    m_pictureLoadHold.release();
    m_picturePreviewHold.release();
    // m_nextProjectRenderLimitMs is left as it is, so a hold asked for the next project outlasts
    // letting go of this one.
    m_holdsLeft = 0;
    m_heldRequests.clear();
    m_resultLimit.stop();
    const QList<KeptResult> released = std::exchange(m_heldResults, {});
    if (released.isEmpty() || !m_engine)
        return;
    // Not from inside the engine's call: its caller is switching projects, closing, or the engine is ending.
    RenderEngine *engine = m_engine;
    // With the engine as context, Qt drops the queued call if the engine is destroyed first.
    QMetaObject::invokeMethod(
        engine,
        [engine, released] {
            for (const KeptResult &kept : released)
                engine->workerFinishedRendering(kept.result);
        },
        Qt::QueuedConnection);
}
