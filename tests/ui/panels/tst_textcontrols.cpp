#include "project/Project.h"
#include "project/TextLayer.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "tests/ui/panels/WindowHistoryKeys.h"
#include "ui/panels/TextControls.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/FontDropdownBox.h"
#include "ui/widgets/FontSizeDropdownBox.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SearchableDropdownBoxSelector.h"
#include "ui/widgets/SpinBox.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QWindow>
#include <QVector2D>

#include <memory>

class TestTextControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void familyChoiceIsOneClosingCommand();
    void storedFamilyShowsAsItRenders_data();
    void storedFamilyShowsAsItRenders();
    void sizesTypedAreAnEntryEachAndPixelsBecomePoints_data();
    void sizesTypedAreAnEntryEachAndPixelsBecomePoints();
    void sizeAfterAStepOfTheHistoryIsAnEntryOfItsOwn_data();
    void sizeAfterAStepOfTheHistoryIsAnEntryOfItsOwn();
    void historyKeysInAFieldStepTheDocument_data();
    void historyKeysInAFieldStepTheDocument();
    void leavingAFieldFinishesItsValue_data();
    void leavingAFieldFinishesItsValue();
    void tabBringsTheKeysIntoTheSizeBox();
    void sizeOfNoWholePointStaysWhenNothingIsTyped_data();
    void sizeOfNoWholePointStaysWhenNothingIsTyped();
    void stylesAndCapitalisationToggle();
    void spacingMergesAndAlignmentCloses();
    void pickedColorsAreAnEntryEach();
    void fixedBoxStartsAtTheTextSize();
    void undoingASizeModeGivesBackTheBox_data();
    void undoingASizeModeGivesBackTheBox();
    void resetIsOneMacro();
    void lockedOrHiddenLayerDisablesPanel();

private:
    template <typename T> T *child(const char *name) const { return m_panel->findChild<T *>(QString::fromLatin1(name)); }
    void typeSize(const QString &text);

    QString m_serif;
    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<TextControls> m_panel;
    Project::TextLayer *m_layer = nullptr;
};

void TestTextControls::initTestCase()
{
    const int font = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QVERIFY2(font >= 0, "DejaVuSans.ttf (fonts-dejavu-core) is needed");
    const QStringList families = QFontDatabase().families();
    QVERIFY2(families.contains(QStringLiteral("Liberation Serif")), "fonts-liberation is needed");
    m_serif = QStringLiteral("Liberation Serif");
}

void TestTextControls::init()
{
    m_project = std::make_unique<Project::Project>(QSize(1200, 1800));
    m_project->setDpi(300);
    m_layer = new Project::TextLayer(QStringLiteral("Hello"), QFont(QStringLiteral("DejaVu Sans"), 32), m_project.get());
    m_project->addLayer(m_layer, 0);
    m_project->undoStack()->clear();
    m_panel = std::make_unique<TextControls>();
    m_panel->setProject(m_project.get());
    m_panel->resize(434, 260);
    TestSupport::showActive(m_panel.get());
    m_panel->updateSelectedLayer(m_layer);
}

void TestTextControls::cleanup()
{
    m_panel.reset();
    m_project.reset();
}

