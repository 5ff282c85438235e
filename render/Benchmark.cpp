/*
 * Runs a fixed script of project edits and measures the render that answers each one. Control
 * alternates: renderFinished stores the sample of the pending step and calls runSteps, which works
 * through runStep until an edit changes the render tree, then arms the time-out and returns to the
 * event loop. m_stepName names the edit whose render is awaited; empty means that none is pending.
 * Call start before results are fed in, since renderFinished ignores them while the test name is
 * empty.
 */
#include "render/Benchmark.h"

#include "app/Log.h"
// The asset notifications (through the text layer) must come before the project class's name
// shadows the namespace's.
#include "project/TextLayer.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/commands/CanvasSizeChange.h"
#include "project/commands/EffectAdd.h"
#include "project/commands/EffectPropertyChange.h"
#include "project/commands/EffectRemove.h"
#include "project/commands/LayerAdd.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/commands/LayerRemove.h"
#include "project/commands/MaskAdd.h"
#include "project/commands/MaskPropertyChange.h"
#include "project/commands/MaskRemove.h"
#include "project/effects/Effect.h"
#include "project/masks/AreaMask.h"
#include "render/BenchmarkTestImages.h"
#include "render/RenderTree.h"
#include "render/plugin-host/EffectFactory.h"

#include <QSizeF>
#include <QThread>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVector2D>

#include <algorithm>
#include <memory>

const QString Benchmark::blackAndWhiteEffectId = QStringLiteral("com.tallux.brelvo.effects.BlackAndWhite");
const QString Benchmark::clarityEffectId = QStringLiteral("com.tallux.brelvo.effects.Clarity");

namespace {

// The last script step; it only ends the run.
const int benchmarkFinalStep = 14;
// A render of the largest test image with an effect takes seconds even on a processor device; a
// step that waits this long has lost its render.
const int benchmarkDefaultStepTimeout = 60000;

// The list must not be empty, since the sum is divided by its size; resultsText checks that first.
// The member pointer picks the field, so one loop serves both columns: samples of 10 and 14
// milliseconds give 12.
double benchmarkMean(const QList<BenchmarkSample> &samples, double BenchmarkSample::*field)
{
    double sum = 0.0;
    for (const BenchmarkSample &sample : samples)
        sum += sample.*field;
    return sum / samples.size();
}

} // namespace

Benchmark::Benchmark(const QList<BenchmarkTestResult> &results, QObject *parent)
    : QObject(parent)
    , m_results(results)
{
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(benchmarkDefaultStepTimeout);
    connect(&m_stepTimer, &QTimer::timeout, this, &Benchmark::stepTimedOut);
}

Benchmark::~Benchmark() = default;

// Only sets up the run: the script begins with the first render result that arrives afterwards. As
// m_stepName is empty then, that result adds no sample. m_results keeps what the constructor was
// given.
void Benchmark::start(Project::Project *project, const QString &testName)
{
    m_testName = testName;
    m_finished = false;
    m_stepName.clear();
    m_step = 0;
    m_project = project;
}

void Benchmark::setStepTimeout(int milliseconds)
{
    m_stepTimer.setInterval(milliseconds);
}

// Polls, so it can return about 250 ms after the end. It must not run on the thread that owns this
// object: with that thread blocked, neither the time-out nor a queued render result could be
// handled, and the flag would stay false.
void Benchmark::waitForFinished() const
{
    while (!m_finished.load())
        QThread::msleep(250);
}

// Call it on the timer's own thread, as a QTimer cannot be stopped from another one. Once the flag
// is set, renderFinished drops whatever still arrives.
void Benchmark::stop()
{
    m_stepTimer.stop();
    m_stepName.clear();
    m_finished = true;
}

void Benchmark::renderFinished(RenderResultPtr result)
{
    // A null result leaves the timer running, so the pending step can still get its render or time
    // out.
    if (m_testName.isEmpty() || m_finished.load() || !result)
        return;
    m_stepTimer.stop();
    if (!m_stepName.isEmpty()) {
        BenchmarkSample sample;
        sample.milliseconds = double(result->timing().nanoseconds) / 1000000.0;
        // The factor is 1 / 1048576, so the figure counts units of 2^20 bytes: 268435456 bytes
        // give 256.
        sample.megabytes = double(quint64(result->gpuMemoryUsage())) * 9.5367431640625e-7;
        recordSample(sample);
    }
    runSteps();
}

void Benchmark::stepTimedOut()
{
    LOG_WARNING("render") << QStringLiteral("Benchmark step produced no render within") << m_stepTimer.interval()
                          << QStringLiteral("ms, recorded as skipped:") << m_stepName;
    recordSkipped(m_stepName);
    m_stepName.clear();
    runSteps();
}

void Benchmark::runSteps()
{
    // Steps without a render to wait for go straight on to the next one.
    for (;;) {
        // Advanced before the step runs, so a skipped step is not tried again and the next call
        // continues after it.
        const int number = m_step++;
        switch (runStep(number)) {
        case AwaitsRender:
            m_stepTimer.start();
            return;
        case Ended:
            return;
        case Skipped:
            break;
        }
    }
}

