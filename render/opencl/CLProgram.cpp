/*
 * Builds an OpenCL program from embedded source or from a binary cached on disk, and hands out its
 * kernels. The constructor reads the sources, derives the cache file's name from everything the
 * binary depends on, removes outdated files and then picks a way to build. Whether loading a
 * binary beats compiling is measured once, shared by all programs of the process and stored per
 * device and driver. A new cache file is written by the builder where one is available, otherwise
 * directly. When no program could be built, kernel requests are still answered, with a null
 * kernel.
 */
#include "render/opencl/CLProgram.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgramBuildRequest.h"
#include "render/opencl/CLProgramBuilder.h"
#include "render/opencl/CLProgramCacheFile.h"
#include "render/opencl/NullCLKernel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

// True while it is undecided which way is faster. The first measurement or a stored strategy
// clears it for all programs.
std::atomic<bool> clProgramMeasureBuildTimes{true};
std::atomic<bool> clProgramPreferCachedKernels{false};

// The found flag tells an empty file from one that is missing or cannot be opened; both give an
// empty array.
QByteArray clProgramReadWhole(const QString &path, bool *found)
{
    QFile file(path);
    *found = file.exists() && file.open(QIODevice::ReadOnly);
    return *found ? file.readAll() : QByteArray();
}

double clProgramSeconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// Used for compiling, for building from a binary and in the cache key, so changing the options
// also changes the cache file names.
const char *const CLProgram::buildOptions = "-cl-std=CL1.2";

bool CLProgram::isCacheFileName(const QString &fileName)
{
    // "<hash of the program name>-<SHA-1 of what the binary depends on>", the build strategy
    // measured for a device ("strategy-<SHA-1 of the device and driver>"), and the temporary file
    // of a save that did not finish.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d+|strategy)-[0-9a-f]{40}(\\.[A-Za-z0-9]{6})?$"));
    return pattern.match(fileName).hasMatch();
}

// Identifies the device together with its driver, so a driver update leads to new cache files and
// a new measurement.
QByteArray CLProgram::deviceKey(cl_device_id device)
{
    return CLContext::deviceInfoString(device, CL_DEVICE_NAME).toUtf8() + '\n' +
           CLContext::deviceInfoString(device, CL_DRIVER_VERSION).toUtf8();
}

QString CLProgram::buildStrategyPath() const
{
    return m_directory + QStringLiteral("strategy-") +
           QString::fromLatin1(QCryptographicHash::hash(deviceKey(m_context->device()), QCryptographicHash::Sha1).toHex());
}

// Accepts just "0" or "1" once the newline is trimmed; with other content the strategy stays
// undecided and is measured again. The preference is stored before measuring is switched off, so a
// thread that sees measuring off because of this call also sees the preference.
bool CLProgram::readBuildStrategy()
{
    bool found = false;
    const QByteArray text = clProgramReadWhole(buildStrategyPath(), &found).trimmed();
    if (!found || (text != "0" && text != "1"))
        return false;
    clProgramPreferCachedKernels.store(text == "1");
    clProgramMeasureBuildTimes.store(false);
    return true;
}

void CLProgram::saveBuildStrategy(bool preferCached)
{
    // QSaveFile replaces the old file only on commit, so an interrupted save leaves no
    // half-written strategy. A failure is just logged, and this process still uses the strategy it
    // settled.
    QSaveFile file(buildStrategyPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(preferCached ? "1\n" : "0\n") != 2 || !file.commit())
        LOG_WARNING("render_opencl") << QStringLiteral("Unable to write the build strategy to the cache:")
                                     << file.errorString();
}

void CLProgram::settleBuildStrategy(double compileSeconds, double loadSeconds)
{
    // Programs compile on several threads at once; the first that measured both ways decides.
    if (!clProgramMeasureBuildTimes.exchange(false))
        return;
    // Compiling in 1.8 s against loading in 0.05 s prefers the cache; a tie prefers compiling.
    const bool prefer = compileSeconds > loadSeconds;
    clProgramPreferCachedKernels.store(prefer);
    saveBuildStrategy(prefer);
    LOG_INFO("render_opencl") << QStringLiteral("Prefer cached kernels:") << prefer;
}

