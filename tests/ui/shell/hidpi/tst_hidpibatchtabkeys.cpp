/*
 * Drives the batch tab of the main window with mouse and key events, then checks where the
 * keyboard focus lands, which settings the typing reaches and which picture a layer exports. The
 * keys go to a window, not to a chosen widget, so the focus alone decides who gets them. The cases
 * change the project and the settings, and each puts its changes back through a scope guard, which
 * also runs when a failed check leaves the case early. Faults met during a walk or inside the
 * modal picker are gathered as texts and checked afterwards in the case itself.
 */
#include "tests/support/TestLimits.h"
#include "tests/ui/shell/hidpi/HidpiWindowFixture.h"

#include "app/Settings.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/commands/CustomExportItemAdd.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/commands/OutputAdd.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/FormatPNG.h"
#include "tests/support/TestLimits.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "ui/export/BatchControls.h"
#include "ui/export/ContentVariationItem.h"
#include "ui/export/ContentVariationSelector.h"
#include "ui/export/ContentVariationsList.h"
#include "ui/export/MetadataControls.h"
#include "ui/export/OutputItem.h"
#include "ui/panels/LayerList.h"
#include "ui/widgets/ToggleButton.h"

#include <QCursor>
#include <QListView>
#include <QScrollArea>
#include <QUndoStack>
#include <QWindow>
#include <QtTest>

// The keys of the batch tab at both ratios: Tab walks its controls and carries typing from field to field.

class HidpiBatchTabKeysTest : public HidpiWindowFixture
{
    Q_OBJECT

private slots:
    void batchTabWalksEveryControlWithTab_data();
    void batchTabWalksEveryControlWithTab();
    void batchTabTakesTypingFromFieldToFieldWithTab();
    void variationPickerStartsFromTheChosenItem();
};

// Qt Test runs the case of the same name once for each row added here. The column's name and type
// must match the QFETCH in that case.
void HidpiBatchTabKeysTest::batchTabWalksEveryControlWithTab_data()
{
    QTest::addColumn<bool>("customList");
    QTest::newRow("content variations") << false;
    QTest::newRow("custom export list") << true;
}

