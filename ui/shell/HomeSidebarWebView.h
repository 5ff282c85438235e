#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>

class QWebChannel;
class QWebSocketServer;
class WebSocketClientWrapper;

// The home page's sidebar: the program's own page "WebContent/home.html" beside the executable,
// whose scripts reach the program through a web channel carried over a loopback web socket. The
// page learns the socket's address, including a secret path only this process knows, from the
// query "webChannelBaseUrl" of its own address.
class HomeSidebarWebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit HomeSidebarWebView(QWidget *parent = nullptr);

    int bridgePort() const { return m_bridgePort; }
    QUrl pageUrl() const { return m_pageUrl; }

private:
    void setupWebChannel();

    int m_bridgePort = 0;
    QString m_token;
    QUrl m_pageUrl;
    QWebSocketServer *m_server = nullptr;
    WebSocketClientWrapper *m_clientWrapper = nullptr;
    QWebChannel *m_channel = nullptr;
};
