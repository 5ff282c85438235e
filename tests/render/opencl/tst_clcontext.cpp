/*
 * Checks CLContext and CLGLSharing in two ways. The rules for error names, device choice, platform
 * choice and sharing are fed invented values from the _data tables, so their results do not depend
 * on the hardware present. The other tests use the real contexts in m_env, which initTestCase
 * creates and cleanupTestCase destroys. The helpers in the unnamed namespace build device facts to
 * spoil one at a time, and predict what a texture format leaves of a float.
 */
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "render/opencl/CLContext.h"
#include "render/opencl/CLGLSharing.h"

#include <QGuiApplication>
#include <QOpenGLFunctions>
#include <QtTest/QtTest>

#include <cmath>

// QTest::addColumn and QFETCH carry values as metatypes, so the survey has to be declared as one
// before the tables use it.
Q_DECLARE_METATYPE(CLDeviceSurvey)

namespace {

// Facts that pass every check of the device choice, as the "suitable gpu" row proves. A row then
// changes just the field it is about, so a rejection can only come from that field.
CLDeviceFacts suitableDevice(const QString &name, cl_device_type type = CL_DEVICE_TYPE_GPU)
{
    CLDeviceFacts facts;
    facts.name = name;
    facts.type = type;
    facts.available = true;
    facts.compilerAvailable = true;
    facts.imageSupport = true;
    facts.version = QStringLiteral("OpenCL 1.2 CUDA");
    facts.glSharing = true;
    // The ull suffix keeps the shift in 64 bits: 4 GiB is 4294967296, which does not fit in 32.
    facts.globalMemory = 4ull << 30;
    return facts;
}

// Marks a platform as found even when the list is empty. That separates "no device" from a default
// CLDeviceSurvey, for which another failure text is expected.
CLDeviceSurvey surveyOf(const QList<CLDeviceFacts> &devices)
{
    CLDeviceSurvey survey;
    survey.platformsFound = true;
    survey.devices = devices;
    return survey;
}

// Each OpenGL texture format the sharing layer copies, with the precision its channels keep.
float quantised(GLenum internalFormat, float value)
{
    // The result is what a read of the texture should give back. For 0.55 in RGBA8, 0.55 * 255 =
    // 140.25 rounds to 140, and 140 / 255 is about 0.549. RGBA16F goes through the half
    // conversions, and a format without a case, such as RGBA32F, keeps the float as it is.
    switch (internalFormat) {
    case GL_RGBA16F:
        return CLTestHalf::toFloat(CLTestHalf::fromFloat(value));
    case GL_RGBA8:
        return std::round(qBound(0.0f, value, 1.0f) * 255.0f) / 255.0f;
    default:
        return value;
    }
}

// A ramp wrapped into 0 to 1, four values to a pixel. Steps of 0.0137 return to the same fraction
// only after 10000 values, and a 37 x 21 image has 3108, so a swapped channel or shifted row shows
// up as a difference.
QVector<float> testPixels(QSize size, float seed)
{
    QVector<float> pixels(size.width() * size.height() * 4);
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = std::fmod(seed + float(i) * 0.0137f, 1.0f);
    return pixels;
}

} // namespace

// Qt Test runs the private slots in the order declared and finds a table by the test's name plus
// _data, so the two names have to change together.
class TestCLContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void errorNames_data();
    void errorNames();
    void deviceChoice_data();
    void deviceChoice();
    void platformChoice_data();
    void platformChoice();
    void sharingAnswer_data();
    void sharingAnswer();
    void thisMachinePasses();
    void contextOnThisMachine();
    void sharedTextureRoundTrip_data();
    void sharedTextureRoundTrip();
    void releaseWithoutObject();

private:
    // Held by pointer so that the contexts live from initTestCase to cleanupTestCase and not as
    // long as the test object.
    std::unique_ptr<CLTestEnvironment> m_env;
};

