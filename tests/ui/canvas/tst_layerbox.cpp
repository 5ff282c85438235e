#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/canvas/OverlayTestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"

#include "project/TextLayer.h"
#include "render/RenderEngine.h"
#include "render/RenderResult.h"
#include "ui/canvas/hud/LayerEditor.h"
#include "ui/canvas/hud/LayerEditorAnchor.h"
#include "ui/canvas/hud/LayerEditorHandle.h"
#include "ui/canvas/hud/LayerEditorRotationHandle.h"
#include "ui/canvas/hud/Label.h"
#include "ui/canvas/hud/TextEdit.h"

#include <FreeImage.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QUndoStack>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <cmath>

class TestLayerBox : public QObject
{
    Q_OBJECT

private:
    OverlayFixture m_fixture;

    Hud::LayerEditor *box(Project::Layer *layer) const { return m_fixture.scene()->editorForLayer(layer->id()); }
    // A point inside the box away from the anchor in its middle and the rotation line above it.
    QPoint centreOf(Project::Layer *layer) const
    {
        Hud::LayerEditor *editor = box(layer);
        const QRectF r = editor->rect();
        return editor->mapToScene(r.topLeft() + QPointF(r.width() * 0.75, r.height() * 0.75)).toPoint();
    }
    QPointF canvasCentre(Project::Layer *layer) const
    {
        return QPointF(layer->positionX(float(m_fixture.project->width())),
                       -layer->positionY(float(m_fixture.project->height())));
    }
    QUndoStack *undo() const { return m_fixture.project->undoStack(); }

    // A canvas of the size showing one text layer of the text.
    Project::TextLayer *showTextLayer(const QSize &canvas, const QString &text)
    {
        m_fixture.show(canvas);
        auto *layer = new Project::TextLayer(text, QFont(QStringLiteral("DejaVu Sans"), 20), m_fixture.project.get());
        m_fixture.project->addLayer(layer, 0);
        return layer;
    }

    // A fixed 105 x 59 text box on a 400 x 400 canvas, selected at zoom 1: a box its text was laid out in,
    // fixed, whose fraction of the canvas times the canvas comes to a hair under 105 x 59 in single precision.
    Project::TextLayer *selectFixedTextBox(const QString &text)
    {
        Project::TextLayer *layer = showTextLayer(QSize(400, 400), text);
        const QSize fixed(105, 59);
        layer->setScale(QVector2D(float(fixed.width()) / 400.0f, float(fixed.height()) / 400.0f));
        layer->setSize(fixed);
        layer->setSizeRestricted(true);
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        m_fixture.click(centreOf(layer));
        return layer;
    }

    // Drags the box's handle of that role by the move, from where it shows.
    bool dragHandle(Project::Layer *layer, int role, const QPoint &move)
    {
        Hud::LayerEditor *editor = box(layer);
        Hud::LayerEditorHandle *handle = editor->handles().at(role);
        if (!TestLimits::waitFor([handle] { return handle->isVisible(); }))
            return false;
        const QPoint from = editor->mapToScene(handle->pos()).toPoint();
        m_fixture.drag(from, from + move);
        return true;
    }

    // A selected image layer at 100 % whose box shows its rotation handle; null when it does not.
    Project::ImageLayer *selectTurnableLayer()
    {
        m_fixture.show(QSize(400, 300));
        Project::ImageLayer *layer = m_fixture.addImageLayer(100, 50);
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        m_fixture.click(centreOf(layer));
        return TestLimits::waitFor([&] { return box(layer)->rotationHandle()->isVisible(); }) ? layer : nullptr;
    }

    // The opaque area of an export render of the project, in canvas pixels.
    QRect renderedBounds()
    {
        RenderEngine engine(m_fixture.project.get());
        QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
        engine.requestRenderForExport(QUuid::createUuid(), m_fixture.project.get());
        if (exports.isEmpty() && !exports.wait(TestLimits::waitMs()))
            return QRect();
        const RenderResultPtr result = exports.takeFirst().at(0).value<RenderResultPtr>();
        FIBITMAP *bitmap = result->bitmap();
        QRect bounds;
        const int height = int(FreeImage_GetHeight(bitmap));
        for (int y = 0; y < height; ++y) {
            const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
            for (int x = 0; x < int(FreeImage_GetWidth(bitmap)); ++x)
                if (row[x].alpha > 32768)
                    bounds |= QRect(x, height - 1 - y, 1, 1);
        }
        result->releaseBitmap();
        return bounds;
    }

private slots:
    void cleanup()
    {
        m_fixture.reset();
    }

