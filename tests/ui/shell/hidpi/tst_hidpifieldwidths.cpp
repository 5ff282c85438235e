/*
 * Puts fields of the fixture's window into a chosen state, grabs them as images and measures what
 * was drawn, or compares widget positions directly. A state is set either on a widget with its
 * signals blocked or by a command pushed on the project's undo stack, and the events are then
 * processed or a condition waited for before anything is measured. Images are in device pixels and
 * widget geometry in logical ones, so lengths are multiplied by ratio() before they meet. The
 * window and project come from the fixture, and tests that change them put guards in place that
 * act when the test returns.
 */
#include "tests/ui/shell/hidpi/HidpiWindowFixture.h"

#include "project/Layer.h"
#include "project/Project.h"
#include "project/commands/MaskAdd.h"
#include "project/commands/OutputPropertyChange.h"
#include "project/effects/Effect.h"
#include "project/export/BatchOutput.h"
#include "project/masks/Mask.h"
#include "render/plugin-host/PluginTextureCache.h"
#include "tests/support/TestLimits.h"
#include "ui/export/OutputItem.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/LayerList.h"
#include "ui/panels/MaskItem.h"
#include "ui/panels/TransformControls.h"
#include "ui/widgets/AlphaSliderSpinBox.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/LevelsEditor.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/SpinBoxFrame.h"

#include <QAbstractSpinBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QUndoStack>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

// The number fields of the panels and pickers at both ratios: wide enough for their widest values, their
// parts flush, their sliders in line.

namespace {


} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is no test of its own: it fills
// the table that its namesake is run with, once per row.
class HidpiFieldWidthsTest : public HidpiWindowFixture
{
    Q_OBJECT

private slots:
    void numberFieldsShowTheirWidestValue_data();
    void numberFieldsShowTheirWidestValue();
    void colorPickerFieldsShowTheirWidestValue_data();
    void colorPickerFieldsShowTheirWidestValue();
    void numberFieldPartsAreFlush();
    void colorSelectionMaskSlidersLineUp();
    void levelsFieldsShowTheirWidestValue();
    void outputSizeFieldsShowTheirWidestValue();
};

// The first column is the object name the test looks the field up by, the second the value to
// show. Column names and types have to match the QFETCH lines of the test. The value is a double
// for every row, so the opacity row's 100.0 is cast to int where it is used.
void HidpiFieldWidthsTest::numberFieldsShowTheirWidestValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::newRow("opacity 100") << QStringLiteral("opacity") << 100.0;
    QTest::newRow("scale w 1000") << QStringLiteral("scaleX") << 1000.0;
    QTest::newRow("scale h 1000") << QStringLiteral("scaleY") << 1000.0;
    QTest::newRow("position x -9999.99") << QStringLiteral("translateX") << -9999.99;
    QTest::newRow("position y -9999.99") << QStringLiteral("translateY") << -9999.99;
    QTest::newRow("anchor x -100") << QStringLiteral("anchorX") << -100.0;
    QTest::newRow("anchor y -100") << QStringLiteral("anchorY") << -100.0;
    QTest::newRow("rotation -360") << QStringLiteral("rotate") << -360.0;
}

