/*
 * Sends synthetic mouse and keyboard input to a real EffectItem row and compares what the effect
 * stores, what the editors show and what lands on the project's undo stack. Apart from the texture
 * test, each test starts from showRow, which puts one solid layer with one effect into a fresh
 * project and shows its row; file-local helpers then find a property's editor through its
 * "effect-property" tag. The table-driven gesture test passes functions as data, so one body
 * serves every editor. The texture test counts shared references instead of looking at pixels, and
 * the curve test renders the project and checks a pixel against a spline computed here
 * independently.
 */
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/effects/Effect.h"
#include "plugins/framework/include/PluginUITextures.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "render/plugin-host/PluginTextureCache.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "ui/panels/EffectColorValue.h"
#include "ui/panels/EffectItem.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/CurvesEditor.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DoubleSpinBoxPair.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/FilePicker.h"
#include "ui/widgets/QuadEditor.h"
#include "ui/widgets/RotationDialSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/TabButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QOpenGLTexture>
#include <QPushButton>
#include <QUndoStack>
#include <QtTest/QtTest>

#include <cmath>
#include <functional>
#include <thread>
#include <memory>

namespace {

// The tests depend on this effect's defaults as well as its properties: slider 10, choice "One"
// and a hidden "number" editor.
const QString allControlsId = QStringLiteral("com.tallux.brelvo.effects.TestAllControls");

// The search goes through all descendants of the row. A property's label carries the same tag as
// its editor, so labels are skipped, and the cast passes over tagged widgets of another type.
// Returns null when nothing matches.
template<typename T>
T *editorFor(EffectItem *row, const QString &property)
{
    for (QWidget *child : row->findChildren<QWidget *>())
        if (child->property("effect-property").toString() == property && !qobject_cast<QLabel *>(child))
            if (auto *typed = dynamic_cast<T *>(child))
                return typed;
    return nullptr;
}

// Counterpart of editorFor for the label that shares the editor's tag.
QLabel *labelFor(EffectItem *row, const QString &property)
{
    for (QLabel *label : row->findChildren<QLabel *>())
        if (label->property("effect-property").toString() == property)
            return label;
    return nullptr;
}

// The popup handler is installed before the click, and its result is read as soon as the click
// returns, so the menu has to be answered within the click. The result stays false if no popup
// opens or the entry could not be clicked.
bool chooseFromDropdown(DropdownBox *box, const QString &entry)
{
    bool clicked = false;
    const auto chooser =
        TestSupport::whenPopupOpens([&](QWidget *popup) { clicked = PanelTest::clickMenuEntry(qobject_cast<QMenu *>(popup), entry); });
    QTest::mouseClick(box->selectedItemButton(), Qt::LeftButton);
    return clicked;
}

// sRGB to linear light for a component in 0..1, with the straight segment near black. For example
// 200 / 255 = 0.784 decodes to about 0.578.
double srgbDecode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Inverse of srgbDecode. Clamping first keeps the result in 0..1, so that scaling by 255 gives a
// valid channel value.
double srgbEncode(double v)
{
    v = qBound(0.0, v, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// A natural cubic spline through the points (textbook tridiagonal solution), flat outside them.
double naturalSpline(const QVector<QPointF> &p, double x)
{
    // n counts segments, one fewer than the points. The list must not be empty, and x must
    // increase strictly because the segment widths are divisors below.
    const int n = p.size() - 1;
    // Together with the next check this also settles a single point: any x is then at or outside
    // it, so the solver never runs with zero segments.
    if (x <= p.first().x())
        return p.first().y();
    if (x >= p.last().x())
        return p.last().y();
    // The initial values encode the natural end conditions: the zeros at both ends of z and c make
    // the second derivative vanish there, and the loops below fill in only what lies between.
    QVector<double> h(n), alpha(n + 1, 0.0), l(n + 1, 1.0), mu(n + 1, 0.0), z(n + 1, 0.0), b(n), c(n + 1, 0.0), d(n);
    for (int i = 0; i < n; ++i)
        h[i] = p[i + 1].x() - p[i].x();
    // Three times the change of slope at each inner point. It is zero for points on one line,
    // which makes the spline that line.
    for (int i = 1; i < n; ++i)
        alpha[i] = 3.0 / h[i] * (p[i + 1].y() - p[i].y()) - 3.0 / h[i - 1] * (p[i].y() - p[i - 1].y());
    // Forward elimination; it must run upwards because each row uses mu and z of the row before.
    for (int i = 1; i < n; ++i) {
        l[i] = 2.0 * (p[i + 1].x() - p[i - 1].x()) - h[i - 1] * mu[i - 1];
        mu[i] = h[i] / l[i];
        z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l[i];
    }
    // Back substitution; it must run downwards because c[j] needs c[j + 1]. For (0,0), (0.5,0.8),
    // (1,1): alpha[1] = -3.6, l[1] = 2, c[1] = -1.8, then b[0] = 1.9 and d[0] = -1.2. At x = 0.5
    // the first segment gives 0.95 - 0.15 = 0.8, the middle point again.
    for (int j = n - 1; j >= 0; --j) {
        c[j] = z[j] - mu[j] * c[j + 1];
        b[j] = (p[j + 1].y() - p[j].y()) / h[j] - h[j] * (c[j + 1] + 2.0 * c[j]) / 3.0;
        d[j] = (c[j + 1] - c[j]) / (3.0 * h[j]);
    }
    // Finds the segment holding x. The limit n - 1 keeps i on a real segment, and an x exactly on
    // an inner point uses the segment to its left, which has the same value there.
    int i = 0;
    while (i < n - 1 && x > p[i + 1].x())
        ++i;
    const double t = x - p[i].x();
    // A cubic can overshoot between its points, so the result is held to 0..1.
    return qBound(0.0, p[i].y() + b[i] * t + c[i] * t * t + d[i] * t * t * t, 1.0);
}

} // namespace

// Test data columns store these function types in a QVariant, which needs them known to the
// meta-type system. The macro has to stand at global scope and before the first use, hence outside
// the anonymous namespace.
Q_DECLARE_METATYPE(std::function<void(EffectItem *)>)
Q_DECLARE_METATYPE(std::function<QVariant(EffectItem *)>)

class TestEffectItem : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project::Project> m_project;
    // m_layer and m_effect point to objects handed over with addLayer and addEffect. The fixture
    // never deletes them, and they must not be used once m_project is reset.
    Project::SolidLayer *m_layer = nullptr;
    Project::Effects::Effect *m_effect = nullptr;
    // Parent of the row, so destroying the window also destroys m_row.
    std::unique_ptr<QWidget> m_window;
    EffectItem *m_row = nullptr;

    // A failed QVERIFY only returns from this function, not from the test that called it. Callers
    // that go on to use the members therefore ask QTest::currentTestFailed() first.
    void showRow(const QString &effectId)
    {
        m_project = std::make_unique<Project::Project>(QSize(64, 48));
        m_layer = new Project::SolidLayer;
        m_layer->setName(QStringLiteral("Fill"));
        // curvePointRendersTheCurve uses the same colour as the input of its calculation, so the
        // two have to change together.
        m_layer->setColor(QColor(200, 100, 50));
        m_project->addLayer(m_layer, 0);
        m_effect = EffectFactory::instance().create(effectId);
        QVERIFY(m_effect);
        m_layer->addEffect(m_effect, 0);
        // Drops anything the setup pushed, so tests can compare the stack's count with absolute
        // numbers.
        m_project->undoStack()->clear();
        m_window = std::make_unique<QWidget>();
        m_window->resize(520, 1900);
        m_row = new EffectItem(m_project.get(), m_effect, m_window.get());
        // No layout manages the row, so it is sized by hand to fill the window. The generous
        // height leaves room for the many editors that the gestures have to hit.
        m_row->setGeometry(0, 0, 520, 1900);
        TestSupport::showActive(m_window.get());
    }

private slots:
    void initTestCase() { PanelTest::prepareRendering(); }

    // Runs after every test and every data row. The window goes first because the row was built
    // with pointers to the project and the effect, which must outlive it.
    void cleanup()
    {
        m_window.reset();
        m_row = nullptr;
        m_project.reset();
    }

    // Each editor's gesture sets its property as one undo entry; undo puts the old value back into
    // the editor without pushing anything.
    void editorsSendTheirValues_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<std::function<void(EffectItem *)>>("gesture");
        // An invalid QVariant here means that the exact result is not fixed, as with a drag whose
        // value depends on the widget's geometry; the test then only requires that the value
        // changed.
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<std::function<QVariant(EffectItem *)>>("shown");

        auto sliderShown = [](EffectItem *r) { return QVariant(editorFor<DoubleSliderSpinBox>(r, "slider")->spinBox()->value()); };
        QTest::newRow("number-slider") << "slider"
            << std::function<void(EffectItem *)>([](EffectItem *r) { PanelTest::dragSlider(editorFor<DoubleSliderSpinBox>(r, "slider"), 40); })
            << QVariant() << std::function<QVariant(EffectItem *)>(sliderShown);
        QTest::newRow("checkbox") << "toggle"
            << std::function<void(EffectItem *)>([](EffectItem *r) {
                   auto *box = editorFor<CheckBox>(r, "toggle");
                   QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
               })
            << QVariant(true) << std::function<QVariant(EffectItem *)>([](EffectItem *r) { return QVariant(editorFor<CheckBox>(r, "toggle")->isChecked()); });
        // The effect stores the option's number, 2, while the editor shows its text, "Two". That
        // is why the expected value and the shown value of a row can differ in type. A QVERIFY
        // inside the gesture leaves only the lambda; the test body checks for the failure
        // afterwards.
        QTest::newRow("dropdown") << "choice"
            << std::function<void(EffectItem *)>([](EffectItem *r) { QVERIFY(chooseFromDropdown(editorFor<DropdownBox>(r, "choice"), "Two")); })
            << QVariant(2) << std::function<QVariant(EffectItem *)>([](EffectItem *r) { return QVariant(editorFor<DropdownBox>(r, "choice")->selectedItemButton()->text()); });
        QTest::newRow("blend-mode") << "blend"
            << std::function<void(EffectItem *)>([](EffectItem *r) { QVERIFY(chooseFromDropdown(editorFor<DropdownBox>(r, "blend"), "Multiply")); })
            << QVariant(4) << std::function<QVariant(EffectItem *)>([](EffectItem *r) { return QVariant(editorFor<DropdownBox>(r, "blend")->selectedItemButton()->text()); });
        QTest::newRow("tabs") << "tabs"
            << std::function<void(EffectItem *)>([](EffectItem *r) {
                   // The button is found by its caption "B", whereas the property stores the key
                   // "b".
                   QAbstractButton *b = nullptr;
                   for (QAbstractButton *button : editorFor<TabButtons>(r, "tabs")->findChildren<QAbstractButton *>())
                       if (button->text() == QLatin1String("B"))
                           b = button;
                   QVERIFY(b);
                   QTest::mouseClick(b, Qt::LeftButton);
               })
            << QVariant(QStringLiteral("b")) << std::function<QVariant(EffectItem *)>([](EffectItem *r) {
                   for (QAbstractButton *button : editorFor<TabButtons>(r, "tabs")->findChildren<QAbstractButton *>())
                       if (button->isChecked())
                           return QVariant(button->text());
                   return QVariant();
               });
        QTest::newRow("number") << "number"
            << std::function<void(EffectItem *)>([](EffectItem *r) {
                   auto *spin = editorFor<DoubleSpinBox>(r, "number");
                   // This editor starts hidden with the effect's defaults, so it is shown by hand
                   // before anything is typed into it.
                   spin->setVisible(true);
                   PanelTest::typeNumber(spin, "7");
               })
            << QVariant(7.0) << std::function<QVariant(EffectItem *)>([](EffectItem *r) { return QVariant(editorFor<DoubleSpinBox>(r, "number")->value()); });
        QTest::newRow("number-pair") << "pair"
            << std::function<void(EffectItem *)>([](EffectItem *r) { PanelTest::typeNumber(editorFor<DoubleSpinBoxPair>(r, "pair")->inputWidgets().at(0), "4"); })
            << QVariant(QVariantMap{{"left", 4.0}, {"right", 2.0}})
            << std::function<QVariant(EffectItem *)>([](EffectItem *r) { return QVariant(editorFor<DoubleSpinBoxPair>(r, "pair")->inputWidgets().at(0)->value()); });
        QTest::newRow("angle") << "angle"
            << std::function<void(EffectItem *)>([](EffectItem *r) {
                   // Two spinBox() calls step through the dial's own spin box to the inner one,
                   // whose line edit takes the text. Return commits it.
                   QLineEdit *edit = editorFor<RotationDialSpinBox>(r, "angle")->spinBox()->spinBox()->findChild<QLineEdit *>();
                   QVERIFY(TestSupport::clickToReplace(edit));
                   QTest::keyClicks(edit, "45");
                   QTest::keyClick(edit, Qt::Key_Return);
               })
            << QVariant(45) << std::function<QVariant(EffectItem *)>([](EffectItem *r) { return QVariant(editorFor<RotationDialSpinBox>(r, "angle")->spinBox()->spinBox()->value()); });
        QTest::newRow("quad-editor") << "quad"
            << std::function<void(EffectItem *)>([](EffectItem *r) { PanelTest::typeNumber(editorFor<QuadEditor>(r, "quad")->inputWidgets().at(0), "2"); })
            << QVariant() << std::function<QVariant(EffectItem *)>([](EffectItem *r) { return QVariant(editorFor<QuadEditor>(r, "quad")->inputWidgets().at(0)->value()); });
        QTest::newRow("color-selector") << "range"
            << std::function<void(EffectItem *)>([](EffectItem *r) {
                   // value(0) yields null for an empty list instead of asserting, so a missing
                   // check box is reported by the QVERIFY below.
                   auto *invert = qobject_cast<QCheckBox *>(editorFor<ColorSelector>(r, "range")->inputWidgets().value(0));
                   QVERIFY(invert);
                   // Clicked near the left edge because a QCheckBox reacts only over its indicator
                   // and text, and the centre of a wide one can lie beyond them.
                   QTest::mouseClick(invert, Qt::LeftButton, Qt::NoModifier, QPoint(5, invert->height() / 2));
               })
            << QVariant() << std::function<QVariant(EffectItem *)>([](EffectItem *r) {
                   return QVariant(qobject_cast<QCheckBox *>(editorFor<ColorSelector>(r, "range")->inputWidgets().value(0))->isChecked());
               });
        QTest::newRow("curves-editor") << "curve"
            << std::function<void(EffectItem *)>([](EffectItem *r) {
                   auto *editor = editorFor<CurvesEditor>(r, "curve");
                   QWidget *viewport = editor->graphicsView()->viewport();
                   // Curve coordinates go to the scene and then to viewport pixels, where mouse
                   // events are delivered. Pressing and releasing at the same spot makes this a
                   // click, which adds a point.
                   const QPoint at = editor->graphicsView()->mapFromScene(QPointF(editor->toneToX(100), editor->shiftToY(160)));
                   QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
                   QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
               })
            << QVariant() << std::function<QVariant(EffectItem *)>([](EffectItem *r) {
                   // The curve is compared by its number of points, which grows by one with the
                   // click and falls back with undo.
                   return QVariant(editorFor<CurvesEditor>(r, "curve")->values().value("points").toMap().value("all").toList().size());
               });
    }

