/*
 * Exercises the effect panel by driving real widgets with mouse and keyboard, then checking the
 * project model, the undo stack and, in some tests, the rendered image. Most tests follow one
 * path: build a small project, put a layer in it, show the panel in a window with that layer
 * selected, act on the panel, and compare the result. The project, window and panel pointer are
 * shared members rebuilt by each test and torn down in cleanup, so helpers that use the panel need
 * it created first. Two helpers for colour conversion and one for a spline compute the expected
 * pixels of the curves test independently of the renderer.
 */
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/commands/EffectAdd.h"
#include "project/commands/MaskAdd.h"
#include "project/effects/Effect.h"
#include "project/masks/AreaMask.h"
#include "render/plugin-host/EffectFactory.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextInk.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "ui/panels/EffectAddMenu.h"
#include "ui/panels/EffectAddMenuView.h"
#include "ui/panels/EffectControls.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/EffectList.h"
#include "ui/panels/MaskList.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/CurvesEditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDataStream>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QUndoStack>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

// Turns an sRGB value in 0 to 1 into linear light. Near black the transfer function is a straight
// line, above that a power curve. For example 100/255 is about 0.392 and decodes to about 0.127,
// while 40/255 decodes to about 0.021.
double effectPanelDecode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The inverse of effectPanelDecode, from linear light back to an sRGB value.
double effectPanelEncode(double v)
{
    // The clamp keeps the result in 0 to 1, so multiplying by 255 gives a valid channel value.
    v = qBound(0.0, v, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// A natural cubic spline through three points (one interior point), flat outside them.
double effectPanelSpline(const QVector<QPointF> &p, double x)
{
    // Outside the end points the curve holds the end value. These two returns also guarantee that
    // x lies within one of the two segments below.
    if (x <= p[0].x())
        return p[0].y();
    if (x >= p[2].x())
        return p[2].y();
    // Both widths are divisors later on, so the three points must be in rising x order with no two
    // sharing an x.
    const double h0 = p[1].x() - p[0].x(), h1 = p[2].x() - p[1].x();
    // With (0,0), (0.5,0.25) and (1,1) both widths are 0.5, so alpha is 6 * 0.75 - 6 * 0.25 = 3
    // and c1 is 3 / 2 = 1.5.
    const double alpha = 3.0 / h1 * (p[2].y() - p[1].y()) - 3.0 / h0 * (p[1].y() - p[0].y());
    // A natural spline has no curvature at its two ends, so the usual system of equations shrinks
    // to one unknown: the quadratic coefficient at the middle point.
    const double c1 = alpha / (2.0 * (h0 + h1));
    // The middle point itself counts as part of the first segment; both segments give the same
    // value there.
    const int i = x <= p[1].x() ? 0 : 1;
    const double h = i == 0 ? h0 : h1;
    const double cStart = i == 0 ? 0.0 : c1, cEnd = i == 0 ? c1 : 0.0;
    // Chosen so that the segment passes through both of its end points once the quadratic and
    // cubic terms are added. Continuing the example in the first segment, b is 0.25 / 0.5 - 0.5 *
    // 1.5 / 3 = 0.25 and d is 1.5 / 1.5 = 1.
    const double b = (p[i + 1].y() - p[i].y()) / h - h * (cEnd + 2.0 * cStart) / 3.0;
    const double d = (cEnd - cStart) / (3.0 * h);
    const double t = x - p[i].x();
    // In the example x = 0.25 gives 0.25 * 0.25 + 0.25 cubed, about 0.078. The clamp matters
    // because a cubic can swing above 1 or below 0 between points that are themselves in range.
    return qBound(0.0, p[i].y() + b * t + cStart * t * t + d * t * t * t, 1.0);
}

} // namespace

// Qt Test runs each private slot as a test, feeding it the rows of the slot with the same name
// plus _data where there is one. The helpers above the slots section are ordinary methods, so they
// are not run as tests.
class TestEffectPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project::Project> m_project;
    // Parent of the panel that showPanel creates, so resetting the window also deletes that panel.
    std::unique_ptr<QWidget> m_window;
    // A plain pointer that owns nothing. It is valid from showPanel, or from a test that builds
    // its own panel, until cleanup clears it.
    EffectControls *m_panel = nullptr;

    // Inserts the layer straight into the project at index 0, without a command of its own. Every
    // solid gets the same colour, which lets the copy test compare renders of two different
    // layers.
    Project::SolidLayer *addSolid(const QString &name)
    {
        auto *layer = new Project::SolidLayer;
        layer->setName(name);
        layer->setColor(QColor(200, 100, 50));
        m_project->addLayer(layer, 0);
        return layer;
    }

    // Must come before addSolid and showPanel, which both use the project. The 64 by 48 size
    // matches the image files the tests write.
    void makeProject()
    {
        m_project = std::make_unique<Project::Project>(QSize(64, 48));
        m_project->setBackground(QColor(30, 60, 90));
    }

    // Builds a fresh window and panel around the current project. The project and the selection
    // are set before the window is shown, so the panel first appears with its layer in place.
    // Tests that send Ctrl+C or Ctrl+V to the window rely on the actions attached at the end.
    void showPanel(Project::Layer *layer)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(480, 1000);
        m_panel = new EffectControls(m_window.get());
        m_panel->setGeometry(0, 0, 480, 1000);
        m_panel->setProject(m_project.get());
        select(layer);
        TestSupport::showActive(m_window.get());
        // The shell hosts the bound edit actions in its window; so does this test.
        for (int id : {ActionController::Copy, ActionController::Paste})
            if (QAction *action = ActionController::shared()->boundAction(id, ActionController::Effect))
                m_window->addAction(action);
    }

    // Makes the given layer the one selected layer of the project, then tells the panel. Both
    // steps are needed: the flags on the layers and the panel's current layer are set separately
    // here.
    void select(Project::Layer *layer)
    {
        for (Project::Layer *other : m_project->layers())
            other->setSelected(other == layer);
        m_panel->updateSelectedLayer(layer);
    }

    // Reads the names from the picker's two-level model, categories at the top and effects beneath
    // them. Category names are left out, and the order is the one the list shows from top to
    // bottom.
    QStringList shownEffects() const
    {
        QStringList names;
        QAbstractItemModel *model = m_panel->addMenu()->view()->model();
        for (int c = 0; c < model->rowCount(); ++c) {
            const QModelIndex category = model->index(c, 0);
            for (int e = 0; e < model->rowCount(category); ++e)
                names << model->index(e, 0, category).data().toString();
        }
        return names;
    }

    // Opens the picker as a user would, through the add button, and waits for the menu because it
    // may not be visible as soon as the click returns.
    void openPicker()
    {
        QTest::mouseClick(qobject_cast<QPushButton *>(PanelTest::byQaid(m_panel, "effect-control__add")), Qt::LeftButton);
        BRELVO_TRY_VERIFY(m_panel->addMenu()->isVisible());
    }

    // Gives null when the widget at that index is not an EffectItem.
    static EffectItem *row(EffectList *list, int index) { return qobject_cast<EffectItem *>(list->widgetAt(index)); }

