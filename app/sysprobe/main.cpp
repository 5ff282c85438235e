// The diagnostics helper: run with the argument "diagnostics" it prints a plain-text report of the
// machine (system, processor, memory, displays, OpenGL and OpenCL) and exits 0. The program's
// diagnostics dialog shows what it prints. Any other argument prints the usage and exits 2.

#include "app/Constants.h"
#include "app/SystemInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSizeF>
#include <QTextStream>

#include <cstdio>

namespace {

QString sysprobeIndented(const QString &key, const QString &value)
{
    return QStringLiteral("    %1: %2\n").arg(key, value);
}

QString sysprobeReport()
{
    QString report;
    report += QStringLiteral("system:\n");
    report += sysprobeIndented(QStringLiteral("osType"), App::SystemInfo::osType());
    report += sysprobeIndented(QStringLiteral("osVersion"), App::SystemInfo::osVersion());
    report += sysprobeIndented(QStringLiteral("program"),
                               App::applicationName + QLatin1Char(' ') + App::applicationVersion);
    report += QStringLiteral("processor:\n");
    report += sysprobeIndented(QStringLiteral("vendor"), App::SystemInfo::cpuVendor());
    report += sysprobeIndented(QStringLiteral("description"), App::SystemInfo::cpuDescription());
    report += sysprobeIndented(QStringLiteral("cores"), QString::number(App::SystemInfo::cpuCores()));
    report += QStringLiteral("memory:\n");
    report += sysprobeIndented(QStringLiteral("physical"),
                               QString::number(App::SystemInfo::totalPhysicalMemory()) + QStringLiteral(" bytes"));
    report += QStringLiteral("monitors:\n");
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        report += QStringLiteral("    - none\n");
    for (const QScreen *screen : screens) {
        // The screen's own pixels, whatever scale a display setting gives the helper's coordinates.
        const QSize pixels = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
        report += QStringLiteral("    - %1: %2 x %3 pixels, %4 dpi\n")
                      .arg(screen->name())
                      .arg(pixels.width())
                      .arg(pixels.height())
                      .arg(screen->logicalDotsPerInchX(), 0, 'g', 6);
    }
    report += QStringLiteral("opengl:\n");
    report += sysprobeIndented(QStringLiteral("renderer"), App::SystemInfo::openGLRenderer());
    report += sysprobeIndented(QStringLiteral("version"), App::SystemInfo::openGLVersion());
    report += QStringLiteral("opencl:\n");
    const QMap<QString, QString> devices = App::SystemInfo::openCLDeviceList();
    if (devices.isEmpty())
        report += QStringLiteral("    - no usable device\n");
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
        report += QStringLiteral("    - %1: %2\n").arg(it.key(), it.value());
    return report;
}

} // namespace

int main(int argc, char *argv[])
{
    // The helper reports the machine, not the program that starts it: the display scale that program
    // shows at would otherwise scale the screens' figures here too.
    for (const char *variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_DEVICE_PIXEL_RATIO", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        qunsetenv(variable);
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    // Without a display the facts that need one read as unknown rather than ending the helper.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    if (QCoreApplication::arguments().value(1) != QLatin1String("diagnostics")) {
        std::fprintf(stderr, "usage: sysprobe diagnostics\n");
        return 2;
    }
    const QByteArray report = sysprobeReport().toUtf8();
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    std::fflush(stdout);
    return 0;
}
