/*
 * Nudges a popup's rectangle onto the free area of one screen, sideways first and then vertically;
 * it only computes, and moving the widget is left to the caller.
 */
#include "ui/widgets/PopupPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace PopupPlacement {

QRect onScreen(const QRect &popup, const QRect &opener)
{
    const QScreen *screen = QGuiApplication::screenAt(opener.center());
    if (!screen)
        screen = QGuiApplication::screenAt(popup.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return popup;
    const QRect area = screen->availableGeometry();
    const auto fitsVertically = [&area](const QRect &placed) {
        return placed.top() >= area.top() && placed.bottom() <= area.bottom();
    };
    QRect placed = popup;
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.bottom() > area.bottom()) {
        // QRect::bottom() is the last row inside, so an opener whose top is 1060 puts the popup's
        // bottom on 1059, touching the control without covering it.
        placed.moveBottom(opener.top() - 1);
        if (!fitsVertically(placed))
            placed.moveBottom(area.bottom());
    } else if (placed.top() < area.top()) {
        placed.moveTop(opener.bottom() + 1);
        if (!fitsVertically(placed))
            placed.moveTop(area.top());
    }
    // Moving up to meet the bottom edge can push a tall popup past the top; the top wins.
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    return placed;
}

} // namespace PopupPlacement
