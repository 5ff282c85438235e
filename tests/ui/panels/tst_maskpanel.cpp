/*
 * Works the mask panel the way a user does, by mouse, keyboard, menus, clipboard and drag, and
 * checks what that leaves in the project's masks, its undo stack and its JSON form. A test usually
 * builds a two-layer project, puts masks on a layer, binds a panel to that layer and then acts on
 * the list rows, where row 0 is the topmost mask. The editing test takes its input from a table of
 * gestures, each paired with a check on the mask itself. Undo counts and JSON snapshots taken
 * before and after show that an action made one entry, or none, and that undo restores the
 * document.
 */
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/effects/Effect.h"
#include "project/masks/AreaMask.h"
#include "project/masks/ColorMask.h"
#include "project/masks/EdgeMask.h"
#include "project/masks/GradientMask.h"
#include "project/masks/LuminanceMask.h"
#include "project/masks/VectorMask.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "ui/panels/MaskControls.h"
#include "ui/panels/MaskItem.h"
#include "ui/panels/MaskList.h"
#include "ui/shell/ActionController.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DoubleSpinBoxPair.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

using MaskType = Project::Masks::Mask::Type;

namespace {

// A gesture on a mask row and what it must leave in the mask.
struct MaskGesture
{
    // Names the gesture in failure messages, since all gestures of a mask kind run inside one data
    // row.
    QString name;
    // Performs the input on the row. A QVERIFY that fails in here leaves just this function, so
    // the caller has to ask whether the test has failed before it goes on.
    std::function<void(MaskItem *)> act;
    // Judges the mask and not the widgets, so a control that moves without writing its value to
    // the mask is caught.
    std::function<bool(Project::Masks::Mask *)> holds;
};

// Finds the label by its dynamic property "mask-property" and not by its visible text. Returns
// null when the row has no such label, and callers check for that.
QLabel *propertyLabel(MaskItem *row, const QString &property)
{
    for (QLabel *label : row->findChildren<QLabel *>())
        if (label->property("mask-property").toString() == property)
            return label;
    return nullptr;
}

// The input in the grid cell beside a property's label.
template<typename T>
T *editorOf(MaskItem *row, const QString &property)
{
    // The label gives the grid row, and the input is expected in column 1 of that same row. A
    // missing label, grid, cell or input of type T gives null, which the helpers below turn into a
    // test failure.
    QLabel *label = propertyLabel(row, property);
    auto *grid = row->findChild<QGridLayout *>(QStringLiteral("maskPropertiesLayout"));
    if (!label || !grid)
        return nullptr;
    int r = 0, c = 0, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(label), &r, &c, &rs, &cs);
    QWidget *cell = grid->itemAtPosition(r, 1) ? grid->itemAtPosition(r, 1)->widget() : nullptr;
    // The cell may hold the input itself or a container around it. The cell is tried first, then
    // its children at any depth, and the first one of type T wins.
    if (auto *typed = dynamic_cast<T *>(cell))
        return typed;
    if (!cell)
        return nullptr;
    for (QWidget *child : cell->findChildren<QWidget *>())
        if (auto *typed = dynamic_cast<T *>(child))
            return typed;
    return nullptr;
}

// Toggles the check box of a property. As in the helpers below, a failed QVERIFY marks the test as
// failed but returns only from this function.
void clickCheck(MaskItem *row, const QString &property)
{
    auto *box = editorOf<CheckBox>(row, property);
    QVERIFY(box);
    // Aims 5 pixels from the left edge at half height, where a check box has its indicator; the
    // middle of a wide box could lie beyond its text and not toggle it.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
}

// The sign of dx gives the direction: the gestures use -40 to lower the opacity and 40 to raise
// the softness.
void dragSliderOf(MaskItem *row, const QString &property, int dx)
{
    auto *slider = editorOf<DoubleSliderSpinBox>(row, property);
    QVERIFY(slider);
    PanelTest::dragSlider(slider, dx);
}

// The side picks the number within the pair: 0 is the first, such as the width of a size, and 1
// the second, such as the y of a center.
void typeIntoPair(MaskItem *row, const QString &property, int side, const QString &text)
{
    auto *pair = editorOf<DoubleSpinBoxPair>(row, property);
    QVERIFY(pair);
    PanelTest::typeNumber(pair->inputWidgets().at(side), text);
}

// A double click on a property's label puts the property back to its default; the reset gestures
// rely on this.
void doubleClickLabel(MaskItem *row, const QString &property)
{
    QLabel *label = propertyLabel(row, property);
    QVERIFY(label);
    QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
}