void HidpiFieldWidthsTest::numberFieldsShowTheirWidestValue()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    auto *panel = m_window->findChild<TransformControls *>(QStringLiteral("transformControlsWidget"));
    QVERIFY(panel && panel->isVisible());
    SpinBoxFrame *frame = nullptr;
    QAbstractSpinBox *box = nullptr;
    // Two kinds of field are told apart by type. The opacity slider holds its number field as a
    // part, while a DoubleSpinBox is itself the frame. Both branches leave the outer frame, whose
    // labels are read later, and the inner box, whose text is.
    if (auto *opacity = panel->findChild<AlphaSliderSpinBox *>(field)) {
        frame = opacity->spinBox();
        box = opacity->spinBox()->spinBox();
        // The value is only put on show: with the inner box silent, nothing connected to its
        // signals acts on it. The blocker ends with the branch.
        const QSignalBlocker blocker(box);
        opacity->spinBox()->setValue(int(value));
    } else if (auto *number = panel->findChild<DoubleSpinBox *>(field)) {
        frame = number;
        box = number->spinBox();
        const QSignalBlocker blocker(box);
        number->setValue(value);
    }
    // Still null if neither type has a child of that name, so a renamed field fails here with its
    // name.
    QVERIFY2(box, qPrintable(field));
    BRELVO_TRY_VERIFY(box->updatesEnabled());
    QApplication::processEvents();

    // Every part shows its whole text: the ink of the grabbed part is as wide as the text's own shape.
    const QString valueText = box->findChild<QLineEdit *>()->text();
    // The shortest value in the table, 100, has three characters. An empty text would expect no
    // ink and pass without proving anything.
    QVERIFY(valueText.size() >= 3);
    QList<QPair<QWidget *, QString>> parts{{box, valueText}};
    // Direct children only, so that just the frame's own prefix and suffix labels join the value,
    // not labels nested deeper.
    for (QLabel *label : frame->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!label->text().isEmpty())
            parts.append({label, label->text()});
    }
    // The value and at least one label with text; otherwise the prefix or suffix would go
    // unmeasured.
    QVERIFY(parts.size() >= 2);
    for (const auto &part : parts) {
        const QImage grab = part.first->grab().toImage();
        // Two device pixels are left off each side so that a border doesn't count as ink, and the
        // corner of what remains gives the background colour that ink is told from.
        const QRect inner = grab.rect().adjusted(2, 2, -2, -2);
        const QColor background = grab.pixelColor(inner.topLeft());
        const QPair<int, int> columns = inkExtent(grab, inner, background, Qt::Horizontal);
        // Both columns belong to the ink, hence the one added: columns 10 to 39 are 30 wide. A
        // negative first column means no ink at all.
        const int ink = columns.first < 0 ? 0 : columns.second - columns.first + 1;
        const qreal expected = QFontMetricsF(part.first->font()).tightBoundingRect(part.second).width() * ratio();
        // Three logical pixels may be missing, for soft edges and rounding. A text 20 wide at
        // ratio 2 expects 40 device pixels and passes from 34.
        QVERIFY2(ink >= expected - 3 * ratio(),
                 qPrintable(QStringLiteral("%1 shows %2 device pixels of \"%3\", %4 wide")
                                .arg(field)
                                .arg(ink)
                                .arg(part.second)
                                .arg(expected)));
    }
}

void HidpiFieldWidthsTest::colorPickerFieldsShowTheirWidestValue_data()
{
    QTest::addColumn<bool>("layer");
    QTest::newRow("effect's picker") << false;
    // Made with the window, before the window took its screen's scale.
    QTest::newRow("solid layer's picker") << true;
}

