/*
 * Plays a subclass's step() from a repeating timer and writes the reply to the connection, with a
 * single-shot timer as the limit. The creator calls start() after construction; the reply then
 * comes from a step or from the time-out, and m_answered keeps later timer calls from doing more.
 */
#include "automation/DelayedResponse.h"

#include "automation/JsonClient.h"
#include "automation/Protocol.h"

#include <QDebug>

DelayedResponse::DelayedResponse(JsonClient *client, const QtJson::JsonObject &command, int interval, int timeout)
    : QObject(client)
    , m_client(client)
    , m_action(command.value(QStringLiteral("action")).toString())
{
    // Input steps are timed against the application's drag and double-click thresholds.
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    m_stepTimer.setInterval(interval);
    connect(&m_stepTimer, &QTimer::timeout, this, &DelayedResponse::timerCall);
    QTimer::singleShot(timeout, this, &DelayedResponse::onTimerOut);
}

void DelayedResponse::start()
{
    // Answered during construction, before a receiver could connect to aboutToWriteResponse, so
    // the deletion is asked for here.
    if (m_answered) {
        deleteLater();
        return;
    }
    m_stepTimer.start();
}

void DelayedResponse::setStepInterval(int interval)
{
    // Input steps are timed against the application's drag and double-click thresholds.
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    m_stepTimer.setInterval(interval);
}

void DelayedResponse::writeResponse(const QtJson::JsonObject &reply)
{
    m_stepTimer.stop();
    emit aboutToWriteResponse(reply);
    m_answered = true;
    bool ok = false;
    const QByteArray json = QtJson::serialize(reply, &ok);
    if (!ok) {
        qDebug() << "unable to serialize result to json" << m_action;
        m_client->protocol()->close();
        return;
    }
    m_client->protocol()->writeFrame(json);
}

void DelayedResponse::timerCall()
{
    if (m_answered)
        return;
    // Calls count from 0. An interval set inside a step applies to the wait before the next one.
    step(m_stepCounter);
    ++m_stepCounter;
}

void DelayedResponse::onTimerOut()
{
    // Answering does not stop this timer, so it can fire before the deletion happens.
    if (m_answered)
        return;
    writeResponse(makeErrorResult(QStringLiteral("DelayedResponseTimeOut"),
                                  QStringLiteral("Timeout for non response: %2").arg(QStringLiteral("DelayedResponse"))));
}
