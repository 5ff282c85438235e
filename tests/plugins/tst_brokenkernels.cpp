#include "CLHistogram.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <memory>

namespace {

QStringList brokenKernelsCriticals;
QtMessageHandler brokenKernelsPreviousHandler = nullptr;

void brokenKernelsHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg)
        brokenKernelsCriticals.append(message);
    brokenKernelsPreviousHandler(type, context, message);
}

} // namespace

// A shared program that does not build: the helpers get null kernels, the build failure is
// logged, every use of the kernels is recorded as an error for the host to show, and nothing
// crashes or waits forever.
class TestBrokenKernels : public QObject
{
    Q_OBJECT

private slots:
    void histogramOfABrokenProgramFailsVisibly();
};

void TestBrokenKernels::histogramOfABrokenProgramFailsVisibly()
{
    PluginTestEnvironment environment;
    QVERIFY(environment.isReady());
    cl_mem input = environment.createImage(QSize(8, 8));
    PluginHostRenderAPI api(environment.context());

    brokenKernelsPreviousHandler = qInstallMessageHandler(brokenKernelsHandler);
    {
        CLHistogram histogram(&api, input, 8, 8, 0, CLHistogram::RGBLuminance, true);
        QVERIFY(histogram.bins(true).empty());
        QVERIFY(!histogram.toTexture());
    }
    clReleaseMemObject(input);
    qInstallMessageHandler(brokenKernelsPreviousHandler);
    // The compiler's complaint is logged, once.
    QCOMPARE(brokenKernelsCriticals.filter(QRegularExpression(QStringLiteral("render_opencl.*undefinedFunction"))).size(), 1);
    QVERIFY(!api.errors().isEmpty());
    for (const QString &error : api.errors())
        QVERIFY2(error.startsWith(QStringLiteral("Error setting kernel arg: ")), qPrintable(error));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestBrokenKernels)
#include "tst_brokenkernels.moc"
