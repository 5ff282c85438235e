#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Keeps the position the framework holds for each of the program's windows true once a window manager
// has put the window in a frame of its own. As a window shows, the framework moves it to its place (a
// dialog centred over its window) and learns where it went from the event that move brings; it reads
// that event only later, when the window manager may have reparented the window into a frame still
// standing at the screen's corner, and then asks the server where the window is. The window manager
// moves its frame to the window's place afterwards without a word, the window having not moved inside
// the frame, and the framework kept the corner: a dropdown's list opened there, and the next resize,
// which states the position with the size, moved the window to it. Once the window manager maps the
// framed window, its true place is told to the framework as the window manager would tell it of a move.
class FramedWindowPositions : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Watches the application's windows for as long as it lives; does nothing off X11.
    explicit FramedWindowPositions(QObject *parent);
    ~FramedWindowPositions() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

private:
    bool m_installed = false;
};
