#include "app/Dpi.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

constexpr double dpiReference = 96.0;

// The screen's DPI in device pixels, as the window system states a monitor's DPI. Qt reports the logical
// DPI of its scaled coordinates, which leaves out the device pixel ratio of its high-DPI scaling.
double dpiOfScreen(const QScreen *screen)
{
    if (!screen)
        return dpiReference;
    const double dpi = screen->logicalDotsPerInchX() * screen->devicePixelRatio();
    return dpi > 0.0 ? dpi : dpiReference;
}

} // namespace

double windowDpi(QWidget *widget)
{
    if (!widget)
        return dpiReference;
    QWidget *topLevel = widget->window();
    topLevel->winId();
    const QWindow *handle = topLevel->windowHandle();
    return dpiOfScreen(handle ? handle->screen() : nullptr);
}

double windowScaleFactor(QWidget *widget)
{
    return windowDpi(widget) / dpiReference;
}

double systemDpi()
{
    return dpiOfScreen(QGuiApplication::primaryScreen());
}

bool isPerMonitorDpiAware()
{
    return QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling);
}

bool enablePerMonitorDpiAwareness()
{
    // Qt reads the attribute once, when the application object is made.
    if (QCoreApplication::instance())
        return false;
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    return true;
}