// Resets the flags in memory only. The strategy file stays, so the next program that reaches the
// strategy check reads it again before measuring.
void CLProgram::resetBuildStrategy()
{
    clProgramMeasureBuildTimes.store(true);
    clProgramPreferCachedKernels.store(false);
}

bool CLProgram::measuresBuildTimes()
{
    return clProgramMeasureBuildTimes.load();
}

bool CLProgram::prefersCachedKernels()
{
    return clProgramPreferCachedKernels.load();
}

// Needs a context with a device, while the builder may be null. The outcome is left in m_valid; a
// failed build does not throw.
CLProgram::CLProgram(const QString &name, CLContext *context, CLProgramBuilder *builder, Build build)
    : m_context(context)
    , m_builder(builder)
{
    m_directory = App::Settings::instance().value(QStringLiteral("render/programCacheDir")).toString();
    // Paths are made by plain concatenation below, so the directory has to end in a slash.
    if (!m_directory.isEmpty() && !m_directory.endsWith(QLatin1Char('/')))
        m_directory += QLatin1Char('/');
    if (!QDir(m_directory).exists())
        QDir().mkdir(m_directory);

    const bool sourcesRead = readSources(name);

    // The name of a cache file tells the program and everything its binary depends on: a change
    // of any included source, the options, the device or the driver gives another file.
    QCryptographicHash key(QCryptographicHash::Sha1);
    for (const QByteArray &source : qAsConst(m_includedSources)) {
        // The length in front keeps source boundaries in the key: "ab" and "c" give "2:ab1:c",
        // while "a" and "bc" give "1:a2:bc". Without it both would hash the same text.
        key.addData(QByteArray::number(source.size()) + ':');
        key.addData(source);
    }
    key.addData(QByteArray::number(m_mainSource.size()) + ':');
    key.addData(m_mainSource);
    key.addData(buildOptions);
    key.addData(deviceKey(m_context->device()));
    // The fixed seed 0 keeps the number the same from one start to the next. The dash ends it, so
    // the prefix "12-" does not match files of a program numbered 123.
    const QString namePrefix = m_directory + QString::number(qHash(name, 0)) + QLatin1Char('-');
    m_cachePath = namePrefix + QString::fromLatin1(key.result().toHex());

    // Removes this program's files made for other sources, options, devices or drivers, along with
    // temporary files of its unfinished saves. Strategy files do not start with the numeric prefix
    // and stay.
    const QFileInfoList files = QDir(m_directory).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        const QString path = m_directory + file.fileName();
        if (path.startsWith(namePrefix) && path != m_cachePath)
            QFile::remove(path);
    }

    if (!sourcesRead) {
        // Logged by the source build, which names what is missing.
        m_valid = buildFromSource(name);
        return;
    }

    // The builder's result arrives as the cache file, so the program is loaded from there whether
    // it was built just now or earlier. If that fails and the builder was not stopped, control
    // goes on to the build in this process below.
    if (build == Build::InBuilder && m_builder && CLProgramBuilder::isAvailable()) {
        if (!QFile::exists(m_cachePath)) {
            QString failure;
            CLProgramBuildTimes times;
            if (m_builder->build(buildRequest(), &failure, &times))
                settleBuildStrategy(times.compileSeconds, times.loadSeconds);
            else if (!m_builder->isStopped())
                LOG_WARNING("render_opencl") << QStringLiteral("Unable to build program") << name
                                             << QStringLiteral("in the builder:") << failure;
        }
        m_program = loadCachedBinary(m_cachePath);
        m_valid = m_program != nullptr;
        m_loadedFromCache = m_valid;
        // Stopped builds belong to a render context going away: nothing more is compiled for it.
        m_buildStopped = !m_valid && m_builder->isStopped();
        if (m_valid || m_buildStopped)
            return;
    }

    // A strategy stored earlier switches measuring off, which is why the flag is tested again
    // right after.
    if (clProgramMeasureBuildTimes.load() && readBuildStrategy())
        LOG_INFO("render_opencl") << QStringLiteral("Prefer cached kernels (measured at an earlier start):")
                                  << clProgramPreferCachedKernels.load();
    if (clProgramMeasureBuildTimes.load()) {
        const auto start = std::chrono::steady_clock::now();
        m_program = loadCachedBinary(m_cachePath);
        const auto cached = std::chrono::steady_clock::now();
        const bool loaded = m_program != nullptr;
        // The loaded binary served only for timing. It is released here because buildFromSource
        // overwrites m_program, and the handle would be lost.
        releaseProgram();
        const auto compileStart = std::chrono::steady_clock::now();
        m_valid = buildFromSource(name);
        const auto compiled = std::chrono::steady_clock::now();
        // Only a program built both ways tells which way is faster.
        if (m_valid && loaded)
            settleBuildStrategy(clProgramSeconds(compileStart, compiled), clProgramSeconds(start, cached));
        else if (m_valid)
            storeCacheFile(clProgramSeconds(compileStart, compiled));
        return;
    }
    if (clProgramPreferCachedKernels.load()) {
        m_program = loadCachedBinary(m_cachePath);
        m_valid = m_program != nullptr;
        m_loadedFromCache = m_valid;
    }
    // Reached when compiling is preferred, or when the cached binary was missing or rejected.
    if (!m_valid) {
        m_valid = buildFromSource(name);
        if (m_valid)
            storeCacheFile(-1);
    }
}

