#include "render/opencl/CLProgram.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLKernel.h"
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

std::atomic<bool> clProgramMeasureBuildTimes{true};
std::atomic<bool> clProgramPreferCachedKernels{false};

// Cache files start with this tag and the SHA-1 of the binary that follows, so that a damaged
// file is refused here instead of being handed to the driver.
const QByteArray clProgramCacheTag = QByteArrayLiteral("BRVCLBIN1\n");
const int clProgramHashSize = 20;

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

QByteArray CLProgram::deviceKey() const
{
    return CLContext::deviceInfoString(m_context->device(), CL_DEVICE_NAME).toUtf8() + '\n' +
           CLContext::deviceInfoString(m_context->device(), CL_DRIVER_VERSION).toUtf8();
}

QString CLProgram::buildStrategyPath(const QString &directory) const
{
    return directory + QStringLiteral("strategy-") +
           QString::fromLatin1(QCryptographicHash::hash(deviceKey(), QCryptographicHash::Sha1).toHex());
}

bool CLProgram::readBuildStrategy(const QString &directory)
{
    bool found = false;
    const QByteArray text = clProgramReadWhole(buildStrategyPath(directory), &found).trimmed();
    if (!found || (text != "0" && text != "1"))
        return false;
    clProgramPreferCachedKernels.store(text == "1");
    clProgramMeasureBuildTimes.store(false);
    return true;
}

void CLProgram::saveBuildStrategy(const QString &directory, bool preferCached)
{
    QSaveFile file(buildStrategyPath(directory));
    if (!file.open(QIODevice::WriteOnly) || file.write(preferCached ? "1\n" : "0\n") != 2 || !file.commit())
        LOG_WARNING("render_opencl") << QStringLiteral("Unable to write the build strategy to the cache:")
                                     << file.errorString();
}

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

CLProgram::CLProgram(const QString &name, CLContext *context)
    : m_context(context)
{
    QString directory = App::Settings::instance().value(QStringLiteral("render/programCacheDir")).toString();
    if (!directory.isEmpty() && !directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    if (!QDir(directory).exists())
        QDir().mkdir(directory);

    const bool sourcesRead = readSources(name);

    // The name of a cache file tells the program and everything its binary depends on: a change
    // of any included source, the options, the device or the driver gives another file.
    QCryptographicHash key(QCryptographicHash::Sha1);
    for (const QByteArray &source : qAsConst(m_includedSources)) {
        key.addData(QByteArray::number(source.size()) + ':');
        key.addData(source);
    }
    key.addData(QByteArray::number(m_mainSource.size()) + ':');
    key.addData(m_mainSource);
    key.addData(buildOptions);
    key.addData(deviceKey());
    const QString namePrefix = directory + QString::number(qHash(name, 0)) + QLatin1Char('-');
    m_cachePath = namePrefix + QString::fromLatin1(key.result().toHex());

    const QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        const QString path = directory + file.fileName();
        if (path.startsWith(namePrefix) && path != m_cachePath)
            QFile::remove(path);
    }

    if (!sourcesRead) {
        // Logged by the source build, which names what is missing.
        m_valid = buildFromSource(name);
        return;
    }

    if (clProgramMeasureBuildTimes.load() && readBuildStrategy(directory))
        LOG_INFO("render_opencl") << QStringLiteral("Prefer cached kernels (measured at an earlier start):")
                                  << clProgramPreferCachedKernels.load();
    if (clProgramMeasureBuildTimes.load()) {
        auto start = std::chrono::steady_clock::now();
        bool loaded = loadCachedBinary(m_cachePath);
        auto cached = std::chrono::steady_clock::now();
        if (loaded)
            releaseProgram();
        const auto compileStart = std::chrono::steady_clock::now();
        m_valid = buildFromSource(name);
        const auto compiled = std::chrono::steady_clock::now();
        if (m_valid && !loaded) {
            saveBinary(m_cachePath);
            // Time loading the file just written, so that the first start already settles the
            // strategy and the next one compiles nothing.
            const cl_program built = m_program;
            m_program = nullptr;
            start = std::chrono::steady_clock::now();
            loaded = loadCachedBinary(m_cachePath);
            cached = std::chrono::steady_clock::now();
            releaseProgram();
            m_program = built;
        }
        // Only a program built both ways tells which way is faster.
        if (loaded && m_valid) {
            const bool prefer = clProgramSeconds(compileStart, compiled) > clProgramSeconds(start, cached);
            clProgramPreferCachedKernels.store(prefer);
            clProgramMeasureBuildTimes.store(false);
            saveBuildStrategy(directory, prefer);
            LOG_INFO("render_opencl") << QStringLiteral("Prefer cached kernels:") << prefer;
        }
        return;
    }
    if (clProgramPreferCachedKernels.load()) {
        m_valid = loadCachedBinary(m_cachePath);
        m_loadedFromCache = m_valid;
    }
    if (!m_valid) {
        m_valid = buildFromSource(name);
        if (m_valid)
            saveBinary(m_cachePath);
    }
}

