/*
 * Drives a TransformControls panel with simulated clicks and keys and checks what reaches the
 * selected layer, the panel's own widgets and the project's undo stack. Each test starts from a
 * fresh project and panel, adds a layer, hands it to updateSelectedLayer, acts on a control, then
 * compares the layer's properties and the number of undo entries. The setters called directly on a
 * layer prepare a state without adding undo entries, so the counts measure only what the panel
 * pushed. Tests of undo by keyboard go through the panel's window, so that shortcut handling is
 * covered as well as the stack.
 */
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "tests/ui/panels/WindowHistoryKeys.h"
#include "ui/panels/TransformControls.h"
#include "ui/widgets/BlendModePicker.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerBoard.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/PositionOrigin.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>
#include <QVector2D>
#include <QWindow>

#include <memory>

// Qt Test runs the private slots as tests, apart from initTestCase, init and cleanup. A slot whose
// name ends in _data fills the table for the slot of the same name, which then runs once per row.
class TestTransformControls : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, whereas init and cleanup surround every test and every data
    // row, so no row sees the layers or undo entries of another.
    void initTestCase();
    void init();
    void cleanup();

    void rowsFollowTheLayerKind();
    void typedValuesReachTheDocument_data();
    void typedValuesReachTheDocument();
    void lockedScaleKeepsTheRatio_data();
    void lockedScaleKeepsTheRatio();
    void buttonsFlipAndRotate();
    void blendModeMenuOpensAndChooses();
    void opacityTypedIsOneEntry();
    void opacityValuesFinishedAreAnEntryEach_data();
    void opacityValuesFinishedAreAnEntryEach();
    void anchorMath_data();
    void anchorMath();
    void anchorChangeKeepsTheRenderInPlace_data();
    void anchorChangeKeepsTheRenderInPlace();
    void typedAfterARedoIsAnEntryOfItsOwn_data();
    void typedAfterARedoIsAnEntryOfItsOwn();
    void pickedColorsAreAnEntryEach_data();
    void pickedColorsAreAnEntryEach();
    void pickThroughSeveralInputsIsOneEntry();
    void pickLeftLeavesNoEntry_data();
    void pickLeftLeavesNoEntry();
    void labelDoubleClickResetsRow();
    void resetAdjustments();
    void lockedOrHiddenLayerDisablesPanel();
    void activationAndFocus();
    void clickThatClosedTheOriginPopupLeavesItClosed();

private:
    // Looks a widget up by its object name, so the strings used in the tests must match the names
    // set in the panel. The result is null when name or type does not fit, and callers use it
    // unchecked.
    template <typename T> T *child(const char *name) const { return m_panel->findChild<T *>(QString::fromLatin1(name)); }
    // A failed QVERIFY inside this helper returns from the helper only; the calling test goes on
    // with its next line.
    void typeInto(DoubleSpinBox *box, const QString &text);
    Project::SolidLayer *addSolid();
    Project::ImageLayer *addImage(const QSize &size);

    // Declared before the panel, so that even without cleanup the panel would be destroyed first,
    // while the project it was given still exists.
    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<TransformControls> m_panel;
};

void TestTransformControls::initTestCase()
{
    PanelTest::prepareRendering();
}

void TestTransformControls::init()
{
    // The 200 x 100 canvas is part of the expected numbers in the anchor tests, so changing its
    // size means working those out again.
    m_project = std::make_unique<Project::Project>(QSize(200, 100));
    // A black background lets the rendering test tell the white image layers from the canvas by
    // brightness alone.
    m_project->setBackground(QColor(0, 0, 0));
    m_panel = std::make_unique<TransformControls>();
    m_panel->setProject(m_project.get());
    m_panel->resize(384, 408);
    TestSupport::showActive(m_panel.get());
}

void TestTransformControls::cleanup()
{
    // The panel goes first because it was given a plain pointer to the project.
    m_panel.reset();
    m_project.reset();
}

// Adds a white image layer of the given size and returns it unselected, so a test can set
// properties before the panel sees the layer. The file name carries the size, which keeps images
// of different sizes apart.
Project::ImageLayer *TestTransformControls::addImage(const QSize &size)
{
    const QString path = PanelTest::writeImageFile(QStringLiteral("white-%1x%2.png").arg(size.width()).arg(size.height()),
                                                   size, Qt::white);
    auto *layer = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path), m_project.get());
    m_project->addLayer(layer, 0);
    // Clearing here lets tests count entries from zero.
    m_project->undoStack()->clear();
    return layer;
}

