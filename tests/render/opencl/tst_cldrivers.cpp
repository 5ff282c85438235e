#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "render/opencl/CLContext.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtTest/QtTest>

// Nothing in this process has touched the OpenCL drivers before the test: whatever they change in the
// environment on their first device listing must have happened inside startDrivers.
class TestCLDrivers : public QObject
{
    Q_OBJECT

private slots:
    void startedDriversLeaveTheEnvironmentAsItIs()
    {
        CLContext::startDrivers();
        const QStringList started = QProcess::systemEnvironment();

        QVERIFY(CLContext::checkMinimumSpecification().isEmpty());
        CLTestEnvironment environment;
        QVERIFY(environment.isReady());

        QCOMPARE(QProcess::systemEnvironment(), started);
    }
};

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCLDrivers)
#include "tst_cldrivers.moc"
