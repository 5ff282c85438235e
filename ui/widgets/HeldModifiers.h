#pragma once

#include <Qt>

class QKeyEvent;

// Which modifier keys are down, as key events tell it.
class HeldModifiers
{
public:
    // The modifiers held once the event is through. A modifier key's own press or release settles its
    // flag whichever way the window system reports the state around that key (the press of Shift may
    // come saying Shift is up, its release saying it is down).
    static Qt::KeyboardModifiers after(const QKeyEvent *event);
};