void TestTransformControls::typeInto(DoubleSpinBox *box, const QString &text)
{
    // The key events go to the line edit inside the box. Return finishes the value, which matters
    // where the next value typed has to become a separate undo entry.
    QLineEdit *edit = box->spinBox()->lineEdit();
    QVERIFY(TestSupport::clickToReplace(edit));
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void TestTransformControls::rowsFollowTheLayerKind()
{
    // isVisibleTo answers whether the widget would show if the panel did, so the result depends on
    // what the panel hides and not on the state of the window.
    auto visible = [this](const char *name) { return child<QWidget>(name)->isVisibleTo(m_panel.get()); };
    auto *solid = new Project::SolidLayer(m_project.get());
    m_project->addLayer(solid, 0);
    m_panel->updateSelectedLayer(solid);
    QVERIFY(visible("labelColor") && visible("color") && visible("labelOpacity"));
    QVERIFY(!visible("labelPosition") && !visible("divider") && !visible("labelScale"));

    auto *text = new Project::TextLayer(QStringLiteral("Hi"), m_project.get());
    m_project->addLayer(text, 0);
    m_panel->updateSelectedLayer(text);
    QVERIFY(!visible("labelColor") && !visible("labelScale") && !visible("scaleContainer"));
    QVERIFY(visible("labelPosition") && visible("labelAnchor") && visible("labelRotation") && visible("labelFlip"));
    QVERIFY(visible("divider"));

    Project::ImageLayer *image = addImage(QSize(20, 10));
    // With Fit the scale row stays but its width and height fields go. Switching to Manual below
    // brings them back without selecting the layer again, so the panel must follow changes of the
    // layer it shows.
    image->setFillMode(Project::ImageLayer::Fit);
    m_panel->updateSelectedLayer(image);
    QVERIFY(visible("labelScale") && child<DropdownBox>("fillMode")->isEnabled());
    QVERIFY(!visible("scaleXY"));
    image->setFillMode(Project::ImageLayer::Manual);
    QVERIFY(visible("scaleXY"));

    // Only the layer shown refreshes the panel.
    m_panel->updateSelectedLayer(text);
    // Selecting another layer, this one again and then none would expose a connection left behind:
    // the opacity change below would then move the field from 100 to 50.
    m_panel->updateSelectedLayer(image);
    m_panel->updateSelectedLayer(nullptr);
    image->setOpacity(0.5f);
    QCOMPARE(child<IntSliderSpinBox>("opacity")->value(), 100);
}

void TestTransformControls::typedValuesReachTheDocument_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    // Position and scale are typed as percentages and stored as fractions: 25 becomes 0.25 and 150
    // becomes 1.5. Rotation is stored in degrees as typed.
    QTest::newRow("position x") << "translateX" << "25" << "translate" << QVariant(QVector2D(0.25f, 0.0f));
    QTest::newRow("position y") << "translateY" << "-40" << "translate" << QVariant(QVector2D(0.0f, -0.4f));
    QTest::newRow("width unlocked") << "scaleX" << "150" << "scale" << QVariant(QVector2D(1.5f, 1.0f));
    QTest::newRow("height unlocked") << "scaleY" << "50" << "scale" << QVariant(QVector2D(1.0f, 0.5f));
    QTest::newRow("rotation") << "rotate" << "30" << "rotation" << QVariant(30.0f);
    // A full negative turn is kept as -360 and not reduced to 0.
    QTest::newRow("rotation wraps") << "rotate" << "-360" << "rotation" << QVariant(-360.0f);
}

void TestTransformControls::typedValuesReachTheDocument()
{
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    Project::ImageLayer *image = addImage(QSize(20, 10));
    // With the lock on, typing a width would change the height too, and the rows that expect the
    // other axis to stay at 1 would fail.
    image->setScaleLocked(false);
    m_panel->updateSelectedLayer(image);
    typeInto(m_panel->findChild<DoubleSpinBox *>(control), typed);
    // Reading through the property system lets one test body serve rows for translate, scale and
    // rotation.
    const QVariant actual = image->property(property.toLatin1().constData());
    // The variants are unpacked before comparing, so that floats go through QCOMPARE's fuzzy
    // comparison.
    if (expected.userType() == QMetaType::Float)
        QCOMPARE(actual.toFloat(), expected.toFloat());
    else
        QCOMPARE(actual.value<QVector2D>(), expected.value<QVector2D>());
    // Typed values are one merging entry on the layer.
    QCOMPARE(m_project->undoStack()->count(), 1);
    // Whichever property the row changed, one undo has to bring all three back to their defaults,
    // and the panel has to stay active meanwhile.
    m_project->undoStack()->undo();
    QVERIFY(m_panel->isActive());
    QCOMPARE(image->translate(), QVector2D(0, 0));
    QCOMPARE(image->scale(), QVector2D(1, 1));
    QCOMPARE(image->rotation(), 0.0f);
}

