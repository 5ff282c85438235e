/*
 * Swaps a window's type bits for Qt::Window and remembers the window, so that its widget's flags
 * are put back only where they were swapped.
 */
#include "ui/shell/PlainKindWhileAway.h"

#include <QWidget>

void PlainKindWhileAway::showPlain(QWindow *native)
{
    const Qt::WindowFlags flags = native->flags();
    if ((flags & Qt::WindowType_Mask) == Qt::Window)
        return;
    native->setFlags((flags & ~Qt::WindowType_Mask) | Qt::Window);
    m_plain.append(native);
}

bool PlainKindWhileAway::ownKindAgain(QWidget *window, QWindow *native)
{
    // Taking the window off the list makes a second call return false.
    if (m_plain.removeAll(native) == 0)
        return false;
    native->setFlags(window->windowFlags());
    return true;
}
