#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

struct xcb_client_message_event_t;

// The user's drop onto a window of the program, which moves no keys, is the user's act on the program: while
// the program handles it, which ends before the program next waits for events, this tells where the keys
// were as it came, so that a window shown in answer to it takes them from the program dragged from.
class KeysAtDrop : public QObject
{
    Q_OBJECT

public:
    // Follows the drops while it lives; X11 only.
    explicit KeysAtDrop(QObject *parent);

    // Takes note of the message when it tells of a drop onto a window of the program; whether it does.
    bool dropped(const xcb_client_message_event_t &message);
    // Where the keys were as the drop came (a native window, or none), while the program handles the drop;
    // nothing otherwise.
    std::optional<quint32> keys() const { return m_keys; }
    // Handling of the drop being handled now that goes on once the drop is over (a picture read after the
    // program it was dragged from has been let go): the drop is handled until the handle given back goes.
    // None when no drop is being handled.
    static std::shared_ptr<void> handlingGoesOn();

private:
    static QPointer<KeysAtDrop> &current();

    const quint32 m_drop;
    std::optional<quint32> m_keys;
    int m_handlesLeft = 0;
};
