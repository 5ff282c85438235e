/*
 * Checks the OpenCL cache that keeps images, buffers and colour tables under a QUuid. A test
 * usually writes a picture file, turns it into an asset, passes it to the cache and then reads the
 * device memory back, compares byte totals or counts load notifications. The OpenCL environment
 * and the asset manager live for the whole run, while init() gives each test an empty cache, so
 * totals can be compared as exact numbers. Several tests end by draining the OpenCL context's
 * messages, which shows that no call reported a failure on the way.
 */
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/ColorManagement.h"
#include "render/CLMemoryManager.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLLUT.h"
#include "render/opencl/CLProgram.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

#include <tiffio.h>

namespace {

// Copies a cache buffer back to the host with a blocking read, starting at the buffer's own
// offset. A buffer without device memory comes back as zeros of the same length.
QByteArray clMemoryTestReadBuffer(CLTestEnvironment &env, CLBuffer *buffer)
{
    QByteArray bytes(int(buffer->size()), '\0');
    if (buffer->buffer())
        clEnqueueReadBuffer(env.cl->commandQueue(), buffer->buffer(), CL_TRUE, buffer->offset(), buffer->size(),
                            bytes.data(), 0, nullptr, nullptr);
    return bytes;
}

// An 8-bit RGB TIFF of one grey with the embedded profile, written by libtiff.
bool clMemoryTestWriteTaggedTiff(const QString &path, const QByteArray &icc)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    // Four pixels of three bytes make a scanline of 12 bytes, the size of the row array below; the
    // tags and that array must change together.
    const uint32_t side = 4;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // All four rows go into a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
    // The count and the pointer travel through variadic arguments, where nothing converts types,
    // so the length has to be cast to the 32-bit type libtiff reads.
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    unsigned char row[side * 3];
    std::fill(row, row + sizeof(row), 128);
    for (uint32_t y = 0; y < side; ++y)
        TIFFWriteScanline(tiff, row, y, 0);
    // Closing writes the image directory; before that the file cannot be opened as a TIFF.
    TIFFClose(tiff);
    return true;
}

// Gives an empty array when the profile is not installed. makeTaggedAsset() then returns null and
// the calling test fails at its own check.
QByteArray clMemoryTestAdobeProfile()
{
    QFile profile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
    return profile.open(QIODevice::ReadOnly) ? profile.readAll() : QByteArray();
}

} // namespace

class TestCLMemoryManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void imagesByIdAndSize();
    void buffersByIdAndSize();
    void uploadDecodesOnce();
    void unreadableFileGivesPlaceholder();
    void imageBeyondDeviceLimits();
    void inputTablesFollowTheColourKey();
    void releaseAndTotalSize();

private:
    std::shared_ptr<Project::AssetItemImage> makeAsset(const QString &name, const QImage &image);
    std::shared_ptr<Project::AssetItemImage> makeTaggedAsset(const QString &name);

    // The cache is built from raw pointers into this environment, so the environment has to
    // outlive it.
    std::unique_ptr<CLTestEnvironment> m_env;
    std::unique_ptr<CLMemoryManager> m_cache;
    // A bare QObject is enough as the project object that the asset manager is given.
    QObject m_project;
    std::shared_ptr<Project::AssetManager> m_assets;
};

// A failed check here makes Qt Test skip the test functions, so they can use the environment
// without testing it again.
void TestCLMemoryManager::initTestCase()
{
    m_env = std::make_unique<CLTestEnvironment>();
    QVERIFY2(m_env->isReady(), qPrintable(m_env->cl->errorText()));
    m_assets = std::make_shared<Project::AssetManager>(&m_project);
}

// Tears down in dependency order: the cache goes before the environment whose context and program
// manager it points to.
void TestCLMemoryManager::cleanupTestCase()
{
    m_cache.reset();
    m_assets.reset();
    m_env.reset();
}

// Runs before each test function. The messages are drained after the old cache has been replaced,
// so whatever its destruction reported is not blamed on the next test.
void TestCLMemoryManager::init()
{
    m_cache = std::make_unique<CLMemoryManager>(m_env->cl.get(), m_env->programs.get());
    m_env->cl->takeMessages();
}

// The suffix of the name picks the file format; PNG is lossless, which lets a test compare pixels
// exactly. Returns null when saving fails or the asset is not an image asset.
std::shared_ptr<Project::AssetItemImage> TestCLMemoryManager::makeAsset(const QString &name, const QImage &image)
{
    const QString path = TestSupport::testRoot() + QStringLiteral("/scratch/") + name;
    if (!image.save(path))
        return nullptr;
    return std::dynamic_pointer_cast<Project::AssetItemImage>(m_assets->assetForFile(path));
}

