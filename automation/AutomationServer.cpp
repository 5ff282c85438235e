/*
 * Creates the automation server from environment settings and passes named functions on to it. The
 * server is published as the shared instance at once but starts its work only from the event loop,
 * so functions registered straight after the start are in place before it runs.
 */
#include "automation/AutomationServer.h"

#include "automation/TLTest.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QTimer>

namespace {

// Like the C function atoi (leading white space, a sign, digits, the rest ignored), but
// saturating instead of overflowing, so that a huge value is refused rather than wrapped.
qint64 automationServerParsePort(const QByteArray &text)
{
    int i = 0;
    while (i < text.size() && (text.at(i) == ' ' || (text.at(i) >= '\t' && text.at(i) <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-'))
        negative = text.at(i++) == '-';
    qint64 value = 0;
    // Capping at each digit keeps the next multiplication far inside 64 bits. For example, 70000
    // stays 70000, while twenty nines end at 1000000000.
    for (; i < text.size() && text.at(i) >= '0' && text.at(i) <= '9'; ++i)
        value = qMin<qint64>(value * 10 + (text.at(i) - '0'), 1000000000);
    return negative ? -value : value;
}

} // namespace

QHostAddress automationHostFromEnvironment()
{
    const QByteArray hostText = qgetenv("TLTEST_HOST").trimmed();
    if (hostText.isEmpty())
        return QHostAddress(QHostAddress::LocalHost);
    return QHostAddress(QString::fromLatin1(hostText));
}

qint64 automationPortFromEnvironment()
{
    const qint64 configured = automationServerParsePort(qgetenv("TLTEST_PORT"));
    // Unset, non-numeric, zero and negative values all fall back here.
    return configured > 0 ? configured : 9999;
}

void startAutomationServer(bool pickMode)
{
    auto *server = new TLTest(pickMode, automationPortFromEnvironment(), automationHostFromEnvironment());
    // Must come before any registerCustomFunction call, which finds the server through this
    // instance.
    TLTest::setInstance(server);
    QCoreApplication *application = QCoreApplication::instance();
    server->moveToThread(application->thread());
    // With the server as context, the call runs in the application's thread, once its event loop
    // turns.
    QTimer::singleShot(0, server, &TLTest::tlTestInit);
    QObject::connect(application, &QCoreApplication::aboutToQuit, server, &QObject::deleteLater);
}

void registerCustomFunction(const QString &name, CustomFunction function)
{
    TLTest *server = TLTest::instance();
    if (!server) {
        // Without a server the function is dropped, not kept for a later start.
        qWarning() << "registerCustomFunction: the automation server is not running, function not registered:" << name;
        return;
    }
    server->registerCustomFunction(name, function);
}

QString automationOutputFolder()
{
    const QString configured = qEnvironmentVariable("TLTEST_OUTPUT_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir::tempPath() + QStringLiteral("/brelvo-automation");
}
