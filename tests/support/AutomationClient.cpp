/*
 * Drives a server over TCP from a test, with length-prefixed frames that carry JSON. Each blocking
 * call goes through waitFor, which keeps the Qt event loop turning until a condition holds or time
 * runs out. Incoming bytes collect in m_buffer, from which takeFrame cuts whole frames. A count of
 * outstanding replies pairs each request with its own answer, so frames sent outside request() are
 * not counted.
 */
#include "tests/support/AutomationClient.h"
#include "tests/support/TestLimits.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimer>

AutomationClient::AutomationClient(QObject *parent)
    : QObject(parent)
{
}

bool AutomationClient::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // The sentinel is resolved only here; the other methods pass it on unchanged.
    if (timeoutMs == whileTheTestRuns)
        timeoutMs = TestLimits::waitMs();
    QElapsedTimer clock;
    clock.start();
    // Events are processed directly rather than through a nested QEventLoop: once the program
    // has been asked to quit, a new event loop would return at once without doing anything.
    QTimer tick;
    // WaitForMoreEvents blocks until something happens, so this timer wakes the loop about every
    // 20 ms to recheck the condition and the clock even when the socket is silent.
    tick.start(20);
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool AutomationClient::connectToServer(const QString &host, quint16 port, int timeoutMs)
{
    // Leftover bytes or owed replies from an earlier connection would be paired with the wrong
    // commands on this one.
    m_buffer.clear();
    m_repliesAwaited = 0;
    m_socket.connectToHost(host, port);
    // A refused connection falls back to the unconnected state, which ends the wait early; the
    // second check then tells success from failure.
    if (!waitFor([this]() { return m_socket.state() == QAbstractSocket::ConnectedState
                                   || m_socket.state() == QAbstractSocket::UnconnectedState; },
                 timeoutMs)
        || m_socket.state() != QAbstractSocket::ConnectedState) {
        m_lastError = QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(m_socket.errorString());
        m_socket.abort();
        return false;
    }
    return true;
}

void AutomationClient::disconnectFromServer()
{
    m_socket.disconnectFromHost();
    // Closing can finish later, while written data is still going out, so it gets up to two
    // seconds before abort() drops the rest.
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        waitFor([this]() { return m_socket.state() == QAbstractSocket::UnconnectedState; }, 2000);
    m_socket.abort();
    m_buffer.clear();
    m_repliesAwaited = 0;
}

bool AutomationClient::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void AutomationClient::sendRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

void AutomationClient::sendFrame(const QByteArray &payload)
{
    sendRaw(QByteArray::number(payload.size()) + '\n' + payload);
}

bool AutomationClient::takeFrame(QByteArray *payload)
{
    // Nothing is removed until the frame is whole. With "5\nhel" buffered, 5 - 1 - 1 = 3 bytes is
    // less than 5, so the buffer stays as it is; with "5\nhello" the payload is taken and 7 bytes
    // go.
    m_buffer += m_socket.readAll();
    const int newline = m_buffer.indexOf('\n');
    if (newline < 0)
        return false;
    bool ok = false;
    const int size = m_buffer.left(newline).trimmed().toInt(&ok);
    if (!ok || size < 0 || m_buffer.size() - newline - 1 < size)
        return false;
    *payload = m_buffer.mid(newline + 1, size);
    m_buffer.remove(0, newline + 1 + size);
    return true;
}

bool AutomationClient::readFrame(QByteArray *payload, int timeoutMs)
{
    bool closed = false;
    const bool got = waitFor([&]() {
        // Trying the buffer before the socket state still delivers a reply that arrived just
        // before the server closed.
        if (takeFrame(payload))
            return true;
        closed = m_socket.state() == QAbstractSocket::UnconnectedState;
        return closed;
    }, timeoutMs);
    if (got && !closed)
        return true;
    m_lastError = closed ? QStringLiteral("the server closed the connection") : QStringLiteral("no reply in time");
    return false;
}

QJsonObject AutomationClient::request(const QJsonObject &command, int timeoutMs)
{
    sendFrame(QJsonDocument(command).toJson(QJsonDocument::Compact));
    // The server answers every command in order: the replies of commands that timed out come before
    // this one's, and are no answer to it.
    ++m_repliesAwaited;
    QByteArray payload;
    // If one earlier command timed out, the count is now 2: the first frame read is overwritten by
    // the second, which is the answer. The timeout applies to each frame, not to the whole loop.
    while (m_repliesAwaited > 0) {
        // On failure the count keeps its value, so the next request knows how many late replies to
        // skip.
        if (!readFrame(&payload, timeoutMs)) {
            if (isConnected())
                qWarning("AutomationClient: no reply in time to \"%s\"",
                         qPrintable(command.value(QStringLiteral("action")).toString()));
            return QJsonObject();
        }
        --m_repliesAwaited;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_lastError = QStringLiteral("reply is not a JSON object: ") + QString::fromUtf8(payload);
        return QJsonObject();
    }
    m_lastError.clear();
    return document.object();
}

QJsonObject AutomationClient::request(const QString &action, QJsonObject parameters, int timeoutMs)
{
    parameters.insert(QStringLiteral("action"), action);
    return request(parameters, timeoutMs);
}

bool AutomationClient::waitForDisconnected(int timeoutMs)
{
    return waitFor([this]() {
        // Data arriving before the close is kept for a later readFrame.
        m_buffer += m_socket.readAll();
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }, timeoutMs);
}

QString AutomationClient::lastError() const
{
    return m_lastError;
}
