#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Moves a frameless window by its header, which stands in for the window frame. A press on the header
// (not on a button in it) hands the move to the window manager, as a press on a frame's title bar does,
// so that each desktop moves, snaps and keeps the window on the screen as it does its own windows.
// A click, its button up again by the time the program reads the press, moves nothing. Where no window
// manager takes the move (none runs), the window follows the pointer itself until the button is let go.
class HeaderDrag : public QObject
{
    Q_OBJECT

public:
    static void install(QWidget *header);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit HeaderDrag(QWidget *header);
    void cancelSystemMove();

    QWidget *m_header;
    // The window manager was asked to move the window and has not been seen to end the move.
    bool m_systemMove = false;
    bool m_following = false;
    // Where the pointer was pressed, from the window's top-left corner, while the window follows it.
    QPoint m_grabOffset;
};