void TestCLContext::initTestCase()
{
    m_env = std::make_unique<CLTestEnvironment>();
    // OpenGL is checked first because the OpenCL context is built on it, so a missing display is
    // reported as such. When either check fails Qt Test skips the test functions, which is why
    // they use m_env without testing it.
    QVERIFY2(m_env->gl.isValid(), "no OpenGL context: is DISPLAY set to an Xvfb?");
    QVERIFY2(!m_env->cl->hasError(), qPrintable(m_env->cl->errorText()));
}

void TestCLContext::cleanupTestCase()
{
    m_env.reset();
}

void TestCLContext::errorNames_data()
{
    // The rows stand on both sides of each edge of the code ranges: -1 to -19 and -30 to -68 have
    // names, while -20, -29 and -69 do not. -1000 lies far outside both ranges and still has a
    // name.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("success") << 0 << "CL_SUCCESS - Success";
    QTest::newRow("first") << -1 << "CL_DEVICE_NOT_FOUND";
    QTest::newRow("resources") << -5 << "CL_OUT_OF_RESOURCES";
    QTest::newRow("build") << -11 << "CL_BUILD_PROGRAM_FAILURE";
    QTest::newRow("last runtime") << -19 << "CL_KERNEL_ARG_INFO_NOT_AVAILABLE";
    QTest::newRow("gap low") << -20 << "Unknown OpenCL error: -20";
    QTest::newRow("gap high") << -29 << "Unknown OpenCL error: -29";
    QTest::newRow("value") << -30 << "CL_INVALID_VALUE";
    QTest::newRow("context") << -34 << "CL_INVALID_CONTEXT";
    QTest::newRow("operation") << -59 << "CL_INVALID_OPERATION";
    QTest::newRow("work size") << -63 << "CL_INVALID_GLOBAL_WORK_SIZE";
    QTest::newRow("last api") << -68 << "CL_INVALID_DEVICE_PARTITION_COUNT";
    QTest::newRow("beyond") << -69 << "Unknown OpenCL error: -69";
    QTest::newRow("sharegroup") << -1000 << "CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR";
    QTest::newRow("unknown") << -9999 << "Unknown OpenCL error: -9999";
    QTest::newRow("positive") << 3 << "Unknown OpenCL error: 3";
}

void TestCLContext::errorNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(CLContext::errorString(code), name);
}

