#include "tests/support/TestSupport.h"
#include "tests/ui/canvas/OverlayTestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "project/masks/AreaMask.h"
#include "project/masks/GradientMask.h"
#include "ui/canvas/hud/MaskEditorArea.h"
#include "ui/canvas/hud/MaskEditorAreaHandle.h"
#include "ui/canvas/hud/MaskEditorGradient.h"
#include "ui/canvas/hud/MaskEditorGradientHandle.h"

#include <QApplication>
#include <QPointer>
#include <QUndoStack>
#include <QtTest>

// A gradient mask on a 200 x 100 image layer shown at 100 % in the middle of the view: its default
// line runs from the box's top centre (300, 150) to its bottom centre (300, 250).
class TestMaskEditors : public QObject
{
    Q_OBJECT

private:
    OverlayFixture m_fixture;
    Project::ImageLayer *m_layer = nullptr;

    Project::Masks::GradientMask *addMask()
    {
        auto *mask = new Project::Masks::GradientMask();
        m_layer->addMask(mask, 0);
        return mask;
    }

    void select(Project::Masks::Mask *mask)
    {
        for (MaskPtr other : m_layer->masks())
            other->setSelected(other == mask);
        m_fixture.view()->updateItems();
    }

    Hud::MaskEditorGradient *editor() const
    {
        return dynamic_cast<Hud::MaskEditorGradient *>(m_fixture.scene()->maskEditor());
    }

    QUndoStack *undo() const { return m_fixture.project->undoStack(); }

    // A default area mask: centre (0.5, 0.5) and size (0.25, 0.25) of the box, so 50 x 25 scene
    // units about (300, 200); curvature 0, softness 0.2.
    Project::Masks::AreaMask *addArea()
    {
        auto *mask = new Project::Masks::AreaMask();
        m_layer->addMask(mask, 0);
        select(mask);
        return mask;
    }

    Hud::MaskEditorArea *area() const { return dynamic_cast<Hud::MaskEditorArea *>(m_fixture.scene()->maskEditor()); }
    QPoint handleAt(int role) const { return area()->handles().at(role)->scenePos().toPoint(); }

    static bool near(const QPointF &a, const QPointF &b) { return QLineF(a, b).length() < 1e-4; }

private slots:
    void init()
    {
        m_fixture.show(QSize(400, 300));
        m_layer = m_fixture.addImageLayer(200, 100);
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        m_fixture.project->selectLayer(m_layer, true);
    }

    void cleanup()
    {
        m_fixture.reset();
    }

    // The line dragged by (10, 0) in five moves: both points move by 10 / 200 of the box, as one entry.
    void lineDragMovesBothPointsAsOneEntry()
    {
        Project::Masks::GradientMask *mask = addMask();
        select(mask);
        QVERIFY(editor());
        QCOMPARE(m_fixture.scene()->mode(), Hud::Scene::MaskSelected);
        QCOMPARE(editor()->line(), QLineF(300, 150, 300, 250));
        undo()->clear();
        m_fixture.drag(QPoint(300, 175), QPoint(310, 175), Qt::LeftButton, 5);
        QCOMPARE(undo()->count(), 1);
        QVERIFY(near(mask->startPoint(), QPointF(0.55, 0.0)));
        QVERIFY(near(mask->endPoint(), QPointF(0.55, 1.0)));
        QCOMPARE(editor()->line(), QLineF(310, 150, 310, 250));
        undo()->undo();
        QCOMPARE(mask->startPoint(), QPointF(0.5, 0.0));
    }

    void startHandleMovesOnlyTheStart()
    {
        Project::Masks::GradientMask *mask = addMask();
        select(mask);
        undo()->clear();
        m_fixture.drag(QPoint(300, 150), QPoint(340, 170), Qt::LeftButton, 4);
        QVERIFY(near(mask->startPoint(), QPointF(0.7, 0.2)));
        QCOMPARE(mask->endPoint(), QPointF(0.5, 1.0));
        QVERIFY(near(editor()->startHandle()->pos(), QPointF(340, 170)));
    }

    // The same handle dragged on two masks in turn leaves two entries; undoing the last touches only B.
    void dragsOnTwoMasksStayApart()
    {
        Project::Masks::GradientMask *a = addMask();
        Project::Masks::GradientMask *b = addMask();
        select(a);
        undo()->clear();
        m_fixture.drag(QPoint(300, 150), QPoint(320, 150));
        select(b);
        m_fixture.drag(QPoint(300, 150), QPoint(280, 150));
        QCOMPARE(undo()->count(), 2);
        undo()->undo();
        QCOMPARE(b->startPoint(), QPointF(0.5, 0.0));
        QVERIFY(near(a->startPoint(), QPointF(0.6, 0.0)));
    }

    // A mask deleted while its editor is still on the canvas gets no command.
    void deletedMaskGetsNoCommand()
    {
        Project::Masks::GradientMask *mask = addMask();
        select(mask);
        Hud::MaskEditorGradient *live = editor();
        QVERIFY(live);
        {
            // Before anything tells the scene, so the editor is still there.
            const QSignalBlocker layerBlocker(m_layer);
            m_layer->removeMask(mask);
            delete mask;
        }
        undo()->clear();
        live->handleMoved(0, QPointF(310, 160));
        QCOMPARE(undo()->count(), 0);
    }

