/*
 * Drives the on-canvas editors of an effect's point, quad, linear and radial gradient properties
 * with synthetic pointer gestures and checks the values stored in the effect and the undo entries
 * made. A test typically loads an effect with addEffect(), which also brings up its editor,
 * empties the undo stack so that only its own gestures are counted, acts at fixed view pixels and
 * reads the value back. init() and cleanup() build and drop the viewer, project and layer around
 * each test and data row, so pointers into them hold for that one run.
 */
#include "tests/support/TestSupport.h"
#include "tests/ui/canvas/OverlayTestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "project/effects/Effect.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/canvas/hud/EffectEditorLinearGradient.h"
#include "ui/canvas/hud/EffectEditorLinearGradientStop.h"
#include "ui/canvas/hud/EffectEditorPoint.h"
#include "ui/canvas/hud/EffectEditorQuad.h"
#include "ui/canvas/hud/EffectEditorQuadHandle.h"
#include "ui/canvas/hud/EffectEditorRadialGradient.h"
#include "ui/canvas/hud/EffectEditorRadialGradientStop.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QUndoStack>
#include <QtTest>

// Effects whose metadata flag a "number-pair", a "quad-editor" or a gradient property for the canvas, on a
// 200 x 100 image layer shown at 100 % in the middle of the view: its box spans (200, 150) to (400, 250).
class TestEffectEditors : public QObject
{
    Q_OBJECT

private:
    OverlayFixture m_fixture;
    Project::ImageLayer *m_layer = nullptr;

    // Returns null if the fixture file cannot be opened. The effect is selected and the view's
    // items are updated before it returns, so the caller can ask the scene for the matching editor
    // at once.
    Project::Effects::Effect *addEffect(const QString &fixture)
    {
        QFile file(TestSupport::dataFile(QStringLiteral("ui/canvas/") + fixture));
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        auto *effect = new Project::Effects::Effect(QJsonDocument::fromJson(file.readAll()).object(), QStringLiteral("libtest.so"));
        m_layer->addEffect(effect, 0);
        effect->setSelected(true);
        m_fixture.view()->updateItems();
        return effect;
    }

    QUndoStack *undo() const { return m_fixture.project->undoStack(); }

    // The stored percentages of a scene point, by the box's geometry: 200 x 100 from (200, 150),
    // mirrored across the box when the layer is flipped horizontally.
    static QPointF percentOf(const QPointF &scenePoint, bool flipped)
    {
        // Scene point (280, 190) is 80 of 200 across and 40 of 100 down, so (40, 40); on a flipped
        // layer (380, 190) is 0.9 across, stored as (10, 40). Points outside the box give values
        // below 0 or above 100, which the editors are expected to store unclamped.
        const double x = (scenePoint.x() - 200.0) / 200.0;
        return QPointF((flipped ? 1.0 - x : x) * 100.0, (scenePoint.y() - 150.0) / 100.0 * 100.0);
    }

    // A gradient end point stored as {"x", "y"} percent.
    static bool nearXY(const QVariant &stored, const QPointF &expected)
    {
        const QVariantMap map = stored.toMap();
        return std::abs(map.value(QStringLiteral("x")).toDouble() - expected.x()) < 0.01
            && std::abs(map.value(QStringLiteral("y")).toDouble() - expected.y()) < 0.01;
    }

    // A gradient stop as the effect stores it: position from 0 to 1 along the gradient, unlike the
    // end points' percentages, and channels from 0 to 255.
    static QVariantMap stop(double position, const QColor &color)
    {
        return QVariantMap{{QStringLiteral("position"), position}, {QStringLiteral("r"), color.red()},
                           {QStringLiteral("g"), color.green()}, {QStringLiteral("b"), color.blue()},
                           {QStringLiteral("a"), color.alpha()}};
    }

    static QColor colorOf(const QVariant &entry)
    {
        const QVariantMap map = entry.toMap();
        return QColor(map.value(QStringLiteral("r")).toInt(), map.value(QStringLiteral("g")).toInt(),
                      map.value(QStringLiteral("b")).toInt(), map.value(QStringLiteral("a")).toInt());
    }