void TestCLContext::deviceChoice_data()
{
    // "chosen" is an index into the survey's device list, or -1 for none, and "fallback" is true
    // when a CPU was taken for want of a GPU. "rejections" holds one text for each device turned
    // down, also when another device is chosen in the end.
    QTest::addColumn<CLDeviceSurvey>("survey");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("rejections");

    // The rows compare with the text CLContext itself returns, so only its beginning is fixed
    // here.
    const QString below = CLContext::minimumSpecificationText();
    QVERIFY(below.startsWith(QLatin1String("Sorry, your computer is below the minimum specifications to run this "
                                           "program. Please check the requirements at ")));

    QTest::newRow("no platform") << CLDeviceSurvey() << -1 << false << "No OpenCL platforms found." << QStringList();
    QTest::newRow("no device") << surveyOf({}) << -1 << false << below << QStringList();
    QTest::newRow("suitable gpu") << surveyOf({suitableDevice("G")}) << 0 << false << QString() << QStringList();

    CLDeviceFacts unavailable = suitableDevice("G");
    unavailable.available = false;
    unavailable.compilerAvailable = false; // the first failing test alone is reported
    QTest::newRow("unavailable") << surveyOf({unavailable}) << -1 << false << below
                                 << QStringList{"G is unavailable"};
    CLDeviceFacts noCompiler = suitableDevice("G");
    noCompiler.compilerAvailable = false;
    QTest::newRow("no compiler") << surveyOf({noCompiler}) << -1 << false << below
                                 << QStringList{"No compiler available for device G"};
    // Used again in the "second gpu" row below, so a change here changes that row too. The same
    // goes for the device with version 1.1, which returns in "cpu fallback".
    CLDeviceFacts noImages = suitableDevice("G");
    noImages.imageSupport = false;
    QTest::newRow("no images") << surveyOf({noImages}) << -1 << false << below
                               << QStringList{"G does not have image support"};
    CLDeviceFacts old = suitableDevice("G");
    old.version = QStringLiteral("OpenCL 1.1 Vendor");
    QTest::newRow("version 1.1") << surveyOf({old}) << -1 << false << below
                                 << QStringList{"G has unsupported OpenCL version: 1.1"};
    CLDeviceFacts newer = suitableDevice("G");
    // The trailing space with nothing behind it checks that the version is read without any vendor
    // text.
    newer.version = QStringLiteral("OpenCL 2.0 ");
    QTest::newRow("version 2.0") << surveyOf({newer}) << 0 << false << QString() << QStringList();
    CLDeviceFacts noSharing = suitableDevice("G");
    noSharing.glSharing = false;
    QTest::newRow("no sharing") << surveyOf({noSharing}) << -1 << false << below
                                << QStringList{"G does not support OpenGL sharing"};
    CLDeviceFacts small = suitableDevice("G");
    // One byte less than 2^30. Together with the next device, which has exactly 2^30 bytes and
    // passes, it fixes the limit as inclusive.
    small.globalMemory = 1073741823ull;
    QTest::newRow("memory below 1 GiB") << surveyOf({small}) << -1 << false << below
                                        << QStringList{"G has insufficient memory: 1073741823 bytes"};
    CLDeviceFacts exact = suitableDevice("G");
    exact.globalMemory = 1073741824ull;
    QTest::newRow("memory exactly 1 GiB") << surveyOf({exact}) << 0 << false << QString() << QStringList();

    // Every GPU is visited; the first suitable one is chosen.
    QTest::newRow("second gpu") << surveyOf({noImages, suitableDevice("H"), suitableDevice("I")}) << 1 << false
                                << QString() << QStringList{"G does not have image support"};
    // A CPU counts only when no GPU qualifies.
    QTest::newRow("gpu before cpu") << surveyOf({suitableDevice("C", CL_DEVICE_TYPE_CPU), suitableDevice("G")}) << 1
                                    << false << QString() << QStringList();
    // The GPU at index 0 fails on its version, so the CPU at index 1 is taken, and the GPU's
    // rejection is still reported.
    QTest::newRow("cpu fallback") << surveyOf({old, suitableDevice("C", CL_DEVICE_TYPE_CPU)}) << 1 << true
                                  << QString() << QStringList{"G has unsupported OpenCL version: 1.1"};
    // A CPU has to pass the same checks. This one fails two, and the single text expected shows
    // that image support is checked before sharing.
    CLDeviceFacts weakCpu = suitableDevice("C", CL_DEVICE_TYPE_CPU);
    weakCpu.imageSupport = false;
    weakCpu.glSharing = false;
    QTest::newRow("nothing suitable") << surveyOf({weakCpu}) << -1 << false << below
                                      << QStringList{"C does not have image support"};
}

void TestCLContext::deviceChoice()
{
    QFETCH(CLDeviceSurvey, survey);
    QFETCH(int, chosen);
    QFETCH(bool, fallback);
    QFETCH(QString, failure);
    QFETCH(QStringList, rejections);

    const CLDeviceChoice choice = CLContext::chooseDevice(survey);
    QCOMPARE(choice.device, chosen);
    QCOMPARE(choice.fallback, fallback);
    QCOMPARE(choice.failureText, failure);
    // Lists are compared whole, so an extra, missing or reordered rejection fails as well.
    QCOMPARE(choice.rejections, rejections);
}

