#pragma once

#include <CL/cl.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>

class CLContext;
class CLKernel;
class CLProgramBuilder;
struct CLProgramBuildRequest;

// One program of the program manager: built from its Qt resource (with the sources its
// "//#include <" directives name compiled in front of it) or loaded from the binary cache,
// and its kernels by name. A program that does not build hands out null kernels.
//
// A program compiled here is usable at once: the runtime compiles each kernel at its first launch,
// while the cache file, which holds every kernel compiled, is written by the program builder in
// the background (writeCacheFile). Without the builder the file is written here, before use.
class CLProgram
{
public:
    // Where a program missing from the cache is compiled: here, for a caller that needs it now,
    // or first in the builder, for a caller preparing it in the background, so that this
    // process's compiler stays free for the kernels renders need.
    enum class Build { Here, InBuilder };

    CLProgram(const QString &name, CLContext *context, CLProgramBuilder *builder, Build build);
    ~CLProgram();
    CLProgram(const CLProgram &) = delete;
    CLProgram &operator=(const CLProgram &) = delete;

    bool isValid() const { return m_valid; }
    // Not built because the builder was stopped (its render context is going away): no fault of
    // the program's.
    bool buildStopped() const { return m_buildStopped; }
    // Whether the program in use came from the binary cache rather than the compiler.
    bool loadedFromCache() const { return m_loadedFromCache; }
    QString cacheFilePath() const { return m_cachePath; }

    // Never null; owned by the program. Render thread only.
    CLKernel *createKernel(const QString &kernelName);

    // Whether the program was compiled here and its cache file is still to be written.
    bool cacheFileWanted() const { return m_cacheFileWanted; }
    // Has the builder write the cache file (this process writes it when the builder fails), then
    // settles the build strategy when it is still open. Any thread, once, while the program lives.
    void writeCacheFile();

    // The process-wide build strategy: the first program whose cache file loads is built both
    // ways (or the builder, which built a file, timed loading it back against its compile), and
    // the faster way is kept for every later program. The outcome is kept in the cache folder, so
    // later starts on the same device and driver measure nothing.
    static bool measuresBuildTimes();
    static bool prefersCachedKernels();
    // Back to the state of a new process: the next program reads the strategy from its cache
    // folder or measures it.
    static void resetBuildStrategy();

    static const char *const buildOptions;
    // The device as the cache files are keyed: its name and driver version.
    static QByteArray deviceKey(cl_device_id device);
    // The program's binary for its one device; empty, with *status saying why, when the runtime gives none.
    static QByteArray binaryOf(cl_program program, cl_int *status);
    // The binary built into a program for the device with the options, as a start that reads the
    // cache does; null, with *status saying why, when the runtime refuses it.
    static cl_program programFromBinary(cl_context context, cl_device_id device, const QByteArray &binary,
                                        const char *options, cl_int *status);
    // The compiler's messages from building the program for the device.
    static QByteArray buildLog(cl_program program, cl_device_id device);

    // Whether a file of the binary cache folder is one of the files a program writes there (a
    // cache file or a save in progress), so a clean-up never touches anything else.
    static bool isCacheFileName(const QString &fileName);

private:
    bool readSources(const QString &name);
    // A built program from the cache file, or null (a damaged or refused file is deleted).
    cl_program loadCachedBinary(const QString &path) const;
    bool buildFromSource(const QString &name);
    void saveBinary(const QString &path);
    // After a compile that took compileSeconds: the cache file, now or by writeCacheFile.
    void storeCacheFile(double compileSeconds);
    // Times loading the cache file against the compile and settles the strategy on it, when open.
    void measureCacheFile();
    void settleBuildStrategy(double compileSeconds, double loadSeconds);
    CLProgramBuildRequest buildRequest() const;
    void releaseProgram();
    QString buildStrategyPath() const;
    bool readBuildStrategy();
    void saveBuildStrategy(bool preferCached);

    CLContext *m_context = nullptr;
    CLProgramBuilder *m_builder = nullptr;
    cl_program m_program = nullptr;
    bool m_valid = false;
    bool m_buildStopped = false;
    bool m_loadedFromCache = false;
    bool m_cacheFileWanted = false;
    double m_compileSeconds = -1;
    std::map<QString, std::shared_ptr<CLKernel>> m_kernels;

    QString m_directory;
    QString m_cachePath;
    QByteArray m_mainSource;
    bool m_mainSourceFound = false;
    QList<QByteArray> m_includedSources;
    QString m_missingInclude; // set when a directive names a file that does not exist
};
