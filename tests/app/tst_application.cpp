/*
 * Covers the program from outside and from inside. The rows of command lines are run one by one
 * against the built executable as a child process, whose output and exit code are compared. The
 * other test works in this process on the settings singleton and the running application object,
 * and follows one override setting while the current project is replaced, loaded from a file and
 * reset. Its steps share that state and build on one another, so their order matters.
 */
#include "app/Application.h"
#include "tests/support/ProgramTestApplication.h"
#include "app/Settings.h"
#include "project/Project.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include <memory>

class ApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void overridesFollowTheCurrentProject();
};

void ApplicationTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");

    QTest::newRow("-v") << QStringList{"-v"} << 0 << "Brelvo Pro 1.2.0";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "Brelvo Pro 1.2.0";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Open project or image file";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 1 << "Unknown option 'bogus'";
    QTest::newRow("-f without value") << QStringList{"-f"} << 1 << "Missing value after '-f'";
    // The start-up test builds the window with a new project and ends by itself after a second.
    QTest::newRow("start-up test") << QStringList{"--test-startup"} << 0 << "";
}

void ApplicationTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child build its window on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // Merging the channels lets the checks find a message whether it goes to standard output or to
    // standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(TestSupport::programDir() + QStringLiteral("/BrelvoPro"), arguments);
    // As long as the test may still run: the sanitizer build, started beside the whole suite with no kernel
    // compiled yet, compiles the kernels and builds the window many times slower.
    if (!process.waitForFinished(TestLimits::waitMs())) {
        // The second wait collects the killed child, so that its remaining output can be read for
        // the failure message.
        process.kill();
        process.waitForFinished();
        QFAIL(qPrintable(QStringLiteral("the program did not end; it wrote:\n") + QString::fromLocal8Bit(process.readAll())));
    }
    const QString text = QString::fromLocal8Bit(process.readAll());
    // An exit code means something only after a normal exit, so this comes before the code is
    // compared.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(text.contains(output), qPrintable(text));
    QCOMPARE(process.exitCode(), status);
    // "--version" begins with two dashes and so fails the "-v" prefix test; it needs its own
    // comparison. For both spellings the version must be the whole output, not just a part of it.
    if (arguments.value(0).startsWith(QStringLiteral("-v")) || arguments.value(0) == QLatin1String("--version"))
        QCOMPARE(text.trimmed(), QStringLiteral("Brelvo Pro 1.2.0"));
}

void ApplicationTest::overridesFollowTheCurrentProject()
{
    auto *application = static_cast<App::Application *>(QCoreApplication::instance());
    App::Settings &settings = App::Settings::instance();
    const QString key = QStringLiteral("metadata/creator");

    // A client's file carries its creator.
    settings.setValue(key, QStringLiteral("Client A"), App::Override);
    const QString clientFile = TestSupport::testRoot() + QStringLiteral("/client.brelvo");
    {
        Project::Project client(QSize(100, 100));
        QVERIFY(client.save(clientFile, QVariantMap()));
    }

    // Replacing the project has to drop "Client A" from the overrides first; otherwise the value
    // read after opening the file could be the one set above.
    application->setCurrentProject(new Project::Project());
    QVERIFY(!settings.contains(key, App::Override));
    QVariantMap viewer;
    QVERIFY(application->currentProject()->open(clientFile, viewer));
    QCOMPARE(settings.value(key).toString(), QStringLiteral("Client A"));

    // The next project starts without it and does not write it into its own file.
    application->setCurrentProject(new Project::Project(QSize(200, 200)));
    QVERIFY(!settings.contains(key, App::Override));
    // The project is also reachable as a Qt property, which must give the same object as the
    // getter.
    QCOMPARE(application->property("currentProject").value<QObject *>(),
             static_cast<QObject *>(application->currentProject()));
    const QString nextFile = TestSupport::testRoot() + QStringLiteral("/next.brelvo");
    QVERIFY(application->currentProject()->save(nextFile, QVariantMap()));
    QVERIFY(!application->currentProject()->toJson().value(QStringLiteral("settings")).toObject().contains(key));

    // The earlier override is already gone, so a new one is needed to show that a reset clears it
    // too.
    settings.setValue(key, QStringLiteral("Client B"), App::Override);
    application->resetCurrentProject();
    QVERIFY(!application->currentProject());
    QVERIFY(!settings.contains(key, App::Override));
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, ApplicationTest)
#include "tst_application.moc"
