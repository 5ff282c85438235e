#include "automation/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

namespace {

std::atomic<int> guiThreadRefusals{0};

struct GuiThreadCall
{
    enum State { Pending, Running, Done, Cancelled };
    QMutex mutex;
    QWaitCondition finished;
    State state = Pending;
};

} // namespace

GuiThread::Refusal::Refusal()
{
    ++guiThreadRefusals;
}

GuiThread::Refusal::~Refusal()
{
    --guiThreadRefusals;
}

bool GuiThread::refusing()
{
    return guiThreadRefusals.load() > 0;
}

bool GuiThread::run(const std::function<void()> &function)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    if (QThread::currentThread() == application->thread()) {
        function();
        return true;
    }
    if (refusing())
        return false;

    // The function refers to the caller's stack, so it may only run while the caller waits;
    // a call the caller has given up on is marked cancelled and skipped when it comes up.
    auto call = std::make_shared<GuiThreadCall>();
    QMetaObject::invokeMethod(application, [call, &function]() {
        {
            QMutexLocker lock(&call->mutex);
            if (call->state == GuiThreadCall::Cancelled)
                return;
            call->state = GuiThreadCall::Running;
        }
        function();
        QMutexLocker lock(&call->mutex);
        call->state = GuiThreadCall::Done;
        call->finished.wakeAll();
    }, Qt::QueuedConnection);

    QMutexLocker lock(&call->mutex);
    while (call->state != GuiThreadCall::Done) {
        if (call->state == GuiThreadCall::Pending && refusing()) {
            call->state = GuiThreadCall::Cancelled;
            return false;
        }
        call->finished.wait(&call->mutex, 20);
    }
    return true;
}
