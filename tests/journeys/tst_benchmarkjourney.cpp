// The render benchmark asked for on the command line: with its six test images in the user's
// documents it runs every case three times and leaves the averaged figures on standard output,
// then ends by itself with status 0 before the start-up guard would stop it.
#include "render/BenchmarkTestImages.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

// The photographs' pixel sizes divided by this in each direction: the cases keep their order
// and proportions while a run renders in moments on a processor device. At full size the
// eighteen runs need minutes of a whole processor, more than the guard allows on a shared or
// small machine; bench/bench_commandline_benchmark runs them.
constexpr int testImageReduction = 12;

} // namespace

class BenchmarkJourney : public QObject
{
    Q_OBJECT

private slots:
    void commandLineBenchmarkPrintsItsResults();
    void quittingDuringTheBenchmarkEndsTheProgram();

private:
    // Writes the six test images into the documents folder of a run whose home is the folder;
    // returns their sizes by case name.
    static QMap<QString, QSize> writeTestImages(const QString &home);
};

QMap<QString, QSize> BenchmarkJourney::writeTestImages(const QString &home)
{
    const QString folder = home + QStringLiteral("/Documents/Test Images/");
    QDir().mkpath(folder);
    QMap<QString, QSize> sizes;
    for (const QString &name : BenchmarkTestImages::caseNames()) {
        const QSize size = BenchmarkTestImages::imageSize(name) / testImageReduction;
        QString error;
        if (!BenchmarkTestImages::writeImage(folder + name + QStringLiteral(".jpg"), size, &error)) {
            qWarning().noquote() << error;
            return {};
        }
        sizes.insert(name, size);
    }
    return sizes;
}

void BenchmarkJourney::commandLineBenchmarkPrintsItsResults()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/benchmark");
    const QMap<QString, QSize> sizes = writeTestImages(home);
    QCOMPARE(sizes.size(), BenchmarkTestImages::caseNames().size());

    ProgramSession program(home);
    program.keepStandardOutputApart();
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(program.start({QStringLiteral("--benchmark")}), "the program did not start with its automation server");
    // The program's guard ends a run still going after 300 s with status 1, and the program then still
    // takes its time to end: the test's limit leaves room for both.
    const bool finished = program.process().waitForFinished(TestLimits::waitMs());
    const qint64 elapsed = clock.elapsed();
    const QString output = QString::fromUtf8(program.process().readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(program.process().readAllStandardError());
    QVERIFY2(finished, qPrintable(errors.right(4000)));
    qInfo().noquote() << "benchmark run took" << elapsed << "ms";
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    // The guard ends a run still going with status 1: 0 says the run ended by itself.
    QVERIFY2(program.process().exitCode() == 0, qPrintable(QStringLiteral("exit code %1 after %2 ms\n%3")
                                                               .arg(program.process().exitCode()).arg(elapsed).arg(errors.right(4000))));

    // The program's log shares standard output; the results come as one piece among its lines:
    // one block per case in the run's order, each the case's name, a line per step, an empty line.
    const QStringList lines = output.split(QLatin1Char('\n'));
    int line = lines.indexOf(BenchmarkTestImages::caseNames().first());
    QVERIFY2(line >= 0, qPrintable(QStringLiteral("no results on standard output:\n") + output.right(4000)));
    const QRegularExpression figures(QStringLiteral("^(.+),(\\d+(?:\\.\\d+)?(?:e[-+]\\d+)?),(\\d+(?:\\.\\d+)?(?:e[-+]\\d+)?)$"));
    for (const QString &name : BenchmarkTestImages::caseNames()) {
        QCOMPARE(lines.value(line++), name);
        QMap<QString, double> milliseconds;
        for (; line < lines.size() && !lines.at(line).isEmpty(); ++line) {
            const QRegularExpressionMatch match = figures.match(lines.at(line));
            if (match.hasMatch())
                milliseconds.insert(match.captured(1), match.captured(2).toDouble());
            else
                QVERIFY2(lines.at(line).endsWith(QStringLiteral(",skipped")), qPrintable(lines.at(line)));
        }
        QVERIFY2(line < lines.size(), qPrintable(name + QStringLiteral(": the block does not end")));
        ++line;
        // The edits that every installation renders each have their figures.
        const QSize size = sizes.value(name);
        for (const QString &step : {QStringLiteral("Resize Canvas %1x%2").arg(size.width()).arg(size.height()),
                                    QStringLiteral("Add Image"), QStringLiteral("Translate Image"), QStringLiteral("Add Text"),
                                    QStringLiteral("Add Area Mask"), QStringLiteral("Add Clarity effect")}) {
            QVERIFY2(milliseconds.value(step) > 0.0, qPrintable(name + QStringLiteral(": no figures for ") + step));
        }
    }
}

// Quitting while a run waits for its renders ends the program at once, as the start-up guard's
// quit must: nothing may keep waiting for a benchmark that will never go on.
void BenchmarkJourney::quittingDuringTheBenchmarkEndsTheProgram()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/quit");
    QCOMPARE(writeTestImages(home).size(), BenchmarkTestImages::caseNames().size());
    ProgramSession program(home);
    QVERIFY2(program.start({QStringLiteral("--benchmark")}), "the program did not start with its automation server");
    QVERIFY2(program.quit(), "the program did not end after quitting");
}

BRELVO_TEST_MAIN_WITH(QApplication, BenchmarkJourney)
#include "tst_benchmarkjourney.moc"
