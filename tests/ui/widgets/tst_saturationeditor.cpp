// Drags go through the window system layer, so moves carry the held button.
#define QTEST_QPA_MOUSE_HANDLING

#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include "ui/widgets/SaturationEditor.h"
#include "ui/widgets/SaturationEditorHandle.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <cmath>

namespace {

// Hue and shift are variants so that a test can also store them as texts. The selected key is
// always written, because the maps that values() returns are compared whole.
QVariantMap saturationHandle(const QVariant &hue, const QVariant &shift, bool selected = false)
{
    return QVariantMap{{"hue", hue}, {"shift", shift}, {"selected", selected}};
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the hues.
QList<int> hues(const QVariantList &values)
{
    QList<int> result;
    for (const QVariant &entry : values)
        result.append(entry.toMap().value("hue").toInt());
    return result;
}

} // namespace

// Drives the editor through its viewport and reads the outcome from its signals, its values and
// the handles in its scene. Tests that click at a hue call show() first, since at() relies on the
// size set there.
class TestSaturationEditor : public QObject
{
    Q_OBJECT

    static void show(SaturationEditor &editor)
    {
        // This width leaves a scene 359 wide, which the last check here confirms; at() and the
        // curve test count on one scene unit per hue.
        editor.resize(361, 130);
        editor.show();
        editor.activateWindow();
        QVERIFY(TestLimits::waitForWindowActive(&editor));
        QCOMPARE(editor.sceneRect().width(), 359.0);
    }

    // The viewport point of a hue and shift; with a scene 359 wide a hue is one pixel.
    static QPoint at(SaturationEditor &editor, double hue, double shift)
    {
        // Shift 1 lies at the top, 0 in the middle and -1 at the bottom, so 0.5 is a quarter of
        // the way down. The extra 0.2 is small enough that rounding to whole pixels still lands on
        // the hue's own pixel.
        return editor.mapFromScene(QPointF(hue + 0.2, editor.sceneRect().height() / 2.0 * (1.0 - shift)));
    }

    static SaturationEditorHandle *handleOfHue(SaturationEditor &editor, int hue)
    {
        // Graphics items are not QObjects, so the handles are picked out with dynamic_cast. When
        // no handle has the hue, the result is null.
        for (QGraphicsItem *item : editor.scene()->items())
            if (auto *handle = dynamic_cast<SaturationEditorHandle *>(item))
                if (handle->hue() == hue)
                    return handle;
        return nullptr;
    }

private slots:
    // The first click lays out three handles around its hue, wrapping over the ends of the circle.
    void firstClickMakesThree_data()
    {
        QTest::addColumn<int>("hue");
        QTest::addColumn<QList<int>>("expected");
        // The neighbours lie 60 to either side on a circle of 359: 30 - 60 = -30 becomes 329, and
        // in the next row 330 + 60 = 390 becomes 31. The expected lists are sorted by hue, so the
        // clicked one is not always in the middle.
        QTest::newRow("lower wraps") << 30 << QList<int>{30, 90, 329};
        QTest::newRow("upper wraps") << 330 << QList<int>{31, 270, 330};
        QTest::newRow("no wrap") << 180 << QList<int>{120, 180, 240};
    }