// Carries out one script step and tells runSteps how to go on. The switch only chooses the name
// and the command; the push and the check for a visible change follow it. A skip inside the switch
// therefore leaves the project unedited.
Benchmark::StepOutcome Benchmark::runStep(int number)
{
    if (number > benchmarkFinalStep || !m_project)
        return Ended;
    if (!m_testName.endsWith(QLatin1String("MP"))) {
        // No script for this name: end at once rather than leave the waiting task waiting.
        LOG_WARNING("render") << QStringLiteral("Benchmark has no script for the test") << m_testName;
        m_finished = true;
        return Ended;
    }
    if (number == benchmarkFinalStep) {
        m_stepName.clear();
        m_finished = true;
        return Ended;
    }

    createStepObjects(number);
    const auto skip = [this](const QString &name, const QString &reason) {
        LOG_INFO("render") << QStringLiteral("Benchmark step skipped:") << name << reason;
        recordSkipped(name);
        return Skipped;
    };

    std::unique_ptr<QUndoCommand> command;
    QString name;
    switch (number) {
    case 0: {
        const int width = m_imageLayer->contentWidth();
        const int height = m_imageLayer->contentHeight();
        // The size is part of the step name: an image of 4240x2832 is recorded under "Resize
        // Canvas 4240x2832".
        name = QStringLiteral("Resize Canvas %1x%2").arg(width).arg(height);
        if (width <= 0 || height <= 0)
            return skip(name, QStringLiteral("(the test image has no size)"));
        command = std::make_unique<Project::Commands::CanvasSizeChange>(m_project, width, height, true);
        break;
    }
    case 1:
        name = QStringLiteral("Add Image");
        command = std::make_unique<Project::Commands::LayerAdd>(m_project, m_imageLayer, true);
        break;
    case 2:
        name = QStringLiteral("Translate Image");
        command = std::make_unique<Project::Commands::LayerPropertyChange>(
            m_imageLayer, QStringLiteral("translate"), QVector2D(0.05f, -0.05f), true);
        break;
    case 3:
        name = QStringLiteral("Add Text");
        command = std::make_unique<Project::Commands::LayerAdd>(m_project, m_textLayer, true);
        break;
    case 4:
        name = QStringLiteral("Translate Text");
        command = std::make_unique<Project::Commands::LayerPropertyChange>(
            m_textLayer, QStringLiteral("translate"), QVector2D(-0.05f, 0.05f), true);
        break;
    case 5:
        name = QStringLiteral("Remove Text");
        command = std::make_unique<Project::Commands::LayerRemove>(
            m_project, QList<QPair<int, Project::Layer *>>{{m_project->indexOfLayer(m_textLayer), m_textLayer}});
        break;
    case 6:
        name = QStringLiteral("Add Area Mask");
        command = std::make_unique<Project::Commands::MaskAdd>(m_imageLayer, m_areaMask, 0);
        break;
    case 7:
        name = QStringLiteral("Change Area Mask Size");
        // createStepObjects gave the mask 0.75 by 0.25, so this size is a real change.
        command = std::make_unique<Project::Commands::MaskPropertyChange>(m_areaMask, QStringLiteral("size"),
                                                                          QSizeF(0.8, 0.4), false);
        break;
    case 8:
        name = QStringLiteral("Remove Area Mask");
        command = std::make_unique<Project::Commands::MaskRemove>(m_imageLayer, m_areaMask,
                                                                  int(m_imageLayer->masks().indexOf(m_areaMask)));
        break;
    case 9:
        name = QStringLiteral("Add Black and White effect");
        if (!m_blackAndWhiteEffect)
            return skip(name, QStringLiteral("(effect not installed)"));
        command = std::make_unique<Project::Commands::EffectAdd>(m_imageLayer, m_blackAndWhiteEffect, 0);
        break;
    case 10:
        name = QStringLiteral("Remove Black and White effect");
        if (!m_blackAndWhiteEffect)
            return skip(name, QStringLiteral("(effect not installed)"));
        command = std::make_unique<Project::Commands::EffectRemove>(
            m_imageLayer, m_blackAndWhiteEffect, int(m_imageLayer->effects().indexOf(m_blackAndWhiteEffect)));
        break;
    case 11:
        name = QStringLiteral("Add Clarity effect");
        if (!m_clarityEffect)
            return skip(name, QStringLiteral("(effect not installed)"));
        command = std::make_unique<Project::Commands::EffectAdd>(m_imageLayer, m_clarityEffect, 0);
        break;
    case 12:
        name = QStringLiteral("Adjust Clarity effect");
        if (!m_clarityEffect)
            return skip(name, QStringLiteral("(effect not installed)"));
        command = std::make_unique<Project::Commands::EffectPropertyChange>(m_clarityEffect, QStringLiteral("amount"),
                                                                            QVariant(10), true);
        break;
    case 13:
        name = QStringLiteral("Remove Clarity effect");
        if (!m_clarityEffect)
            return skip(name, QStringLiteral("(effect not installed)"));
        command = std::make_unique<Project::Commands::EffectRemove>(
            m_imageLayer, m_clarityEffect, int(m_imageLayer->effects().indexOf(m_clarityEffect)));
        break;
    default:
        return Ended;
    }

    // The render thread answers only when the picture changed: an edit that leaves it as it was
    // (a canvas already of the image's size, say) would wait for a render that never comes.
    const RenderTree before(m_project);
    m_stepName = name;
    // The stack takes ownership of the command, hence release(), and runs its redo at once, which
    // is what makes the edit.
    m_project->undoStack()->push(command.release());
    // A second tree, taken after the edit, is compared with the first. The edit stays on the undo
    // stack even when they match; only the wait is left out.
    if (RenderTree(m_project).diff(before).isEmpty()) {
        m_stepName.clear();
        return skip(name, QStringLiteral("(nothing to render)"));
    }
    return AwaitsRender;
}

