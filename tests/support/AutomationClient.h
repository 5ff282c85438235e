#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <functional>

// A client of the program's UI automation server: connects, sends framed JSON commands and reads
// the framed replies. It waits by running an event loop, so it works both against a program in
// another process and against a server in the test's own process.
class AutomationClient : public QObject
{
    Q_OBJECT

public:
    explicit AutomationClient(QObject *parent = nullptr);

    bool connectToServer(const QString &host, quint16 port, int timeoutMs = 5000);
    void disconnectFromServer();
    bool isConnected() const;

    // Bytes as they are, for tests of the framing itself.
    void sendRaw(const QByteArray &bytes);
    // One frame: the byte count in decimal, a line feed, the payload.
    void sendFrame(const QByteArray &payload);
    // Waits for one whole reply frame. False on time-out or when the server closed the connection.
    bool readFrame(QByteArray *payload, int timeoutMs = 10000);

    // Sends the command and returns its reply; an empty object on failure, with lastError() set. A
    // reply that comes after its command timed out is passed over, never taken for a later one's.
    // Without a time given, the reply limit.
    QJsonObject request(const QJsonObject &command, int timeoutMs = useReplyLimit);
    // Shorthand for a command of one action and its parameters.
    QJsonObject request(const QString &action, QJsonObject parameters = QJsonObject(), int timeoutMs = useReplyLimit);
    // How long a request waits for its reply when it is given no time: 10 s unless set.
    void setReplyLimit(int timeoutMs) { m_replyLimitMs = timeoutMs; }
    static constexpr int useReplyLimit = -1;

    // True once the server has closed the connection (within the time).
    bool waitForDisconnected(int timeoutMs = 5000);
    QString lastError() const;

private:
    bool takeFrame(QByteArray *payload);
    bool waitFor(const std::function<bool()> &done, int timeoutMs);

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QString m_lastError;
    int m_replyLimitMs = 10000;
    // Replies of commands sent through request() that have not been read yet.
    int m_repliesAwaited = 0;
};
