#include "ui/widgets/TransientWindow.h"

#include "ui/widgets/StaysOnTopWindow.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

TransientWindow::TransientWindow(QWidget *window, QWidget *owner, bool modal)
    : QObject(window)
    , m_window(window)
    , m_owner(owner)
    , m_modal(modal)
{
    window->installEventFilter(this);
}

TransientWindow *TransientWindow::of(QWidget *window)
{
    return window->findChild<TransientWindow *>(QString(), Qt::FindDirectChildrenOnly);
}

void TransientWindow::makeWindowModal(QWidget *dialog)
{
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::WindowModal);
    if (!of(dialog))
        new TransientWindow(dialog, nullptr, true);
}

void TransientWindow::holdStacking(QWidget *window)
{
    if (TransientWindow *kept = of(window))
        kept->m_stackingHeld = true;
}

void TransientWindow::keepAbove(QWidget *window, QWidget *owner)
{
    if (TransientWindow *kept = of(window))
        kept->m_owner = owner;
    else
        new TransientWindow(window, owner, false);
}

bool TransientWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || !m_window->isWindow())
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // The framework's transient parent is set before the native window shows, so that the window
        // is blocked, or not, with the window it stands over.
        if (m_owner) {
            QWindow *native = m_window->windowHandle();
            QWindow *ownerWindow = m_owner->window()->windowHandle();
            if (native && ownerWindow != native)
                native->setTransientParent(ownerWindow);
        }
        break;
    case QEvent::ShowToParent:
        m_stackingOwed = m_stackingHeld;
        m_stackingHeld = false;
        if (m_stackingOwed)
            break;
        // The windowing system's name comes after the native window has shown: as it shows a window
        // of a plain type, the framework removes any it had.
        nameTransientParent(m_window->windowHandle());
        // The window manager stacked the dialog before it learnt the name: the window it stands over,
        // raised meanwhile, would stay over it until raised again, which lifts its dialogs with it. The
        // window manager answers the request with where it framed the dialog, which the framework,
        // reading where the dialog went only once it stood in a frame still at the screen's corner,
        // learns from nothing else: the dialog's lists would open at that corner.
        if (m_modal)
            m_window->raise();
        break;
    case QEvent::WindowActivate:
        if (m_stackingOwed) {
            m_stackingOwed = false;
            nameTransientParent(m_window->windowHandle());
            if (m_modal)
                m_window->raise();
        }
        break;
    default:
        break;
    }
    return false;
}

void TransientWindow::nameTransientParent(QWindow *window)
{
    QWindow *parent = window ? StaysOnTopWindow::keptBeneath(window) : nullptr;
    if (window && !parent)
        parent = window->transientParent();
    if (!parent || !parent->handle() || !window->handle() || !QX11Info::isPlatformX11())
        return;
    const auto parentId = xcb_window_t(parent->winId());
    xcb_connection_t *connection = QX11Info::connection();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &parentId);
    xcb_flush(connection);
}
