// A batch run again into the folder its first run filled, as a user starts it in the main window: the
// run that writes every file beside the same run once more, which finds each of its files already there
// and writes none, each job counted with its "file already exists" line, the progress moved to the last
// job and the summary shown. Both are timed from the start button's click until the summary shows, and
// the summary's own figure (the window's time from the run's start to its end) is printed beside them.
#include "app/Application.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/MainWindow.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// 120 texts under 3 outputs: 360 jobs.
const int rerunBenchItems = 120;
const QSize rerunBenchCanvas(800, 600);

int rerunBenchArgc = 1;

// One run from the start button's click until its summary shows, which is then closed.
struct RerunBenchRun
{
    bool ended = false;
    double seconds = 0.0;
    // The summary's title and its lines of errors.
    QString title;
    int errorLines = 0;
};

RerunBenchRun rerunBenchRun(MainWindow &window)
{
    RerunBenchRun run;
    QElapsedTimer clock;
    // The summary runs modally inside the click's handler when the run ends inside it: it is looked for
    // from a timer, whose events that modal loop handles too.
    QTimer summaryWatch;
    summaryWatch.setInterval(1);
    QObject::connect(&summaryWatch, &QTimer::timeout, [&]() {
        QWidget *summary = QApplication::activeModalWidget();
        if (!summary || summary->objectName() != QLatin1String("BatchCompletedDialog") || !summary->isVisible())
            return;
        run.seconds = clock.nsecsElapsed() / 1e9;
        run.ended = true;
        if (const auto *title = summary->findChild<QLabel *>(QStringLiteral("title")))
            run.title = title->text();
        if (const auto *errors = summary->findChild<QPlainTextEdit *>(QStringLiteral("textarea_errors")))
            run.errorLines = errors->document()->blockCount() - (errors->toPlainText().isEmpty() ? 1 : 0);
        summaryWatch.stop();
        summary->close();
    });
    summaryWatch.start();
    auto *start = window.findChild<QPushButton *>(QStringLiteral("exportStartButton"));
    clock.start();
    QTest::mouseClick(start, Qt::LeftButton);
    // The summary's queue has deleted it once its modal loop has ended, before the wait sees the run end.
    if (!QTest::qWaitFor([&run]() { return run.ended; }, 600000))
        summaryWatch.stop();
    return run;
}

} // namespace

int main(int, char *argv[])
{
    TestSupport::prepareEnvironment();
    const QString folder = TestSupport::testRoot() + QStringLiteral("/out");
    int result = 1;
    {
        App::Application application(rerunBenchArgc, argv);
        MainWindow window;
        window.resize(application.primaryScreen()->availableSize());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::fprintf(stderr, "The window was not shown\n");

        window.newProject();
        Project::Project *project = application.currentProject();
        project->setCanvasSize(rerunBenchCanvas, true);
        window.addSolidLayer();
        window.addTextLayer(QStringLiteral("Item 0"));
        for (Project::Layer *layer : project->layers()) {
            auto *texts = qobject_cast<Project::TextLayer *>(layer);
            for (int item = 1; texts && item < rerunBenchItems; ++item)
                texts->appendItem(new Project::TextLayerItem(QStringLiteral("Item %1").arg(item), texts));
        }
        while (!project->batchOutputs().isEmpty())
            project->removeBatchOutput(project->batchOutputs().first());
        const QList<Project::Export::Format *> formats{new Project::Export::FormatJPEG, new Project::Export::FormatPNG,
                                                       new Project::Export::FormatTIFF};
        for (Project::Export::Format *format : formats) {
            auto *output = new Project::Export::BatchOutput(rerunBenchCanvas.width(), rerunBenchCanvas.height());
            output->setFormat(format);
            auto *local = new Project::Export::DestinationLocal;
            local->setDirectory(folder);
            output->setDestination(local);
            output->setFilenamePattern(QStringLiteral("{sequence}"));
            project->addBatchOutput(output);
        }
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("tabToggleButton")), Qt::LeftButton);
        const QString count = window.findChild<QLabel *>(QStringLiteral("exportCountLabel"))->text();

        const qreal ratio = window.devicePixelRatioF();
        std::printf("a batch of %s at %d x %d, through the main window of %d x %d device pixels (ratio %.0f)\n",
                    qPrintable(count), rerunBenchCanvas.width(), rerunBenchCanvas.height(),
                    qRound(window.width() * ratio), qRound(window.height() * ratio), ratio);
        const RerunBenchRun writing = rerunBenchRun(window);
        const int written = QDir(folder).entryList(QDir::Files).size();
        const RerunBenchRun again = rerunBenchRun(window);
        const int after = QDir(folder).entryList(QDir::Files).size();
        if (!writing.ended || !again.ended) {
            std::fprintf(stderr, "A run did not end within 10 minutes\n");
        } else {
            std::printf("%-40s %10s %8s %12s   %s\n", "run", "seconds", "files", "error lines", "summary");
            std::printf("%-40s %10.3f %8d %12d   %s\n", "writing every file", writing.seconds, written,
                        writing.errorLines, qPrintable(writing.title));
            std::printf("%-40s %10.3f %8d %12d   %s\n", "the same again, every file there", again.seconds,
                        after - written, again.errorLines, qPrintable(again.title));
            std::printf("the run again: %.2f ms a job, %.4f of the writing run's time\n",
                        again.seconds * 1e3 / qMax(1, again.errorLines), again.seconds / writing.seconds);
            result = 0;
        }
        window.closeProject(false);
    }
    QDir(TestSupport::testRoot()).removeRecursively();
    return result;
}
