/*
 * Checks the diagnostics report from the helper process up to the saved text file. The helper is
 * run once by itself; the dialog tests then pass a program to collectReport() and read the text
 * through waitForReport() when the placeholder has gone. SystemProbe is tested apart from the
 * dialog, with shell commands that hang or flood until it ends them. Crash reports lie on disk and
 * outlast a test, so the tests that count them empty the folder first.
 */
#include "app/Utilities.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/DiagnosticsDialog.h"
#include "ui/dialogs/SystemProbe.h"

#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>

// Needs real programs around it: the helper in the resources folder, the crash target, and /bin/sh
// and /bin/true from the system.
class TestDiagnosticsDialog : public QObject
{
    Q_OBJECT

private:
    QString helper() const { return TestSupport::programDir() + QStringLiteral("/resources/bin/sysprobe"); }

    void makeCrashReport()
    {
        // A real crash, written by the crash handler of a process that shares this test's folders.
        QProcess target;
        target.start(QStringLiteral(BRELVO_CRASH_TARGET), {QStringLiteral("abort")});
        QVERIFY(target.waitForFinished(TestLimits::waitMs()));
        // An ordinary exit, even with an error code, would mean that there was no crash and so no
        // report to count.
        QCOMPARE(target.exitStatus(), QProcess::CrashExit);
    }

    // Polls the text field until the "Collecting" placeholder is gone. The outcome of the wait is
    // dropped: after a timeout the placeholder itself is returned, and the caller's checks on the
    // text fail.
    QString waitForReport(DiagnosticsDialog &dialog)
    {
        auto *report = dialog.findChild<QPlainTextEdit *>(QStringLiteral("input_report"));
        (void)TestLimits::waitFor([report] { return !report->toPlainText().startsWith(QStringLiteral("Collecting")); });
        return report->toPlainText();
    }

private slots:
    // The file dialog is driven like a user would drive it, so it must be Qt's own.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    void helperReportsTheMachine()
    {
        QProcess probe;
        probe.start(helper(), {QStringLiteral("diagnostics")});
        QVERIFY2(probe.waitForFinished(TestLimits::waitMs()), qPrintable(probe.errorString()));
        QCOMPARE(probe.exitCode(), 0);
        const QString output = QString::fromUtf8(probe.readAllStandardOutput());
        for (const char *section : {"system:\n", "processor:\n", "memory:\n", "monitors:\n", "opengl:\n", "opencl:\n"})
            QVERIFY2(output.contains(QLatin1String(section)), section);
    }