// From the tab toggle, Tab walks every control of the batch tab's panels in reading order, each in
// sight, to the Export button, and Shift+Tab walks them back; each shows a focus frame. Three outputs
// (one of them PNG at a size of its own) make the panels taller than the window.
void HidpiBatchTabKeysTest::batchTabWalksEveryControlWithTab()
{
    QFETCH(bool, customList);
    QUndoStack *stack = project()->undoStack();
    auto *batch = m_window->findChild<BatchControls *>(QStringLiteral("batchWidget"));
    auto *layers = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(batch && layers);
    // The index is read as the guard is made, before the first push, so setIndex later undoes
    // every command the case pushed.
    const auto restore = qScopeGuard([this, batch, stack, index = stack->index()] {
        // The mode is put back by a click, which comes before the edit tab takes the batch tab's
        // place.
        if (batch->contentExportMode() != BatchControls::ContentVariations)
            QTest::mouseClick(batch->contentVariationsButton(), Qt::LeftButton);
        m_window->showEditTab();
        stack->setIndex(index);
    });
    selectPhoto(layers);
    QVERIFY(addPhotoVariation());
    for (const char *name : {"Print", "Web"}) {
        auto *output = new Project::Export::BatchOutput(project()->width(), project()->height());
        output->setName(QString::fromLatin1(name));
        stack->push(new Project::Commands::OutputAdd(project(), output));
    }
    // The last output is the Web one just pushed. Its format and size mode are set directly, not
    // as commands: they need no undo of their own, since undoing its OutputAdd takes the whole
    // output away.
    Project::Export::BatchOutput *web = project()->batchOutputs().last();
    web->setFormat(new Project::Export::FormatPNG);
    web->setSizeMode(Project::Export::BatchOutput::CustomRelayout);
    // Pushed for both data rows, though only the custom list's walk has stops on it.
    stack->push(new Project::Commands::CustomExportItemAdd(
        new Project::Export::BatchItem(project()->layers(), QStringLiteral("Cover"), project()), project()));
    m_window->showBatchTab();
    // A widget has the focus only while its window is the active one, so this comes before all the
    // focus checks.
    TestSupport::showActive(m_window.get());
    if (customList) {
        QTest::mouseClick(batch->customExportListButton(), Qt::LeftButton);
        BRELVO_TRY_COMPARE(batch->contentExportMode(), BatchControls::CustomList);
    } else {
        ContentVariationsList *list = batch->variationsList();
        BRELVO_TRY_COMPARE(list->count(), 1);
        QTest::mouseClick(static_cast<ContentVariationItem *>(list->itemWidget(list->item(0)))->singleButton(),
                          Qt::LeftButton);
        // The row is looked up anew at each try instead of being kept in a pointer, which holds
        // even if the list replaces its widgets after the click. The count is tested first because
        // an empty list has no item 0.
        BRELVO_TRY_VERIFY(list->count() == 1 &&
                          static_cast<ContentVariationItem *>(list->itemWidget(list->item(0)))->selectButton()->isVisible());
    }

    auto *column = m_window->findChild<QWidget *>(QStringLiteral("exportScrollArea"));
    auto *scroller = m_window->findChild<QScrollArea *>(QStringLiteral("exportScroller"));
    auto *toggle = m_window->findChild<QWidget *>(QStringLiteral("tabToggleButton"));
    auto *exportButton = m_window->findChild<QWidget *>(QStringLiteral("exportStartButton"));
    QVERIFY(column && scroller && toggle && exportButton);
    QWindow *keyboard = m_window->windowHandle();
    // The pointer rests in a known place, so that no hover look depends on where it happened to
    // be.
    QCursor::setPos(exportButton->mapToGlobal(exportButton->rect().center()));
    toggle->setFocus(Qt::OtherFocusReason);
    BRELVO_TRY_VERIFY(toggle->hasFocus());
    const KeyboardWalk::Walk walk = KeyboardWalk::walkWithTab(keyboard, column, scroller);
    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(QStringLiteral("; "))));
    QStringList walked;
    for (QWidget *control : walk.controls)
        walked << control->objectName();
    // Each row's controls in the row's order, its hidden format rows and disabled fields passed over.
    const QStringList jpegRow{"OutputItem",      "toggleButton",   "inputFormat",   "inputQuality", "inputProgressive",
                              "inputSaveForWeb", "inputDirectory", "inputFilename", "inputSize"};
    // Width and height are stops in this row alone, because its size mode is CustomRelayout.
    const QStringList pngRow{"OutputItem",     "toggleButton",  "inputFormat", "inputEmbedColorProfile",
                             "inputIncludeTransparency", "inputPngCompression", "inputDirectory", "inputFilename",
                             "inputSize",      "inputSizeWidth", "inputSizeHeight"};
    // Of the two buttons that choose a list, only the chosen one is a stop.
    const QStringList batchPage = customList
                                      ? QStringList{"customExportListButton", "CustomExportItem", "btn_toggleContents", "btn_delete"}
                                      : QStringList{"contentVariationsButton", "toggleSingle", "buttonSelectVariation"};
    const QStringList metadata{"toggle", "inputLayer", "inputCreator", "inputCopyright"};
    // The first two names are the outputs panel's own. The JPEG row stands twice, for the
    // project's first output and for Print, and the PNG row is Web. That makes 2 + 9 + 9 + 11 + 4
    // + 1 = 36 stops before the page, which adds 3 for the variations or 4 for the custom list.
    const QStringList expected = QStringList{"toggle", "addButton"} + jpegRow + jpegRow + pngRow + metadata +
                                 QStringList{"toggle"} + batchPage;
    // Object names repeat from panel to panel, "toggle" three times here, so only the order tells
    // such controls apart.
    QCOMPARE(walked, expected);
    // The Export button is where the walk ends and is not among the walked controls. Descriptions
    // are compared rather than pointers, so a failure names the widget that has the keys.
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(exportButton));
    const QStringList faults = KeyboardWalk::faultsAfterWalk(keyboard, column, walk, toggle, ratio());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// The keys as the user pressed them: a click into Creator, a name, Tab, a copyright, Tab. Copyright