// The tagged counterpart of makeAsset(): null when the profile is missing or the TIFF cannot be
// written, so callers check the pointer first.
std::shared_ptr<Project::AssetItemImage> TestCLMemoryManager::makeTaggedAsset(const QString &name)
{
    const QByteArray icc = clMemoryTestAdobeProfile();
    const QString path = TestSupport::testRoot() + QStringLiteral("/scratch/") + name;
    if (icc.isEmpty() || !clMemoryTestWriteTaggedTiff(path, icc))
        return nullptr;
    return std::dynamic_pointer_cast<Project::AssetItemImage>(m_assets->assetForFile(path));
}

void TestCLMemoryManager::imagesByIdAndSize()
{
    const QUuid id = QUuid::createUuid();
    CLImage *image = m_cache->image(id, QSize(8, 4));
    QCOMPARE(m_cache->image(id, QSize(8, 4)), image);
    QCOMPARE(image->channelType(), int(CLChannelType_Half));
    QCOMPARE(image->channelOrder(), int(CLChannelOrder_RGBA));
    // Filling makes the image take device memory, which is what totalSize() counts.
    image->fill(Qt::white);
    QVERIFY(m_cache->totalSize() > 0);

    // Both shapes hold 32 pixels, yet the old content is dropped: the width and height decide, not
    // the area. The total of 0 below shows that the first image's memory is gone as well.
    CLImage *resized = m_cache->image(id, QSize(4, 8));
    QCOMPARE(resized->size(), QSize(4, 8));
    QVERIFY(!resized->isAllocated());
    QCOMPARE(m_cache->totalSize(), 0);
}