// Builds the gestures for one mask kind, followed by those for the row's header. They run in this
// order on the same mask, so each starts from what the one before left. A reset therefore stands
// after the drag of its property: without the drag there would be nothing to change and no undo
// entry to count.
QList<MaskGesture> gesturesFor(MaskType type)
{
    using Mask = Project::Masks::Mask;
    QList<MaskGesture> gestures;
    switch (type) {
    case MaskType::Area:
        // Sizes and centers are typed as percentages: "50" for the width gives 0.5 while the
        // height keeps its 0.25, and "30" for the center's y gives 0.3 while x stays 0.5. Rotation
        // is taken as typed. The softness drag has to end above 0.2 so that the reset to 0.2 after
        // it is a real change.
        gestures << MaskGesture{"opacity drag", [](MaskItem *r) { dragSliderOf(r, "opacity", -40); },
                                [](Mask *m) { return static_cast<Project::Masks::AreaMask *>(m)->opacity() < 100.0; }}
                 << MaskGesture{"size typed", [](MaskItem *r) { typeIntoPair(r, "size", 0, "50"); },
                                [](Mask *m) { return static_cast<Project::Masks::AreaMask *>(m)->size() == QSizeF(0.5, 0.25); }}
                 << MaskGesture{"center typed", [](MaskItem *r) { typeIntoPair(r, "center", 1, "30"); },
                                [](Mask *m) { return static_cast<Project::Masks::AreaMask *>(m)->center() == QPointF(0.5, 0.3); }}
                 << MaskGesture{"rotation typed", [](MaskItem *r) {
                                    auto *spin = editorOf<DoubleSpinBox>(r, "rotation");
                                    QVERIFY(spin);
                                    PanelTest::typeNumber(spin, "45");
                                },
                                [](Mask *m) { return static_cast<Project::Masks::AreaMask *>(m)->rotation() == 45.0; }}
                 << MaskGesture{"curvature drag", [](MaskItem *r) { dragSliderOf(r, "curvature", 30); },
                                [](Mask *m) { return static_cast<Project::Masks::AreaMask *>(m)->curvature() > 0.0; }}
                 << MaskGesture{"softness drag", [](MaskItem *r) { dragSliderOf(r, "softness", 40); },
                                [](Mask *m) { return static_cast<Project::Masks::AreaMask *>(m)->softness() > 0.2; }}
                 << MaskGesture{"softness reset", [](MaskItem *r) { doubleClickLabel(r, "softness"); },
                                [](Mask *m) { return qFuzzyCompare(static_cast<Project::Masks::AreaMask *>(m)->softness(), 0.2); }}
                 << MaskGesture{"invert", [](MaskItem *r) { clickCheck(r, "inverted"); }, [](Mask *m) { return m->inverted(); }};
        break;
    case MaskType::Luminance:
        // Both drags go to the right and must pass the starting values, 0.5 for the tone and 10
        // for the range. The reset then has to bring the range back to exactly 10.
        gestures << MaskGesture{"tone drag", [](MaskItem *r) { dragSliderOf(r, "tone", 30); },
                                [](Mask *m) { return static_cast<Project::Masks::LuminanceMask *>(m)->tone() > 0.5; }}
                 << MaskGesture{"range drag", [](MaskItem *r) { dragSliderOf(r, "range", 30); },
                                [](Mask *m) { return static_cast<Project::Masks::LuminanceMask *>(m)->range() > 10.0; }}
                 << MaskGesture{"range reset", [](MaskItem *r) { doubleClickLabel(r, "range"); },
                                [](Mask *m) { return static_cast<Project::Masks::LuminanceMask *>(m)->range() == 10.0; }}
                 << MaskGesture{"invert", [](MaskItem *r) { clickCheck(r, "inverted"); }, [](Mask *m) { return m->inverted(); }};
        break;
    case MaskType::Edge:
        // The property is called "size" here too, but its input is a single slider and not the
        // pair of numbers an area mask has, so the helper differs.
        gestures << MaskGesture{"size drag", [](MaskItem *r) { dragSliderOf(r, "size", -20); },
                                [](Mask *m) { return static_cast<Project::Masks::EdgeMask *>(m)->size() < 40.0; }}
                 << MaskGesture{"invert", [](MaskItem *r) { clickCheck(r, "inverted"); }, [](Mask *m) { return m->inverted(); }};
        break;
    case MaskType::Gradient:
        // Each gesture changes one coordinate of one point. The "-25" becomes -0.25, so an end
        // point outside the range from 0 to 1 has to be accepted and not clamped.
        gestures << MaskGesture{"from typed", [](MaskItem *r) { typeIntoPair(r, "startPoint", 0, "50"); },
                                [](Mask *m) { return static_cast<Project::Masks::GradientMask *>(m)->startPoint().x() == 0.5; }}
                 << MaskGesture{"to typed", [](MaskItem *r) { typeIntoPair(r, "endPoint", 1, "-25"); },
                                [](Mask *m) { return static_cast<Project::Masks::GradientMask *>(m)->endPoint().y() == -0.25; }};
        break;
    case MaskType::Alpha:
        gestures << MaskGesture{"invert", [](MaskItem *r) { clickCheck(r, "inverted"); }, [](Mask *m) { return m->inverted(); }};
        break;
    case MaskType::Vector:
        // Both button gestures depend on the path that maskWithItsControls sets up: it is still
        // open, and one of its points is selected.
        gestures << MaskGesture{"close path", [](MaskItem *r) {
                                    // The button is looked up by its current text, which tells the
                                    // state of the path, so it is found only while the path is
                                    // open.
                                    QPushButton *close = nullptr;
                                    for (QPushButton *b : r->findChildren<QPushButton *>())
                                        if (b->text() == QLatin1String("Path open"))
                                            close = b;
                                    QVERIFY(close);
                                    QTest::mouseClick(close, Qt::LeftButton);
                                },
                                [](Mask *m) { return static_cast<Project::Masks::VectorMask *>(m)->closed(); }}
                 << MaskGesture{"mirrored handles", [](MaskItem *r) {
                                    QToolButton *mirrored = nullptr;
                                    for (QToolButton *b : r->findChildren<QToolButton *>())
                                        if (b->text() == QLatin1String("Mirrored"))
                                            mirrored = b;
                                    // The button must also be enabled, because a click on a
                                    // disabled one would do nothing and the fault would show up
                                    // only later, in the check on the mask.
                                    QVERIFY(mirrored && mirrored->isEnabled());
                                    QTest::mouseClick(mirrored, Qt::LeftButton);
                                },
                                [](Mask *m) {
                                    // The selected point began as a straight one with both control
                                    // points at zero. Turning it into a mirrored one must give it
                                    // two opposite handles of real length; two zero handles would
                                    // also be opposite, hence the last condition.
                                    const auto points = static_cast<Project::Masks::VectorMask *>(m)->selectedPoints();
                                    return points.size() == 1 && points.first().type == ProjectVectorMaskPoint::Mirrored &&
                                           points.first().controlPoint1 == -points.first().controlPoint2 &&
                                           !points.first().controlPoint2.isNull();
                                }}
                 << MaskGesture{"softness drag", [](MaskItem *r) { dragSliderOf(r, "softness", 30); },
                                [](Mask *m) { return static_cast<Project::Masks::VectorMask *>(m)->softness() > 10.0; }}
                 << MaskGesture{"invert", [](MaskItem *r) { clickCheck(r, "inverted"); }, [](Mask *m) { return m->inverted(); }};
        break;
    case MaskType::Color:
        gestures << MaskGesture{"protect greys drag", [](MaskItem *r) { dragSliderOf(r, "protectGreys", 30); },
                                [](Mask *m) { return static_cast<Project::Masks::ColorMask *>(m)->protectGreys() > 0.1; }}
                 << MaskGesture{"selector invert", [](MaskItem *r) {
                                    // This inversion sits in the colour selector and not in a
                                    // labelled grid cell, so editorOf is not used. value(0) gives
                                    // null for an empty list, which ends in a failed check and not
                                    // in an access out of range.
                                    auto *selector = r->findChild<ColorSelector *>();
                                    QVERIFY(selector);
                                    auto *invert = qobject_cast<QCheckBox *>(selector->inputWidgets().value(0));
                                    QVERIFY(invert);
                                    QTest::mouseClick(invert, Qt::LeftButton, Qt::NoModifier, QPoint(5, invert->height() / 2));
                                },
                                [](Mask *m) { return m->inverted(); }};
        break;
    }
    // The header, common to every kind: name, mode and the on/off switch.
    gestures << MaskGesture{"rename", [](MaskItem *r) {
                                // The name field takes text only after a double click has enabled
                                // it. The typed "Sky" replaces the old name because the double
                                // click also selects the whole text, and Return ends the edit.
                                auto *name = r->findChild<QLineEdit *>(QStringLiteral("maskName"));
                                QTest::mouseDClick(name, Qt::LeftButton, Qt::NoModifier, name->rect().center());
                                QVERIFY(name->isEnabled() && name->hasFocus());
                                QTest::keyClicks(name, QStringLiteral("Sky"));
                                QTest::keyClick(name, Qt::Key_Return);
                            },
                            [](Mask *m) { return m->name() == QLatin1String("Sky"); }}
             << MaskGesture{"subtract mode", [](MaskItem *r) {
                                // The mode buttons are disabled in the last row of a list, so this
                                // works only while another mask lies below the one under test.
                                QTest::mouseClick(r->findChild<QPushButton *>(QStringLiteral("btn_subtract")), Qt::LeftButton);
                            },
                            [](Mask *m) { return m->mode() == Mask::Subtract; }}
             << MaskGesture{"switch off", [](MaskItem *r) {
                                // Stands last so that no other gesture has to work on a mask that
                                // is switched off.
                                auto *toggle = r->findChild<QCheckBox *>(QStringLiteral("activeToggle"));
                                QTest::mouseClick(toggle, Qt::LeftButton, Qt::NoModifier, QPoint(5, toggle->height() / 2));
                            },
                            [](Mask *m) { return !m->active(); }};
    return gestures;
}

