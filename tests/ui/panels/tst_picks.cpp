// Picks made with the mouse and keys as a user makes them, on every control that owns one: the wells of
// the panels, a gradient stop's picker, the levels, curves and colour range eye-droppers, an effect's
// eye-dropper button and the colour pickers of the gradient editors on the canvas. While a pick is open
// the document shows its live value and the history holds nothing of it; an accepted pick is one undo
// entry of its own, a cancelled one leaves document and history as they were, and a pick without live
// preview leaves the document alone until it is accepted.
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/effects/Effect.h"
#include "project/masks/ColorMask.h"
#include "render/plugin-host/EffectFactory.h"
#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "tests/ui/panels/WindowHistoryKeys.h"
#include "ui/canvas/Viewer.h"
#include "ui/canvas/hud/EffectEditorLinearGradient.h"
#include "ui/canvas/hud/EffectEditorLinearGradientStop.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/canvas/hud/View.h"
#include "ui/panels/EffectColorValue.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/MaskItem.h"
#include "ui/panels/TextControls.h"
#include "ui/panels/TransformControls.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/ColorExplorerButton.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/CurvesEditor.h"
#include "ui/widgets/GradientSlider.h"
#include "ui/widgets/GradientSliderHandle.h"
#include "ui/widgets/LevelsEditor.h"
#include "ui/widgets/LinearGradientEditor.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"

#include <QCheckBox>
#include <QCursor>
#include <QFile>
#include <QGraphicsScene>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QWindow>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

const QString allControlsId = QStringLiteral("com.tallux.brelvo.effects.TestAllControls");

// The colour at a stop of a gradient value.
QRgb stopColour(const QVariant &stop)
{
    const QVariantMap map = stop.toMap();
    return qRgb(map.value(QStringLiteral("r")).toInt(), map.value(QStringLiteral("g")).toInt(),
                map.value(QStringLiteral("b")).toInt());
}

// The tone a levels eye-dropper reads from a colour.
double levelsTone(const QColor &colour)
{
    return 0.21 * colour.redF() + 0.72 * colour.greenF() + 0.07 * colour.blueF();
}

// The tones of a curves value's composite curve, in order.
QList<int> curveTones(const QVariant &value)
{
    QList<int> tones;
    for (const QVariant &point : value.toMap().value(QStringLiteral("points")).toMap().value(QStringLiteral("all")).toList())
        tones.append(point.toMap().value(QStringLiteral("tone")).toInt());
    return tones;
}

} // namespace

class TestPicks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PanelTest::prepareRendering();
        m_pointer = QCursor::pos();
    }
    void cleanup();
    void eachPickIsOneEntryAndCancelGoesBackToTheLastAccepted_data();
    void eachPickIsOneEntryAndCancelGoesBackToTheLastAccepted();
    void eachKindOfPickIsOneEdit_data();
    void eachKindOfPickIsOneEdit();
    void pickOpenAsItsPanelGoesIsOneEntry_data();
    void pickOpenAsItsPanelGoesIsOneEntry();
    void pickWithoutPreviewChangesTheDocumentAsItEnds_data();
    void pickWithoutPreviewChangesTheDocumentAsItEnds();

