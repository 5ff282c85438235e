#pragma once

#include <CL/cl.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>

class CLContext;
class CLKernel;

// One program of the program manager: built from its Qt resource (with the sources its
// "//#include <" directives name compiled in front of it) or loaded from the binary cache,
// and its kernels by name. A program that does not build hands out null kernels.
class CLProgram
{
public:
    CLProgram(const QString &name, CLContext *context);
    ~CLProgram();
    CLProgram(const CLProgram &) = delete;
    CLProgram &operator=(const CLProgram &) = delete;

    bool isValid() const { return m_valid; }
    // Whether the program in use came from the binary cache rather than the compiler.
    bool loadedFromCache() const { return m_loadedFromCache; }
    QString cacheFilePath() const { return m_cachePath; }

    // Never null; owned by the program. Render thread only.
    CLKernel *createKernel(const QString &kernelName);

    // The process-wide build strategy: the first program whose cache file loads (or is written)
    // is built both ways, and the faster way is kept for every later program. The outcome is kept
    // in the cache folder, so later starts on the same device and driver measure nothing.
    static bool measuresBuildTimes();
    static bool prefersCachedKernels();
    // Back to the state of a new process: the next program reads the strategy from its cache
    // folder or measures it.
    static void resetBuildStrategy();

    static const char *const buildOptions;

    // Whether a file of the binary cache folder is one of the files a program writes there (a
    // cache file or a save in progress), so a clean-up never touches anything else.
    static bool isCacheFileName(const QString &fileName);

private:
    bool readSources(const QString &name);
    bool loadCachedBinary(const QString &path);
    bool buildFromSource(const QString &name);
    void saveBinary(const QString &path);
    void releaseProgram();
    QByteArray deviceKey() const;
    QString buildStrategyPath(const QString &directory) const;
    bool readBuildStrategy(const QString &directory);
    void saveBuildStrategy(const QString &directory, bool preferCached);

    CLContext *m_context = nullptr;
    cl_program m_program = nullptr;
    bool m_valid = false;
    bool m_loadedFromCache = false;
    std::map<QString, std::shared_ptr<CLKernel>> m_kernels;

    QString m_cachePath;
    QByteArray m_mainSource;
    bool m_mainSourceFound = false;
    QList<QByteArray> m_includedSources;
    QString m_missingInclude; // set when a directive names a file that does not exist
};