// A new mask of the type for the layer, with every control its row can show: a vector mask gets a
// path with a point selected, so its point buttons show.
Project::Masks::Mask *maskWithItsControls(int type, Project::Layer *layer)
{
    // The mask is created for the layer but not added to it; the caller does that with addMask.
    // Kinds other than the vector mask are returned as created.
    Project::Masks::Mask *mask = Project::Masks::Mask::create(type, layer);
    if (auto *vector = qobject_cast<Project::Masks::VectorMask *>(mask)) {
        QList<ProjectVectorMaskPoint> points;
        for (const QPointF &p : {QPointF(0.2, 0.2), QPointF(0.8, 0.3), QPointF(0.5, 0.8)})
            points << ProjectVectorMaskPoint(ProjectVectorMaskPoint::Straight, p, QPointF(), QPointF());
        // The points have to be set before the selection, because the selection is made by id and
        // the id is read back from the mask. The middle point, at 0.8, 0.3, is the one selected.
        vector->setPoints(points);
        vector->setSelection({vector->points().at(1).id});
    }
    return mask;
}

} // namespace

// Holds the fixture and the tests. Qt Test calls the private slots by itself and pairs each test
// with the slot of the same name ending in _data; the helpers stay outside that section so that
// they are not run as tests. Window and panel are members so that cleanup can remove them even
// when a test stops early, while each project is a local of its test.
class TestMaskPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project::Project> makeProject()
    {
        auto project = std::make_unique<Project::Project>(QSize(64, 48));
        project->setBackground(QColor(30, 60, 90));
        // Both layers are solid, have the same colour and are added with index 0, "Top" before
        // "Bottom". Look them up by name where the name matters, since the names are not a promise
        // about their place in the stack.
        for (const QString &name : {QStringLiteral("Top"), QStringLiteral("Bottom")}) {
            auto *layer = new Project::SolidLayer;
            layer->setName(name);
            layer->setColor(QColor(220, 120, 40));
            project->addLayer(layer, 0);
        }
        // Tests compare the number of undo entries with fixed values, so whatever the setup may
        // have pushed must not count.
        project->undoStack()->clear();
        return project;
    }

    // Returns the first layer with the name, or null. Callers use the result unchecked, so the
    // name has to be one that makeProject gives.
    static Project::Layer *layer(Project::Project *project, const QString &name)
    {
        for (Project::Layer *layer : project->layers())
            if (layer->name() == name)
                return layer;
        return nullptr;
    }

    // Gives null when the widget at the index is not a mask row. The tests fetch a row by index
    // when they need it, as the index stands for a place and not for a certain mask.
    static MaskItem *row(MaskList *list, int index) { return qobject_cast<MaskItem *>(list->widgetAt(index)); }

    // The screen eye-dropper a pick button opened, once it is on screen.
    static ColorExplorer *shownColorExplorer()
    {
        // The eye-dropper is a window of its own, so it is searched among the top-level widgets
        // and not below the panel. Hidden ones are skipped. The null returned until then lets the
        // tests poll this function.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<ColorExplorer *>(top); candidate && candidate->isVisible())
                return candidate;
        return nullptr;
    }

    // Selects a row by a single click on its name, which does not start an edit. With Control the
    // row joins the rows already selected. The row must exist, as the result of row() is not
    // checked.
    static void clickRow(MaskList *list, int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        auto *name = row(list, index)->findChild<QLineEdit *>(QStringLiteral("maskName"));
        QTest::mouseClick(name, Qt::LeftButton, modifiers, name->rect().center());
    }

    // Owns the window and through it the panel, which is its child. The Tab test leaves it empty
    // and uses a host of its own.
    std::unique_ptr<QWidget> m_window;
    // Does not own the panel; it becomes invalid as soon as the panel's parent goes.
    MaskControls *m_panel = nullptr;

    // Puts a fresh panel into a fresh window; an earlier window is deleted together with its
    // panel. The project is set before the layer to edit, and the window is shown last, so the
    // list is already filled when it first appears.
    void showPanel(Project::Project *project, Project::Layer *bound)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(420, 1000);
        m_panel = new MaskControls(m_window.get());
        m_panel->setGeometry(0, 0, 420, 1000);
        m_panel->setProject(project);
        m_panel->updateSelectedLayer(bound);
        TestSupport::showActive(m_window.get());
    }