private:
    // Shows the panel (or effect and mask rows, or the canvas) with the control of the pick named, bound
    // to a new white layer of its own.
    void showControl(const QString &kind);
    // Shows the canvas with the gradient effect of the fixture named selected on the layer, and so its
    // editor over the layer.
    void showCanvasEditor(Project::Layer *layer, const QString &fixture);
    // Opens the picker of the pick named as a user does: a click on the well, a double click on the
    // gradient's last stop, or a click on the gradient's bar that adds a stop, a double click on a stop of
    // the gradient on the canvas; null when it does not come up and take the keys.
    ColorPicker *openPicker(const QString &kind);
    ColorPicker *openCanvasPicker();
    // Shows the window and opens its picker; null, the test failed, when either could not be done.
    ColorPicker *openPickerOn(const QString &kind);
    // Switches the picker's Preview off with a click.
    static void switchPreviewOff(ColorPicker *picker);
    // A whole pick of colour with the control shown: typed into the picker's Hex, after another colour
    // on the way, or taken from a swatch on the screen with the eye-dropper; accepted with OK or the
    // eye-dropper's click, or cancelled with Cancel or Escape. While it is open, the document shows each
    // colour the picker shows without an undo entry.
    void pick(const QColor &colour, bool accept);
    bool isEyeDropperPick() const;
    QPushButton *eyeDropperButton() const;
    // Shows a window of one colour under the pointer, for an eye-dropper to read.
    void showSwatch(const QColor &colour);
    // Whether the document holds the colour picked, read as the control stores it.
    bool shows(const QColor &colour) const;
    GradientSlider *gradientSlider() const;

    QPoint m_pointer;
    QString m_kind;
    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QWidget> m_swatch;
    ColorPickerWell *m_well = nullptr;
    EffectItem *m_effectRow = nullptr;
    MaskItem *m_maskRow = nullptr;
    QPointer<Project::Effects::Effect> m_effect;
    QPointer<Project::Masks::ColorMask> m_mask;
    std::function<QColor()> m_colour;
    // The picked value as the document stores it.
    std::function<QVariant()> m_stored;
};

void TestPicks::cleanup()
{
    m_window.reset();
    m_swatch.reset();
    QCursor::setPos(m_pointer);
    m_well = nullptr;
    m_effectRow = nullptr;
    m_maskRow = nullptr;
    m_colour = nullptr;
    m_stored = nullptr;
    m_project.reset();
}

void TestPicks::showControl(const QString &kind)
{
    m_kind = kind;
    m_project = std::make_unique<Project::Project>(QSize(400, 300));
    if (kind == QLatin1String("solid")) {
        auto *solid = new Project::SolidLayer(m_project.get());
        m_project->addLayer(solid, 0);
        auto *panel = new TransformControls;
        panel->setProject(m_project.get());
        panel->updateSelectedLayer(solid);
        m_well = panel->findChild<ColorPickerWell *>(QStringLiteral("color"));
        m_colour = [solid] { return solid->color(); };
        m_stored = [solid] { return solid->property("color"); };
        m_window.reset(panel);
    } else if (kind == QLatin1String("text")) {
        auto *text = new Project::TextLayer(QStringLiteral("Hello"), QFont(QStringLiteral("DejaVu Sans"), 32), m_project.get());
        m_project->addLayer(text, 0);
        auto *panel = new TextControls;
        panel->setProject(m_project.get());
        panel->updateSelectedLayer(text);
        m_well = panel->findChild<ColorPickerWell *>(QStringLiteral("fontColor"));
        m_colour = [text] { return text->color(); };
        m_stored = [text] { return text->property("color"); };
        m_window.reset(panel);
    } else if (kind.startsWith(QLatin1String("canvas"))) {
        auto *solid = new Project::SolidLayer(m_project.get());
        m_project->addLayer(solid, 0);
        const bool radial = kind.contains(QLatin1String("radial"));
        showCanvasEditor(solid, radial ? QStringLiteral("effect-canvas-radial.json") : QStringLiteral("effect-canvas-linear.json"));
        if (QTest::currentTestFailed())
            return;
        const QString property = radial ? QStringLiteral("spot") : QStringLiteral("ramp");
        m_stored = [this, property] { return m_effect->value(property); };
        m_project->undoStack()->clear();
        return;
    } else {
        auto *solid = new Project::SolidLayer(m_project.get());
        m_project->addLayer(solid, 0);
        const bool outerGlow = kind == QLatin1String("outer glow");
        m_effect = EffectFactory::instance().create(outerGlow ? QStringLiteral("com.tallux.brelvo.effects.OuterGlow") : allControlsId);
        QVERIFY(m_effect);
        solid->addEffect(m_effect, 0);
        m_mask = static_cast<Project::Masks::ColorMask *>(
            Project::Masks::Mask::create(int(Project::Masks::Mask::Type::Color), solid));
        solid->addMask(m_mask, 0);
        m_window = std::make_unique<QWidget>();
        m_window->resize(960, 1900);
        m_effectRow = new EffectItem(m_project.get(), m_effect, m_window.get());
        m_effectRow->setGeometry(0, 0, 520, 1900);
        m_maskRow = new MaskItem(m_project.get(), solid, m_mask, m_window.get());
        m_maskRow->setGeometry(530, 0, 420, 700);
        const QString property = outerGlow ? QStringLiteral("color") : QStringLiteral("well");
        for (auto *candidate : m_effectRow->findChildren<ColorPickerWell *>())
            if (candidate->property("effect-property").toString() == property)
                m_well = candidate;
        const QPointer<Project::Effects::Effect> effect = m_effect;
        m_colour = [effect, property] { return variantMapToColor(effect->value(property).toMap()); };
        m_stored = [this, property] {
            if (m_kind.contains(QLatin1String("gradient")))
                return m_effect->value(QStringLiteral("linear"));
            if (m_kind.startsWith(QLatin1String("levels")))
                return m_effect->value(QStringLiteral("levels"));
            if (m_kind.startsWith(QLatin1String("curves")))
                return m_effect->value(QStringLiteral("curve"));
            if (m_kind == QLatin1String("colour explorer"))
                return m_effect->value(QStringLiteral("explorer"));
            if (m_kind == QLatin1String("colour range"))
                return m_effect->value(QStringLiteral("range"));
            if (m_kind == QLatin1String("colour mask range"))
                return m_mask->property("hue");
            return m_effect->value(property);
        };
    }
    QVERIFY(m_well);
    m_project->undoStack()->clear();
    if (m_window->width() < 520)
        m_window->resize(520, 600);
    TestSupport::showActive(m_window.get());
}

