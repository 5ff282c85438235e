// The batch panel with its content-variation rows and selector and the custom export list, driven
// by mouse and keyboard; the document's export settings read back after each step.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/export/BatchItem.h"
#include "project/export/ContentVariations.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/export/ExportUiTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "ui/export/BatchControls.h"
#include "ui/export/ContentVariationItem.h"
#include "ui/export/ContentVariationSelector.h"
#include "ui/export/ContentVariationsList.h"
#include "ui/export/CustomExportItem.h"
#include "ui/export/CustomExportItemCreateDialog.h"
#include "ui/export/CustomExportList.h"
#include "ui/widgets/ToggleButton.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using Project::MultiLayer;

// The slots share only the picture folder and font family that initTestCase sets up; each builds
// its own projects and widgets. A change of export mode makes the panel build its rows anew, so a
// row pointer is short-lived and the slots call row() again after a step instead of keeping one.
class TestBatchPanel : public QObject
{
    Q_OBJECT

    QString m_assets;
    // The family name of the font file loaded in initTestCase, used for the text layers.
    QString m_font;

    // Makes a layer whose item indexes follow the order of files, which may name a picture twice.
    // The list must not be empty, since the first file goes to the constructor. The layer is not
    // yet in the project: the caller adds it.
    Project::ImageLayer *imageLayer(Project::Project &project, const QStringList &files, const QString &name)
    {
        // The project hands out a weak pointer; holding the locked one keeps the asset manager
        // alive while the items are made.
        auto assets = project.assetManager().lock();
        auto *layer = new Project::ImageLayer(assets->assetForFile(m_assets + QLatin1Char('/') + files.first()));
        for (int i = 1; i < files.size(); ++i)
            layer->addItem(assets->assetForFile(m_assets + QLatin1Char('/') + files.at(i)));
        layer->setName(name);
        return layer;
    }

    // The text counterpart of imageLayer(), with the same rule: at least one text, and item
    // indexes in the order given.
    Project::TextLayer *textLayer(Project::Project &project, const QStringList &texts, const QString &name)
    {
        auto *layer = new Project::TextLayer(texts.first(), QFont(m_font, 12), &project);
        for (int i = 1; i < texts.size(); ++i)
            layer->appendItem(new Project::TextLayerItem(texts.at(i), layer));
        layer->setName(name);
        return layer;
    }

    // The panel on the project, shown, with the rows the main window has it build for the batch tab.
    static std::unique_ptr<BatchControls> shownPanel(Project::Project &project)
    {
        // The panel keeps working on the project it is given, so callers declare the project first
        // and the panel is destroyed before it.
        auto panel = std::make_unique<BatchControls>();
        panel->resize(420, 500);
        panel->setProject(&project);
        TestSupport::showActive(panel.get());
        // The rows are requested explicitly here, after the panel is shown; the tests that build
        // their panel by hand do the same.
        panel->updateContentVariations();
        return panel;
    }

    // The index is the row's place in the list, which in these tests is also the layer's index in
    // the project. The pointer must not be used after a step that rebuilds the rows.
    static ContentVariationItem *row(BatchControls &panel, int index)
    {
        ContentVariationsList *list = panel.variationsList();
        return qobject_cast<ContentVariationItem *>(list->itemWidget(list->item(index)));
    }