// Creates each object once and keeps it for the later steps. Most thresholds lie one step ahead of
// the first use: the text layer is made at step 2 and added at 3, the mask at 5 and 6, the effects
// at 8 and 9 and at 10 and 11. The image layer is needed at once, since step 0 reads its size.
void Benchmark::createStepObjects(int number)
{
    if (!m_imageLayer) {
        const std::shared_ptr<Project::AssetManager> assets = m_project->assetManager().lock();
        const QString path = BenchmarkTestImages::imagePath(m_testName);
        m_imageLayer = new Project::ImageLayer(assets ? assets->assetForFile(path) : Project::AssetItemPtr(),
                                               m_project);
    }
    if (number >= 2 && !m_textLayer) {
        QFont font = Project::TextLayer::lastUsedFont();
        font.setPointSize(288);
        m_textLayer = new Project::TextLayer(QStringLiteral("Test Text"), font, m_project);
    }
    if (number >= 5 && !m_areaMask) {
        m_areaMask = new Project::Masks::AreaMask(m_project);
        m_areaMask->setWidth(0.75);
        m_areaMask->setHeight(0.25);
    }
    if (number >= 8 && !m_blackAndWhiteEffect)
        m_blackAndWhiteEffect = createEffect(blackAndWhiteEffectId);
    if (number >= 10 && !m_clarityEffect)
        m_clarityEffect = createEffect(clarityEffectId);
}

// Returns null on a second request for an id. createStepObjects asks again at each later step
// while the pointer is null, and m_effectsTried keeps those repeats from the registry.
Project::Effects::Effect *Benchmark::createEffect(const QString &effectId)
{
    // The registry logs an unknown id itself; asking once is enough.
    if (m_effectsTried.contains(effectId))
        return nullptr;
    m_effectsTried.append(effectId);
    return EffectFactory::instance().create(effectId);
}

// Finds the entry of the running test and step, adding whichever is absent, so repetitions gather
// in one place: a second "12MP" run adds its sample to the step entry of the first. The reference
// points into m_results and holds only until the lists change, so callers use it at once.
BenchmarkStepResult &Benchmark::stepEntry(const QString &name)
{
    auto test = std::find_if(m_results.begin(), m_results.end(),
                             [this](const BenchmarkTestResult &entry) { return entry.name == m_testName; });
    if (test == m_results.end()) {
        m_results.append(BenchmarkTestResult{m_testName, {}});
        // append may move the list's storage, so the iterator is taken afresh.
        test = m_results.end() - 1;
    }
    auto step = std::find_if(test->steps.begin(), test->steps.end(),
                             [&name](const BenchmarkStepResult &entry) { return entry.name == name; });
    if (step == test->steps.end()) {
        test->steps.append(BenchmarkStepResult{name, {}, 0});
        step = test->steps.end() - 1;
    }
    return *step;
}

void Benchmark::recordSample(const BenchmarkSample &sample)
{
    stepEntry(m_stepName).samples.append(sample);
}

void Benchmark::recordSkipped(const QString &name)
{
    ++stepEntry(name).skipped;
}

QString Benchmark::resultsText(const QList<BenchmarkTestResult> &results)
{
    QString text;
    for (const BenchmarkTestResult &test : results) {
        text += test.name + QLatin1Char('\n');
        for (const BenchmarkStepResult &step : test.steps) {
            text += step.name + QLatin1Char(',');
            // The means cover the samples alone: a step with two samples and one skipped
            // repetition is averaged over two.
            if (step.samples.isEmpty()) {
                text += QStringLiteral("skipped\n");
                continue;
            }
            text += QString::number(benchmarkMean(step.samples, &BenchmarkSample::milliseconds), 'g', 6) +
                    QLatin1Char(',') +
                    QString::number(benchmarkMean(step.samples, &BenchmarkSample::megabytes), 'g', 6) +
                    QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    return text;
}
