/*
 * Checks that an open buffer view shows an image's half-float pixels as tightly packed rows, and
 * that closing it gives the image back. The one test writes pixels through the queue, opens the
 * view, reads its buffer through readView and compares, while mapCount asks OpenCL itself whether
 * the image is mapped. The environment made in initTestCase supplies the context, the queue and
 * the programs.
 */
#include "tests/render/opencl/CLTestEnvironment.h"

#include "render/opencl/CLImage.h"
#include "render/opencl/CLImageBufferView.h"

#include <QGuiApplication>
#include <QtTest/QtTest>

#include <vector>

class TestCLImageBufferView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void viewHoldsTheImagesRowsUntilClosed();

private:
    std::vector<quint16> readView(const CLImageBufferView &view, size_t count);
    static cl_uint mapCount(cl_mem image);

    std::unique_ptr<CLTestEnvironment> m_environment;
};

void TestCLImageBufferView::initTestCase()
{
    m_environment = std::make_unique<CLTestEnvironment>();
    QVERIFY2(m_environment->isReady(), "an OpenCL device");
}

void TestCLImageBufferView::cleanupTestCase()
{
    m_environment.reset();
}

std::vector<quint16> TestCLImageBufferView::readView(const CLImageBufferView &view, size_t count)
{
    std::vector<quint16> values(count);
    const cl_int status = clEnqueueReadBuffer(m_environment->cl->commandQueue(), view.buffer(), CL_TRUE, 0,
                                              count * sizeof(quint16), values.data(), 0, nullptr, nullptr);
    // A failed read gives an empty vector, which cannot equal the 260 values expected, so the
    // caller's comparison fails.
    return status == CL_SUCCESS ? values : std::vector<quint16>();
}

// The view reads the image's own pixels, row after row; once closed the image is written again,
// and a view opened afterwards reads the new pixels.
void TestCLImageBufferView::viewHoldsTheImagesRowsUntilClosed()
{
    CLContext *cl = m_environment->cl.get();
    QVERIFY2(cl->sharesHostMemory(), "the device of this machine works in host memory");
    const QSize size(13, 5);
    CLImage image(cl, m_environment->programs.get(), size, CLChannelOrder_RGBA, CLChannelType_Half,
                  CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    // Counts channels, not pixels: 13 * 5 * 4 = 260 half floats, in rows of 13 * 8 = 104 bytes.
    const size_t count = size_t(size.width()) * size_t(size.height()) * 4;
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(size.width()), size_t(size.height()), 1};

    for (quint16 round = 0; round < 2; ++round) {
        std::vector<quint16> pixels(count);
        // The modulus keeps the bit patterns below 0x7c00, the half-float infinity, so the values
        // are finite. Value 1 is 7919 in the first round and 7950 in the second, so stale pixels
        // would not match.
        for (size_t i = 0; i < count; ++i)
            pixels[i] = quint16((i * 7919u + round * 31u) % 0x7c00u);
        QCOMPARE(clEnqueueWriteImage(cl->commandQueue(), image.image(), CL_TRUE, origin, region, 0, 0, pixels.data(),
                                     0, nullptr, nullptr),
                 CL_SUCCESS);

        CLImageBufferView view(cl);
        QVERIFY(view.open(image.image(), region[0], region[1], 8));
        QVERIFY(view.isOpen());
        QCOMPARE(mapCount(image.image()), cl_uint(1));
        QVERIFY(readView(view, count) == pixels);
        view.close();
        QVERIFY(!view.isOpen());
        // Waits out the queue, so that work still pending from close() is done before the next
        // write or the count below.
        QCOMPARE(clFinish(cl->commandQueue()), CL_SUCCESS);
    }
    QVERIFY2(cl->takeMessages().isEmpty(), "no OpenCL failure");

    QCOMPARE(mapCount(image.image()), cl_uint(0));

    // Rows the view cannot lie over as they are (a pixel size the image does not have) are
    // refused, leaving nothing mapped.
    CLImageBufferView view(cl);
    QVERIFY(!view.open(image.image(), region[0], region[1], 16));
    QVERIFY(!view.isOpen());
    QCOMPARE(clFinish(cl->commandQueue()), CL_SUCCESS);
    QCOMPARE(mapCount(image.image()), cl_uint(0));
}

cl_uint TestCLImageBufferView::mapCount(cl_mem image)
{
    cl_uint count = 0;
    // A failed query gives the largest cl_uint, which matches neither the 0 nor the 1 expected.
    return clGetMemObjectInfo(image, CL_MEM_MAP_COUNT, sizeof(count), &count, nullptr) == CL_SUCCESS ? count : ~0u;
}

QTEST_MAIN(TestCLImageBufferView)
#include "tst_climagebufferview.moc"