void TestTextControls::typeSize(const QString &text)
{
    QLineEdit *editor = child<FontSizeDropdownBox>("fontSize")->editor();
    QTest::mouseClick(editor, Qt::LeftButton);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

void TestTextControls::familyChoiceIsOneClosingCommand()
{
    auto *family = child<FontDropdownBox>("fontFamily");
    QCOMPARE(family->currentText(), m_layer->fontFamily());
    QSignalSpy activated(m_panel.get(), &TextControls::activated);
    QTest::mouseClick(family->selectedItemButton(), Qt::LeftButton);
    BRELVO_TRY_VERIFY(family->selector()->isVisible());
    QLineEdit *search = family->selector()->searchField();
    search->setFocus();
    QTest::keyClicks(search, m_serif);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(family->selector()->listView(), Qt::Key_Return);
    BRELVO_TRY_COMPARE(m_layer->fontFamily(), m_serif);
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(activated.count(), 1);
    QVERIFY(m_layer->fontVariant().isEmpty());
    auto *variant = child<DropdownBox>("fontVariant");
    // The first style, the one the family's text is drawn in while the layer names none.
    QCOMPARE(variant->currentValue().toString(), QFontInfo(QFont(m_serif)).styleName());
    QCOMPARE(variant->currentValue().toString(), QStringLiteral("Regular"));

    // A variant is one closing command too; a size after it starts a new entry.
    variant->setCurrentValue(QFontDatabase().styles(m_serif).last());
    QCOMPARE(m_layer->fontVariant(), QFontDatabase().styles(m_serif).last());
    QCOMPARE(m_project->undoStack()->count(), 2);

    // Families the program cannot use are not offered.
    for (const QString &excluded : Project::TextLayer::unusableFontFamilies())
        QVERIFY(!family->findItem(excluded, Qt::UserRole).isValid());
}

// A stored family the font configuration stands in for with an installed family of the same metrics
// (the default Arial, drawn in Liberation Sans here) shows under its own name with the stand-in's
// styles, as it renders; a family nothing stands in for shows the error and the first family. Showing
// changes nothing in the layer.
void TestTextControls::storedFamilyShowsAsItRenders_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("shown");
    QTest::newRow("stand-in") << "Arial" << true;
    QTest::newRow("nothing like it") << "No Such Font" << false;
}

void TestTextControls::storedFamilyShowsAsItRenders()
{
    QFETCH(QString, family);
    QFETCH(bool, shown);
    auto *layer = new Project::TextLayer(QStringLiteral("Stored"), QFont(QStringLiteral("DejaVu Sans"), 32), m_project.get());
    layer->setFontFamily(family);
    layer->setFontVariant(QStringLiteral("Bold"));
    m_project->addLayer(layer, 0);
    m_project->undoStack()->clear();
    m_panel->updateSelectedLayer(layer);

    auto *familyBox = child<FontDropdownBox>("fontFamily");
    auto *variantBox = child<DropdownBox>("fontVariant");
    QCOMPARE(familyBox->errorMessage().isEmpty(), shown);
    if (shown) {
        QCOMPARE(familyBox->currentText(), family);
        // Listed in order among the installed families.
        const QModelIndex listed = familyBox->findItem(family, Qt::DisplayRole);
        const QAbstractItemModel *families = listed.model();
        QVERIFY(families->rowCount() > 1);
        if (listed.row() > 0)
            QVERIFY(QString::compare(families->index(listed.row() - 1, 0).data().toString(), family, Qt::CaseInsensitive) < 0);
        if (listed.row() + 1 < families->rowCount())
            QVERIFY(QString::compare(families->index(listed.row() + 1, 0).data().toString(), family, Qt::CaseInsensitive) > 0);
        QCOMPARE(variantBox->currentValue().toString(), QStringLiteral("Bold"));
        QVERIFY(variantBox->isEnabled());
    } else {
        QCOMPARE(familyBox->errorMessage(), QStringLiteral("Font %1 not found, default font selected.").arg(family));
        QVERIFY(!familyBox->findItem(family, Qt::DisplayRole).isValid());
    }
    QCOMPARE(layer->fontFamily(), family);
    QCOMPARE(layer->fontVariant(), QStringLiteral("Bold"));
    QCOMPARE(m_project->undoStack()->count(), 0);

    // A layer shown next whose family is found shows no error left from this one.
    m_panel->updateSelectedLayer(m_layer);
    QVERIFY(familyBox->errorMessage().isEmpty());
    QCOMPARE(familyBox->currentText(), m_layer->fontFamily());
}

void TestTextControls::sizesTypedAreAnEntryEachAndPixelsBecomePoints_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("points");
    QTest::newRow("points") << "48" << 48.0;
    // Pixels at the canvas's 300 dpi: 100 x 72 / 300.
    QTest::newRow("pixels at 300 dpi") << "100px" << 24.0;
}