// Called after a successful compile with its duration in seconds, or -1 when it was not timed.
// With a builder available it only marks the file as wanted, leaving the writing to
// writeCacheFile(); otherwise it saves the binary at once. A binary that failed to load was
// removed by loadCachedBinary, so it does not block its replacement here.
void CLProgram::storeCacheFile(double compileSeconds)
{
    if (QFile::exists(m_cachePath))
        return;
    m_compileSeconds = compileSeconds;
    if (m_builder && CLProgramBuilder::isAvailable()) {
        m_cacheFileWanted = true;
        return;
    }
    saveBinary(m_cachePath);
    measureCacheFile();
}

// Needs a builder. If the builder fails without having been stopped, the binary is taken from the
// program compiled in this process, which therefore has to be still there.
void CLProgram::writeCacheFile()
{
    QString failure;
    CLProgramBuildTimes times;
    if (m_builder->build(buildRequest(), &failure, &times)) {
        settleBuildStrategy(times.compileSeconds, times.loadSeconds);
        return;
    }
    if (m_builder->isStopped())
        return;
    LOG_WARNING("render_opencl") << QStringLiteral("Unable to write program to cache in the builder:") << failure;
    saveBinary(m_cachePath);
    measureCacheFile();
}

// Compares the compile time kept by storeCacheFile with one load of the new file. A negative time
// means there is nothing to compare, and a failed load leaves the strategy open.
void CLProgram::measureCacheFile()
{
    // Loading the file just written settles the strategy at the first start already, so the
    // next one compiles nothing.
    if (m_compileSeconds < 0 || !clProgramMeasureBuildTimes.load())
        return;
    const auto start = std::chrono::steady_clock::now();
    const cl_program loaded = loadCachedBinary(m_cachePath);
    const auto cached = std::chrono::steady_clock::now();
    if (!loaded)
        return;
    clReleaseProgram(loaded);
    settleBuildStrategy(m_compileSeconds, clProgramSeconds(start, cached));
}

// The main source goes last, the same order as in buildFromSource, since it uses what the included
// ones define.
CLProgramBuildRequest CLProgram::buildRequest() const
{
    CLProgramBuildRequest request;
    request.deviceKey = deviceKey(m_context->device());
    request.options = buildOptions;
    request.sources = m_includedSources;
    request.sources.append(m_mainSource);
    request.cacheFilePath = m_cachePath;
    return request;
}

CLProgram::~CLProgram()
{
    // Drops the program's kernels before the program itself. Pointers obtained from createKernel
    // must not be used after this.
    m_kernels.clear();
    releaseProgram();
}

void CLProgram::releaseProgram()
{
    if (m_program)
        clReleaseProgram(m_program);
    m_program = nullptr;
}

