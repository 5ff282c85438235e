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

    // Waits given no time last as long as the test may still run (TestLimits).
    static constexpr int whileTheTestRuns = -2;

    bool connectToServer(const QString &host, quint16 port, int timeoutMs = whileTheTestRuns);
    void disconnectFromServer();
    bool isConnected() const;

    // Bytes as they are, for tests of the framing itself.
    void sendRaw(const QByteArray &bytes);
    // One frame: the byte count in decimal, a line feed, the payload.
    void sendFrame(const QByteArray &payload);
    // Waits for one whole reply frame. False on time-out or when the server closed the connection.
    bool readFrame(QByteArray *payload, int timeoutMs = whileTheTestRuns);

    // Sends the command and returns its reply; an empty object on failure, with lastError() set. A
    // reply that comes after its command timed out is passed over, never taken for a later one's.
    // Without a time given, as long as the test may still run.
    QJsonObject request(const QJsonObject &command, int timeoutMs = whileTheTestRuns);
    // Shorthand for a command of one action and its parameters.
    QJsonObject request(const QString &action, QJsonObject parameters = QJsonObject(), int timeoutMs = whileTheTestRuns);

    // True once the server has closed the connection (within the time).
    bool waitForDisconnected(int timeoutMs = whileTheTestRuns);
    QString lastError() const;

private:
    bool takeFrame(QByteArray *payload);
    bool waitFor(const std::function<bool()> &done, int timeoutMs);

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QString m_lastError;
    // Replies of commands sent through request() that have not been read yet.
    int m_repliesAwaited = 0;
};