// Each size finished with Return is an undo entry of its own: the window's Undo takes back one size.
void TestTextControls::sizesTypedAreAnEntryEachAndPixelsBecomePoints()
{
    QFETCH(QString, typed);
    QFETCH(double, points);
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    typeSize(QStringLiteral("40"));
    QCOMPARE(m_layer->fontSize(), 40.0);
    typeSize(typed);
    QCOMPARE(m_layer->fontSize(), points);
    QCOMPARE(m_project->undoStack()->count(), 2);
    history.undo()->trigger();
    QCOMPARE(m_layer->fontSize(), 40.0);
    QCOMPARE(child<FontSizeDropdownBox>("fontSize")->editor()->text(), QStringLiteral("40"));
    history.undo()->trigger();
    QCOMPARE(m_layer->fontSize(), 32.0);
    QCOMPARE(child<FontSizeDropdownBox>("fontSize")->editor()->text(), QStringLiteral("32"));
}

void TestTextControls::sizeAfterAStepOfTheHistoryIsAnEntryOfItsOwn_data()
{
    QTest::addColumn<bool>("redo");
    QTest::newRow("after undoing another edit") << false;
    QTest::newRow("after undoing and redoing the size") << true;
}

// A size typed after an undo or a redo is an undo entry of its own: Ctrl+Z takes back only that size,
// not the size typed before the step too.
void TestTextControls::sizeAfterAStepOfTheHistoryIsAnEntryOfItsOwn()
{
    QFETCH(bool, redo);
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    QWindow *keyboard = m_panel->windowHandle();
    const auto press = [keyboard](const QAction *action) { QTest::keySequence(keyboard, action->shortcut()); };

    typeSize(QStringLiteral("40"));
    // Tab leaves the size for the letter spacing, which leaves the window's keys to the window.
    QTest::keyClick(keyboard, Qt::Key_Tab);
    BRELVO_TRY_VERIFY(child<SpinBox>("fontLetterSpacing")->spinBox()->hasFocus());
    if (redo) {
        press(history.undo());
        QCOMPARE(m_layer->fontSize(), 32.0);
        press(history.redo());
    } else {
        QTest::keyClick(keyboard, Qt::Key_Up);
        QCOMPARE(m_layer->letterSpacing(), 101.0);
        press(history.undo());
        QCOMPARE(m_layer->letterSpacing(), 100.0);
    }
    QCOMPARE(m_layer->fontSize(), 40.0);

    typeSize(QStringLiteral("56"));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    BRELVO_TRY_VERIFY(child<SpinBox>("fontLetterSpacing")->spinBox()->hasFocus());
    press(history.undo());
    QCOMPARE(m_layer->fontSize(), 40.0);
    QCOMPARE(child<FontSizeDropdownBox>("fontSize")->editor()->text(), QStringLiteral("40"));
    press(history.undo());
    QCOMPARE(m_layer->fontSize(), 32.0);
}

void TestTextControls::historyKeysInAFieldStepTheDocument_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("size box") << "fontSize";
    QTest::newRow("number field") << "fontLetterSpacing";
}