    // The row's preview once its thumbnail, read off the window's thread, shows: once the pixel at the
    // point has the colour; the preview as it is then, or as it is when the wait gives up.
    static QImage previewShowing(BatchControls &panel, int index, const QPoint &point, const QColor &colour)
    {
        QImage preview;
        // The row is looked up again on each try, because it may be replaced during the wait.
        // valid() comes first, since the label may still have no pixmap and an empty image has no
        // pixel to read. If the wait gives up, the caller's own comparisons fail on the image
        // returned.
        TestLimits::waitFor([&] {
            preview = row(panel, index)->previewLabel()->pixmap(Qt::ReturnByValue).toImage();
            return preview.valid(point) && QColor(preview.pixel(point)) == colour;
        }, "the row's preview");
        return preview;
    }

private slots:
    void initTestCase()
    {
        const int font = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        // addApplicationFont() returns -1 when the file cannot be loaded, which stops the run here
        // instead of letting text layers use some other font.
        QVERIFY(font >= 0);
        m_font = QFontDatabase::applicationFontFamilies(font).value(0);
        m_assets = TestSupport::testRoot() + QStringLiteral("/assets");
        QVERIFY(QDir().mkpath(m_assets));
        // Left half red, right half blue, so the preview's crop shows.
        for (const QSize &size : {QSize(600, 300), QSize(300, 600)}) {
            // An opaque format saved as PNG, which is lossless, so the tests can look for exact
            // red and blue.
            QImage picture(size, QImage::Format_RGB32);
            QPainter painter(&picture);
            painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
            // The second half takes the remaining width, so an odd width would leave no unpainted
            // column; at 600 both halves are 300.
            painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
            // Painting has to be finished before the image is saved, and the painter would
            // otherwise stay active until the end of the loop body.
            painter.end();
            // The size becomes the file name, 600x300.png and 300x600.png, which the tests use to
            // pick a shape.
            QVERIFY(picture.save(m_assets + QStringLiteral("/%1x%2.png").arg(size.width()).arg(size.height())));
        }
    }