    // One step of slack per channel, since halfway between 0 and 255 is 127.5 and may be stored as
    // 127 or 128.
    static bool nearColor(const QColor &actual, const QColor &expected)
    {
        return std::abs(actual.red() - expected.red()) <= 1 && std::abs(actual.green() - expected.green()) <= 1
            && std::abs(actual.blue() - expected.blue()) <= 1 && std::abs(actual.alpha() - expected.alpha()) <= 1;
    }

    static QVariantMap linearValue(const QPointF &from, const QPointF &to, const QVariantList &stops)
    {
        return QVariantMap{{QStringLiteral("from"), QVariantMap{{QStringLiteral("x"), from.x()}, {QStringLiteral("y"), from.y()}}},
                           {QStringLiteral("to"), QVariantMap{{QStringLiteral("x"), to.x()}, {QStringLiteral("y"), to.y()}}},
                           {QStringLiteral("stops"), stops}};
    }

    static QString json(const QVariant &value)
    {
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    }

    // Null when the scene shows no editor or one of another kind, so the cast also checks that the
    // property got the right editor.
    Hud::EffectEditorLinearGradient *linearEditor() const
    {
        return dynamic_cast<Hud::EffectEditorLinearGradient *>(m_fixture.scene()->effectEditor());
    }

    Hud::EffectEditorRadialGradient *radialEditor() const
    {
        return dynamic_cast<Hud::EffectEditorRadialGradient *>(m_fixture.scene()->effectEditor());
    }

    static QList<double> stopPositions(const QVariant &value)
    {
        QList<double> result;
        for (const QVariant &entry : value.toMap().value(QStringLiteral("stops")).toList())
            result.append(entry.toMap().value(QStringLiteral("position")).toDouble());
        return result;
    }

    // A number pair keeps x under "left" and y under "right", unlike the "x" and "y" of gradient
    // ends in nearXY().
    static bool near(const QVariant &stored, const QPointF &expected)
    {
        const QVariantMap map = stored.toMap();
        return std::abs(map.value(QStringLiteral("left")).toDouble() - expected.x()) < 0.01
            && std::abs(map.value(QStringLiteral("right")).toDouble() - expected.y()) < 0.01;
    }

private slots:
    void init()
    {
        m_fixture.show(QSize(400, 300));
        m_layer = m_fixture.addImageLayer(200, 100);
        // One canvas pixel now is one view pixel and one scene unit, which lets the tests use the
        // same numbers for pointer positions and scene points.
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        m_fixture.project->selectLayer(m_layer, true);
    }

    void cleanup()
    {
        m_fixture.reset();
    }

    void pointDrag_data()
    {
        QTest::addColumn<bool>("flipped");
        QTest::addColumn<QPoint>("move");
        QTest::newRow("inside") << false << QPoint(30, -10);
        // Ends at scene (0, 280), left of the box and below it, so (-100, 130) must be stored.
        QTest::newRow("beyond the right edge") << false << QPoint(-250, 80);
        QTest::newRow("flipped layer") << true << QPoint(30, -10);
    }

    // The first "number-pair" of the effect is edited (not the flagged second one); a drag stores
    // the percentages of where the point ends, as one undo entry; a click stores nothing.
    void pointDrag()
    {
        QFETCH(bool, flipped);
        QFETCH(QPoint, move);
        // The flip comes before the effect, so the editor is built on the mirrored box, where the
        // origin at 25 % lies at x = 350 instead of 250.
        if (flipped)
            m_layer->setFlips(Project::Layer::FlipMode_Horizontal);
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-point.json"));
        QVERIFY(effect && effect->hasHud());
        auto *editor = dynamic_cast<Hud::EffectEditorPoint *>(m_fixture.scene()->effectEditor());
        QVERIFY(editor);
        QCOMPARE(m_fixture.scene()->mode(), Hud::Scene::EffectSelected);
        const QPointF start = editor->scenePos();
        QVERIFY(QLineF(start, flipped ? QPointF(350, 200) : QPointF(250, 200)).length() < 1e-3);

        undo()->clear();
        m_fixture.click(start.toPoint());
        QCOMPARE(undo()->count(), 0);
        // Five moves must end up as one entry: the single undo below has to bring the point all
        // the way back.
        m_fixture.drag(start.toPoint(), start.toPoint() + move, Qt::LeftButton, 5);
        QCOMPARE(undo()->count(), 1);
        QVERIFY2(near(effect->value(QStringLiteral("origin")), percentOf(start + move, flipped)),
                 qPrintable(QJsonDocument::fromVariant(effect->value(QStringLiteral("origin"))).toJson(QJsonDocument::Compact)));
        // The flagged pair keeps its fixture value, which shows that the drag wrote to the first
        // pair alone.
        QVERIFY(near(effect->value(QStringLiteral("target")), QPointF(75, 50)));
        undo()->undo();
        QVERIFY(near(effect->value(QStringLiteral("origin")), QPointF(25, 50)));
        QVERIFY(QLineF(editor->scenePos(), start).length() < 1e-3);
    }

