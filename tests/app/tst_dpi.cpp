/*
 * Checks the DPI helpers for a widget, for no widget and for process awareness. The forced DPI is
 * set by a static initialiser, which runs before main makes the application.
 */
#include "app/Dpi.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

// A 150 % monitor: Qt takes a forced logical DPI from the environment when its screens are made.
static const bool dpiTestForcedDpi = qputenv("QT_FONT_DPI", "144");

class TestDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void monitorOfTheWidget()
    {
        QWidget window;
        QWidget child(&window);
        QCOMPARE(windowDpi(&child), 144.0);
        // 144 / 96 = 1.5, with 96 as the unscaled DPI.
        QCOMPARE(windowScaleFactor(&child), 1.5);
        // The window was never shown, so its handle exists because asking for the child's DPI
        // created it.
        QVERIFY(window.windowHandle());
        QCOMPARE(systemDpi(), 144.0);
    }

    void unknownMonitorIsUnscaled()
    {
        QCOMPARE(windowDpi(nullptr), 96.0);
        QCOMPARE(windowScaleFactor(nullptr), 1.0);
    }

    void awarenessOnlyBeforeTheApplication()
    {
        QVERIFY(!isPerMonitorDpiAware());
        QVERIFY(!enablePerMonitorDpiAwareness());
        QVERIFY(!isPerMonitorDpiAware());
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestDpi)
#include "tst_dpi.moc"
