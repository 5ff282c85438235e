#include "ui/shell/KeysAtDrop.h"

#include "ui/shell/ModalKeyboardWindows.h"
#include "ui/widgets/WindowStateRequest.h"

#include <QAbstractEventDispatcher>
#include <QX11Info>

#include <xcb/xcb.h>

KeysAtDrop::KeysAtDrop(QObject *parent)
    : QObject(parent)
    , m_drop(WindowStateRequest::atom("XdndDrop"))
{
    current() = this;
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (m_handlesLeft == 0)
            m_keys.reset();
    });
}

QPointer<KeysAtDrop> &KeysAtDrop::current()
{
    static QPointer<KeysAtDrop> keysAtDrop;
    return keysAtDrop;
}

std::shared_ptr<void> KeysAtDrop::handlingGoesOn()
{
    KeysAtDrop *keysAtDrop = current();
    if (!keysAtDrop || !keysAtDrop->m_keys)
        return nullptr;
    ++keysAtDrop->m_handlesLeft;
    return std::shared_ptr<void>(keysAtDrop, [keysAtDrop = QPointer<KeysAtDrop>(keysAtDrop)](void *) {
        if (keysAtDrop && --keysAtDrop->m_handlesLeft == 0)
            keysAtDrop->m_keys.reset();
    });
}

bool KeysAtDrop::dropped(const xcb_client_message_event_t &message)
{
    if (message.type != m_drop || !ModalKeyboardWindows::topLevel(message.window))
        return false;
    m_keys = ModalKeyboardWindows::focusWindow();
    // The framework stamps its requests for the keys, and the windows it shows, with the time of the last
    // of the user's keys and clicks it has had: the drop is the user's latest act on the program, and
    // newer than any act in the program the user dragged from.
    const quint32 time = message.data.data32[2];
    if (time != XCB_CURRENT_TIME && qint32(time - quint32(QX11Info::appUserTime())) > 0) {
        QX11Info::setAppUserTime(time);
        if (qint32(time - quint32(QX11Info::appTime())) > 0)
            QX11Info::setAppTime(time);
    }
    return true;
}