void TestCLContext::platformChoice_data()
{
    QTest::addColumn<QString>("glVendor");
    QTest::addColumn<QStringList>("platformVendors");
    QTest::addColumn<int>("chosen");
    // Intel is index 0, AMD 1 and NVIDIA 2 in the rows that use this list.
    const QStringList three{"Intel(R) Corporation", "Advanced Micro Devices, Inc.", "NVIDIA Corporation"};
    QTest::newRow("nvidia") << "NVIDIA Corporation" << three << 2;
    QTest::newRow("intel, any case") << "INTEL open source" << three << 0;
    // The platform's vendor does not contain "AMD", so the short and the long name have to count
    // as the same vendor.
    QTest::newRow("amd by name") << "AMD" << three << 1;
    // Both "ATI Stream" and "amd" would suit this vendor; the earlier one, at index 1, wins.
    QTest::newRow("ATI in capitals") << "ATI Technologies Inc." << QStringList{"NVIDIA", "ATI Stream", "amd"} << 1;
    QTest::newRow("Ati in mixed case sets no flag") << "Ati Technologies" << three << -1;
    QTest::newRow("AMD platform written amd") << "Advanced Micro Devices" << QStringList{"Intel", "amd"} << 1;
    // The OpenGL vendor names two makers. The order of the platforms decides, not the order in the
    // name: Intel comes at 1, before NVIDIA at 2.
    QTest::newRow("nvidia and intel") << "NVIDIA on Intel" << QStringList{"Mesa", "Intel", "NVIDIA"} << 1;
    QTest::newRow("unknown vendor") << "Mesa" << three << -1;
    // A known vendor without a matching platform gives -1 and not the first platform in the list.
    QTest::newRow("no platform passes") << "NVIDIA Corporation" << QStringList{"Portable Computing Language"} << -1;
}

void TestCLContext::platformChoice()
{
    QFETCH(QString, glVendor);
    QFETCH(QStringList, platformVendors);
    QFETCH(int, chosen);
    QCOMPARE(CLContext::choosePlatform(glVendor, platformVendors), chosen);
}

void TestCLContext::sharingAnswer_data()
{
    // Either the extension or image support is enough. The first row puts the extension behind
    // another one, so it has to be found inside the list.
    QTest::addColumn<QString>("extensions");
    QTest::addColumn<bool>("imageSupport");
    QTest::addColumn<bool>("shares");
    QTest::newRow("extension") << "cl_khr_fp64 cl_khr_gl_sharing" << false << true;
    QTest::newRow("copy through images") << "cl_khr_fp64" << true << true;
    QTest::newRow("neither") << "cl_khr_fp64" << false << false;
}

void TestCLContext::sharingAnswer()
{
    QFETCH(QString, extensions);
    QFETCH(bool, imageSupport);
    QFETCH(bool, shares);
    QCOMPARE(CLGLSharing::deviceCanShare(extensions, imageSupport), shares);
}

void TestCLContext::thisMachinePasses()
{
    // An empty text means the machine passes. Comparing the text itself makes a failure print the
    // reason.
    QCOMPARE(CLContext::checkMinimumSpecification(), QString());
}

void TestCLContext::contextOnThisMachine()
{
    CLContext &cl = *m_env->cl;
    QVERIFY(cl.context());
    QVERIFY(cl.device());
    QVERIFY(cl.commandQueue());
    QCOMPARE(cl.glContext(), &m_env->gl);
    // The same 1 GiB limit that the device choice table tests.
    QVERIFY(cl.globalMemorySize() >= 1073741824ull);
    QVERIFY(cl.maxAllocationSize() > 0);
    QVERIFY(cl.maxImage2DSize().width() >= 4096 && cl.maxImage2DSize().height() >= 4096);

    const cl_image_format halfRgba{CL_RGBA, CL_HALF_FLOAT};
    QVERIFY(cl.isImageFormatSupported(CL_MEM_READ_WRITE, halfRgba));
    QVERIFY(cl.isImageFormatSupported(CL_MEM_READ_ONLY | CL_MEM_HOST_WRITE_ONLY, halfRgba));
    // OpenCL does not allow these two access flags together, so the query has to answer no
    // although the format is supported. The next line does the same with a channel type OpenCL
    // does not define.
    QVERIFY(!cl.isImageFormatSupported(CL_MEM_READ_WRITE | CL_MEM_READ_ONLY, halfRgba));
    QVERIFY(!cl.isImageFormatSupported(CL_MEM_READ_WRITE, cl_image_format{CL_RGBA, 0x1234}));

    cl.addMessage(QStringLiteral("CLKernel: one"));
    cl.addMessage(QStringLiteral("CLImage: two"));
    // Messages come back in the order they were added, and taking them empties the list. The
    // texture test relies on that when it expects no messages at its end.
    QCOMPARE(cl.takeMessages(), (QStringList{"CLKernel: one", "CLImage: two"}));
    QCOMPARE(cl.takeMessages(), QStringList());
}

