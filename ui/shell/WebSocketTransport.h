#pragma once

#include <QWebChannelAbstractTransport>

class QWebSocket;

// Carries web-channel messages over one web socket: one compact JSON object per text frame. It
// lives until its socket disconnects.
class WebSocketTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT

public:
    explicit WebSocketTransport(QWebSocket *socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject &message) override;

public slots:
    void textMessageReceived(const QString &message);

private:
    QWebSocket *m_socket;
};
