/*
 * Runs a TCP server that hands each connection to a Player or, in pick mode, opens no port and
 * passes application events to a Pick through Qt's internal event callback. The constructor only
 * stores the choice; tlTestInit acts on it. The callback is a plain function and finds the object
 * through the instance pointer, so setInstance must have been called for events to reach the Pick.
 */
#include "automation/TLTest.h"

#include "automation/Pick.h"
#include "automation/PickFormatter.h"
#include "automation/Player.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

TLTest *tlTestInstance = nullptr;

// Qt puts the receiver in data[0] and the event in data[1]. Returning false lets normal delivery
// go on; true would mark the event as handled.
bool tlTestEventNotify(void **data)
{
    if (tlTestInstance)
        tlTestInstance->eventFilter(static_cast<QObject *>(data[0]), static_cast<QEvent *>(data[1]));
    return false;
}

} // namespace

TLTest::TLTest(bool pickMode, qint64 port, const QHostAddress &host)
    : m_pickMode(pickMode)
    , m_port(port)
    , m_host(host)
{
}

TLTest::~TLTest()
{
    // The callback is registered for the whole process, so it goes before m_pick is deleted; an
    // event arriving in between would reach a freed Pick.
    if (m_eventHookInstalled)
        QInternal::unregisterCallback(QInternal::EventNotifyCallback, tlTestEventNotify);
    delete m_pick;
    // An instance that has since been replaced leaves its successor's pointer alone.
    if (tlTestInstance == this)
        tlTestInstance = nullptr;
}

TLTest *TLTest::instance()
{
    return tlTestInstance;
}

void TLTest::setInstance(TLTest *server)
{
    tlTestInstance = server;
}

void TLTest::registerCustomFunction(const QString &name, const CustomFunction &function)
{
    m_functions.insert(name, function);
}

QTcpServer *TLTest::server() const
{
    return m_pickMode ? nullptr : m_server;
}

bool TLTest::eventFilter(QObject *watched, QEvent *event)
{
    if (m_pick)
        m_pick->handleEvent(watched, event);
    return false;
}

void TLTest::tlTestInit()
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &TLTest::onNewConnection);

    if (m_pickMode) {
        m_pick = new Pick(new PickFormatter, nullptr);
        m_eventHookInstalled = QInternal::registerCallback(QInternal::EventNotifyCallback, tlTestEventNotify);
        if (m_eventHookInstalled)
            qDebug() << "tlTest mode PICK in action !";
        else
            qDebug() << "Internal error, unable to use the PICK tlTest mode.";
        return;
    }

    // Refused rather than truncated to 16 bits or bound to a null address: the server must
    // listen exactly where the log says, or not at all.
    QString error;
    // The checks run in order, so listen is tried only with a valid address and port. The port is
    // still 64 bits wide here: 70000 is refused, where the cast to quint16 would have made it
    // 4464.
    if (m_host.isNull())
        error = QStringLiteral("The host address is not valid.");
    else if (m_port < 1 || m_port > 65535)
        error = QStringLiteral("The port %1 is outside 1 to 65535.").arg(m_port);
    else if (!m_server->listen(m_host, quint16(m_port)))
        error = m_server->errorString();
    if (!error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Unable to initialize tlTest. Error:\n\t") + error;
        return;
    }
    if (!m_host.isLoopback())
        qWarning().noquote() << QStringLiteral("tlTest accepts connections from other machines on %1: anyone who "
                                               "reaches this address can drive the program.")
                                    .arg(m_host.toString());
    qDebug().noquote() << QStringLiteral("tlTest is initialized on host %1 and on port %2.")
                              .arg(m_host.toString())
                              .arg(m_server->serverPort());
}

void TLTest::onNewConnection()
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied
    // each time.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *player = new Player(socket, m_functions, this);
        // Deletion is deferred because the socket is still emitting its own signal; its later
        // destruction is what releases the Player.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // The Player outlives its socket until a command it runs has ended (a late reply is dropped).
        connect(socket, &QObject::destroyed, player, [player]() { player->releaseWhenIdle(); });
    }
}
