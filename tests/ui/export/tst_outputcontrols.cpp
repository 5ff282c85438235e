/*
 * Drives the output list of the export panel with real mouse, keyboard, clipboard and drop events,
 * then checks the project's outputs and its undo stack. Every test starts from a fresh 1200 by
 * 1800 project without outputs and a shown panel attached to it, and the panel goes away before
 * the project it points to. Edits travel from a row's control into a BatchOutput, and most checks
 * count undo steps to show what merges, what stays separate and what pushes nothing. Outputs also
 * cross between projects as serialized bytes, either pasted or dropped, and have to arrive with
 * their settings but a new id.
 */
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/export/ExportUiTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "ui/export/OutputControls.h"
#include "ui/export/OutputItem.h"
#include "ui/export/OutputList.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DropdownBoxInlineHelp.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/ToggleButton.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QUndoStack>
#include <QtTest>

#include <functional>

using namespace Project::Export;

namespace {

// A new project starts with one default output; these tests begin without any.
void removeOutputs(Project::Project &project)
{
    // The removed outputs are deleted here, so the list is fetched once and used for both calls.
    // Clearing the stack last means no undo step can bring back a deleted output, and tests count
    // their steps from zero.
    const QList<BatchOutput *> outputs = project.batchOutputs();
    project.removeBatchOutputs(outputs);
    qDeleteAll(outputs);
    project.undoStack()->clear();
}

// Gives null when the widget at the index is not an OutputItem, since the result comes from
// qobject_cast. Rows follow the order of the project's outputs, so index 0 is the first output.
OutputItem *rowAt(OutputControls &panel, int index)
{
    return qobject_cast<OutputItem *>(panel.list()->widgetAt(index));
}

// Picks an entry of the list's context menu by keyboard, opened with a right click on `at`.
void contextMenuChoose(OutputControls &panel, const QPoint &at, const QString &text, bool *enabled = nullptr)
{
    // Set by the chooser once it has dealt with the menu, and waited for at the end. The chooser
    // has to be in place before the event is sent, because the menu opens as a result of that
    // event.
    bool done = false;
    const auto chooser = TestSupport::whenPopupOpens([&](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                // Reported before anything is chosen, so a caller also learns the state of a
                // disabled entry. When no entry has this text the caller's variable keeps its
                // value, so it should start with the value the test would reject.
                if (enabled)
                    *enabled = action->isEnabled();
                // Return goes only to an enabled entry. A disabled one falls through to the Escape
                // below, which closes the menu without choosing.
                if (action->isEnabled()) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    done = true;
                    return;
                }
            }
        }
        // Reached when the entry is absent or disabled. The menu must still be closed, or it would
        // stay open and take the input meant for later steps.
        QTest::keyClick(menu, Qt::Key_Escape);
        done = true;
    });
    // The event a right click on the list makes.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, panel.list()->mapToGlobal(at));
    // The position is given in the list's own coordinates, with the global one derived from it, so
    // callers pass points relative to the list and not to the panel.
    QApplication::sendEvent(panel.list(), &event);
    BRELVO_TRY_VERIFY(done);
}

// One output as the clipboard carries it, with no id in front. Several records simply follow each
// other, while a drag payload puts the id before the record.
QByteArray record(const BatchOutput &output)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << output;
    return bytes;
}

