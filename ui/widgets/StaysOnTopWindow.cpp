#include "ui/widgets/StaysOnTopWindow.h"

#include "ui/widgets/WindowStateRequest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

namespace {

// The state of a window kept above the windows that do not stay on top, as the window manager has it.
quint32 staysOnTopAboveState()
{
    static const quint32 state = WindowStateRequest::atom("_NET_WM_STATE_ABOVE");
    return state;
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
    WindowStateRequest::set(native, staysOnTopAboveState(), true);
    if (!m_lifted.contains(native))
        m_lifted.append(native);
}

void StaysOnTopWindow::letGoOfLifted()
{
    for (const QPointer<QWindow> &lifted : qAsConst(m_lifted)) {
        if (lifted && lifted->isVisible())
            WindowStateRequest::set(lifted, staysOnTopAboveState(), false);
    }
    m_lifted.clear();
}