private slots:
    void initTestCase()
    {
        // Runs once, before the first test, because several tests render the project.
        PanelTest::prepareRendering();
    }

    void cleanup()
    {
        // Runs after each test and each data row, also after a failure. The test's local project
        // is already destroyed by then, so the panel has to bear outliving its project for a
        // moment.
        m_window.reset();
        m_panel = nullptr;
    }

    // The add menu puts the new mask above the topmost selected one; the display mode menu pushes
    // the layer's mode and the button follows undo.
    void addMenuAndDisplayMode()
    {
        auto project = makeProject();
        Project::Layer *top = layer(project.get(), "Top");
        showPanel(project.get(), top);
        QSignalSpy activated(m_panel, &MaskControls::activated);
        auto *add = qobject_cast<QPushButton *>(PanelTest::byQaid(m_panel, "mask-control__add"));
        QVERIFY(add);

        // Opens the add menu and clicks one entry. The callback has to be in place before the
        // click, and the result is checked straight after it without waiting, so the menu must
        // have been served by the time mouseClick returns.
        auto addFromMenu = [add](const QString &entry) {
            bool clicked = false;
            const auto chooser = TestSupport::whenPopupOpens(
                [&](QWidget *popup) { clicked = PanelTest::clickMenuEntry(qobject_cast<QMenu *>(popup), entry); });
            QTest::mouseClick(add, Qt::LeftButton);
            QVERIFY(clicked);
        };
        // Each new mask goes above the selected one, which is the mask added just before, so the
        // list reads Image Alpha, Vector, Area from the top.
        addFromMenu("Area");
        addFromMenu("Vector");
        addFromMenu("Image Alpha");
        QCOMPARE(top->masks().size(), 3);
        QCOMPARE(top->masks().at(0)->type(), int(MaskType::Alpha));
        QCOMPARE(project->undoStack()->count(), 3);
        QVERIFY(m_panel->isActive());
        QVERIFY(activated.count() >= 3);
        // Only the newest mask is selected; selecting the bottom one puts a new mask above it.
        QVERIFY(top->masks().at(0)->selected() && !top->masks().at(1)->selected());
        clickRow(m_panel->maskList(), 2);
        QVERIFY(top->masks().at(2)->selected() && !top->masks().at(0)->selected());
        // With Area selected at index 2, the new mask takes index 2 and pushes Area down to 3.
        addFromMenu("Gradient");
        QCOMPARE(top->masks().at(2)->type(), int(MaskType::Gradient));
        QCOMPARE(top->masks().at(3)->type(), int(MaskType::Area));
        // The last row alone has its mode buttons off: it combines with nothing.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(row(m_panel->maskList(), i)->findChild<QPushButton *>("btn_union")->isEnabled(), i != 3);

        auto *display = qobject_cast<QPushButton *>(PanelTest::byQaid(m_panel, "mask-control__display-mode"));
        QCOMPARE(display->text(), QStringLiteral("Apply"));
        bool clicked = false;
        const auto chooser = TestSupport::whenPopupOpens(
            [&](QWidget *popup) { clicked = PanelTest::clickMenuEntry(qobject_cast<QMenu *>(popup), "Overlay"); });
        QTest::mouseClick(display, Qt::LeftButton);
        QVERIFY(clicked);
        QCOMPARE(int(top->maskDisplayMode()), int(Project::Layer::Overlay));
        QCOMPARE(display->text(), QStringLiteral("Overlay"));
        // Takes back the display mode alone. The four masks stay, which the count of 4 further
        // down relies on.
        project->undoStack()->undo();
        QCOMPARE(display->text(), QStringLiteral("Apply"));

        // Unbinding empties the list; a layer destroyed while bound leaves no owner behind.
        m_panel->updateSelectedLayer(layer(project.get(), "Bottom"));
        QCOMPARE(m_panel->maskList()->count(), 0);
        m_panel->updateSelectedLayer(top);
        QCOMPARE(m_panel->maskList()->count(), 4);
        // This layer is never added to the project, so the test owns it and can delete it while
        // the panel still shows it.
        auto *loose = new Project::SolidLayer;
        loose->addMask(Project::Masks::Mask::create(int(MaskType::Area), loose), 0);
        m_panel->updateSelectedLayer(loose);
        QCOMPARE(m_panel->maskList()->count(), 1);
        delete loose;
        // A pointer left here would refer to a deleted layer and be used by the next action in the
        // list.
        QVERIFY(!m_panel->maskList()->maskObject());
        QCOMPARE(m_panel->maskList()->count(), 0);
    }

    // A mask of every kind in the side panels' column, a vector mask with a path and points chosen:
    // Tab from the control before the column walks the panel's header, each mask's row and every one of
    // its controls, each scrolled into sight with a focus frame, in reading order, to the control after
    // the column; Shift+Tab walks them back.
    void tabWalksEveryControlOfEveryMask()
    {
        auto project = makeProject();
        Project::Layer *top = layer(project.get(), "Top");
        // The type numbers 0 to 6 are the seven mask kinds. A new kind needs this limit and the
        // count of 7 below raised together. The type also serves as the index, which puts each
        // mask at the end of the list.
        for (int type = 0; type <= 6; ++type) {
            Project::Masks::Mask *mask = maskWithItsControls(type, top);
            top->addMask(mask, type);
        }
        // Declared after the project, so it is destroyed first and the project outlives the
        // widgets that show it.
        KeyboardWalk::ColumnHost host;
        host.resize(420, 700);
        m_panel = new MaskControls;
        host.addPanel(m_panel);
        m_panel->setProject(project.get());
        m_panel->updateSelectedLayer(top);
        TestSupport::showActive(&host);
        KeyboardWalk::Walk walk;
        // The walk collects its faults and does not stop at the first one; joining them puts them
        // all into a single failure message.
        const QStringList faults = KeyboardWalk::walkColumn(host, &walk);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        const QList<MaskItem *> maskRows = m_panel->findChildren<MaskItem *>();
        QCOMPARE(maskRows.size(), 7);
        // Checks that the walk really reached each row, so that an empty list of faults cannot
        // come from a walk that passed rows by.
        for (MaskItem *maskRow : maskRows)
            QVERIFY2(walk.controls.contains(maskRow), qPrintable(maskRow->mask()->name()));
        m_panel = nullptr;
    }

    void controlsEditTheirMask_data()
    {
        // A kind missing from these rows is not tested. A kind added here needs its own case in
        // gesturesFor, or only the three header gestures run for it.
        QTest::addColumn<int>("type");
        QTest::newRow("area") << int(MaskType::Area);
        QTest::newRow("luminance") << int(MaskType::Luminance);
        QTest::newRow("edge") << int(MaskType::Edge);
        QTest::newRow("gradient") << int(MaskType::Gradient);
        QTest::newRow("alpha") << int(MaskType::Alpha);
        QTest::newRow("vector") << int(MaskType::Vector);
        QTest::newRow("colour selection") << int(MaskType::Color);
    }

    // Each gesture is one undo entry that moves the value it names; undoing them all gives back the
    // document exactly, and the controls follow the undo without pushing anything.
    void controlsEditTheirMask()
    {
        QFETCH(int, type);
        auto project = makeProject();
        Project::Layer *top = layer(project.get(), "Top");
        Project::Masks::Mask *mask = maskWithItsControls(type, top);
        mask->setSelected(true);
        top->addMask(mask, 0);
        // A second mask below the tested one keeps it from being the last row, whose mode buttons
        // are disabled; the subtract gesture needs them.
        top->addMask(Project::Masks::Mask::create(int(MaskType::Alpha), top), 1);
        showPanel(project.get(), top);
        // Taken after the masks are added and the panel is shown, so the comparison at the end
        // covers the gestures and nothing else.
        const QJsonObject start = PanelTest::documentJson(*project);
        QUndoStack *stack = project->undoStack();

        for (const MaskGesture &gesture : gesturesFor(MaskType(type))) {
            // Fetched anew for each gesture, so the test does not depend on the row widget
            // surviving an edit.
            MaskItem *maskRow = row(m_panel->maskList(), 0);
            const int before = stack->count();
            gesture.act(maskRow);
            // A QVERIFY that failed inside the gesture returned only from its lambda. Without this
            // test the loop would go on and report a wrong value in place of the missing input.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(gesture.name + QStringLiteral(": input not found")));
            QVERIFY2(gesture.holds(mask), qPrintable(gesture.name));
            // Exactly one more entry: none means the edit cannot be undone, and several mean one
            // drag was split. Merging is caught too, as when the softness reset joins the softness
            // drag before it.
            QVERIFY2(stack->count() == before + 1,
                     qPrintable(QStringLiteral("%1: %2 undo entries").arg(gesture.name).arg(stack->count() - before)));
        }
        const int entries = stack->count();
        // Undoes all entries in one call but keeps them for redo. A control that pushed a command
        // while following the undo would cut off the redo entries and change the count: an area
        // mask has 11, and a push at index 0 would leave 1.
        stack->setIndex(0);
        QCOMPARE(stack->count(), entries);
        QCOMPARE(PanelTest::documentJson(*project), start);
        // The controls show the restored values: the header is active again and names the mask.
        MaskItem *maskRow = row(m_panel->maskList(), 0);
        QCOMPARE(maskRow->findChild<QLineEdit *>("maskName")->text(), mask->name());
        QVERIFY(maskRow->findChild<QCheckBox *>("activeToggle")->isChecked());
        QVERIFY(maskRow->findChild<QWidget *>("maskProperties")->isEnabled());
    }

    void renameKeepsTheOldNameUnlessANewOneIsGiven_data()
    {
        // The user types `typed` over the whole name of the mask "Sky" (an empty `typed` empties
        // the field) and ends the edit by `ending`: Return, or a click on the other mask's row.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("after");
        // Four inputs with two endings give eight rows. The ending stands in the row's name too,
        // so a failure tells which way of leaving the field broke.
        for (const char *ending : {"Return", "click"}) {
            QTest::addRow("spaces only, %s", ending) << "   " << ending << "Sky";
            QTest::addRow("emptied, %s", ending) << "" << ending << "Sky";
            QTest::addRow("unchanged, %s", ending) << "Sky" << ending << "Sky";
            QTest::addRow("a new name, %s", ending) << "Cloud" << ending << "Cloud";
        }
    }

    // Only a new name that holds more than white space is an edit; otherwise the field shows the
    // old name again, without the mark of a refused name.
    void renameKeepsTheOldNameUnlessANewOneIsGiven()
    {
        QFETCH(QString, typed);
        QFETCH(QString, ending);
        QFETCH(QString, after);
        auto project = makeProject();
        Project::Layer *top = layer(project.get(), "Top");
        Project::Masks::Mask *mask = Project::Masks::Mask::create(int(MaskType::Area), top);
        mask->setName(QStringLiteral("Sky"));
        top->addMask(mask, 0);
        top->addMask(Project::Masks::Mask::create(int(MaskType::Gradient), top), 1);
        // The setup changes the project directly, so the flag is cleared here; otherwise the last
        // check could not tell whether the rename set it.
        project->setModified(false);
        showPanel(project.get(), top);

        auto *name = row(m_panel->maskList(), 0)->findChild<QLineEdit *>(QStringLiteral("maskName"));
        QTest::mouseDClick(name, Qt::LeftButton, Qt::NoModifier, name->rect().center());
        QVERIFY(name->isEnabled() && name->hasFocus());
        // The whole name must be selected, or the typed text would be added to it and not replace
        // it.
        QCOMPARE(name->selectedText(), QStringLiteral("Sky"));
        // Typing an empty string sends no key at all and would leave the old name in the field, so
        // the selected text is deleted with Backspace.
        if (typed.isEmpty())
            QTest::keyClick(name, Qt::Key_Backspace);
        else
            QTest::keyClicks(name, typed);
        QCOMPARE(name->text(), typed);
        if (ending == QLatin1String("Return"))
            QTest::keyClick(name, Qt::Key_Return);
        else
            clickRow(m_panel->maskList(), 1);

        QVERIFY(!name->isEnabled());
        QCOMPARE(mask->name(), after);
        QCOMPARE(name->text(), after);
        // A field without this property would give an invalid QVariant, which also differs from
        // true, so the mark has to be set and not merely absent.
        QCOMPARE(name->property("valid"), QVariant(true));
        const bool renamed = after != QLatin1String("Sky");
        // Only "Cloud" differs from the old name and gives one entry and a modified project; the
        // other inputs must leave both untouched.
        QCOMPARE(project->undoStack()->count(), renamed ? 1 : 0);
        QCOMPARE(project->modified(), renamed);
    }

    // Two masks copied from one layer and pasted into another layer and into an effect's list
    // arrive with their values: the pasted layer renders like the source.
    void copyAndPasteRenderTheSame()
    {
        auto project = makeProject();
        Project::Layer *top = layer(project.get(), "Top");
        Project::Layer *bottom = layer(project.get(), "Bottom");
        auto *area = static_cast<Project::Masks::AreaMask *>(Project::Masks::Mask::create(int(MaskType::Area), top));
        // The values are unlike the defaults on purpose, so that a property lost on the way
        // through the clipboard shows up in the comparison.
        area->setCenter(QPointF(0.4, 0.6));
        area->setSize(QSizeF(0.5, 0.3));
        area->setRotation(20.0);
        auto *gradient = static_cast<Project::Masks::GradientMask *>(Project::Masks::Mask::create(int(MaskType::Gradient), top));
        gradient->setStartPoint(QPointF(0.1, 0.2));
        gradient->setEndPoint(QPointF(0.9, 0.7));
        gradient->setMode(Project::Masks::Mask::Intersect);
        // The gradient lies above the area and intersects with it, so a paste that turned the
        // order round or dropped the mode would be noticed.
        top->addMask(gradient, 0);
        top->addMask(area, 1);
        showPanel(project.get(), top);
        // The shell hosts the bound edit actions in its window; so does this test.
        for (int id : {ActionController::Copy, ActionController::Paste})
            m_window->addAction(ActionController::shared()->boundAction(id, ActionController::Mask));

        // Only one layer is visible in each render. Both have the same colour, so the lower layer
        // has to look exactly like the upper one once it carries the same masks.
        bottom->setVisible(false);
        const QImage source = PanelTest::renderProject(project.get());
        QVERIFY(!source.isNull());
        top->setVisible(false);
        bottom->setVisible(true);
        const QImage unmasked = PanelTest::renderProject(project.get());
        // Guards the comparison further down: if the masks changed nothing in the picture, equal
        // images would prove nothing.
        QVERIFY(unmasked != source);
        top->setVisible(true);
        bottom->setVisible(false);

        MaskList *list = m_panel->maskList();
        clickRow(list, 0);
        clickRow(list, 1, Qt::ControlModifier);
        QCOMPARE(list->selectedWidgets().size(), 2);
        // The shortcut is sent to the window, which is where the bound actions were added. They
        // act on the rows selected by the two clicks.
        QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(MaskList::maskMimeType()));

        m_panel->updateSelectedLayer(bottom);
        // Used twice: as the old number of entries and as the index of the new one, since entries
        // count from 0.
        const int before = project->undoStack()->count();
        QMenu *menu = PanelTest::openContextMenu(list, QPoint(10, 5));
        QVERIFY(PanelTest::clickMenuEntry(menu, "Paste"));
        QCOMPARE(project->undoStack()->count(), before + 1);
        QCOMPARE(project->undoStack()->text(before), QStringLiteral("Paste mask(s)"));
        QCOMPARE(bottom->masks().size(), 2);
        QCOMPARE(bottom->masks().at(0)->type(), int(MaskType::Gradient));
        QCOMPARE(bottom->masks().at(0)->properties(), gradient->properties());
        QCOMPARE(bottom->masks().at(1)->properties(), area->properties());
        // The properties are equal but the id is not: a pasted mask is a new mask and must not
        // share its identity with the source.
        QVERIFY(bottom->masks().at(0)->id() != gradient->id());

        top->setVisible(false);
        bottom->setVisible(true);
        BRELVO_COMPARE_IMAGES(PanelTest::renderProject(project.get()), source, 0);

        // An effect's own list takes the same paste.
        Project::Effects::Effect effect(QJsonObject{{"name", "Probe"}}, QStringLiteral("probe"));
        // Declared after the effect, so the list is destroyed before the object it points to. The
        // clipboard still holds the two masks copied above.
        MaskList effectList;
        effectList.setProject(project.get());
        effectList.setMaskObject(&effect);
        // Connected by the test itself, so that each mask the paste adds to the effect gets its
        // row; the count at the end depends on it.
        connect(&effect, &Project::Effects::Effect::maskAdded, &effectList, &MaskList::addMask);
        effectList.resize(400, 300);
        TestSupport::showActive(&effectList);
        QVERIFY(PanelTest::clickMenuEntry(PanelTest::openContextMenu(&effectList, QPoint(10, 5)), "Paste"));
        QCOMPARE(effect.masks().size(), 2);
        QCOMPARE(effect.masks().at(0)->properties(), gradient->properties());
        QCOMPARE(effect.masks().at(1)->properties(), area->properties());
        QCOMPARE(effectList.count(), 2);
    }

    // A row dragged with Move from the panel's list onto another layer's list: one undo step in the
    // receiving project holds the addition and the removal; undo puts the mask back. A drop whose
    // source is not a widget of this process is a copy and leaves no macro open.
    void dragMoveBetweenLists()
    {
        auto project = makeProject();
        Project::Layer *top = layer(project.get(), "Top");
        Project::Layer *bottom = layer(project.get(), "Bottom");
        auto *moved = static_cast<Project::Masks::AreaMask *>(Project::Masks::Mask::create(int(MaskType::Area), top));
        // An unusual value that marks this mask, so it can be recognised after it has arrived in
        // the other layer.
        moved->setRotation(33.0);
        top->addMask(moved, 0);
        top->addMask(Project::Masks::Mask::create(int(MaskType::Alpha), top), 1);
        bottom->addMask(Project::Masks::Mask::create(int(MaskType::Gradient), bottom), 0);
        showPanel(project.get(), top);
        // The panel ends at 500 and the target begins at 520, so the two lists share a window
        // without overlapping and the drag has a clear start and end.
        m_panel->setGeometry(0, 0, 420, 500);
        // Lives on the stack although it has a parent: it is destroyed when the test returns,
        // before the project and before cleanup deletes the window.
        MaskList target(m_window.get());
        target.setGeometry(0, 520, 420, 300);
        target.setProject(project.get());
        target.setMaskObject(bottom);
        // These three connections keep the target's rows in step with its layer, also when undo
        // takes the mask away again.
        connect(bottom, &Project::Layer::maskAdded, &target, &MaskList::addMask);
        connect(bottom, &Project::Layer::maskRemoved, &target, &MaskList::removeMask);
        connect(bottom, &Project::Layer::masksReordered, &target, &MaskList::reloadMasks);
        target.show();
        // Laid out, as the layout requests its showing queued are handled.
        QVERIFY(TestLimits::handleQueuedEvents());
        const QJsonObject start = PanelTest::documentJson(*project);
        QUndoStack *stack = project->undoStack();

        MaskList *source = m_panel->maskList();
        // The drag begins at 40, 16 inside the first row of the source and ends near the top edge
        // of the target's first row, so the mask lands above that row, at index 0.
        PanelTest::dragWithMouse(source, row(source, 0)->geometry().topLeft() + QPoint(40, 16), &target,
                                 row(&target, 0)->geometry().topLeft() + QPoint(40, 10));

        QCOMPARE(top->masks().size(), 1);
        QCOMPARE(bottom->masks().size(), 2);
        QCOMPARE(static_cast<Project::Masks::AreaMask *>(bottom->masks().at(0))->rotation(), 33.0);
        // Addition and removal touch two layers but must share one entry, or a single undo would
        // leave the mask in both layers or in neither.
        QCOMPARE(stack->count(), 1);
        QVERIFY(stack->text(0).startsWith(QStringLiteral("Move Area Mask to Bottom")));
        QCOMPARE(source->count(), 1);
        QCOMPARE(target.count(), 2);
        stack->undo();
        QCOMPARE(PanelTest::documentJson(*project), start);
        QCOMPARE(source->count(), 2);
        QCOMPARE(target.count(), 1);

        // Without a drag of this process behind it, a Move drop is a copy closed at once.
        PanelTest::dropOn(&target, MaskList::maskMimeType(), source->mimeData(0), row(&target, 0)->geometry().center(),
                          Qt::MoveAction);
        // Still 1 and not 2: the undone move was waiting for redo, and pushing the copy threw it
        // away.
        QCOMPARE(stack->count(), 1);
        QVERIFY(stack->text(0).startsWith(QStringLiteral("Copy ")));
        QCOMPARE(top->masks().size(), 2);
        QCOMPARE(bottom->masks().size(), 2);
        // The stack takes separate entries again: no macro was left open.
        stack->undo();
        // QUndoStack ignores undo while a macro is open, so the lower layer would still have 2
        // masks here if the drop had left one open.
        QCOMPARE(bottom->masks().size(), 1);
        QCOMPARE(stack->index(), 0);
    }

    // Damaged or foreign bodies under the mask type: nothing is pushed and the document stays.
    void foreignClipboardAndDropsRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Builds a body by hand: first the type name, then whatever the row writes. The rows below
        // follow the form of a count and then that many pairs of property name and value.
        auto record = [](const QString &typeName, std::function<void(QDataStream &)> body) {
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream << typeName;
            body(stream);
            return bytes;
        };
        QByteArray whole;
        {
            // A real area mask, written in the proper form, serves as the sound body that the
            // first two rows damage.
            Project::Masks::AreaMask area;
            QDataStream stream(&whole, QIODevice::WriteOnly);
            stream << QStringLiteral("Area") << area;
        }
        QTest::newRow("truncated") << whole.left(whole.size() - 3);
        // The first mask is complete and the second is cut in half. The paste must refuse both,
        // because adding the first alone would be a half-done edit.
        QTest::newRow("good then truncated") << whole + whole.left(whole.size() / 2);
        // Promises 2147483647 properties and then ends. The reader has to notice that the data has
        // run out and may not believe the count.
        QTest::newRow("huge count") << record("Area", [](QDataStream &s) { s << qint32(0x7fffffff); });
        QTest::newRow("unknown property") << record("Area", [](QDataStream &s) {
            s << qint32(1) << QStringLiteral("bogus") << QVariant(1.0);
        });
        // The property exists, but a list of strings is no number, so the type of a value has to
        // be checked and not just its name.
        QTest::newRow("wrong value type") << record("Area", [](QDataStream &s) {
            s << qint32(1) << QStringLiteral("opacity") << QVariant(QStringList{"x"});
        });
        QTest::newRow("foreign text") << QByteArray("not a mask at all");
    }

    void foreignClipboardAndDropsRefused()
    {
        QFETCH(QByteArray, body);
        auto project = makeProject();
        Project::Layer *top = layer(project.get(), "Top");
        top->addMask(Project::Masks::Mask::create(int(MaskType::Area), top), 0);
        showPanel(project.get(), top);
        const QJsonObject start = PanelTest::documentJson(*project);

        // The clipboard takes ownership of the data, so it is not deleted here.
        auto *data = new QMimeData;
        data->setData(MaskList::maskMimeType(), body);
        QApplication::clipboard()->setMimeData(data);
        // The refusal is logged; a missing warning fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ui_mask-list.*nothing was pasted"));
        // The Paste entry must be there and clickable, because the format is present; the body is
        // judged only when it is read.
        QVERIFY(PanelTest::clickMenuEntry(PanelTest::openContextMenu(m_panel->maskList(), QPoint(10, 5)), "Paste"));
        QCOMPARE(project->undoStack()->count(), 0);
        QCOMPARE(PanelTest::documentJson(*project), start);

        // The same bytes as a drop payload, with an id in front, on the list and on the empty panel.
        QByteArray payload;
        {
            QDataStream stream(&payload, QIODevice::WriteOnly);
            stream << QUuid::createUuid();
        }
        // Appended as raw bytes. Streaming the body with the operator would put its length in
        // front and change what the list reads.
        payload += body;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ui_mask-list.*could not be read"));
        PanelTest::dropOn(m_panel->maskList(), MaskList::maskMimeType(), payload, QPoint(10, 5), Qt::CopyAction);
        // This layer has no masks, so the drop goes to the panel itself and has to be refused
        // there as well.
        m_panel->updateSelectedLayer(layer(project.get(), "Bottom"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ui_mask-list.*could not be read"));
        PanelTest::dropOn(m_panel, MaskList::maskMimeType(), payload, QPoint(10, 5), Qt::MoveAction);
        QCOMPARE(project->undoStack()->count(), 0);
        QCOMPARE(PanelTest::documentJson(*project), start);
    }

    void pickingShowsTheLayersOwnColour_data()
    {
        QTest::addColumn<int>("blendMode");
        QTest::addColumn<float>("opacity");
        // Each row makes the blend differ clearly from the layer's own colour. On plain 8-bit
        // channels, for example, the difference of 220, 20, 20 and 60, 140, 200 is 160, 120, 180,
        // and an even mix of the two is 140, 80, 110.
        QTest::newRow("difference") << int(Project::Layer::BlendMode_Difference) << 1.0f;
        QTest::newRow("divide") << int(Project::Layer::BlendMode_Divide) << 1.0f;
        QTest::newRow("normal at half opacity") << int(Project::Layer::BlendMode_Normal) << 0.5f;
    }

    // The colour mask keys the layer's own pixels: while its colour is picked from the canvas, the
    // canvas shows the layer's own colour there, not its blend with the layer below.
    void pickingShowsTheLayersOwnColour()
    {
        QFETCH(int, blendMode);
        QFETCH(float, opacity);
        auto project = makeProject();
        const QColor red(220, 20, 20);
        // The layer is taken by position here, because what counts is which one blends over the
        // other. The cast holds since makeProject adds nothing but solid layers.
        auto *upper = static_cast<Project::SolidLayer *>(project->layers().first());
        upper->setColor(red);
        upper->setBlendMode(Project::Layer::BlendMode(blendMode));
        upper->setOpacity(opacity);
        static_cast<Project::SolidLayer *>(project->layers().last())->setColor(QColor(60, 140, 200));
        upper->addMask(Project::Masks::Mask::create(int(MaskType::Color), upper), 0);
        showPanel(project.get(), upper);

        project->setZoomLevelFixed(1.0f, false);
        const auto shown = [&project] { return PanelTest::renderProjectForScreen(project.get()).pixelColor(10, 10); };
        // The blend has to be far from red beforehand; otherwise the check made while picking
        // would pass even if the canvas did not change.
        QVERIFY(!PanelTest::near(shown(), red, 30));
        auto *pick = row(m_panel->maskList(), 0)->findChild<QPushButton *>(QStringLiteral("pickColor"));
        QVERIFY(pick);
        QTest::mouseClick(pick, Qt::LeftButton);
        ColorExplorer *explorer = nullptr;
        BRELVO_TRY_VERIFY((explorer = shownColorExplorer()));
        // Kept in a variable so that the failure message shows the very colour that was compared
        // and not that of a second render.
        const QColor whilePicking = shown();
        QVERIFY2(PanelTest::near(whilePicking, red, 2), qPrintable(whilePicking.name()));

        // Closed without a pick, the layer blends as before.
        explorer->reject();
        QVERIFY(!PanelTest::near(shown(), red, 30));
    }

    // Picking a colour from the screen centres the range on that colour's hue, changes nothing
    // else, and leaves the mask switched on with nothing on the stack for the pick itself.
    void colorRangePickedFromScreen()
    {
        auto project = makeProject();
        Project::Layer *top = layer(project.get(), "Top");
        auto *mask = static_cast<Project::Masks::ColorMask *>(Project::Masks::Mask::create(int(MaskType::Color), top));
        top->addMask(mask, 0);
        showPanel(project.get(), top);
        // Moved aside so that the window does not cover the swatch, which spans 100 to 399 in both
        // directions.
        m_window->move(700, 0);

        const QColor teal(17, 170, 153);
        QWidget swatch(nullptr, Qt::FramelessWindowHint);
        swatch.setAutoFillBackground(true);
        // A frameless window filled with one flat colour gives the eye-dropper a known pixel to
        // read.
        QPalette palette = swatch.palette();
        palette.setColor(QPalette::Window, teal);
        swatch.setPalette(palette);
        swatch.setGeometry(100, 100, 300, 300);
        swatch.show();
        // The colour is picked from the screen, so the swatch must really be visible there before
        // the picking starts.
        QVERIFY(TestLimits::waitForWindowExposed(&swatch));
        QCursor::setPos(250, 250);
        // The cursor may arrive with a delay, so its place is polled. 250, 250 is the middle of
        // the swatch, away from its edges.
        BRELVO_TRY_COMPARE(QCursor::pos(), QPoint(250, 250));

        // Span and lowest saturation are remembered, because a pick may move the hue and nothing
        // else.
        const double span = mask->hueSpan();
        const double minSaturation = mask->minSaturation();
        auto *pick = row(m_panel->maskList(), 0)->findChild<QPushButton *>(QStringLiteral("pickColor"));
        QVERIFY(pick);
        QTest::mouseClick(pick, Qt::LeftButton);
        ColorExplorer *explorer = nullptr;
        BRELVO_TRY_VERIFY((explorer = shownColorExplorer()));
        // While the eye-dropper is open the mask's display flag is set and the mask stays active;
        // both are checked again after the pick, when the flag must be cleared.
        QVERIFY(mask->displayFlag());
        QVERIFY(mask->active());
        // The pick happens on the release of the button, sent to the eye-dropper with the cursor's
        // place turned into its own coordinates.
        QTest::mouseRelease(explorer, Qt::LeftButton, Qt::NoModifier, explorer->mapFromGlobal(QCursor::pos()));

        QVERIFY(!mask->displayFlag());
        QVERIFY(mask->active());
        // The hue counts from 0 to 1. For 17, 170, 153 it is about 173.3 degrees, or roughly
        // 0.4815, well away from the 0.4 the mask starts with.
        QVERIFY2(qAbs(mask->hue() - teal.hueF()) < 1e-6, qPrintable(QString::number(mask->hue())));
        QVERIFY(qAbs(mask->hueSpan() - span) < 1e-9);
        QVERIFY(qAbs(mask->minSaturation() - minSaturation) < 1e-9);
        // One entry for the new hue; raising and clearing the display flag must not add any.
        QCOMPARE(project->undoStack()->count(), 1);
        project->undoStack()->undo();
        // Back at the starting hue, which shows that the single entry held the whole change.
        QVERIFY(qAbs(mask->hue() - 0.4) < 1e-9);
    }
};

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestMaskPanel)
#include "tst_maskpanel.moc"
