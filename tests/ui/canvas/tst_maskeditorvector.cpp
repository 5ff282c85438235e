#include "tests/support/TestSupport.h"
#include "tests/ui/canvas/OverlayTestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "project/masks/VectorMask.h"
#include "ui/canvas/hud/MaskEditorVector.h"
#include "ui/canvas/hud/MaskEditorVectorControlPoint.h"
#include "ui/canvas/hud/MaskEditorVectorEdge.h"
#include "ui/canvas/hud/MaskEditorVectorHandle.h"
#include "ui/dialogs/CursorUtilities.h"

#include <QGraphicsEllipseItem>

#include <QJsonArray>
#include <QJsonObject>
#include <QUndoStack>
#include <QtTest>

using Project::Masks::VectorMask;

// A vector mask on a 200 x 100 image layer shown at 100 % in the middle of the view: the layer box
// spans (200, 150) to (400, 250) in view and scene coordinates, so a point at (x, y) is stored as
// ((x - 200) / 200, (y - 150) / 100) and a control point offset in scene units is the same in pixels.
class TestMaskEditorVector : public QObject
{
    Q_OBJECT

private:
    OverlayFixture m_fixture;
    Project::ImageLayer *m_layer = nullptr;
    VectorMask *m_mask = nullptr;

    Hud::MaskEditorVector *editor() const { return dynamic_cast<Hud::MaskEditorVector *>(m_fixture.scene()->maskEditor()); }
    QUndoStack *undo() const { return m_fixture.project->undoStack(); }

    static QPointF normalised(const QPointF &view) { return QPointF((view.x() - 200) / 200, (view.y() - 150) / 100); }

    static bool near(const QPointF &a, const QPointF &b, double tolerance = 1e-4)
    {
        return QLineF(a, b).length() < tolerance;
    }

    // The points as the project file stores them.
    QJsonArray savedPoints() const { return m_mask->toJson().value(QStringLiteral("points")).toArray(); }

    static QPointF jsonPoint(const QJsonObject &point)
    {
        return QPointF(point.value(QStringLiteral("x")).toDouble(), point.value(QStringLiteral("y")).toDouble());
    }

    static QPointF jsonOffset(const QJsonObject &point, const QString &key)
    {
        const QJsonObject offset = point.value(key).toObject();
        return QPointF(offset.value(QStringLiteral("x")).toDouble(), offset.value(QStringLiteral("y")).toDouble());
    }

    void clickAll(const QList<QPoint> &points)
    {
        for (const QPoint &point : points)
            m_fixture.click(point);
    }

    // A closed path through the given view points, drawn by clicking them and then the first again.
    void drawClosed(const QList<QPoint> &points)
    {
        clickAll(points);
        m_fixture.click(points.first());
        QVERIFY(m_mask->closed());
        QCOMPARE(m_mask->points().size(), points.size());
    }

private slots:
    void init()
    {
        m_fixture.show(QSize(400, 300));
        m_layer = m_fixture.addImageLayer(200, 100);
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        m_fixture.project->selectLayer(m_layer, true);
        m_mask = new VectorMask();
        m_layer->addMask(m_mask, 0);
        m_mask->setSelected(true);
        m_fixture.view()->updateItems();
        QVERIFY(editor());
        undo()->clear();
    }

    void cleanup()
    {
        m_fixture.reset();
        m_mask = nullptr;
    }

    // Clicks at A, B, C add three straight points, one entry each; a click on A closes the path.
    void clicksDrawAndCloseAPath()
    {
        const QList<QPoint> clicks{{250, 170}, {350, 170}, {300, 230}};
        clickAll(clicks);
        QCOMPARE(undo()->count(), 3);
        QVERIFY(!m_mask->closed());
        QCOMPARE(editor()->edges().size(), 2);

        m_fixture.click(clicks.first());
        QVERIFY(m_mask->closed());
        QCOMPARE(undo()->count(), 4);
        QCOMPARE(editor()->edges().size(), 3);

        const QJsonArray points = savedPoints();
        QCOMPARE(points.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject point = points.at(i).toObject();
            QCOMPARE(point.keys(), (QStringList{"controlPoint1", "controlPoint2", "type", "x", "y"}));
            QCOMPARE(point.value("type").toString(), QStringLiteral("Straight"));
            QVERIFY2(near(jsonPoint(point), normalised(clicks.at(i))), qPrintable(QStringLiteral("%1 %2").arg(jsonPoint(point).x()).arg(jsonPoint(point).y())));
        }
        // Every point keeps the id the editor gave it.
        QCOMPARE(m_mask->points().at(1).id, editor()->handles().at(1)->id());

        undo()->undo();
        QVERIFY(!m_mask->closed());
        QCOMPARE(editor()->edges().size(), 2);
    }