void TestPicks::showCanvasEditor(Project::Layer *layer, const QString &fixture)
{
    QFile file(TestSupport::dataFile(QStringLiteral("ui/canvas/") + fixture));
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_effect = new Project::Effects::Effect(QJsonDocument::fromJson(file.readAll()).object(), QStringLiteral("libtest.so"));
    if (m_effect->hudProperty().name == QLatin1String("ramp")) {
        // A stop between the ends, which the editor makes again from each value it reads.
        QVariantMap ramp = m_effect->value(QStringLiteral("ramp")).toMap();
        QVariantList stops = ramp.value(QStringLiteral("stops")).toList();
        stops.insert(1, QVariantMap{{QStringLiteral("position"), 0.5}, {QStringLiteral("r"), 128}, {QStringLiteral("g"), 128},
                                    {QStringLiteral("b"), 128}, {QStringLiteral("a"), 255}});
        ramp.insert(QStringLiteral("stops"), stops);
        m_effect->setValue(QStringLiteral("ramp"), ramp);
    }
    layer->addEffect(m_effect, 0);
    m_effect->setSelected(true);
    m_project->selectLayer(layer, true);
    auto *viewer = new Viewer;
    viewer->resize(600, 400);
    viewer->setProject(m_project.get());
    m_window.reset(viewer);
    TestSupport::showActive(viewer);
    viewer->overlay()->setFocus(Qt::OtherFocusReason);
    viewer->overlay()->reloadProject();
    viewer->overlay()->updateItems();
    QVERIFY(viewer->overlay()->scene()->effectEditor());
}

