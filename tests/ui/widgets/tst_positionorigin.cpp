#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/PositionOrigin.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QtTest>

class TestPositionOrigin : public QObject
{
    Q_OBJECT

private:
    static QStringList checkedNames(const PositionOrigin &popup)
    {
        QStringList names;
        for (QPushButton *button : popup.findChildren<QPushButton *>())
            if (button->isChecked())
                names.append(button->objectName());
        return names;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Project::Layer::OriginPoint>();
    }

    void ninePositions_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("top left") << int(Project::Layer::TopLeft) << "topLeft" << 0 << 0;
        QTest::newRow("top centre") << int(Project::Layer::TopCenter) << "topCenter" << 0 << 1;
        QTest::newRow("top right") << int(Project::Layer::TopRight) << "topRight" << 0 << 2;
        QTest::newRow("middle left") << int(Project::Layer::MiddleLeft) << "middleLeft" << 1 << 0;
        QTest::newRow("middle centre") << int(Project::Layer::MiddleCenter) << "middleCenter" << 1 << 1;
        QTest::newRow("middle right") << int(Project::Layer::MiddleRight) << "middleRight" << 1 << 2;
        QTest::newRow("bottom left") << int(Project::Layer::BottomLeft) << "bottomLeft" << 2 << 0;
        QTest::newRow("bottom centre") << int(Project::Layer::BottomCenter) << "bottomMiddle" << 2 << 1;
        QTest::newRow("bottom right") << int(Project::Layer::BottomRight) << "bottomRight" << 2 << 2;
    }

    void ninePositions()
    {
        QFETCH(int, origin);
        QFETCH(QString, buttonName);
        QFETCH(int, row);
        QFETCH(int, column);

        PositionOrigin popup;
        popup.setOrigin(Project::Layer::MiddleCenter);
        popup.show();
        QVERIFY(TestLimits::waitForWindowExposed(&popup));
        QCOMPARE(popup.size(), QSize(90, 90));

        auto *button = popup.findChild<QPushButton *>(buttonName);
        QVERIFY(button);
        // Thirds of the 90-pixel square, left to right and top to bottom.
        QCOMPARE(button->geometry().center().x() / 30, column);
        QCOMPARE(button->geometry().center().y() / 30, row);

        QSignalSpy changed(&popup, &PositionOrigin::originChanged);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<Project::Layer::OriginPoint>(), Project::Layer::OriginPoint(origin));
        QVERIFY(!popup.isVisible());
        QCOMPARE(checkedNames(popup), QStringList{buttonName});

        // Picking the origin already shown reports it again and keeps it checked.
        popup.show();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(checkedNames(popup), QStringList{buttonName});

        // Setting from outside checks the same button and emits nothing.
        popup.setOrigin(Project::Layer::MiddleCenter);
        popup.setOrigin(Project::Layer::OriginPoint(origin));
        QCOMPARE(checkedNames(popup), QStringList{buttonName});
        QCOMPARE(changed.count(), 2);
    }

    void originOutOfRangeChecksNothing()
    {
        PositionOrigin popup;
        popup.setOrigin(Project::Layer::TopLeft);
        popup.setOrigin(Project::Layer::OriginPoint(9));
        QVERIFY(checkedNames(popup).isEmpty());
    }

    void moveToAnchorPlacesRightEdgeAtPoint()
    {
        PositionOrigin popup;
        popup.moveToAnchor(QPoint(500, 300));
        QCOMPARE(popup.pos(), QPoint(410, 302));
    }

    // Shown with the keys, the popup closes on Escape and picks nothing.
    void escapeClosesWithoutAPick()
    {
        PositionOrigin popup;
        popup.setOrigin(Project::Layer::TopRight);
        QSignalSpy changed(&popup, &PositionOrigin::originChanged);
        popup.show();
        popup.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&popup));
        QWidget *focused = popup.focusWidget() ? popup.focusWidget() : &popup;
        QTest::keyClick(focused, Qt::Key_Escape);
        QVERIFY(!popup.isVisible());
        QVERIFY(changed.isEmpty());
        QCOMPARE(checkedNames(popup), QStringList{QStringLiteral("topRight")});
    }

    void hidesWhenActivationMovesElsewhere()
    {
        QWidget other;
        other.resize(200, 200);
        other.show();
        QVERIFY(TestLimits::waitForWindowExposed(&other));

        PositionOrigin popup;
        QCOMPARE(popup.msecsSinceHidden(), 0);
        popup.show();
        popup.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&popup));

        // The activation is asked for, the popup hides and starts its count, the test sees it hidden and
        // reads the count, and only then the time since the activation: by that order alone the count
        // never exceeds that time, both counted on the same clock whatever the load.
        QElapsedTimer sinceActivation;
        sinceActivation.start();
        other.activateWindow();
        BRELVO_TRY_VERIFY(!popup.isVisible());
        BRELVO_TRY_VERIFY(popup.msecsSinceHidden() > 0);
        const int since = popup.msecsSinceHidden();
        const qint64 passed = sinceActivation.elapsed();
        // A hide within the millisecond reads as one.
        QVERIFY2(since <= qMax<qint64>(passed, 1), qPrintable(QStringLiteral("%1 ms since hiding, %2 ms since the activation").arg(since).arg(passed)));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestPositionOrigin)
#include "tst_positionorigin.moc"
