/*
 * Drives the host's render interface directly, without a plug-in, and checks the results by
 * reading OpenCL memory back. One render context, made in initTestCase on an offscreen GL surface,
 * serves all tests. Each test builds its own PluginHostRenderAPI on it, so the error list starts
 * empty and covers that test's calls only. Kernels come from the TestProbe program.
 */
#include "app/Settings.h"
#include "render/RenderContext.h"
#include "render/opencl/CLContext.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QVector>
#include <QtTest/QTest>

#include <memory>

// The host's render services as a plug-in uses them, on the real OpenCL device.
class TestPluginHostRenderAPI : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void executeKernelRoundsUpToWorkGroups();
    void intListIsPaddedOrCut_data();
    void intListIsPaddedOrCut();
    void imagesOfOneRowAreOneDimensional();
    void missingKernelsFailVisibly();
    void cleanupTestCase();

private:
    // Returns the first count ints of buffer, which must hold at least that many.
    QVector<int> readInts(cl_mem buffer, int count);

    QOffscreenSurface m_surface;
    QOpenGLContext m_gl;
    // Declared after the surface and GL context, so it is destroyed before them; the API objects
    // get only a raw pointer to it.
    std::unique_ptr<RenderContext> m_context;
};

void TestPluginHostRenderAPI::initTestCase()
{
    QDir root(QString::fromLocal8Bit(qgetenv("BRELVO_TEST_ROOT")));
    App::Settings::instance().setValue(QStringLiteral("render/programCacheDir"),
                                       root.absoluteFilePath(QStringLiteral("programs/")), App::Override);
    // The GL context must be current before RenderContext is built on it.
    m_surface.create();
    QVERIFY(m_gl.create());
    QVERIFY(m_gl.makeCurrent(&m_surface));
    m_context = std::make_unique<RenderContext>(&m_gl);
    QVERIFY(!m_context->clContext()->hasError());
}

void TestPluginHostRenderAPI::cleanupTestCase()
{
    m_context.reset();
}

QVector<int> TestPluginHostRenderAPI::readInts(cl_mem buffer, int count)
{
    QVector<int> values(count);
    // CL_TRUE makes the read blocking, so values is filled when the call returns.
    clEnqueueReadBuffer(m_context->clContext()->commandQueue(), buffer, CL_TRUE, 0, size_t(count) * sizeof(int),
                        values.data(), 0, nullptr, nullptr);
    return values;
}

void TestPluginHostRenderAPI::executeKernelRoundsUpToWorkGroups()
{
    PluginHostRenderAPI api(m_context.get());
    cl_kernel kernel = api.createKernel(QStringLiteral("TestProbe"), QStringLiteral("Range"));
    QVERIFY(kernel);
    cl_mem out = clCreateBuffer(m_context->clContext()->context(), CL_MEM_READ_WRITE, 4 * sizeof(int), nullptr, nullptr);
    QVERIFY(api.setKernelArg(kernel, 0, out));
    // A width of 0 must succeed without an error; the values checked below come from the next
    // call.
    QVERIFY(api.executeKernel(kernel, 0, 7));
    QVERIFY(api.executeKernel(kernel, 13, 7));
    // The first two values are 13 and 7 rounded up to the next multiple of 8: 16 and 8.
    QCOMPARE(readInts(out, 4), QVector<int>({16, 8, 8, 8}));
    api.releaseBuffer(out);
    QVERIFY(api.errors().isEmpty());
}

void TestPluginHostRenderAPI::intListIsPaddedOrCut_data()
{
    QTest::addColumn<int>("count");
    // One count on each side of the 64 entries the kernel receives: 3 has to be padded, 70 has to
    // be cut.
    QTest::newRow("3 values") << 3;
    QTest::newRow("70 values") << 70;
}