ColorPicker *TestPicks::openCanvasPicker()
{
    Hud::View *overlay = static_cast<Viewer *>(m_window.get())->overlay();
    Hud::EffectEditor *editor = overlay->scene()->effectEditor();
    // The stop between the ends of the linear gradient, the centre of the radial one.
    QGraphicsObject *stop = editor;
    if (auto *linear = dynamic_cast<Hud::EffectEditorLinearGradient *>(editor))
        stop = linear->intermediateStops().value(0);
    if (!stop || !TestSupport::waitUntilActive(m_window.get()))
        return nullptr;
    QWidget *viewport = overlay->viewport();
    const QPoint place = overlay->mapFromScene(stop->scenePos());
    // The scene finds the items under the pointer where the pointer is.
    QCursor::setPos(viewport->mapToGlobal(place));
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, place);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, place);
    ColorPicker *picker = editor->picker();
    return picker && TestLimits::waitForWindowExposed(picker) && TestSupport::waitUntilActive(picker) ? picker : nullptr;
}

GradientSlider *TestPicks::gradientSlider() const
{
    for (auto *editor : m_effectRow->findChildren<LinearGradientEditor *>())
        if (editor->property("effect-property").toString() == QLatin1String("linear"))
            return editor->findChild<GradientSlider *>(QStringLiteral("gradientSlider"));
    return nullptr;
}