void TestTransformControls::lockedScaleKeepsTheRatio_data()
{
    QTest::addColumn<QVector2D>("start");
    QTest::addColumn<bool>("width");
    QTest::addColumn<double>("typed");
    QTest::addColumn<QVector2D>("expected");
    // The expected height is the old one plus the change in width divided by the ratio: from 2 to
    // 3 is +1, divided by 2 gives 0.5, and 1 + 0.5 = 1.5.
    QTest::newRow("width of 2:1") << QVector2D(2, 1) << true << 300.0 << QVector2D(3, 1.5f);
    // Here the ratio is 0.5, so +5.5 in width would add 11 and give a height of 12, which is
    // limited to 10, or 1000%.
    QTest::newRow("height capped at 1000%") << QVector2D(0.5f, 1) << true << 600.0 << QVector2D(6, 10);
    // A height of 0 leaves no usable ratio. With 1 in its place, the +0.5 in width is added to the
    // height as it is, giving 0.5.
    QTest::newRow("infinite ratio is 1") << QVector2D(1, 0) << true << 150.0 << QVector2D(1.5f, 0.5f);
    // The other direction multiplies by the ratio: the height falls by 0.5, so the width falls by
    // 1, from 2 to 1.
    QTest::newRow("height of 2:1") << QVector2D(2, 1) << false << 50.0 << QVector2D(1, 0.5f);
}

void TestTransformControls::lockedScaleKeepsTheRatio()
{
    QFETCH(QVector2D, start);
    QFETCH(bool, width);
    QFETCH(double, typed);
    QFETCH(QVector2D, expected);
    Project::ImageLayer *image = addImage(QSize(20, 10));
    // The lock is not set here; the test relies on a new image layer having its scale locked.
    image->setScale(start);
    m_panel->updateSelectedLayer(image);
    // The slot is what the field's value change reaches; typing steps through the digits.
    if (width)
        m_panel->scaleXChanged(typed);
    else
        m_panel->scaleYChanged(typed);
    // qFuzzyCompare is relative and does not work against zero, so the expected values in the
    // table must stay nonzero.
    QVERIFY(qFuzzyCompare(image->scale().x(), expected.x()));
    QVERIFY(qFuzzyCompare(image->scale().y(), expected.y()));
}

void TestTransformControls::buttonsFlipAndRotate()
{
    Project::ImageLayer *image = addImage(QSize(20, 10));
    image->setRotation(300.0f);
    m_panel->updateSelectedLayer(image);
    QTest::mouseClick(child<QPushButton>("rotateClockwise"), Qt::LeftButton);
    // 300 + 90 = 390 comes back into range as 30. The step back below gives 30 - 90 = -60, which
    // is kept negative and not turned into 300.
    QCOMPARE(image->rotation(), 30.0f);
    QTest::mouseClick(child<QPushButton>("rotateCounterClockwise"), Qt::LeftButton);
    QCOMPARE(image->rotation(), -60.0f);

    auto *flip = child<QPushButton>("flipHorizontal");
    QTest::mouseClick(flip, Qt::LeftButton);
    // The flips are bits, horizontal 1 and vertical 2, so the three clicks give 1, then 3, then 2
    // once horizontal is cleared again. The button's checked state has to follow.
    QCOMPARE(int(image->flips()), 1);
    QVERIFY(flip->isChecked());
    QTest::mouseClick(child<QPushButton>("flipVertical"), Qt::LeftButton);
    QCOMPARE(int(image->flips()), 3);
    QTest::mouseClick(flip, Qt::LeftButton);
    QCOMPARE(int(image->flips()), 2);
    QVERIFY(!flip->isChecked());
    // Two rotations and three flips make five entries: clicks on these buttons do not merge, even
    // when the same button is pressed twice.
    QCOMPARE(m_project->undoStack()->count(), 5);

    QTest::mouseClick(child<QToolButton>("scaleLock"), Qt::LeftButton);
    QVERIFY(!image->scaleLocked());
}