void TestPluginHostRenderAPI::intListIsPaddedOrCut()
{
    QFETCH(int, count);
    QList<int> values;
    // Starts as 64 zeros, the padding. With 3 values it becomes 100, 101, 102 and 61 zeros; with
    // 70 it ends at 163, and 164 to 169 are dropped.
    QVector<int> expected(64, 0);
    for (int i = 0; i < count; ++i) {
        values.append(100 + i);
        if (i < 64)
            expected[i] = 100 + i;
    }

    PluginHostRenderAPI api(m_context.get());
    cl_kernel kernel = api.createKernel(QStringLiteral("TestProbe"), QStringLiteral("Ints"));
    QVERIFY(kernel);
    // Filled with a pattern, so a value the kernel did not write shows.
    const QVector<int> pattern(64, -1);
    cl_mem out = api.createBuffer(pattern.constData(), 64 * sizeof(int));
    cl_mem written = clCreateBuffer(m_context->clContext()->context(), CL_MEM_READ_WRITE, 64 * sizeof(int), nullptr,
                                    nullptr);
    QVERIFY(api.setKernelArg(kernel, 0, values));
    QVERIFY(api.setKernelArg(kernel, 1, written));
    QVERIFY(api.executeKernel(kernel, 1, 1));
    QCOMPARE(readInts(written, 64), expected);
    // This buffer is not bound to the kernel, so the comparison shows that createBuffer uploaded
    // the 64 ints unchanged.
    QCOMPARE(readInts(out, 64), pattern);
    api.releaseBuffer(out);
    clReleaseMemObject(written);
    QVERIFY(api.errors().isEmpty());
}

void TestPluginHostRenderAPI::imagesOfOneRowAreOneDimensional()
{
    PluginHostRenderAPI api(m_context.get());
    // The height decides the type: 1 gives a one-dimensional image, 4 a two-dimensional one.
    cl_mem row = api.createImage2D(16, 1, CL_RGBA, CL_FLOAT, false);
    cl_mem plane = api.createImage2D(16, 4, CL_RGBA, CL_FLOAT, true);
    QVERIFY(row && plane);
    // Neither expected type is 0, so a query that fails and writes nothing also fails the
    // comparison.
    cl_mem_object_type rowType = 0;
    cl_mem_object_type planeType = 0;
    clGetMemObjectInfo(row, CL_MEM_TYPE, sizeof(rowType), &rowType, nullptr);
    clGetMemObjectInfo(plane, CL_MEM_TYPE, sizeof(planeType), &planeType, nullptr);
    QCOMPARE(rowType, cl_mem_object_type(CL_MEM_OBJECT_IMAGE1D));
    QCOMPARE(planeType, cl_mem_object_type(CL_MEM_OBJECT_IMAGE2D));
    api.releaseImage2D(row);
    api.releaseImage2D(plane);
    QVERIFY(api.errors().isEmpty());
}

void TestPluginHostRenderAPI::missingKernelsFailVisibly()
{
    PluginHostRenderAPI api(m_context.get());
    QVERIFY(!api.createKernel(QStringLiteral("TestProbe"), QStringLiteral("Missing")));
    // An unknown program ends like an unknown kernel in a known program: a null result and no
    // entry in errors.
    QVERIFY(!api.createKernel(QStringLiteral("NoSuchProgram"), QStringLiteral("Range")));
    // Looking a kernel up only logs; using the null kernel is what reports.
    QVERIFY(api.errors().isEmpty());
    QVERIFY(!api.setKernelArg(nullptr, 0, 5));
    QVERIFY(!api.executeKernel(nullptr, 8, 8));
    // The second executeKernel overload takes the number of dimensions and an array of sizes, and
    // must reject a null kernel too.
    const size_t global[2] = {8, 8};
    QVERIFY(!api.executeKernel(nullptr, 2, global, nullptr, nullptr));
    // One entry for each failed call, in call order, which the indexes below rely on.
    QCOMPARE(api.errors().size(), 3);
    QVERIFY2(api.errors().at(0).startsWith(QStringLiteral("Error setting kernel arg: CL_INVALID_KERNEL")),
             qPrintable(api.errors().at(0)));
    // The brackets are empty because a null kernel has no name to show; the array overload's
    // message has no brackets.
    QVERIFY2(api.errors().at(1).startsWith(QStringLiteral("Error executing kernel []: CL_INVALID_KERNEL")),
             qPrintable(api.errors().at(1)));
    QCOMPARE(api.errors().at(2), QStringLiteral("Error executing kernel: CL_INVALID_KERNEL"));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestPluginHostRenderAPI)
#include "tst_pluginhostrenderapi.moc"
