#pragma once

#include "automation/QtJson.h"

#include <QObject>
#include <QString>
#include <QTimer>

class JsonClient;

// A command reply that comes later: the input is played as timed steps on the GUI thread and the
// response writes its reply itself when done, or a time-out error when not done in time.
class DelayedResponse : public QObject
{
    Q_OBJECT

public:
    DelayedResponse(JsonClient *client, const QtJson::JsonObject &command, int interval, int timeout);

    void start();
    void writeResponse(const QtJson::JsonObject &reply);

signals:
    void aboutToWriteResponse(const QtJson::JsonObject &reply);

protected:
    virtual void step(int call) = 0;
    void setStepInterval(int interval);

private slots:
    void timerCall();
    void onTimerOut();

private:
    JsonClient *m_client;
    QTimer m_stepTimer;
    QString m_action;
    bool m_answered = false;
    int m_stepCounter = 0;
};
