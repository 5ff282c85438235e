// What the graphics device holds, asked on the window's thread while the render thread sets the device
// up: a set-up that hangs in the driver keeps the window a few seconds at most, with a line in the log,
// and the answer meanwhile is what every device the program runs on holds, so nothing let through then
// is more than the device takes. Once the device is set up, its own limits are the answer.
#include "app/DeviceLimits.h"
#include "app/LoggerThread.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStringList>
#include <QtTest>

namespace {

QStringList deviceLimitsWarnings;

void deviceLimitsKeepWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        deviceLimitsWarnings.append(message);
}

} // namespace

class TestDeviceLimits : public QObject
{
    Q_OBJECT

private slots:
    void windowWaitsBrieflyForADeviceSetUp();
};

void TestDeviceLimits::windowWaitsBrieflyForADeviceSetUp()
{
    const auto forget = qScopeGuard([] { DeviceLimits::forgetDevice(); });
    DeviceLimits::expectDevice();
    // The log's sink takes over Qt's messages once it is first asked for; it is asked before the line is
    // caught here.
    App::LoggerThread::instance();
    const QtMessageHandler sink = qInstallMessageHandler(deviceLimitsKeepWarning);
    const auto restore = qScopeGuard([sink] { qInstallMessageHandler(sink); });
    QElapsedTimer waited;
    waited.start();
    const DeviceLimits meanwhile = DeviceLimits::ofDevice();
    qInstallMessageHandler(sink);
    QCOMPARE(deviceLimitsWarnings.filter(QStringLiteral("The graphics device was not set up in time")).size(), 1);
    // The window's wait is a few seconds; a minute only a machine stopped by other work would take.
    QVERIFY2(waited.elapsed() < 60000, qPrintable(QStringLiteral("the window waited %1 ms").arg(waited.elapsed())));
    const DeviceLimits assured = DeviceLimits::assured();
    QVERIFY(meanwhile.isKnown());
    QCOMPARE(meanwhile.maxImage(), assured.maxImage());
    QCOMPARE(meanwhile.maxAllocation(), assured.maxAllocation());
    QCOMPARE(meanwhile.globalMemory(), assured.globalMemory());
    // Every device the program accepts holds images of 8192 pixels a side, and a quarter of its
    // gigabyte at least in one piece.
    QCOMPARE(assured.maxImage(), QSize(8192, 8192));
    QCOMPARE(assured.maxAllocation(), quint64(256) << 20);
    QCOMPARE(assured.globalMemory(), quint64(1) << 30);

    // The device set up late is the answer from then on.
    const DeviceLimits device(quint64(8) << 30, quint64(2) << 30, QSize(16384, 16384));
    DeviceLimits::setDevice(device);
    QCOMPARE(DeviceLimits::ofDevice().maxImage(), device.maxImage());
    QCOMPARE(DeviceLimits::ofDevice().maxAllocation(), device.maxAllocation());
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestDeviceLimits)
#include "tst_devicelimits.moc"
