#include "automation/OutputHolds.h"

#include "render/RenderEngine.h"

#include <QMetaObject>

#include <utility>

std::shared_ptr<OutputHolds> OutputHolds::installOn(RenderEngine *engine)
{
    const std::shared_ptr<OutputHolds> holds(new OutputHolds(engine));
    engine->setOutputRenderObserver(holds);
    return holds;
}

OutputHolds::OutputHolds(RenderEngine *engine)
    : m_engine(engine)
{
}

void OutputHolds::holdResults(int count)
{
    m_holdsLeft = qMax(0, count);
}

void OutputHolds::releaseResults(int count)
{
    if (count < 0) {
        m_holdsLeft = 0;
        m_heldRequests.clear();
        count = m_heldResults.size();
    }
    const QList<RenderResultPtr> released = m_heldResults.mid(0, count);
    m_heldResults = m_heldResults.mid(released.size());
    for (const RenderResultPtr &result : released) {
        if (m_engine)
            m_engine->workerFinishedRendering(result);
    }
}

int OutputHolds::holdNextRender(int limitMs)
{
    return m_renderHold.arm(limitMs);
}

void OutputHolds::releaseRender()
{
    m_renderHold.release();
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

bool OutputHolds::keepsResult(const RenderResultPtr &result)
{
    if (!m_heldRequests.removeOne(result->requestId()))
        return false;
    m_heldResults.append(result);
    return true;
}

void OutputHolds::letGoOfAll()
{
    m_renderHold.release();
    m_holdsLeft = 0;
    m_heldRequests.clear();
    const QList<RenderResultPtr> released = std::exchange(m_heldResults, {});
    if (released.isEmpty() || !m_engine)
        return;
    // Not from inside the engine's call: its caller is switching projects, or the engine is ending.
    RenderEngine *engine = m_engine;
    QMetaObject::invokeMethod(
        engine,
        [engine, released] {
            for (const RenderResultPtr &result : released)
                engine->workerFinishedRendering(result);
        },
        Qt::QueuedConnection);
}
