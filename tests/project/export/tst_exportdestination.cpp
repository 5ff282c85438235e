/*
 * Checks the unit conversion and the two export destinations, a local folder and a printer,
 * without running an export. The destinations are driven through their setters and their JSON,
 * while a QSignalSpy on stateChanged shows whether a call counts as a change. Setting a value
 * already held must stay silent, and so must loading a print destination from JSON. validate() is
 * tried against the machine's real printer queues, so its second half runs only where one exists.
 */
#include "project/export/DestinationLocal.h"
#include "project/export/PrintSystem.h"
#include "project/export/PrintUnits.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest/QTest>

using namespace Project::Export;

class ExportDestinationTest : public QObject
{
    Q_OBJECT

private slots:
    void units_data();
    void units();
    void localDestination();
    void printSetters();
    void printJsonRoundTrip();
    void printFromEmptyObject();
    void validate();
};

void ExportDestinationTest::units_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("expected");

    // The factors are units per millimetre: a value is divided by the factor of its own unit and
    // multiplied by the target's. So 10 pt / 2.83465 is about 3.528 mm, with no second factor
    // because a millimetre counts as 1.
    QTest::newRow("mm to inch") << 25.4 << 0 << 2 << 25.4 * 0.03937000036239624;
    QTest::newRow("pt to mm") << 10.0 << 1 << 0 << 10.0 / 2.8346500396728516;
    QTest::newRow("pica to didot") << 3.0 << 3 << 4 << 3.0 / 0.23622199892997742 * 2.6525189876556396;
    QTest::newRow("cicero to mm") << 1.0 << 5 << 0 << 1.0 / 0.22164799273014069;
    // 9 and -1 name no unit. Both fall back to millimetres, so 7.5 comes back unchanged.
    QTest::newRow("unknown unit is mm") << 7.5 << 9 << -1 << 7.5;
}

void ExportDestinationTest::units()
{
    QFETCH(double, value);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, expected);

    QCOMPARE(convertUnit(value, from, to), expected);
    QCOMPARE(millimetresToPixels(25.4, 300.0), 300.0);
    QCOMPARE(pixelsToMillimetres(300.0, 300.0), 25.4);
}

void ExportDestinationTest::localDestination()
{
    DestinationLocal local;
    QCOMPARE(local.directory(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QSignalSpy spy(&local, &Destination::stateChanged);
    local.setDirectory(local.directory());
    QCOMPARE(spy.count(), 0);
    local.setDirectory(QStringLiteral("/tmp/out"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(local.toJson(), (QJsonObject{{"type", "Local"}, {"directory", "/tmp/out"}}));

    DestinationLocal read;
    // With the directory key left out, reading clears the Documents default instead of keeping it.
    read.fromJson(QJsonObject{{"type", "Local"}});
    QCOMPARE(read.directory(), QString());
}

void ExportDestinationTest::printSetters()
{
    DestinationPrint print;
    QSignalSpy spy(&print, &Destination::stateChanged);
    // These values match what a fresh object already holds, so a changed default shows up here as
    // an unexpected signal.
    print.setPrinter(QString());
    print.setScalePercent(1.0);
    print.setScaleAuto(true);
    print.setPositionAuto(true);
    print.setOrientation(0);
    print.setMarginMode(DestinationPrint::Default);
    // Within Qt's fuzzy equality: spin-box round trips must not mark the project changed.
    print.setPosition(QPointF(0.0, 1e-13));
    print.setMargins(QMarginsF(0, 0, 0, 0));
    QCOMPARE(spy.count(), 0);

    print.setPrinter(QStringLiteral("PDF"));
    print.setPageSize(QStringLiteral("A4"));
    print.setOrientation(1);
    print.setScaleAuto(false);
    print.setScalePercent(0.5);
    print.setPositionAuto(false);
    print.setPosition(QPointF(10, 20));
    print.setMarginMode(DestinationPrint::Custom);
    print.setMargins(QMarginsF(1, 2, 3, 4));
    // One signal for each of the nine calls above, since each moves its own field away from the
    // default.
    QCOMPARE(spy.count(), 9);
}

void ExportDestinationTest::printJsonRoundTrip()
{
    DestinationPrint print;
    print.setPrinter(QStringLiteral("Office"));
    print.setPageSize(QStringLiteral("Letter"));
    print.setOrientation(1);
    print.setScaleAuto(false);
    print.setScalePercent(1.25);
    // positionAuto is left at its default, true, yet the position must still be stored. The same
    // goes for the margins below under mode None.
    print.setPosition(QPointF(12.5, 7));
    print.setMarginMode(DestinationPrint::None);
    print.setMargins(QMarginsF(1.5, 2, 3, 4.25));

    const QJsonObject expected = QJsonDocument::fromJson(R"({"type":"Print","printer":"Office","pageSize":"Letter",
        "orientation":1,"scaleAuto":false,"scalePercent":1.25,"positionAuto":true,
        "position":{"x":12.5,"y":7},"marginMode":"None",
        "margins":{"left":1.5,"top":2,"right":3,"bottom":4.25}})").object();
    QCOMPARE(print.toJson(), expected);

    DestinationPrint read;
    QSignalSpy spy(&read, &Destination::stateChanged);
    read.fromJson(expected);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(read.toJson(), expected);
    QCOMPARE(read.margins(), QMarginsF(1.5, 2, 3, 4.25));
}

void ExportDestinationTest::printFromEmptyObject()
{
    DestinationPrint read;
    // Missing keys read as false, zero or empty, not as the defaults of a fresh object: scaleAuto
    // goes from true to false and scalePercent from 1.0 to 0.0. A missing margin mode falls back
    // to Default.
    read.fromJson(QJsonObject());
    QCOMPARE(read.printer(), QString());
    QCOMPARE(read.scaleAuto(), false);
    QCOMPARE(read.scalePercent(), 0.0);
    QCOMPARE(read.positionAuto(), false);
    QCOMPARE(read.marginMode(), int(DestinationPrint::Default));
    QCOMPARE(read.position(), QPointF());
    QCOMPARE(read.toJson().value("marginMode").toString(), QStringLiteral("Default"));
}

void ExportDestinationTest::validate()
{
    DestinationPrint print;
    QVERIFY(!print.validate());
    print.setPageSize(QStringLiteral("A4"));
    print.setPrinter(QStringLiteral("No such printer here"));
    QVERIFY(!print.validate());

    const QStringList printers = QPrinterInfo::availablePrinterNames();
    QCOMPARE(printersAvailable(), !printers.isEmpty());
    // The checks above hold on any machine; those below need a real queue and the page sizes it
    // supports.
    if (printers.isEmpty())
        QSKIP("No printer queue on this machine (start cupsd with the PDF queue to run the rest)");

    const QString printer = printers.first();
    const QList<QPageSize> sizes = QPrinterInfo::printerInfo(printer).supportedPageSizes();
    QVERIFY(!sizes.isEmpty());
    print.setPrinter(printer);
    print.setPageSize(sizes.first().key());
    QVERIFY(print.validate());
    print.setPageSize(QStringLiteral("NoSuchPage"));
    QVERIFY(!print.validate());
    // Printer names are case-sensitive.
    print.setPageSize(sizes.first().key());
    // Takes whichever case differs from the real name: PDF becomes pdf, while a name already in
    // lower case goes to upper case.
    print.setPrinter(printer.toLower() == printer ? printer.toUpper() : printer.toLower());
    QVERIFY(!print.validate());
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, ExportDestinationTest)
#include "tst_exportdestination.moc"