void TestTransformControls::blendModeMenuOpensAndChooses()
{
    Project::ImageLayer *image = addImage(QSize(20, 10));
    m_panel->updateSelectedLayer(image);
    auto *picker = child<BlendModePicker>("blendMode");
    QSignalSpy activated(m_panel.get(), &TransformControls::activated);
    bool opened = false;
    // The handler is set up before the click because the click is what opens the popup. It
    // captures opened by reference and picks an entry by keyboard, Down and then Return.
    auto chooser = TestSupport::whenPopupOpens([&](QWidget *popup) {
        opened = qobject_cast<QMenu *>(popup) != nullptr;
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    // A click on the drop-down activates the panel and still opens its menu.
    QTest::mouseClick(picker->selectedItemButton(), Qt::LeftButton);
    BRELVO_TRY_VERIFY(opened);
    // The panel was not active before, so this single click has to do both: activate the panel
    // once and open the menu.
    QCOMPARE(activated.count(), 1);
    BRELVO_TRY_VERIFY(image->blendMode() != Project::Layer::BlendMode_Normal);
    // The picker and the layer must agree on the chosen mode, whichever entry Down landed on; the
    // test does not depend on the order of the menu.
    QCOMPARE(picker->currentValue().toInt(), int(image->blendMode()));
    QCOMPARE(m_project->undoStack()->count(), 1);

    // The fill mode drop-down likewise.
    opened = false;
    // Assigning a new handler replaces the first one. The flag was reset above, as it would
    // otherwise still be true from the blend mode menu.
    chooser = TestSupport::whenPopupOpens([&](QWidget *popup) {
        opened = true;
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(child<DropdownBox>("fillMode")->selectedItemButton(), Qt::LeftButton);
    BRELVO_TRY_VERIFY(opened);
    BRELVO_TRY_VERIFY(image->fillMode() != Project::ImageLayer::Manual);
    // Any fill mode other than Manual hides the width and height fields, as in
    // rowsFollowTheLayerKind.
    QVERIFY(child<QWidget>("scaleXY")->isHidden());
}

void TestTransformControls::opacityTypedIsOneEntry()
{
    Project::ImageLayer *image = addImage(QSize(20, 10));
    // 0.999 is 99.9%, which the whole-number field shows as 99, cut off and not rounded up to 100.
    image->setOpacity(0.999f);
    m_panel->updateSelectedLayer(image);
    auto *opacity = child<IntSliderSpinBox>("opacity");
    QCOMPARE(opacity->value(), 99);
    QLineEdit *edit = opacity->spinBox()->spinBox()->lineEdit();
    QVERIFY(TestSupport::clickToReplace(edit));
    QTest::keyClicks(edit, QStringLiteral("40"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(image->opacity(), 0.4f);
    // Typing 40 passes through 4 on the way, yet both digits and the Return must end up in one
    // entry.
    QCOMPARE(m_project->undoStack()->count(), 1);
    m_project->undoStack()->undo();
    // Undo restores the layer's exact 0.999 and not the 0.99 that the field's 99 would give, so
    // the old value must come from the layer.
    QCOMPARE(image->opacity(), 0.999f);
}

void TestTransformControls::opacityValuesFinishedAreAnEntryEach_data()
{
    QTest::addColumn<int>("finishingKey");
    // The key travels through the table as an int and is cast back to Qt::Key where it is pressed.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Tab") << int(Qt::Key_Tab);
}

// Values typed one after another into one field, each finished with Return or Tab: the window's Undo
// takes back the last one only.
void TestTransformControls::opacityValuesFinishedAreAnEntryEach()
{
    QFETCH(int, finishingKey);
    auto *solid = new Project::SolidLayer(m_project.get());
    m_project->addLayer(solid, 0);
    m_project->undoStack()->clear();
    m_panel->updateSelectedLayer(solid);
    // Supplies the undo and redo actions whose shortcuts are pressed below, so it has to live
    // until the end of the test.
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    QLineEdit *edit = child<IntSliderSpinBox>("opacity")->spinBox()->spinBox()->lineEdit();
    // Three values finished one by one must give three entries. If they merged, the undo below
    // would skip 0.6 and return to the opacity from before the first.
    for (const QString &typed : {QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("70")}) {
        QVERIFY(TestSupport::clickToReplace(edit));
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key(finishingKey));
    }
    QCOMPARE(solid->opacity(), 0.7f);
    QCOMPARE(m_project->undoStack()->count(), 3);
    // The shortcut is sent to the window, so it passes through normal key handling with whatever
    // widget has the focus. Calling undo on the stack would not test that.
    QTest::keySequence(m_panel->windowHandle(), history.undo()->shortcut());
    QCOMPARE(solid->opacity(), 0.6f);
}

void TestTransformControls::anchorMath_data()
{
    // Origins count the nine positions row by row: 0 is top left, 2 top right, 4 the centre, 7
    // bottom centre and 8 bottom right.
    QTest::addColumn<int>("origin");
    QTest::addColumn<float>("rotation");
    QTest::addColumn<bool>("xAxis");
    QTest::addColumn<QVector2D>("translateChange");
    // Content 40 x 20 on a 200 x 100 canvas: cw / W = 0.2, ch / H = 0.2, ch / W = 0.1.
    QTest::newRow("x, centre") << 4 << 0.0f << true << QVector2D(0.5f * 0.2f, 0);
    QTest::newRow("x, top left") << 0 << 0.0f << true << QVector2D(0.25f * 0.2f, 0);
    QTest::newRow("x, top right") << 2 << 0.0f << true << QVector2D(-0.25f * 0.2f, 0);
    // Turned by 90 degrees, the content's y axis lies along the canvas's x axis, so a change of
    // the y anchor moves x: half of 20 px over 200 px is 0.05, to the left.
    QTest::newRow("y rotated 90, centre") << 4 << 90.0f << false << QVector2D(-0.5f * 0.1f, 0);
    QTest::newRow("y, bottom centre") << 7 << 0.0f << false << QVector2D(0, 0.25f * 0.2f);
}

// Changing the anchor alone would make the layer jump, so the panel shifts the position to make up
// for it. This test checks the size of that shift; anchorChangeKeepsTheRenderInPlace checks the
// rendered result.
void TestTransformControls::anchorMath()
{
    QFETCH(int, origin);
    QFETCH(float, rotation);
    QFETCH(bool, xAxis);
    QFETCH(QVector2D, translateChange);
    Project::ImageLayer *image = addImage(QSize(40, 20));
    image->setOriginPoint(Project::Layer::OriginPoint(origin));
    image->setRotation(rotation);
    m_panel->updateSelectedLayer(image);
    const QVector2D before = image->translate();
    // 50 is half of the content's size. For the centre origin, half of 40 px on a 200 px canvas
    // gives 0.1.
    typeInto(child<DoubleSpinBox>(xAxis ? "anchorX" : "anchorY"), QStringLiteral("50"));
    QCOMPARE(xAxis ? image->anchor().x() : image->anchor().y(), 50.0);
    const QVector2D change = image->translate() - before;
    // An absolute tolerance is used because one component of each expected change is 0, where a
    // relative comparison is of no use.
    QVERIFY2(qAbs(change.x() - translateChange.x()) < 1e-5f && qAbs(change.y() - translateChange.y()) < 1e-5f,
             qPrintable(QStringLiteral("change (%1, %2)").arg(change.x()).arg(change.y())));
    // The anchor and the position that makes up for it must share one entry; with two, a single
    // undo would leave the layer displaced.
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_project->undoStack()->text(0), image->name().isEmpty() ? m_project->undoStack()->text(0)
                                                                      : QStringLiteral("Set %1 properties: Anchor/Position").arg(image->name()));
}

void TestTransformControls::anchorChangeKeepsTheRenderInPlace_data()
{
    QTest::addColumn<int>("origin");
    QTest::newRow("top left") << 0;
    QTest::newRow("bottom right") << 8;
    QTest::newRow("bottom centre") << 7;
    QTest::newRow("middle centre") << 4;
}

void TestTransformControls::anchorChangeKeepsTheRenderInPlace()
{
    QFETCH(int, origin);
    Project::ImageLayer *image = addImage(QSize(40, 20));
    // Origin / 3 gives the row, so 7 and 8 are in the bottom one and take a y of -0.2 below. The x
    // of 0.1 suits the right-hand origin as well, because x counts inward from the right edge
    // there.
    image->setOriginPoint(Project::Layer::OriginPoint(origin));
    // Inside the canvas from whichever corner or edge the position counts.
    image->setTranslate(QVector2D(0.1f, origin / 3 == 2 ? -0.2f : 0.2f));
    // The rotation mixes both axes: a correction that ignored it would move the picture visibly.
    image->setRotation(30.0f);
    m_panel->updateSelectedLayer(image);
    // Returns the smallest rectangle around all pixels brighter than mid grey, which here means
    // the white layer. With no such pixel the rectangle stays empty.
    auto bounds = [](const QImage &picture) {
        QRect box;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) > 128)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect before = bounds(PanelTest::renderProject(m_project.get()));
    // A 40 x 20 box turned by 30 degrees spans about 45 x 37. Without this check, two empty
    // pictures would compare as equal and the test would pass with nothing drawn.
    QVERIFY2(before.width() > 20 && before.height() > 20, "the layer lies inside the canvas");
    // The two axes are typed one after the other, so the second correction starts from the
    // position the first one left.
    typeInto(child<DoubleSpinBox>("anchorX"), QStringLiteral("60"));
    typeInto(child<DoubleSpinBox>("anchorY"), QStringLiteral("-40"));
    QCOMPARE(image->anchor(), QPointF(60, -40));
    const QRect after = bounds(PanelTest::renderProject(m_project.get()));
    // Each side may differ by one pixel, since the edges of a rotated layer can round differently
    // after the position is recalculated.
    QVERIFY2(qAbs(after.left() - before.left()) <= 1 && qAbs(after.top() - before.top()) <= 1
                 && qAbs(after.right() - before.right()) <= 1 && qAbs(after.bottom() - before.bottom()) <= 1,
             qPrintable(QStringLiteral("before %1,%2 %3x%4, after %5,%6 %7x%8")
                            .arg(before.x()).arg(before.y()).arg(before.width()).arg(before.height())
                            .arg(after.x()).arg(after.y()).arg(after.width()).arg(after.height())));
}

void TestTransformControls::typedAfterARedoIsAnEntryOfItsOwn_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("position") << "translateX";
    QTest::newRow("anchor, which moves the position too") << "anchorX";
}

// A value typed after an undo and a redo of the value before it is an undo entry of its own: Ctrl+Z
// takes back only that value.
void TestTransformControls::typedAfterARedoIsAnEntryOfItsOwn()
{
    QFETCH(QString, control);
    Project::ImageLayer *image = addImage(QSize(40, 20));
    m_panel->updateSelectedLayer(image);
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    QWindow *keyboard = m_panel->windowHandle();
    // Presses the action's shortcut on the panel's window, the way a user would, while the field
    // that was just typed into may still have the focus.
    const auto press = [keyboard](const QAction *action) { QTest::keySequence(keyboard, action->shortcut()); };
    auto *field = child<DoubleSpinBox>(control.toLatin1().constData());

    typeInto(field, QStringLiteral("20"));
    const QVector2D translate = image->translate();
    const QPointF anchor = image->anchor();
    // Confirms that the first value moved the layer. For the anchor row this is the position
    // correction, and the comparisons of translate below would prove nothing without it.
    QVERIFY(translate != QVector2D(0, 0));
    press(history.undo());
    QCOMPARE(image->translate(), QVector2D(0, 0));
    press(history.redo());
    // If 40 merged into the redone entry for 20, the next undo would go back to 0 and not to the
    // values recorded above.
    typeInto(field, QStringLiteral("40"));
    QVERIFY(image->translate() != translate);
    press(history.undo());
    QCOMPARE(image->translate(), translate);
    QCOMPARE(image->anchor(), anchor);
    // The field has to follow the undo too, and not keep showing the 40 last typed.
    QCOMPARE(field->value(), 20.0);
}

// Adds a solid layer, empties the undo stack and selects the layer in the panel. Unlike addImage,
// it leaves nothing for the caller to select.
Project::SolidLayer *TestTransformControls::addSolid()
{
    auto *solid = new Project::SolidLayer(m_project.get());
    m_project->addLayer(solid, 0);
    m_project->undoStack()->clear();
    m_panel->updateSelectedLayer(solid);
    return solid;
}

void TestTransformControls::pickedColorsAreAnEntryEach_data()
{
    QTest::addColumn<int>("finishingKey");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("no key") << 0;
}

// Each colour picked for a solid layer is one step of the window's Undo, back to the colour before it.
void TestTransformControls::pickedColorsAreAnEntryEach()
{
    // Two picks in a row, finished in the way the row names, must stay two entries. Neither the
    // live colours within a pick nor the second pick may disturb that count.
    QFETCH(int, finishingKey);
    Project::SolidLayer *solid = addSolid();
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    auto *well = child<ColorPickerWell>("color");
    const QColor first(0xc8, 0x32, 0x32);
    const QColor second(0x32, 0xc8, 0x50);

    QVERIFY(PanelTest::pickColor(well, QStringLiteral("c83232"), finishingKey));
    QCOMPARE(solid->color(), first);
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_project->undoStack()->text(0), QStringLiteral("Set %1 property: Color").arg(solid->displayName()));
    QVERIFY(PanelTest::pickColor(well, QStringLiteral("32c850"), finishingKey));
    QCOMPARE(solid->color(), second);
    QCOMPARE(m_project->undoStack()->count(), 2);

    // Shortcuts work only in the active window, so the test waits until the panel has the
    // activation back from the picker before pressing any.
    QVERIFY(TestSupport::waitUntilActive(m_panel.get()));
    QWindow *keyboard = m_panel->windowHandle();
    QTest::keySequence(keyboard, history.undo()->shortcut());
    QCOMPARE(solid->color(), first);
    QTest::keySequence(keyboard, history.undo()->shortcut());
    // White is the colour a new solid layer starts with, so two undos lead all the way back. The
    // single redo after them must stop at the first pick.
    QCOMPARE(solid->color(), QColor(Qt::white));
    QTest::keySequence(keyboard, history.redo()->shortcut());
    QCOMPARE(solid->color(), first);
}

// A hex value finished in the picker, then a click on its board: the document follows both, and the
// pick is still one step back to the colour before it.
void TestTransformControls::pickThroughSeveralInputsIsOneEntry()
{
    Project::SolidLayer *solid = addSolid();
    ColorPicker *picker = PanelTest::openColorPicker(child<ColorPickerWell>("color"));
    QVERIFY(picker);
    // Return in the hex field applies the colour but leaves the picker open, which is what allows
    // a second input within the same pick.
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("c83232"), Qt::Key_Return));
    QCOMPARE(solid->color(), QColor(0xc8, 0x32, 0x32));
    auto *board = picker->findChild<ColorPickerBoard *>(QStringLiteral("colorBoard"));
    // The click goes to the viewport because that is the widget on which a scroll area receives
    // mouse events.
    QTest::mouseClick(board->viewport(), Qt::LeftButton, Qt::NoModifier, board->viewport()->rect().center());
    // The board's colour is read back from the layer instead of being computed; the next check
    // makes sure that the click changed it at all.
    const QColor picked = solid->color();
    QVERIFY(picked != QColor(0xc8, 0x32, 0x32));
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
    BRELVO_TRY_VERIFY(!picker->isVisible());
    QCOMPARE(solid->color(), picked);
    // The document changed twice while the picker was open, but accepting makes one entry whose
    // undo skips the hex colour and returns to white.
    QCOMPARE(m_project->undoStack()->count(), 1);
    m_project->undoStack()->undo();
    QCOMPARE(solid->color(), QColor(Qt::white));
}

