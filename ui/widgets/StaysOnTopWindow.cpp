#include "ui/widgets/StaysOnTopWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t staysOnTopAtom(const char *name)
{
    xcb_connection_t *connection = QX11Info::connection();
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Asks the window manager to keep the window on the screen above the windows that do not stay on top, or to
// let it go back among them, as a program asks for a state of its window once it shows.
void staysOnTopAsk(QWindow *window, bool onTop)
{
    if (!window->handle())
        return;
    static const xcb_atom_t state = staysOnTopAtom("_NET_WM_STATE");
    static const xcb_atom_t above = staysOnTopAtom("_NET_WM_STATE_ABOVE");
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = state;
    message.data.data32[0] = onTop ? 1 : 0; // add or remove
    message.data.data32[1] = above;
    message.data.data32[3] = 1; // asked by the program
    xcb_connection_t *connection = QX11Info::connection();
    xcb_send_event(connection, false, xcb_window_t(QX11Info::appRootWindow()),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

// Whether the window stands over the other, through the windows it stands in or over.
bool staysOnTopStandsOver(const QWindow *window, const QWindow *under)
{
    for (const QWindow *over = window->parent() ? window->parent() : window->transientParent(); over;
         over = over->parent() ? over->parent() : over->transientParent()) {
        if (over == under)
            return true;
    }
    return false;
}

} // namespace

StaysOnTopWindow::StaysOnTopWindow(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

void StaysOnTopWindow::keep(QWidget *window)
{
    window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    if (QX11Info::isPlatformX11() && !window->findChild<StaysOnTopWindow *>(QString(), Qt::FindDirectChildrenOnly))
        new StaysOnTopWindow(window);
}

bool StaysOnTopWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // Only while it shows does the window stand over any: the program's windows are watched meanwhile.
        if (event->type() == QEvent::Show && !m_watching) {
            QCoreApplication::instance()->installEventFilter(this);
            m_watching = true;
        } else if (event->type() == QEvent::Hide && !event->spontaneous() && m_watching) {
            QCoreApplication::instance()->removeEventFilter(this);
            m_watching = false;
            letGoOfLifted();
        }
        return false;
    }
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow())
            liftOver(widget);
    }
    return false;
}

void StaysOnTopWindow::liftOver(QWidget *window)
{
    QWindow *kept = m_window->windowHandle();
    QWindow *native = window->windowHandle();
    QWindow *under = kept ? kept->transientParent() : nullptr;
    // A window that stays on top of its own stands above the kept one as the newer already; the windows over
    // the kept one stand above it as any window over another does; a kept one minimised stands over nothing.
    if (!under || !native || window == m_window || m_window->isMinimized() ||
        (window->windowFlags() & Qt::WindowStaysOnTopHint) || !staysOnTopStandsOver(native, under) ||
        staysOnTopStandsOver(native, kept))
        return;
    // Asked at each activation: the window manager lets go of the state as the window hides, and the window
    // may show again.
    staysOnTopAsk(native, true);
    if (!m_lifted.contains(native))
        m_lifted.append(native);
}

void StaysOnTopWindow::letGoOfLifted()
{
    for (const QPointer<QWindow> &lifted : qAsConst(m_lifted)) {
        if (lifted && lifted->isVisible())
            staysOnTopAsk(lifted, false);
    }
    m_lifted.clear();
}
