#include "tests/support/TestLimits.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramBuildRequest.h"
#include "render/opencl/CLProgramBuilder.h"
#include "render/opencl/CLProgramCacheFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QtTest/QtTest>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

QByteArray builderTestSource(const QString &name)
{
    QFile file(QStringLiteral(":/tests/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process runs: neither gone nor ended and waiting to be reaped.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const int nameEnd = fields.lastIndexOf(')');
    const char state = nameEnd >= 0 && nameEnd + 2 < fields.size() ? fields.at(nameEnd + 2) : 'X';
    return state != 'Z' && state != 'X';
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
    void endsWhatTheBuilderLeftRunning_data();
    void endsWhatTheBuilderLeftRunning();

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
        QVERIFY(process.waitForFinished(TestLimits::waitMs()));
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
    QVERIFY(!builder.build(request({builderTestSource(QStringLiteral("Gain.cl"))}), &failure, &times));
    QVERIFY(QFile::exists(hung + QStringLiteral(".started")));
    QVERIFY2(!QFile::exists(hung + QStringLiteral(".finished")), "the build waited for the builder's own end");
    QVERIFY2(failure.contains(QStringLiteral("ran longer than 1 s")), qPrintable(failure));
}

void TestCLProgramBuilder::endsWhatTheBuilderLeftRunning_data()
{
    // The builder starts a child that keeps its standard output and error open, writes down both
    // process ids, reads its request and then does `rest`; the build ends by `ending`: the time
    // limit, a stop from another thread, or the builder's own exit.
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("built");
    QTest::addColumn<QString>("reason");
    QTest::newRow("hangs, time limit") << QByteArray("exec sleep 1000\n") << "time limit" << false
                                       << "ran longer than 1 s";
    QTest::newRow("hangs, stopped") << QByteArray("exec sleep 1000\n") << "stop" << false << "shutting down";
    QTest::newRow("exits with its times") << QByteArray("echo compile 0.5 load 0.25\n") << "exit" << true
                                          << QString();
}

void TestCLProgramBuilder::endsWhatTheBuilderLeftRunning()
{
    QFETCH(QByteArray, rest);
    QFETCH(QString, ending);
    QFETCH(bool, built);
    QFETCH(QString, reason);
    const QString script = m_folder + QStringLiteral("/builder-with-a-child");
    const QString pidsFile = script + QStringLiteral(".pids");
    QFile::remove(pidsFile);
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\nsleep 1000 &\necho \"$$ $!\" > \"$0.pids\"\ncat > /dev/null\n" + rest);
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    CLProgramBuilder::setExecutable(script);
    const int timeLimit = CLProgramBuilder::timeLimitMs();
    QList<qint64> pids;
    const auto restore = qScopeGuard([this, timeLimit, &pids] {
        CLProgramBuilder::setExecutable(m_builder);
        CLProgramBuilder::setTimeLimitMs(timeLimit);
        for (qint64 pid : qAsConst(pids))
            if (processRuns(pid))
                ::kill(pid_t(pid), SIGKILL);
    });
    // Past the time limit is a fault for every ending but the limit's own: the build's answer then names
    // the limit, so the limit is as long as the test may still wait.
    CLProgramBuilder::setTimeLimitMs(ending == QLatin1String("time limit") ? 1000 : TestLimits::waitMs());

    CLProgramBuilder builder;
    std::thread stopper;
    std::atomic<bool> buildEnded{false};
    if (ending == QLatin1String("stop")) {
        // Stops the build once the builder has started its child. A builder that never gets that far
        // fails the test: the wait ends with the build, or after a while in which the build is stopped.
        stopper = std::thread([&builder, &buildEnded, pidsFile, waitMs = TestLimits::waitMs()] {
            QElapsedTimer waited;
            waited.start();
            while (QFileInfo(pidsFile).size() == 0 && !buildEnded.load() && waited.elapsed() < waitMs)
                QThread::msleep(10);
            builder.stop();
        });
    }
    QString failure;
    CLProgramBuildTimes times;
    const bool succeeded = builder.build(request({builderTestSource(QStringLiteral("Gain.cl"))}), &failure, &times);
    buildEnded.store(true);
    if (stopper.joinable())
        stopper.join();
    QFile written(pidsFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    for (const QByteArray &word : written.readAll().simplified().split(' '))
        pids.append(word.toLongLong());
    QCOMPARE(pids.size(), 2);

    QVERIFY2(succeeded == built, qPrintable(failure));
    if (built) {
        QCOMPARE(times.compileSeconds, 0.5);
        QCOMPARE(times.loadSeconds, 0.25);
    } else {
        QVERIFY2(failure.contains(reason), qPrintable(failure));
    }
    // Neither the builder nor its child outlives the build.
    for (qint64 pid : qAsConst(pids))
        BRELVO_TRY_VERIFY2(!processRuns(pid), qPrintable(QStringLiteral("process %1 runs").arg(pid)));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCLProgramBuilder)
#include "tst_clprogrambuilder.moc"