    void modesAndEmptyStates()
    {
        Project::Project project(QSize(100, 100));
        BatchControls panel;
        panel.resize(420, 500);
        panel.setProject(&project);
        TestSupport::showActive(&panel);
        panel.updateContentVariations();
        QVERIFY(panel.noLayersState()->isVisible());
        QVERIFY(!panel.variationOptions()->isVisible());
        // Layers without several items: still the empty state.
        project.addLayer(new Project::SolidLayer, 0);
        // A solid layer has no items to choose from and this image layer has just one, so neither
        // gives a variation.
        project.addLayer(imageLayer(project, {QStringLiteral("600x300.png")}, QStringLiteral("Single")), 0);
        QVERIFY(panel.noLayersState()->isVisible());

        QSignalSpy changed(&panel, &BatchControls::contentExportModeChanged);
        QTest::mouseClick(panel.contentVariationsButton(), Qt::LeftButton);
        // The variations tab is already the current one, so clicking it announces nothing. Over
        // the clicks below the count goes 1, 1, 2: it rises only when the mode really changes.
        QCOMPARE(changed.count(), 0);
        QTest::mouseClick(panel.customExportListButton(), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(panel.contentExportMode(), BatchControls::CustomList);
        QCOMPARE(panel.pages()->currentIndex(), 1);
        QTest::mouseClick(panel.customExportListButton(), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QTest::mouseClick(panel.contentVariationsButton(), Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(panel.contentExportMode(), BatchControls::ContentVariations);

        // The toggle folds the pages away and brings them back; isVisible() also takes hidden
        // parents into account, so it holds whichever widget is the one hidden.
        QTest::mouseClick(panel.toggle(), Qt::LeftButton);
        QVERIFY(!panel.pages()->isVisible());
        QTest::mouseClick(panel.toggle(), Qt::LeftButton);
        QVERIFY(panel.pages()->isVisible());
    }

    void rowsFollowTheLayersAndSwitchAllOrSingle()
    {
        Project::Project project(QSize(100, 100));
        auto *photos = imageLayer(project, {QStringLiteral("600x300.png"), QStringLiteral("300x600.png"), QStringLiteral("600x300.png")},
                                  QStringLiteral("Photos"));
        auto *captions = textLayer(project, {QStringLiteral("One"), QStringLiteral("Two")}, QStringLiteral("Captions"));
        project.addLayer(photos, 0);
        project.addLayer(captions, 1);
        const std::unique_ptr<BatchControls> shown = shownPanel(project);
        BatchControls &panel = *shown;
        QVERIFY(panel.variationOptions()->isVisible());
        QCOMPARE(panel.variationsList()->count(), 2);
        // The list grows to fit its two rows instead of scrolling. The height settles with the
        // layout after the rows are made, hence the wait, and the scroll bar is checked only after
        // that.
        BRELVO_TRY_COMPARE(panel.variationsList()->height(), 72);
        QVERIFY(!panel.variationsList()->verticalScrollBar()->isVisible());
        QCOMPARE(row(panel, 0)->nameLabel()->text(), QStringLiteral("Photos"));
        QCOMPARE(row(panel, 0)->countLabel()->text(), QStringLiteral("3 variations"));
        QCOMPARE(row(panel, 1)->nameLabel()->text(), QStringLiteral("Captions"));

        // "Single" on the photos: one command, and every row rebuilt showing the preview.
        QPointer<ContentVariationItem> before = row(panel, 0);
        QTest::mouseClick(row(panel, 0)->singleButton(), Qt::LeftButton);
        QCOMPARE(photos->exportMode(), MultiLayer::Single);
        QCOMPARE(project.undoStack()->count(), 1);
        // The old row can outlive the click that replaced it. Its QPointer clearing proves that
        // the row was rebuilt and not just updated.
        BRELVO_TRY_VERIFY(!before);
        // Good only until the next rebuild; the steps after the preview checks fetch their rows
        // afresh.
        ContentVariationItem *single = row(panel, 0);
        QVERIFY(single->singleButton()->isChecked());
        QVERIFY(single->singleOptions()->isVisible());
        QVERIFY(!single->countLabel()->isVisible());
        // The 600 x 300 item is a 60 x 30 thumbnail showing its middle 40 pixels.
        const QImage preview = previewShowing(panel, 0, QPoint(0, 15), Qt::red);
        // The crop keeps thumbnail columns 10 to 49 and the colours meet at column 30, which is x
        // = 20 in the preview. So x = 0 is red and x = 39 is blue; a thumbnail squeezed to 40
        // pixels would not have this size of 40 x 30.
        QCOMPARE(preview.size(), QSize(40, 30));
        QCOMPARE(QColor(preview.pixel(0, 15)), QColor(Qt::red));
        QCOMPARE(QColor(preview.pixel(39, 15)), QColor(Qt::blue));
        // The text row has no preview.
        QTest::mouseClick(row(panel, 1)->singleButton(), Qt::LeftButton);
        QVERIFY(!row(panel, 1)->previewLabel()->isVisible());
        // Takes back the text layer's switch alone; the photos stay on Single, which the next
        // preview needs.
        project.undoStack()->undo();
        QCOMPARE(captions->exportMode(), MultiLayer::All);

        // The 300 x 600 item: scaled to 15 x 30 and centred at x = 12 over the checkerboard.
        project.undoStack()->push(new Project::Commands::LayerPropertyChange(photos, QStringLiteral("exportIndex"), 1, true));
        const QImage tall = previewShowing(panel, 0, QPoint(13, 15), Qt::red);
        // The picture covers x = 12 to 26, from (40 - 15) / 2 rounded down. Columns 11 and 27 lie
        // just outside and must show the dark checkerboard, while 13 and 25 are one pixel inside,
        // clear of the blended rim.
        QCOMPARE(QColor(tall.pixel(11, 15)).red() < 60, true);
        QCOMPARE(QColor(tall.pixel(13, 15)), QColor(Qt::red));
        QCOMPARE(QColor(tall.pixel(25, 15)), QColor(Qt::blue));
        QCOMPARE(QColor(tall.pixel(27, 15)).blue() < 60, true);
    }

    // "Single" starts from the item the canvas shows, in one undo step, and the batch takes that item;
    // pressed again it keeps the item chosen since.
    void singleStartsFromTheItemShown()
    {
        Project::Project project(QSize(100, 100));
        auto *photos = imageLayer(project, {QStringLiteral("600x300.png"), QStringLiteral("300x600.png"), QStringLiteral("600x300.png")},
                                  QStringLiteral("Photos"));
        project.addLayer(photos, 0);
        // Changes the item shown but not the export index, which is still 0, so the two can be
        // told apart below. It adds nothing to the undo stack either, as the count of 1 after the
        // click shows.
        photos->setCurrentIndex(1);
        const std::unique_ptr<BatchControls> shown = shownPanel(project);
        BatchControls &panel = *shown;

        QTest::mouseClick(row(panel, 0)->singleButton(), Qt::LeftButton);
        QCOMPARE(photos->exportMode(), MultiLayer::Single);
        QCOMPARE(photos->exportIndex(), 1);
        // The click changes two properties, mode and index, in one command. That is why the single
        // undo below brings back both All and index 0.
        QCOMPARE(project.undoStack()->count(), 1);
        // Ties the panel to the export itself: the first variation of the batch must name the item
        // with index 1.
        QCOMPARE(Project::Export::firstContentVariation(&project).first().itemId, photos->item(1)->id());
        // The preview is the tall item's: 15 pixels wide in the middle of the checkerboard.
        const QImage preview = previewShowing(panel, 0, QPoint(13, 15), Qt::red);
        QVERIFY(QColor(preview.pixel(11, 15)).red() < 60);
        QCOMPARE(QColor(preview.pixel(13, 15)), QColor(Qt::red));

        project.undoStack()->undo();
        QCOMPARE(photos->exportMode(), MultiLayer::All);
        QCOMPARE(photos->exportIndex(), 0);
        // Redo restores Single with item 1, then the index is moved to 2. Pressing Single once
        // more must not start over from item 1.
        project.undoStack()->redo();
        project.undoStack()->push(new Project::Commands::LayerPropertyChange(photos, QStringLiteral("exportIndex"), 2, true));
        QTest::mouseClick(row(panel, 0)->singleButton(), Qt::LeftButton);
        QCOMPARE(photos->exportIndex(), 2);
    }

    // The mode tabs are one stop, and so is each row's All and Single, at the choice made however it
    // was made; the arrow keys and clicks choose, and either way the keys are on the choice though the
    // rows are made anew for it. The panel sits in the column of panels as the batch tab holds it.
    void keysChooseAndStayOnTheChoiceMade()
    {
        Project::Project project(QSize(100, 100));
        auto *photos = imageLayer(project, {QStringLiteral("600x300.png"), QStringLiteral("300x600.png")}, QStringLiteral("Photos"));
        auto *captions = textLayer(project, {QStringLiteral("One"), QStringLiteral("Two")}, QStringLiteral("Captions"));
        project.addLayer(photos, 0);
        project.addLayer(captions, 1);
        // Declared after the project, so the host and the panel in it go first.
        KeyboardWalk::ColumnHost host;
        auto *panel = new BatchControls;
        panel->setProject(&project);
        host.addPanel(panel);
        host.resize(460, 600);
        TestSupport::showActive(&host);
        panel->updateContentVariations();
        QCOMPARE(panel->variationsList()->count(), 2);
        // Reads the focus at the moment of the call, so the waiting comparisons see it move to a
        // rebuilt row.
        const auto focus = [] { return QApplication::focusWidget(); };

        // Start on the mode tabs. One Tab goes straight to the first row, past the custom list
        // tab, because the two tabs are a single stop.
        panel->contentVariationsButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(focus(), static_cast<QWidget *>(row(*panel, 0)->allButton()));
        QPointer<ContentVariationItem> before = row(*panel, 0);
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Right));
        QCOMPARE(photos->exportMode(), MultiLayer::Single);
        // Wait for the old row to go before looking at the focus; otherwise the keys might still
        // be on a button about to disappear.
        BRELVO_TRY_VERIFY(!before);
        BRELVO_TRY_COMPARE(focus(), static_cast<QWidget *>(row(*panel, 0)->singleButton()));
        // A row on Single has a further stop, its select button, so it takes two Tabs to get from
        // here to the next row.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(focus(), static_cast<QWidget *>(row(*panel, 0)->selectButton()));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(focus(), static_cast<QWidget *>(row(*panel, 1)->allButton()));
        // The same way back: from row 1 to the select button of row 0, then to its Single button,
        // which is now the chosen one.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Backtab, Qt::ShiftModifier));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Backtab, Qt::ShiftModifier));
        QCOMPARE(focus(), static_cast<QWidget *>(row(*panel, 0)->singleButton()));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Left));
        QCOMPARE(photos->exportMode(), MultiLayer::All);
        BRELVO_TRY_COMPARE(focus(), static_cast<QWidget *>(row(*panel, 0)->allButton()));