CLProgram::~CLProgram()
{
    m_kernels.clear();
    releaseProgram();
}

void CLProgram::releaseProgram()
{
    if (m_program)
        clReleaseProgram(m_program);
    m_program = nullptr;
}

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

bool CLProgram::loadCachedBinary(const QString &path)
{
    bool found = false;
    const QByteArray file = clProgramReadWhole(path, &found);
    if (!found)
        return false;

    const QByteArray binary = file.mid(clProgramCacheTag.size() + clProgramHashSize);
    if (!file.startsWith(clProgramCacheTag) || binary.isEmpty() ||
        QCryptographicHash::hash(binary, QCryptographicHash::Sha1) !=
            file.mid(clProgramCacheTag.size(), clProgramHashSize)) {
        LOG_WARNING("render_opencl") << QStringLiteral("Failed to load program from cache:")
                                     << CLContext::errorString(CL_INVALID_BINARY);
        QFile::remove(path);
        return false;
    }

    const cl_device_id device = m_context->device();
    const size_t length = size_t(binary.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(binary.constData());
    cl_int binaryStatus = CL_INVALID_BINARY;
    m_program = clCreateProgramWithBinary(m_context->context(), 1, &device, &length, &bytes, &binaryStatus, nullptr);
    if (!m_program || binaryStatus != CL_SUCCESS) {
        LOG_WARNING("render_opencl") << QStringLiteral("Failed to load program from cache:")
                                     << CLContext::errorString(binaryStatus);
        releaseProgram();
        QFile::remove(path);
        return false;
    }
    const cl_int status = clBuildProgram(m_program, 1, &device, buildOptions, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        LOG_WARNING("render_opencl") << QStringLiteral("Failed to build program from cache:")
                                     << CLContext::errorString(status);
        releaseProgram();
        QFile::remove(path);
        return false;
    }
    return true;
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
    status = clBuildProgram(m_program, 1, &device, buildOptions, nullptr, nullptr);
    if (status == CL_SUCCESS)
        return true;

    size_t size = 0;
    QByteArray log;
    if (clGetProgramBuildInfo(m_program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) == CL_SUCCESS && size > 0) {
        log.resize(int(size));
        clGetProgramBuildInfo(m_program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    }
    LOG_CRITICAL_ALWAYS("render_opencl") << QString::fromLocal8Bit(log.constData());
    return false;
}

void CLProgram::saveBinary(const QString &path)
{
    if (QFile::exists(path))
        return;
    size_t size = 0;
    cl_int status = clGetProgramInfo(m_program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr);
    if (status != CL_SUCCESS || size == 0) {
        LOG_WARNING("render_opencl") << QStringLiteral("Unable to get program binary size:")
                                     << CLContext::errorString(status);
        return;
    }
    QByteArray binary(int(size), '\0');
    unsigned char *bytes = reinterpret_cast<unsigned char *>(binary.data());
    status = clGetProgramInfo(m_program, CL_PROGRAM_BINARIES, sizeof(bytes), &bytes, nullptr);
    if (status != CL_SUCCESS) {
        LOG_WARNING("render_opencl") << QStringLiteral("Unable to write program to cache:")
                                     << CLContext::errorString(status);
        return;
    }
    // Written whole or not at all: a half-written file would only be refused at the next start.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(clProgramCacheTag);
        file.write(QCryptographicHash::hash(binary, QCryptographicHash::Sha1));
        file.write(binary);
        file.commit();
    }
}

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