// Collects the sources named by "//#include <...>" lines in the main source. To the OpenCL
// compiler these lines are comments, so the included text is passed in front of the main source
// instead of being inserted. Only the main source is searched: an include inside an included file
// has no effect, and a file named twice is added twice. Stops at the first missing file and
// remembers its name for the error message.
bool CLProgram::readSources(const QString &name)
{
    m_mainSource = clProgramReadWhole(QStringLiteral(":/") + name + QStringLiteral(".cl"), &m_mainSourceFound);
    if (!m_mainSourceFound)
        return false;

    static const QByteArray marker = QByteArrayLiteral("//#include <");
    int position = 0;
    while (position < m_mainSource.size()) {
        const int directive = m_mainSource.indexOf(marker, position);
        if (directive < 0)
            break;
        const int nameStart = directive + marker.size();
        int nameEnd = m_mainSource.indexOf('>', nameStart);
        // Without a closing bracket the rest of the source counts as the name, and the loop ends
        // after it.
        if (nameEnd < 0)
            nameEnd = m_mainSource.size();
        const QString includeName = QString::fromUtf8(m_mainSource.mid(nameStart, nameEnd - nameStart));
        bool found = false;
        const QByteArray included = clProgramReadWhole(includeName, &found);
        if (!found) {
            m_missingInclude = includeName;
            return false;
        }
        m_includedSources.append(included);
        position = nameEnd + 1;
    }
    return true;
}

// Returns a program the caller has to release, and leaves m_program alone so that it can also be
// used just for timing. A damaged or rejected file is deleted, which lets a later save write a new
// one; a missing file is no error and is not logged.
cl_program CLProgram::loadCachedBinary(const QString &path) const
{
    QByteArray binary;
    const CLProgramCacheFile::Content content = CLProgramCacheFile::read(path, &binary);
    if (content == CLProgramCacheFile::Content::Missing)
        return nullptr;
    if (content == CLProgramCacheFile::Content::Damaged) {
        LOG_WARNING("render_opencl") << QStringLiteral("Failed to load program from cache:")
                                     << CLContext::errorString(CL_INVALID_BINARY);
        QFile::remove(path);
        return nullptr;
    }

    cl_int status = CL_SUCCESS;
    const cl_program program = programFromBinary(m_context->context(), m_context->device(), binary, buildOptions, &status);
    if (!program) {
        LOG_WARNING("render_opencl") << QStringLiteral("Failed to load program from cache:")
                                     << CLContext::errorString(status);
        QFile::remove(path);
    }
    return program;
}

cl_program CLProgram::programFromBinary(cl_context context, cl_device_id device, const QByteArray &binary,
                                        const char *options, cl_int *status)
{
    const size_t length = size_t(binary.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(binary.constData());
    cl_int binaryStatus = CL_INVALID_BINARY;
    // The call reports on the binary separately from the program it returns, so both are checked
    // before building.
    const cl_program program = clCreateProgramWithBinary(context, 1, &device, &length, &bytes, &binaryStatus, nullptr);
    *status = program ? binaryStatus : CL_INVALID_BINARY;
    // A program made from a binary still has to be built before kernels can be created from it.
    if (program && binaryStatus == CL_SUCCESS)
        *status = clBuildProgram(program, 1, &device, options, nullptr, nullptr);
    if (*status == CL_SUCCESS)
        return program;
    if (program)
        clReleaseProgram(program);
    return nullptr;
}

bool CLProgram::buildFromSource(const QString &name)
{
    if (!m_mainSourceFound) {
        LOG_CRITICAL_ALWAYS("render_opencl") << QStringLiteral("The program does not exist:") << name;
        return false;
    }
    if (!m_missingInclude.isNull()) {
        LOG_CRITICAL_ALWAYS("render_opencl") << QStringLiteral("Included file") << m_missingInclude
                                             << QStringLiteral("does not exist");
        return false;
    }

    // Holds pointers into the source arrays, which must not change until the program is created.
    // No lengths are passed, so OpenCL reads each string up to its terminating zero, which
    // QByteArray provides.
    std::vector<const char *> strings;
    for (const QByteArray &source : qAsConst(m_includedSources))
        strings.push_back(source.constData());
    strings.push_back(m_mainSource.constData());
    cl_int status = CL_SUCCESS;
    m_program = clCreateProgramWithSource(m_context->context(), cl_uint(strings.size()), strings.data(), nullptr,
                                          &status);
    if (!m_program) {
        LOG_CRITICAL_ALWAYS("render_opencl") << QStringLiteral("Error creating program") << name
                                             << QStringLiteral("- status") << CLContext::errorString(status);
        return false;
    }

    const cl_device_id device = m_context->device();
    // Without a callback the call returns only when the build is over. On failure the program is
    // kept for its log and released with this object, while m_valid stays false.
    status = clBuildProgram(m_program, 1, &device, buildOptions, nullptr, nullptr);
    if (status == CL_SUCCESS)
        return true;

    LOG_CRITICAL_ALWAYS("render_opencl") << QString::fromLocal8Bit(buildLog(m_program, device).constData());
    return false;
}

QByteArray CLProgram::buildLog(cl_program program, cl_device_id device)
{
    size_t size = 0;
    QByteArray log;
    // The first call asks only for the log's size, the second fills the buffer. An empty result
    // means there is no log or the query failed.
    if (clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) == CL_SUCCESS && size > 0) {
        log.resize(int(size));
        clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    }
    return log;
}

