#pragma once

#include "render/BenchmarkResult.h"
#include "render/RenderResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>

namespace Project {
class Project;
class ImageLayer;
class TextLayer;
namespace Masks {
class AreaMask;
}
namespace Effects {
class Effect;
}
}

// One test case of the render benchmark. On a fresh project it applies a fixed script of edits,
// one undo command at a time, and after each edit records the render thread's CPU time and device
// memory of the screen render that follows. Fed by the render engine's screen results; the
// caller waits for the end with waitForFinished on a pool thread.
//
// An edit that cannot run (its effect is not installed) or that leaves the picture as it was
// yields no render: such a step is recorded as skipped, logged, and the script goes straight on.
// A step whose render never arrives is given up after the step time-out the same way, so a run
// always comes to an end.
class Benchmark : public QObject
{
    Q_OBJECT

public:
    explicit Benchmark(const QList<BenchmarkTestResult> &results, QObject *parent = nullptr);
    ~Benchmark() override;

    // Starts the test case: testName names the image "<testName>.jpg" of the test image folder.
    void start(Project::Project *project, const QString &testName);
    // Returns once the script has ended or was stopped; meant for a pool thread.
    void waitForFinished() const;
    // Ends the run where it is: no further step runs and the waiting returns. The program calls
    // it when it quits, so that no pool thread waits for the run and holds the program up.
    void stop();
    bool isFinished() const { return m_finished.load(); }
    QList<BenchmarkTestResult> results() const { return m_results; }

    // How long a step waits for its render before it is recorded as skipped.
    void setStepTimeout(int milliseconds);

    // The results as the benchmark dialog shows them: per test its name, then per step the name
    // and the means of the samples' milliseconds and megabytes, and an empty line after each test.
    static QString resultsText(const QList<BenchmarkTestResult> &results);

    static const QString blackAndWhiteEffectId;
    static const QString clarityEffectId;

public slots:
    void renderFinished(RenderResultPtr result);

private:
    enum StepOutcome { AwaitsRender, Skipped, Ended };

    void runSteps();
    StepOutcome runStep(int number);
    void createStepObjects(int number);
    Project::Effects::Effect *createEffect(const QString &effectId);
    void recordSample(const BenchmarkSample &sample);
    void recordSkipped(const QString &name);
    BenchmarkStepResult &stepEntry(const QString &name);
    void stepTimedOut();

    QString m_testName;
    std::atomic<bool> m_finished{false};
    QString m_stepName;
    int m_step = 0;
    Project::Project *m_project = nullptr;
    Project::ImageLayer *m_imageLayer = nullptr;
    Project::TextLayer *m_textLayer = nullptr;
    Project::Masks::AreaMask *m_areaMask = nullptr;
    Project::Effects::Effect *m_blackAndWhiteEffect = nullptr;
    Project::Effects::Effect *m_clarityEffect = nullptr;
    // Ids already asked of the registry, so a missing plug-in is looked for once.
    QStringList m_effectsTried;
    QList<BenchmarkTestResult> m_results;
    QTimer m_stepTimer;
};