    // A press followed by a drag of at least 5 units on one axis makes a mirrored point whose outgoing
    // control point follows the pointer; less than that keeps it straight.
    void pressAndDragBendsTheNewPoint_data()
    {
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<int>("type");
        QTest::newRow("below threshold") << QPoint(4, 4) << int(ProjectVectorMaskPoint::Straight);
        QTest::newRow("5 along x") << QPoint(5, 0) << int(ProjectVectorMaskPoint::Mirrored);
        QTest::newRow("diagonal") << QPoint(-20, 12) << int(ProjectVectorMaskPoint::Mirrored);
    }

    void pressAndDragBendsTheNewPoint()
    {
        QFETCH(QPoint, drag);
        QFETCH(int, type);
        m_fixture.click(QPoint(250, 200));
        const QPoint from(330, 200);
        m_fixture.drag(from, from + drag, Qt::LeftButton, 3);
        QCOMPARE(undo()->count(), 2);
        const QList<ProjectVectorMaskPoint> points = m_mask->points();
        QCOMPARE(points.size(), 2);
        QCOMPARE(int(points.at(1).type), type);
        QVERIFY(near(points.at(1).point, normalised(from)));
        if (type == ProjectVectorMaskPoint::Mirrored) {
            QVERIFY(near(points.at(1).controlPoint1, drag));
            QVERIFY(near(points.at(1).controlPoint2, -drag));
        }
    }

    // A click on a segment inserts a point there: straight between straight points, disconnected with
    // Alt; the neighbours keep their places and the path keeps its order.
    void clickOnSegmentInsertsAPoint_data()
    {
        QTest::addColumn<bool>("alt");
        QTest::addColumn<int>("type");
        QTest::newRow("plain") << false << int(ProjectVectorMaskPoint::Straight);
        QTest::newRow("alt") << true << int(ProjectVectorMaskPoint::Disconnected);
    }

    void clickOnSegmentInsertsAPoint()
    {
        QFETCH(bool, alt);
        QFETCH(int, type);
        clickAll({{220, 200}, {380, 200}});
        const QList<ProjectVectorMaskPoint> before = m_mask->points();
        m_fixture.click(QPoint(300, 200), alt ? Qt::AltModifier : Qt::NoModifier);
        const QList<ProjectVectorMaskPoint> points = m_mask->points();
        QCOMPARE(points.size(), 3);
        QCOMPARE(points.at(0).id, before.at(0).id);
        QCOMPARE(points.at(2).id, before.at(1).id);
        QCOMPARE(int(points.at(1).type), type);
        QVERIFY2(near(points.at(1).point, normalised(QPointF(300, 200)), 0.01),
                 qPrintable(QStringLiteral("%1 %2").arg(points.at(1).point.x()).arg(points.at(1).point.y())));
        QVERIFY(!m_mask->closed());
        QCOMPARE(editor()->edges().size(), 2);
    }

    // A press on a segment inserts a point that follows the drag and lands where the pointer is
    // released: one entry, with rendering on again at the end.
    void pressOnSegmentDragsTheInsertedPoint()
    {
        clickAll({{220, 200}, {380, 200}});
        const int entries = undo()->count();
        m_fixture.drag(QPoint(300, 200), QPoint(310, 235), Qt::LeftButton, 4);
        QCOMPARE(m_mask->points().size(), 3);
        QVERIFY2(near(m_mask->points().at(1).point, normalised(QPointF(310, 235)), 0.01),
                 qPrintable(QStringLiteral("%1 %2").arg(m_mask->points().at(1).point.x()).arg(m_mask->points().at(1).point.y())));
        QCOMPARE(undo()->count(), entries + 1);
        QVERIFY(m_mask->renderingEnabled());
        QVERIFY(near(editor()->handles().at(1)->pos(), QPointF(310, 235), 1e-3));
    }

