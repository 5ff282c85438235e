#include "automation/DragNDropResponse.h"

#include "automation/InputBlocking.h"
#include "automation/MouseInput.h"
#include "automation/WidgetLocatorContext.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace {

// The left button is held from the press until the release: widgets start a drag only when a
// move reports it held, and moves without a held button reach only widgets that track the mouse.
Qt::MouseButtons dragNDropHeldButtons(QEvent::Type type)
{
    return type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
}

// The system cursor is put where each event happens, as a user's hand would move it: widgets that
// ask where the cursor is (hover tests, eye-droppers) find it at the event.
void dragNDropPost(QWidget *widget, QEvent::Type type, const QPoint &position, const QPoint &screenPosition)
{
    QCursor::setPos(screenPosition);
    QCoreApplication::postEvent(widget, new QMouseEvent(type, position, screenPosition, Qt::LeftButton,
                                                        dragNDropHeldButtons(type), Qt::NoModifier));
}

} // namespace

DragNDropResponse::DragNDropResponse(ObjectRegister *objectRegister, JsonClient *client,
                                     const QtJson::JsonObject &command)
    : DelayedResponse(client, command, 0, 20000)
{
    WidgetLocatorContext<QWidget> source(objectRegister, command, QStringLiteral("srcoid"));
    WidgetLocatorContext<QWidget> destination(objectRegister, command, QStringLiteral("destoid"));
    if (!source.lastError.isEmpty()) {
        writeResponse(source.lastError);
        return;
    }
    if (!destination.lastError.isEmpty()) {
        writeResponse(destination.lastError);
        return;
    }
    m_sourceId = source.id;
    m_destinationId = destination.id;
    m_source = source.widget;
    m_destination = destination.widget;
    const QVariant sourcePosition = command.value(QStringLiteral("srcpos"));
    m_sourcePosition = sourcePosition.isValid() ? parsePosition(sourcePosition.toString()) : m_source->rect().center();
    const QVariant destinationPosition = command.value(QStringLiteral("destpos"));
    m_destinationPosition = destinationPosition.isValid() ? parsePosition(destinationPosition.toString())
                                                          : m_destination->rect().center();
}

DragNDropResponse::~DragNDropResponse()
{
    // A drag cut short must not leave the program believing the button is still down.
    if (m_pressPending) {
        if (m_destination)
            dragNDropPost(m_destination, QEvent::MouseButtonRelease, m_destinationPosition, m_destinationScreenPosition);
        else if (m_source)
            dragNDropPost(m_source, QEvent::MouseButtonRelease, m_sourcePosition, m_sourceScreenPosition);
    }
}

void DragNDropResponse::step(int call)
{
    if (!m_source || !m_destination) {
        writeResponse(makeErrorResult(QStringLiteral("NotRegisteredObject"),
                                      QStringLiteral("The object (id:%1) is not registered or has been destroyed")
                                          .arg(m_source ? m_destinationId : m_sourceId)));
        return;
    }
    switch (call) {
    case 0:
        m_source->repaint();
        m_destination->repaint();
        m_sourceScreenPosition = m_source->mapToGlobal(m_sourcePosition);
        m_destinationScreenPosition = m_destination->mapToGlobal(m_destinationPosition);
        // The cursor is put on the source first, as a user's hand would be: widgets that ask where
        // the cursor is when the press comes (what lies under it, hover states) find it there.
        QCursor::setPos(m_sourceScreenPosition);
        setStepInterval(100);
        break;
    case 1: {
        // A drag that has begun ends where it ends, as a user's does; only its start can be refused.
        QtJson::JsonObject refusal = inputBlockedError(m_source);
        if (refusal.isEmpty())
            refusal = inputBlockedError(m_destination);
        if (!refusal.isEmpty()) {
            writeResponse(refusal);
            return;
        }
        dragNDropPost(m_source, QEvent::MouseButtonPress, m_sourcePosition, m_sourceScreenPosition);
        m_pressPending = true;
        break;
    }
    case 2:
        setStepInterval(QApplication::startDragTime() + 20);
        break;
    case 3:
        setStepInterval(0);
        postMoves();
        break;
    default:
        dragNDropPost(m_destination, QEvent::MouseButtonRelease, m_destinationPosition, m_destinationScreenPosition);
        m_pressPending = false;
        writeResponse(QtJson::JsonObject());
        break;
    }
}

void DragNDropResponse::postMoves()
{
    const QPoint distance = m_destinationScreenPosition - m_sourceScreenPosition;
    const QPoint move(int(std::lround(distance.x() / 4.0)), int(std::lround(distance.y() / 4.0)));
    QList<QPoint> points;
    QPoint last = m_sourceScreenPosition;
    for (int i = 0; i < 4; ++i) {
        const QPoint next = last + move;
        if (next != last) {
            points.append(next);
            last = next;
        }
    }
    points.append(m_destinationScreenPosition);
    for (const QPoint &point : points) {
        QWidget *under = QApplication::widgetAt(point);
        if (!under)
            continue;
        dragNDropPost(under, QEvent::MouseMove, under->mapFromGlobal(point), point);
    }
}
