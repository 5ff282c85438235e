/*
 * Tests how programs are loaded, built, cached and run on an OpenCL device. The tests share one
 * environment; those about loading and caching make short-lived managers on its context, because a
 * manager keeps its programs by name and a new one has to load again, like a new start. The cache
 * folder, the builder's path and time limit and the build strategy belong to the process, so a
 * test sets them before its first load and puts folder, path and limit back at its end. Results
 * are judged by kernel output, files in the folder and captured log lines.
 */
#include "tests/support/TestLimits.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramBuilder.h"
#include "render/opencl/CLProgramManager.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMatrix4x4>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSizeF>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>

namespace {

// Lives at file scope because a Qt message handler is a plain function pointer and cannot carry an
// object.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages.append(message);
}

// Collects the log lines written while it lives.
class MessageCapture
{
public:
    // Empties the list that captures share, so two must not live at once: the second would wipe
    // what the first had collected. Messages do not reach the earlier handler meanwhile, so checks
    // print all() when they fail.
    MessageCapture()
    {
        capturedMessages.clear();
        m_previous = qInstallMessageHandler(captureMessage);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    int count(const QString &text) const
    {
        return capturedMessages.filter(text).size();
    }
    QString all() const { return capturedMessages.join(QLatin1Char('\n')); }

private:
    QtMessageHandler m_previous = nullptr;
};

// Makes the parent folder first and truncates an existing file, so shorter text leaves no tail of
// the old one. A relative path goes by the current folder, which changedIncludeIsNotServedStale
// relies on.
void writeTextFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// QDir sorts by name by default, so two lists can be compared directly; a missing folder gives an
// empty one.
QStringList cacheFiles(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files);
}

// Which way builds faster is measured once and kept in the cache folder; on a busy machine the measurement
// can go either way. The cache's behaviour is what these tests check, so they settle the strategy on reading
// the cache, as the next start would read it from the folder. Returns how many strategy files were set.
int preferCachedKernelsFrom(const QString &directory)
{
    // The file names are appended to the folder as it stands, so it must end in a slash. The files
    // are rewritten before the reset: the next load then takes the strategy from them instead of
    // measuring again.
    const QStringList strategies = QDir(directory).entryList({QStringLiteral("strategy-*")}, QDir::Files);
    for (const QString &file : strategies)
        writeTextFile(directory + file, "1\n");
    CLProgram::resetBuildStrategy();
    return strategies.size();
}

} // namespace

class TestCLProgramManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void kernelRunsEndToEnd();
    void loadsOncePerName();
    void failedProgramsGiveNullKernels_data();
    void failedProgramsGiveNullKernels();
    void missingKernelIsReportedOnce();
    void launchGeometry_data();
    void launchGeometry();
    void argumentLayout();
    void failuresBecomeMessages();
    void binaryCache();
    void secondStartCompilesNothing();
    void changedIncludeIsNotServedStale();
    void builderWritesTheCacheBesideTheRenders();
    void failingBuilderLeavesTheCacheWorking_data();
    void failingBuilderLeavesTheCacheWorking();
    void stoppedManagerBuildsNothingMore_data();
    void stoppedManagerBuildsNothingMore();
    void renderLoadPassesASetUpBuild();
    void heldCacheFilesWaitForTheRelease();

private:
    float runAddOffset(CLProgramManager &programs);
    // ScaleImage of the program over known pixels, against the same arithmetic on the CPU.
    void checkScaleImage(CLProgram *program);
    // A new cache folder, the build strategy open as in a new process, and the program builder
    // beside the program (or the given one).
    QString startWithBuilder(const QString &folder, const QString &builder = QString());
    void endWithBuilder();

    std::unique_ptr<CLTestEnvironment> m_env;
};

void TestCLProgramManager::initTestCase()
{
    m_env = std::make_unique<CLTestEnvironment>();
    QVERIFY2(m_env->isReady(), qPrintable(m_env->cl->errorText()));
}

