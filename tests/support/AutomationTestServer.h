#pragma once

#include "automation/AutomationServer.h"
#include "automation/TLTest.h"
#include "tests/support/TestLimits.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QtTest/QTest>

namespace AutomationTestServer {

// A port nobody listens on right now, so that parallel test runs do not meet.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Starts the process's automation server the way the program does, on a free loopback port.
// Returns the port, or 0 when the server did not come up.
inline quint16 start()
{
    const quint16 port = freePort();
    qputenv("TLTEST_PORT", QByteArray::number(port));
    qunsetenv("TLTEST_HOST");
    startAutomationServer(false);
    const bool listening = TestLimits::waitFor([]() {
        return TLTest::instance() && TLTest::instance()->server() && TLTest::instance()->server()->isListening();
    });
    return listening ? port : 0;
}

} // namespace AutomationTestServer