    // In break mode a hovered segment turns red with the break cursor and shows no insertion marker.
    void breakModeHoverOnSegment()
    {
        drawClosed({{230, 170}, {370, 170}, {300, 230}});
        m_mask->setEditMode(VectorMask::Slice);
        m_fixture.mouse(QEvent::MouseMove, QPoint(300, 165), Qt::NoButton, Qt::NoButton);
        m_fixture.mouse(QEvent::MouseMove, QPoint(300, 170), Qt::NoButton, Qt::NoButton);
        Hud::MaskEditorVectorEdge *edge = editor()->edges().first();
        QVERIFY(edge->isHovered());
        QVERIFY(!edge->marker()->isVisible());
        QCOMPARE(edge->cursor().pixmap().toImage(), CursorUtilities::cursor(CursorUtilities::MaskBreakPath).pixmap().toImage());
    }

    // In break mode a click on edge 1 of a closed four-point path opens it there: the point after the
    // cut comes first; one entry, undoable, and drawing goes on in Draw mode.
    void breakModeSlicesTheClosedPathOpen()
    {
        const QList<QPoint> corners{{230, 170}, {370, 170}, {370, 230}, {230, 230}};
        drawClosed(corners);
        const QList<ProjectVectorMaskPoint> closedPoints = m_mask->points();
        m_mask->setEditMode(VectorMask::Slice);
        const int entries = undo()->count();

        m_fixture.click(QPoint(370, 200));
        QVERIFY(!m_mask->closed());
        QCOMPARE(m_mask->editMode(), int(VectorMask::AddPoints));
        QCOMPARE(undo()->count(), entries + 1);
        QList<QUuid> order;
        for (const ProjectVectorMaskPoint &point : m_mask->points())
            order.append(point.id);
        QCOMPARE(order, (QList<QUuid>{closedPoints.at(2).id, closedPoints.at(3).id, closedPoints.at(0).id, closedPoints.at(1).id}));
        QVERIFY(near(m_mask->points().first().point, normalised(corners.at(2))));

        undo()->undo();
        QVERIFY(m_mask->closed());
        const QList<ProjectVectorMaskPoint> restored = m_mask->points();
        QCOMPARE(restored.size(), closedPoints.size());
        for (int i = 0; i < restored.size(); ++i) {
            QCOMPARE(restored.at(i).id, closedPoints.at(i).id);
            QVERIFY(near(restored.at(i).point, closedPoints.at(i).point));
        }
    }

    // Dragging a point in Select mode moves it, as one entry, and pauses rendering only during the drag.
    void dragMovesAPointAsOneEntry()
    {
        clickAll({{250, 200}, {350, 200}});
        m_mask->setEditMode(VectorMask::SelectPoints);
        const int entries = undo()->count();
        bool pausedDuringDrag = false;
        connect(m_mask, &VectorMask::renderChanged, this, [&] { pausedDuringDrag |= !m_mask->renderingEnabled(); });
        m_fixture.drag(QPoint(350, 200), QPoint(360, 220), Qt::LeftButton, 5);
        QCOMPARE(undo()->count(), entries + 1);
        QVERIFY(near(m_mask->points().at(1).point, normalised(QPointF(360, 220))));
        QVERIFY(near(m_mask->points().at(0).point, normalised(QPointF(250, 200))));
        QVERIFY(m_mask->renderingEnabled());
        QVERIFY(pausedDuringDrag);
        undo()->undo();
        QVERIFY(near(m_mask->points().at(1).point, normalised(QPointF(350, 200))));
        QVERIFY(near(editor()->handles().at(1)->pos(), QPointF(350, 200)));
    }

