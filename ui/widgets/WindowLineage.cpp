/*
 * Climbs from a window link by link until none is left, with one helper choosing each link for
 * both queries.
 */
#include "ui/widgets/WindowLineage.h"

#include <QWindow>

namespace {

QWindow *windowLineageNext(const QWindow *window)
{
    return window->parent() ? window->parent() : window->transientParent();
}

} // namespace

namespace WindowLineage {

QWindowList of(QWindow *window)
{
    QWindowList windows;
    for (; window; window = windowLineageNext(window))
        windows.append(window);
    return windows;
}

bool standsOver(const QWindow *window, const QWindow *under)
{
    // The first step reads `window` unchecked, so it must not be null, whereas of() returns an
    // empty list for null.
    for (const QWindow *over = windowLineageNext(window); over; over = windowLineageNext(over)) {
        if (over == under)
            return true;
    }
    return false;
}

} // namespace WindowLineage
