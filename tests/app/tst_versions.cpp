/*
 * Runs App::compareVersions, App::isNewerVersion and App::isOlderVersion over tables of version
 * pairs. The comparison gives -1, 0 or 1 and goes part by part; the other two add a switch that
 * limits them to the major number.
 */
#include "app/Utilities.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

class TestVersions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("missing part counts as zero") << "1.2" << "1.2.0" << 0;
        QTest::newRow("numeric, not textual") << "1.10.0" << "1.9.9" << 1;
        QTest::newRow("longer is newer") << "1.2.0" << "1.2.0.1" << -1;
        // At the third part "x" stands against 0, and the number wins.
        QTest::newRow("text loses to a number") << "1.2.x" << "1.2.0" << -1;
        QTest::newRow("two texts are equal") << "1.2.x" << "1.2.y" << 0;
        QTest::newRow("both empty") << "" << "" << 0;
        QTest::newRow("empty is older") << "" << "1" << -1;
        QTest::newRow("anything beats empty") << "1" << "" << 1;
        QTest::newRow("empty parts dropped") << "1..2" << "1.2" << 0;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(App::compareVersions(a, b), expected);
        // Swapping the arguments must flip the sign, so each row also tests its mirror image.
        QCOMPARE(App::compareVersions(b, a), -expected);
    }

    void newerOlder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("majorOnly");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<bool>("older");
        QTest::newRow("major jump") << "2.0.0" << "1.9.3" << true << true << false;
        QTest::newRow("minor counts in full") << "1.3.0" << "1.2.0" << false << true << false;
        // Both results are false: with only the major counted, 1 equals 1.
        QTest::newRow("minor ignored when major only") << "1.3.0" << "1.2.0" << true << false << false;
        QTest::newRow("suffix rewritten") << "1.2.0-beta_2" << "1.0.0" << true << false << false;
        // With two parts the minor still counts although majorOnly is set: 1.2 is newer than
        // 1.0.0, unlike the three-part 1.3.0 above.
        QTest::newRow("two parts are left alone") << "1.2" << "1.0.0" << true << true << false;
    }
    void newerOlder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, majorOnly);
        QFETCH(bool, newer);
        QFETCH(bool, older);
        QCOMPARE(App::isNewerVersion(a, b, majorOnly), newer);
        QCOMPARE(App::isOlderVersion(a, b, majorOnly), older);
    }
};

BRELVO_TEST_MAIN_WITH(QCoreApplication, TestVersions)
#include "tst_versions.moc"
