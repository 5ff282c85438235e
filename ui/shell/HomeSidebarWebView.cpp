/*
 * Builds the sidebar's web view and the bridge its page talks through. The constructor sets up the
 * loopback server and the web channel first, because the page's address carries the port and the
 * token they produce. A client the wrapper reports is connected to the channel, where the page
 * finds the object registered as "tljsapi". The page is loaded last, with the bridge's address in
 * its query.
 */
#include "ui/shell/HomeSidebarWebView.h"

#include "app/Utilities.h"
#include "ui/shell/CustomJavascriptMethods.h"
#include "ui/shell/WebPage.h"
#include "ui/shell/WebSocketClientWrapper.h"
#include "ui/shell/WebSocketTransport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebSocketServer>

namespace {

QString randomToken()
{
    QString token;
    // Four 32-bit numbers, each padded to eight hex digits, make 32 characters: 0x1f adds
    // 0000001f. Without the padding the length would vary from run to run.
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0'));
    return token;
}

} // namespace

HomeSidebarWebView::HomeSidebarWebView(QWidget *parent)
    : QWebEngineView(parent)
{
    setupWebChannel();
    setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new WebPage(this);

    QUrl bridge;
    bridge.setScheme(QStringLiteral("ws"));
    bridge.setHost(QHostAddress(QHostAddress::LocalHost).toString());
    bridge.setPort(m_bridgePort);
    bridge.setPath(QLatin1Char('/') + m_token);
    m_pageUrl = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/WebContent/home.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("webChannelBaseUrl"), bridge.toString());
    m_pageUrl.setQuery(query);

    page->profile()->clearHttpCache();
    page->load(m_pageUrl);
    setPage(page);
}

void HomeSidebarWebView::setupWebChannel()
{
    if (m_server)
        return;
    m_bridgePort = App::freeTcpPort();
    m_token = randomToken();
    m_server = new QWebSocketServer(QStringLiteral("tljsapi"), QWebSocketServer::NonSecureMode, this);
    if (!m_server->listen(QHostAddress::LocalHost, quint16(m_bridgePort)))
        qDebug() << "Failed to open web socket server.";
    m_clientWrapper = new WebSocketClientWrapper(m_server, m_token, this);
    m_channel = new QWebChannel(this);
    connect(m_clientWrapper, &WebSocketClientWrapper::clientConnected, m_channel, &QWebChannel::connectTo);
    m_channel->registerObject(QStringLiteral("tljsapi"), new CustomJavascriptMethods(m_channel));
}
