/*
 * Plays a key sequence into a widget over successive step calls: 0 repaints, 1 grabs the keyboard,
 * 2 posts the presses, 3 posts the releases, and a later one ungrabs and replies. The constructor
 * settles the target and parses the sequence. The steps share the target pointer and the grab
 * flag, which the destroyed signal and the destructor also update.
 */
#include "automation/ShortcutResponse.h"

#include "automation/InputBlocking.h"
#include "automation/WidgetLocatorContext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

ShortcutResponse::ShortcutResponse(ObjectRegister *objectRegister, JsonClient *client,
                                   const QtJson::JsonObject &command)
    : DelayedResponse(client, command, 0, 20000)
{
    if (command.contains(QStringLiteral("oid"))) {
        WidgetLocatorContext<QWidget> target(objectRegister, command, QStringLiteral("oid"));
        if (!target.lastError.isEmpty()) {
            writeResponse(target.lastError);
            return;
        }
        m_target = target.widget;
    } else {
        // Null when no window of the program is active; step then answers with an empty object, as
        // it does for a target destroyed between two steps.
        m_target = QApplication::activeWindow();
    }
    if (m_target)
        connect(m_target, &QObject::destroyed, this, &ShortcutResponse::on_target_deleted);
    m_keySequence = QKeySequence::fromString(command.value(QStringLiteral("keysequence")).toString(),
                                             QKeySequence::PortableText);
}

ShortcutResponse::~ShortcutResponse()
{
    // The connection may close between the grab and its release; the program must not keep
    // its keyboard grabbed for a client that is gone.
    releaseKeyboard();
}

void ShortcutResponse::on_target_deleted()
{
    // Qt drops the keyboard grab of a widget that is destroyed.
    m_grabbing = false;
    m_target = nullptr;
}

void ShortcutResponse::releaseKeyboard()
{
    // Gives back only a grab made here, so the destructor's call after the last step has no
    // further effect.
    if (m_grabbing && m_target)
        m_target->releaseKeyboard();
    m_grabbing = false;
}

void ShortcutResponse::step(int call)
{
    if (!m_target) {
        writeResponse(QtJson::JsonObject());
        return;
    }
    switch (call) {
    case 0:
        m_target->repaint();
        setStepInterval(100);
        break;
    case 1: {
        // Asked before the grab, so a refusal leaves nothing to undo.
        const QtJson::JsonObject refusal = inputBlockedError(m_target);
        if (!refusal.isEmpty()) {
            writeResponse(refusal);
            return;
        }
        m_target->grabKeyboard();
        m_grabbing = true;
        break;
    }
    case 2:
    case 3: {
        const QEvent::Type type = call == 2 ? QEvent::KeyPress : QEvent::KeyRelease;
        // Each entry packs a key and its modifiers into one int: Ctrl+S is 0x04000053, split into
        // key 0x53 and modifier 0x04000000. An empty sequence posts nothing.
        for (int i = 0; i < m_keySequence.count(); ++i) {
            const int combination = m_keySequence[uint(i)];
            // The event queue takes ownership of the event and delivers it after control returns
            // to the event loop.
            QCoreApplication::postEvent(m_target.data(),
                                        new QKeyEvent(type, combination & ~int(Qt::KeyboardModifierMask),
                                                      Qt::KeyboardModifiers(combination & int(Qt::KeyboardModifierMask)),
                                                      QString(), false, 1));
        }
        break;
    }
    default:
        releaseKeyboard();
        writeResponse(QtJson::JsonObject());
        break;
    }
}