void HidpiFieldWidthsTest::colorPickerFieldsShowTheirWidestValue()
{
    QFETCH(bool, layer);
    const auto restore = photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ColorPickerWell *well = nullptr;
    if (layer) {
        well = solidLayerColorWell();
    } else {
        EffectItem *row = addEffect(QStringLiteral("com.tallux.brelvo.effects.OuterGlow"));
        well = row ? row->findChild<ColorPickerWell *>() : nullptr;
    }
    QVERIFY(well);
    ColorPicker *picker = clickToOpenPicker(well);
    QVERIFY(picker);
    // Locals are destroyed in reverse order, so the picker is hidden before `restore` goes, also
    // when a check below returns early.
    const auto closePicker = qScopeGuard([picker] { picker->hide(); });
    auto *hex = picker->findChild<QLineEdit *>(QStringLiteral("input_hex"));
    QVERIFY(hex);
    // The largest difference among red, green and blue, with alpha left out: (250, 250, 250)
    // against (255, 252, 250) gives 5.
    const auto colorDifference = [](const QColor &a, const QColor &b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };

    // White at full alpha: "255" in the colour fields and "100" with its "%" in the alpha field, each
    // drawn whole on the hex field's background from edge to edge, without a box or lines of its own.
    picker->setSelectedColor(QColor(255, 255, 255, 255), true);
    QApplication::processEvents();
    const QImage hexGrab = hex->grab().toImage();
    // Three logical pixels in from the left at half height, which is column 6 at ratio 2.
    const QColor background = hexGrab.pixelColor(qRound(3 * ratio()), hexGrab.height() / 2);
    for (const char *name : {"input_r", "input_g", "input_b", "input_a"}) {
        auto *field = picker->findChild<SpinBox *>(QLatin1String(name));
        QVERIFY2(field, name);
        const QStringList cutOff = numberFieldPartsCutOff(field, field->spinBox(), ratio());
        QVERIFY2(cutOff.isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(" shows ") + cutOff.join(QStringLiteral(", "))));
        const QImage grab = field->grab().toImage();
        const QRect box = toDevice(field->spinBox()->geometry(), ratio());
        // The columns just inside the field's outer edges and the first and last of the inner box,
        // where a border or a dividing line would show. QRect's right() is the last column inside,
        // not the one after it. A difference of up to 8 per channel is let through.
        for (const int x : {1, box.left(), box.right(), grab.width() - 2}) {
            const QColor pixel = grab.pixelColor(x, grab.height() / 2);
            QVERIFY2(colorDifference(pixel, background) <= 8,
                     qPrintable(QStringLiteral("%1 is %2 at device column %3 of %4, the hex field %5")
                                    .arg(QLatin1String(name), pixel.name())
                                    .arg(x)
                                    .arg(grab.width())
                                    .arg(background.name())));
        }
    }

    // Digits beside digits: hex "999999" is 153 in each colour field, in letters of one size.
    picker->setSelectedColor(QColor(153, 153, 153, 255), true);
    QApplication::processEvents();
    QCOMPARE(hex->text(), QStringLiteral("999999"));
    const int hexHeight = textInkHeight(hex);
    // Without ink in the hex field, number fields without ink would match it at height 0.
    QVERIFY(hexHeight > 0);
    for (const char *name : {"input_r", "input_g", "input_b"}) {
        const int height = textInkHeight(picker->findChild<SpinBox *>(QLatin1String(name))->spinBox());
        // One logical pixel of difference is allowed, so two device pixels at ratio 2.
        QVERIFY2(std::abs(height - hexHeight) <= ratio(),
                 qPrintable(QStringLiteral("%1: digits %2 device pixels high, the hex field's %3")
                                .arg(QLatin1String(name))
                                .arg(height)
                                .arg(hexHeight)));
    }
}