    void firstClickMakesThree()
    {
        QFETCH(int, hue);
        QFETCH(QList<int>, expected);
        SaturationEditor editor;
        // A limit below three must not cut the first click short, which still makes all three
        // handles.
        editor.setMaxHandles(2);
        show(editor);
        QSignalSpy changing(&editor, &SaturationEditor::valuesChanging);
        QSignalSpy changed(&editor, &SaturationEditor::valuesChanged);
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, at(editor, hue, 0.5));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changing.count(), 0);
        const QVariantList values = changed.at(0).at(0).toList();
        QCOMPARE(hues(values), expected);
        for (const QVariant &entry : values) {
            const QVariantMap map = entry.toMap();
            // The clicked handle takes the shift of the click and its two neighbours start at 0.
            // The tolerance allows for whole pixels: on a board about 130 high, one pixel is a
            // shift of roughly 2 / 130 = 0.015.
            const double expectedShift = map.value("hue").toInt() == hue ? 0.5 : 0.0;
            QVERIFY(std::abs(map.value("shift").toDouble() - expectedShift) < 0.02);
        }
        // The limit holds from now on.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, at(editor, (hue + 170) % 359, 0));
        // The second click falls on a free hue, 200, 141 or 350 for the three rows, so without the
        // limit it would have added a handle.
        QCOMPARE(editor.values().size(), 3);
    }

    void loadingSortsAndDrops()
    {
        SaturationEditor editor;
        show(editor);
        QSignalSpy changed(&editor, &SaturationEditor::valuesChanged);
        // Three of the six entries lack a hue, a shift or both and are dropped. The texts "100"
        // and "0.75" are read as numbers, and the rest comes back sorted by hue.
        editor.setValues({saturationHandle(200, -0.5), QVariantMap{{"hue", 10}}, saturationHandle(40, 0.25, true),
                          QVariantMap(), QVariantMap{{"shift", 0.3}}, saturationHandle("100", "0.75")});
        QCOMPARE(changed.count(), 0);
        const QVariantList values = editor.values();
        QCOMPARE(values, (QVariantList{saturationHandle(40, 0.25, true), saturationHandle(100, 0.75),
                                       saturationHandle(200, -0.5)}));
        // The selected flag of a loaded entry becomes the keyboard focus of its handle.
        QVERIFY(handleOfHue(editor, 40)->hasFocus());
        // The limit is for clicks only.
        editor.setMaxHandles(1);
        editor.setValues(values);
        QCOMPARE(editor.values().size(), 3);
    }

    // Between the last handle and the first the curve runs over the ends of the board, so it
    // meets itself there.
    void curveIsPeriodic()
    {
        SaturationEditor editor;
        show(editor);
        editor.setValues({saturationHandle(100, 0.5), saturationHandle(200, -0.5), saturationHandle(202, 1.0)});
        const QPainterPath path = editor.curvePath();
        // NaN marks an end that no path element touches. If only the right end were missing, the
        // comparison of the two would still fail.
        double atStart = qQNaN();
        double atEnd = qQNaN();
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element element = path.elementAt(i);
            if (std::abs(element.x) < 1e-9)
                atStart = element.y;
            if (std::abs(element.x - 359.0) < 1e-9)
                atEnd = element.y;
        }
        QVERIFY(std::isfinite(atStart));
        QCOMPARE(atStart, atEnd);
        // The curve passes through every handle.
        int throughHandles = 0;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element element = path.elementAt(i);
            // Path and handles share scene coordinates, where x is the hue itself, so a handle's
            // position can be compared directly with a path element.
            for (int hue : {100, 200, 202})
                if (std::abs(element.x - hue) < 1e-9
                    && std::abs(element.y - handleOfHue(editor, hue)->pos().y()) < 1e-9)
                    ++throughHandles;
        }
        QVERIFY(throughHandles >= 3);

        // Without handles the curve is a single straight line at half height, which is shift 0 for
        // every hue.
        editor.setValues({});
        const QPainterPath flat = editor.curvePath();
        QCOMPARE(flat.elementCount(), 2);
        QCOMPARE(flat.elementAt(0).y, editor.sceneRect().height() / 2.0);
        QCOMPARE(flat.elementAt(1).y, editor.sceneRect().height() / 2.0);
    }

    // Mouse and keys: a drag stays between its neighbours and inside the board, arrows nudge,
    // Delete removes, and the owner's echo during a drag is ignored.
    void moveAndDeleteHandles()
    {
        SaturationEditor editor;
        show(editor);
        editor.setValues({saturationHandle(50, 0.0), saturationHandle(100, 0.0), saturationHandle(150, 0.0)});
        QSignalSpy changing(&editor, &SaturationEditor::valuesChanging);
        QSignalSpy changed(&editor, &SaturationEditor::valuesChanged);
        SaturationEditorHandle *middle = handleOfHue(editor, 100);
        // The press lands on the centre of the handle, so the moves below are distances from its
        // own position.
        const QPoint start = editor.mapFromScene(middle->pos());
        QTest::mousePress(editor.viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(editor.viewport(), start + QPoint(20, -20));
        // Goes past both bounds: 100 + 80 = 180 lies beyond the neighbour at 150, and 100 pixels
        // up from the middle lies above the board. The handle stops at hue 150, which it may share
        // with its neighbour, and at shift 1.
        QTest::mouseMove(editor.viewport(), start + QPoint(80, -100));
        QVERIFY(changing.count() > 0);
        // Had this load been accepted in the middle of the drag, one handle would be left instead
        // of three.
        editor.setValues({saturationHandle(5, 0.0)});
        QCOMPARE(editor.values().size(), 3);
        QTest::mouseRelease(editor.viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(80, -100));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(middle->hue(), 150);
        QCOMPARE(middle->shift(), 1.0);

        // Each key press is a finished change of its own, so the two raise the count from 1 to 3.
        QTest::keyClick(editor.viewport(), Qt::Key_Left);
        QTest::keyClick(editor.viewport(), Qt::Key_Down);
        QCOMPARE(middle->hue(), 149);
        QVERIFY(middle->shift() < 1.0);
        QCOMPARE(changed.count(), 3);

        QTest::keyClick(editor.viewport(), Qt::Key_Delete);
        QCOMPARE(changed.count(), 4);
        // The dragged handle stood at 149 and is gone; the 150 left is its former neighbour. With
        // no shared hue any more, the lookup below finds the right handle.
        QCOMPARE(hues(changed.last().at(0).toList()), (QList<int>{50, 150}));
        QTest::mouseClick(editor.viewport(), Qt::RightButton, Qt::NoModifier,
                          editor.mapFromScene(handleOfHue(editor, 50)->pos()));
        QTest::mouseClick(editor.viewport(), Qt::RightButton, Qt::NoModifier,
                          editor.mapFromScene(handleOfHue(editor, 150)->pos()));
        QVERIFY(changed.last().at(0).toList().isEmpty());
        QCOMPARE(editor.curvePath().elementCount(), 2);
        // An emptied board behaves like a new one: the next click lays out three handles again.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, at(editor, 180, 0));
        QCOMPARE(editor.values().size(), 3);
    }

    // The board never scrolls: a wheel turned over it goes on to the panel around it.
    void wheelScrollsThePanel()
    {
        QScrollArea area;
        auto *holder = new QWidget;
        // The panel is three times as high as the 300 of the scroll area, which gives the scroll
        // bar room to move.
        holder->setMinimumSize(400, 900);
        auto *editor = new SaturationEditor(holder);
        editor->setGeometry(0, 0, 361, 130);
        editor->setValues({saturationHandle(100, 0.5)});
        // The area takes ownership of the panel, and the editor is the panel's child, so both go
        // when the area does.
        area.setWidget(holder);
        area.resize(420, 300);
        area.show();
        QVERIFY(TestLimits::waitForWindowExposed(&area));
        const QPoint inside(50, 50);
        QWheelEvent wheel(inside, editor->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As if it came from the window system: only such wheel events travel on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // Goes through notify() because sendEvent() would clear the spontaneous mark just set. One
        // notch down, -120, must move the panel's scroll bar off 0 and leave the handle as it was.
        qApp->notify(editor->viewport(), &wheel);
        QVERIFY(area.verticalScrollBar()->value() > 0);
        QCOMPARE(editor->values(), (QVariantList{saturationHandle(100, 0.5)}));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestSaturationEditor)
#include "tst_saturationeditor.moc"
