/*
 * Exercises CurvesEditor, whose curves are lists of tone and shift pairs, kept per channel in a
 * nested variant map. curveValue() builds such a map for setValues(), and pointsOf() reads one
 * back from values() or from a signal's argument. Mouse tests turn a tone and a shift into a
 * viewport pixel and send events there, so positions may come back off by one. Besides the points,
 * the tests check how a change is reported: valuesChanging during a move, valuesChanged for a
 * finished edit, and the bound pick target for a colour taken from the screen.
 */
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/CurvesEditor.h"
#include "ui/widgets/CurvesEditorGraphPoint.h"

#include <QApplication>
#include <QGraphicsPathItem>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainterPath>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using CurvePoints = QList<QPair<int, int>>;
// Test data columns pass through QVariant, which needs the type declared. The alias is needed too,
// because the comma inside QPair<int, int> would split the macro's argument.
Q_DECLARE_METATYPE(CurvePoints)

class TestCurvesEditor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CurvesEditor> m_editor;

    // Fills in the "all" channel only; the other channels are absent from the map, not empty lists
    // in it.
    static QVariantMap curveValue(const CurvePoints &all, const QString &view = QStringLiteral("all"))
    {
        QVariantList list;
        for (const auto &point : all)
            list.append(QVariantMap{{QStringLiteral("tone"), point.first}, {QStringLiteral("shift"), point.second}});
        return {{QStringLiteral("channelView"), view}, {QStringLiteral("points"), QVariantMap{{QStringLiteral("all"), list}}}};
    }

    // A missing channel or "points" entry gives an empty list, because looking up an absent key
    // yields an invalid QVariant that converts to an empty map or list.
    static CurvePoints pointsOf(const QVariantMap &value, const QString &channel = QStringLiteral("all"))
    {
        CurvePoints points;
        for (const QVariant &entry : value.value(QStringLiteral("points")).toMap().value(channel).toList())
            points.append({entry.toMap().value(QStringLiteral("tone")).toInt(), entry.toMap().value(QStringLiteral("shift")).toInt()});
        return points;
    }

    QWidget *viewport() const { return m_editor->graphicsView()->viewport(); }
    QPoint toView(const QPointF &scene) const { return m_editor->graphicsView()->mapFromScene(scene); }
    // mapFromScene rounds to whole pixels, so a click made here can land up to a tone or shift
    // away from the one asked for.
    QPoint pointAt(int tone, int shift) const { return toView(QPointF(m_editor->toneToX(tone), m_editor->shiftToY(shift))); }

    void mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton) const
    {
        // buttons describes the state after the event, so a release reports none held, while a
        // move keeps the button in buttons but names none as its cause.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, pos, viewport()->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &event);
    }

    void drag(const QPoint &from, const QPoint &to) const
    {
        mouse(QEvent::MouseButtonPress, from);
        // The fourth move reaches the target exactly, so the editor has seen the final position
        // before the release.
        for (int step = 1; step <= 4; ++step)
            mouse(QEvent::MouseMove, from + (to - from) * step / 4);
        mouse(QEvent::MouseButtonRelease, to);
    }

    // The drawn curve's height at a tone: the path point nearest to the tone's x.
    double curveYAt(int tone) const
    {
        const QPainterPath path = m_editor->curveItem()->path();
        const double x = m_editor->toneToX(tone);
        // With two elements equally near the first one wins, and an empty path gives 0.
        double best = 1e9, y = 0;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (std::abs(e.x - x) < best) {
                best = std::abs(e.x - x);
                y = e.y;
            }
        }
        return y;
    }

    // Equal tones fail as well, since two points at one tone would leave a curve segment without
    // width. Lists of no or one point pass.
    static bool strictlyIncreasing(const CurvePoints &points)
    {
        for (int i = 1; i < points.size(); ++i) {
            if (points.at(i).first <= points.at(i - 1).first)
                return false;
        }
        return true;
    }