void TestCLProgramManager::cleanupTestCase()
{
    m_env.reset();
}

// Known pixels in, one kernel pass, the same arithmetic on the CPU.
void TestCLProgramManager::kernelRunsEndToEnd()
{
    checkScaleImage(m_env->programs->loadProgram(QStringLiteral("tests/Arithmetic")));
}

// Runs the program's ScaleImage from one image into another and compares each channel. Neither
// side of the 61 by 43 image is a multiple of 8, the group side that launchGeometry expects, so
// the whole groups that fit inside it would miss its last columns and rows.
void TestCLProgramManager::checkScaleImage(CLProgram *program)
{
    const QSize size(61, 43);
    CLImage source(m_env->cl.get(), m_env->programs.get(), size, CLChannelOrder_RGBA, CLChannelType_Float,
                   CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    CLImage target(m_env->cl.get(), m_env->programs.get(), size, CLChannelOrder_RGBA, CLChannelType_Float,
                   CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    QVector<float> pixels(size.width() * size.height() * 4);
    // Spreads the values from -1 to just under 3, so a channel clamped to 0..1 would show. Value 0
    // is -1 and must come out as -1 * 1.5 + 0.25 = -1.25; value 1 is 919 / 250 - 1 = 2.676.
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = float((i * 7919) % 1000) / 250.0f - 1.0f;
    m_env->writeImage(source.image(), size, pixels);

    QVERIFY(program->isValid());
    CLKernel *scale = program->createKernel(QStringLiteral("ScaleImage"));
    QCOMPARE(scale->name(), QStringLiteral("ScaleImage"));
    scale->setArg(0, source.image());
    scale->setArg(1, target.image());
    scale->setArg(2, 1.5f);
    scale->setArg(3, 0.25f);
    scale->run(size);

    const QVector<float> result = m_env->readImage(target.image(), size);
    // QCOMPARE allows floats a small relative difference, so the last bits may round differently
    // on the device and the CPU.
    for (int i = 0; i < pixels.size(); ++i)
        QCOMPARE(result[i], pixels[i] * 1.5f + 0.25f);
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLProgramManager::loadsOncePerName()
{
    CLProgram *first = nullptr;
    CLProgram *second = nullptr;
    // A new manager, so that neither thread finds the program already loaded by another test.
    CLProgramManager programs(m_env->cl.get());
    std::thread other([&] { second = programs.loadProgram(QStringLiteral("tests/Arithmetic")); });
    first = programs.loadProgram(QStringLiteral("tests/Arithmetic"));
    // The join comes before second is read, since the thread writes it without a lock. Both loads
    // must give one pointer, whichever came first, and the program likewise gives one kernel per
    // name.
    other.join();
    QVERIFY(first);
    QCOMPARE(first, second);
    QCOMPARE(programs.loadProgram(QStringLiteral("tests/Arithmetic")), first);
    QCOMPARE(first->createKernel(QStringLiteral("ScaleImage")), first->createKernel(QStringLiteral("ScaleImage")));
}

void TestCLProgramManager::failedProgramsGiveNullKernels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged");
    QTest::newRow("compile error") << "tests/Broken" << "undefinedName";
    QTest::newRow("no such program") << "tests/NoSuchProgram" << "The program does not exist:";
    QTest::newRow("missing include") << "tests/MissingInclude" << ":/tests/DoesNotExist.cl";
    // The file name taken from this directive runs past the end of its line: the log shows it with
    // the newline in it, escaped as \n by the quoted debug output.
    QTest::newRow("unclosed directive") << "tests/Unclosed" << "Gain.cl\\n\" \"does not exist";
}

void TestCLProgramManager::failedProgramsGiveNullKernels()
{
    QFETCH(QString, name);
    QFETCH(QString, logged);
    CLProgramManager programs(m_env->cl.get());
    QSignalSpy failures(&programs, &CLProgramManager::error);

    MessageCapture capture;
    CLProgram *program = programs.loadProgram(name);
    QVERIFY(!program->isValid());
    QVERIFY2(capture.count(logged) == 1, qPrintable(capture.all()));
    // A failed program is kept under its name too: loading it again gives the same object and no
    // second error signal.
    QCOMPARE(programs.loadProgram(name), program);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.first().first().toString(), name);

    CLKernel *kernel = program->createKernel(QStringLiteral("Unused"));
    QCOMPARE(kernel->name(), QStringLiteral("NULL"));
    QCOMPARE(program->createKernel(QStringLiteral("Unused")), kernel);
    // A null kernel takes arguments and launches without leaving a message, so callers can use it
    // without checking first.
    kernel->setArg(7, 1.0f);
    kernel->run(QSize(16, 16));
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLProgramManager::missingKernelIsReportedOnce()
{
    CLProgram *program = m_env->programs->loadProgram(QStringLiteral("tests/Arithmetic"));
    MessageCapture capture;
    // The program itself is valid here; only the kernel is missing. The null kernel is kept for
    // the name, so the second call logs nothing.
    CLKernel *kernel = program->createKernel(QStringLiteral("NoSuchKernel"));
    CLKernel *again = program->createKernel(QStringLiteral("NoSuchKernel"));
    QCOMPARE(kernel, again);
    QCOMPARE(kernel->name(), QStringLiteral("NULL"));
    QCOMPARE(capture.count(QStringLiteral("Cannot create kernel [NoSuchKernel]: CL_INVALID_KERNEL_NAME")), 1);
}

void TestCLProgramManager::launchGeometry_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("launched");
    // Each side goes up to the next multiple of 8: 100 becomes 13 * 8 = 104 and 37 becomes 5 * 8 =
    // 40, while 64 and 16 stay.
    QTest::newRow("rounded up") << QSize(100, 37) << QSize(104, 40);
    QTest::newRow("whole groups") << QSize(64, 16) << QSize(64, 16);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(8, 8);
}

void TestCLProgramManager::launchGeometry()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, launched);
    CLKernel *kernel = m_env->programs->loadProgram(QStringLiteral("tests/Arithmetic"))->createKernel(QStringLiteral("Geometry"));
    CLBuffer out(m_env->cl.get(), 4 * sizeof(int), CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    kernel->setArg(0, out.buffer());
    kernel->run(requested);
    int geometry[4] = {};
    QCOMPARE(clEnqueueReadBuffer(m_env->cl->commandQueue(), out.buffer(), CL_TRUE, 0, sizeof(geometry), geometry, 0,
                                 nullptr, nullptr),
             CL_SUCCESS);
    QCOMPARE(QSize(geometry[0], geometry[1]), launched);
    QCOMPARE(QSize(geometry[2], geometry[3]), QSize(8, 8));
}