    void dottedLineRunsAcrossTheLinesDirection_data()
    {
        QTest::addColumn<QLineF>("line");
        QTest::addColumn<QLineF>("expected");
        QTest::newRow("horizontal near the left edge") << QLineF(10, 100, 60, 100) << QLineF(35, 0, 35, 400);
        QTest::newRow("vertical near the top edge") << QLineF(300, 5, 300, 25) << QLineF(0, 15, 600, 15);
        QTest::newRow("diagonal") << QLineF(100, 100, 200, 200) << QLineF(300, 0, -100, 400);
    }

    void dottedLineRunsAcrossTheLinesDirection()
    {
        QFETCH(QLineF, line);
        QFETCH(QLineF, expected);
        const QLineF horizon = Hud::MaskEditorGradient::horizonThrough(line, QRectF(0, 0, 600, 400));
        const bool same = (near(horizon.p1(), expected.p1()) && near(horizon.p2(), expected.p2()))
            || (near(horizon.p1(), expected.p2()) && near(horizon.p2(), expected.p1()));
        QVERIFY2(same, qPrintable(QStringLiteral("%1,%2 - %3,%4").arg(horizon.x1()).arg(horizon.y1()).arg(horizon.x2()).arg(horizon.y2())));
    }

    // Switched off, the mask shows no editor on the canvas.
    void inactiveMaskShowsNoEditor()
    {
        Project::Masks::GradientMask *mask = addMask();
        select(mask);
        QPointer<Hud::MaskEditorGradient> live = editor();
        QVERIFY(live);
        mask->setActive(false);
        QVERIFY(!live || !live->isVisible());
        QVERIFY(!editor() || !editor()->isVisible());
    }
    void areaEditorShowsTheDefaultMask()
    {
        addArea();
        QVERIFY(area());
        QCOMPARE(area()->shapeRect(), QRectF(-25, -12.5, 50, 25));
        QCOMPARE(area()->scenePos(), QPointF(300, 200));
        QCOMPARE(area()->softnessRect().size(), QSizeF(60, 30));
        QCOMPARE(area()->handles().at(Hud::MaskEditorAreaHandle::Curvature)->scenePos(), QPointF(275, 187.5));
        QCOMPARE(area()->handles().at(Hud::MaskEditorAreaHandle::Softness)->scenePos(), QPointF(330, 185));
    }

    // The right side dragged 10 outward widens the shape by 20 about its centre; with Shift the
    // height changes by the same 20 scene units.
    void areaSideDrags_data()
    {
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("plain") << false << QSizeF(70.0 / 200.0, 0.25);
        QTest::newRow("shift") << true << QSizeF(70.0 / 200.0, 45.0 / 100.0);
    }

    void areaSideDrags()
    {
        QFETCH(bool, shift);
        QFETCH(QSizeF, size);
        Project::Masks::AreaMask *mask = addArea();
        const QPoint right = handleAt(Hud::MaskEditorAreaHandle::Right);
        m_fixture.drag(right, right + QPoint(10, 3), Qt::LeftButton, 2, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY2(std::abs(mask->size().width() - size.width()) < 1e-4 && std::abs(mask->size().height() - size.height()) < 1e-4,
                 qPrintable(QStringLiteral("%1 x %2").arg(mask->size().width()).arg(mask->size().height())));
        QCOMPARE(mask->center(), QPointF(0.5, 0.5));
    }

    void areaCurvatureSoftnessAndRotation()
    {
        Project::Masks::AreaMask *mask = addArea();
        const QPoint corner = handleAt(Hud::MaskEditorAreaHandle::Curvature);
        m_fixture.drag(corner, corner + QPoint(100, 100));
        QCOMPARE(mask->curvature(), 1.0);
        m_fixture.drag(handleAt(Hud::MaskEditorAreaHandle::Curvature), QPoint(0, 0));
        QCOMPARE(mask->curvature(), 0.0);

        // The ring dragged far outside caps at 10; released inside the shape it gives 0.
        const QPoint ring(330, 215);
        m_fixture.drag(ring, QPoint(590, 200));
        QCOMPARE(mask->softness(), 10.0);
        const QPoint farRing = area()->mapToScene(area()->softnessRect().center() + QPointF(area()->softnessRect().width() / 2.0, 0)).toPoint();
        m_fixture.drag(farRing, QPoint(302, 200));
        QCOMPARE(mask->softness(), 0.0);

        // Pointing to the right of the centre turns the mask a quarter clockwise; on a flipped layer
        // the angle is mirrored.
        const QPoint handle = handleAt(Hud::MaskEditorAreaHandle::Rotation);
        m_fixture.drag(handle, QPoint(380, 200));
        QCOMPARE(mask->rotation(), 90.0);
    }

    // The whole shape dragged: one undo entry, the centre moved by the drag over the box's size.
    void areaMoveIsOneEntry()
    {
        Project::Masks::AreaMask *mask = addArea();
        mask->setSize(QSizeF(0.5, 0.6));
        undo()->clear();
        m_fixture.drag(QPoint(330, 215), QPoint(370, 235), Qt::LeftButton, 4);
        QCOMPARE(undo()->count(), 1);
        QVERIFY2(near(mask->center(), QPointF(0.7, 0.7)), qPrintable(QStringLiteral("%1, %2").arg(mask->center().x()).arg(mask->center().y())));
        QCOMPARE(area()->scenePos(), QPointF(340, 220));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    ViewerTestSupport::prepareOpenGL();
    QApplication app(argc, argv);
    TestMaskEditors test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_maskeditors.moc"