// takes the second text and shows it has the keys; the second Tab goes on to the batch panel.
void HidpiBatchTabKeysTest::batchTabTakesTypingFromFieldToFieldWithTab()
{
    const QString creatorKey = QStringLiteral("metadata/creator");
    const QString copyrightKey = QStringLiteral("metadata/copyright");
    App::Settings &settings = App::Settings::instance();
    const auto restore = qScopeGuard([this, &settings, creatorKey, copyrightKey] {
        // The typed values are removed from the Override level rather than blanked, which leaves
        // no entry of this case there.
        settings.unset(creatorKey, App::Override);
        settings.unset(copyrightKey, App::Override);
        m_window->showEditTab();
    });
    m_window->showBatchTab();
    TestSupport::showActive(m_window.get());
    auto *metadata = m_window->findChild<MetadataControls *>(QStringLiteral("metadataWidget"));
    auto *batch = m_window->findChild<BatchControls *>(QStringLiteral("batchWidget"));
    QVERIFY(metadata && batch);
    QWindow *keyboard = m_window->windowHandle();
    // Each character is sent as Latin-1, so the texts must keep to that set: toLatin1 turns any
    // other character into 0.
    const auto type = [keyboard](const QString &text) {
        for (const QChar key : text)
            QTest::keyClick(keyboard, key.toLatin1());
    };

    clickInWindow(metadata->creatorInput());
    BRELVO_TRY_VERIFY(metadata->creatorInput()->hasFocus());
    type(QStringLiteral("Tour Person"));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    // No waiting is needed here: keyClick delivers the key before it returns, and the focus has
    // moved by then.
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(metadata->copyrightInput()));
    // Taken while the field has the keys. Its counterpart without them is grabbed at the end, once
    // the second Tab has moved them on.
    const QImage withKeys = metadata->copyrightInput()->grab().toImage();
    type(QStringLiteral("(c) Tour 2026"));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(batch->toggle()));

    // Both values are read after the focus has left the fields, so this passes whether a field
    // stores its text at each key or on losing the focus.
    QCOMPARE(settings.value(creatorKey, App::Override, QString()).toString(), QStringLiteral("Tour Person"));
    QCOMPARE(settings.value(copyrightKey, App::Override, QString()).toString(), QStringLiteral("(c) Tour 2026"));
    QVERIFY2(KeyboardWalk::showsFocusFrame(withKeys, metadata->copyrightInput()->grab().toImage(), ratio()),
             "Copyright shows no focus frame while it has the keys");
}