void TestCLProgramManager::argumentLayout()
{
    CLKernel *kernel = m_env->programs->loadProgram(QStringLiteral("tests/Arithmetic"))->createKernel(QStringLiteral("Arguments"));
    // Room for a matrix (16), a colour (4), an integer pair (2), a size (2) and a bool (1), read
    // back as floats.
    CLBuffer out(m_env->cl.get(), 25 * sizeof(float), CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    QMatrix4x4 matrix;
    matrix.translate(5.0f, 6.0f, 7.0f);
    // Set after translate(), which multiplies into the matrix: with the 2 already there, the first
    // row's translation would be 5 + 2 * 6 = 17 instead of the 5 expected. Being off the diagonal,
    // the 2 also shows a swap of rows and columns.
    matrix(0, 1) = 2.0f;
    kernel->setArg(0, out.buffer());
    kernel->setArg(1, matrix);
    // QColor holds its channels in 16 bits, so 0.25 comes back as 16384 / 65535, about 0.250004;
    // the expected values are therefore read from the colour.
    const QColor color = QColor::fromRgbF(0.25, 0.5, 0.75, 1.0);
    kernel->setArg(2, color);
    kernel->setArg(3, 11, -3);
    kernel->setArg(4, QSizeF(2.5, 4.25));
    kernel->setArg(5, true);
    kernel->run(QSize(1, 1));
    float values[25] = {};
    QCOMPARE(clEnqueueReadBuffer(m_env->cl->commandQueue(), out.buffer(), CL_TRUE, 0, sizeof(values), values, 0,
                                 nullptr, nullptr),
             CL_SUCCESS);
    // Row order: the translation is the fourth column, elements 3, 7 and 11.
    const float expected[25] = {1, 2, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1,
                                float(color.redF()), float(color.greenF()), float(color.blueF()), 1.0f,
                                11, -3, 2.5f, 4.25f, 1};
    for (int i = 0; i < 25; ++i)
        QCOMPARE(values[i], expected[i]);
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLProgramManager::failuresBecomeMessages()
{
    CLKernel *kernel = m_env->programs->loadProgram(QStringLiteral("tests/Arithmetic"))->createKernel(QStringLiteral("Geometry"));
    // Geometry has no arguments 5 and 6, and a size of 0 by 0 is no valid launch. Each failure
    // leaves one message, in the order of the calls.
    kernel->setArg(5, 1);
    kernel->setArg(6, QSizeF(1, 1));
    kernel->run(QSize(0, 0));
    const QStringList messages = m_env->cl->takeMessages();
    // value() gives an empty string where a message is missing, so a short list fails the
    // comparison rather than asserting. The texts are matched exactly, and the two setArg forms
    // differ in the space after the last colon.
    QCOMPARE(messages.value(0), QStringLiteral("CLKernel: Cannot set kernel [Geometry] arg [5]: CL_INVALID_ARG_INDEX"));
    QCOMPARE(messages.value(1), QStringLiteral("CLKernel: Cannot set kernel [Geometry] arg [6]:CL_INVALID_ARG_INDEX"));
    QCOMPARE(messages.value(2),
             QStringLiteral("CLKernel: Could not clEnqueueNDRangeKernel: Geometry CL_INVALID_GLOBAL_WORK_SIZE"));
    QCOMPARE(messages.size(), 3);
}

// The first build writes the cache file; a later one reads it instead of compiling; a damaged
// file is refused, deleted and written again.
void TestCLProgramManager::binaryCache()
{
    const QString directory = TestSupport::testRoot() + QStringLiteral("/scratch/cache/");
    QDir(directory).removeRecursively();
    CLTestEnvironment::useProgramCache(directory);
    const QString name = QStringLiteral("tests/Arithmetic");

    QString path;
    // Opens the strategy again, so that the load below has to measure both ways of building and
    // writes the answer beside the program.
    CLProgram::resetBuildStrategy();
    {
        CLProgramManager programs(m_env->cl.get());
        CLProgram *program = programs.loadProgram(name);
        QVERIFY(program->isValid());
        QVERIFY(!program->loadedFromCache());
        QVERIFY2(!CLProgram::measuresBuildTimes(), "the first build left the build strategy open");
        path = program->cacheFilePath();
        // The seed is fixed at 0, so the name's hash, and with it the start of the file name, does
        // not depend on a seed chosen per process.
        QVERIFY(path.startsWith(directory + QString::number(qHash(name, 0)) + QLatin1Char('-')));
        QVERIFY(cacheFiles(directory).contains(QFileInfo(path).fileName()));
        QCOMPARE(cacheFiles(directory).size(), 2); // the program and the measured strategy
    }
    QCOMPARE(preferCachedKernelsFrom(directory), 1);
    {
        CLProgramManager programs(m_env->cl.get());
        // The first load after the reset takes the strategy from the folder, so nothing is
        // measured again. The manager after this one then has to load the binary.
        QVERIFY(programs.loadProgram(name)->isValid());
        QVERIFY(!CLProgram::measuresBuildTimes());
        QVERIFY(CLProgram::prefersCachedKernels());
    }
    {
        CLProgramManager programs(m_env->cl.get());
        CLProgram *program = programs.loadProgram(name);
        QVERIFY(program->isValid());
        QVERIFY(program->loadedFromCache());
    }

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray damaged = file.readAll();
    file.close();
    // XOR with a non-zero mask is sure to change the byte, where writing a fixed value could
    // happen to match it. The length stays the same, so the damage lies in the content alone.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
    writeTextFile(path, damaged);
    {
        CLProgramManager programs(m_env->cl.get());
        MessageCapture capture;
        CLProgram *program = programs.loadProgram(name);
        QVERIFY(program->isValid());
        QVERIFY(!program->loadedFromCache());
        QVERIFY2(capture.count(QStringLiteral("Failed to load program from cache:")) == 1, qPrintable(capture.all()));
        QVERIFY(QFile::exists(path));
        CLKernel *scale = program->createKernel(QStringLiteral("ScaleImage"));
        QVERIFY(scale->kernel());
    }
    {
        CLProgramManager programs(m_env->cl.get());
        // Loading from the cache proves that the refused file was replaced by a readable one,
        // which its mere existence above does not.
        QVERIFY(programs.loadProgram(name)->loadedFromCache());
    }
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
}

// Two starts on one cache folder, each a new process as far as the build strategy goes: the
// first compiles, writes the binaries and settles the strategy; the second compiles nothing.
void TestCLProgramManager::secondStartCompilesNothing()
{
    const QString directory = TestSupport::testRoot() + QStringLiteral("/scratch/starts/");
    QDir(directory).removeRecursively();
    CLTestEnvironment::useProgramCache(directory);
    const QStringList names{QStringLiteral("tests/Arithmetic"), QStringLiteral("tests/Gain")};

    CLProgram::resetBuildStrategy();
    {
        CLProgramManager programs(m_env->cl.get());
        for (const QString &name : names) {
            QVERIFY2(programs.loadProgram(name)->isValid(), qPrintable(name));
            QVERIFY(!programs.loadProgram(name)->loadedFromCache());
        }
        QVERIFY2(!CLProgram::measuresBuildTimes(), "the first start left the build strategy open");
    }
    const QStringList written = cacheFiles(directory);
    // Two programs and one strategy file make three, and isCacheFileName must know both kinds of
    // name.
    QCOMPARE(written.size(), names.size() + 1);
    for (const QString &file : written)
        QVERIFY2(CLProgram::isCacheFileName(file), qPrintable(file));

    QCOMPARE(preferCachedKernelsFrom(directory), 1);
    {
        MessageCapture capture;
        CLProgramManager programs(m_env->cl.get());
        for (const QString &name : names) {
            CLProgram *program = programs.loadProgram(name);
            QVERIFY(program->isValid());
            QVERIFY2(program->loadedFromCache(), qPrintable(name + QStringLiteral(" was compiled again")));
        }
        QVERIFY(!CLProgram::measuresBuildTimes());
        QCOMPARE(capture.count(QStringLiteral("Prefer cached kernels:")), 0);
        CLKernel *scale = programs.loadProgram(names.first())->createKernel(QStringLiteral("ScaleImage"));
        QVERIFY(scale->kernel());
    }
    // Compares names only: the second start neither added nor removed a file.
    QCOMPARE(cacheFiles(directory), written);
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
}

float TestCLProgramManager::runAddOffset(CLProgramManager &programs)
{
    CLProgram *program = programs.loadProgram(QStringLiteral("tests/FileInclude"));
    // The kernel's result is the included offset plus 2, so neither -1 for a program that did not
    // build nor the initial 0 below can pass for an expected 2.5 or 3.5.
    if (!program->isValid())
        return -1.0f;
    CLBuffer out(m_env->cl.get(), sizeof(float), CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    CLKernel *kernel = program->createKernel(QStringLiteral("AddOffset"));
    kernel->setArg(0, out.buffer());
    kernel->run(QSize(1, 1));
    float value = 0.0f;
    clEnqueueReadBuffer(m_env->cl->commandQueue(), out.buffer(), CL_TRUE, 0, sizeof(value), &value, 0, nullptr,
                        nullptr);
    return value;
}

void TestCLProgramManager::changedIncludeIsNotServedStale()
{
    const QString root = TestSupport::testRoot() + QStringLiteral("/scratch/include");
    const QString directory = root + QStringLiteral("/cache/");
    CLTestEnvironment::useProgramCache(directory);
    const QString previous = QDir::currentPath();
    QVERIFY(QDir().mkpath(root));
    // The include is written and found below the current folder, so the test moves there before
    // writing it.
    QVERIFY(QDir::setCurrent(root));

    writeTextFile(QStringLiteral("included/Offset.cl"), "float includedOffset(void) { return 0.5f; }\n");
    {
        CLProgramManager programs(m_env->cl.get());
        QCOMPARE(runAddOffset(programs), 2.5f);
    }
    {
        CLProgramManager programs(m_env->cl.get());
        QCOMPARE(runAddOffset(programs), 2.5f);
    }
    const QStringList before = cacheFiles(directory);
    // One file, the program's: the strategy is not reset here, and no strategy file is expected
    // beside it. The second manager met the same include and added nothing.
    QCOMPARE(before.size(), 1);

    writeTextFile(QStringLiteral("included/Offset.cl"), "float includedOffset(void) { return 1.5f; }\n");
    {
        CLProgramManager programs(m_env->cl.get());
        QCOMPARE(runAddOffset(programs), 3.5f);
    }
    const QStringList after = cacheFiles(directory);
    // Still one file, but under another name: the changed include leads to a new name, and the
    // outdated file is gone. The 3.5 = 1.5 + 2 above shows that the new text was compiled.
    QCOMPARE(after.size(), 1);
    QVERIFY(after != before);

    QDir::setCurrent(previous);
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
}

// Empties the folder and sets everything up before the test makes a manager. The returned path
// ends in the slash that preferCachedKernelsFrom needs. Pair it with endWithBuilder, as builder
// and folder stay set for the whole process.
QString TestCLProgramManager::startWithBuilder(const QString &folder, const QString &builder)
{
    const QString directory = TestSupport::testRoot() + QStringLiteral("/scratch/") + folder + QLatin1Char('/');
    QDir(directory).removeRecursively();
    CLTestEnvironment::useProgramCache(directory);
    CLProgramBuilder::setExecutable(builder.isEmpty() ? TestSupport::programDir() + QStringLiteral("/resources/bin/programbuilder")
                                                      : builder);
    CLProgram::resetBuildStrategy();
    return directory;
}

// Resets the builder path and goes back to the shared cache folder. The strategy stays as the test
// left it, so a test that depends on it has to reset it first.
void TestCLProgramManager::endWithBuilder()
{
    CLProgramBuilder::setExecutable(QString());
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
}

// A program a render needs is compiled here and used at once, while the builder writes its cache
// file; the next start reads that file and computes the same. A set-up task's program comes from
// the builder and is read from the cache file.
void TestCLProgramManager::builderWritesTheCacheBesideTheRenders()
{
    const QString directory = startWithBuilder(QStringLiteral("builder"));
    const QString name = QStringLiteral("tests/Arithmetic");
    MessageCapture capture;
    {
        CLProgramManager programs(m_env->cl.get());
        CLProgram *program = programs.loadProgram(name);
        QVERIFY(program->isValid());
        QVERIFY(!program->loadedFromCache());
        // Comes before the wait: the program must work while its cache file may still be on the
        // way.
        checkScaleImage(program);
        programs.waitForCacheFiles();
        QVERIFY(QFile::exists(program->cacheFilePath()));
        QVERIFY2(!CLProgram::measuresBuildTimes(), "the cache file written left the build strategy open");
        QCOMPARE(cacheFiles(directory).size(), 2); // the program and the measured strategy
    }
    QCOMPARE(preferCachedKernelsFrom(directory), 1);
    {
        CLProgramManager programs(m_env->cl.get());
        CLProgram *program = programs.loadProgram(name);
        QVERIFY2(program->loadedFromCache(), "compiled again");
        checkScaleImage(program);
        // Gain was not loaded in the first start, so the folder holds no file for it yet; being
        // loaded from the cache means that the builder wrote one during this call.
        CLProgram *prepared = programs.loadProgramInBackground(QStringLiteral("tests/Gain"));
        QVERIFY(prepared->isValid());
        QVERIFY(prepared->loadedFromCache());
        QVERIFY(QFile::exists(prepared->cacheFilePath()));
    }
    // These words are part of the warning that failingBuilderLeavesTheCacheWorking expects for a
    // render's program. Their absence shows that the first cache file came from the builder and
    // not from the fallback.
    QVERIFY2(capture.count(QStringLiteral("in the builder")) == 0, qPrintable(capture.all()));
    endWithBuilder();
}

void TestCLProgramManager::failingBuilderLeavesTheCacheWorking_data()
{
    QTest::addColumn<bool>("inBackground");
    QTest::addColumn<bool>("hanging");
    QTest::addColumn<QString>("logged");
    // The two kinds of load use the builder differently, so they log different failures: for a
    // render it only writes the cache file, for a set-up task it builds the program itself.
    QTest::newRow("render's program") << false << false << "Unable to write program to cache in the builder:";
    QTest::newRow("set-up's program") << true << false << "Unable to build program";
    QTest::newRow("render's program, builder hangs")
        << false << true << "Unable to write program to cache in the builder:";
    QTest::newRow("set-up's program, builder hangs") << true << true << "Unable to build program";
}

// A builder that cannot build, or one that hangs until its time is up: the program is compiled here
// and its cache file written from here.
void TestCLProgramManager::failingBuilderLeavesTheCacheWorking()
{
    QFETCH(bool, inBackground);
    QFETCH(bool, hanging);
    QFETCH(QString, logged);
    startWithBuilder(QStringLiteral("failing"),
                     hanging ? CLTestEnvironment::slowBuilder() : QStringLiteral("/bin/false"));
    const int timeLimit = CLProgramBuilder::timeLimitMs();
    // A guard, because a failing QVERIFY returns from the middle of the test while the limit holds
    // for the whole process.
    const auto restoreTimeLimit = qScopeGuard([timeLimit] { CLProgramBuilder::setTimeLimitMs(timeLimit); });
    CLProgramBuilder::setTimeLimitMs(2000);
    MessageCapture capture;
    {
        CLProgramManager programs(m_env->cl.get());
        const QString name = QStringLiteral("tests/Arithmetic");
        CLProgram *program = inBackground ? programs.loadProgramInBackground(name) : programs.loadProgram(name);
        QVERIFY(program->isValid());
        QVERIFY(!program->loadedFromCache());
        checkScaleImage(program);
        programs.waitForCacheFiles();
        QVERIFY(QFile::exists(program->cacheFilePath()));
    }
    QVERIFY2(capture.count(logged) == 1, qPrintable(capture.all()));
    // The limit of 2000 ms appears as 2 s in the log. It must be named in the hanging rows and not
    // in the others, where /bin/false ends long before it.
    const bool endedAtTheLimit = capture.count(QStringLiteral("the builder ran longer than 2 s")) > 0;
    QVERIFY2(endedAtTheLimit == hanging, qPrintable(capture.all()));
    endWithBuilder();
}

void TestCLProgramManager::stoppedManagerBuildsNothingMore_data()
{
    QTest::addColumn<bool>("whileBuilding");
    QTest::newRow("stopped before the load") << false;
    QTest::newRow("stopped while the builder runs") << true;
}

// Once its render context is going away, a manager ends its builds and starts no more: a set-up
// task's program stays unbuilt rather than compiled here, and since nothing is wrong with it, it
// is not reported as a program that did not build.
void TestCLProgramManager::stoppedManagerBuildsNothingMore()
{
    QFETCH(bool, whileBuilding);
    const QString slowBuilder = CLTestEnvironment::slowBuilder();
    const QString directory = startWithBuilder(QStringLiteral("stopped"), slowBuilder);
    CLProgramManager programs(m_env->cl.get());
    QSignalSpy failures(&programs, &CLProgramManager::error);
    CLProgram *program = nullptr;
    if (whileBuilding) {
        // The load blocks while the builder runs, so it needs its own thread; the builder's
        // .started file tells that the stop arrives during the build. The join comes before
        // program is read, as the thread sets it.
        std::thread setUp([&] { program = programs.loadProgramInBackground(QStringLiteral("tests/Gain")); });
        QVERIFY(TestLimits::waitFor([&slowBuilder] { return QFile::exists(slowBuilder + QStringLiteral(".started")); }));
        programs.stopBuilding();
        setUp.join();
    } else {
        programs.stopBuilding();
        program = programs.loadProgramInBackground(QStringLiteral("tests/Gain"));
    }
    QVERIFY(!program->isValid());
    // Tells a stopped build apart from a failed one, which would be invalid as well but would emit
    // error.
    QVERIFY(program->buildStopped());
    QCOMPARE(failures.count(), 0);
    programs.waitForCacheFiles();
    QCOMPARE(cacheFiles(directory), QStringList());
    endWithBuilder();
}

// A render's program is not held up by a set-up task's program that the builder is building.
void TestCLProgramManager::renderLoadPassesASetUpBuild()
{
    const QString slowBuilder = CLTestEnvironment::slowBuilder();
    startWithBuilder(QStringLiteral("passing"), slowBuilder);
    {
        CLProgramManager programs(m_env->cl.get());
        std::atomic<bool> prepared{false};
        std::thread setUp([&] {
            programs.loadProgramInBackground(QStringLiteral("tests/Gain"));
            prepared.store(true);
        });
        QVERIFY(TestLimits::waitFor([&slowBuilder] { return QFile::exists(slowBuilder + QStringLiteral(".started")); }));
        QVERIFY(programs.loadProgram(QStringLiteral("tests/Arithmetic"))->isValid());
        // Read before stopBuilding(), which ends the set-up's load and would let prepared turn
        // true in either case. The verdict is checked after the join, since a failing QVERIFY
        // returns at once.
        const bool passed = !prepared.load();
        programs.stopBuilding();
        setUp.join();
        QVERIFY2(passed, "the render's program waited for the set-up's build");
    }
    endWithBuilder();
}

// The first picture's programs keep their cache files waiting until the render engine lets the
// builder take the processor; the programs themselves are usable meanwhile.
void TestCLProgramManager::heldCacheFilesWaitForTheRelease()
{
    startWithBuilder(QStringLiteral("held"));
    {
        CLProgramManager programs(m_env->cl.get());
        // The hold must be in place before the load, or the builder could write the file straight
        // away.
        programs.holdCacheFiles(true);
        CLProgram *program = programs.loadProgram(QStringLiteral("tests/Arithmetic"));
        checkScaleImage(program);
        // Returns although a file is held: the wait covers files under way, not held ones. After
        // the release below, the same call does wait for the file.
        programs.waitForCacheFiles();
        QVERIFY(!QFile::exists(program->cacheFilePath()));
        programs.holdCacheFiles(false);
        programs.waitForCacheFiles();
        QVERIFY(QFile::exists(program->cacheFilePath()));
    }
    // A file still held when the render context goes away is left to a later start.
    QString held;
    {
        CLProgramManager programs(m_env->cl.get());
        programs.holdCacheFiles(true);
        CLProgram *program = programs.loadProgram(QStringLiteral("tests/Gain"));
        QVERIFY(program->isValid());
        // Copied while the manager is alive, as the check has to come after its end.
        held = program->cacheFilePath();
    }
    QVERIFY(!QFile::exists(held));
    endWithBuilder();
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCLProgramManager)
#include "tst_clprogrammanager.moc"