ColorPicker *TestPicks::openPicker(const QString &kind)
{
    if (kind.startsWith(QLatin1String("canvas")))
        return openCanvasPicker();
    if (!kind.contains(QLatin1String("gradient")))
        return PanelTest::openColorPicker(m_well);
    GradientSlider *slider = gradientSlider();
    if (!slider || !TestSupport::waitUntilActive(m_window.get()))
        return nullptr;
    QList<GradientSliderHandle *> stops;
    for (QGraphicsItem *item : slider->scene()->items())
        if (auto *stop = dynamic_cast<GradientSliderHandle *>(item))
            stops.append(stop);
    if (kind == QLatin1String("added gradient stop")) {
        // Each stop added lies right of the ones added before, on the bar between them and the end.
        const double place = 0.3 + 0.2 * (stops.size() - 2);
        QTest::mouseClick(slider->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(slider->width() * place), slider->height() / 2));
    } else {
        const auto last = std::max_element(stops.begin(), stops.end(), [](GradientSliderHandle *a, GradientSliderHandle *b) {
            return a->pos().x() < b->pos().x();
        });
        if (last == stops.end())
            return nullptr;
        // A double click as the mouse gives it: the second press comes as the double click.
        const QPoint centre = slider->mapFromScene((*last)->pos() + QPointF(0, (*last)->boundingRect().height() / 2));
        QTest::mouseClick(slider->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(slider->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseRelease(slider->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    ColorPicker *picker = slider->colorPicker();
    return picker && TestLimits::waitForWindowExposed(picker) && TestSupport::waitUntilActive(picker) ? picker : nullptr;
}

ColorPicker *TestPicks::openPickerOn(const QString &kind)
{
    showControl(kind);
    return QTest::currentTestFailed() ? nullptr : openPicker(kind);
}

void TestPicks::switchPreviewOff(ColorPicker *picker)
{
    auto *preview = picker->findChild<QCheckBox *>(QStringLiteral("input_livePreview"));
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, QPoint(5, preview->height() / 2));
    QVERIFY(!preview->isChecked());
}

bool TestPicks::isEyeDropperPick() const
{
    return m_kind.startsWith(QLatin1String("levels")) || m_kind.startsWith(QLatin1String("curves"))
        || m_kind.startsWith(QLatin1String("colour"));
}

QPushButton *TestPicks::eyeDropperButton() const
{
    if (m_kind.startsWith(QLatin1String("levels"))) {
        const auto *editor = m_effectRow->findChild<LevelsEditor *>();
        const bool black = m_kind == QLatin1String("levels black point");
        return editor->findChild<QPushButton *>(black ? QStringLiteral("btn_input_black") : QStringLiteral("btn_input_white"));
    }
    if (m_kind.startsWith(QLatin1String("curves"))) {
        const QString button = m_kind == QLatin1String("curves black point") ? QStringLiteral("btn_black")
                             : m_kind == QLatin1String("curves white point") ? QStringLiteral("btn_white")
                                                                             : QStringLiteral("btn_tone");
        return m_effectRow->findChild<CurvesEditor *>()->findChild<QPushButton *>(button);
    }
    if (m_kind == QLatin1String("colour explorer"))
        return m_effectRow->findChild<ColorExplorerButton *>()->findChild<QPushButton *>(QStringLiteral("btn"));
    const QWidget *row = m_kind == QLatin1String("colour mask range") ? static_cast<QWidget *>(m_maskRow) : m_effectRow;
    return row->findChild<ColorSelector *>()->findChild<QPushButton *>(QStringLiteral("pickColor"));
}

void TestPicks::showSwatch(const QColor &colour)
{
    m_swatch = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    m_swatch->setAutoFillBackground(true);
    QPalette palette = m_swatch->palette();
    palette.setColor(QPalette::Window, colour);
    m_swatch->setPalette(palette);
    m_swatch->setGeometry(1200, 400, 300, 300);
    m_swatch->show();
    QVERIFY(TestLimits::waitForWindowExposed(m_swatch.get()));
    QCursor::setPos(1350, 550);
    QVERIFY(TestLimits::waitFor([&colour] {
        return QCursor::pos() == QPoint(1350, 550) && TestSupport::screenShows(QPoint(1350, 550), colour);
    }));
}

bool TestPicks::shows(const QColor &colour) const
{
    const QVariant stored = m_stored();
    if (m_kind.contains(QLatin1String("gradient"))) {
        const QVariantList stops = stored.toMap().value(QStringLiteral("stops")).toList();
        return std::any_of(stops.begin(), stops.end(), [&colour](const QVariant &stop) { return stopColour(stop) == colour.rgb(); });
    }
    if (m_kind.startsWith(QLatin1String("levels"))) {
        const char *key = m_kind == QLatin1String("levels black point") ? "inputBlack" : "inputWhite";
        const double tone = stored.toMap().value(QLatin1String(key)).toMap().value(QStringLiteral("all")).toDouble();
        return std::abs(tone - levelsTone(colour)) < 0.005;
    }
    if (m_kind.startsWith(QLatin1String("curves"))) {
        const QList<int> tones = curveTones(stored);
        const int tone = CurvesEditor::toneOfColor(colour);
        if (m_kind == QLatin1String("curves black point"))
            return tones.value(0, -1) == tone;
        if (m_kind == QLatin1String("curves white point"))
            return !tones.isEmpty() && tones.last() == tone;
        return tones.contains(tone);
    }
    if (m_kind == QLatin1String("colour explorer"))
        return variantMapToColor(stored.toMap()).rgb() == colour.rgb();
    if (m_kind == QLatin1String("colour range"))
        return std::abs(stored.toMap().value(QStringLiteral("hue")).toDouble() - colour.hueF() * 359.0) < 0.5;
    if (m_kind == QLatin1String("colour mask range"))
        return std::abs(stored.toDouble() - colour.hueF()) < 0.002;
    return m_colour().rgb() == colour.rgb();
}

void TestPicks::pick(const QColor &colour, bool accept)
{
    QUndoStack *stack = m_project->undoStack();
    const int entries = stack->count();
    const QJsonObject before = PanelTest::documentJson(*m_project);
    if (!isEyeDropperPick()) {
        ColorPicker *picker = openPicker(m_kind);
        QVERIFY(picker);
        // A colour on the way there first: each one the pick passes through is shown.
        const QColor passing(0x12, 0x34, 0x56);
        for (const QColor &shown : {passing, colour}) {
            QVERIFY(PanelTest::typeHexColor(picker, shown.name().mid(1), Qt::Key_Return));
            QVERIFY2(shows(shown), qPrintable(m_kind + QStringLiteral(" ") + shown.name()));
            QCOMPARE(stack->count(), entries);
        }
        const char *button = accept ? "btn_accept" : "btn_cancel";
        QTest::mouseClick(picker->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
        BRELVO_TRY_VERIFY(!picker->isVisible());
        return;
    }
    showSwatch(colour);
    if (QTest::currentTestFailed())
        return;
    QTest::mouseClick(eyeDropperButton(), Qt::LeftButton);
    QPointer<ColorExplorer> dropper;
    BRELVO_TRY_VERIFY(dropper = [] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<ColorExplorer *>(window); candidate && candidate->isVisible())
                return candidate;
        return static_cast<ColorExplorer *>(nullptr);
    }());
    // The eye-dropper reads the screen; nothing is taken before its click.
    QCOMPARE(PanelTest::documentJson(*m_project), before);
    QCOMPARE(stack->count(), entries);
    if (accept)
        QTest::mouseRelease(dropper, Qt::LeftButton, Qt::NoModifier, dropper->mapFromGlobal(QCursor::pos()));
    else
        QTest::keyClick(dropper, Qt::Key_Escape);
    BRELVO_TRY_VERIFY(!dropper || !dropper->isVisible());
}

void TestPicks::eachPickIsOneEntryAndCancelGoesBackToTheLastAccepted_data()
{
    QTest::addColumn<QString>("well");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("accepted");
    const QList<std::pair<QString, bool>> endings{
        {QStringLiteral("OK"), true},
        {QStringLiteral("Return in R"), true},
        {QStringLiteral("Tab to R, Return"), true},
        {QStringLiteral("a click elsewhere"), true},
        {QStringLiteral("the well clicked again"), true},
        {QStringLiteral("the panel hidden"), true},
        {QStringLiteral("Cancel"), false},
        {QStringLiteral("Escape"), false},
        {QStringLiteral("the close button"), false}};
    for (const QString &well : {QStringLiteral("solid"), QStringLiteral("text"), QStringLiteral("outer glow")}) {
        for (const auto &[ending, accepted] : endings)
            QTest::newRow(qPrintable(well + QStringLiteral(", ") + ending)) << well << ending << accepted;
    }
}

// A pick of #aa5500 typed into Hex and ended as the row says, then a pick of #0055aa typed into Hex and
// left with Cancel: while a pick is open the document shows its colour and the history is as before it;
// the first pick is one undo entry (none when it was not accepted), the Cancel puts back the colour the
// first pick ended on and adds nothing, and one Undo of the window gives back the white from before both
// as the document stored it.
void TestPicks::eachPickIsOneEntryAndCancelGoesBackToTheLastAccepted()
{
    QFETCH(QString, well);
    QFETCH(QString, ending);
    QFETCH(bool, accepted);
    showControl(well);
    if (QTest::currentTestFailed())
        return;
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_window.get());
    QUndoStack *stack = m_project->undoStack();
    const QColor white(Qt::white);
    const QColor first(0xaa, 0x55, 0x00);
    const QVariant storedBefore = m_stored();

    ColorPicker *picker = openPicker(well);
    QVERIFY(picker);
    const bool tabbed = ending == QLatin1String("Tab to R, Return");
    // The canvas renders again whenever the document asks for it.
    QSignalSpy renders(m_project.get(), &Project::Project::renderChanged);
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("aa5500"), tabbed ? Qt::Key_Tab : Qt::Key_Return));
    QVERIFY(shows(first));
    QVERIFY(!renders.isEmpty());
    QCOMPARE(stack->count(), 0);
    if (ending == QLatin1String("OK")) {
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
    } else if (ending == QLatin1String("Return in R") || tabbed) {
        QLineEdit *red = picker->findChild<SpinBox *>(QStringLiteral("input_r"))->spinBox()->lineEdit();
        if (!tabbed)
            QTest::mouseClick(red, Qt::LeftButton);
        BRELVO_TRY_VERIFY(red->hasFocus());
        // Return closes the picker, and the keyboard comes back to the well's window while the key is
        // still down: the key is let go there.
        QTest::keyPress(picker->windowHandle(), Qt::Key_Return);
        QTest::keyRelease(m_window->windowHandle(), Qt::Key_Return);
    } else if (ending == QLatin1String("a click elsewhere")) {
        QVERIFY(TestSupport::waitUntilActive(m_window.get()));
    } else if (ending == QLatin1String("the well clicked again")) {
        QTest::mouseClick(m_well, Qt::LeftButton);
    } else if (ending == QLatin1String("the panel hidden")) {
        m_window->hide();
    } else if (ending == QLatin1String("Cancel")) {
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
    } else if (ending == QLatin1String("Escape")) {
        QTest::keyClick(picker->windowHandle(), Qt::Key_Escape);
    } else {
        picker->close();
    }
    BRELVO_TRY_VERIFY(!picker->isVisible());
    QVERIFY(shows(accepted ? first : white));
    QCOMPARE(stack->count(), accepted ? 1 : 0);
    if (!m_window->isVisible())
        TestSupport::showActive(m_window.get());

    picker = openPicker(well);
    QVERIFY(picker);
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("0055aa"), Qt::Key_Return));
    QVERIFY(shows(QColor(0x00, 0x55, 0xaa)));
    QCOMPARE(stack->count(), accepted ? 1 : 0);
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
    BRELVO_TRY_VERIFY(!picker->isVisible());
    QVERIFY(shows(accepted ? first : white));
    QCOMPARE(stack->count(), accepted ? 1 : 0);

    if (!accepted)
        return;
    QVERIFY(TestSupport::waitUntilActive(m_window.get()));
    QTest::keySequence(m_window->windowHandle(), history.undo()->shortcut());
    QVERIFY(shows(white));
    QCOMPARE(m_stored(), storedBefore);
}

