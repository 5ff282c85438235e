/*
 * Checks that the port App::freeTcpPort() names can be listened on, and that the data, crash and
 * cache folders lie under the test root.
 */
#include "app/Utilities.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

class TestUtilities : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freePortCanBeListenedOn()
    {
        const quint16 port = App::freeTcpPort();
        QVERIFY(port > 0);
        QTcpServer server;
        // The port has to be free again by the time it is returned, or listen() fails.
        QVERIFY2(server.listen(QHostAddress::LocalHost, port), qPrintable(server.errorString()));
    }

    void crashFoldersLieInTheDataFolder()
    {
        QVERIFY(!App::appDataLocation().isEmpty());
        QCOMPARE(App::crashDumpLocation(), App::appDataLocation() + QStringLiteral("/crashes"));
        QCOMPARE(App::crashReportsLocation(), App::appDataLocation() + QStringLiteral("/crashes/reports"));
        // Keeps the tests away from the user's real data folder.
        QVERIFY(App::appDataLocation().startsWith(TestSupport::testRoot()));
        QVERIFY(App::cacheLocation().startsWith(TestSupport::testRoot()));
    }
};

BRELVO_TEST_MAIN_WITH(QCoreApplication, TestUtilities)
#include "tst_utilities.moc"