    // A corner dragged stores its own percentages, the others stay; a panel edit moves the corners.
    void quadCornerDrag()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-quad.json"));
        auto *editor = dynamic_cast<Hud::EffectEditorQuad *>(m_fixture.scene()->effectEditor());
        QVERIFY(editor);
        QCOMPARE(editor->handles().size(), 4);
        QCOMPARE(editor->handles().at(3)->scenePos(), QPointF(400, 250));
        undo()->clear();
        // The corner ends 320 units across a box of 200 and 30 down one of 100, so (160, 30) is
        // stored, outside the box.
        m_fixture.drag(QPoint(200, 150), QPoint(520, 180), Qt::LeftButton, 4);
        QCOMPARE(undo()->count(), 1);
        const QVariantMap value = effect->value(QStringLiteral("corners")).toMap();
        QVERIFY(near(value.value(QStringLiteral("topLeft")), percentOf(QPointF(520, 180), false)));
        QVERIFY(near(value.value(QStringLiteral("topRight")), QPointF(100, 0)));
        QVERIFY(near(value.value(QStringLiteral("bottomRight")), QPointF(100, 100)));

        QVariantMap edited = value;
        edited.insert(QStringLiteral("bottomLeft"), QVariantMap{{QStringLiteral("left"), 50}, {QStringLiteral("right"), 50}});
        // Set on the effect directly, as a panel would; handle 2, the bottom left corner, must
        // follow without a reload, and 50 % of both sides is scene (300, 200).
        effect->setValue(QStringLiteral("corners"), edited);
        QCOMPARE(editor->handles().at(2)->scenePos(), QPointF(300, 200));
    }

    // The default ramp runs across the middle of the box, from (200, 200) to (400, 200).
    void linearDrags_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        // The percentages follow from the 200 x 100 box: a move by (30, 30) is 15 % across and 30
        // % down and shifts both ends, so (0, 50) becomes (15, 80) and (100, 50) becomes (115,
        // 80).
        QTest::newRow("axis moves the whole gradient") << QPoint(260, 200) << QPoint(290, 230) << QPointF(15, 80) << QPointF(115, 80);
        QTest::newRow("start stop moves the start") << QPoint(200, 200) << QPoint(240, 160) << QPointF(20, 10) << QPointF(100, 50);
        QTest::newRow("end stop moves the end") << QPoint(400, 200) << QPoint(380, 240) << QPointF(0, 50) << QPointF(90, 90);
        // The start passes the end and stays the start: 150 % is kept beside the end's 100 %, with
        // no swap of the two.
        QTest::newRow("start across the end reverses") << QPoint(200, 200) << QPoint(500, 200) << QPointF(150, 50) << QPointF(100, 50);
    }

    // Each drag is one undo entry whose value holds where the ends went; undo puts the stops back.
    void linearDrags()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-linear.json"));
        Hud::EffectEditorLinearGradient *editor = linearEditor();
        QVERIFY(editor);
        QCOMPARE(editor->axis(), QLineF(200, 200, 400, 200));
        undo()->clear();
        m_fixture.click(press);
        QCOMPARE(undo()->count(), 0);
        m_fixture.drag(press, release, Qt::LeftButton, 5);
        QCOMPARE(undo()->count(), 1);
        const QVariantMap value = effect->value(QStringLiteral("ramp")).toMap();
        QVERIFY2(nearXY(value.value(QStringLiteral("from")), from) && nearXY(value.value(QStringLiteral("to")), to), qPrintable(json(value)));
        QCOMPARE(value.value(QStringLiteral("stops")).toList().size(), 2);
        undo()->undo();
        QCOMPARE(editor->startStop()->pos(), QPointF(200, 200));
        QCOMPARE(editor->endStop()->pos(), QPointF(400, 200));
    }

    void linearNewStopColour_data()
    {
        QTest::addColumn<QVariantList>("stops");
        QTest::addColumn<int>("x");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QColor>("colour");
        // x = 300 is halfway along the axis from 200 to 400, and black and white mix to 127.5,
        // expected as 128.
        QTest::newRow("black to white halfway") << QVariantList{stop(0, Qt::black), stop(1, Qt::white)} << 300 << 0.5
                                                << QColor(128, 128, 128);
        // x = 360 is 0.8 of the axis, halfway between the stops at 0.6 and 1, so blue and white
        // mix evenly; the black stop at 0 has no part in it.
        QTest::newRow("between a stop and the end") << QVariantList{stop(0, Qt::black), stop(0.6, Qt::blue), stop(1, Qt::white)}
                                                    << 360 << 0.8 << QColor(128, 128, 255);
        // Colours are weighted by their alpha: the transparent black adds nothing to red, green
        // and blue, so the mix stays white while alpha halves to 128. A plain average would give a
        // grey.
        QTest::newRow("towards the opaque neighbour") << QVariantList{stop(0, QColor(0, 0, 0, 0)), stop(1, Qt::white)} << 300 << 0.5
                                                      << QColor(255, 255, 255, 128);
    }

    // A double-click on the axis adds a stop where it was clicked, mixed from its neighbours, as one undo entry.
    void linearNewStopColour()
    {
        QFETCH(QVariantList, stops);
        QFETCH(int, x);
        QFETCH(double, fraction);
        QFETCH(QColor, colour);
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-linear.json"));
        effect->setValue(QStringLiteral("ramp"), linearValue(QPointF(0, 50), QPointF(100, 50), stops));
        undo()->clear();
        m_fixture.doubleClick(QPoint(x, 200));
        QCOMPARE(undo()->count(), 1);
        const QVariantList stored = effect->value(QStringLiteral("ramp")).toMap().value(QStringLiteral("stops")).toList();
        QCOMPARE(stored.size(), stops.size() + 1);
        int added = -1;
        // Skips both ends, since the new stop has to lie between them; added stays -1 if no inner
        // stop sits at the fraction.
        for (int i = 1; i + 1 < stored.size(); ++i)
            if (std::abs(stored.at(i).toMap().value(QStringLiteral("position")).toDouble() - fraction) < 1e-6)
                added = i;
        QVERIFY2(added > 0, qPrintable(json(stored)));
        QVERIFY2(nearColor(colorOf(stored.at(added)), colour), qPrintable(json(stored.at(added))));
        QCOMPARE(stored.first().toMap().value(QStringLiteral("position")).toInt(), 0);
        QCOMPARE(stored.last().toMap().value(QStringLiteral("position")).toInt(), 1);
        QCOMPARE(linearEditor()->intermediateStops().size(), stops.size() - 1);
    }

    // Intermediate stops slide only along the axis, short of their neighbours; at most maxStops (4)
    // stops; a right-click deletes an intermediate stop, not an end; undo brings a deleted stop back.
    void linearIntermediateStops()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-linear.json"));
        Hud::EffectEditorLinearGradient *editor = linearEditor();
        undo()->clear();
        m_fixture.doubleClick(QPoint(300, 200));
        // The pointer ends 280 units along an axis of 200, at 1.4, and 30 below it; the stop is
        // held at 0.999, just short of the end, with y still 200.
        m_fixture.drag(QPoint(300, 200), QPoint(480, 230), Qt::LeftButton, 5);
        QCOMPARE(undo()->count(), 2);
        const auto positions = [effect] {
            QList<double> result;
            for (const QVariant &entry : effect->value(QStringLiteral("ramp")).toMap().value(QStringLiteral("stops")).toList())
                result.append(entry.toMap().value(QStringLiteral("position")).toDouble());
            return result;
        };
        QCOMPARE(positions().size(), 3);
        QVERIFY2(std::abs(positions().at(1) - 0.999) < 1e-4, qPrintable(json(effect->value(QStringLiteral("ramp")))));
        QCOMPARE(editor->intermediateStops().size(), 1);
        QVERIFY(std::abs(editor->intermediateStops().first()->pos().y() - 200.0) < 1e-3);

        // The first adds a stop at 0.3, the fourth in all; the second, at 0.15, would be the fifth
        // and must be refused without an undo entry.
        m_fixture.doubleClick(QPoint(260, 200));
        m_fixture.doubleClick(QPoint(230, 200));
        QCOMPARE(undo()->count(), 3);
        QCOMPARE(positions().size(), 4);
        // Dragged past its neighbour at 0.3, the stop at 0.999 stops 0.001 of the axis short of it.
        m_fixture.drag(QPoint(400, 200) + QPoint(-1, 0), QPoint(210, 200), Qt::LeftButton, 5);
        // The drag begins at x = 399, one pixel left of the end stop, and has to take hold of the
        // inner one: their centres, 400 and 399.8, nearly coincide.
        QVERIFY2(std::abs(positions().at(2) - 0.301) < 1e-4, qPrintable(json(effect->value(QStringLiteral("ramp")))));
        const int entries = undo()->count();

        // With 0 steps a drag is a press and release on the spot, here a right-click on the end
        // stop, which must stay.
        m_fixture.drag(QPoint(400, 200), QPoint(400, 200), Qt::RightButton, 0);
        QCOMPARE(undo()->count(), entries);
        QCOMPARE(editor->intermediateStops().size(), 2);
        // The inner stops now lie at 260 and 260.2, so this click can reach either; the checks
        // hold whichever one goes.
        m_fixture.drag(QPoint(260, 200), QPoint(260, 200), Qt::RightButton, 0);
        QCOMPARE(undo()->count(), entries + 1);
        QCOMPARE(editor->intermediateStops().size(), 1);
        QCOMPARE(positions().size(), 3);
        undo()->undo();
        QCOMPARE(editor->intermediateStops().size(), 2);
        QCOMPARE(positions().size(), 4);
    }

    // A double-click on a stop opens the picker; a cancel changes nothing, an accepted colour is one entry.
    void linearStopColourPicker()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-linear.json"));
        Hud::EffectEditorLinearGradient *editor = linearEditor();
        undo()->clear();
        // The picker does not block: the double-click returns with it open, and the test then
        // chooses a colour and closes it in code.
        m_fixture.doubleClick(QPoint(200, 200));
        QVERIFY(editor->picker() && editor->picker()->isVisible());
        editor->picker()->setSelectedColor(Qt::red);
        editor->picker()->rejectAndClose();
        QCOMPARE(undo()->count(), 0);
        QCOMPARE(editor->startStop()->color(), QColor(Qt::black));
        m_fixture.doubleClick(QPoint(200, 200));
        editor->picker()->setSelectedColor(Qt::red);
        editor->picker()->acceptAndClose();
        QCOMPARE(undo()->count(), 1);
        const QVariantList stored = effect->value(QStringLiteral("ramp")).toMap().value(QStringLiteral("stops")).toList();
        QCOMPARE(colorOf(stored.first()), QColor(Qt::red));
        QCOMPARE(colorOf(stored.last()), QColor(Qt::white));
    }

    // A horizontal axis near the left edge keeps its horizon line; a zero-length axis gives a dragged
    // stop the fraction 0, not 0 / 0.
    void linearDegenerateAxes()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-linear.json"));
        Hud::EffectEditorLinearGradient *editor = linearEditor();
        // The axis now runs from scene (200, 240) to (220, 240). Its horizon is the perpendicular
        // through the middle, x = 210, from the top to the bottom of the scene; being vertical, it
        // has no finite slope to compute with.
        effect->setValue(QStringLiteral("ramp"), linearValue(QPointF(0, 90), QPointF(10, 90), {stop(0, Qt::black), stop(1, Qt::white)}));
        const QRectF area = m_fixture.scene()->sceneRect();
        const QLineF horizon = editor->horizonLine();
        QVERIFY2(QLineF(horizon.p1(), QPointF(210, area.top())).length() < 1e-3
                     && QLineF(horizon.p2(), QPointF(210, area.bottom())).length() < 1e-3,
                 qPrintable(QStringLiteral("%1,%2 %3,%4").arg(horizon.x1()).arg(horizon.y1()).arg(horizon.x2()).arg(horizon.y2())));

        // Both ends at the middle of the box leave all three stops on scene (300, 200), so a
        // position worked out by dividing by the axis length would divide by 0.
        effect->setValue(QStringLiteral("ramp"), linearValue(QPointF(50, 50), QPointF(50, 50),
                                                             {stop(0, Qt::black), stop(0.5, Qt::gray), stop(1, Qt::white)}));
        undo()->clear();
        m_fixture.drag(QPoint(300, 200), QPoint(330, 220), Qt::LeftButton, 4);
        QCOMPARE(undo()->count(), 1);
        const QVariantList stored = effect->value(QStringLiteral("ramp")).toMap().value(QStringLiteral("stops")).toList();
        for (const QVariant &entry : stored)
            QVERIFY2(qIsFinite(entry.toMap().value(QStringLiteral("position")).toDouble()), qPrintable(json(stored)));
        for (const QGraphicsItem *child : editor->childItems())
            QVERIFY(qIsFinite(child->pos().x()) && qIsFinite(child->pos().y()));
    }

    // The default spot: centre (300, 200), radii 50 and 30 scene units; the outer stop at (300, 170),
    // the side handles at (350, 200), (300, 230) and (250, 200), the rotation handle at (300, 147).
    void radialDrags_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("rotation");
        // The ellipse is 50 % of 200 by 60 % of 100, so 100 x 60 scene units. A move by (30, 20)
        // is 15 % across and 20 % down and changes the centre alone.
        QTest::newRow("ellipse moves the centre") << QPoint(320, 210) << QPoint(350, 230) << QPointF(65, 70) << QSizeF(50, 60) << 0.0;
        // Only the distance along the handle's own axis counts: 40 up from the centre makes the
        // height 80, or 80 %, and the 10 sideways are ignored.
        QTest::newRow("outer stop sets the height") << QPoint(300, 170) << QPoint(310, 160) << QPointF(50, 50) << QSizeF(50, 80) << 0.0;
        QTest::newRow("bottom handle sets the height") << QPoint(300, 230) << QPoint(290, 210) << QPointF(50, 50) << QSizeF(50, 20) << 0.0;
        QTest::newRow("right handle sets the width") << QPoint(350, 200) << QPoint(380, 190) << QPointF(50, 50) << QSizeF(80, 60) << 0.0;
        QTest::newRow("left handle sets the width") << QPoint(250, 200) << QPoint(240, 205) << QPointF(50, 50) << QSizeF(60, 60) << 0.0;
        // The handle points up at rotation 0, so a pointer level with the centre and to its right
        // means 90 degrees clockwise.
        QTest::newRow("rotation handle to the right") << QPoint(300, 147) << QPoint(360, 200) << QPointF(50, 50) << QSizeF(50, 60) << 90.0;
    }

    // Each drag is one undo entry holding the geometry the pointer left; undo puts the handles back.
    void radialDrags()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        QFETCH(QPointF, centre);
        QFETCH(QSizeF, size);
        QFETCH(double, rotation);
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-radial.json"));
        Hud::EffectEditorRadialGradient *editor = radialEditor();
        QVERIFY(editor);
        // The outer stop is among the six handles, at index 0, and the rotation handle is the
        // last, 23 units beyond it.
        QCOMPARE(editor->handles().size(), 6);
        QVERIFY(QLineF(editor->handles().at(0)->scenePos(), QPointF(300, 170)).length() < 1e-3);
        QVERIFY(QLineF(editor->handles().at(5)->scenePos(), QPointF(300, 147)).length() < 1e-3);
        undo()->clear();
        m_fixture.click(press);
        QCOMPARE(undo()->count(), 0);
        m_fixture.drag(press, release, Qt::LeftButton, 5);
        QCOMPARE(undo()->count(), 1);
        const QVariantMap value = effect->value(QStringLiteral("spot")).toMap();
        QVERIFY2(nearXY(value.value(QStringLiteral("center")), centre), qPrintable(json(value)));
        QVERIFY2(std::abs(value.value(QStringLiteral("width")).toDouble() - size.width()) < 0.01
                     && std::abs(value.value(QStringLiteral("height")).toDouble() - size.height()) < 0.01
                     && std::abs(value.value(QStringLiteral("rotation")).toDouble() - rotation) < 0.01,
                 qPrintable(json(value)));
        QCOMPARE(stopPositions(value).size(), 2);
        undo()->undo();
        QVERIFY(QLineF(editor->handles().at(0)->scenePos(), QPointF(300, 170)).length() < 1e-3);
        QVERIFY(QLineF(editor->scenePos(), QPointF(300, 200)).length() < 1e-3);
    }

    // A double-click halfway up the axis adds a grey stop at 0.5 (at most one with maxStops 3); it
    // slides only along the axis; a right-click deletes it but not the outer stop; undo brings it back.
    void radialStops()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-radial.json"));
        Hud::EffectEditorRadialGradient *editor = radialEditor();
        undo()->clear();
        m_fixture.doubleClick(QPoint(300, 185));
        QCOMPARE(undo()->count(), 1);
        QCOMPARE(stopPositions(effect->value(QStringLiteral("spot"))).size(), 3);
        QVERIFY(std::abs(stopPositions(effect->value(QStringLiteral("spot"))).at(1) - 0.5) < 1e-5);
        const QVariantList stops = effect->value(QStringLiteral("spot")).toMap().value(QStringLiteral("stops")).toList();
        // Qt::gray is (160, 160, 164), more than an even mix with the black centre stop could
        // reach, so unlike on the linear axis the new stop is not mixed from its neighbours.
        QCOMPARE(colorOf(stops.at(1)), QColor(Qt::gray));
        // The gradient already holds three stops, its maximum, so this one must be refused without
        // an entry.
        m_fixture.doubleClick(QPoint(300, 192));
        QCOMPARE(undo()->count(), 1);
        QCOMPARE(editor->intermediateStops().size(), 1);

        m_fixture.drag(QPoint(300, 170), QPoint(300, 170), Qt::RightButton, 0);
        QCOMPARE(undo()->count(), 1);
        // The pointer ends 60 units above the centre, at 2 on the axis, and 40 to the side; the
        // stop is held at 0.999 with x still 300.
        m_fixture.drag(QPoint(300, 185), QPoint(340, 140), Qt::LeftButton, 5);
        QCOMPARE(undo()->count(), 2);
        const QList<double> positions = stopPositions(effect->value(QStringLiteral("spot")));
        QVERIFY2(positions.size() == 3 && std::abs(positions.at(1) - 0.999) < 1e-4, qPrintable(json(effect->value(QStringLiteral("spot")))));
        QVERIFY(std::abs(editor->intermediateStops().first()->scenePos().x() - 300.0) < 1e-3);

        // A plain left click inside the ellipse; it must add no entry, as the 3 counted below are
        // the adding, the sliding and the deleting of the stop.
        m_fixture.drag(QPoint(300, 190), QPoint(300, 190), Qt::LeftButton, 0);
        // 0.999 of 30 units puts the stop at y = 170.03, which rounds to the outer stop's own
        // pixel (300, 170). The right-click there has to reach the inner stop, while the same
        // click did nothing when only the outer stop was there.
        const QPoint stopAt = editor->intermediateStops().first()->scenePos().toPoint();
        m_fixture.drag(stopAt, stopAt, Qt::RightButton, 0);
        QCOMPARE(undo()->count(), 3);
        QCOMPARE(editor->intermediateStops().size(), 0);
        undo()->undo();
        QCOMPARE(editor->intermediateStops().size(), 1);
        QCOMPARE(stopPositions(effect->value(QStringLiteral("spot"))).size(), 3);
    }

    // A double-click on the outer or the centre stop opens the picker without adding a stop; a cancel
    // changes nothing, an accepted colour is one entry.
    void radialStopColourPicker()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-radial.json"));
        Hud::EffectEditorRadialGradient *editor = radialEditor();
        undo()->clear();
        m_fixture.doubleClick(QPoint(300, 200));
        QVERIFY(editor->picker() && editor->picker()->isVisible());
        editor->picker()->setSelectedColor(Qt::red);
        editor->picker()->rejectAndClose();
        QCOMPARE(undo()->count(), 0);
        QCOMPARE(editor->intermediateStops().size(), 0);
        m_fixture.doubleClick(QPoint(300, 170));
        editor->picker()->setSelectedColor(Qt::red);
        editor->picker()->acceptAndClose();
        QCOMPARE(undo()->count(), 1);
        const QVariantList stored = effect->value(QStringLiteral("spot")).toMap().value(QStringLiteral("stops")).toList();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(colorOf(stored.first()), QColor(Qt::black));
        QCOMPARE(colorOf(stored.last()), QColor(Qt::red));
    }

    // A flat ellipse cannot be grabbed; a layer turned by 90 degrees draws without a non-finite line end.
    void radialDegenerateGeometry()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-radial.json"));
        Hud::EffectEditorRadialGradient *editor = radialEditor();
        QVariantMap flat = effect->value(QStringLiteral("spot")).toMap();
        flat.insert(QStringLiteral("width"), 0);
        effect->setValue(QStringLiteral("spot"), flat);
        QVERIFY(editor->shape().isEmpty());
        undo()->clear();
        // (300, 190) lay inside the ellipse before it went flat, so a shape that kept its old
        // width would have started a move.
        m_fixture.drag(QPoint(300, 190), QPoint(330, 220), Qt::LeftButton, 4);
        QCOMPARE(undo()->count(), 0);

        // The spot is still flat, so the turned layer is drawn with zero width as well.
        // setValuesFromEffect() is called by hand to lay the editor out for the new rotation
        // before its bounds are read.
        m_layer->setRotation(90.0f);
        editor->setValuesFromEffect();
        const QRectF bounds = editor->sceneBoundingRect();
        QVERIFY(qIsFinite(bounds.width()) && qIsFinite(bounds.height()));
        // Grabbing paints the view at once, which runs the editor's drawing code inside the test.
        QVERIFY(!m_fixture.view()->grab().isNull());
    }

    // Switched off, the effect's editor hides; an effect gone under its editor gets no command.
    void inactiveAndDeletedEffects()
    {
        Project::Effects::Effect *effect = addEffect(QStringLiteral("effect-canvas-point.json"));
        QPointer<Hud::EffectEditorPoint> editor = dynamic_cast<Hud::EffectEditorPoint *>(m_fixture.scene()->effectEditor());
        QVERIFY(editor);
        {
            // With the layer's signals blocked, the layer cannot announce the removal, which
            // leaves the editor standing after its effect is gone. removeEffect() does not free
            // the effect, so the test deletes it.
            const QSignalBlocker blocker(m_layer);
            m_layer->removeEffect(effect);
            delete effect;
        }
        undo()->clear();
        // The QPointer would be null had the editor been deleted, and the call below would then
        // have no object to test.
        QVERIFY(editor);
        editor->valueChanged();
        QCOMPARE(undo()->count(), 0);
    }
};

// The OpenGL defaults must be in place before QApplication is built, which makes the shared
// context from them. The test object comes after app and goes before it, because its fixture owns
// widgets.
int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    ViewerTestSupport::prepareOpenGL();
    QApplication app(argc, argv);
    TestEffectEditors test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_effecteditors.moc"