void TestPicks::eachKindOfPickIsOneEdit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QColor>("first");
    QTest::addColumn<QColor>("second");
    const QColor hexFirst(0xaa, 0x55, 0x00);
    const QColor hexSecond(0x00, 0x55, 0xaa);
    const QColor teal(17, 170, 153);
    const QColor brick(200, 60, 40);
    const QColor slate(90, 110, 130);
    const struct {
        const char *kind;
        QColor first;
        QColor second;
    } kinds[] = {{"solid", hexFirst, hexSecond},
                 {"gradient stop", hexFirst, hexSecond},
                 {"added gradient stop", hexFirst, hexSecond},
                 {"levels black point", QColor(51, 51, 51), QColor(25, 25, 25)},
                 {"levels white point", QColor(204, 204, 204), QColor(230, 230, 230)},
                 {"curves black point", QColor(51, 51, 51), QColor(25, 25, 25)},
                 {"curves white point", QColor(204, 204, 204), QColor(230, 230, 230)},
                 {"curves tone", QColor(100, 100, 100), QColor(170, 170, 170)},
                 {"colour range", teal, brick},
                 {"colour mask range", teal, brick},
                 {"colour explorer", teal, slate},
                 {"canvas linear gradient stop", hexFirst, hexSecond},
                 {"canvas radial gradient centre", hexFirst, hexSecond}};
    for (const auto &row : kinds) {
        for (const bool accepted : {true, false})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(row.kind), accepted ? "accepted" : "cancelled")))
                << QString::fromLatin1(row.kind) << accepted << row.first << row.second;
    }
}

