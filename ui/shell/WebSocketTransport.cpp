/*
 * Translates between web-channel JSON objects and the text frames of one QWebSocket. The transport
 * is the socket's child, yet its destructor also schedules the socket's deletion, so the two go
 * together whichever way the end begins.
 */
#include "ui/shell/WebSocketTransport.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

WebSocketTransport::WebSocketTransport(QWebSocket *socket)
    : QWebChannelAbstractTransport(socket)
    , m_socket(socket)
{
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketTransport::textMessageReceived);
    // Deferred, because the socket is still emitting its signal at this point.
    connect(socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
}

WebSocketTransport::~WebSocketTransport()
{
    m_socket->deleteLater();
}

void WebSocketTransport::sendMessage(const QJsonObject &message)
{
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void WebSocketTransport::textMessageReceived(const QString &message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
    // A malformed message is logged and dropped; the connection stays open.
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "Failed to parse JSON:" << message << "Error is:" << error.errorString();
        return;
    }
    if (!document.isObject()) {
        qWarning() << "JSON message is not an object: " << message;
        return;
    }
    // Passing this transport along lets the channel answer the same client.
    emit messageReceived(document.object(), this);
}
