/*
 * Logs picked objects: handleEvent passes each mouse press that has both modifiers to the handler,
 * which writes into the log opened by the constructor. The QUuid in the name gives every Pick its
 * own file.
 */
#include "automation/Pick.h"

#include "automation/AutomationServer.h"
#include "automation/PickHandler.h"

#include <QDebug>
#include <QDir>
#include <QMouseEvent>
#include <QUuid>

Pick::Pick(PickHandler *handler, QObject *parent)
    : QObject(parent)
    , m_handler(handler)
{
    const QString folder = automationOutputFolder();
    QDir().mkpath(folder);
    m_file.setFileName(folder + QStringLiteral("/pickLog-") + QUuid::createUuid().toString() + QStringLiteral(".txt"));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        qDebug() << "unable to create the pick log" << m_file.fileName() << m_file.errorString();
    m_log.setDevice(&m_file);
    m_log.setCodec("UTF-8");
}

Pick::~Pick()
{
    // The handler belongs to this object. The stream is declared after the file, so it is
    // destroyed first and can still flush into it.
    delete m_handler;
}

QString Pick::logFileName() const
{
    return m_file.fileName();
}

bool Pick::handleEvent(QObject *receiver, QEvent *event)
{
    if (!m_handler || event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *mouseEvent = static_cast<QMouseEvent *>(event);
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
    // Comparing with both, not testing for non-zero, demands the two together; further modifiers
    // such as Alt do no harm.
    if ((mouseEvent->modifiers() & both) == both)
        m_handler->handle(receiver, mouseEvent->pos(), m_log);
    return false;
}