// A pick of the first colour, accepted or cancelled, then one of the second, accepted, and one more of the
// second: each accepted pick is one undo entry of its own with the colour picked, one that changes nothing
// is none, and the undos give back the document as it was after the first pick and before it; a cancelled
// pick leaves document and history as they were.
void TestPicks::eachKindOfPickIsOneEdit()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    QFETCH(QColor, first);
    QFETCH(QColor, second);
    showControl(kind);
    if (QTest::currentTestFailed())
        return;
    QUndoStack *stack = m_project->undoStack();
    const QJsonObject before = PanelTest::documentJson(*m_project);

    pick(first, accepted);
    if (QTest::currentTestFailed())
        return;
    if (!accepted) {
        QCOMPARE(stack->count(), 0);
        QCOMPARE(PanelTest::documentJson(*m_project), before);
        return;
    }
    QCOMPARE(stack->count(), 1);
    QVERIFY(shows(first));
    const QJsonObject afterFirst = PanelTest::documentJson(*m_project);
    QVERIFY(afterFirst != before);

    pick(second, true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(stack->count(), 2);
    QVERIFY(shows(second));
    // A stop added for a pick is a change of its own, whatever its colour.
    if (kind != QLatin1String("added gradient stop")) {
        const QJsonObject afterSecond = PanelTest::documentJson(*m_project);
        pick(second, true);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(stack->count(), 2);
        QCOMPARE(PanelTest::documentJson(*m_project), afterSecond);
    }
    stack->undo();
    QCOMPARE(PanelTest::documentJson(*m_project), afterFirst);
    stack->undo();
    QCOMPARE(PanelTest::documentJson(*m_project), before);
}