void TestTransformControls::pickLeftLeavesNoEntry_data()
{
    QTest::addColumn<QString>("leaving");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
}

// A pick left with Cancel or Escape after its live colours puts the colour from before back and
// leaves nothing to undo.
void TestTransformControls::pickLeftLeavesNoEntry()
{
    QFETCH(QString, leaving);
    Project::SolidLayer *solid = addSolid();
    ColorPicker *picker = PanelTest::openColorPicker(child<ColorPickerWell>("color"));
    QVERIFY(picker);
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("c83232"), Qt::Key_Return));
    // The live colour must have reached the layer first, or finding white after leaving would not
    // show that anything was put back.
    QCOMPARE(solid->color(), QColor(0xc8, 0x32, 0x32));
    if (leaving == QLatin1String("Cancel"))
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_cancel")), Qt::LeftButton);
    else
        QTest::keyClick(picker, Qt::Key_Escape);
    BRELVO_TRY_VERIFY(!picker->isVisible());
    QCOMPARE(solid->color(), QColor(Qt::white));
    // The colour has to be restored without an entry of its own, so the stack stays as empty as
    // addSolid left it.
    QCOMPARE(m_project->undoStack()->count(), 0);
}

void TestTransformControls::labelDoubleClickResetsRow()
{
    Project::ImageLayer *image = addImage(QSize(20, 10));
    // Fill mode, lock and opacity are moved off their defaults first, so that each reset has
    // something to undo.
    image->setFillMode(Project::ImageLayer::Fit);
    image->setScaleLocked(false);
    image->setOpacity(0.3f);
    m_panel->updateSelectedLayer(image);
    QTest::mouseDClick(child<QLabel>("labelScale"), Qt::LeftButton);
    // The scale row covers fill mode, lock and scale, and one double click resets them together in
    // one entry. Opacity belongs to another row and needs its own double click.
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_project->undoStack()->text(0), QStringLiteral("Reset scale"));
    QCOMPARE(image->fillMode(), Project::ImageLayer::Manual);
    QVERIFY(image->scaleLocked());
    QCOMPARE(image->scale(), QVector2D(1, 1));
    QTest::mouseDClick(child<QLabel>("labelOpacity"), Qt::LeftButton);
    QCOMPARE(image->opacity(), 1.0f);

    // A press on a row label activates the panel and does not reach the label.
    m_panel->deactivate();
    // The panel was deactivated above because the signal marks a change to active; a press on a
    // panel already active would not emit it.
    QSignalSpy activated(m_panel.get(), &TransformControls::activated);
    QTest::mousePress(child<QLabel>("labelFlip"), Qt::LeftButton);
    QCOMPARE(activated.count(), 1);
}