// A number field's value and its prefix or suffix are one box: every column between the rounded ends
// starts and ends on the same rows.
void HidpiFieldWidthsTest::numberFieldPartsAreFlush()
{
    auto *panel = m_window->findChild<TransformControls *>(QStringLiteral("transformControlsWidget"));
    QVERIFY(panel && panel->isVisible());
    int checked = 0;
    // Takes whatever frames the panel has. Hidden ones have nothing to grab, and one without a
    // visible label has no second part to be flush with.
    for (SpinBoxFrame *frame : panel->findChildren<SpinBoxFrame *>()) {
        bool labelled = false;
        for (QLabel *label : frame->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            labelled = labelled || (label->isVisible() && !label->text().isEmpty());
        if (!frame->isVisible() || !labelled)
            continue;
        ++checked;
        // The margin of one pixel brings in a strip of what surrounds the frame, so the pixel at
        // (0, 0) gives the colour behind it.
        const QImage grab = shownInWindow(frame, QMargins(1, 1, 1, 1));
        const QColor behind = grab.pixelColor(0, 0);
        // Rounded up so that no column of a rounded end is measured: 4 logical pixels are 8
        // columns at ratio 2, left out at both ends.
        const int corner = qCeil(4 * ratio());
        QList<QPair<int, int>> extents;
        for (int x = corner; x < grab.width() - corner; ++x) {
            const QPair<int, int> runs = edgeRuns(grab, x, behind);
            extents << runs;
        }
        // Pairs compare by their first number, then their second, so the smallest equals the
        // largest only if all columns agree. Columns (1, 1) and (1, 2) differ at the end alone and
        // still fail.
        const auto [fewest, most] = std::minmax_element(extents.begin(), extents.end());
        QVERIFY2(*fewest == *most,
                 qPrintable(QStringLiteral("%1: the field's columns start %2 to %3 and end %4 to %5 device pixels in")
                                .arg(frame->objectName().isEmpty() ? frame->parentWidget()->objectName() : frame->objectName())
                                .arg(fewest->first)
                                .arg(most->first)
                                .arg(fewest->second)
                                .arg(most->second)));
    }
    // The loop skips what doesn't qualify, so without this count a panel with no labelled field
    // would pass unchecked.
    QVERIFY(checked >= 2);
}

// In the editor of an Image Color Selection mask the selector's softness slider starts where the
// protect sliders under it start.
void HidpiFieldWidthsTest::colorSelectionMaskSlidersLineUp()
{
    QUndoStack *stack = project()->undoStack();
    // The index is read when the guard is made, before the push, so going back to it undoes the
    // mask. A failed check returns from the test, and the guard runs then too.
    const auto removeMask = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    Project::Layer *layer = project()->layers().first();
    stack->push(new Project::Commands::MaskAdd(layer, Project::Masks::Mask::create(0, layer), 0));
    auto *masks = m_window->findChild<QWidget *>(QStringLiteral("masksWidget"));
    QVERIFY(masks);
    // Looks the selector up afresh at each call, so it can be polled while the row is still being
    // built, and counts a hidden one as not there.
    const auto shownSelector = [masks]() -> ColorSelector * {
        auto *selector = masks->findChild<ColorSelector *>();
        return selector && selector->isVisible() ? selector : nullptr;
    };
    BRELVO_TRY_VERIFY(shownSelector());
    auto *row = masks->findChild<MaskItem *>();
    QVERIFY(row);
    auto *softness = row->findChild<IntSliderSpinBox *>(QStringLiteral("softness"));
    QVERIFY(softness && softness->isVisible());
    QApplication::processEvents();
    // Measured in the window, since widgets with different parents can't be compared by their own
    // x.
    const int softnessLeft = areaInWindow(softness).left();
    int protects = 0;
    for (DoubleSliderSpinBox *slider : row->findChildren<DoubleSliderSpinBox *>()) {
        if (!slider->isVisible())
            continue;
        ++protects;
        QVERIFY2(areaInWindow(slider).left() == softnessLeft,
                 qPrintable(QStringLiteral("the softness slider starts at x %1, \"%2\" at x %3")
                                .arg(softnessLeft)
                                .arg(slider->toolTip())
                                .arg(areaInWindow(slider).left())));
    }
    // Hidden sliders are passed over above, so the count shows that all three were really
    // compared.
    QCOMPARE(protects, 3);
}

void HidpiFieldWidthsTest::levelsFieldsShowTheirWidestValue()
{
    QUndoStack *stack = project()->undoStack();
    // Taken before the first effect is added, so that one step back removes both.
    const auto removeEffect = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    // Below a second effect the panels are taller than the window: the scroll bar beside them takes its
    // width from the rows.
    QVERIFY(addEffect(QStringLiteral("com.tallux.brelvo.effects.Curves")));
    EffectItem *row = addEffect(QStringLiteral("com.tallux.brelvo.effects.Levels"));
    QVERIFY(row);
    auto *editor = row->findChild<LevelsEditor *>();
    QVERIFY(editor);
    BRELVO_TRY_VERIFY(editor->isVisible());
    auto *scroller = m_window->findChild<QScrollArea *>(QStringLiteral("toolsScroller"));
    QVERIFY(scroller);
    // Measured before the scroll bar shows, the fields would still have the width it is about to
    // take.
    BRELVO_TRY_VERIFY(scroller->verticalScrollBar()->isVisible());
    // The first render of the effect brings the editor its histogram; the effect is taken away only
    // after that, so no render of it is left running when the window closes. That render builds the
    // effect's kernels first, which under the sanitizers beside the whole suite takes far longer than
    // the usual wait.
    BRELVO_TRY_VERIFY(PluginTextureCache::instance()->hasTexture(row->effect()->id(), QStringLiteral("levels")));
    const QList<DoubleSpinBox *> fields = editor->findChildren<DoubleSpinBox *>();
    QCOMPARE(fields.size(), 5);
    // Each field is checked twice: its width against its size hint, then its drawn parts, as a
    // wide enough field can still cut its text off inside.
    for (DoubleSpinBox *field : fields) {
        {
            // The inner scope lets the box signal again before the events are processed; only the
            // setting of the value is silent.
            const QSignalBlocker blocker(field->spinBox());
            field->setValue(field->spinBox()->maximum());
        }
        QApplication::processEvents();
        QVERIFY2(field->width() >= field->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 is %2 wide of the %3 its widest value needs")
                                .arg(field->objectName())
                                .arg(field->width())
                                .arg(field->sizeHint().width())));
        const QStringList cutOff = numberFieldPartsCutOff(field, field->spinBox(), ratio());
        QVERIFY2(cutOff.isEmpty(),
                 qPrintable(field->objectName() + QStringLiteral(" shows ") + cutOff.join(QStringLiteral(", "))));
    }
}

