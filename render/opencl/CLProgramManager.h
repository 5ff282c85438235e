#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <mutex>

class CLContext;
class CLProgram;

// Turns program names into built programs, once per render context. A program is the Qt
// resource ":/" + name + ".cl"; built programs are cached as device binaries under the setting
// "render/programCacheDir". Host passes and plug-in set-up tasks share it from several threads.
class CLProgramManager : public QObject
{
    Q_OBJECT

public:
    explicit CLProgramManager(CLContext *context);
    ~CLProgramManager() override;

    // Never null, possibly not valid. Safe from any thread; builds are serialised.
    CLProgram *loadProgram(const QString &name);

signals:
    // Once per program, at its first load, when it did not build. Receivers must not load
    // programs on a direct connection: the manager's lock is held while this is emitted.
    void error(const QString &programName);

private:
    CLContext *m_context = nullptr;
    QMap<QString, CLProgram *> m_programs;
    std::mutex m_mutex;
};