private slots:
    // Runs once, before the first test, so that later tests can render projects.
    void initTestCase() { PanelTest::prepareRendering(); }

    // Runs after every test and every data row, including failed ones. The window goes first
    // because its panel was given a raw pointer to the project, which therefore has to outlive it.
    void cleanup()
    {
        m_window.reset();
        m_panel = nullptr;
        m_project.reset();
    }

    // The picker lists only effects the layer supports and finds them by name, by a word inside a
    // name, by keyword and by category; the search is literal.
    void pickerSearch_data()
    {
        // The image column chooses between an image layer and a solid layer. An empty search types
        // nothing and so expects the full list for that kind of layer.
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("solid, all") << false << ""
                                    << QStringList{"Quad Warp", "Outer Glow", "Outline", "All Controls", "Clarity", "Curves", "Levels"};
        QTest::newRow("image, all") << true << ""
                                    << QStringList{"Quad Warp", "Chroma Key", "Color Difference Key", "Outer Glow", "Outline",
                                                   "All Controls", "Clarity", "Curves", "Levels"};
        QTest::newRow("name start") << false << "cur" << QStringList{"Curves"};
        // Upper case letters from the middle of "Glow" check both that case is ignored and that a
        // match need not start a word.
        QTest::newRow("inside a word") << false << "LOW" << QStringList{"Outer Glow"};
        QTest::newRow("keyword") << false << "stroke" << QStringList{"Outline"};
        QTest::newRow("category") << false << "ton" << QStringList{"Clarity", "Curves", "Levels"};
        // The same search finds effects on an image layer, so the empty result here comes from the
        // layer's kind and not from the text.
        QTest::newRow("unsupported kind") << false << "chroma" << QStringList{};
        QTest::newRow("image keyword") << true << "greensc" << QStringList{"Chroma Key"};
        // Read as a regular expression, "s+" would match names such as Curves. No name contains a
        // plus sign, so a literal search finds nothing.
        QTest::newRow("literal") << false << "s+" << QStringList{};
    }

    void pickerSearch()
    {
        QFETCH(bool, image);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        makeProject();
        Project::Layer *layer = nullptr;
        if (image) {
            const QString path = PanelTest::writeImageFile(QStringLiteral("picker.png"), QSize(64, 48), Qt::gray);
            layer = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path));
            m_project->addLayer(layer, 0);
        } else {
            layer = addSolid(QStringLiteral("Fill"));
        }
        showPanel(layer);
        openPicker();
        QLineEdit *field = m_panel->addMenu()->searchField();
        // The field must have focus as soon as the picker opens, so that a user can type without
        // clicking first.
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, search);
        QCOMPARE(shownEffects(), expected);
        // The label and the list take turns: the label shows when nothing is found and the list
        // shows otherwise, never both.
        auto *empty = m_panel->addMenu()->findChild<QLabel *>();
        QCOMPARE(empty->isVisible(), expected.isEmpty());
        QCOMPARE(m_panel->addMenu()->view()->isVisible(), !expected.isEmpty());
    }

    // An empty "added" column means that Return is expected to add nothing.
    void pickerReturnAddsTheFirstMatch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("added");
        QTest::newRow("one effect found") << "clar" << "com.tallux.brelvo.effects.Clarity";
        QTest::newRow("two effects found") << "chroma" << "com.tallux.brelvo.effects.ChromaKey";
        QTest::newRow("a category's effects") << "ton" << "com.tallux.brelvo.effects.Clarity";
        QTest::newRow("nothing found") << "zzz" << "";
    }

    // Typing in the search field highlights the first effect it finds, and Return adds that one, as a
    // user expects of a search; with nothing found Return adds nothing and the picker stays open.
    void pickerReturnAddsTheFirstMatch()
    {
        QFETCH(QString, search);
        QFETCH(QString, added);
        makeProject();
        const QString path = PanelTest::writeImageFile(QStringLiteral("picker.png"), QSize(64, 48), Qt::gray);
        auto *photo = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path));
        m_project->addLayer(photo, 0);
        // Empties the history after the setup, so the later count of 1 can only be the step that
        // adds the effect.
        m_project->undoStack()->clear();
        showPanel(photo);
        openPicker();
        QLineEdit *field = m_panel->addMenu()->searchField();
        QTest::keyClicks(field, search);
        QTreeView *view = m_panel->addMenu()->view();
        // Taken before Return is pressed, because adding the effect closes the picker.
        const QModelIndexList highlighted = view->selectionModel()->selectedRows();
        QCOMPARE(highlighted.size(), added.isEmpty() ? 0 : 1);
        QTest::keyClick(field, Qt::Key_Return);
        if (added.isEmpty()) {
            // With no match the picker has to stay open so the user can correct the search, and
            // the history must not gain an empty step.
            QVERIFY(m_panel->addMenu()->isVisible());
            QVERIFY(photo->effects().isEmpty());
            QCOMPARE(m_project->undoStack()->count(), 0);
            return;
        }
        // The top-level rows are categories, so the first effect is row 0 inside row 0.
        // Highlighting the category itself would fail here.
        QCOMPARE(highlighted.first(), view->model()->index(0, 0, view->model()->index(0, 0)));
        BRELVO_TRY_VERIFY(!m_panel->addMenu()->isVisible());
        QCOMPARE(photo->effects().size(), 1);
        QCOMPARE(photo->effects().first()->type(), added);
        QCOMPARE(m_project->undoStack()->count(), 1);
    }

    // An effect with an editor of every kind and a mask of every kind an effect takes, in the side
    // panels' column: Tab from the control before the column walks the panel's header, the effect's row,
    // its masks and every editor, each scrolled into sight with a focus frame, in reading order, to the
    // control after the column; Shift+Tab walks them back.
    void tabWalksEveryEditorOfAnEffect()
    {
        makeProject();
        Project::Layer *fill = addSolid(QStringLiteral("Fill"));
        Project::Effects::Effect *effect = EffectFactory::instance().create(QStringLiteral("com.tallux.brelvo.effects.TestAllControls"));
        // Stops the test before a null effect reaches the commands below, which would happen if
        // the factory could not make this type.
        QVERIFY(effect);
        m_project->undoStack()->push(new Project::Commands::EffectAdd(fill, effect, 0));
        for (int type : {2, 4, 5, 0, 3})
            m_project->undoStack()->push(new Project::Commands::MaskAdd(effect, Project::Masks::Mask::create(type, effect), 0));
        // This test uses its own host in place of m_window, because the walk needs controls before
        // and after the panel's column to start from and to end on.
        KeyboardWalk::ColumnHost host;
        host.resize(480, 700);
        m_panel = new EffectControls;
        host.addPanel(m_panel);
        m_panel->setProject(m_project.get());
        select(fill);
        TestSupport::showActive(&host);
        BRELVO_TRY_VERIFY(m_panel->findChild<EffectItem *>() && m_panel->findChild<EffectItem *>()->isVisible());
        KeyboardWalk::Walk walk;
        // The walk collects its faults as texts instead of stopping at the first, so one failed
        // run reports all of them together.
        const QStringList faults = KeyboardWalk::walkColumn(host, &walk);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QVERIFY(walk.reached(m_panel->findChild<MaskList *>()));
        // Guards against a walk that reports no faults merely because it visited few controls.
        QVERIFY(walk.controls.size() > 30);
        // The host is local to this test, so the shared pointer is dropped as the test ends.
        m_panel = nullptr;
    }

    // The picker opens at the size of its whole list when the window has room for it, above the add
    // button or below it, and takes the size of another layer's shorter list the next time.
    void pickerTakesTheSizeOfItsList_data()
    {
        // The window is 1000 high. At 0 the panel fills it and the button has room below; at 600
        // the panel takes the lowest 400 and the larger space is above.
        QTest::addColumn<int>("panelTop");
        QTest::newRow("below the button") << 0;
        QTest::newRow("above the button") << 600;
    }

    void pickerTakesTheSizeOfItsList()
    {
        QFETCH(int, panelTop);
        makeProject();
        const QString path = PanelTest::writeImageFile(QStringLiteral("sizes.png"), QSize(64, 48), Qt::gray);
        auto *photo = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path));
        m_project->addLayer(photo, 0);
        Project::Layer *fill = addSolid(QStringLiteral("Fill"));
        showPanel(photo);
        m_panel->setGeometry(0, panelTop, 480, 1000 - panelTop);

        EffectAddMenuView *view = m_panel->addMenu()->view();
        // The image layer comes first because it offers nine effects against seven for the solid,
        // so the second pass checks that the picker shrinks. The cast gives both list entries one
        // type, which a braced list in a range loop needs.
        for (Project::Layer *layer : {static_cast<Project::Layer *>(photo), fill}) {
            select(layer);
            openPicker();
            QAbstractItemModel *model = view->model();
            // The last visible row is the last effect of the last category, reached in two steps:
            // first the category, then its last child.
            QModelIndex last = model->index(model->rowCount() - 1, 0);
            last = model->index(model->rowCount(last) - 1, 0, last);
            const QRect lastRow = view->visualRect(last);
            // An invalid rectangle would mean the row is not laid out, and the comparisons below
            // would say nothing.
            QVERIFY(lastRow.isValid());
            // Every row shows, and no more than a row's height is left empty under the last one.
            QVERIFY2(lastRow.bottom() < view->viewport()->height(),
                     qPrintable(QStringLiteral("last row ends at %1 in a list %2 high").arg(lastRow.bottom()).arg(view->viewport()->height())));
            BRELVO_TRY_VERIFY(!view->verticalScrollBar()->isVisible());
            // QRect::bottom is the last pixel inside the row. If a row 24 high ends at pixel 239,
            // the two checks together accept a list from 240 to 263 pixels high.
            QVERIFY2(view->viewport()->height() - lastRow.bottom() <= lastRow.height(),
                     qPrintable(QStringLiteral("last row ends at %1 in a list %2 high").arg(lastRow.bottom()).arg(view->viewport()->height())));
            // Closed so that the next pass opens the picker anew, since the size is taken for the
            // newly selected layer on opening.
            m_panel->addMenu()->hide();
        }
    }

    // A category's heading is drawn in the menu's disabled-text colour and starts where its effects'
    // names start.
    void pickerHeadingsLineUpWithTheirEffects()
    {
        makeProject();
        showPanel(addSolid(QStringLiteral("Fill")));
        openPicker();
        EffectAddMenuView *view = m_panel->addMenu()->view();
        const QModelIndex category = view->model()->index(0, 0);
        const QModelIndex effect = view->model()->index(0, 0, category);
        QVERIFY(effect.isValid());
        // Both rows are measured in one grab of the viewport, the same coordinates visualRect
        // uses, so their left edges can be compared directly.
        const QImage grab = view->viewport()->grab().toImage();
        const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
        const QColor background = style->color(StyleHelper::ColorKey::MenuBackground);
        const QColor disabled = style->color(StyleHelper::ColorKey::MenuForegroundDisabled);
        const TestSupport::TextInk heading = TestSupport::textInkIn(grab, view->visualRect(category), background);
        const TestSupport::TextInk entry = TestSupport::textInkIn(grab, view->visualRect(effect), background);
        // A negative left edge stands for no ink found, which has to be ruled out first: two empty
        // rows would otherwise count as aligned.
        QVERIFY2(heading.left >= 0 && entry.left >= 0, "the heading or the effect shows nothing");
        // Smoothed edges blend text into the background, so the darkest pixel is the closest to
        // the true text colour. The margin of 24 grey levels allows for thin strokes that never
        // reach it fully.
        QVERIFY2(std::abs(heading.darkestGray - qGray(disabled.rgb())) <= 24,
                 qPrintable(QStringLiteral("the heading is drawn in grey %1, the disabled text is %2")
                                .arg(heading.darkestGray)
                                .arg(disabled.name())));
        QVERIFY2(std::abs(heading.left - entry.left) <= 2,
                 qPrintable(QStringLiteral("the heading starts at x %1, the effect's name at x %2").arg(heading.left).arg(entry.left)));
    }

    // End to end: curves added from the picker to an image layer; a point dragged in its row makes
    // the rendered pixel the curve applied to the source pixel.
    void curvesFromPickerRenderTheCurve()
    {
        makeProject();
        const QColor source(200, 100, 50);
        const QString path = PanelTest::writeImageFile(QStringLiteral("photo.png"), QSize(64, 48), source);
        auto *photo = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path));
        m_project->addLayer(photo, 0);
        m_project->undoStack()->clear();
        showPanel(photo);
        // Set up before the picker is used, since a spy records just the signals sent after it was
        // made.
        QSignalSpy activated(m_panel, &EffectControls::activated);

        openPicker();
        QTest::keyClicks(m_panel->addMenu()->searchField(), "curv");
        // Down goes from the search field into the list, and Return is then sent to the list. This
        // covers a second way to add an effect, besides pressing Return in the search field.
        QTest::keyClick(m_panel->addMenu()->searchField(), Qt::Key_Down);
        QTest::keyClick(m_panel->addMenu()->view(), Qt::Key_Return);
        BRELVO_TRY_VERIFY(!m_panel->addMenu()->isVisible());
        QCOMPARE(photo->effects().size(), 1);
        Project::Effects::Effect *curves = photo->effects().first();
        QCOMPARE(curves->type(), QStringLiteral("com.tallux.brelvo.effects.Curves"));
        QCOMPARE(m_project->undoStack()->count(), 1);
        QVERIFY(m_panel->isActive());
        QVERIFY(!activated.isEmpty());
        EffectItem *curvesRow = row(m_panel->effectList(), 0);
        QVERIFY(curvesRow && curvesRow->isSelected());

        CurvesEditor *editor = curvesRow->findChild<CurvesEditor *>();
        QVERIFY(editor);
        QWidget *viewport = editor->graphicsView()->viewport();
        // Converts a tone and shift, both on the 0 to 255 scale, through the scene into viewport
        // pixels, where mouse events are sent.
        auto at = [editor](int tone, int shift) {
            return editor->graphicsView()->mapFromScene(QPointF(editor->toneToX(tone), editor->shiftToY(shift)));
        };
        // A click on the diagonal, where tone equals shift, adds a point without yet bending the
        // curve.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(100, 100));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(100, 100));
        const QPoint from = at(100, 100), to = at(100, 40);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        // Moves a quarter of the distance at a time. Each event states that the left button is
        // held, so the editor takes the moves as a drag and not as hovering.
        for (int step = 1; step <= 4; ++step) {
            const QPoint point = from + (to - from) * step / 4;
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
        // Adding the effect, adding the point and dragging it are one step each. The four moves of
        // the drag must not become steps of their own.
        QCOMPARE(m_project->undoStack()->count(), 3);

        QVector<QPointF> points;
        for (const QVariant &entry : curves->value("curves").toMap().value("points").toMap().value("all").toList()) {
            const QVariantMap point = entry.toMap();
            // The stored points are sRGB values from 0 to 255, while the expected curve is
            // computed in linear light, so both coordinates are decoded.
            points << QPointF(effectPanelDecode(point.value("tone").toInt() / 255.0), effectPanelDecode(point.value("shift").toInt() / 255.0));
        }
        QCOMPARE(points.size(), 3);
        // The drag pulled the middle point down from 100 to about 40, or from about 0.127 to 0.021
        // in linear light, so it must lie below the diagonal. This proves that the drag took
        // effect.
        QVERIFY(points.at(1).y() < points.at(1).x());
        const QImage image = PanelTest::renderProject(m_project.get());
        QVERIFY(!image.isNull());
        // The centre of the 64 by 48 picture, well away from its edges.
        const QColor pixel = image.pixelColor(32, 24);
        const int in[3] = {source.red(), source.green(), source.blue()};
        const int out[3] = {pixel.red(), pixel.green(), pixel.blue()};
        for (int c = 0; c < 3; ++c) {
            // Each channel is decoded, sent through the spline, encoded again and rounded. A
            // difference of one level is accepted, as the renderer may round differently.
            const int expected = int(std::lround(effectPanelEncode(effectPanelSpline(points, effectPanelDecode(in[c] / 255.0))) * 255.0));
            QVERIFY2(qAbs(out[c] - expected) <= 1, qPrintable(QStringLiteral("channel %1: %2, expected %3").arg(c).arg(out[c]).arg(expected)));
        }
    }

    // An effect with a mask copied to another layer arrives with its values and mask and renders
    // the same.
    void copyEffectWithMasksToAnotherLayer()
    {
        makeProject();
        Project::SolidLayer *first = addSolid(QStringLiteral("First"));
        Project::SolidLayer *second = addSolid(QStringLiteral("Second"));
        Project::Effects::Effect *levels = EffectFactory::instance().create(QStringLiteral("com.tallux.brelvo.effects.Levels"));
        // toMap returns a copy, so the changed map has to be written back with setValue. Uneven
        // gammas make a lost or mixed-up channel visible in the comparison.
        QVariantMap value = levels->value("levels").toMap();
        value.insert("outputGamma", QVariantMap{{"all", 2.2}, {"red", 1.0}, {"green", 0.5}, {"blue", 1.0}});
        levels->setValue("levels", value);
        auto *area = static_cast<Project::Masks::AreaMask *>(Project::Masks::Mask::create(5, levels));
        area->setCenter(QPointF(0.3, 0.6));
        area->setSize(QSizeF(0.4, 0.5));
        levels->addMask(area, 0);
        first->addEffect(levels, 0);
        m_project->undoStack()->clear();
        showPanel(first);
        // With the second layer hidden, the reference picture shows the first layer with its
        // masked effect over the background.
        second->setVisible(false);
        const QImage source = PanelTest::renderProject(m_project.get());
        QVERIFY(!source.isNull());

        EffectList *list = m_panel->effectList();
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, row(list, 0)->geometry().topLeft() + QPoint(60, 16));
        QVERIFY(row(list, 0)->isSelected());
        // Sent to the window and not to the list, so the copy goes through the shortcut of the
        // action that showPanel attached.
        QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(EffectList::effectMimeType()));

        select(second);
        QTest::keyClick(m_window.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(second->effects().size(), 1);
        Project::Effects::Effect *pasted = second->effects().first();
        // The pasted effect has to be an object with its own id, while its values and its mask
        // equal those of the source.
        QVERIFY(pasted->id() != levels->id());
        QCOMPARE(pasted->values(), levels->values());
        QCOMPARE(pasted->masks().size(), 1);
        QCOMPARE(pasted->masks().first()->properties(), area->properties());
        QCOMPARE(m_project->undoStack()->count(), 1);
        QCOMPARE(m_project->undoStack()->text(0), QStringLiteral("Paste effect(s)"));

        first->setVisible(false);
        second->setVisible(true);
        // The layers have now swapped visibility. As both solids share colour and size, the
        // pictures must match exactly, hence the tolerance of 0.
        BRELVO_COMPARE_IMAGES(PanelTest::renderProject(m_project.get()), source, 0);
    }

    // Dragging a row to another place reorders the layer's effects in one step; a mask dragged with
    // Move from the layer's mask list onto an effect without masks is one step that moves it.
    void dragReorderAndMaskMove()
    {
        makeProject();
        Project::SolidLayer *layer = addSolid(QStringLiteral("Fill"));
        for (const char *id : {"com.tallux.brelvo.effects.Levels", "com.tallux.brelvo.effects.Curves"})
            layer->addEffect(EffectFactory::instance().create(QString::fromLatin1(id)), layer->effects().size());
        auto *area = static_cast<Project::Masks::AreaMask *>(Project::Masks::Mask::create(5, layer));
        // An unusual rotation marks this mask, so the check after the move can tell that it kept
        // its properties.
        area->setRotation(12.0);
        layer->addMask(area, 0);
        m_project->undoStack()->clear();
        showPanel(layer);
        QUndoStack *stack = m_project->undoStack();
        EffectList *list = m_panel->effectList();
        // The whole document as it stood before the drags. Each undo below must bring back exactly
        // this state.
        const QJsonObject start = PanelTest::documentJson(*m_project);

        // Levels (row 0) dropped at the bottom edge of the curves row.
        const QRect second = row(list, 1)->geometry();
        // The click offset of 60, 16 lies inside the row near its top. Dropping at the bottom edge
        // of the last row means placing the effect after it.
        PanelTest::dragWithMouse(list, row(list, 0)->geometry().topLeft() + QPoint(60, 16), list,
                                 QPoint(60, second.bottom()));
        QCOMPARE(layer->effects().at(0)->type(), QStringLiteral("com.tallux.brelvo.effects.Curves"));
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->text(0), QStringLiteral("Reorder effects on Fill"));
        QCOMPARE(row(list, 0)->effect()->type(), QStringLiteral("com.tallux.brelvo.effects.Curves"));
        stack->undo();
        QCOMPARE(PanelTest::documentJson(*m_project), start);

        // The layer's masks in a mask list beside the panel, dragged onto the first effect row.
        MaskList masks(m_window.get());
        masks.setGeometry(0, 700, 480, 200);
        masks.setProject(m_project.get());
        masks.setDragEnabled(true);
        masks.setMaskObject(layer);
        // Lets the list drop its row once the mask has left the layer.
        connect(layer, &Project::Layer::maskRemoved, &masks, &MaskList::removeMask);
        masks.show();
        // Laid out, as the layout requests its showing queued are handled.
        QVERIFY(TestLimits::handleQueuedEvents());
        EffectItem *target = row(list, 0);
        PanelTest::dragWithMouse(&masks, masks.widgetAt(0)->geometry().topLeft() + QPoint(60, 16), target, QPoint(60, 16));
        QCOMPARE(layer->masks().size(), 0);
        Project::Effects::Effect *effect = target->effect();
        QCOMPARE(effect->masks().size(), 1);
        QCOMPARE(static_cast<Project::Masks::AreaMask *>(effect->masks().first())->rotation(), 12.0);
        // Still 1, because pushing a command after an undo discards the undone reorder. Taking the
        // mask from the layer and giving it to the effect must together be one step.
        QCOMPARE(stack->count(), 1);
        QVERIFY(stack->text(0).startsWith(QStringLiteral("Move Area Mask to Levels")));
        stack->undo();
        QCOMPARE(PanelTest::documentJson(*m_project), start);
        // Later commands are steps of their own: the macro was closed.
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, row(list, 0)->geometry().topLeft() + QPoint(60, 16));
        bool hidden = false;
        // Set up before the event is sent, because handling that event opens the menu. The flag
        // records that the entry was found and clicked.
        const auto chooser = TestSupport::whenPopupOpens(
            [&hidden](QWidget *popup) { hidden = PanelTest::clickMenuEntry(qobject_cast<QMenu *>(popup), "Hide"); });
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(60, 16), list->mapToGlobal(QPoint(60, 16)));
        QApplication::sendEvent(list, &menuEvent);
        QVERIFY(hidden);
        // The index was back at 0 after the undo. Had the move's macro stayed open, hiding the
        // effect would have been swallowed by it and the index would not have advanced.
        QCOMPARE(stack->index(), 1);
        QVERIFY(!layer->effects().at(0)->isActive());
    }

    // The layer's effects display mode and an effect's mask display mode are one undo step each,
    // and their buttons follow undo.
    void displayModes()
    {
        makeProject();
        Project::SolidLayer *layer = addSolid(QStringLiteral("Fill"));
        Project::Effects::Effect *levels = EffectFactory::instance().create(QStringLiteral("com.tallux.brelvo.effects.Levels"));
        levels->addMask(Project::Masks::Mask::create(5, levels), 0);
        layer->addEffect(levels, 0);
        m_project->undoStack()->clear();
        showPanel(layer);
        QUndoStack *stack = m_project->undoStack();
        // Clicks a button and picks an entry from the menu it opens, returning whether the entry
        // was clicked. The popup handler is installed before the click, and it writes to a local,
        // so the result must be read before the lambda returns.
        auto choose = [](QPushButton *button, const QString &entry) {
            bool clicked = false;
            const auto chooser = TestSupport::whenPopupOpens(
                [&](QWidget *popup) { clicked = PanelTest::clickMenuEntry(qobject_cast<QMenu *>(popup), entry); });
            QTest::mouseClick(button, Qt::LeftButton);
            return clicked;
        };

        auto *layerMode = qobject_cast<QPushButton *>(PanelTest::byQaid(m_panel, "effect-control__display-mode"));
        QCOMPARE(layerMode->text(), QStringLiteral("Apply"));
        QVERIFY(choose(layerMode, "Disable all"));
        QCOMPARE(int(layer->effectsDisplayMode()), int(Project::Layer::Disable));
        QCOMPARE(layerMode->text(), QStringLiteral("Disable all"));
        stack->undo();
        // The button's text has to follow the model when it changes through undo, not just when
        // the user picks from the menu.
        QCOMPARE(layerMode->text(), QStringLiteral("Apply"));

        auto *maskMode = row(m_panel->effectList(), 0)->findChild<QPushButton *>(QStringLiteral("btn_maskDisplay"));
        QVERIFY(maskMode->isVisible());
        QCOMPARE(maskMode->text(), QStringLiteral("Apply"));
        QVERIFY(choose(maskMode, "Overlay"));
        QCOMPARE(int(levels->maskDisplayMode()), int(Project::Effects::Effect::Overlay));
        QCOMPARE(maskMode->text(), QStringLiteral("Overlay"));
        // The undone layer change was replaced by this one, so the history again holds a single
        // step.
        QCOMPARE(stack->count(), 1);
        stack->undo();
        QCOMPARE(maskMode->text(), QStringLiteral("Apply"));
    }

    // Mask data pasted with effects chosen goes onto each of them as one step of the history, so
    // one undo takes it all back; a body that cannot be read leaves the history as it was.
    void maskPastedOntoChosenEffectsIsOneStep()
    {
        makeProject();
        Project::SolidLayer *layer = addSolid(QStringLiteral("Fill"));
        for (int i = 0; i < 2; ++i)
            layer->addEffect(EffectFactory::instance().create(QStringLiteral("com.tallux.brelvo.effects.Levels")), i);
        m_project->undoStack()->clear();
        showPanel(layer);
        EffectList *list = m_panel->effectList();
        QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, row(list, 0)->geometry().topLeft() + QPoint(60, 16));
        // Holding Ctrl adds the second row to the selection instead of replacing the first.
        QTest::mouseClick(list, Qt::LeftButton, Qt::ControlModifier, row(list, 1)->geometry().topLeft() + QPoint(60, 16));
        QCOMPARE(list->selectedWidgets().size(), 2);
        const QJsonObject start = PanelTest::documentJson(*m_project);

        // The clipboard takes ownership of mime data, so nothing here deletes it.
        auto *damaged = new QMimeData;
        // The length is passed explicitly because the bytes begin with zeros, which would
        // otherwise end the string at once.
        damaged->setData(MaskList::maskMimeType(), QByteArray("\x00\x00\x00\x08hello", 9));
        QApplication::clipboard()->setMimeData(damaged);
        // Must be announced before the paste. Qt Test then keeps the warning out of the log and
        // fails the test if it never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ui_mask-list.*nothing was pasted"));
        m_panel->pasteItems();
        QCOMPARE(m_project->undoStack()->count(), 0);

        Project::Masks::AreaMask area;
        area.setSize(QSizeF(0.4, 0.5));
        QByteArray body;
        {
            QDataStream stream(&body, QIODevice::WriteOnly);
            // The type name goes first and the mask after it. The inner scope ends the stream
            // before the body is used.
            stream << Project::Masks::Mask::typeName(area.type()) << area;
        }
        auto *data = new QMimeData;
        data->setData(MaskList::maskMimeType(), body);
        QApplication::clipboard()->setMimeData(data);
        m_panel->pasteItems();
        QCOMPARE(m_project->undoStack()->count(), 1);
        QCOMPARE(m_project->undoStack()->text(0), QStringLiteral("Paste mask(s)"));
        // Each chosen effect must hold its own mask with the copied size, although the history
        // shows one step for both.
        for (Project::Effects::Effect *effect : layer->effects()) {
            QCOMPARE(effect->masks().size(), 1);
            auto *pasted = qobject_cast<Project::Masks::AreaMask *>(effect->masks().first());
            QVERIFY(pasted);
            QCOMPARE(pasted->size(), area.size());
        }
        m_project->undoStack()->undo();
        for (Project::Effects::Effect *effect : layer->effects())
            QVERIFY(effect->masks().isEmpty());
        QCOMPARE(PanelTest::documentJson(*m_project), start);
    }

    // A clipboard effect whose plug-in is missing, or a damaged or foreign body, pastes nothing.
    void refusedClipboardBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // Belongs to no layer and serves just to write the bodies, so it is deleted by hand below.
        Project::Effects::Effect *levels = EffectFactory::instance().create(QStringLiteral("com.tallux.brelvo.effects.Levels"));
        QByteArray whole;
        {
            QDataStream stream(&whole, QIODevice::WriteOnly);
            stream << levels->type() << *levels;
        }
        QByteArray missing;
        {
            QDataStream stream(&missing, QIODevice::WriteOnly);
            // The same values under a type name the factory does not know, so the body is well
            // formed and fails on the type alone.
            stream << QStringLiteral("com.example.effects.Missing") << *levels;
        }
        delete levels;
        // The readable effect comes first, so this row fails if the paste adds what it can before
        // it meets the bad entry. Refusal has to cover the whole body.
        QTest::newRow("missing plug-in after a good one") << whole + missing << "is not available";
        // Cuts the last five bytes, so reading starts well and runs out of data near the end.
        QTest::newRow("truncated") << whole.left(whole.size() - 5) << "damaged";
        QTest::newRow("foreign bytes") << QByteArray("\x00\x00\x00\x08hello", 9) << "damaged";
    }

    void refusedClipboardBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        makeProject();
        Project::SolidLayer *layer = addSolid(QStringLiteral("Fill"));
        showPanel(layer);
        const QJsonObject start = PanelTest::documentJson(*m_project);
        auto *data = new QMimeData;
        data->setData(EffectList::effectMimeType(), body);
        QApplication::clipboard()->setMimeData(data);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ui_effect-list.*nothing was pasted.*" + reason));
        // The extra message is expected just for the unknown type. Announcing it for the damaged
        // bodies would fail those rows, since an expected message that never comes counts as a
        // failure.
        if (reason == QLatin1String("is not available"))
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(".*Unrecognised effect type.*"));
        m_panel->pasteItems();
        // The setup adds its layer without using the history, so the count is 0 here without
        // clearing it first.
        QCOMPARE(m_project->undoStack()->count(), 0);
        QCOMPARE(PanelTest::documentJson(*m_project), start);
    }
};

// Supplies the program's main function for this test class. The moc file is included after it
// because a class with Q_OBJECT declared in a source file needs its generated code in that same
// source file.
BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestEffectPanel)
#include "tst_effectpanel.moc"
