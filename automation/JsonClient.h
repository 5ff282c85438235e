#pragma once

#include "automation/QtJson.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class Protocol;
class QFutureWatcherBase;
class QIODevice;

// The error reply of a command: "success" false with a short code and a readable description.
QtJson::JsonObject makeErrorResult(const QString &errName, const QString &errDesc);

// Turns each framed message of a connection into a call of the subclass's command of that name
// and sends the reply back. One command of a connection runs at a time, in arrival order, so
// replies come back in the order of the requests.
class JsonClient : public QObject
{
    Q_OBJECT

public:
    JsonClient(QIODevice *device, QObject *parent);
    ~JsonClient() override;

    Protocol *protocol() const;

    // The connection has gone: the client deletes itself once no command of it runs any more,
    // and a reply that comes later is dropped.
    void releaseWhenIdle();

public slots:
    void onMessageReceived();

protected:
    // Blocks until a command running on a pool thread has ended. A subclass calls this first in
    // its destructor, before the members such a command uses go away.
    void waitForRunningCommand();

private:
    void processInbox();
    void handleMessage(const QByteArray &message);
    void finishCommand();
    void sendReply(const QtJson::JsonObject &reply, const QString &action);
    void closeOnError(const char *message, const QString &action);

    Protocol *m_protocol;
    QList<QByteArray> m_inbox;
    QFutureWatcherBase *m_runningWatcher = nullptr;
    bool m_busy = false;
    bool m_released = false;
};
