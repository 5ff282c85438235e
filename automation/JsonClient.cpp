/*
 * Queues framed messages in an inbox and runs each as a method found by name in the meta-object. A
 * message goes from onMessageReceived() through processInbox() to handleMessage(), which calls the
 * method directly, starts a delayed response or hands the call to a pool thread. The last two set
 * m_busy, which holds the inbox until finishCommand() clears it and queues the next pass. A
 * message that cannot be parsed or run closes the protocol instead of getting an error reply.
 */
#include "automation/JsonClient.h"

#include "automation/DelayedResponse.h"
#include "automation/GuiThread.h"
#include "automation/Protocol.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QIODevice>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPair>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// First tells whether the method could be invoked, second is its reply.
typedef QPair<bool, QtJson::JsonObject> JsonClientOutcome;

QMetaMethod jsonClientFindCommand(const QMetaObject *metaObject, const QString &action)
{
    // The bracket makes the whole name count: "click(" does not match
    // "clickAll(QtJson::JsonObject)". Starting at methodOffset() leaves out inherited methods, so
    // a client cannot call deleteLater() or onMessageReceived() by name on a subclass.
    const QByteArray prefix = action.toUtf8() + '(';
    for (int i = metaObject->methodOffset(); i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        if (method.methodSignature().startsWith(prefix))
            return method;
    }
    return QMetaMethod();
}

} // namespace

QtJson::JsonObject makeErrorResult(const QString &errName, const QString &errDesc)
{
    QtJson::JsonObject result;
    result.insert(QStringLiteral("success"), false);
    result.insert(QStringLiteral("errName"), errName);
    result.insert(QStringLiteral("errDesc"), errDesc);
    return result;
}

JsonClient::JsonClient(QIODevice *device, QObject *parent)
    : QObject(parent)
    , m_protocol(new Protocol(this))
{
    m_protocol->setDevice(device);
    connect(m_protocol, &Protocol::messageReceived, this, &JsonClient::onMessageReceived);
}

JsonClient::~JsonClient()
{
    // Returns at once when a subclass destructor has already waited, since the watcher is null by
    // then.
    waitForRunningCommand();
}

Protocol *JsonClient::protocol() const
{
    return m_protocol;
}

void JsonClient::waitForRunningCommand()
{
    if (!m_runningWatcher)
        return;
    // The command may be waiting for the GUI thread, which is this one: refuse its calls so it
    // gives up instead of both threads waiting for each other.
    GuiThread::Refusal refusal;
    static_cast<QFutureWatcher<JsonClientOutcome> *>(m_runningWatcher)->future().waitForFinished();
    // Deleting the watcher here also drops its undelivered finished signal, so no reply is sent
    // and finishCommand() does not run for this command.
    delete m_runningWatcher;
    m_runningWatcher = nullptr;
}

void JsonClient::releaseWhenIdle()
{
    m_released = true;
    m_inbox.clear();
    // With a pool command running, finishCommand() does the deletion later. A delayed response
    // does not hold it up: it is a child of the client and goes with it.
    if (!m_runningWatcher)
        deleteLater();
}

void JsonClient::onMessageReceived()
{
    m_inbox.append(m_protocol->takeNextMessage());
    processInbox();
}

void JsonClient::processInbox()
{
    // The conditions are tested again each round because handleMessage() may set m_busy or empty
    // the inbox. A command answered directly leaves m_busy false, and the loop goes straight on to
    // the next message.
    while (!m_busy && !m_released && !m_inbox.isEmpty()) {
        QIODevice *device = m_protocol->device();
        if (!device || !device->isOpen()) {
            m_inbox.clear();
            return;
        }
        handleMessage(m_inbox.takeFirst());
    }
}

void JsonClient::finishCommand()
{
    m_busy = false;
    if (m_released) {
        // Deferred, because this runs inside a signal of a child object that the client's
        // destructor would delete.
        deleteLater();
        return;
    }
    // Later, so that a reply written by a delayed response goes out before the next command's.
    QMetaObject::invokeMethod(this, [this]() { processInbox(); }, Qt::QueuedConnection);
}

