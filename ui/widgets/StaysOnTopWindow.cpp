#include "ui/widgets/StaysOnTopWindow.h"

#include "ui/widgets/TransientWindow.h"
#include "ui/widgets/WindowLineage.h"
#include "ui/widgets/WindowStateRequest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <algorithm>

namespace {

// The state of a window kept above the windows that do not stay on top, as the window manager has it.
quint32 staysOnTopAboveState()
{
    static const quint32 state = WindowStateRequest::atom("_NET_WM_STATE_ABOVE");
    return state;
}

// Every window kept on top, each while it lives.
QList<StaysOnTopWindow *> &staysOnTopKept()
{
    static QList<StaysOnTopWindow *> kept;
    return kept;
}

} // namespace

StaysOnTopWindow::StaysOnTopWindow(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
    staysOnTopKept().append(this);
}

StaysOnTopWindow::~StaysOnTopWindow()
{
    staysOnTopKept().removeAll(this);
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void StaysOnTopWindow::keep(QWidget *window)
{
    window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    if (QX11Info::isPlatformX11() && !window->findChild<StaysOnTopWindow *>(QString(), Qt::FindDirectChildrenOnly))
        new StaysOnTopWindow(window);
}

QWindow *StaysOnTopWindow::keptBeneath(const QWindow *window)
{
    for (const StaysOnTopWindow *kept : qAsConst(staysOnTopKept())) {
        QWindow *keptWindow = kept->m_window->windowHandle();
        // A window over one that is lifted stands above the kept one through that one.
        const bool lifted = std::any_of(kept->m_lifted.cbegin(), kept->m_lifted.cend(),
                                        [window](const QPointer<QWindow> &over) { return over == window; });
        if (kept->m_watching && lifted && keptWindow && window->isVisible() &&
            window->transientParent() == keptWindow->transientParent())
            return keptWindow;
    }
    return nullptr;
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
    // The windows over the kept one stand above it as any window over another does; a kept one minimised
    // stands over nothing.
    if (!under || !native || window == m_window || m_window->isMinimized() || !WindowLineage::standsOver(native, under) ||
        WindowLineage::standsOver(native, kept))
        return;
    // Asked at each activation: the window manager lets go of the state as the window hides, and the window
    // may show again. A window that stays on top of its own has it already.
    if (!(native->flags() & Qt::WindowStaysOnTopHint))
        WindowStateRequest::set(native, staysOnTopAboveState(), true);
    if (!m_lifted.contains(native)) {
        m_lifted.append(native);
        connect(native, &QWindow::visibleChanged, this, &StaysOnTopWindow::liftedVisibilityChanged);
    }
    TransientWindow::nameTransientParent(native);
}

void StaysOnTopWindow::liftedVisibilityChanged(bool visible)
{
    // Told before the window leaves the screen: a window manager hands the keys of a window that goes to
    // the window it names as the one it stands over (KWin), which is to be the window it stood over.
    auto *window = qobject_cast<QWindow *>(sender());
    if (!visible && window)
        TransientWindow::nameTransientParent(window);
}

void StaysOnTopWindow::letGoOfLifted()
{
    const QList<QPointer<QWindow>> lifted = m_lifted;
    m_lifted.clear();
    for (const QPointer<QWindow> &window : lifted) {
        if (window)
            disconnect(window, &QWindow::visibleChanged, this, &StaysOnTopWindow::liftedVisibilityChanged);
        if (window && window->isVisible()) {
            if (!(window->flags() & Qt::WindowStaysOnTopHint))
                WindowStateRequest::set(window, staysOnTopAboveState(), false);
            TransientWindow::nameTransientParent(window);
        }
    }
}