void TestTransformControls::resetAdjustments()
{
    auto *reset = child<QPushButton>("resetAdjustmentsButton");
    auto *solid = new Project::SolidLayer(m_project.get());
    solid->setColor(Qt::white);
    m_project->addLayer(solid, 0);
    m_panel->updateSelectedLayer(solid);
    QVERIFY(!reset->isEnabled());
    // Called directly, since the disabled button would swallow a click. With all values at their
    // defaults, no empty entry may be pushed.
    m_panel->resetAdjustments();
    QCOMPARE(m_project->undoStack()->count(), 0);

    // The changes are made on the layer and not through the panel, so the button is enabled only
    // if the panel listens to the layer.
    solid->setColor(Qt::red);
    solid->setRotation(10);
    QVERIFY(reset->isEnabled());
    QTest::mouseClick(reset, Qt::LeftButton);
    // Colour and rotation are reset together in a single entry, so one undo is enough to bring the
    // red back.
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_project->undoStack()->text(0), QStringLiteral("Reset adjustments"));
    QCOMPARE(solid->color(), QColor(Qt::white));
    QCOMPARE(solid->rotation(), 0.0f);
    QVERIFY(!reset->isEnabled());
    m_project->undoStack()->undo();
    QCOMPARE(solid->color(), QColor(Qt::red));
}