void TestCLContext::sharedTextureRoundTrip_data()
{
    // One row for each branch of quantised(), with RGBA32F taking its default.
    QTest::addColumn<uint>("internalFormat");
    QTest::newRow("RGBA16F") << uint(GL_RGBA16F);
    QTest::newRow("RGBA32F") << uint(GL_RGBA32F);
    QTest::newRow("RGBA8") << uint(GL_RGBA8);
}

// A texture's content reaches the device image on acquire, and what a kernel writes into the
// image is in the texture when release returns.
void TestCLContext::sharedTextureRoundTrip()
{
    QFETCH(uint, internalFormat);
    // Sides that differ and are not powers of two, so exchanged dimensions or padded rows would
    // put pixels in the wrong place.
    const QSize size(37, 21);
    QOpenGLContext &gl = m_env->gl;
    // The OpenGL calls below act on whichever context is current in this thread.
    QVERIFY(gl.makeCurrent(&m_env->surface));
    QOpenGLFunctions *f = gl.functions();

    // Values the format holds exactly, so that the driver's own conversion cannot round them.
    QVector<float> before = testPixels(size, 0.1f);
    for (float &value : before)
        value = quantised(internalFormat, value);
    GLuint texture = 0;
    f->glGenTextures(1, &texture);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), size.width(), size.height(), 0, GL_RGBA, GL_FLOAT,
                    before.constData());
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));

    cl_mem image = m_env->cl->acquireGLTexture(texture, true);
    QVERIFY(image);
    // The tolerance of 1e-6 is far below one RGBA8 level, about 0.0039, so it forgives float noise
    // but not a wrong level.
    const QVector<float> seen = m_env->readImage(image, size);
    for (int i = 0; i < seen.size(); ++i)
        QVERIFY2(std::abs(seen[i] - before[i]) < 1e-6f, qPrintable(QString::number(i)));

    // Another seed, so that every value is about 0.45 or 0.55 away from the one before and old
    // content cannot pass for new. These values are not quantised first; the comparison below
    // allows for what the format loses.
    const QVector<float> after = testPixels(size, 0.55f);
    m_env->writeImage(image, size, after);
    QVERIFY(m_env->cl->releaseGLObject(image));

    using GetTexImage = void(QOPENGLF_APIENTRYP)(GLenum, GLint, GLenum, GLenum, void *);
    // QOpenGLFunctions covers the OpenGL ES 2.0 calls, and glGetTexImage is not among them, so it
    // is looked up by name.
    const auto getTexImage = reinterpret_cast<GetTexImage>(gl.getProcAddress("glGetTexImage"));
    QVERIFY(getTexImage);
    // -1 lies outside the range of the test values, so a read that writes nothing fails the
    // comparison.
    QVector<float> texturePixels(after.size(), -1.0f);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texturePixels.data());
    for (int i = 0; i < texturePixels.size(); ++i) {
        QVERIFY2(std::abs(texturePixels[i] - quantised(internalFormat, after[i])) < 1e-6f,
                 qPrintable(QStringLiteral("value %1: %2 instead of %3")
                                .arg(i)
                                .arg(texturePixels[i])
                                .arg(quantised(internalFormat, after[i]))));
    }
    f->glDeleteTextures(1, &texture);
    // Also fails when the sharing worked but left a message behind.
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLContext::releaseWithoutObject()
{
    // With no image to give back the answer must be false, not a crash.
    QVERIFY(!m_env->cl->releaseGLObject(nullptr));
}

// A QGuiApplication is needed because the offscreen surface and the OpenGL context depend on Qt's
// platform plugin.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCLContext)
#include "tst_clcontext.moc"