void TestPicks::pickOpenAsItsPanelGoesIsOneEntry_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : {QStringLiteral("solid"), QStringLiteral("text"), QStringLiteral("outer glow"),
                                QStringLiteral("gradient stop"), QStringLiteral("added gradient stop"),
                                QStringLiteral("canvas linear gradient stop"), QStringLiteral("canvas radial gradient centre")})
        QTest::newRow(qPrintable(kind)) << kind;
}

// A pick of #aa5500 still open as the panel (or effect row, or the canvas with its editor) of its control
// is taken down ends as a click elsewhere ends it: the colour stays, as one undo entry, which gives back
// the value from before.
void TestPicks::pickOpenAsItsPanelGoesIsOneEntry()
{
    QFETCH(QString, kind);
    showControl(kind);
    if (QTest::currentTestFailed())
        return;
    QUndoStack *stack = m_project->undoStack();
    const QVariant storedBefore = m_stored();
    ColorPicker *picker = openPicker(kind);
    QVERIFY(picker);
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("aa5500"), Qt::Key_Return));
    m_window.reset();
    QVERIFY(shows(QColor(0xaa, 0x55, 0x00)));
    QCOMPARE(stack->count(), 1);
    stack->undo();
    QCOMPARE(m_stored(), storedBefore);
}

void TestPicks::pickWithoutPreviewChangesTheDocumentAsItEnds_data()
{
    pickOpenAsItsPanelGoesIsOneEntry_data();
}

// With the picker's Preview switched off, #aa5500 typed into Hex leaves the document as it was; OK gives it
// the colour as one undo entry, which gives back the value from before. A stop added to the gradient waits
// for OK as its colour does, with Preview left off on a pick before.
void TestPicks::pickWithoutPreviewChangesTheDocumentAsItEnds()
{
    QFETCH(QString, kind);
    const bool added = kind == QLatin1String("added gradient stop");
    ColorPicker *picker = openPickerOn(added ? QStringLiteral("gradient stop") : kind);
    QVERIFY(picker);
    m_kind = kind;
    switchPreviewOff(picker);
    QUndoStack *stack = m_project->undoStack();
    const QVariant storedBefore = m_stored();
    const QJsonObject before = PanelTest::documentJson(*m_project);
    if (added) {
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
        BRELVO_TRY_VERIFY(!picker->isVisible());
        picker = openPicker(kind);
        QVERIFY(picker);
        QCOMPARE(PanelTest::documentJson(*m_project), before);
    }
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("aa5500"), Qt::Key_Return));
    QCOMPARE(PanelTest::documentJson(*m_project), before);
    QCOMPARE(stack->count(), 0);
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
    BRELVO_TRY_VERIFY(!picker->isVisible());
    QVERIFY(shows(QColor(0xaa, 0x55, 0x00)));
    QCOMPARE(stack->count(), 1);
    stack->undo();
    QCOMPARE(m_stored(), storedBefore);
}

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    // The canvas draws with the program's OpenGL set-up.
    ViewerTestSupport::prepareOpenGL();
    ProgramTestApplication app(argc, argv);
    TestPicks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestSupport::runTests(&test, argc, argv);
}

#include "tst_picks.moc"