void TestCLMemoryManager::buffersByIdAndSize()
{
    const QUuid scratch = QUuid::createUuid();
    CLBuffer *buffer = m_cache->buffer(scratch, 64);
    QCOMPARE(m_cache->buffer(scratch, 64), buffer);
    // A scratch buffer follows the requested size, unlike the data buffer below, which keeps its
    // first content and length.
    QCOMPARE(m_cache->buffer(scratch, 128)->size(), size_t(128));

    // Data buffers are filled once per id: new data needs a new id.
    const QUuid data = QUuid::createUuid();
    const QByteArray first(32, 'a');
    const QByteArray second(48, 'b');
    CLBuffer *uploaded = m_cache->dataBuffer(data, first.constData(), size_t(first.size()));
    // The second call passes 48 bytes of other data, but the buffer still holds the first 32.
    QCOMPARE(m_cache->dataBuffer(data, second.constData(), size_t(second.size())), uploaded);
    QCOMPARE(clMemoryTestReadBuffer(*m_env, uploaded), first);
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLMemoryManager::uploadDecodesOnce()
{
    // Odd, unequal sides and a different value in each column and row make swapped axes, flipped
    // rows or a wrong pitch visible. The varying alpha checks the fourth channel too.
    QImage picture(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            picture.setPixel(x, y, qRgba(x * 30, y * 50, 200, 255 - x));
    }
    auto asset = makeAsset(QStringLiteral("small.png"), picture);
    QVERIFY(asset);
    // The spies are made after the asset, so they count just the notifications that come from the
    // uploads.
    QSignalSpy already(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadAlreadyDone);
    QSignalSpy started(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadStarted);

    const QUuid id = QUuid::createUuid();
    CLBuffer *buffer = m_cache->upload(id, asset.get());
    const Project::AssetPixelLayout layout = m_cache->uploadedLayout(id);
    QCOMPARE(layout.width, 7);
    QCOMPARE(layout.height, 5);
    QVERIFY(layout.supported);
    QCOMPARE(buffer->size(), size_t(layout.pitch) * 5);
    QCOMPARE(started.count(), 1);
    QCOMPARE(already.count(), 0);

    // The device holds the decoded rows: each pixel of the file is found in its row.
    const QByteArray device = clMemoryTestReadBuffer(*m_env, buffer);
    const int bytesPerPixel = layout.bitsPerPixel / 8;
    QCOMPARE(bytesPerPixel, 4);
    for (int y = 0; y < 5; ++y) {
        // Rows may be stored bottom-up: file row 0 is then stored row 4, and file row 4 is stored
        // row 0.
        const int row = layout.topDown ? y : 4 - y;
        for (int x = 0; x < 7; ++x) {
            // Rows are stepped by the pitch in bytes, which may be larger than 7 pixels of 4
            // bytes.
            const auto *p = reinterpret_cast<const uchar *>(device.constData()) + row * layout.pitch + x * 4;
            const QRgb expected = picture.pixel(x, y);
            // FreeImage keeps 32-bit pixels as blue, green, red, alpha on this machine.
            QCOMPARE(qRgba(p[2], p[1], p[0], p[3]), expected);
        }
    }

    // The second upload under the same id decodes nothing: the started count stays at 1, and the
    // notification that the load was already done carries the asset's id, not the cache id.
    QCOMPARE(m_cache->upload(id, asset.get()), buffer);
    QCOMPARE(started.count(), 1);
    QCOMPARE(already.count(), 1);
    QCOMPARE(already.first().first().value<QUuid>(), asset->id());
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLMemoryManager::unreadableFileGivesPlaceholder()
{
    QImage picture(6, 6, QImage::Format_RGB32);
    picture.fill(Qt::green);
    auto asset = makeAsset(QStringLiteral("damaged.png"), picture);
    QVERIFY(asset);
    // The asset is created while the file is still good, then the file is overwritten. The PNG
    // signature is kept and the rest is garbage, so the failure comes from decoding, not from a
    // missing file.
    QFile file(asset->fileName());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(64, '\x13'));
    file.close();

    const QUuid id = QUuid::createUuid();
    CLBuffer *buffer = m_cache->upload(id, asset.get());
    QVERIFY(buffer);
    const Project::AssetPixelLayout layout = m_cache->uploadedLayout(id);
    // The caller still gets a buffer as large as the layout says, and learns from the supported
    // flag that it does not hold the picture.
    QVERIFY(!layout.supported);
    QCOMPARE(buffer->size(), layout.byteCount());
}

// A picture wider than the device's largest image is uploaded all the same: its rows go into a
// buffer, which only the allocation limit binds, and the layer renderer keeps what the device
// holds of it.
void TestCLMemoryManager::imageBeyondDeviceLimits()
{
    const QSize limit = m_env->cl->maxImage2DSize();
    // On a device limited to 16384 pixels this gives a width of 20000. Two rows keep the
    // allocation small although the width is beyond any image the device can make.
    QImage wide(limit.width() + 3616, 2, QImage::Format_RGB32);
    wide.fill(Qt::red);
    auto asset = makeAsset(QStringLiteral("wide.png"), wide);
    QVERIFY(asset);
    QSignalSpy already(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadAlreadyDone);

    const QUuid id = QUuid::createUuid();
    CLBuffer *buffer = m_cache->upload(id, asset.get());
    QVERIFY(buffer);
    const Project::AssetPixelLayout layout = m_cache->uploadedLayout(id);
    QCOMPARE(layout.width, limit.width() + 3616);
    QVERIFY(buffer->buffer());
    QCOMPARE(buffer->size(), layout.byteCount());
    QCOMPARE(already.count(), 0);
    QCOMPARE(m_cache->takeWarnings(), QStringList());

    // Nothing is decoded again for that id.
    QCOMPARE(m_cache->upload(id, asset.get()), buffer);
    QCOMPARE(already.count(), 1);
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLMemoryManager::inputTablesFollowTheColourKey()
{
    QImage plain(4, 4, QImage::Format_RGB32);
    plain.fill(Qt::gray);
    auto untagged = makeAsset(QStringLiteral("untagged.png"), plain);
    const QUuid untaggedId = QUuid::createUuid();
    // Without an embedded profile there is no table, and asking again gives null again.
    QVERIFY(!m_cache->inputLut(untaggedId, untagged.get(), ColorManagement::SRGB, ColorManagement::PERCEPTUAL));
    QVERIFY(!m_cache->inputLut(untaggedId, untagged.get(), ColorManagement::SRGB, ColorManagement::PERCEPTUAL));

    // Debian's colord-data package provides the profile.
    auto asset = makeTaggedAsset(QStringLiteral("adobe.tif"));
    QVERIFY(asset && asset->iccProfile());

    const QUuid id = QUuid::createUuid();
    CLLUT *srgb = m_cache->inputLut(id, asset.get(), ColorManagement::SRGB, ColorManagement::PERCEPTUAL);
    QVERIFY(srgb);
    QCOMPARE(srgb->gridSize(), 64);
    QCOMPARE(m_cache->inputLut(id, asset.get(), ColorManagement::SRGB, ColorManagement::PERCEPTUAL), srgb);
    // 64 grid points per axis at 8 bytes each come to 2,097,152 bytes. The total is exactly one
    // table, so the untagged requests above stored nothing.
    QCOMPARE(m_cache->totalSize(), qint64(64 * 64 * 64 * 8));

    // Pure red of Adobe RGB lies outside sRGB but inside ProPhoto: the two tables differ there.
    const auto redEntry = [&](CLLUT *lut) {
        // Grid indices run from 0 to 63, so this is the corner of full red with no green or blue.
        const cl_int4 point{{63, 0, 0, 0}};
        cl_int status = CL_SUCCESS;
        cl_mem points = clCreateBuffer(m_env->cl->context(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, sizeof(point),
                                       const_cast<cl_int4 *>(&point), &status);
        cl_mem out = clCreateBuffer(m_env->cl->context(), CL_MEM_WRITE_ONLY, sizeof(cl_float4), nullptr, &status);
        CLKernel *read = m_env->programs->loadProgram(QStringLiteral("tests/Arithmetic"))->createKernel(QStringLiteral("ReadLut"));
        read->setArg(0, lut->image());
        read->setArg(1, points);
        read->setArg(2, out);
        read->setArg(3, 1);
        read->run(QSize(1, 1));
        cl_float4 value{};
        // The blocking read has the value on the host before the two memory objects are released.
        clEnqueueReadBuffer(m_env->cl->commandQueue(), out, CL_TRUE, 0, sizeof(value), &value, 0, nullptr, nullptr);
        clReleaseMemObject(points);
        clReleaseMemObject(out);
        return value;
    };
    // This table must be read now: the ProPhoto request below uses the same id and replaces it, as
    // the unchanged total at the end of the test shows.
    const cl_float4 inSrgb = redEntry(srgb);
    CLLUT *prophoto = m_cache->inputLut(id, asset.get(), ColorManagement::PROPHOTO, ColorManagement::PERCEPTUAL);
    QVERIFY(prophoto);
    const cl_float4 inProphoto = redEntry(prophoto);
    QVERIFY2(std::abs(inSrgb.s[1] - inProphoto.s[1]) > 0.01f || std::abs(inSrgb.s[0] - inProphoto.s[0]) > 0.01f,
             "the working profile did not change the table");
    QCOMPARE(m_cache->totalSize(), qint64(64 * 64 * 64 * 8));
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLMemoryManager::releaseAndTotalSize()
{
    const QUuid id = QUuid::createUuid();
    CLImage *image = m_cache->image(id, QSize(100, 100));
    image->fill(Qt::black);
    // Asking for level 1 builds the half-size image, 50 x 50, which is counted too: 80,000 +
    // 20,000 bytes.
    QVERIFY(image->image(1));
    QCOMPARE(m_cache->totalSize(), qint64(100 * 100 * 8 + 50 * 50 * 8));

    const QByteArray data(40, 'x');
    // Image, data buffer and table share one id without displacing each other.
    m_cache->dataBuffer(id, data.constData(), size_t(data.size()));
    auto asset = makeTaggedAsset(QStringLiteral("release.tif"));
    QVERIFY(asset);
    QVERIFY(m_cache->inputLut(id, asset.get(), ColorManagement::SRGB, ColorManagement::PERCEPTUAL));
    const QUuid other = QUuid::createUuid();
    m_cache->image(other, QSize(10, 10))->fill(Qt::black);
    // The sum is 100,000 for the image and its level, 40 for the buffer, 2,097,152 for the table
    // and 800 for the other image: 2,197,992 bytes.
    QCOMPARE(m_cache->totalSize(), qint64(100 * 100 * 8 + 50 * 50 * 8 + 40 + 64 * 64 * 64 * 8 + 10 * 10 * 8));
    // An id's size counts its image, buffer and table alike.
    QCOMPARE(m_cache->sizeOf(id), qint64(100 * 100 * 8 + 50 * 50 * 8 + 40 + 64 * 64 * 64 * 8));

    // The list also holds an id the cache has never seen, which is passed over; the other id's 800
    // bytes stay.
    m_cache->release(QList<QUuid>{id, QUuid::createUuid()});
    QCOMPARE(m_cache->totalSize(), qint64(10 * 10 * 8));
    QCOMPARE(m_cache->sizeOf(id), 0);
    // Released ids start afresh.
    QVERIFY(!m_cache->image(id, QSize(100, 100))->isAllocated());

    m_cache->releaseAll();
    QCOMPARE(m_cache->totalSize(), 0);
    QVERIFY(!m_cache->image(other, QSize(10, 10))->isAllocated());
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCLMemoryManager)
#include "tst_clmemorymanager.moc"