private slots:
    // Runs before each test function and before each data row, so each starts from the default
    // curves. The largest curve loaded below has five points, which keeps the tests clear of the
    // limit of 12.
    void init()
    {
        m_editor = std::make_unique<CurvesEditor>();
        m_editor->resize(452, 413);
        m_editor->show();
        QVERIFY(TestLimits::waitForWindowExposed(m_editor.get()));
        m_editor->setMaxPointsPerChannel(12);
    }

    void cleanup() { m_editor.reset(); }

    void defaultValue()
    {
        const QVariantMap value = m_editor->values();
        QCOMPARE(value.value(QStringLiteral("channelView")).toString(), QStringLiteral("all"));
        // Each channel starts as the straight line from (0, 0) to (255, 255), whichever one is in
        // view.
        for (const char *channel : {"all", "red", "green", "blue", "alpha"}) {
            QCOMPARE(pointsOf(value, channel), (CurvePoints{{0, 0}, {255, 255}}));
            const QVariantMap first = value.value(QStringLiteral("points")).toMap().value(channel).toList().first().toMap();
            // pointsOf() converts with toInt() and would hide a tone stored as a double or a
            // string, so the stored type is checked by itself.
            QCOMPARE(first.value(QStringLiteral("tone")).type(), QVariant::Int);
        }
    }

    void addMoveAndDeleteByMouse()
    {
        QSignalSpy changing(m_editor.get(), &CurvesEditor::valuesChanging);
        QSignalSpy changed(m_editor.get(), &CurvesEditor::valuesChanged);

        // A click adds a point where clicked.
        mouse(QEvent::MouseButtonPress, pointAt(100, 150));
        mouse(QEvent::MouseButtonRelease, pointAt(100, 150));
        CurvePoints points = pointsOf(m_editor->values());
        QCOMPARE(points.size(), 3);
        // One tone or shift of slack covers the rounding to whole pixels in pointAt().
        QVERIFY(qAbs(points.at(1).first - 100) <= 1 && qAbs(points.at(1).second - 150) <= 1);
        QVERIFY(!changed.isEmpty());
        // The signal has to carry the same curve that values() returns, as listeners may use its
        // argument instead of asking the editor.
        QCOMPARE(pointsOf(changed.last().at(0).toMap()), points);

        // Clicks on the handles' line, and right clicks, add nothing.
        const int handleLine = static_cast<int>(m_editor->scene()->height() - 15);
        // The handles' line lies 15 units above the scene's bottom. Tone 60 is kept away from the
        // points at 0, about 100 and 255, so the click meets none of them.
        mouse(QEvent::MouseButtonPress, toView(QPointF(m_editor->toneToX(60), handleLine)));
        mouse(QEvent::MouseButtonRelease, toView(QPointF(m_editor->toneToX(60), handleLine)));
        mouse(QEvent::MouseButtonPress, pointAt(200, 40), Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, pointAt(200, 40), Qt::RightButton);
        QCOMPARE(pointsOf(m_editor->values()).size(), 3);

        // Dragging the point moves it: steps report valuesChanging, the release valuesChanged once.
        changed.clear();
        // Starts from the tone and shift the point really has, not from the 100 and 150 asked for,
        // so that the press hits the point instead of adding another one.
        const QPoint start = pointAt(points.at(1).first, points.at(1).second);
        drag(start, pointAt(140, 60));
        points = pointsOf(m_editor->values());
        QCOMPARE(points.size(), 3);
        QVERIFY(qAbs(points.at(1).first - 140) <= 1 && qAbs(points.at(1).second - 60) <= 1);
        // changing was not cleared, so this counts from the start of the test; the drag's four
        // moves alone are enough to reach 4.
        QVERIFY(changing.count() >= 4);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!m_editor->isDragging());
        // The drawn curve passes through the point.
        QVERIFY(std::abs(curveYAt(points.at(1).first) - m_editor->shiftToY(points.at(1).second)) < 2);

        // A right click deletes an inner point; on an end point it does nothing.
        const QPoint inner = pointAt(points.at(1).first, points.at(1).second);
        mouse(QEvent::MouseButtonPress, inner, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, inner, Qt::RightButton);
        QCOMPARE(pointsOf(m_editor->values()), (CurvePoints{{0, 0}, {255, 255}}));
        // (255, 255) is the last point of the curve, and a curve keeps both of its ends.
        mouse(QEvent::MouseButtonPress, pointAt(255, 255), Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, pointAt(255, 255), Qt::RightButton);
        QCOMPARE(pointsOf(m_editor->values()).size(), 2);

        // Delete on a selected inner point removes it.
        mouse(QEvent::MouseButtonPress, pointAt(60, 90));
        mouse(QEvent::MouseButtonRelease, pointAt(60, 90));
        QCOMPARE(pointsOf(m_editor->values()).size(), 3);
        // No extra click selects the point: the one that added it leaves it selected. The key goes
        // to the view, which is given the focus first.
        m_editor->graphicsView()->setFocus();
        QTest::keyClick(m_editor->graphicsView(), Qt::Key_Delete);
        QCOMPARE(pointsOf(m_editor->values()).size(), 2);
    }

    void dragPastNeighbourDeletes()
    {
        m_editor->setValues(curveValue({{0, 0}, {100, 100}, {150, 150}, {255, 255}}));
        QSignalSpy changed(m_editor.get(), &CurvesEditor::valuesChanged);
        // The target is tone 149, one short of the neighbour at 150, so coming this close is
        // already enough to remove the dragged point. The neighbour stays where it was.
        drag(pointAt(100, 100), pointAt(149, 100));
        QCOMPARE(pointsOf(m_editor->values()), (CurvePoints{{0, 0}, {150, 150}, {255, 255}}));
        QVERIFY(changed.count() >= 1);
        // The removal ended the move: the document's next value is shown.
        QVERIFY(!m_editor->isDragging());
        m_editor->setValues(curveValue({{0, 10}, {255, 245}}));
        QCOMPARE(pointsOf(m_editor->values()), (CurvePoints{{0, 10}, {255, 245}}));
        // An end point stops 4 tones short of its neighbour.
        drag(pointAt(0, 10), pointAt(254, 10));
        // The neighbour is at 255, so the end point halts at 255 - 4 = 251 although the mouse went
        // on to 254.
        QCOMPARE(pointsOf(m_editor->values()).first().first, 251);
    }

    void pickedTonesNeverEqual_data()
    {
        // QtTest runs pickedTonesNeverEqual() once for each row, and its QFETCH calls find these
        // columns by name, so names and types must match there.
        QTest::addColumn<CurvePoints>("start");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("picked");
        QTest::addColumn<CurvePoints>("expected");
        // Black has tone 0, where the black point already sits, so the white point is held 4 tones
        // above it.
        QTest::newRow("white darker than black") << CurvePoints{{0, 0}, {255, 255}} << int(CurvesEditor::PickWhite)
                                                 << QColor(0, 0, 0) << CurvePoints{{0, 0}, {4, 255}};
        // The mirror case: white has tone 255, and the black point is held at 255 - 4 = 251.
        QTest::newRow("black brighter than white") << CurvePoints{{0, 0}, {255, 255}} << int(CurvesEditor::PickBlack)
                                                   << QColor(255, 255, 255) << CurvePoints{{251, 0}, {255, 255}};
        // The limit comes from the next point, not from the white end: a picked tone of 200 is cut
        // to 128 - 4 = 124, and the inner point survives.
        QTest::newRow("black past inner point") << CurvePoints{{0, 0}, {128, 100}, {255, 255}} << int(CurvesEditor::PickBlack)
                                                << QColor(200, 200, 200) << CurvePoints{{124, 0}, {128, 100}, {255, 255}};
        // Nothing is in the way of tone 200, so it is used as picked; only the tone changes and
        // the shift stays 255.
        QTest::newRow("white inside range") << CurvePoints{{0, 0}, {255, 255}} << int(CurvesEditor::PickWhite)
                                            << QColor(200, 200, 200) << CurvePoints{{0, 0}, {200, 255}};
        // A point already exists at tone 255, so the pick adds no second one there and the curve
        // stays as it was.
        QTest::newRow("tone of white selects end") << CurvePoints{{0, 0}, {255, 255}} << int(CurvesEditor::PickTone)
                                                   << QColor(255, 255, 255) << CurvePoints{{0, 0}, {255, 255}};
    }

    void pickedTonesNeverEqual()
    {
        QFETCH(CurvePoints, start);
        QFETCH(int, mode);
        QFETCH(QColor, picked);
        QFETCH(CurvePoints, expected);
        m_editor->setValues(curveValue(start));
        QSignalSpy pickedSpy(m_editor.get(), &CurvesEditor::pickedColor);
        // Hands the colour straight to the editor, which tests the limits without an eye-dropper
        // or anything on the screen.
        m_editor->applyPickedColor(mode, picked);
        const CurvePoints points = pointsOf(m_editor->values());
        QCOMPARE(points, expected);
        QVERIFY(strictlyIncreasing(points));
        QCOMPARE(pickedSpy.count(), 1);
        // As the panel does, the committed value comes back; the curve it draws is finite.
        m_editor->setValues(m_editor->values());
        // A slope taken across two points at one tone would divide by zero and show up here as
        // infinity or NaN.
        const QPainterPath path = m_editor->curveItem()->path();
        for (int i = 0; i < path.elementCount(); ++i)
            QVERIFY(std::isfinite(path.elementAt(i).y));
    }

    // A real pick through the eye-dropper: a white point picked from a black window is the editor's pick,
    // accepted with the new curve, and no change of its own.
    void pickWhiteFromScreen()
    {
        QWidget window(nullptr, Qt::FramelessWindowHint);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::black);
        window.setPalette(palette);
        // Without a frame the geometry is exactly the black area, from (600, 500) to (800, 700),
        // and the cursor position set below is its middle.
        window.setGeometry(600, 500, 200, 200);
        window.show();
        QVERIFY(TestLimits::waitForWindowExposed(&window));
        QCursor::setPos(700, 600);
        // The window system may move the cursor with a delay, and the position is read again for
        // the release that makes the pick.
        QVERIFY(TestLimits::waitFor([] { return QCursor::pos() == QPoint(700, 600); }));
        QSignalSpy picking(m_editor.get(), &CurvesEditor::pickingColor);
        QSignalSpy changed(m_editor.get(), &CurvesEditor::valuesChanged);
        QVariantList accepted;
        // The target returns the editor's value at the time it is asked for, ignores what its
        // second member is given, and records the final value of each push in accepted.
        m_editor->pickEdit()->bind([this, &accepted]() -> PickEdit::Target {
            const auto push = [&accepted](const QVariant &, const QVariant &final) { accepted.append(final); };
            return {m_editor->values(), [](const QVariant &) {}, push};
        });
        m_editor->pickColor(CurvesEditor::PickWhite);
        QCOMPARE(picking.count(), 1);
        ColorExplorer *explorer = m_editor->eyeDropper();
        QVERIFY(explorer && explorer->isVisible());
        // A release alone completes the pick, with no press before it. The position is given in
        // the explorer's own coordinates, so that it means the pixel under the cursor.
        QTest::mouseRelease(explorer, Qt::LeftButton, Qt::NoModifier, explorer->mapFromGlobal(QCursor::pos()));
        QCOMPARE(accepted.size(), 1);
        // Black would put the white point at tone 0, so it ends at 4, the same limit as in the
        // first row of pickedTonesNeverEqual_data().
        QCOMPARE(pointsOf(accepted.first().toMap()), (CurvePoints{{0, 0}, {4, 255}}));
        QCOMPARE(pointsOf(m_editor->values()), (CurvePoints{{0, 0}, {4, 255}}));
        // The pick has already reached the document through push; a valuesChanged on top would
        // report the same edit twice.
        QCOMPARE(changed.count(), 0);
    }

    // After a change of the document (an Undo) the editor shows the document's curve, also after a
    // double click on a point.
    void followsExternalValue()
    {
        m_editor->setValues(curveValue({{0, 0}, {100, 200}, {255, 255}}));
        QSignalSpy changed(m_editor.get(), &CurvesEditor::valuesChanged);
        const QPoint point = pointAt(100, 200);
        mouse(QEvent::MouseButtonPress, point);
        mouse(QEvent::MouseButtonRelease, point);
        // Qt reports a double click as press, release, double click, release, and the sequence is
        // repeated here in full so that the editor is not left in the middle of a drag.
        mouse(QEvent::MouseButtonDblClick, point);
        mouse(QEvent::MouseButtonRelease, point);
        const CurvePoints afterDoubleClick = pointsOf(m_editor->values());
        QCOMPARE(afterDoubleClick.at(1).first, 100);
        // The double click brings the point from shift 200 down to the diagonal, where shift
        // equals tone; one less is accepted too.
        QVERIFY(afterDoubleClick.at(1).second == 100 || afterDoubleClick.at(1).second == 99);
        QVERIFY(changed.count() >= 1);
        QVERIFY(!m_editor->isDragging());

        const CurvePoints undone{{0, 20}, {60, 30}, {180, 220}, {255, 230}};
        m_editor->setValues(curveValue(undone, QStringLiteral("all")));
        QCOMPARE(pointsOf(m_editor->values()), undone);
        for (CurvesEditorGraphPoint *item : m_editor->currentPoints()) {
            // The items must move along with the loaded value: points, drawn curve and both
            // handles are compared with the positions their tones and shifts stand for.
            QCOMPARE(item->pos(), QPointF(m_editor->toneToX(item->tone()), m_editor->shiftToY(item->shift())));
            QVERIFY(std::abs(curveYAt(item->tone()) - item->y()) < 2);
        }
        QCOMPARE(m_editor->blackHandle()->x(), m_editor->toneToX(0));
        QCOMPARE(m_editor->whiteHandle()->x(), m_editor->toneToX(255));

        // While a drag is under way the document's value waits.
        mouse(QEvent::MouseButtonPress, pointAt(60, 30));
        mouse(QEvent::MouseMove, pointAt(70, 40));
        m_editor->setValues(curveValue({{0, 0}, {255, 255}}));
        // Still the four points of undone: the two-point value sent in mid-drag has not replaced
        // them. Sent again after the release, it is taken.
        QCOMPARE(pointsOf(m_editor->values()).size(), 4);
        mouse(QEvent::MouseButtonRelease, pointAt(70, 40));
        m_editor->setValues(curveValue({{0, 0}, {255, 255}}));
        QCOMPARE(pointsOf(m_editor->values()), (CurvePoints{{0, 0}, {255, 255}}));
    }

    void loadedValuesOrderedAndMerged()
    {
        // Points arrive unsorted and with tone 50 twice. They come out ordered by tone, and of the
        // two at 50 the later one, with shift 100, is kept. The unknown view name falls back to
        // the "all" channel.
        m_editor->setValues(curveValue({{200, 10}, {50, 240}, {0, 0}, {50, 100}, {255, 255}}, QStringLiteral("bogus")));
        QCOMPARE(pointsOf(m_editor->values()), (CurvePoints{{0, 0}, {50, 100}, {200, 10}, {255, 255}}));
        QCOMPARE(m_editor->channel(), CurvesEditor::All);
        QSignalSpy changed(m_editor.get(), &CurvesEditor::valuesChanged);
        m_editor->setChannel(CurvesEditor::Alpha);
        // The channel in view is part of the value, so switching it counts as a change even though
        // no point moved.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toMap().value(QStringLiteral("channelView")).toString(), QStringLiteral("alpha"));
        // An empty map restores the defaults instead of keeping the old state: the view goes from
        // alpha back to "all", and a channel without points reads as the straight line.
        m_editor->setValues(QVariantMap());
        QCOMPARE(m_editor->channel(), CurvesEditor::All);
        QCOMPARE(pointsOf(m_editor->values(), QStringLiteral("red")), (CurvePoints{{0, 0}, {255, 255}}));
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestCurvesEditor)
#include "tst_curveseditor.moc"