// The item that a row's picker opens on is the one chosen: a three-picture layer exports its third
// picture, "Change selected" opens the picker, Tab gives its grid the keys and the arrows walk on from the
// third picture, Right nowhere. While the grid has the keys it is framed, and so is the picture the keys are on.
void HidpiBatchTabKeysTest::variationPickerStartsFromTheChosenItem()
{
    QUndoStack *stack = project()->undoStack();
    auto *layers = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    auto *batch = m_window->findChild<BatchControls *>(QStringLiteral("batchWidget"));
    QVERIFY(layers && batch);
    const auto restore = qScopeGuard([this, stack, index = stack->index()] {
        m_window->showEditTab();
        stack->setIndex(index);
    });
    selectPhoto(layers);
    QVERIFY(addPhotoVariation());
    QVERIFY(addPhotoVariation());
    auto *photo = qobject_cast<Project::MultiLayer *>(project()->layers().first());
    // The photo's own picture and the two added ones make three, at indexes 0 to 2.
    BRELVO_TRY_COMPARE(photo->itemCount(), 3);
    m_window->showBatchTab();
    TestSupport::showActive(m_window.get());
    ContentVariationsList *list = batch->variationsList();
    // Gives null unless the list has exactly one row, which lets the waits below retry while the
    // list is being filled.
    const auto row = [list] {
        return list->count() == 1 ? static_cast<ContentVariationItem *>(list->itemWidget(list->item(0))) : nullptr;
    };
    BRELVO_TRY_VERIFY(row());
    QTest::mouseClick(row()->singleButton(), Qt::LeftButton);
    // Index 2 is the third picture. The change goes through the undo stack, so the guard takes it
    // back along with the added pictures.
    stack->push(new Project::Commands::LayerPropertyChange(photo, QStringLiteral("exportIndex"), 2, true));
    BRELVO_TRY_VERIFY(row() && row()->selectButton()->isVisible());

    // A local copy, which the lambdas below can capture without the test object.
    const qreal ratio = this->ratio();
    // How many of the pixels along the item's edge, in the grab of the grid's viewport, are in the focus colour.
    const auto framedShare = [ratio](const QImage &viewport, const QRect &item) {
        // The item's place is in logical pixels and the grab in device pixels. The item must lie
        // wholly in the viewport, as pixelColor gives no valid colour outside the image.
        const QRect edge = toDevice(item, ratio);
        int lit = 0;
        int all = 0;
        // The corners are left out here and in the loop below, so no pixel counts twice. An item
        // of 10 by 6 device pixels gives 2 * 8 + 2 * 4 = 24 pixels.
        for (int x = edge.left() + 1; x < edge.right(); ++x) {
            for (const int y : {edge.top(), edge.bottom()}) {
                lit += KeyboardWalk::nearFocusColor(viewport.pixelColor(x, y)) ? 1 : 0;
                ++all;
            }
        }
        for (int y = edge.top() + 1; y < edge.bottom(); ++y) {
            for (const int x : {edge.left(), edge.right()}) {
                lit += KeyboardWalk::nearFocusColor(viewport.pixelColor(x, y)) ? 1 : 0;
                ++all;
            }
        }
        // The cast keeps the fraction that integer division would drop: 23 lit of 24 give about
        // 0.96, which passes the 0.9 asked below, while 21 give 0.875, which does not.
        return double(lit) / all;
    };
    QStringList faults;
    QList<int> chosen;
    bool shown = false;
    // Set up before the click that opens the picker, because that click blocks. The handler fills
    // the locals above by reference and reports through them: a QVERIFY in it would leave only the
    // lambda, and the case would go on.
    const auto picker = TestSupport::whenModalOpens<ContentVariationSelector>(
        [&](ContentVariationSelector *selector) {
            // Escape is sent on every way out, the early return included. Without it the picker's
            // modal loop would go on and the click that opened it would not return.
            const auto close = qScopeGuard([selector] { QTest::keyClick(selector->windowHandle(), Qt::Key_Escape); });
            shown = TestSupport::waitUntilActive(selector);
            QListView *grid = selector->view();
            const auto item = [grid](int row) { return grid->visualRect(grid->model()->index(row, 0)); };
            // Grabbed before Tab as the picture without the keys, against which the focus frame is
            // looked for.
            const QImage withoutKeys = grid->grab().toImage();
            QTest::keyClick(selector->windowHandle(), Qt::Key_Tab);
            if (QApplication::focusWidget() != grid) {
                faults << QStringLiteral("Tab gave the keys to ") + KeyboardWalk::describe(QApplication::focusWidget());
                return;
            }
            // Rows count from 0 and the message from 1, so "item 0" in it means that the grid has
            // no current item.
            if (grid->currentIndex().row() != 2)
                faults << QStringLiteral("the keys are on item %1").arg(grid->currentIndex().row() + 1);
            if (!KeyboardWalk::showsFocusFrame(grid->grab().toImage(), withoutKeys, ratio))
                faults << QStringLiteral("the grid shows no focus frame");
            // The viewport is grabbed, not the whole grid, because visualRect gives places in the
            // viewport's coordinates.
            const QImage third = grid->viewport()->grab().toImage();
            // The third item's edge may miss a tenth of its pixels, but not one pixel of the
            // second's may be in the focus colour.
            if (framedShare(third, item(2)) < 0.9 || framedShare(third, item(1)) > 0)
                faults << QStringLiteral("the frame is not on the third item alone");
            // Nothing lies right of the last item.
            QTest::keyClick(selector->windowHandle(), Qt::Key_Right);
            chosen << photo->exportIndex();
            // The index is read from the layer right after each arrow key, while the picker is
            // still open: moving in the grid is itself the choice.
            QTest::keyClick(selector->windowHandle(), Qt::Key_Left);
            chosen << photo->exportIndex();
            const QImage second = grid->viewport()->grab().toImage();
            if (framedShare(second, item(1)) < 0.9 || framedShare(second, item(2)) > 0)
                faults << QStringLiteral("the frame did not follow the keys to the second item");
            QTest::keyClick(selector->windowHandle(), Qt::Key_Right);
            chosen << photo->exportIndex();
        });
    // The picker runs modally from the button's release, so the click returns once it has closed.
    QTest::mouseClick(row()->selectButton(), Qt::LeftButton);
    // Checked first, since a picker that did not open leaves the list of faults empty too.
    QVERIFY(shown);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // Right at the last item stays on 2, Left goes to 1 and Right comes back to 2.
    QCOMPARE(chosen, (QList<int>{2, 1, 2}));
}

BRELVO_HIDPI_WINDOW_TEST_MAIN(HidpiBatchTabKeysTest)

#include "tst_hidpibatchtabkeys.moc"
