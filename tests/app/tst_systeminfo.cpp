/*
 * Compares what App::SystemInfo reports about the machine with values found by another route. The
 * helpers read /proc and the cpuid instruction directly, so processor and memory are checked for
 * equality, while the OpenGL and OpenCL answers are checked for form and for agreement with each
 * other. The choice of a preferred device is tested on made-up candidates and needs no hardware.
 * The other OpenCL tests need a machine with an OpenCL device, since an empty version or device
 * name fails them.
 */
#include "app/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QThread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Lets the candidate list travel as a test data column. The macro specialises a Qt template, so it
// stands outside every namespace and before the first use.
Q_DECLARE_METATYPE(QList<App::SystemInfo::DeviceCandidate>)

namespace {

// A field of the first processor in the kernel's own report.
QString cpuInfoField(const QString &name)
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Read in one go, because files under /proc report a size of 0 and a loop on atEnd() could
    // stop at once.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Only the first colon separates name and value: section 1 runs to the end of the line, so
        // a value with colons of its own stays whole.
        if (line.section(QLatin1Char(':'), 0, 0).trimmed() == name)
            return line.section(QLatin1Char(':'), 1).trimmed();
    }
    return QString();
}

// The processor's brand string straight from its extended identification leaves: the kernel's
// "model name" is not always that string (a virtual machine may be described otherwise). Empty where
// the processor has no such leaves.
QString brandFromCpuid()
{
    QByteArray brand;
#if defined(__x86_64__) || defined(__i386__)
    // The call gives the highest extended leaf, or 0 without cpuid support; the brand string needs
    // leaves up to 0x80000004.
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u)
        return QString();
    for (unsigned int leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        __cpuid(leaf, eax, ebx, ecx, edx);
        // Registers in this order and the low byte first: the word 0x65746e49 gives 0x49, 0x6e,
        // 0x74, 0x65, which reads "Inte".
        for (const unsigned int word : {eax, ebx, ecx, edx}) {
            for (int shift = 0; shift < 32; shift += 8)
                brand.append(char((word >> shift) & 0xffu));
        }
    }
    // A brand shorter than the 48 bytes of the three leaves is padded with NUL, which must not
    // enter the comparison.
    const int end = brand.indexOf('\0');
    if (end >= 0)
        brand.truncate(end);
#endif
    return QString::fromUtf8(brand).trimmed();
}

// In bytes: the kernel's kB are units of 1024, so "MemTotal: 2048 kB" gives 2097152. An unreadable
// file or a missing entry gives 0.
quint64 memInfoTotal()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("MemTotal:\\s+(\\d+) kB")).match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1).toULongLong() * 1024 : 0;
}

} // namespace

class TestSystemInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void processorMemoryAndSystem()
    {
        // Not every architecture's report has a vendor_id, so the vendor is compared only where
        // the kernel names one.
        if (QFile::exists(QStringLiteral("/proc/cpuinfo")) && !cpuInfoField(QStringLiteral("vendor_id")).isEmpty()) {
            QCOMPARE(App::SystemInfo::cpuVendor(), cpuInfoField(QStringLiteral("vendor_id")));
        }
        QCOMPARE(App::SystemInfo::cpuDescription(), brandFromCpuid());
        // Logical processors are meant, as idealThreadCount() counts hardware threads and not
        // physical cores.
        QCOMPARE(int(App::SystemInfo::cpuCores()), QThread::idealThreadCount());
        QCOMPARE(App::SystemInfo::totalPhysicalMemory(), memInfoTotal());
        QCOMPARE(App::SystemInfo::osType(), QStringLiteral("Linux"));
        QVERIFY(!App::SystemInfo::osVersion().isEmpty());
    }

    void openGL()
    {
        QVERIFY(!App::SystemInfo::openGLVendor().isEmpty());
        QVERIFY(!App::SystemInfo::openGLRenderer().isEmpty());
        // The version has to begin with its number: "4.6.0 Core" passes, a text with words in
        // front does not.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+")).match(App::SystemInfo::openGLVersion()).hasMatch(),
                 qPrintable(App::SystemInfo::openGLVersion()));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+")).match(App::SystemInfo::glslVersion()).hasMatch());
        const quint64 textureSize = App::SystemInfo::maxTextureSize();
        // The upper bound, 1048576, catches a value that was never filled in as well as an absurd
        // one.
        QVERIFY(textureSize >= 1024 && textureSize < (quint64(1) << 20));
    }

    void openCLDeviceOfTheContext()
    {
        QVERIFY2(App::SystemInfo::openCLVersion().startsWith(QStringLiteral("OpenCL ")),
                 qPrintable(App::SystemInfo::openCLVersion()));
        QVERIFY(App::SystemInfo::openCLGlobalMemorySize() > 0);
    }

    // The crash report's facts, found with one context, answer as the single queries do.
    void graphicsFactsOfOneContext()
    {
        const App::SystemInfo::GraphicsFacts facts = App::SystemInfo::graphicsFacts();
        QCOMPARE(facts.openGLVendor, App::SystemInfo::openGLVendor());
        QCOMPARE(facts.openGLRenderer, App::SystemInfo::openGLRenderer());
        QCOMPARE(facts.openGLVersion, App::SystemInfo::openGLVersion());
        QCOMPARE(facts.glslVersion, App::SystemInfo::glslVersion());
        QCOMPARE(facts.maxTextureSize, App::SystemInfo::maxTextureSize());
        QCOMPARE(facts.openCLVersion, App::SystemInfo::openCLVersion());
        QCOMPARE(facts.openCLReport, App::SystemInfo::openCLReport(QString(), true));
    }

    void deviceList()
    {
        const QMap<QString, QString> devices = App::SystemInfo::openCLDeviceList();
        for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
            QVERIFY(QRegularExpression(QStringLiteral("^\\d+,\\d+$")).match(it.key()).hasMatch());
        const QString preferred = App::SystemInfo::defaultOpenCLDevice();
        // No preferred device exactly when the list is empty; otherwise the preferred key has to
        // be one of the listed keys.
        QCOMPARE(preferred.isEmpty(), devices.isEmpty());
        QVERIFY(preferred.isEmpty() || devices.contains(preferred));
        // The device the program renders on is listed, a GPU or, on a machine without one, the
        // processor device that stands in.
        const QRegularExpressionMatch rendering = QRegularExpression(QStringLiteral("^Device name: (.*)$"),
                                                                     QRegularExpression::MultilineOption)
                                                      .match(App::SystemInfo::openCLReport(QString(), true));
        // The empty indent puts "Device name: " at the start of a line, where the multiline
        // pattern can anchor it.
        QVERIFY(rendering.hasMatch());
        QVERIFY2(devices.values().contains(rendering.captured(1)), qPrintable(QStringList(devices.values()).join(", ")));
    }

    void preferredDevice_data()
    {
        using Candidates = QList<App::SystemInfo::DeviceCandidate>;
        QTest::addColumn<Candidates>("candidates");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << Candidates{} << QString();
        // Fewer units still win here: 20 of another vendor displace the 48 of Intel found before
        // them.
        QTest::newRow("another vendor displaces Intel")
            << Candidates{{"0,0", 48, "Intel(R) Corporation"}, {"1,0", 20, "Advanced Micro Devices, Inc."}} << "1,0";
        // The counterpart: Intel comes second and its 48 units beat 20, so a rule that simply
        // ranks Intel last would fail.
        QTest::newRow("more units win over another vendor")
            << Candidates{{"0,0", 20, "NVIDIA Corporation"}, {"1,0", 48, "Intel(R) Corporation"}} << "1,0";
        // The list holds "0,1" before "0,0", so the key decides the tie and not the place in the
        // list.
        QTest::newRow("earlier key on a tie")
            << Candidates{{"0,1", 20, "NVIDIA Corporation"}, {"0,0", 20, "NVIDIA Corporation"}} << "0,0";
        // A search that starts from 0 units and asks for more would find nothing here; a device is
        // still expected.
        QTest::newRow("no compute units: the first key")
            << Candidates{{"0,0", 0, "x"}, {"0,1", 0, "y"}} << "0,0";
    }
    void preferredDevice()
    {
        QFETCH(QList<App::SystemInfo::DeviceCandidate>, candidates);
        QFETCH(QString, expected);
        QCOMPARE(App::SystemInfo::preferredDevice(candidates), expected);
    }

    void report()
    {
        const QString indent = QStringLiteral("    ");
        const QString full = App::SystemInfo::openCLReport(indent, false);
        const QString brief = App::SystemInfo::openCLReport(indent, true);
        QVERIFY2(!full.contains(QStringLiteral("Error:")), qPrintable(full));

        const QStringList lines = full.split(QLatin1Char('\n'));
        QVERIFY(full.endsWith(QLatin1Char('\n')));
        // The text ends with a newline, so the last piece of the split is empty and carries no
        // indent.
        for (const QString &line : lines.mid(0, lines.size() - 1))
            QVERIFY2(line.startsWith(indent), qPrintable(line));
        QVERIFY(full.contains(QStringLiteral("\n    Device name: ")));
        QVERIFY(full.contains(QStringLiteral("\n    Supported extensions: ")));
        QVERIFY(QRegularExpression(QStringLiteral("\n    Global memory size: \\d+ bytes\n")).match(full).hasMatch());

        const QRegularExpressionMatch dimensions =
            QRegularExpression(QStringLiteral("\n    Maximum work item dimensions: (\\d+)\n")).match(full);
        QVERIFY(dimensions.hasMatch());
        const QRegularExpressionMatch sizes =
            QRegularExpression(QStringLiteral("\n    Maximum work item sizes: ([0-9x]+)\n")).match(full);
        QVERIFY(sizes.hasMatch());
        // One size for each dimension: "1024x1024x64" has three parts and goes with 3 dimensions.
        QCOMPARE(sizes.captured(1).split(QLatin1Char('x')).size(), dimensions.captured(1).toInt());

        // Every device, two indents deep, with its type words and its platform's vendor.
        const int listStart = full.indexOf(QStringLiteral("    All devices:\n"));
        QVERIFY(listStart > 0);
        // The first line of the cut is the heading "All devices:", which mid(1) drops.
        const QStringList devices = full.mid(listStart).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
        QVERIFY(!devices.isEmpty());
        for (const QString &device : devices) {
            QVERIFY2(QRegularExpression(QStringLiteral("^        \\S.* \\(((cpu|gpu|accelerator|default|custom),)*"
                                                       "(cpu|gpu|accelerator|default|custom)\\)( \\(.*\\))?$"))
                         .match(device)
                         .hasMatch(),
                     qPrintable(device));
        }

        QVERIFY(!brief.contains(QStringLiteral("Supported extensions: ")));
        QVERIFY(!brief.contains(QStringLiteral("Image support: ")));
        QVERIFY(brief.contains(QStringLiteral("Maximum constant buffer size: ")));
        // The brief form leaves out details of the device but ends with the same device list as
        // the full one.
        QVERIFY(brief.endsWith(full.mid(listStart)));
    }
};

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestSystemInfo)
#include "tst_systeminfo.moc"
