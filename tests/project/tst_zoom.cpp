/*
 * Checks the project's zoom: the table of levels and labels, the steps zoomIn and zoomOut take
 * through it, and the results for sizes and numbers that have no usable ratio. QtTest runs each
 * private slot as a test and calls a slot's _data partner first for its rows. Each test builds its
 * own Project or reads the static table, so no state passes between them.
 */
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>

class ZoomTest : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void stepsWalkTheWholeTable();
    void undefinedAndEmptyInputsStayFinite_data();
    void undefinedAndEmptyInputsStayFinite();
};

void ZoomTest::table_data()
{
    QTest::addColumn<float>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("fit") << 0.0f << QStringLiteral("Fit");
    QTest::newRow("6.25") << 0.0625f << QStringLiteral("6.25%");
    QTest::newRow("12.5") << 0.125f << QStringLiteral("12.5%");
    QTest::newRow("25") << 0.25f << QStringLiteral("25%");
    QTest::newRow("33.3") << 0.333f << QStringLiteral("33.3%");
    QTest::newRow("50") << 0.5f << QStringLiteral("50%");
    QTest::newRow("66.6") << 0.666f << QStringLiteral("66.6%");
    QTest::newRow("75") << 0.75f << QStringLiteral("75%");
    QTest::newRow("100") << 1.0f << QStringLiteral("100%");
    QTest::newRow("200") << 2.0f << QStringLiteral("200%");
    QTest::newRow("400") << 4.0f << QStringLiteral("400%");
    QTest::newRow("800") << 8.0f << QStringLiteral("800%");
    QTest::newRow("1600") << 16.0f << QStringLiteral("1600%");
    QTest::newRow("3200") << 32.0f << QStringLiteral("3200%");
}

void ZoomTest::table()
{
    QFETCH(float, key);
    QFETCH(QString, label);
    const QMap<float, QString> levels = Project::Project::zoomLevels();
    QCOMPARE(levels.size(), 14);
    // Float keys match only when exactly equal, so the rows use literals such as 0.333f rather
    // than a computed 1/3.
    QVERIFY(levels.contains(key));
    QCOMPARE(levels.value(key), label);
}

void ZoomTest::stepsWalkTheWholeTable()
{
    Project::Project project;
    project.updateFitZoom(QSize(600, 900));
    QCOMPARE(project.zoomLevel(), 0.5f);
    // QMap returns its keys in ascending order: index 0 is the fit entry 0.0, index 1 is 0.0625
    // and the last is 32.
    const QList<float> keys = Project::Project::zoomLevels().keys();

    // Up from fit: every key above the fit zoom in turn, then nothing past the last.
    QList<float> visited;
    for (int i = 0; i < keys.size(); ++i) {
        project.zoomIn();
        // At the top zoomIn leaves the level as it is, and the repeat is not recorded: 14 presses
        // from 0.5 record the 8 keys from 0.666 to 32.
        if (visited.isEmpty() || visited.last() != project.zoomLevelFixed())
            visited.append(project.zoomLevelFixed());
    }
    QCOMPARE(visited, keys.mid(keys.indexOf(0.666f)));
    QVERIFY(!project.zoomToFit());

    // Down again: every key, and below the smallest fixed step the view fits again.
    visited.clear();
    for (int i = 0; i < keys.size(); ++i) {
        project.zoomOut();
        if (project.zoomToFit())
            break;
        visited.append(project.zoomLevelFixed());
    }
    // Leaves out the fit entry and 32, where the walk down starts: 12 keys, 0.0625 to 16, reversed
    // to run from 16 down.
    QList<float> downward = keys.mid(1, keys.size() - 2);
    std::reverse(downward.begin(), downward.end());
    QCOMPARE(visited, downward);
    QVERIFY(project.zoomToFit());
    QCOMPARE(project.panOffset(), QVector2D(0, 0));
}

void ZoomTest::undefinedAndEmptyInputsStayFinite_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("viewport");
    // Dividing viewport by canvas, or the reverse, would meet a zero side in each of these rows,
    // giving infinity or, for 0/0, NaN.
    QTest::newRow("empty viewport") << QSize(1200, 1800) << QSize(0, 0);
    QTest::newRow("flat viewport") << QSize(1200, 1800) << QSize(800, 0);
    QTest::newRow("empty canvas") << QSize(0, 0) << QSize(800, 600);
}

void ZoomTest::undefinedAndEmptyInputsStayFinite()
{
    QFETCH(QSize, canvas);
    QFETCH(QSize, viewport);
    Project::Project project;
    project.setCanvasSize(canvas, false);
    QVERIFY(std::isfinite(project.computeFitZoom(viewport)));
    QVERIFY(std::isfinite(project.updateFitZoom(viewport)));
    // Zero is finite too, so the checks above would let it pass.
    QVERIFY(project.zoomLevel() > 0.0f);

    // An undefined zoom is refused like one out of range; an undefined pan is held at the edge.
    QSignalSpy fixed(&project, &Project::Project::zoomLevelFixedChanged);
    project.setZoomLevelFixed(std::numeric_limits<float>::quiet_NaN(), true);
    project.setZoomLevelFixed(std::numeric_limits<float>::infinity(), true);
    QCOMPARE(fixed.size(), 0);
    // No fixed zoom was accepted before this, so the new project's 1.0 must still stand.
    QCOMPARE(project.zoomLevelFixed(), 1.0f);
    project.setPanOffset(QVector2D(std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()));
    QVERIFY(std::isfinite(project.panOffset().x()));
    QVERIFY(std::isfinite(project.panOffset().y()));
}

BRELVO_TEST_MAIN_WITH(QCoreApplication, ZoomTest)
#include "tst_zoom.moc"