void TestTransformControls::lockedOrHiddenLayerDisablesPanel()
{
    Project::ImageLayer *image = addImage(QSize(20, 10));
    // Locked before it is selected, so the panel must read the state on selection. Unlocking and
    // hiding afterwards check that it also follows later changes.
    image->setLocked(true);
    m_panel->updateSelectedLayer(image);
    QVERIFY(!m_panel->isEnabled());
    image->setLocked(false);
    QVERIFY(m_panel->isEnabled());
    image->setVisible(false);
    QVERIFY(!m_panel->isEnabled());
}

void TestTransformControls::activationAndFocus()
{
    Project::ImageLayer *image = addImage(QSize(20, 10));
    m_panel->updateSelectedLayer(image);
    QSignalSpy activated(m_panel.get(), &TransformControls::activated);
    QTest::mouseClick(m_panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(m_panel->width() - 3, m_panel->height() - 3));
    QCOMPARE(activated.count(), 1);
    // The focus may sit on the picker itself or on a widget inside it; either counts.
    BRELVO_TRY_VERIFY(child<BlendModePicker>("blendMode")->hasFocus() || child<BlendModePicker>("blendMode")->isAncestorOf(QApplication::focusWidget()));
    QTest::mouseClick(m_panel.get(), Qt::LeftButton, Qt::NoModifier, QPoint(m_panel->width() - 3, m_panel->height() - 3));
    // The second click finds the panel active already, so the count stays at one.
    QCOMPARE(activated.count(), 1);

    // The origin button opens the popup; a second click closes it without reopening.
    auto *origin = child<QPushButton>("origin");
    QTest::mouseClick(origin, Qt::LeftButton);
    BRELVO_TRY_VERIFY(m_panel->originPopup()->isVisible());
    // Emitting the popup's signal takes the place of a choice made in it, so only the panel's
    // reaction is tested.
    emit m_panel->originPopup()->originChanged(Project::Layer::TopLeft);
    QCOMPARE(image->originPoint(), Project::Layer::TopLeft);
    const int entries = m_project->undoStack()->count();
    emit m_panel->originPopup()->originChanged(Project::Layer::TopLeft);
    // Choosing the origin the layer already has must not add an entry that would undo nothing.
    QCOMPARE(m_project->undoStack()->count(), entries);
}