// A batch output of a size of its own shows every digit of the largest size it takes.
void HidpiFieldWidthsTest::outputSizeFieldsShowTheirWidestValue()
{
    QUndoStack *stack = project()->undoStack();
    // On the way out the edit tab comes back first, then the three commands pushed below are
    // undone.
    const auto restore = qScopeGuard([this, stack, index = stack->index()] {
        m_window->showEditTab();
        stack->setIndex(index);
    });
    Project::Export::BatchOutput *output = project()->batchOutputs().first();
    // The mode goes first, then both sizes, all through the project rather than the fields. The
    // fields are checked later to be enabled and to show what the commands set.
    stack->push(new Project::Commands::OutputPropertyChange(output, QStringLiteral("sizeMode"),
                                                            int(Project::Export::BatchOutput::CustomRelayout), true));
    for (const char *size : {"width", "height"})
        stack->push(new Project::Commands::OutputPropertyChange(output, QLatin1String(size), 99999, true));
    m_window->showBatchTab();
    auto *row = m_window->findChild<OutputItem *>();
    QVERIFY(row);
    // A row can be visible with its updates still switched off, so both are waited for before it
    // is grabbed.
    BRELVO_TRY_VERIFY(row->isVisible() && row->updatesEnabled());
    for (const char *name : {"inputSizeWidth", "inputSizeHeight"}) {
        auto *field = row->findChild<SpinBox *>(QLatin1String(name));
        QVERIFY2(field && field->isEnabled(), name);
        // The exact text shows that the size arrived whole, neither capped nor split by a group
        // separator; a shorter number could fit and prove nothing.
        QCOMPARE(field->spinBox()->findChild<QLineEdit *>()->text(), QStringLiteral("99999"));
        const QStringList cutOff = numberFieldPartsCutOff(field, field->spinBox(), ratio());
        QVERIFY2(cutOff.isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(" shows ") + cutOff.join(QStringLiteral(", "))));
    }
}

// The class has Q_OBJECT in a source file, so its moc output is included below, after the class is
// complete.
BRELVO_HIDPI_WINDOW_TEST_MAIN(HidpiFieldWidthsTest)

#include "tst_hidpifieldwidths.moc"
