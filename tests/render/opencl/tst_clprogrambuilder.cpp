#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramBuildRequest.h"
#include "render/opencl/CLProgramBuilder.h"
#include "render/opencl/CLProgramCacheFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest/QtTest>

namespace {

QByteArray builderTestSource(const QString &name)
{
    QFile file(QStringLiteral(":/tests/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The program builder as the program manager runs it: a helper process per request that builds the
// program for the device and writes its cache file, or says why it could not.
class TestCLProgramBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void writesTheCacheFile();
    void saysWhyABuildFailed_data();
    void saysWhyABuildFailed();
    void refusesAPartRequest();
    void endsAHungBuilder();

private:
    CLProgramBuildRequest request(const QList<QByteArray> &sources) const;
    QString cacheFile() const { return m_folder + QStringLiteral("/program"); }

    std::unique_ptr<CLTestEnvironment> m_env;
    QString m_folder;
    QString m_builder;
    QString m_crashingBuilder;
};

void TestCLProgramBuilder::initTestCase()
{
    m_env = std::make_unique<CLTestEnvironment>();
    QVERIFY2(m_env->isReady(), qPrintable(m_env->cl->errorText()));
    m_builder = TestSupport::programDir() + QStringLiteral("/resources/bin/programbuilder");
    QVERIFY2(QFileInfo(m_builder).isExecutable(), qPrintable(m_builder));
    CLProgramBuilder::setExecutable(m_builder);
    m_folder = TestSupport::testRoot() + QStringLiteral("/builds");
    QVERIFY(QDir().mkpath(m_folder));
    // Reads its request, then dies of a signal.
    m_crashingBuilder = m_folder + QStringLiteral("/crashing-builder");
    QFile script(m_crashingBuilder);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ncat > /dev/null\nkill -SEGV $$\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
}

void TestCLProgramBuilder::cleanupTestCase()
{
    CLProgramBuilder::setExecutable(QString());
    m_env.reset();
}

CLProgramBuildRequest TestCLProgramBuilder::request(const QList<QByteArray> &sources) const
{
    CLProgramBuildRequest request;
    request.deviceKey = CLProgram::deviceKey(m_env->cl->device());
    request.options = CLProgram::buildOptions;
    request.sources = sources;
    request.cacheFilePath = cacheFile();
    return request;
}

void TestCLProgramBuilder::writesTheCacheFile()
{
    QFile::remove(cacheFile());
    CLProgramBuilder builder;
    QString failure;
    CLProgramBuildTimes times;
    QVERIFY2(builder.build(request({builderTestSource(QStringLiteral("Gain.cl")),
                                    builderTestSource(QStringLiteral("Arithmetic.cl"))}),
                           &failure, &times),
             qPrintable(failure));
    // Both ways of building it took some time, as the build strategy compares them.
    QVERIFY(times.compileSeconds > 0);
    QVERIFY(times.loadSeconds > 0);
    QByteArray binary;
    QCOMPARE(CLProgramCacheFile::read(cacheFile(), &binary), CLProgramCacheFile::Content::Binary);

    // The device takes the binary back and finds the kernels of the sources.
    const cl_device_id device = m_env->cl->device();
    const size_t length = size_t(binary.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(binary.constData());
    cl_int status = CL_INVALID_BINARY;
    cl_program program = clCreateProgramWithBinary(m_env->cl->context(), 1, &device, &length, &bytes, &status, nullptr);
    QCOMPARE(status, CL_SUCCESS);
    QCOMPARE(clBuildProgram(program, 1, &device, CLProgram::buildOptions, nullptr, nullptr), CL_SUCCESS);
    cl_kernel kernel = clCreateKernel(program, "ScaleImage", &status);
    QCOMPARE(status, CL_SUCCESS);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

void TestCLProgramBuilder::saysWhyABuildFailed_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QByteArray>("deviceKey");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("reason");
    QTest::newRow("compile error") << "Broken.cl" << QByteArray() << QString() << "undefinedName";
    QTest::newRow("no such device") << "Gain.cl" << QByteArray("No such device\n0.0") << QString()
                                    << "no OpenCL device: No such device";
    QTest::newRow("no builder") << "Gain.cl" << QByteArray() << "/nonexistent/programbuilder"
                                << "/nonexistent/programbuilder";
    QTest::newRow("builder fails") << "Gain.cl" << QByteArray() << "/bin/false" << "ended with status 1";
    QTest::newRow("builder crashes") << "Gain.cl" << QByteArray() << m_crashingBuilder << "crashed";
    QTest::newRow("builder says nothing") << "Gain.cl" << QByteArray() << "/bin/true" << "without its build times";
}

void TestCLProgramBuilder::saysWhyABuildFailed()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, deviceKey);
    QFETCH(QString, executable);
    QFETCH(QString, reason);
    QFile::remove(cacheFile());
    if (!executable.isEmpty())
        CLProgramBuilder::setExecutable(executable);
    CLProgramBuildRequest failing = request({builderTestSource(source)});
    if (!deviceKey.isEmpty())
        failing.deviceKey = deviceKey;

    CLProgramBuilder builder;
    QString failure;
    CLProgramBuildTimes times;
    const bool built = builder.build(failing, &failure, &times);
    CLProgramBuilder::setExecutable(m_builder);
    QVERIFY(!built);
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    QVERIFY(!QFile::exists(cacheFile()));
}

// A request cut short anywhere is refused whole: no build, no file.
void TestCLProgramBuilder::refusesAPartRequest()
{
    QFile::remove(cacheFile());
    const QByteArray whole = request({builderTestSource(QStringLiteral("Gain.cl"))}).toBytes();
    for (int length : {0, 3, whole.size() / 2, whole.size() - 1}) {
        QProcess process;
        process.start(m_builder, QStringList());
        QVERIFY(process.waitForStarted());
        process.write(whole.left(length));
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("not whole"));
        QVERIFY(!QFile::exists(cacheFile()));
    }
}

// A builder that never returns (a driver stuck in its compiler) is ended once its time is up, so
// that whoever waits for the program builds it another way.
void TestCLProgramBuilder::endsAHungBuilder()
{
    const QString hung = CLTestEnvironment::slowBuilder();
    CLProgramBuilder::setExecutable(hung);
    const int timeLimit = CLProgramBuilder::timeLimitMs();
    const auto restore = qScopeGuard([this, timeLimit] {
        CLProgramBuilder::setExecutable(m_builder);
        CLProgramBuilder::setTimeLimitMs(timeLimit);
    });
    CLProgramBuilder::setTimeLimitMs(1000);

    CLProgramBuilder builder;
    QString failure;
    CLProgramBuildTimes times;
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!builder.build(request({builderTestSource(QStringLiteral("Gain.cl"))}), &failure, &times));
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QStringLiteral("waited %1 ms").arg(waited.elapsed())));
    QVERIFY(QFile::exists(hung + QStringLiteral(".started")));
    QVERIFY2(failure.contains(QStringLiteral("ran longer than 1 s")), qPrintable(failure));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCLProgramBuilder)
#include "tst_clprogrambuilder.moc"
