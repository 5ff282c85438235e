/*
 * Empties the server's queue of pending sockets at each newConnection signal and passes on,
 * wrapped in a transport, those that asked for the right path.
 */
#include "ui/shell/WebSocketClientWrapper.h"

#include "ui/shell/WebSocketTransport.h"

#include <QDebug>
#include <QWebSocket>
#include <QWebSocketServer>

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer *server, const QString &token, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_token(token)
{
    connect(server, &QWebSocketServer::newConnection, this, &WebSocketClientWrapper::handleNewConnection);
}

void WebSocketClientWrapper::handleNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        // With the token "abc" only the path "/abc" matches.
        if (socket->requestUrl().path() != QLatin1Char('/') + m_token) {
            qWarning() << "Refused a web channel client without the page's token.";
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        // The transport becomes the socket's child, so nothing is kept here.
        emit clientConnected(new WebSocketTransport(socket));
    }
}