    // Dragging one control point of a selected curved point moves the other by the point's type.
    void controlPointDragFollowsThePointType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QPointF>("cp1");
        QTest::addColumn<QPointF>("cp2");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<QPointF>("newCp1");
        QTest::addColumn<QPointF>("newCp2");
        QTest::newRow("mirrored") << int(ProjectVectorMaskPoint::Mirrored) << QPointF(20, 0) << QPointF(-20, 0)
                                  << QPoint(10, 0) << QPointF(30, 0) << QPointF(-30, 0);
        QTest::newRow("asymmetric") << int(ProjectVectorMaskPoint::Asymmetric) << QPointF(20, 0) << QPointF(10, 0)
                                    << QPoint(-20, -20) << QPointF(0, -20) << QPointF(0, 10);
        QTest::newRow("disconnected") << int(ProjectVectorMaskPoint::Disconnected) << QPointF(20, 0) << QPointF(0, 15)
                                      << QPoint(0, 10) << QPointF(20, 10) << QPointF(0, 15);
    }

    void controlPointDragFollowsThePointType()
    {
        QFETCH(int, type);
        QFETCH(QPointF, cp1);
        QFETCH(QPointF, cp2);
        QFETCH(QPoint, drag);
        QFETCH(QPointF, newCp1);
        QFETCH(QPointF, newCp2);
        ProjectVectorMaskPoint first(ProjectVectorMaskPoint::Straight, normalised(QPointF(220, 170)), {}, {});
        first.id = QUuid::createUuid();
        ProjectVectorMaskPoint curved(ProjectVectorMaskPoint::Type(type), normalised(QPointF(300, 200)), cp1, cp2);
        curved.id = QUuid::createUuid();
        curved.selected = true;
        m_mask->setPoints({first, curved});
        m_mask->setEditMode(VectorMask::SelectPoints);
        QVERIFY(editor()->handles().at(1)->controlPointItem1()->isVisible());
        undo()->clear();

        const QPoint handle(300, 200);
        m_fixture.drag(handle + cp1.toPoint(), handle + cp1.toPoint() + drag, Qt::LeftButton, 4);
        QCOMPARE(undo()->count(), 1);
        const ProjectVectorMaskPoint after = m_mask->points().at(1);
        QVERIFY(near(after.point, curved.point));
        QVERIFY2(near(after.controlPoint1, newCp1, 1e-3), qPrintable(QStringLiteral("%1 %2").arg(after.controlPoint1.x()).arg(after.controlPoint1.y())));
        QVERIFY2(near(after.controlPoint2, newCp2, 1e-3), qPrintable(QStringLiteral("%1 %2").arg(after.controlPoint2.x()).arg(after.controlPoint2.y())));
    }

    // A right click deletes the point from inside its own release; Delete removes the selected ones
    // and a closed path left with one point opens.
    void deletingPoints()
    {
        const QList<QPoint> corners{{230, 170}, {370, 170}, {300, 230}};
        drawClosed(corners);
        m_mask->setEditMode(VectorMask::SelectPoints);
        m_fixture.mouse(QEvent::MouseMove, corners.at(1), Qt::NoButton, Qt::NoButton);
        m_fixture.mouse(QEvent::MouseButtonPress, corners.at(1), Qt::RightButton, Qt::RightButton);
        m_fixture.mouse(QEvent::MouseButtonRelease, corners.at(1), Qt::RightButton, Qt::NoButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_mask->points().size(), 2);
        QVERIFY(m_mask->closed());
        QCOMPARE(editor()->handles().size(), 2);

        m_fixture.click(corners.at(2));
        QVERIFY(editor()->handles().at(1)->isSelected());
        m_fixture.key(Qt::Key_Delete);
        QCOMPARE(m_mask->points().size(), 1);
        QVERIFY(!m_mask->closed());
        QVERIFY(near(m_mask->points().first().point, normalised(corners.at(0))));
    }

    // Escape leaves Draw mode for Select; arrows nudge the selected point and the release closes the entry;
    // M and S change its type; Ctrl+A selects every point.
    void keys()
    {
        clickAll({{250, 200}, {350, 200}});
        m_fixture.key(Qt::Key_Escape);
        QCOMPARE(m_mask->editMode(), int(VectorMask::SelectPoints));
        m_fixture.click(QPoint(350, 200));
        const int entries = undo()->count();
        m_fixture.key(Qt::Key_Right, Qt::ShiftModifier);
        m_fixture.key(Qt::Key_Down);
        QCOMPARE(undo()->count(), entries + 2);
        QVERIFY(near(m_mask->points().at(1).point, normalised(QPointF(360, 201))));
        m_fixture.key(Qt::Key_M);
        QCOMPARE(int(m_mask->points().at(1).type), int(ProjectVectorMaskPoint::Mirrored));
        m_fixture.key(Qt::Key_S);
        QCOMPARE(int(m_mask->points().at(1).type), int(ProjectVectorMaskPoint::Straight));
        m_fixture.key(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(m_mask->selectedPoints().size(), 2);
    }

    // The mask removed while its editor is live: the editor goes and nothing is pushed against it.
    void maskRemovedUnderTheEditor()
    {
        clickAll({{250, 200}, {350, 200}});
        m_layer->removeMask(m_mask);
        m_fixture.view()->updateItems();
        QVERIFY(!editor());
        const int entries = undo()->count();
        m_fixture.click(QPoint(300, 230));
        QCOMPARE(undo()->count(), entries);
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    ViewerTestSupport::prepareOpenGL();
    QApplication app(argc, argv);
    TestMaskEditorVector test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_maskeditorvector.moc"