    void arrowKeysNudgeByCanvasPixels_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QPointF>("move");
        QTest::newRow("left") << int(Project::Layer::MiddleCenter) << int(Qt::Key_Left) << false << QPointF(-1, 0);
        QTest::newRow("shift right") << int(Project::Layer::TopLeft) << int(Qt::Key_Right) << true << QPointF(10, 0);
        QTest::newRow("up, right origin") << int(Project::Layer::MiddleRight) << int(Qt::Key_Up) << false << QPointF(0, -1);
        QTest::newRow("down, bottom origin") << int(Project::Layer::BottomCenter) << int(Qt::Key_Down) << false << QPointF(0, 1);
        QTest::newRow("shift up, bottom origin") << int(Project::Layer::BottomRight) << int(Qt::Key_Up) << true << QPointF(0, -10);
    }

    // Whatever the zoom and the origin point, an arrow moves the layer one canvas pixel (ten with
    // Shift) the way the arrow points, y down.
    void arrowKeysNudgeByCanvasPixels()
    {
        QFETCH(int, origin);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QPointF, move);
        m_fixture.show(QSize(400, 300));
        Project::ImageLayer *layer = m_fixture.addImageLayer(100, 50);
        layer->setOriginPoint(Project::Layer::OriginPoint(origin));
        m_fixture.project->setZoomLevelFixed(2.0f, false);
        m_fixture.click(centreOf(layer));
        QVERIFY(layer->selected());
        const QPointF before = canvasCentre(layer);
        m_fixture.key(key, shift ? Qt::ShiftModifier : Qt::NoModifier);
        const QPointF moved = canvasCentre(layer) - before;
        QVERIFY2(QLineF(moved, move).length() < 1e-3, qPrintable(QStringLiteral("moved %1,%2").arg(moved.x()).arg(moved.y())));
    }

    // Several selected layers nudged three times with Shift and closed by a click: one undo entry,
    // both layers 30 pixels to the right. Two drags of one property on two layers stay two entries.
    void severalLayersAndSeparateEntries()
    {
        m_fixture.show(QSize(400, 300));
        Project::ImageLayer *a = m_fixture.addImageLayer(60, 40);
        Project::ImageLayer *b = m_fixture.addImageLayer(60, 40);
        a->setTranslate(QVector2D(-0.4f, 0.0f));
        b->setTranslate(QVector2D(0.4f, 0.0f));
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        undo()->clear();
        m_fixture.drag(centreOf(a), centreOf(a) + QPoint(0, 20));
        m_fixture.drag(centreOf(b), centreOf(b) + QPoint(0, 20));
        QCOMPARE(undo()->count(), 2);
        undo()->undo();
        QCOMPARE(b->translate(), QVector2D(0.4f, 0.0f));
        QVERIFY(a->translate() != QVector2D(-0.4f, 0.0f));

        undo()->clear();
        m_fixture.project->selectLayers({0, 1});
        QCOMPARE(m_fixture.project->selectedLayerCount(), 2);
        box(a)->setSelected(true);
        box(b)->setSelected(true);
        const QPointF beforeA = canvasCentre(a);
        const QPointF beforeB = canvasCentre(b);
        for (int i = 0; i < 3; ++i)
            m_fixture.key(Qt::Key_Right, Qt::ShiftModifier);
        m_fixture.click(QPoint(5, 5));
        QCOMPARE(undo()->count(), 1);
        QVERIFY(QLineF(canvasCentre(a) - beforeA, QPointF(30, 0)).length() < 1e-3);
        QVERIFY(QLineF(canvasCentre(b) - beforeB, QPointF(30, 0)).length() < 1e-3);
    }

    // A corner dragged with the ratio lock slides along the diagonal: the ratio of the scales stays.
    void cornerResizeKeepsTheRatio()
    {
        m_fixture.show(QSize(400, 300));
        Project::ImageLayer *layer = m_fixture.addImageLayer(100, 50);
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        m_fixture.click(centreOf(layer));
        undo()->clear();
        Hud::LayerEditor *editor = box(layer);
        Hud::LayerEditorHandle *corner = editor->handles().at(Hud::LayerEditorHandle::BottomRight);
        BRELVO_TRY_VERIFY(corner->isVisible());
        const QPoint from = editor->mapToScene(corner->pos()).toPoint();
        m_fixture.drag(from, from + QPoint(40, 5));
        const QVector2D scale = layer->scale();
        QVERIFY2(scale.x() > 1.1f, qPrintable(QString::number(scale.x())));
        QVERIFY(std::abs(scale.x() / scale.y() - 1.0f) < 0.02f);
        QCOMPARE(undo()->count(), 1);
        QCOMPARE(undo()->text(0), QStringLiteral("Set %1 scale").arg(layer->name()));
        undo()->undo();
        QCOMPARE(layer->scale(), QVector2D(1, 1));

        // Dragged across the opposite corner, the box stays 5 x 5 and the scale finite.
        BRELVO_TRY_VERIFY(corner->isVisible());
        const QPoint start = editor->mapToScene(corner->pos()).toPoint();
        m_fixture.drag(start, start - QPoint(300, 150));
        QVERIFY(std::isfinite(layer->scale().x()) && layer->scale().x() > 0.0f);
        QVERIFY(std::isfinite(layer->scale().y()) && layer->scale().y() > 0.0f);
        QCOMPARE(editor->rect().size(), QSizeF(5, 5));
    }

    void handleResizeUndoneGivesBackTheTextBox_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QPoint>("move");
        QTest::newRow("right edge out") << int(Hud::LayerEditorHandle::Right) << QPoint(30, 0);
        QTest::newRow("bottom edge in") << int(Hud::LayerEditorHandle::Bottom) << QPoint(0, -12);
        QTest::newRow("top-left corner out") << int(Hud::LayerEditorHandle::TopLeft) << QPoint(-20, -15);
    }

    // The fixed box of selectFixedTextBox: a resize by a handle undone gives back the box to the pixel, and
    // redone the box the drag left.
    void handleResizeUndoneGivesBackTheTextBox()
    {
        QFETCH(int, role);
        QFETCH(QPoint, move);
        Project::TextLayer *text = selectFixedTextBox(QStringLiteral("Fixed"));
        const QSize fixed = text->size();
        QCOMPARE(fixed, QSize(105, 59));
        const QVector2D scale = text->scale();
        const QVector2D translate = text->translate();
        undo()->clear();

        QVERIFY(dragHandle(text, role, move));
        const QSize resized = text->size();
        QVERIFY2(resized != fixed, "the drag left the box as it was");
        QCOMPARE(undo()->count(), 1);

        undo()->undo();
        QCOMPARE(text->size(), fixed);
        QCOMPARE(text->scale(), scale);
        QCOMPARE(text->translate(), translate);
        BRELVO_TRY_COMPARE(box(text)->rect().size(), QSizeF(fixed));
        undo()->redo();
        QCOMPARE(text->size(), resized);
    }

    // A move that reports the button let go, its release gone elsewhere, ends a resize as the release does:
    // one undo entry, and the box follows its layer again, back to the box it had when the entry is undone.
    void resizeEndedByAMoveWithoutTheButton()
    {
        Project::TextLayer *text = selectFixedTextBox(QStringLiteral("Fixed"));
        const QSizeF fixed = box(text)->rect().size();
        undo()->clear();
        Hud::LayerEditor *editor = box(text);
        Hud::LayerEditorHandle *handle = editor->handles().at(Hud::LayerEditorHandle::BottomRight);
        BRELVO_TRY_VERIFY(handle->isVisible());
        const QPoint from = editor->mapToScene(handle->pos()).toPoint();
        m_fixture.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        m_fixture.mouse(QEvent::MouseMove, from + QPoint(20, 10), Qt::NoButton, Qt::LeftButton);
        m_fixture.mouse(QEvent::MouseMove, from + QPoint(30, 10), Qt::NoButton, Qt::NoButton);
        QVERIFY(!editor->isResizing());
        QCOMPARE(undo()->count(), 1);
        undo()->undo();
        BRELVO_TRY_COMPARE(editor->rect().size(), fixed);
    }

    void edgeHandleKeepsTheOtherSide_data()
    {
        QTest::addColumn<bool>("isText");
        QTest::addColumn<int>("role");
        QTest::addColumn<QPoint>("move");
        QTest::newRow("text, left") << true << int(Hud::LayerEditorHandle::Left) << QPoint(-20, 0);
        QTest::newRow("text, right") << true << int(Hud::LayerEditorHandle::Right) << QPoint(20, 0);
        QTest::newRow("text, top") << true << int(Hud::LayerEditorHandle::Top) << QPoint(0, -15);
        QTest::newRow("text, bottom") << true << int(Hud::LayerEditorHandle::Bottom) << QPoint(0, 15);
        QTest::newRow("image, top") << false << int(Hud::LayerEditorHandle::Top) << QPoint(0, -15);
        QTest::newRow("image, right") << false << int(Hud::LayerEditorHandle::Right) << QPoint(20, 0);
    }

    // An edge handle dragged out twice moves one side of the box: the other keeps its fraction of the
    // canvas (a text's) or of the picture (an image's), and its whole pixels, exactly. The fixed text box of
    // selectFixedTextBox; a picture of 101 x 51 at half its size, whose box in whole pixels is 50 x 25.
    void edgeHandleKeepsTheOtherSide()
    {
        QFETCH(bool, isText);
        QFETCH(int, role);
        QFETCH(QPoint, move);
        Project::Layer *layer = nullptr;
        if (isText) {
            layer = selectFixedTextBox(QStringLiteral("Edge"));
        } else {
            m_fixture.show(QSize(400, 400));
            layer = m_fixture.addImageLayer(101, 51);
            layer->setScaleLocked(false);
            layer->setScale(QVector2D(0.5f, 0.5f));
            m_fixture.project->setZoomLevelFixed(1.0f, false);
            m_fixture.click(centreOf(layer));
        }
        const bool widthKept = role == Hud::LayerEditorHandle::Top || role == Hud::LayerEditorHandle::Bottom;
        const QVector2D scale = layer->scale();
        const QSize pixels(layer->scaledWidth(), layer->scaledHeight());

        for (int drag = 0; drag < 2; ++drag)
            QVERIFY(dragHandle(layer, role, move));
        const QString after = QStringLiteral("%1 x %2 at %3 x %4")
                                  .arg(double(layer->scale().x()), 0, 'g', 9).arg(double(layer->scale().y()), 0, 'g', 9)
                                  .arg(layer->scaledWidth()).arg(layer->scaledHeight());
        if (widthKept) {
            QVERIFY2(layer->scale().x() == scale.x() && layer->scaledWidth() == pixels.width(), qPrintable(after));
            QVERIFY2(layer->scaledHeight() > pixels.height(), qPrintable(after));
        } else {
            QVERIFY2(layer->scale().y() == scale.y() && layer->scaledHeight() == pixels.height(), qPrintable(after));
            QVERIFY2(layer->scaledWidth() > pixels.width(), qPrintable(after));
        }
    }

    void handleDragOnAnAutoTextBox_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<bool>("fixes");
        QTest::newRow("corner out") << int(Hud::LayerEditorHandle::BottomRight) << QPoint(40, 30) << true;
        QTest::newRow("edge in") << int(Hud::LayerEditorHandle::Right) << QPoint(-10, 0) << true;
        QTest::newRow("click without a move") << int(Hud::LayerEditorHandle::BottomRight) << QPoint(0, 0) << false;
    }

    // A handle dragged on a text box that follows its text: the box the user drew stays through the next
    // layout, which opening the project brings, as a fixed box, in the drag's one undo entry. Undone, the
    // box follows its text again in the box it had; redone, it is the fixed box drawn. A click on a handle
    // leaves the box following its text.
    void handleDragOnAnAutoTextBox()
    {
        QFETCH(int, role);
        QFETCH(QPoint, move);
        QFETCH(bool, fixes);
        Project::TextLayer *text = showTextLayer(QSize(400, 300), QStringLiteral("Auto"));
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        m_fixture.click(centreOf(text));
        QVERIFY(!text->sizeRestricted());
        const QSize fitted = text->size();
        const QVector2D scale = text->scale();
        const QVector2D translate = text->translate();
        undo()->clear();

        QVERIFY(dragHandle(text, role, move));
        QCOMPARE(undo()->count(), 1);
        const QSize drawn = text->size();
        QCOMPARE(drawn != fitted, fixes);
        text->updatedSize();
        QCOMPARE(text->size(), drawn);
        QCOMPARE(text->sizeRestricted(), fixes);

        undo()->undo();
        QVERIFY(!text->sizeRestricted());
        QCOMPARE(text->size(), fitted);
        QCOMPARE(text->scale(), scale);
        QCOMPARE(text->translate(), translate);
        BRELVO_TRY_COMPARE(box(text)->rect().size(), QSizeF(fitted));
        undo()->redo();
        QCOMPARE(text->sizeRestricted(), fixes);
        QCOMPARE(text->size(), drawn);
    }

    void heldShiftEndsWhenTheCanvasLosesTheKeys_data()
    {
        QTest::addColumn<bool>("shiftPressedOnCanvas");
        QTest::addColumn<QString>("ending");
        QTest::newRow("pressed on the canvas, let go there") << true << "let go";
        QTest::newRow("pressed on the canvas, a field of the window takes the keys") << true << "field";
        QTest::newRow("pressed on the canvas, another window takes the keys") << true << "window";
        // The canvas hears of Shift from the pointer while a field has the keys.
        QTest::newRow("held over the canvas, another window takes the keys") << false << "window";
    }

    // Shift held over a selected text box shows its corner handles alone. Let go on the canvas, or once
    // the canvas has lost the keys, whose release it then never hears, nothing counts as held: the box
    // shows its edge handles again before any pointer comes back to the canvas.
    void heldShiftEndsWhenTheCanvasLosesTheKeys()
    {
        QFETCH(bool, shiftPressedOnCanvas);
        QFETCH(QString, ending);
        Project::TextLayer *text = showTextLayer(QSize(400, 300), QStringLiteral("Held"));
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        m_fixture.click(centreOf(text));
        const QList<Hud::LayerEditorHandle *> handles = box(text)->handles();
        const auto edgesShown = [&handles] {
            return std::all_of(handles.begin(), handles.end(), [](Hud::LayerEditorHandle *handle) { return handle->isVisible(); });
        };
        const auto cornersAlone = [&handles] {
            return handles.at(Hud::LayerEditorHandle::TopLeft)->isVisible() && !handles.at(Hud::LayerEditorHandle::Left)->isVisible();
        };
        BRELVO_TRY_VERIFY(edgesShown());

        auto *field = new QLineEdit(m_fixture.viewer.get());
        field->setGeometry(0, 0, 80, 24);
        field->show();
        if (shiftPressedOnCanvas) {
            QTest::keyPress(m_fixture.view()->viewport(), Qt::Key_Shift);
        } else {
            QTest::mouseClick(field, Qt::LeftButton);
            QVERIFY(field->hasFocus());
            // A wheel turned over the canvas with Shift held: unlike a pointer moved there, it moves no real
            // pointer, whose own motion would come later saying Shift is up.
            m_fixture.wheel(centreOf(text), 120, Qt::ShiftModifier);
        }
        BRELVO_TRY_VERIFY2(cornersAlone(), "Shift held shows the edge handles of the text box");

        QWidget other;
        if (ending == QLatin1String("let go")) {
            QTest::keyRelease(m_fixture.view()->viewport(), Qt::Key_Shift, Qt::ShiftModifier);
        } else if (ending == QLatin1String("window")) {
            other.resize(200, 100);
            TestSupport::showActive(&other);
        } else {
            QTest::mouseClick(field, Qt::LeftButton, Qt::ShiftModifier);
            QVERIFY(field->hasFocus());
        }
        BRELVO_TRY_VERIFY2(edgesShown(), "Shift still counts as held on the canvas that lost the keys");
    }

    // Rotation with Shift held, swept through a full circle, stores only multiples of 15; straight up is 360.
    void shiftRotationSnapsTo15Degrees()
    {
        Project::ImageLayer *layer = selectTurnableLayer();
        QVERIFY(layer);
        Hud::LayerEditor *editor = box(layer);
        const QPointF anchor = editor->mapToScene(editor->anchorHandle()->pos());
        const QPointF handle = editor->mapToScene(editor->rotationHandle()->pos());
        const double radius = QLineF(anchor, handle).length();
        QTest::keyPress(m_fixture.view()->viewport(), Qt::Key_Shift, Qt::ShiftModifier);
        m_fixture.mouse(QEvent::MouseButtonPress, handle.toPoint(), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        QSet<int> seen;
        for (int degrees = 1; degrees <= 360; ++degrees) {
            const double a = qDegreesToRadians(double(degrees));
            const QPointF p = anchor + QPointF(std::sin(a) * radius, -std::cos(a) * radius);
            m_fixture.mouse(QEvent::MouseMove, p.toPoint(), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
            const double stored = layer->rotation();
            QVERIFY2(std::fmod(stored, 15.0) == 0.0, qPrintable(QString::number(stored)));
            seen.insert(int(stored));
        }
        m_fixture.mouse(QEvent::MouseButtonRelease, handle.toPoint(), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        QTest::keyRelease(m_fixture.view()->viewport(), Qt::Key_Shift);
        // 0 is the starting rotation, kept until the first multiple of 15 is reached.
        QVERIFY(seen.contains(360));
        QVERIFY(seen.size() >= 20);
        QCOMPARE(undo()->count(), 1);
    }

    // The readout beside a turning box names the nearest whole degree: 89.8 reads 90, not 89.
    void rotationReadoutRoundsToTheNearestDegree()
    {
        Project::ImageLayer *layer = selectTurnableLayer();
        QVERIFY(layer);
        Hud::LayerEditor *editor = box(layer);
        const QPointF anchor = editor->mapToScene(editor->anchorHandle()->pos());
        const QPoint handle = editor->mapToScene(editor->rotationHandle()->pos()).toPoint();
        // Nearly a quarter turn clockwise: 250 pixels right of the anchor and one above it.
        const QPoint target = (anchor + QPointF(250, -1)).toPoint();
        m_fixture.mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
        m_fixture.mouse(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
        const float rotation = layer->rotation();
        QVERIFY2(rotation > 89.5f && rotation < 90.0f, qPrintable(QString::number(double(rotation))));
        Hud::Label *label = m_fixture.scene()->label();
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("90\u00b0"));
        m_fixture.mouse(QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    }

    // Moving the anchor keeps the picture where it was: the rendered opaque area does not change.
    void anchorDragKeepsTheRenderedPicture()
    {
        m_fixture.show(QSize(200, 120));
        Project::ImageLayer *layer = m_fixture.addImageLayer(40, 20, QColor(250, 250, 250));
        layer->setRotation(30.0f);
        layer->setTranslate(QVector2D(0.1f, -0.2f));
        m_fixture.project->setZoomLevelFixed(2.0f, false);
        m_fixture.click(centreOf(layer));
        const QRect before = renderedBounds();
        QVERIFY(before.isValid());
        undo()->clear();
        Hud::LayerEditor *editor = box(layer);
        BRELVO_TRY_VERIFY(editor->anchorHandle()->isVisible());
        const QPoint from = editor->mapToScene(editor->anchorHandle()->pos()).toPoint();
        const QPoint to = editor->mapToScene(editor->rect().topLeft() + QPointF(8, 6)).toPoint();
        m_fixture.drag(from, to);
        QVERIFY2(layer->anchor().x() < -50.0, qPrintable(QString::number(layer->anchor().x())));
        QCOMPARE(undo()->count(), 1);
        const QRect after = renderedBounds();
        QVERIFY2(std::abs(after.left() - before.left()) <= 1 && std::abs(after.top() - before.top()) <= 1
                     && std::abs(after.right() - before.right()) <= 1 && std::abs(after.bottom() - before.bottom()) <= 1,
                 qPrintable(QStringLiteral("(%1,%2 %3x%4) became (%5,%6 %7x%8)")
                                .arg(before.x()).arg(before.y()).arg(before.width()).arg(before.height())
                                .arg(after.x()).arg(after.y()).arg(after.width()).arg(after.height())));
    }

    // Double-click edits in place: markup characters and line breaks arrive as typed, the keypad's
    // Enter commits one entry; Escape leaves none; the caret's flash time comes back.
    void textEditedInPlace()
    {
        Project::TextLayer *text = showTextLayer(QSize(400, 300), QStringLiteral("Hi"));
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        const int flashTime = QApplication::cursorFlashTime();
        m_fixture.click(centreOf(text));
        undo()->clear();
        m_fixture.doubleClick(centreOf(text));
        Hud::LayerEditor *editor = box(text);
        QVERIFY(editor->isEditorOpen());
        QCOMPARE(QApplication::cursorFlashTime(), 0);
        QTextEdit *inner = editor->textEdit()->innerEdit();
        QTest::keyClicks(inner, QStringLiteral(" <b>&amp;"));
        QTest::keyClick(inner, Qt::Key_Return);
        QTest::keyClicks(inner, QStringLiteral("x > y"));
        QTest::keyClick(inner, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!editor->isEditorOpen());
        QCOMPARE(text->currentText(), QStringLiteral("Hi <b>&amp;\nx > y"));
        QCOMPARE(undo()->count(), 1);
        QCOMPARE(undo()->text(0), QStringLiteral("Set %1 text").arg(text->name()));
        BRELVO_TRY_COMPARE(QApplication::cursorFlashTime(), flashTime);
        QVERIFY(!text->isEditing());

        m_fixture.doubleClick(centreOf(text));
        QVERIFY(editor->isEditorOpen());
        QTest::keyClicks(editor->textEdit()->innerEdit(), QStringLiteral("gone"));
        QTest::keyClick(editor->textEdit()->innerEdit(), Qt::Key_Escape);
        QVERIFY(!editor->isEditorOpen());
        QCOMPARE(undo()->count(), 1);
        QCOMPARE(text->currentText(), QStringLiteral("Hi <b>&amp;\nx > y"));
    }

    // Delete removes the focused layer; a layer removed while its box or one of its handles is dragged
    // ends the drag without a command.
    void deletingLayers()
    {
        m_fixture.show(QSize(400, 300));
        Project::ImageLayer *layer = m_fixture.addImageLayer(100, 50);
        m_fixture.project->setZoomLevelFixed(1.0f, false);
        const QPoint centre = centreOf(layer);
        m_fixture.click(centre);
        undo()->clear();
        m_fixture.mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        m_fixture.project->removeLayer(layer);
        m_fixture.mouse(QEvent::MouseMove, centre + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
        m_fixture.mouse(QEvent::MouseButtonRelease, centre + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(undo()->count(), 0);
        delete layer;

        Project::ImageLayer *resized = m_fixture.addImageLayer(100, 50);
        m_fixture.click(centreOf(resized));
        undo()->clear();
        Hud::LayerEditor *editor = box(resized);
        Hud::LayerEditorHandle *corner = editor->handles().at(Hud::LayerEditorHandle::BottomRight);
        BRELVO_TRY_VERIFY(corner->isVisible());
        const QPoint from = editor->mapToScene(corner->pos()).toPoint();
        m_fixture.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        m_fixture.mouse(QEvent::MouseMove, from + QPoint(20, 10), Qt::NoButton, Qt::LeftButton);
        m_fixture.project->removeLayer(resized);
        m_fixture.mouse(QEvent::MouseButtonRelease, from + QPoint(20, 10), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(undo()->count(), 0);
        delete resized;

        Project::ImageLayer *second = m_fixture.addImageLayer(100, 50);
        m_fixture.click(centreOf(second));
        m_fixture.key(Qt::Key_Backspace);
        QCOMPARE(m_fixture.project->layerCount(), 0);
        undo()->undo();
        QCOMPARE(m_fixture.project->layerCount(), 1);
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    ViewerTestSupport::prepareOpenGL();
    QApplication app(argc, argv);
    TestLayerBox test;
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_layerbox.moc"