// Works for a program with a single device, as there is room for one size and one binary. When the
// result is empty, the status holds an error, also where the driver reports a size of 0.
QByteArray CLProgram::binaryOf(cl_program program, cl_int *status)
{
    size_t size = 0;
    *status = clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr);
    if (*status != CL_SUCCESS || size == 0) {
        if (*status == CL_SUCCESS)
            *status = CL_INVALID_PROGRAM_EXECUTABLE;
        return QByteArray();
    }
    QByteArray binary(int(size), '\0');
    // OpenCL expects an array of destination pointers here, one per device, so it is given the
    // address of the pointer and the pointer's size, not the size of the binary.
    unsigned char *bytes = reinterpret_cast<unsigned char *>(binary.data());
    *status = clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(bytes), &bytes, nullptr);
    return *status == CL_SUCCESS ? binary : QByteArray();
}

void CLProgram::saveBinary(const QString &path)
{
    if (QFile::exists(path))
        return;
    cl_int status = CL_SUCCESS;
    const QByteArray binary = binaryOf(m_program, &status);
    if (binary.isEmpty()) {
        LOG_WARNING("render_opencl") << QStringLiteral("Unable to write program to cache:")
                                     << CLContext::errorString(status);
        return;
    }
    // A file that cannot be written is compiled again at the next start.
    QString failure;
    if (!CLProgramCacheFile::write(path, binary, &failure))
        LOG_WARNING("render_opencl") << QStringLiteral("Unable to write program to cache:") << failure;
}

// Returns the same object for each request of a name, so arguments set through one caller are seen
// by the others. The program keeps ownership. The result is not null: an invalid program or an
// unknown kernel gives a NullCLKernel, which is stored too, so a failed creation is logged once
// per name and not at every request.
CLKernel *CLProgram::createKernel(const QString &kernelName)
{
    const auto found = m_kernels.find(kernelName);
    if (found != m_kernels.end())
        return found->second.get();

    std::shared_ptr<CLKernel> kernel;
    if (m_valid) {
        cl_int status = CL_SUCCESS;
        cl_kernel handle = clCreateKernel(m_program, kernelName.toLatin1().constData(), &status);
        if (handle) {
            kernel = std::make_shared<CLKernel>(kernelName, handle, m_context);
        } else {
            LOG_CRITICAL_ALWAYS("render_opencl") << QStringLiteral("Cannot create kernel [") + kernelName +
                                                        QStringLiteral("]: ") + CLContext::errorString(status);
        }
    }
    if (!kernel)
        kernel = std::make_shared<NullCLKernel>();
    m_kernels.emplace(kernelName, kernel);
    return kernel.get();
}
