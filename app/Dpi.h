#pragma once

class QWidget;

// Monitor DPI queries for the main window's scaling and the diagnostics report. 96 DPI is the
// unscaled reference everywhere.

// The effective horizontal DPI, in device pixels, of the monitor showing the widget's window; 96 when it
// cannot be found.
// Asking for the widget's native window creates one when it has none.
double windowDpi(QWidget *widget);
// windowDpi / 96.
double windowScaleFactor(QWidget *widget);
// The horizontal DPI of the primary screen; 96 when there is none.
double systemDpi();
// True when the process scales per monitor.
bool isPerMonitorDpiAware();
// Turns per-monitor scaling on. Only possible before the application object exists: later calls
// change nothing and return false.
bool enablePerMonitorDpiAwareness();
