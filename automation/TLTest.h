#pragma once

#include "automation/CustomFunction.h"

#include <QHostAddress>
#include <QObject>

class Pick;
class QTcpServer;

// The automation server: accepts connections and gives each its own Player, or in pick mode
// watches every event of the application for the pick log.
class TLTest : public QObject
{
    Q_OBJECT

public:
    TLTest(bool pickMode, qint64 port, const QHostAddress &host);
    ~TLTest() override;

    // The instance made by startAutomationServer, if any.
    static TLTest *instance();
    static void setInstance(TLTest *server);

    void registerCustomFunction(const QString &name, const CustomFunction &function);
    // The listening server; null before tlTestInit and in pick mode.
    QTcpServer *server() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onNewConnection();
    void tlTestInit();

private:
    CustomFunctionTable m_functions;
    bool m_pickMode;
    qint64 m_port;
    QHostAddress m_host;
    QTcpServer *m_server = nullptr;
    Pick *m_pick = nullptr;
    bool m_eventHookInstalled = false;
};