        // A click chooses as a key does: the keys are on the new row's switch, whose arrows choose on.
        QTest::mouseClick(row(*panel, 1)->singleButton(), Qt::LeftButton);
        QCOMPARE(captions->exportMode(), MultiLayer::Single);
        // Waited for, because the clicked button belongs to the row being replaced and the focus
        // has to reach its successor.
        BRELVO_TRY_COMPARE(focus(), static_cast<QWidget *>(row(*panel, 1)->singleButton()));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Left));
        QCOMPARE(captions->exportMode(), MultiLayer::All);
        BRELVO_TRY_COMPARE(focus(), static_cast<QWidget *>(row(*panel, 1)->allButton()));
        // A click on the choice in force keeps it and takes the keys there too.
        QTest::mouseClick(row(*panel, 0)->allButton(), Qt::LeftButton);
        QCOMPARE(photos->exportMode(), MultiLayer::All);
        // Compared at once: the mode did not change, so there is no new row to wait for.
        QCOMPARE(focus(), static_cast<QWidget *>(row(*panel, 0)->allButton()));
        // On All the row has no select stop, so a single Tab now reaches row 1.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(focus(), static_cast<QWidget *>(row(*panel, 1)->allButton()));

        // One step back to row 0 and one more to the mode tabs, again because both rows are on
        // All.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Backtab, Qt::ShiftModifier));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Backtab, Qt::ShiftModifier));
        QCOMPARE(focus(), static_cast<QWidget *>(panel->contentVariationsButton()));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Right));
        QCOMPARE(panel->contentExportMode(), BatchControls::CustomList);
        // The mode tabs are not rebuilt, so the arrow key moves choice and focus together without
        // a wait.
        QCOMPARE(focus(), static_cast<QWidget *>(panel->customExportListButton()));
        QTest::mouseClick(panel->contentVariationsButton(), Qt::LeftButton);
        QCOMPARE(panel->contentExportMode(), BatchControls::ContentVariations);
        // After a choice made by mouse, Tab from the toggle must enter the mode tabs at the chosen
        // one.
        panel->toggle()->setFocus(Qt::TabFocusReason);
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(focus(), static_cast<QWidget *>(panel->contentVariationsButton()));
    }

    void selectorChoosesByListAndSearch()
    {
        Project::Project project(QSize(100, 100));
        auto *fruit = textLayer(project, {QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry")},
                                QStringLiteral("Fruit"));
        project.addLayer(fruit, 0);
        // Set directly on the layer, without a command, so the undo count of 0 below shows that
        // opening the selector with this item selected is not an edit.
        fruit->setExportIndex(2);
        {
            // Lives in its own block, so it is gone before a second selector is opened on the same
            // project.
            ContentVariationSelector selector(fruit, &project);
            TestSupport::showActive(&selector);
            QCOMPARE(selector.view()->selectionModel()->selectedIndexes().value(0).row(), 2);
            QCOMPARE(project.undoStack()->count(), 0);
            // Search "AN": only Banana is left and chosen, by its place in the layer.
            selector.searchField()->setFocus();
            // The search ignores case, as "AN" finds "Banana". The match is row 0 of the filtered
            // view but item 1 of the layer, so the index has to be mapped back through the filter
            // before it is stored.
            QTest::keyClicks(selector.searchField(), QStringLiteral("AN"));
            QCOMPARE(selector.view()->model()->rowCount(), 1);
            QCOMPARE(fruit->exportIndex(), 1);
            // A double-click on an item chooses it and closes the dialog.
            QTest::keyClick(selector.searchField(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(selector.searchField(), Qt::Key_Backspace);
            QCOMPARE(selector.view()->model()->rowCount(), 3);
            // After the filter is cleared the view needs a moment to lay out its rows; an invalid
            // rectangle would send the clicks to the wrong place.
            BRELVO_TRY_VERIFY(selector.view()->visualRect(selector.view()->model()->index(2, 0)).isValid());
            const QRect cherry = selector.view()->visualRect(selector.view()->model()->index(2, 0));
            QTest::mouseClick(selector.view()->viewport(), Qt::LeftButton, Qt::NoModifier, cherry.center());
            QTest::mouseDClick(selector.view()->viewport(), Qt::LeftButton, Qt::NoModifier, cherry.center());
            // Back from Banana's 1 to cherry's 2, this time picked with the mouse in the
            // unfiltered list.
            QCOMPARE(fruit->exportIndex(), 2);
            QVERIFY(!selector.isVisible());
        }

        auto *photos = imageLayer(project, {QStringLiteral("600x300.png"), QStringLiteral("300x600.png")}, QStringLiteral("Photos"));
        project.addLayer(photos, 0);
        ContentVariationSelector selector(photos, &project);
        TestSupport::showActive(&selector);
        // Measured here so the check below does not depend on what the first half of the test left
        // on the stack.
        const int commands = project.undoStack()->count();
        // Image rows carry no text: any search hides them all and chooses nothing.
        QTest::keyClicks(selector.searchField(), QStringLiteral("x"));
        QCOMPARE(selector.view()->model()->rowCount(), 0);
        QCOMPARE(project.undoStack()->count(), commands);
        QTest::keyClick(selector.searchField(), Qt::Key_Backspace);
        QCOMPARE(selector.view()->model()->rowCount(), 2);
        // Neither hiding the rows nor bringing them back may touch the stored choice.
        QCOMPARE(photos->exportIndex(), 0);
        QTest::mouseClick(selector.okButton(), Qt::LeftButton);
        QVERIFY(!selector.isVisible());
    }

    void customListRecordsRenamesAndRemoves()
    {
        Project::Project project(QSize(100, 100));
        auto *back = imageLayer(project, {QStringLiteral("600x300.png"), QStringLiteral("300x600.png")}, QStringLiteral("Back"));
        auto *front = imageLayer(project, {QStringLiteral("300x600.png")}, QStringLiteral("Front"));
        auto *fill = new Project::SolidLayer;
        fill->setName(QStringLiteral("Fill"));
        auto *hidden = new Project::SolidLayer;
        hidden->setName(QStringLiteral("Hidden"));
        hidden->setVisible(false);
        // Each layer goes in at index 0, ahead of those before it, giving Hidden, Front, Back,
        // Fill. The contents label further down lists them from the other end, starting with Fill.
        project.addLayer(fill, 0);
        project.addLayer(back, 0);
        project.addLayer(front, 0);
        project.addLayer(hidden, 0);
        // The recorded item is the one shown. Index 1 appears as "item 2" in the label, which
        // counts from 1.
        back->setCurrentIndex(1);

        BatchControls panel;
        panel.resize(420, 500);
        panel.setProject(&project);
        TestSupport::showActive(&panel);
        QTest::mouseClick(panel.customExportListButton(), Qt::LeftButton);

        CustomExportItemCreateDialog dialog(&project);
        TestSupport::showActive(&dialog);
        dialog.nameField()->setFocus();
        // The suggested name starts out selected, so typing replaces it.
        QCOMPARE(dialog.nameField()->selectedText(), QStringLiteral("Untitled item"));
        QTest::keyClicks(dialog.nameField(), QStringLiteral("Look/one"));
        QTest::keyClick(dialog.nameField(), Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(project.batchItems().size(), 1);
        Project::Export::BatchItem *item = project.batchItems().first();
        // The slash typed above does not make it into the name, while the letters around it do.
        QCOMPARE(item->name(), QStringLiteral("Lookone"));
        // Four layers but three entries: the invisible one is not recorded.
        QCOMPARE(item->entries().size(), 3);
        QVERIFY(!panel.noCustomItemsHint()->isVisible());

        CustomExportList *list = panel.customList();
        QCOMPARE(list->count(), 1);
        auto *entry = qobject_cast<CustomExportItem *>(list->widgetAt(0));
        QCOMPARE(entry->contentsLabel()->text(), QStringLiteral("Fill\nBack (item 2)\nFront (item 1)"));
        // isHidden() asks about the widget itself. isVisible() would also be false just because
        // the new row is not on screen yet.
        QVERIFY(entry->contentsWidget()->isHidden());
        // The row has to be on screen before it can be clicked, and it may appear slightly later
        // than it is added.
        BRELVO_TRY_VERIFY(entry->isVisible());
        QTest::mouseClick(entry->toggleButton(), Qt::LeftButton);
        QVERIFY(entry->contentsWidget()->isVisible());

        // Rename in place: a double-click enables the field with its text selected.
        QLineEdit *name = entry->nameField();
        QVERIFY(!name->isEnabled());
        QTest::mouseDClick(name, Qt::LeftButton);
        QVERIFY(name->isEnabled());
        QCOMPARE(name->selectedText(), QStringLiteral("Lookone"));
        QTest::keyClicks(name, QStringLiteral("Summer"));
        // Escape drops the typed text. The undo count stays at 1, which is the command that added
        // the item.
        QTest::keyClick(name, Qt::Key_Escape);
        QCOMPARE(name->text(), QStringLiteral("Lookone"));
        QCOMPARE(project.undoStack()->count(), 1);
        QTest::mouseDClick(name, Qt::LeftButton);
        QTest::keyClicks(name, QStringLiteral("Summer"));
        // Return commits the name as one command, bringing the count to 2, and closes the field
        // again.
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(item->name(), QStringLiteral("Summer"));
        QVERIFY(!name->isEnabled());
        QCOMPARE(project.undoStack()->count(), 2);
        QTest::mouseDClick(name, Qt::LeftButton);
        // The double-click selected the whole name, so one Backspace empties it. The field then
        // marks itself as not valid, and Return puts the old name back.
        QTest::keyClick(name, Qt::Key_Backspace);
        QCOMPARE(name->property("valid").toBool(), false);
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(name->text(), QStringLiteral("Summer"));

        // Delete and undo: the item comes back at its place in the list.
        auto *second = new Project::Export::BatchItem(QList<Project::Layer *>{fill}, QStringLiteral("Second"), &project);
        project.addBatchItem(second);
        // Fetched again now that the list has changed, so that the click goes to the row currently
        // first.
        entry = qobject_cast<CustomExportItem *>(list->widgetAt(0));
        QTest::mouseClick(entry->deleteButton(), Qt::LeftButton);
        QCOMPARE(project.batchItems(), (QList<Project::Export::BatchItem *>{second}));
        project.undoStack()->undo();
        // Pointers are compared, so undo must bring back the same item object, and at index 0,
        // ahead of the second one, not at the end.
        QCOMPARE(project.batchItems(), (QList<Project::Export::BatchItem *>{item, second}));
        QCOMPARE(qobject_cast<CustomExportItem *>(list->widgetAt(0))->nameField()->text(), QStringLiteral("Summer"));

        // Removed directly on the project, not through the row's button; the hint has to follow
        // the project's list either way.
        project.removeBatchItem(item);
        project.removeBatchItem(second);
        QVERIFY(panel.noCustomItemsHint()->isVisible());
        // A panel may be left without a project, and its list must then be empty.
        panel.setProject(nullptr);
        QCOMPARE(list->count(), 0);
    }

    // The custom list page of the next project shown: its rows and, without any, the hint to add one.
    void customPageHintFollowsTheProjectShown()
    {
        Project::Project listed(QSize(100, 100));
        auto *layer = new Project::SolidLayer;
        listed.addLayer(layer, 0);
        // Both projects are declared before the panel, so neither is destroyed while the panel
        // still shows it.
        Project::Project empty(QSize(100, 100));

        std::unique_ptr<BatchControls> panel = shownPanel(listed);
        QTest::mouseClick(panel->customExportListButton(), Qt::LeftButton);
        // Added while the page is open: the row appears and the hint goes without the project
        // being set again.
        listed.addBatchItem(
            new Project::Export::BatchItem(QList<Project::Layer *>{layer}, QStringLiteral("Look"), &listed));
        QCOMPARE(panel->customList()->count(), 1);
        QVERIFY(!panel->noCustomItemsHint()->isVisible());

        // No item is added or removed during these switches, so rows and hint must be worked out
        // from the project when it is set, in both directions.
        panel->setProject(&empty);
        QCOMPARE(panel->customList()->count(), 0);
        QVERIFY(panel->noCustomItemsHint()->isVisible());
        panel->setProject(&listed);
        QCOMPARE(panel->customList()->count(), 1);
        QVERIFY(!panel->noCustomItemsHint()->isVisible());
    }

    void namesWithoutCharactersAreRefused_data()
    {
        // What the user types over the whole name: nothing, or white space alone.
        QTest::addColumn<QString>("typed");
        QTest::newRow("emptied") << QString();
        // Unlike the emptied name, this one has text in the field and is still not valid, so a
        // plain check for length would not be enough.
        QTest::newRow("spaces only") << QStringLiteral("   ");
    }

    // The dialog offers no OK for such a name, and neither OK nor Return adds an item; a custom
    // export row given one keeps its old name, and nothing is an edit.
    void namesWithoutCharactersAreRefused()
    {
        QFETCH(QString, typed);
        Project::Project project(QSize(100, 100));
        auto *fill = new Project::SolidLayer;
        fill->setName(QStringLiteral("Fill"));
        project.addLayer(fill, 0);
        // Replaces the whole name. A failed comparison in here returns from the lambda only: the
        // failure is recorded, but the calling test carries on.
        const auto typeOverName = [&typed](QLineEdit *name) {
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            // keyClicks() with an empty string sends nothing and the selected old name would stay,
            // so the empty case needs Backspace.
            if (typed.isEmpty())
                QTest::keyClick(name, Qt::Key_Backspace);
            else
                QTest::keyClicks(name, typed);
            QCOMPARE(name->text(), typed);
        };

        {
            CustomExportItemCreateDialog dialog(&project);
            TestSupport::showActive(&dialog);
            dialog.nameField()->setFocus();
            // The suggested name is valid, so OK is enabled at first and its change below comes
            // from the typing.
            QVERIFY(dialog.okButton()->isEnabled());
            typeOverName(dialog.nameField());
            QCOMPARE(dialog.nameField()->property("valid"), QVariant(false));
            QVERIFY(!dialog.okButton()->isEnabled());
            // Both ways of accepting are tried, because a disabled button says nothing about what
            // Return does in the field.
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            QTest::keyClick(dialog.nameField(), Qt::Key_Return);
            QVERIFY(dialog.isVisible());
            QCOMPARE(project.batchItems().size(), 0);
            QCOMPARE(project.undoStack()->count(), 0);
            // A name again, and OK takes it.
            QTest::keyClick(dialog.nameField(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dialog.nameField(), QStringLiteral("Look"));
            QVERIFY(dialog.okButton()->isEnabled());
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(project.batchItems().size(), 1);
            QCOMPARE(project.batchItems().first()->name(), QStringLiteral("Look"));
        }

        // The list is used on its own here, without the panel, and picks up the item added by the
        // dialog above.
        CustomExportList list;
        list.setProject(&project);
        list.resize(400, 200);
        TestSupport::showActive(&list);
        // Adding the item was an edit, so the stack and then the modified flag are reset. Any edit
        // made by the refused rename would show up in one of the two.
        project.undoStack()->clear();
        project.setModified(false);
        auto *entry = qobject_cast<CustomExportItem *>(list.widgetAt(0));
        QLineEdit *name = entry->nameField();
        BRELVO_TRY_VERIFY(name->isVisible());
        QTest::mouseDClick(name, Qt::LeftButton);
        QVERIFY(name->isEnabled());
        typeOverName(name);
        QTest::keyClick(name, Qt::Key_Return);
        // Return ends the editing even though the name is refused. The field goes back to the old
        // name and is marked valid again.
        QVERIFY(!name->isEnabled());
        QCOMPARE(name->text(), QStringLiteral("Look"));
        QCOMPARE(name->property("valid"), QVariant(true));
        QCOMPARE(project.batchItems().first()->name(), QStringLiteral("Look"));
        // Storing the unchanged name through a command would leave the name right but still add an
        // undo step, so the count is checked as well.
        QCOMPARE(project.undoStack()->count(), 0);
        QVERIFY(!project.modified());
    }
};

// The tests move focus and open windows, which takes a QApplication. The moc output is included
// below because the test class is defined in this source file.
BRELVO_TEST_MAIN_WITH(QApplication, TestBatchPanel)
#include "tst_batchpanel.moc"
