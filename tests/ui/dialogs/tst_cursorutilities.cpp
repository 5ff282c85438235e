#include "tests/support/TestSupport.h"

#include "ui/dialogs/CursorUtilities.h"

#include <QApplication>
#include <QBitmap>
#include <QtTest>

// The editors' cursors come from the program's own pictures, and setting the override cursor
// repeatedly keeps one entry of its own on the application's stack.
class TestCursorUtilities : public QObject
{
    Q_OBJECT

private slots:
    void cursorsFromTheirPictures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPoint>("hotSpot");
        for (int kind = CursorUtilities::MaskAddPoint; kind <= CursorUtilities::MaskSelectPoint; ++kind)
            QTest::addRow("kind %d", kind) << kind << QPoint(1, 1);
        QTest::newRow("rotate") << int(CursorUtilities::TransformRotate) << QPoint(8, 8);
    }

    void cursorsFromTheirPictures()
    {
        QFETCH(int, kind);
        QFETCH(QPoint, hotSpot);
        const QCursor cursor = CursorUtilities::cursor(CursorUtilities::CursorType(kind));
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.pixmap().size(), QSize(16, 16));
        QCOMPARE(cursor.hotSpot(), hotSpot);
    }

    void overrideCursorKeepsOneEntry()
    {
        QVERIFY(!QGuiApplication::overrideCursor());
        CursorUtilities::setOverrideCursor(CursorUtilities::MaskMovePoint);
        CursorUtilities::setOverrideCursor(CursorUtilities::MaskAddPoint);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), QPoint(1, 1));
        CursorUtilities::resetOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());

        // Over another override cursor it takes the top's place, so one reset leaves none.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        CursorUtilities::setOverrideCursor(CursorUtilities::TransformRotate);
        CursorUtilities::resetOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestCursorUtilities)
#include "tst_cursorutilities.moc"
