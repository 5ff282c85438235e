// A test program whose function makes a call or a connection by name that reaches nothing fails that
// function, as the test runner reports it, and the run; a call made on another thread fails the run.
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TiedProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QtTest>

#include <thread>

namespace {

// Set for the run of the inner test object, which the outer test starts once per function.
const char *const innerRunVariable = "BRELVO_TEST_UNREACHED_INNER";

} // namespace

// Run in a child process, one function at a time. Only callReachesASlot checks a result itself;
// the other functions drop theirs, so their failure has to come from how the run treats Qt's
// warning. No slot or signal may be named missing here, or those calls would reach something.
class UnreachedCallsInner : public QObject
{
    Q_OBJECT

public slots:
    // Has to stay a slot, since a call by name finds only what the meta-object lists. It is also
    // the valid end of connectionFromNoSignal, which leaves the signal as the one thing lacking
    // there.
    void reached() {}

private slots:
    void callReachesASlot() { QVERIFY(QMetaObject::invokeMethod(this, "reached")); }
    void callReachesNothing() { QMetaObject::invokeMethod(this, "missing"); }
    void connectionFromNoSignal() { QObject::connect(this, SIGNAL(missing()), this, SLOT(reached())); }
    // QObject does have destroyed(), so only the slot's name is wrong.
    void connectionToNoSlot() { QObject::connect(this, SIGNAL(destroyed()), this, SLOT(missing())); }
    void callFromAnotherThreadReachesNothing()
    {
        // The name is looked up in the calling thread before anything is queued, and join() keeps
        // that lookup within this function's time.
        std::thread([this] { QMetaObject::invokeMethod(this, "missing", Qt::QueuedConnection); }).join();
    }
};

class UnreachedCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheFunctionWhoseCallReachesNothingFails_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("warning");
        QTest::newRow("call reaching a slot") << "callReachesASlot" << false << QString();
        QTest::newRow("call reaching nothing") << "callReachesNothing" << true << "No such method";
        QTest::newRow("connection from no signal") << "connectionFromNoSignal" << true << "No such signal";
        QTest::newRow("connection to no slot") << "connectionToNoSlot" << true << "No such slot";
        QTest::newRow("call on another thread") << "callFromAnotherThreadReachesNothing" << true << "No such method";
    }

    void onlyTheFunctionWhoseCallReachesNothingFails()
    {
        QFETCH(QString, function);
        QFETCH(bool, fails);
        QFETCH(QString, warning);
        TiedProcess inner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(innerRunVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("BRELVO_TEST_ROOT"), TestSupport::testRoot() + QStringLiteral("/inner"));
        inner.setProcessEnvironment(environment);
        // Warnings and the QtTest report may go to different streams; merged, both are found in
        // one text.
        inner.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the function makes QtTest run it alone, so the exit code speaks for this row
        // only.
        inner.start(QCoreApplication::applicationFilePath(), {function});
        QVERIFY(inner.waitForFinished(TestLimits::waitMs()));
        const QString said = QString::fromLocal8Bit(inner.readAll());
        // Checked before the exit code, as a crashed run could otherwise pass for the failure a
        // row expects.
        QCOMPARE(inner.exitStatus(), QProcess::NormalExit);
        QVERIFY2((inner.exitCode() != 0) == fails, qPrintable(said));
        if (!fails)
            return;
        // The case-sensitive search for "reaches nothing" is not met by the name
        // callReachesNothing in the report.
        QVERIFY2(said.contains(QStringLiteral("reaches nothing")) && said.contains(warning), qPrintable(said));
        // A call of the test function's own thread fails that function.
        if (function != QLatin1String("callFromAnotherThreadReachesNothing"))
            QVERIFY2(said.contains(QStringLiteral("FAIL!  : UnreachedCallsInner::") + function), qPrintable(said));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(innerRunVariable)) {
        UnreachedCallsInner inner;
        return TestSupport::runTests(&inner, argc, argv);
    }
    UnreachedCallsTest test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_unreachedcalls.moc"
