// Starting the program: what a user sees for each way of starting it from the command line.
#include "project/Project.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

// Runs the real program as a separate process, once for each way of starting it, and checks what
// its user would see. The table of cases writes its input files first, then pairs arguments with
// the page, window title and error expected; one test body plays every row through a
// ProgramSession, which starts the program, queries it and quits it. The startup test uses a bare
// process instead, as that run has to end without being told to. The panorama case reads the
// canvas size from the open document.
class StartJourney : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void startupTestEndsByItself();
    void panoramaOpenedAtStartGetsTheDevicesCanvas();
};

// Qt Test calls this before the rows run, so the files written here are on disk for all of them.
// The column names and types must match the QFETCH lines in commandLine().
void StartJourney::commandLine_data()
{
    const QString folder = TestSupport::testRoot();
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    // The capital extensions here and on the poster make the rows cover file names that are not in
    // lower case.
    photo.save(folder + QStringLiteral("/photo.JPG"), "JPEG");
    {
        Project::Project poster(QSize(300, 200));
        poster.save(folder + QStringLiteral("/Poster.BRELVO"), QVariantMap());
    }
    QFile notes(folder + QStringLiteral("/notes.txt"));
    notes.open(QIODevice::WriteOnly);
    notes.write("text");
    notes.close();

    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("errorTitle");

    QTest::newRow("plain start") << QStringList{} << 0 << "Brelvo Pro" << "";
    QTest::newRow("new project") << QStringList{"--new"} << 1 << "Untitled project" << "";
    QTest::newRow("project, any case") << QStringList{folder + "/Poster.BRELVO"} << 1 << "Poster" << "";
    // An image opens the editor page in a new project, so the title is the untitled one, not the
    // picture's name.
    QTest::newRow("image") << QStringList{"--file", folder + "/photo.JPG"} << 1 << "Untitled project" << "";
    // No step creates missing.brelvo. Like the other failing rows, this one expects the error
    // first and then page 0 under the program's own title.
    QTest::newRow("missing file") << QStringList{"-f", folder + "/missing.brelvo"} << 0 << "Brelvo Pro" << "File not found";
    QTest::newRow("benchmark without its test images") << QStringList{"--benchmark"} << 0 << "Brelvo Pro" << "Missing test images.";
    QTest::newRow("unsupported file") << QStringList{folder + "/notes.txt"} << 0 << "Brelvo Pro" << "File error";
}

void StartJourney::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, page);
    QFETCH(QString, title);
    QFETCH(QString, errorTitle);

    // The row's tag names the session's folder, so a tag must be unique and usable as a folder
    // name.
    ProgramSession program(TestSupport::testRoot() + QStringLiteral("/") + QTest::currentDataTag());
    QVERIFY2(program.start(arguments), "the program did not start with its automation server");
    if (!errorTitle.isEmpty()) {
        BRELVO_TRY_VERIFY(program.modalTexts().contains(errorTitle));
        QVERIFY(program.answerMessageBox(QStringLiteral("OK")));
    }
    // Retried, since the page may still change after start() has returned.
    BRELVO_TRY_COMPARE(program.currentPage(), page);
    const QJsonObject window = program.client().request(QStringLiteral("widget_by_path"),
                                                        {{QStringLiteral("path"), QStringLiteral("MainWindow")}});
    const QJsonObject properties = program.client().request(
        QStringLiteral("object_properties"), {{QStringLiteral("oid"), window.value(QStringLiteral("oid"))}});
    const QString shownTitle = properties.value(QStringLiteral("windowTitle")).toString();
    // Only the beginning is compared, so the title may go on after the expected words.
    QVERIFY2(shownTitle.startsWith(title), qPrintable(shownTitle));
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

void StartJourney::startupTestEndsByItself()
{
    QProcess process;
    process.start(TestSupport::programDir() + QStringLiteral("/BrelvoPro"), {QStringLiteral("--test-startup")});
    // Also false when the program could not be started, not only when the time runs out.
    QVERIFY(process.waitForFinished(journeyStepTimeoutMs));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// A panorama wider than the device draws, given at start: the window opens it while the render thread may
// still be setting its device up, and the new project's canvas is still the largest of the picture's
// proportions that device draws (8192 x 289: 600 x 8192 / 17000 = 289.1), not the picture's own size.
void StartJourney::panoramaOpenedAtStartGetsTheDevicesCanvas()
{
    const QString home = TestSupport::testRoot() + QStringLiteral("/small-device");
    QVERIFY(QDir().mkpath(home));
    const QString picture = home + QStringLiteral("/panorama.png");
    QImage panorama(17000, 600, QImage::Format_RGB32);
    panorama.fill(QColor(40, 120, 200));
    QVERIFY(panorama.save(picture));

    ProgramSession program(home);
    program.standInSmallDevice();
    QVERIFY2(program.start({QStringLiteral("-f"), picture}), "the program did not start with its automation server");
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    // The canvas is read only once the picture's layer is in the document.
    BRELVO_TRY_VERIFY(program.documentJson().value(QStringLiteral("layers")).toArray().size() == 1);
    const QJsonObject canvas = program.documentJson().value(QStringLiteral("canvas")).toObject();
    // A missing width or height reads as 0, so a document without a canvas fails here too.
    QCOMPARE(QSize(canvas.value(QStringLiteral("width")).toInt(), canvas.value(QStringLiteral("height")).toInt()),
             QSize(8192, 289));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.quit());
    QCOMPARE(program.process().exitCode(), 0);
}

BRELVO_TEST_MAIN_WITH(QApplication, StartJourney)
#include "tst_startjourney.moc"