    void reportHoldsGraphicsAndCrashesAndSaves()
    {
        // Reports left by an earlier run would break the count of exactly one below.
        QDir(App::crashDumpLocation()).removeRecursively();
        makeCrashReport();
        QDir reports(App::crashReportsLocation());
        // Neither other files nor folders count.
        QVERIFY(reports.mkpath(QStringLiteral("folder.dmp")));
        QFile other(reports.filePath(QStringLiteral("notes.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        DiagnosticsDialog dialog;
        dialog.collectReport(helper());
        TestSupport::showActive(&dialog);
        auto *save = dialog.findChild<QPushButton *>(QStringLiteral("btn_saveReport"));
        QVERIFY(!save->isEnabled());
        const QString report = waitForReport(dialog);
        QVERIFY(save->isEnabled());
        QVERIFY2(report.startsWith(QStringLiteral("system:\n")), qPrintable(report.left(200)));
        QVERIFY(report.contains(QStringLiteral("graphics:\n    vendor: ")));
        // llvmpipe is Mesa's software renderer, so this test needs a session that draws without a
        // graphics card's driver.
        QVERIFY2(report.contains(QStringLiteral("    renderer: llvmpipe")), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("    Device name: ")));
        QVERIFY(report.contains(QStringLiteral("\ndisplays:\n    - ")));
        QVERIFY(report.contains(QStringLiteral("    - main window scaling factor: 1.0\n")));
        const int crashes = report.indexOf(QStringLiteral("crashes:\n"));
        QVERIFY(crashes > 0);
        // Takes what follows the heading to the end of the report, without empty lines and without
        // the heading itself. The crash list has to come last, or the lines of a later section
        // would be counted as crashes.
        const QStringList crashLines = report.mid(crashes).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
        QCOMPARE(crashLines.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^    - crash-\\d+-\\d+\\.dmp    \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\)    \\d+ bytes$"))
                     .match(crashLines.first())
                     .hasMatch(),
                 qPrintable(crashLines.first()));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_crashCount"))->text(),
                 QStringLiteral("1 crash report(s) from Brelvo Pro are saved on this computer."));
        QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("btn_revealCrashes"))->isVisible());

        // Saving over a longer file leaves exactly the report and a line end.
        const QString path = TestSupport::testRoot() + QStringLiteral("/scratch/report.txt");
        QFile longer(path);
        QVERIFY(longer.open(QIODevice::WriteOnly));
        // Twice the report's length in characters, so that bytes left over from a file that was
        // not shortened show in the comparison at the end.
        longer.write(QByteArray(report.size() * 2, 'x'));
        longer.close();
        // A timer does not fire again while its own handler runs a nested dialog: the question
        // whether to replace the file gets a timer of its own.
        auto *confirm = new QTimer(&dialog);
        confirm->setInterval(10);
        connect(confirm, &QTimer::timeout, [confirm] {
            if (auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                confirm->stop();
                QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
            }
        });
        auto *poll = new QTimer(&dialog);
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, [poll, confirm, path] {
            if (auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                // The order counts: this timer stops, the other starts, and only then comes the
                // click, which does not return until the question about replacing the file is
                // answered.
                poll->stop();
                confirm->start();
                chooser->selectFile(path);
                QTest::mouseClick(chooser->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save), Qt::LeftButton);
            }
        });
        // Has to run before the click on the save button, which stays in the modal file dialog
        // until the timers have dealt with it.
        poll->start();
        QTest::mouseClick(save, Qt::LeftButton);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), report + QLatin1Char('\n'));
    }

    // A program showing at a display scale starts the helper in its environment: the helper still
    // gives each screen's own pixels, as the screen has them.
    void helperGivesTheScreensOwnPixelsAtAnyDisplayScale()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Size times ratio gives the screen's own pixels. A helper misled by the factor of 2 below
        // would report half of them, 960 x 540 for a screen of 1920 x 1080.
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        const QString expected = QStringLiteral(": %1 x %2 pixels, ").arg(pixels.width()).arg(pixels.height());
        // The application here already runs at its own scale, so the variable takes effect in the
        // helper, which inherits the environment. The guard removes it on a failed check too.
        qputenv("QT_SCALE_FACTOR", "2");
        const auto unscaled = qScopeGuard([] { qunsetenv("QT_SCALE_FACTOR"); });
        DiagnosticsDialog dialog;
        dialog.collectReport(helper());
        const QString report = waitForReport(dialog);
        const int monitors = report.indexOf(QStringLiteral("monitors:\n"));
        QVERIFY2(monitors >= 0, qPrintable(report.left(400)));
        const QString firstScreen = report.mid(monitors).section(QLatin1Char('\n'), 1, 1);
        QVERIFY2(firstScreen.contains(expected), qPrintable(firstScreen + QStringLiteral(" lacks") + expected));
    }

    void noCrashReports()
    {
        QDir(App::crashDumpLocation()).removeRecursively();
        DiagnosticsDialog dialog;
        dialog.collectReport(helper());
        TestSupport::showActive(&dialog);
        // Checked after the dialog is shown, because before that its children count as not visible
        // whatever their own state.
        QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("btn_revealCrashes"))->isVisible());
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_crashCount"))->text(),
                 QStringLiteral("There are no crash reports saved on this system."));
        QVERIFY(waitForReport(dialog).endsWith(QStringLiteral("crashes:\n    - No saved crash reports on this machine.\n")));
    }

    void aHelperThatFailsGivesTheFailureSentence_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << "/nonexistent/sysprobe";
        // /bin/true ends with success but writes nothing: an empty output counts as a failure,
        // just as a program that cannot be started does.
        QTest::newRow("silent") << "/bin/true";
    }

    void aHelperThatFailsGivesTheFailureSentence()
    {
        QFETCH(QString, program);
        DiagnosticsDialog dialog;
        dialog.collectReport(program);
        TestSupport::showActive(&dialog);
        QCOMPARE(waitForReport(dialog),
                 QStringLiteral("Report could not be generated! Please try running Brelvo Pro as an Administrator."));
        QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("btn_saveReport"))->isEnabled());
    }

    void aHangingOrFloodingHelperIsEndedInTime_data()
    {
        // Helpers that never end by themselves: a report comes only because the probe ends them.
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("hasOutput");
        // exec replaces the shell, so the process that the probe ends is the sleep or the flood
        // itself, and none is left running behind it.
        QTest::newRow("hangs after a line") << "echo first line; exec sleep infinity" << true;
        QTest::newRow("hangs silently") << "exec sleep infinity" << false;
        QTest::newRow("floods") << "exec yes flood" << true;
    }

    void aHangingOrFloodingHelperIsEndedInTime()
    {
        QFETCH(QString, script);
        QFETCH(bool, hasOutput);
        SystemProbe probe(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        QSignalSpy finished(&probe, &SystemProbe::finished);
        // The GUI thread keeps answering while the helper runs: an event queued once the probe has
        // started is handled before the probe is done (a deadline or many reads of the flood away).
        probe.start(1500);
        QVERIFY(probe.isRunning());
        // Starts false, so an event that is never handled fails the test just as one handled too
        // late does.
        bool runningWhenHandled = false;
        QTimer::singleShot(0, this, [&probe, &runningWhenHandled] { runningWhenHandled = probe.isRunning(); });
        QVERIFY(finished.wait(TestLimits::waitMs()));
        QVERIFY(runningWhenHandled);
        const QByteArray output = finished.first().first().toByteArray();
        QCOMPARE(!output.isEmpty(), hasOutput);
        // The flood has no end of its own, so what is kept of it needs a ceiling.
        QVERIFY(output.size() <= SystemProbe::maximumOutputBytes);
        QVERIFY(!probe.isRunning());
        // A second report would have been queued by now.
        QVERIFY(TestLimits::handleQueuedEvents());
        // A flooding helper can run into both the size limit and the deadline, and still one
        // report has to come out.
        QCOMPARE(finished.size(), 1);
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestDiagnosticsDialog)
#include "tst_diagnosticsdialog.moc"
