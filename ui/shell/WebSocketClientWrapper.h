#pragma once

#include <QObject>
#include <QString>

class QWebSocketServer;
class WebSocketTransport;

// Turns the web-socket server's connections into web-channel transports. Only a client that asks
// for the server's secret path (the page learns it from its own address) is taken; any other local
// program that finds the port is turned away.
class WebSocketClientWrapper : public QObject
{
    Q_OBJECT

public:
    WebSocketClientWrapper(QWebSocketServer *server, const QString &token, QObject *parent = nullptr);

signals:
    void clientConnected(WebSocketTransport *client);

public slots:
    void handleNewConnection();

private:
    QWebSocketServer *m_server;
    QString m_token;
};