// The clipboard takes ownership of the mime data, so it is allocated here and never deleted. The
// body is stored under the list's own type whatever it holds, which lets a test offer malformed
// bytes as if they were outputs.
void putOnClipboard(const QByteArray &body)
{
    auto *data = new QMimeData;
    data->setData(OutputList::outputMimeType, body);
    QApplication::clipboard()->setMimeData(data);
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each data row of the
// data-driven ones, so no output, selection or undo step carries over. The clipboard belongs to
// the application and does carry over, so tests that depend on it fill it themselves.
class TestOutputControls : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project::Project> m_project;
    // Declared after the project so that it is also destroyed first, as it works on the project
    // through a raw pointer.
    std::unique_ptr<OutputControls> m_panel;

private slots:
    // The default output is removed before the panel sees the project, so the panel starts with an
    // empty list. Showing it active matters because the tests send keys to focused controls.
    void init()
    {
        m_project.reset(new Project::Project(QSize(1200, 1800)));
        removeOutputs(*m_project);
        m_panel.reset(new OutputControls);
        m_panel->resize(420, 900);
        m_panel->setProject(m_project.get());
        TestSupport::showActive(m_panel.get());
    }

    // Panel before project: in the other order the panel would for a moment hold a pointer to a
    // deleted project.
    void cleanup()
    {
        m_panel.reset();
        m_project.reset();
    }

    // Follows one output through adding, renaming and a change of format. The undo counts build on
    // each other: the add is step 1 and the rename step 2, so a step inserted earlier shifts the
    // later numbers.
    void addRenameAndSwitchFormat()
    {
        QSignalSpy activated(m_panel.get(), &OutputControls::activated);
        QTest::mouseClick(m_panel->addButton(), Qt::LeftButton);
        QCOMPARE(m_project->batchOutputs().size(), 1);
        QVERIFY(m_panel->isActive());
        QVERIFY(!activated.isEmpty());
        BatchOutput *output = m_project->batchOutputs().first();
        QCOMPARE(output->width(), 1200);
        OutputItem *row = rowAt(*m_panel, 0);
        QVERIFY(row->isSelected());

        // Name: double-click, type, Return: one undo step; a slash cannot be typed.
        QLineEdit *name = row->nameField();
        // The name is locked until a double-click opens it for editing, and Return locks it again.
        QVERIFY(!name->isEnabled());
        QTest::mouseDClick(name, Qt::LeftButton);
        QVERIFY(name->isEnabled());
        // Typing replaces the whole old name, so "Default" leaves nothing behind. With the slash
        // refused, "Web/site" arrives as "Website".
        QTest::keyClicks(name, QStringLiteral("Web/site"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(output->name(), QStringLiteral("Website"));
        QVERIFY(!name->isEnabled());
        QCOMPARE(m_project->undoStack()->count(), 2);
        // Escape and an emptied name restore the stored one.
        QTest::mouseDClick(name, Qt::LeftButton);
        // One Backspace is enough because the double-click selects the whole text. Return on the
        // empty field brings "Website" back and pushes no step, so the count stays at 2.
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(name->text(), QStringLiteral("Website"));
        QCOMPARE(m_project->undoStack()->count(), 2);

        // JPEG to PNG swaps the rows and shows the new PNG's defaults; undo gives the JPEG back.
        Format *jpeg = output->format();
        // Rows are addressed by index: row 1 shows for JPEG and row 2 for PNG. Inserting a row in
        // OutputItem shifts these numbers and those of the label tests.
        QVERIFY(row->rowShown(1) && !row->rowShown(2));
        TestSupport::chooseFromDropdown(row->formatInput(), QStringLiteral("PNG"));
        QCOMPARE(output->format()->type(), Format::Png);
        QVERIFY(!row->rowShown(1) && !row->rowShown(3) && !row->rowShown(4));
        QVERIFY(row->rowShown(2) && row->rowShown(5) && row->rowShown(6));
        QVERIFY(row->transparencyInput()->isChecked());
        QCOMPARE(row->pngCompressionInput()->currentValue().toInt(), int(FormatPNG::Default));
        TestSupport::chooseFromDropdown(row->colorProfileInput(), QStringLiteral("Adobe RGB (1998)"));
        QCOMPARE(int(output->format()->embeddedColorProfile()), int(ColorManagement::E_ADOBERGB));
        // Two undos, since the colour profile and the format were changed in two steps. The
        // pointer comparison below demands the very same JPEG object and not an equal copy, so the
        // replaced format has to stay alive while the undo stack can restore it.
        m_project->undoStack()->undo();
        m_project->undoStack()->undo();
        QCOMPARE(output->format(), jpeg);
        QVERIFY(row->rowShown(1));
    }

    // Each added output takes the first "Default" name no output has, a freed one included.
    void addedOutputsGetNamesOfTheirOwn()
    {
        for (int added = 0; added < 3; ++added)
            QTest::mouseClick(m_panel->addButton(), Qt::LeftButton);
        // Reads the project anew on each call, so the same lambda gives the names before and after
        // the removal.
        const auto names = [this] {
            QStringList names;
            for (const BatchOutput *output : m_project->batchOutputs())
                names << output->name();
            return names;
        };
        QCOMPARE(names(), (QStringList{QStringLiteral("Default"), QStringLiteral("Default 2"), QStringLiteral("Default 3")}));
        QCOMPARE(rowAt(*m_panel, 1)->nameField()->text(), QStringLiteral("Default 2"));
        // Removing the middle output frees "Default 2". The next added one takes that name but is
        // appended at the end, which gives the order Default, Default 3, Default 2.
        m_project->removeBatchOutputs({m_project->batchOutputs().at(1)});
        QTest::mouseClick(m_panel->addButton(), Qt::LeftButton);
        QCOMPARE(names(), (QStringList{QStringLiteral("Default"), QStringLiteral("Default 3"), QStringLiteral("Default 2")}));
    }

    // Shows which edits share an undo step: repeated changes of one property merge, while changes
    // of different properties do not.
    void qualityDragIsOneStepAndWidthEditsMerge()
    {
        QTest::mouseClick(m_panel->addButton(), Qt::LeftButton);
        BatchOutput *output = m_project->batchOutputs().first();
        OutputItem *row = rowAt(*m_panel, 0);
        QUndoStack *stack = m_project->undoStack();
        const int before = stack->count();
        QSlider *slider = row->qualityInput()->slider();
        slider->setFocus();
        // The slider's keys move it step by step, as a drag does; the release ends the gesture.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(slider, Qt::Key_Right);
        // A new JPEG starts at quality 70 and each key press adds 1, so 20 presses give 90. All of
        // them must end up in a single step.
        QCOMPARE(qobject_cast<FormatJPEG *>(output->format())->quality(), 90);
        QCOMPARE(stack->count(), before + 1);
        QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("Set batch output property: Quality"));

        // Size: custom mode enables the numbers; width twice is one step, height another.
        TestSupport::chooseFromDropdown(row->sizeModeInput(), QStringLiteral("Custom size with relayout"));
        QVERIFY(row->widthInput()->isEnabled());
        // Taken after the mode change, so that the step of the mode itself is not counted with the
        // number edits.
        const int afterMode = stack->count();
        // Focuses the box so that typing replaces its number instead of adding digits to it. A
        // failed QVERIFY in here leaves only the lambda, and the test then goes on to the next
        // line.
        const auto typeInto = [](SpinBox *box, const QString &text) {
            QVERIFY(TestSupport::focusToReplace(box->spinBox()));
            QTest::keyClicks(box->spinBox(), text);
        };
        typeInto(row->widthInput(), QStringLiteral("800"));
        typeInto(row->widthInput(), QStringLiteral("700"));
        typeInto(row->heightInput(), QStringLiteral("500"));
        QCOMPARE(output->width(), 700);
        QCOMPARE(output->height(), 500);
        // Width 800 and then 700 make one step and height 500 a second, hence plus 2.
        QCOMPARE(stack->count(), afterMode + 2);

        // Double-click on "Size" resets all three in one step; again it pushes nothing.
        const int beforeReset = stack->count();
        // Row 9 is the size row. Its reset takes the numbers from the canvas, so 700 by 500 goes
        // back to 1200 by 1800. The second double-click finds everything at its default and must
        // leave the stack as it is.
        QTest::mouseDClick(row->rowLabel(9), Qt::LeftButton);
        QCOMPARE(output->sizeMode(), BatchOutput::MatchCanvas);
        QCOMPARE(output->width(), 1200);
        QCOMPARE(output->height(), 1800);
        QCOMPARE(stack->count(), beforeReset + 1);
        QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("Reset size"));
        QVERIFY(!row->widthInput()->isEnabled());
        QTest::mouseDClick(row->rowLabel(9), Qt::LeftButton);
        QCOMPARE(stack->count(), beforeReset + 1);
    }

    // Each entry names the index of a row label and whether a double-click on it changes anything.
    // Transparency is never altered on the TIFF, so its reset has to leave the stack empty.
    void labelDoubleClicksReset_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("pushes");
        QTest::newRow("format on TIFF") << 0 << true;
        QTest::newRow("folder") << 7 << true;
        QTest::newRow("filename") << 8 << true;
        QTest::newRow("transparency on TIFF") << 5 << false;
    }

    // The output gets a format, pattern and folder that differ from the defaults, so a reset of
    // any of these has something to undo.
    void labelDoubleClicksReset()
    {
        QFETCH(int, row);
        QFETCH(bool, pushes);
        auto *output = new BatchOutput(1200, 1800);
        output->setFormat(new Project::Export::FormatTIFF);
        output->setFilenamePattern(QStringLiteral("{sequence}-{content.name}"));
        qobject_cast<DestinationLocal *>(output->destination())->setDirectory(QStringLiteral("/tmp/elsewhere"));
        m_project->addBatchOutput(output);
        // Emptied after the setup, so the count below measures the double-click alone.
        m_project->undoStack()->clear();
        QTest::mouseDClick(rowAt(*m_panel, 0)->rowLabel(row), Qt::LeftButton);
        QCOMPARE(m_project->undoStack()->count(), pushes ? 1 : 0);
        // Resetting the format replaces the TIFF with a JPEG at its default quality, and resetting
        // the filename cuts "{sequence}-{content.name}" back to "{sequence}".
        if (row == 0) {
            auto *jpeg = qobject_cast<FormatJPEG *>(output->format());
            QVERIFY(jpeg);
            QCOMPARE(jpeg->quality(), 70);
        } else if (row == 7) {
            QCOMPARE(qobject_cast<DestinationLocal *>(output->destination())->directory(),
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        } else if (row == 8) {
            QCOMPARE(output->filenamePattern(), QStringLiteral("{sequence}"));
        }
    }

    // Tab walks a row's shown and enabled controls, then goes on past the row to the next one, and
    // Shift+Tab comes back the same way, also from a collapsed row; the panel sits in the column of
    // panels as the batch tab holds it.
    void tabWalksTheVisibleControlsAndGoesOnPastTheRow()
    {
        // Uses a panel of its own inside a host column, so there is a widget after the panel for
        // Tab to reach. The panel from init() stays attached to the same project.
        KeyboardWalk::ColumnHost host;
        auto *panel = new OutputControls;
        panel->setProject(m_project.get());
        host.addPanel(panel);
        host.resize(460, 900);
        TestSupport::showActive(&host);
        QTest::mouseClick(panel->addButton(), Qt::LeftButton);
        QTest::mouseClick(panel->addButton(), Qt::LeftButton);
        BRELVO_TRY_COMPARE(panel->list()->count(), 2);
        OutputItem *first = rowAt(*panel, 0);
        OutputItem *second = rowAt(*panel, 1);
        // This size mode leaves the height field enabled, which makes it the last Tab stop of the
        // first row. The walk over the row's end starts from there.
        TestSupport::chooseFromDropdown(first->sizeModeInput(), QStringLiteral("Filled crop"));
        // The dropdown's popup can take the activation away from the host, and key presses need an
        // active window with a focus widget.
        QVERIFY(TestSupport::waitUntilActive(&host));
        QTest::mouseClick(second->toggleButton(), Qt::LeftButton);
        QVERIFY(!second->contentsWidget()->isVisible());
        // A composite control hands its focus to an inner widget such as the spin box's editor, so
        // focus on a descendant counts as focus in the control.
        const auto focusIn = [](QWidget *control) {
            QWidget *focus = QApplication::focusWidget();
            return focus == control || (focus && control->isAncestorOf(focus));
        };

        first->toggleButton()->setFocus(Qt::TabFocusReason);
        // The disabled name field is passed over.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QVERIFY(focusIn(first->formatInput()));
        // Jumps to the last control instead of tabbing through the whole row. From here Tab has to
        // leave the row, stopping first on the next row itself and then on its toggle.
        first->heightInput()->spinBox()->setFocus(Qt::TabFocusReason);
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(second));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(second->toggleButton()));
        // The collapsed row's controls are hidden: past its toggle the column goes on.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(host.after()));

        // Walks back from the widget after the panel through the same stops in reverse. It ends in
        // the first row's height field, so the collapsed row is passed without getting stuck in
        // its hidden controls.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Backtab, Qt::ShiftModifier));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(second->toggleButton()));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Backtab, Qt::ShiftModifier));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(second));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Backtab, Qt::ShiftModifier));
        QVERIFY(focusIn(first->heightInput()));
    }

    // Gives the first output a value other than the default for format, profile, compression,
    // pattern and folder, so a setting lost in the copy cannot pass unnoticed.
    void copyPasteAcrossProjectsKeepsSettings()
    {
        auto *first = new BatchOutput(1200, 1800);
        first->setName(QStringLiteral("Print"));
        auto *png = new FormatPNG;
        png->setEmbeddedColorProfile(ColorManagement::E_ADOBERGB);
        png->setCompressionFormat(FormatPNG::Maximum);
        first->setFormat(png);
        first->setFilenamePattern(QStringLiteral("{sequence}-{content.name}"));
        qobject_cast<DestinationLocal *>(first->destination())->setDirectory(QStringLiteral("/tmp/prints"));
        auto *second = new BatchOutput(1200, 1800);
        second->setName(QStringLiteral("Web"));
        m_project->addBatchOutput(first);
        m_project->addBatchOutput(second);

        // Select both with Ctrl and copy from the context menu.
        QTest::mouseClick(rowAt(*m_panel, 0), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        QTest::mouseClick(rowAt(*m_panel, 1), Qt::LeftButton, Qt::ControlModifier, QPoint(3, 3));
        QCOMPARE(m_panel->list()->selectedWidgets().size(), 2);
        contextMenuChoose(*m_panel, rowAt(*m_panel, 1)->geometry().topLeft() + QPoint(3, 3), QStringLiteral("Copy"));

        // Declared before its panel, so the panel is destroyed first here too. The canvas differs
        // from that of the source project.
        Project::Project other(QSize(640, 480));
        removeOutputs(other);
        OutputControls otherPanel;
        otherPanel.resize(420, 900);
        otherPanel.setProject(&other);
        TestSupport::showActive(&otherPanel);
        // An empty list hides itself: the main window's Paste command reaches the panel.
        otherPanel.pasteItems();
        QCOMPARE(other.batchOutputs().size(), 2);
        QCOMPARE(other.undoStack()->count(), 1);
        QCOMPARE(other.undoStack()->text(0), QStringLiteral("Paste output(s)"));
        // Written last to first, appended in that order.
        BatchOutput *pasted = other.batchOutputs().at(1);
        QCOMPARE(other.batchOutputs().at(0)->name(), QStringLiteral("Web"));
        QCOMPARE(pasted->name(), QStringLiteral("Print"));
        // A pasted output must get an id of its own, since the id tells outputs apart.
        QVERIFY(pasted->id() != first->id());
        QCOMPARE(pasted->format()->type(), Format::Png);
        QCOMPARE(int(pasted->format()->embeddedColorProfile()), int(ColorManagement::E_ADOBERGB));
        QCOMPARE(qobject_cast<FormatPNG *>(pasted->format())->compressionFormat(), FormatPNG::Maximum);
        QCOMPARE(pasted->filenamePattern(), first->filenamePattern());
        QCOMPARE(qobject_cast<DestinationLocal *>(pasted->destination())->directory(), QStringLiteral("/tmp/prints"));
        // Only the last pasted output stays selected.
        QCOMPARE(otherPanel.list()->selectedWidgets().size(), 1);
        QVERIFY(pasted->selected());
    }

    // Each entry pairs a clipboard body with the number of outputs it may add. Damage at the start
    // yields none, while damage after a complete record costs only what follows that record.
    void foreignClipboardBodiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("added");
        BatchOutput valid(10, 10);
        const QByteArray good = record(valid);
        // Builds a raw body from stream operations, for bytes that serializing a real output would
        // not produce.
        const auto body = [](const std::function<void(QDataStream &)> &write) {
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            write(stream);
            return bytes;
        };
        QTest::newRow("text") << QByteArray("hello world") << 0;
        QTest::newRow("name of a foreign type")
            << body([](QDataStream &stream) { stream << qint32(1) << QStringLiteral("name") << QVariant(QStringList{QStringLiteral("x")}); })
            << 0;
        // The largest qint32, 2147483647, with nothing after it. The reader has to give up when
        // the data ends instead of trusting the number.
        QTest::newRow("huge count") << body([](QDataStream &stream) { stream << qint32(0x7fffffff); }) << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("truncated") << good.left(good.size() / 2) << 0;
        // The length is passed explicitly, so exactly four bytes follow the good record. Read as a
        // qint32 they are -1, and the output before them is still added.
        QTest::newRow("good then garbage") << good + QByteArray("\xff\xff\xff\xff", 4) << 1;
        QTest::newRow("two good") << good + good << 2;
    }

    void foreignClipboardBodiesAreRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, added);
        putOnClipboard(body);
        m_panel->pasteItems();
        QCOMPARE(m_project->batchOutputs().size(), added);
        // However many outputs a paste adds, it is one step, so two good records also give 1. A
        // paste that adds nothing must not leave an empty step behind.
        QCOMPARE(m_project->undoStack()->count(), added > 0 ? 1 : 0);
    }

    void nonClipboardFormatLeavesPasteDisabled()
    {
        // The list hides itself while it is empty, so it needs an output before it can take a
        // right click.
        m_project->addBatchOutput(new BatchOutput(1200, 1800));
        QApplication::clipboard()->setText(QStringLiteral("plain"));
        // Starts as true, so the test also fails if the menu has no Paste entry to report on.
        bool pasteEnabled = true;
        contextMenuChoose(*m_panel, QPoint(5, 5), QStringLiteral("Paste"), &pasteEnabled);
        QVERIFY(!pasteEnabled);
        QCOMPARE(m_project->batchOutputs().size(), 1);
    }

    // A project can hold a profile or pattern that its dropdown does not offer. The row has to
    // show such a value as it is, because falling back to a listed entry could overwrite it in the
    // output.
    void storedValuesTheDropdownsDoNotListStillShow()
    {
        auto *output = new BatchOutput(1200, 1800);
        auto *png = new FormatPNG;
        png->setEmbeddedColorProfile(ColorManagement::E_SRGB_LINEAR);
        output->setFormat(png);
        output->setFilenamePattern(QStringLiteral("{sequence}-made-elsewhere"));
        m_project->addBatchOutput(output);
        OutputItem *row = rowAt(*m_panel, 0);
        QVERIFY(row);
        QCOMPARE(row->filenameInput()->currentValue().toString(), QStringLiteral("{sequence}-made-elsewhere"));
        QCOMPARE(row->colorProfileInput()->currentValue().toInt(), int(ColorManagement::E_SRGB_LINEAR));
        // Showing them pushed nothing back.
        QCOMPARE(output->filenamePattern(), QStringLiteral("{sequence}-made-elsewhere"));
        QCOMPARE(m_project->undoStack()->count(), 0);
    }

    void droppedForeignOutputJoinsTheProject()
    {
        m_project->addBatchOutput(new BatchOutput(1200, 1800));
        m_project->addBatchOutput(new BatchOutput(1200, 1800));
        // Never added to the project, so its id matches none of the outputs there and the drop
        // cannot be taken for a move within the list.
        BatchOutput foreign(640, 480);
        foreign.setName(QStringLiteral("Foreign"));
        QByteArray payload;
        {
            QDataStream stream(&payload, QIODevice::WriteOnly);
            // A drag carries the id ahead of the record. Without it the list would read the start
            // of the record as an id.
            stream << foreign.id() << foreign;
        }
        QMimeData data;
        data.setData(OutputList::outputMimeType, payload);
        const QPoint at = rowAt(*m_panel, 0)->geometry().center();
        // The events are sent straight to the list, with the enter before the drop as in a real
        // drag. Both refer to the mime data without owning it, so it has to outlive them.
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_panel->list(), &enter);
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_panel->list(), &drop);

        QCOMPARE(m_project->batchOutputs().size(), 3);
        BatchOutput *joined = nullptr;
        // Looked up by name, so the test does not depend on where among the others the drop
        // inserts it.
        for (BatchOutput *output : m_project->batchOutputs()) {
            if (output->name() == QLatin1String("Foreign"))
                joined = output;
        }
        QVERIFY(joined);
        QVERIFY(joined->id() != foreign.id());
        QCOMPARE(m_project->undoStack()->count(), 1);
        // Connected like an added output: canvas size follows and edits mark the project modified.
        m_project->setModified(false);
        joined->setFilenamePattern(QStringLiteral("{sequence}-x"));
        QVERIFY(m_project->modified());
        // The dropped output came in 640 wide but follows the canvas, so its width turns into 300.
        m_project->setCanvasSize(QSize(300, 200), false);
        QCOMPARE(joined->width(), 300);
        // A single undo takes the dropped output out again, so the drop must still be the newest
        // step. The direct pattern edit and the canvas change may not have pushed one on top of
        // it.
        m_project->undoStack()->undo();
        QCOMPARE(m_project->batchOutputs().size(), 2);
    }
};

// Widgets need a full QApplication. As the test class is declared in a source file, its moc output
// has to be included below it.
BRELVO_TEST_MAIN_WITH(QApplication, TestOutputControls)
#include "tst_outputcontrols.moc"