// Ctrl+Z and Ctrl+Shift+Z typed in a field of the panel step the document's history, in the size box
// as in the number fields: the value typed and finished with Return is undone and redone. Each key is
// pressed while the field holds the keyboard (the undo leaves the field, and the user goes back into
// it), so the field hands it on, not the window's shortcut.
void TestTextControls::historyKeysInAFieldStepTheDocument()
{
    QFETCH(QString, field);
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    QWindow *keyboard = m_panel->windowHandle();
    const bool size = field == QStringLiteral("fontSize");
    QLineEdit *editor = size ? child<FontSizeDropdownBox>("fontSize")->editor()
                             : child<SpinBox>("fontLetterSpacing")->spinBox()->lineEdit();
    const auto value = [this, size] { return size ? m_layer->fontSize() : double(m_layer->letterSpacing()); };
    const auto enterField = [this, size, editor] {
        if (size) {
            QTest::mouseClick(editor, Qt::LeftButton);
            editor->selectAll();
        } else {
            QVERIFY(TestSupport::focusToReplace(child<SpinBox>("fontLetterSpacing")->spinBox()));
        }
        BRELVO_TRY_VERIFY(editor->hasFocus());
    };
    const double before = value();
    enterField();
    if (QTest::currentTestFailed())
        return;
    QTest::keyClicks(editor, QStringLiteral("50"));
    QTest::keyClick(keyboard, Qt::Key_Return);
    QCOMPARE(value(), 50.0);

    QTest::keyClick(keyboard, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(value(), before);
    BRELVO_TRY_COMPARE(editor->text().remove(QLatin1Char('%')).trimmed(), QString::number(before));
    enterField();
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(keyboard, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(value(), 50.0);
    BRELVO_TRY_COMPARE(editor->text().remove(QLatin1Char('%')).trimmed(), QStringLiteral("50"));
}

void TestTextControls::leavingAFieldFinishesItsValue_data()
{
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("Tab away, Shift+Tab back") << true;
    QTest::newRow("a press on another field, a click back") << false;
}

// The letter spacing pushes every number typed as it comes, with no Return to end it: leaving the field,
// by the keys alone or by the mouse alone, finishes the value, so that the value typed on coming back is
// an entry of its own and Ctrl+Z takes back only that one.
void TestTextControls::leavingAFieldFinishesItsValue()
{
    QFETCH(bool, byKeys);
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    QWindow *keyboard = m_panel->windowHandle();
    auto *letterSpacing = child<SpinBox>("fontLetterSpacing")->spinBox();
    QLineEdit *letterSpacingText = letterSpacing->lineEdit();
    auto *lineSpacing = child<SpinBox>("fontLineSpacing")->spinBox();
    // Clicks go through the window, as a user's do: the button is held while the keyboard moves.
    const auto click = [this, keyboard](QWidget *target) {
        const QPoint at = target->mapTo(m_panel.get(), target->rect().center());
        QTest::mousePress(keyboard, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(keyboard, Qt::LeftButton, Qt::NoModifier, at);
    };
    const auto type = [keyboard](const char *keys) {
        for (const char *key = keys; *key; ++key)
            QTest::keyClick(keyboard, *key);
    };

    QVERIFY(TestSupport::focusToReplace(letterSpacing));
    type("150");
    QCOMPARE(m_layer->letterSpacing(), 150.0);
    if (byKeys) {
        QTest::keyClick(keyboard, Qt::Key_Tab);
        BRELVO_TRY_VERIFY(lineSpacing->hasFocus());
        QTest::keyClick(keyboard, Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
        click(lineSpacing->lineEdit());
        BRELVO_TRY_VERIFY(lineSpacing->hasFocus());
        click(letterSpacingText);
    }
    BRELVO_TRY_VERIFY(TestSupport::readyToReplace(letterSpacingText));
    type("200");
    QCOMPARE(m_layer->letterSpacing(), 200.0);
    QCOMPARE(m_project->undoStack()->count(), 2);
    QTest::keySequence(keyboard, history.undo()->shortcut());
    QCOMPARE(m_layer->letterSpacing(), 150.0);
}

// Tab and Shift+Tab bring the keyboard into the size box's editor with its size selected, as into a
// number field, so that the size typed replaces it; Tab leaving the box finishes the size typed there.
void TestTextControls::tabBringsTheKeysIntoTheSizeBox()
{
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    QWindow *keyboard = m_panel->windowHandle();
    QLineEdit *size = child<FontSizeDropdownBox>("fontSize")->editor();
    auto *letterSpacing = child<SpinBox>("fontLetterSpacing")->spinBox();
    const auto typeOverSize = [keyboard, size](const char *keys) {
        if (!TestLimits::waitFor([size] { return size->hasFocus() && size->selectedText() == size->text(); }))
            return false;
        for (const char *key = keys; *key; ++key)
            QTest::keyClick(keyboard, *key);
        return true;
    };

    QVERIFY(TestSupport::focusToReplace(letterSpacing));
    QTest::keyClick(keyboard, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(typeOverSize("40"));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    BRELVO_TRY_VERIFY(letterSpacing->hasFocus());
    QCOMPARE(m_layer->fontSize(), 40.0);
    QTest::keyClick(keyboard, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(typeOverSize("48"));
    QTest::keyClick(keyboard, Qt::Key_Return);
    QCOMPARE(m_layer->fontSize(), 48.0);
    QCOMPARE(m_project->undoStack()->count(), 2);
    QTest::keySequence(keyboard, history.undo()->shortcut());
    QCOMPARE(m_layer->fontSize(), 40.0);
}

void TestTextControls::sizeOfNoWholePointStaysWhenNothingIsTyped_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<bool>("undoes");
    QTest::newRow("Ctrl+Z") << QKeySequence(QKeySequence::Undo) << true;
    QTest::newRow("Tab") << QKeySequence(Qt::Key_Tab) << false;
    QTest::newRow("Return") << QKeySequence(Qt::Key_Return) << false;
}

// A stored project's size of no whole point (sizes typed are rounded to whole points) stays as it is
// when the user goes into the size box and leaves it, or presses a key there, without typing: no size
// is pushed, and Ctrl+Z takes back the edit made before.
void TestTextControls::sizeOfNoWholePointStaysWhenNothingIsTyped()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, undoes);
    m_layer->setFontSize(12.5);
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    QWindow *keyboard = m_panel->windowHandle();
    QLineEdit *editor = child<FontSizeDropdownBox>("fontSize")->editor();
    QCOMPARE(editor->text(), QStringLiteral("12.5"));
    QVERIFY(TestSupport::focusToReplace(child<SpinBox>("fontLetterSpacing")->spinBox()));
    QVERIFY(TestSupport::typeInFocus(QStringLiteral("150")));
    QTest::keyClick(keyboard, Qt::Key_Return);
    QCOMPARE(m_layer->letterSpacing(), 150.0);

    QTest::mouseClick(editor, Qt::LeftButton);
    BRELVO_TRY_VERIFY(editor->hasFocus());
    QTest::keySequence(keyboard, keys);
    QCOMPARE(m_layer->fontSize(), 12.5);
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_layer->letterSpacing(), undoes ? 100.0 : 150.0);
    QCOMPARE(editor->text(), QStringLiteral("12.5"));
}

void TestTextControls::stylesAndCapitalisationToggle()
{
    m_layer->setFontStyles(Project::TextLayer::FontStyles(8));
    auto *underline = child<QPushButton>("fontUnderline");
    QTest::mouseClick(underline, Qt::LeftButton);
    QCOMPARE(int(m_layer->fontStyles()), 12);
    QVERIFY(underline->isChecked());
    QTest::mouseClick(underline, Qt::LeftButton);
    QCOMPARE(int(m_layer->fontStyles()), 8);
    QVERIFY(!underline->isChecked());

    auto *upper = child<QPushButton>("fontUppercase");
    QTest::mouseClick(upper, Qt::LeftButton);
    QCOMPARE(int(m_layer->capitalization()), 1);
    QTest::mouseClick(child<QPushButton>("fontSmallCaps"), Qt::LeftButton);
    QCOMPARE(int(m_layer->capitalization()), 3);
    QTest::mouseClick(child<QPushButton>("fontSmallCaps"), Qt::LeftButton);
    QCOMPARE(int(m_layer->capitalization()), 0);
    for (const char *name : {"fontUppercase", "fontLowercase", "fontSmallCaps", "fontCapitalize"})
        QVERIFY(!child<QPushButton>(name)->isChecked());
    QCOMPARE(m_project->undoStack()->count(), 5);
}

void TestTextControls::spacingMergesAndAlignmentCloses()
{
    auto *lineSpacing = child<SpinBox>("fontLineSpacing");
    QLineEdit *edit = lineSpacing->spinBox()->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    for (int step = 0; step < 5; ++step)
        QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(m_layer->lineSpacing(), 150.0);
    QCOMPARE(m_project->undoStack()->count(), 1);
    m_project->undoStack()->undo();
    QCOMPARE(m_layer->lineSpacing(), 100.0);

    m_project->undoStack()->clear();
    QTest::mouseClick(child<QPushButton>("alignCenter"), Qt::LeftButton);
    QCOMPARE(int(m_layer->alignment()), 4);
    // The checked button again: a command that changes nothing visible.
    QTest::mouseClick(child<QPushButton>("alignCenter"), Qt::LeftButton);
    QCOMPARE(m_project->undoStack()->count(), 2);
    QTest::mouseClick(child<QPushButton>("alignRight"), Qt::LeftButton);
    QCOMPARE(int(m_layer->alignment()), 2);
    QVERIFY(child<QPushButton>("alignRight")->isChecked() && !child<QPushButton>("alignCenter")->isChecked());
}

// Each colour picked is one step of the window's Undo, also when the second pick follows the first
// with nothing finished between them: the click on the well that opens it gives the panel's window
// the keyboard back with the button held, as a window system does for a click into a window.
void TestTextControls::pickedColorsAreAnEntryEach()
{
    const QColor before = m_layer->color();
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    auto *well = child<ColorPickerWell>("fontColor");
    QVERIFY(PanelTest::pickColor(well, QStringLiteral("c83232"), Qt::Key_Return));
    QCOMPARE(m_layer->color(), QColor(0xc8, 0x32, 0x32));

    QWindow *window = m_panel->windowHandle();
    const QPoint onWell = well->mapTo(m_panel.get(), well->rect().center());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, onWell);
    QVERIFY(TestSupport::waitUntilActive(m_panel.get()));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, onWell);
    ColorPicker *picker = well->picker();
    QVERIFY(TestLimits::waitForWindowExposed(picker));
    QVERIFY(TestSupport::waitUntilActive(picker));
    QVERIFY(PanelTest::typeHexColor(picker, QStringLiteral("32c850"), Qt::Key_Return));
    QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
    BRELVO_TRY_VERIFY(!picker->isVisible());
    QCOMPARE(m_layer->color(), QColor(0x32, 0xc8, 0x50));
    QCOMPARE(m_project->undoStack()->count(), 2);

    QVERIFY(TestSupport::waitUntilActive(m_panel.get()));
    QTest::keySequence(window, history.undo()->shortcut());
    QCOMPARE(m_layer->color(), QColor(0xc8, 0x32, 0x32));
    QTest::keySequence(window, history.undo()->shortcut());
    QCOMPARE(m_layer->color(), before);
}