    void editorsSendTheirValues()
    {
        QFETCH(QString, property);
        QFETCH(std::function<void(EffectItem *)>, gesture);
        QFETCH(QVariant, expected);
        QFETCH(std::function<QVariant(EffectItem *)>, shown);
        showRow(allControlsId);
        if (QTest::currentTestFailed())
            return;
        // Both states are taken before the gesture: the stored value and the editor's own display,
        // since either could change without the other.
        const QVariant before = m_effect->value(property);
        const QVariant shownBefore = shown(m_row);
        QUndoStack *stack = m_project->undoStack();
        gesture(m_row);
        if (QTest::currentTestFailed())
            return;
        // Exactly one entry: a gesture that pushed each intermediate value, such as a slider drag,
        // would fail here.
        QCOMPARE(stack->count(), 1);
        QVERIFY2(m_effect->value(property) != before, qPrintable(property));
        if (expected.isValid())
            QCOMPARE(m_effect->value(property), expected);
        QVERIFY(shown(m_row) != shownBefore);
        stack->undo();
        QCOMPARE(m_effect->value(property), before);
        QCOMPARE(shown(m_row), shownBefore);
        // QUndoStack::count() includes undone entries, so it is still 1 after the undo.
        QCOMPARE(stack->count(), 1);
    }