// The click on the origin button that takes the activation from the open popup hides it first, and its
// press comes within the same millisecond on a fast machine: that press still counts as the one that closed it.
void TestTransformControls::clickThatClosedTheOriginPopupLeavesItClosed()
{
    Project::ImageLayer *image = addImage(QSize(20, 10));
    m_panel->updateSelectedLayer(image);
    TestSupport::showActive(m_panel->window());
    auto *origin = child<QPushButton>("origin");
    PositionOrigin *popup = m_panel->originPopup();
    QTest::mouseClick(origin, Qt::LeftButton);
    BRELVO_TRY_VERIFY(popup->isVisible());
    // The popup must hold the activation before it can lose it; without this wait, the hiding
    // checked below might not be triggered.
    QVERIFY(TestSupport::waitUntilActive(popup));

    // The activation goes back to the panel's window at once, and the click follows it straight away.
    QApplication::setActiveWindow(m_panel->window());
    // Checked without waiting, because the popup must hide as part of the change of activation,
    // before the press arrives.
    QVERIFY(!popup->isVisible());
    QTest::mouseClick(origin, Qt::LeftButton);
    // A reopening could still be waiting in the event queue, so the queue is emptied before the
    // last check.
    QVERIFY(TestLimits::handleQueuedEvents());
    QVERIFY(!popup->isVisible());
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestTransformControls)
#include "tst_transformcontrols.moc"