void TestTextControls::fixedBoxStartsAtTheTextSize()
{
    auto *width = child<DoubleSpinBox>("textBoxWidth");
    QVERIFY(!width->isVisibleTo(m_panel.get()));
    const QSize size = m_layer->size();
    QTest::mouseClick(child<QPushButton>("fontFixed"), Qt::LeftButton);
    QVERIFY(m_layer->sizeRestricted());
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_project->undoStack()->text(0), QStringLiteral("Set %1 property: Size Restricted").arg(m_layer->name()));
    QCOMPARE(m_layer->scale(), QVector2D(float(size.width()) / 1200.0f, float(size.height()) / 1800.0f));
    QVERIFY(width->isVisibleTo(m_panel.get()));
    QVERIFY(child<QPushButton>("fontFixed")->isChecked() && !child<QPushButton>("fontAuto")->isChecked());

    // Typing a width keeps the height.
    const float height = m_layer->scale().y();
    QLineEdit *edit = width->spinBox()->lineEdit();
    QVERIFY(TestSupport::clickToReplace(edit));
    QTest::keyClicks(edit, QStringLiteral("25"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(m_layer->scale(), QVector2D(0.25f, height));
}

void TestTextControls::undoingASizeModeGivesBackTheBox_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("installed family") << "DejaVu Sans";
    QTest::newRow("missing family") << "No Such Family";
}