    // A preset is one undo step; the plug-in shows the row it governs and sets its value without an
    // undo entry of its own; a preset value outside a drop-down's options shows no selection.
    // Each colour picked on a row's well is one undo step back to the colour before it; a pick left
    // with Cancel after its live colours puts that colour back and leaves no step.
    void pickedColorsAreAnEntryEach()
    {
        showRow(allControlsId);
        if (QTest::currentTestFailed())
            return;
        // The property holds the colour as a map; converting it lets the checks compare plain
        // QColor values.
        auto colorOf = [this] { return variantMapToColor(m_effect->value(QStringLiteral("well")).toMap()); };
        const QColor before = colorOf();
        auto *well = editorFor<ColorPickerWell>(m_row, "well");
        QVERIFY(PanelTest::pickColor(well, QStringLiteral("c83232"), Qt::Key_Return));
        QVERIFY(PanelTest::pickColor(well, QStringLiteral("32c850"), Qt::Key_Return));
        // The third pick is left open on purpose: the typed blue must already be in the effect
        // while the picker is still showing, before Cancel takes it back.
        ColorPicker *picker = PanelTest::openColorPicker(well);
        QVERIFY(picker);
        QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("0000ff"), Qt::Key_Return));
        QCOMPARE(colorOf(), QColor(0, 0, 255));
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
        BRELVO_TRY_VERIFY(!picker->isVisible());

        QUndoStack *stack = m_project->undoStack();
        // Cancel returns to the second pick, not to the colour the test began with, and the count
        // of 2 shows that the cancelled pick added nothing.
        QCOMPARE(colorOf(), QColor(0x32, 0xc8, 0x50));
        QCOMPARE(stack->count(), 2);
        stack->undo();
        QCOMPARE(colorOf(), QColor(0xc8, 0x32, 0x32));
        stack->undo();
        QCOMPARE(colorOf(), before);
    }

    // Goes from the defaults through both presets and back by undo, checking at each stage the
    // controls that a preset changes directly and those that follow from it: the visibility of
    // "number" and the value of "file".
    void presetsAndPluginKeepControlsInStep()
    {
        showRow(allControlsId);
        QUndoStack *stack = m_project->undoStack();
        auto *presets = m_row->findChild<QPushButton *>(QStringLiteral("btn_presets"));
        auto *autoButton = m_row->findChild<QPushButton *>(QStringLiteral("btn_auto"));
        QVERIFY(presets && presets->isVisible() && autoButton->isVisible());
        QVERIFY(!editorFor<DoubleSpinBox>(m_row, "number")->isVisible());
        // The file name follows the slider: 10 gives "10.png" here, and the preset's 80 gives
        // "80.png" below.
        QCOMPARE(m_effect->value("file").toString(), QStringLiteral("10.png"));
        QVERIFY(!m_row->findChild<QPushButton *>(QStringLiteral("btn_reset"))->isEnabled());

        // Opens the preset menu, records the text of every entry and clicks one. The texts are
        // appended to the list passed in, so the caller clears it before using it again.
        auto choosePreset = [presets](const QString &entry, QStringList *offered) {
            bool clicked = false;
            const auto chooser = TestSupport::whenPopupOpens([&](QWidget *popup) {
                auto *menu = qobject_cast<QMenu *>(popup);
                for (QAction *action : menu->actions())
                    offered->append(action->text());
                clicked = PanelTest::clickMenuEntry(menu, entry);
            });
            QTest::mousePress(presets, Qt::LeftButton);
            QTest::mouseRelease(presets, Qt::LeftButton);
            return clicked;
        };
        QStringList offered;
        // Has to be registered before the menu opens. An expected message that never arrives fails
        // the test, so this also proves that the warning is given. The preset it names is still
        // offered.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ui_effect_list.*Preset 1 of effect.*TestAllControls.*is not valid"));
        QVERIFY(choosePreset("Strong", &offered));
        QCOMPARE(offered, (QStringList{"Strong", "Outside"}));
        // A single entry although slider, toggle, choice, file and the visibility of "number" all
        // changed.
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->text(0), QStringLiteral("Apply effect preset: All Controls"));
        QCOMPARE(editorFor<DoubleSliderSpinBox>(m_row, "slider")->spinBox()->value(), 80.0);
        QVERIFY(editorFor<CheckBox>(m_row, "toggle")->isChecked());
        QCOMPARE(editorFor<DropdownBox>(m_row, "choice")->selectedItemButton()->text(), QStringLiteral("Two"));
        QVERIFY(editorFor<DoubleSpinBox>(m_row, "number")->isVisible());
        QCOMPARE(m_effect->value("file").toString(), QStringLiteral("80.png"));
        QVERIFY(m_row->findChild<QPushButton *>(QStringLiteral("btn_reset"))->isEnabled());

        // The next press on the button offers the presets again.
        offered.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ui_effect_list.*Preset 1"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown dropdown option 7"));
        QVERIFY(choosePreset("Outside", &offered));
        QCOMPARE(offered.size(), 2);
        // Option 7 does not exist, so the button's text is empty instead of keeping "Two".
        QCOMPARE(editorFor<DropdownBox>(m_row, "choice")->selectedItemButton()->text(), QString());
        // One undo for each preset, which leads back to the defaults checked next.
        stack->undo();
        stack->undo();
        QCOMPARE(editorFor<DoubleSliderSpinBox>(m_row, "slider")->spinBox()->value(), 10.0);
        QCOMPARE(editorFor<DropdownBox>(m_row, "choice")->selectedItemButton()->text(), QStringLiteral("One"));
        QVERIFY(!editorFor<DoubleSpinBox>(m_row, "number")->isVisible());
        QCOMPARE(m_effect->value("file").toString(), QStringLiteral("10.png"));
    }

    // Double-clicking a label resets its property; the eye switches the effect off through undo.
    void labelResetAndActiveToggle()
    {
        showRow(allControlsId);
        QUndoStack *stack = m_project->undoStack();
        PanelTest::dragSlider(editorFor<DoubleSliderSpinBox>(m_row, "slider"), 40);
        QVERIFY(m_effect->value("slider").toDouble() > 10.0);
        QLabel *label = labelFor(m_row, "slider");
        QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
        QCOMPARE(m_effect->value("slider").toDouble(), 10.0);
        // The drag is the first entry and the reset the second, so a reset can itself be undone.
        QCOMPARE(stack->count(), 2);
        auto *name = m_row->findChild<QWidget *>(QStringLiteral("effectName"));
        // The effect's name is not the label of a property; double-clicking it must push nothing.
        QTest::mouseDClick(name, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(stack->count(), 2);

        auto *eye = m_row->findChild<QCheckBox *>(QStringLiteral("activeToggle"));
        QTest::mouseClick(eye, Qt::LeftButton, Qt::NoModifier, QPoint(5, eye->height() / 2));
        QVERIFY(!m_effect->isActive());
        QVERIFY(!m_row->findChild<QWidget *>(QStringLiteral("effectProperties"))->isEnabled());
        QCOMPARE(stack->count(), 3);
        // Undo has to bring back the effect's state, the eye's check mark and the enabled state of
        // the property area together.
        stack->undo();
        QVERIFY(m_effect->isActive());
        QVERIFY(eye->isChecked());
        QVERIFY(m_row->findChild<QWidget *>(QStringLiteral("effectProperties"))->isEnabled());
        QCOMPARE(stack->count(), 3);
    }

    void modifierKeyFlagsFollowTheKeysHeld_data()
    {
        // onTheRow chooses whether the row itself or its eye check box has the focus at first,
        // "then" names what happens while Alt is down, and "held" says whether the flag should
        // survive it.
        QTest::addColumn<bool>("onTheRow");
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("held");
        QTest::newRow("let go on the row") << true << "let go" << false;
        QTest::newRow("let go on a control of the row") << false << "let go" << false;
        QTest::newRow("a control of the row takes the keys") << true << "control of the row" << true;
        QTest::newRow("a field beside the row takes the keys") << false << "field beside" << false;
        QTest::newRow("another window takes the keys") << false << "other window" << false;
        // The key's release went elsewhere; the next key the row sees says the modifier is up.
        QTest::newRow("a key pressed without it") << false << "key without" << false;
    }

    // The plug-in's modifier key (Alt for this plug-in) sets its render flag while it is held with the keys
    // in the row, pressed on the row or on one of its controls; Shift sets nothing. Once it is let go, the
    // keys have left the row or a key says it is up, the flag is clear; the keys moving within the row keep it.
    void modifierKeyFlagsFollowTheKeysHeld()
    {
        QFETCH(bool, onTheRow);
        QFETCH(QString, then);
        QFETCH(bool, held);
        showRow(allControlsId);
        // A focus target in the same window but outside the row.
        auto *field = new QLineEdit(m_window.get());
        field->setGeometry(0, 0, 60, 24);
        field->show();
        // The cast gives both branches of the conditional a common pointer type.
        QWidget *keys = onTheRow ? static_cast<QWidget *>(m_row) : m_row->findChild<QCheckBox *>(QStringLiteral("activeToggle"));
        QVERIFY(keys);
        keys->setFocus();
        QVERIFY(keys->hasFocus());

        // Keys go to the window handle, not to a widget, so that Qt routes them to whichever
        // widget has the focus, as it does with real input.
        QTest::keyPress(m_window->windowHandle(), Qt::Key_Shift);
        QCOMPARE(m_effect->renderFlags(), 0);
        QTest::keyRelease(m_window->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyPress(m_window->windowHandle(), Qt::Key_Alt);
        QCOMPARE(m_effect->renderFlags(), int(Qt::AltModifier));

        // Declared outside the branches so that the second window is still open when the flag is
        // checked at the end.
        QWidget other;
        if (then == QLatin1String("let go")) {
            QTest::keyRelease(m_window->windowHandle(), Qt::Key_Alt, Qt::AltModifier);
        } else if (then == QLatin1String("control of the row")) {
            m_row->findChild<QCheckBox *>(QStringLiteral("activeToggle"))->setFocus();
        } else if (then == QLatin1String("field beside")) {
            field->setFocus();
        } else if (then == QLatin1String("other window")) {
            other.resize(200, 100);
            TestSupport::showActive(&other);
        } else {
            QTest::keyClick(m_window->windowHandle(), Qt::Key_A);
        }
        QCOMPARE(m_effect->renderFlags(), held ? int(Qt::AltModifier) : 0);
    }

    void publishedTexturesReachEditors_data()
    {
        QTest::addColumn<QString>("effectId");
        QTest::addColumn<QString>("property");
        QTest::newRow("curves editor") << QStringLiteral("com.tallux.brelvo.effects.Curves") << QStringLiteral("curves");
        QTest::newRow("texture view") << QStringLiteral("com.tallux.brelvo.effects.ChromaKey")
                                      << QStringLiteral("color-range-selection-view");
    }

    // Textures a plug-in publishes on another thread reach the editor of their property built afterwards
    // (a row built again when its layer is selected again), and later ones follow; a texture for another
    // effect instance does not.
    void publishedTexturesReachEditors()
    {
        QFETCH(QString, effectId);
        QFETCH(QString, property);
        EffectPluginInstance *plugin = EffectFactory::instance().loadPlugin(effectId);
        QVERIFY(plugin);
        // The object that emits textureChanged. The signal carries an effect id, which is how
        // receivers tell one effect from another.
        QObject *textures = plugin->uiTextures();
        m_project = std::make_unique<Project::Project>(QSize(64, 48));
        m_layer = new Project::SolidLayer;
        m_project->addLayer(m_layer, 0);
        m_effect = EffectFactory::instance().create(effectId);
        m_layer->addEffect(m_effect, 0);

        // The direct connection type runs the call on the new thread itself, so the signal is
        // emitted from there. After the join the thread's copies of the texture pointer are gone
        // and do not disturb the use counts.
        auto publish = [textures, property](const QUuid &id, std::shared_ptr<QOpenGLTexture> texture) {
            std::thread renderThread([textures, id, property, texture] {
                QMetaObject::invokeMethod(textures, "textureChanged", Qt::DirectConnection, Q_ARG(QUuid, id),
                                          Q_ARG(QString, property), Q_ARG(std::shared_ptr<QOpenGLTexture>, texture));
            });
            renderThread.join();
        };
        // Constructing a QOpenGLTexture does not create the OpenGL texture behind it. Only the
        // identity and the use count of these objects matter here.
        auto early = std::make_shared<QOpenGLTexture>(QOpenGLTexture::Target2D);
        auto foreign = std::make_shared<QOpenGLTexture>(QOpenGLTexture::Target2D);
        publish(m_effect->id(), early);
        publish(QUuid::createUuid(), foreign);
        BRELVO_TRY_VERIFY(PluginTextureCache::instance()->hasTexture(m_effect->id(), property));
        // Baselines taken before the row exists, so that any later difference comes from building
        // it.
        const long held = early.use_count();
        const long foreignHeld = foreign.use_count();

        m_window = std::make_unique<QWidget>();
        m_row = new EffectItem(m_project.get(), m_effect, m_window.get());
        // The new editor takes one reference to the texture published earlier and none to the one
        // for a foreign id.
        QCOMPARE(early.use_count(), held + 1);
        QCOMPARE(foreign.use_count(), foreignHeld);

        auto later = std::make_shared<QOpenGLTexture>(QOpenGLTexture::Target2D);
        publish(m_effect->id(), later);
        // The three owners are this local variable, the cache and the editor. Both of the latter
        // let go of the earlier texture, so its count falls from held + 1 to held - 1.
        BRELVO_TRY_COMPARE(later.use_count(), 3L);
        QCOMPARE(early.use_count(), held - 1);
        TestSupport::showActive(m_window.get());
    }

    // A point added to the curve in the row changes the rendered layer by exactly that curve.
    void curvePointRendersTheCurve()
    {
        showRow(QStringLiteral("com.tallux.brelvo.effects.Curves"));
        auto *editor = editorFor<CurvesEditor>(m_row, "curves");
        QVERIFY(editor);
        QWidget *viewport = editor->graphicsView()->viewport();
        auto at = [editor](int tone, int shift) {
            return editor->graphicsView()->mapFromScene(QPointF(editor->toneToX(tone), editor->shiftToY(shift)));
        };
        // A click adds a point, a drag moves it: one undo entry each.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(128, 150));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(128, 150));
        QCOMPARE(m_project->undoStack()->count(), 1);
        const QPoint from = at(128, 150);
        const QPoint to = at(128, 195);
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step) {
            const QPoint point = from + (to - from) * step / 4;
            // Built by hand because a drag needs the left button marked as held during the move,
            // and QTest::mouseMove has no parameter for that.
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(m_project->undoStack()->count(), 2);

        QVector<QPointF> points;
        // The stored points are 8-bit sRGB levels, while the expected curve is computed in linear
        // light, so both coordinates are decoded. A point at tone 128 and shift 195 becomes about
        // (0.216, 0.546).
        for (const QVariant &entry : m_effect->value("curves").toMap().value("points").toMap().value("all").toList()) {
            const QVariantMap point = entry.toMap();
            points << QPointF(srgbDecode(point.value("tone").toInt() / 255.0), srgbDecode(point.value("shift").toInt() / 255.0));
        }
        // Two end points and the added one: the drag moved the point and did not add another. The
        // next check makes sure that it lies above the diagonal, so the curve really changes the
        // picture.
        QCOMPARE(points.size(), 3);
        QVERIFY(points.at(1).y() > points.at(1).x());

        const QImage image = PanelTest::renderProject(m_project.get());
        QVERIFY(!image.isNull());
        const QColor source(200, 100, 50);
        // The centre of the 64 x 48 image.
        const QColor pixel = image.pixelColor(32, 24);
        const int channels[3] = {source.red(), source.green(), source.blue()};
        const int actual[3] = {pixel.red(), pixel.green(), pixel.blue()};
        for (int c = 0; c < 3; ++c) {
            // Decode, apply the spline, encode, round. With the points (0,0), (0.216,0.546) and
            // (1,1), red 200 decodes to 0.578, maps to about 0.984 and comes out as 253.
            const int expected = int(std::lround(srgbEncode(naturalSpline(points, srgbDecode(channels[c] / 255.0))) * 255.0));
            // One level of difference is allowed for rounding in the 8-bit result.
            QVERIFY2(qAbs(actual[c] - expected) <= 1,
                     qPrintable(QStringLiteral("channel %1: %2, expected %3").arg(c).arg(actual[c]).arg(expected)));
        }
    }
};

// The .moc include that follows brings in the meta-object code for a Q_OBJECT class defined in a
// .cpp file; the program would not link without it.
BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestEffectItem)
#include "tst_effectitem.moc"
