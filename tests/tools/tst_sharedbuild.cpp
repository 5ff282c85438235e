#include "app/Constants.h"

#include <QProcess>
#include <QtTest>

// The README's two commands share one build: starting the program right after the tests were built must
// configure the build the same way and compile nothing.
class TestSharedBuild : public QObject
{
    Q_OBJECT

private slots:
    void startAfterTestCompilesNothing()
    {
        QProcess start;
        start.setProcessChannelMode(QProcess::MergedChannels);
        start.setWorkingDirectory(qEnvironmentVariable("BRELVO_SOURCE_DIR"));
        start.start(QStringLiteral("tools/start"), {QStringLiteral("--version")});
        QVERIFY2(start.waitForFinished(240000), "tools/start --version did not end within four minutes");
        const QString output = QString::fromLocal8Bit(start.readAll());
        QVERIFY2(start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("ninja: no work to do.")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("Building CXX")), qPrintable(output));
        QVERIFY2(output.contains(App::applicationVersion), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestSharedBuild)
#include "tst_sharedbuild.moc"