// A fixed box typed to 90 % of a canvas 400 pixels wide, then Auto, which fits the box to the text: the
// window's Undo gives back the box of 360 pixels the user had, and Redo Auto's box again.
void TestTextControls::undoingASizeModeGivesBackTheBox()
{
    QFETCH(QString, family);
    m_project->setCanvasSize(QSize(400, 400), false);
    auto *layer = new Project::TextLayer(QStringLiteral("Brelvo text"), QFont(family, 32), m_project.get());
    m_project->addLayer(layer, 0);
    m_panel->updateSelectedLayer(layer);
    const PanelTest::WindowHistoryKeys history(m_project->undoStack(), m_panel.get());
    const auto state = [layer] {
        QJsonObject json = layer->toJson();
        json.remove(QStringLiteral("textureId"));
        return json;
    };

    QTest::mouseClick(child<QPushButton>("fontFixed"), Qt::LeftButton);
    const QSize textBox = layer->size();
    QVERIFY(textBox.width() < 300);
    QLineEdit *width = child<DoubleSpinBox>("textBoxWidth")->spinBox()->lineEdit();
    QVERIFY(TestSupport::clickToReplace(width));
    QTest::keyClicks(width, QStringLiteral("90"));
    QTest::keyClick(width, Qt::Key_Return);
    QCOMPARE(layer->size(), QSize(360, textBox.height()));
    const QJsonObject fixed = state();

    QTest::mouseClick(child<QPushButton>("fontAuto"), Qt::LeftButton);
    QVERIFY(!layer->sizeRestricted());
    QCOMPARE(layer->size(), textBox);
    const QJsonObject automatic = state();

    QWindow *keyboard = m_panel->windowHandle();
    QTest::keyClick(keyboard, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(layer->sizeRestricted());
    QCOMPARE(layer->size(), QSize(360, textBox.height()));
    QCOMPARE(state(), fixed);
    QVERIFY(child<QPushButton>("fontFixed")->isChecked());
    QCOMPARE(child<DoubleSpinBox>("textBoxWidth")->value(), 90.0);

    QTest::keyClick(keyboard, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(state(), automatic);
    QVERIFY(child<QPushButton>("fontAuto")->isChecked());
}

void TestTextControls::resetIsOneMacro()
{
    auto *reset = child<QPushButton>("resetButton");
    auto *defaults = new Project::TextLayer(QStringLiteral("Plain"), Project::TextLayer::defaultFont(), m_project.get());
    m_project->addLayer(defaults, 0);
    m_panel->updateSelectedLayer(defaults);
    QVERIFY(!reset->isEnabled());

    m_panel->updateSelectedLayer(m_layer);
    m_layer->setSizeRestricted(true);
    m_layer->setScale(QVector2D(0.5f, 0.2f));
    m_layer->setLineSpacing(150);
    QVERIFY(reset->isEnabled());
    const int before = m_project->undoStack()->count();
    QTest::mouseClick(reset, Qt::LeftButton);
    QCOMPARE(m_project->undoStack()->count(), before + 1);
    QCOMPARE(m_project->undoStack()->text(before), QStringLiteral("Reset font adjustments"));
    QCOMPARE(m_layer->fontFamily(), Project::TextLayer::defaultFont().family());
    QVERIFY(!m_layer->sizeRestricted());
    QCOMPARE(m_layer->lineSpacing(), 100.0);
    // Auto again: the box is the text's in the default font, 32 canvas pixels high.
    QFont defaultFace = Project::TextLayer::defaultFont();
    defaultFace.setPixelSize(32);
    const QVector2D scale = m_layer->scale();
    QCOMPARE(QSize(qRound(scale.x() * 1200.0f), qRound(scale.y() * 1800.0f)),
             QFontMetrics(defaultFace).size(0, m_layer->currentText()));
    QVERIFY(!reset->isEnabled());
}

void TestTextControls::lockedOrHiddenLayerDisablesPanel()
{
    m_layer->setLocked(true);
    QVERIFY(!m_panel->isEnabled());
    m_layer->setLocked(false);
    QVERIFY(m_panel->isEnabled());
    m_layer->setVisible(false);
    QVERIFY(!m_panel->isEnabled());
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestTextControls)
#include "tst_textcontrols.moc"