void JsonClient::closeOnError(const char *message, const QString &action)
{
    qDebug() << message << action;
    // Dropping the waiting messages also ends the loop in processInbox().
    m_inbox.clear();
    m_protocol->close();
}

void JsonClient::sendReply(const QtJson::JsonObject &reply, const QString &action)
{
    bool ok = false;
    const QByteArray json = QtJson::serialize(reply, &ok);
    if (!ok) {
        closeOnError("unable to serialize result to json", action);
        return;
    }
    m_protocol->writeFrame(json);
}

void JsonClient::handleMessage(const QByteArray &message)
{
    bool parsed = false;
    const QVariant value = QtJson::parse(message, &parsed);
    if (!parsed) {
        qDebug() << "Unable to parse Json data. received:";
        qDebug() << message;
        m_inbox.clear();
        m_protocol->close();
        return;
    }
    // JSON that is no object, such as a list or a number, becomes an empty map here and fails the
    // test for "action" below.
    const QtJson::JsonObject command = value.toMap();
    if (!command.contains(QStringLiteral("action"))) {
        qDebug() << "a JSon object is required with an 'action' field";
        m_inbox.clear();
        m_protocol->close();
        return;
    }
    const QString action = command.value(QStringLiteral("action")).toString();
    const QMetaMethod method = jsonClientFindCommand(metaObject(), action);
    if (!method.isValid()) {
        closeOnError("unable to find action", action);
        return;
    }

    // Custom functions must run on the GUI thread, so this one is called in place and its reply is
    // written before the next message is taken.
    if (action == QLatin1String("custom_function")) {
        QtJson::JsonObject result;
        if (!method.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(QtJson::JsonObject, result),
                           Q_ARG(QtJson::JsonObject, command))) {
            closeOnError("error while executing action", action);
            return;
        }
        sendReply(result, action);
        return;
    }

    // The declared return type picks the way: "QtJson::JsonObject", spelled exactly so, goes to
    // the pool, and anything else must return a DelayedResponse pointer or the connection is
    // closed.
    if (qstrcmp(method.typeName(), "QtJson::JsonObject") != 0) {
        DelayedResponse *response = nullptr;
        if (method.methodType() == QMetaMethod::Signal
            || !method.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(DelayedResponse *, response),
                              Q_ARG(QtJson::JsonObject, command))
            || !response) {
            closeOnError("error while executing action", action);
            return;
        }
        m_busy = true;
        connect(response, &DelayedResponse::aboutToWriteResponse, response, &QObject::deleteLater);
        // The command ends when the response is destroyed, not when it answers, so one that
        // start() discards also releases the inbox.
        connect(response, &QObject::destroyed, this, [this]() { finishCommand(); });
        response->start();
        return;
    }

    m_busy = true;
    auto *watcher = new QFutureWatcher<JsonClientOutcome>(this);
    m_runningWatcher = watcher;
    // Connected before setFuture(), so that a task that ends at once is not missed. The handler
    // runs on the client's thread, not on the pool thread.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, action]() {
        const JsonClientOutcome outcome = watcher->result();
        m_runningWatcher = nullptr;
        watcher->deleteLater();
        if (!m_released) {
            if (!outcome.first)
                closeOnError("error while executing action", action);
            else
                sendReply(outcome.second, action);
        }
        finishCommand();
    });
    // The client waits for this task before it is destroyed, so the task may use it freely.
    watcher->setFuture(QtConcurrent::run([this, method, command]() {
        QtJson::JsonObject result;
        // A direct connection keeps the call on this pool thread; a queued one would move it to
        // the client's thread and could not return a value.
        const bool invoked = method.invoke(this, Qt::DirectConnection, Q_RETURN_ARG(QtJson::JsonObject, result),
                                           Q_ARG(QtJson::JsonObject, command));
        return JsonClientOutcome(invoked, result);
    }));
}
