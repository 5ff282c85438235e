#include "tests/support/TestLimits.h"
#include "tests/ui/shell/hidpi/HidpiWindowFixture.h"

#include "app/Settings.h"
#include "project/Layer.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/canvas/PreviewWindow.h"
#include "ui/dialogs/CanvasSettingsDialog.h"
#include "ui/dialogs/OptionsDialog.h"
#include "ui/export/BatchControls.h"
#include "ui/export/CustomExportItemCreateDialog.h"
#include "ui/export/ExportSettingsDialog.h"
#include "ui/export/PrintSettingsDialog.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/LayerItemDelegate.h"
#include "ui/panels/LayerList.h"
#include "ui/panels/LayerListRoles.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/MultiImageImportDialog.h"
#include "ui/shell/SaveFileDialog.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerBoard.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/DirectorySelector.h"
#include "ui/widgets/DoubleSlider.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/MenuHeading.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/TabButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QTreeView>
#include <QUndoStack>
#include <QWindow>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

// The rest of the window at both ratios: layer rows, panel buttons, pickers, menus, dialogs and icons.

class HidpiWindowTest : public HidpiWindowFixture
{
    Q_OBJECT

private slots:
    void layerRowIsDrawnToScale();
    void panelButtonsAreDrawnToScale_data();
    void panelButtonsAreDrawnToScale();
    void effectColorWellsOpenTheirPicker_data();
    void effectColorWellsOpenTheirPicker();
    void importDialogShowsItsWholeMessage();
    void effectTabsShowTheirWholeTitles();
    void effectSliderTracksShowOnTheirRow_data();
    void effectSliderTracksShowOnTheirRow();
    void layerColorPickerTakesAHexLeftWithTab();
    void layerColorPickerOpensWholeEveryTime();
    void colorPickerFocusFrameIsWhole();
    void colorPickerMarkerIsWhole_data();
    void colorPickerMarkerIsWhole();
    void selectedLayerRowStandsOut();
    void importMenuHeadingsShowTheirTextAsWritten();
    void viewMenuEntriesKeepTheirPlaceWhenChecked();
    void colorPickerPreviousColorFillsItsSwatch();
    void batchListTabsLookAlikeWhenChosen();
    void dialogTitlesStartWhereTheirContentsStart_data();
    void dialogTitlesStartWhereTheirContentsStart();
    void secondMonitorKeyClosesThePreviewItOpened();
    void layerTypeIconsAreSharp();
    void fileDialogColumnsShowTheirWholeTexts_data();
    void fileDialogColumnsShowTheirWholeTexts();
    void settingsShowTheWholeCacheFolder();
    void canvasSizeQuestionKeepsItsLine();

private:
    // Adds Outer Glow to the photo and opens its colour well's picker; the caller takes the effect
    // away again.
    ColorPicker *openOuterGlowPicker();
};

ColorPicker *HidpiWindowTest::openOuterGlowPicker()
{
    EffectItem *row = addEffect(QStringLiteral("com.tallux.brelvo.effects.OuterGlow"));
    auto *well = row ? row->findChild<ColorPickerWell *>() : nullptr;
    if (!well)
        return nullptr;
    well->showPicker();
    ColorPicker *picker = well->picker();
    if (!TestLimits::waitForWindowExposed(picker))
        return nullptr;
    // As a click on the well leaves it: the picker is the active window, whose fields take the keys.
    picker->activateWindow();
    return TestLimits::waitForWindowActive(picker) ? picker : nullptr;
}

void HidpiWindowTest::layerRowIsDrawnToScale()
{
    auto *list = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(list);
    BRELVO_TRY_COMPARE(list->model()->rowCount(), 1);
    const QModelIndex index = list->model()->index(0, 0);
    const QRect row = list->visualRect(index);
    QCOMPARE(row.height(), 40);
    const QRect eye = LayerItemDelegate::visibilityIconRect(row);
    const QRect thumb = LayerItemDelegate::thumbnailRect(row);

    // The thumbnail is read from the file in the background: wait until the row shows it.
    QImage grab;
    const QRect thumbDevice = toDevice(thumb, ratio());
    const QRect eyeDevice = toDevice(eye, ratio());
    const int middle = thumbDevice.center().y();
    BRELVO_TRY_VERIFY((grab = list->viewport()->grab().toImage(), qGreen(grab.pixel(thumbDevice.center())) == 90));
    QCOMPARE(grab.devicePixelRatioF(), ratio());

    // The row's own background, left of the thumbnail where no text reaches.
    const QColor background = grab.pixelColor(thumbDevice.left() - 3, toDevice(row, ratio()).center().y());

    // The thumbnail has the detail of device pixels: the photo's red changes from each device column to the next.
    int photoColumns = 0;
    int changes = 0;
    for (int x = thumbDevice.left(); x < thumbDevice.right(); ++x) {
        if (qGreen(grab.pixel(x, middle)) != 90 || qGreen(grab.pixel(x + 1, middle)) != 90)
            continue;
        ++photoColumns;
        changes += qRed(grab.pixel(x, middle)) != qRed(grab.pixel(x + 1, middle)) ? 1 : 0;
    }
    QVERIFY2(photoColumns >= thumbDevice.width() - 4 && changes * 10 >= photoColumns * 9,
             qPrintable(QStringLiteral("thumbnail: %1 changes in %2 columns of %3")
                            .arg(changes)
                            .arg(photoColumns)
                            .arg(thumbDevice.width())));

    // The name's height in device pixels, from the top of its tallest letter to the bottom of its lowest.
    const QRect nameArea(eyeDevice.right() + 1, toDevice(row, ratio()).top(),
                         thumbDevice.left() - 4 - eyeDevice.right(), toDevice(row, ratio()).height());
    const QPair<int, int> rows = inkExtent(grab, nameArea, background, Qt::Vertical);
    QVERIFY(rows.first >= 0);
    const int nameHeight = rows.second - rows.first + 1;

    compareWithRatio1(QStringLiteral("name"), nameHeight);
    if (QTest::currentTestFailed())
        return;

    // The eye is its icon at one image pixel per device pixel: the "@2x" file at ratio 2.
    const QString eyeState =
        list->selectionModel()->isSelected(index) ? QStringLiteral("normal") : QStringLiteral("active");
    const QImage icon(QStringLiteral(":/images/icon/visible-%1%2.png")
                          .arg(eyeState, ratio() > 1.0 ? QStringLiteral("@2x") : QString()));
    QVERIFY2(!icon.isNull(), qPrintable(QStringLiteral("no eye icon for ratio %1").arg(ratio())));
    QCOMPARE(icon.size(), eyeDevice.size());
    QImage expectedEye(eyeDevice.size(), QImage::Format_ARGB32);
    expectedEye.setDevicePixelRatio(icon.devicePixelRatioF());
    expectedEye.fill(grab.pixelColor(eyeDevice.left() - 2, eyeDevice.center().y()));
    QPainter(&expectedEye).drawImage(0, 0, icon);
    BRELVO_COMPARE_IMAGES(grab.copy(eyeDevice), expectedEye, 2);
}

void HidpiWindowTest::panelButtonsAreDrawnToScale_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("button");
    QTest::newRow("transform reset") << QStringLiteral("transformControlsWidget")
                                     << QStringLiteral("resetAdjustmentsButton");
    QTest::newRow("masks add") << QStringLiteral("masksWidget") << QStringLiteral("addButton");
    QTest::newRow("effects add") << QStringLiteral("effectsWidget") << QStringLiteral("addButton");
    QTest::newRow("content add") << QStringLiteral("contentWidget") << QStringLiteral("addButton");
}

void HidpiWindowTest::panelButtonsAreDrawnToScale()
{
    QFETCH(QString, panel);
    QFETCH(QString, button);
    auto *container = m_window->findChild<QWidget *>(panel);
    QVERIFY(container);
    auto *pushButton = container->findChild<QAbstractButton *>(button);
    QVERIFY(pushButton && pushButton->isVisible());
    // Qt draws the icon at the button's icon size: compare that size in device pixels.
    compareWithRatio1(panel + QLatin1Char('/') + button, qRound(pushButton->iconSize().height() * ratio()));
}

void HidpiWindowTest::effectColorWellsOpenTheirPicker_data()
{
    QTest::addColumn<QString>("effect");
    QTest::newRow("outer glow") << QStringLiteral("com.tallux.brelvo.effects.OuterGlow");
    QTest::newRow("outline") << QStringLiteral("com.tallux.brelvo.effects.Outline");
}

void HidpiWindowTest::effectColorWellsOpenTheirPicker()
{
    QFETCH(QString, effect);
    QUndoStack *stack = project()->undoStack();
    const auto removeEffect = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    EffectItem *row = addEffect(effect);
    QVERIFY(row);
    ColorPickerWell *well = nullptr;
    for (ColorPickerWell *candidate : row->findChildren<ColorPickerWell *>()) {
        if (candidate->property("effect-property").toString() == QLatin1String("color"))
            well = candidate;
    }
    QVERIFY(well);
    BRELVO_TRY_VERIFY(well->isVisible());
    QVERIFY2(well->height() >= 16 && well->width() >= well->height(),
             qPrintable(QStringLiteral("the well is %1 x %2").arg(well->width()).arg(well->height())));
    QTest::mouseClick(well, Qt::LeftButton, Qt::NoModifier, well->rect().center());
    BRELVO_TRY_VERIFY(well->isPickerVisible());
    QTest::mouseClick(well, Qt::LeftButton, Qt::NoModifier, well->rect().center());
    BRELVO_TRY_VERIFY(!well->isPickerVisible());
}

void HidpiWindowTest::importDialogShowsItsWholeMessage()
{
    const QString first = TestSupport::testRoot() + QStringLiteral("/photo.png");
    const QString second = TestSupport::testRoot() + QStringLiteral("/photo-copy.png");
    QVERIFY(QFile::exists(second) || QFile::copy(first, second));
    // As the window shows it, without the dialog queue's own event loop.
    auto dialog = std::make_unique<MultiImageImportDialog>(QStringList{first, second}, project(),
                                                           m_window.get());
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    QVERIFY(TestLimits::waitForWindowExposed(dialog.get()));
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    const QRect inDialog(label->mapTo(dialog.get(), QPoint(0, 0)), label->size());
    const int needed = label->heightForWidth(label->width());
    QVERIFY2(dialog->rect().contains(inDialog) && label->height() >= needed,
             qPrintable(QStringLiteral("the label lies at %1,%2 %3 x %4 in the %5 x %6 dialog; its text needs %7 high")
                            .arg(inDialog.x())
                            .arg(inDialog.y())
                            .arg(inDialog.width())
                            .arg(inDialog.height())
                            .arg(dialog->width())
                            .arg(dialog->height())
                            .arg(needed)));
    // The title starts where the message does, not at the dialog's edge.
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("title"));
    QVERIFY(title);
    QCOMPARE(title->mapTo(dialog.get(), QPoint(0, 0)).x(), inDialog.x());
}

void HidpiWindowTest::effectTabsShowTheirWholeTitles()
{
    QUndoStack *stack = project()->undoStack();
    const auto removeEffect = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    EffectItem *row = addEffect(QStringLiteral("com.tallux.brelvo.effects.ChromaKey"));
    QVERIFY(row);
    QList<TabButton *> tabs;
    for (QPushButton *button : row->findChildren<QPushButton *>()) {
        if (auto *tab = dynamic_cast<TabButton *>(button))
            tabs << tab;
    }
    QVERIFY(tabs.size() >= 2);
    BRELVO_TRY_VERIFY(tabs.first()->isVisible());
    for (TabButton *tab : tabs) {
        // A tab shortens its title as it paints.
        tab->grab();
        QVERIFY2(tab->text() == tab->fullText(),
                 qPrintable(QStringLiteral("\"%1\" shows \"%2\" in %3 pixels")
                                .arg(tab->fullText(), tab->text())
                                .arg(tab->width())));
    }
}

void HidpiWindowTest::effectSliderTracksShowOnTheirRow_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QString>("property");
    QTest::newRow("outer glow size") << QStringLiteral("com.tallux.brelvo.effects.OuterGlow") << QStringLiteral("size");
    QTest::newRow("outline thickness") << QStringLiteral("com.tallux.brelvo.effects.Outline")
                                       << QStringLiteral("thickness");
}

void HidpiWindowTest::effectSliderTracksShowOnTheirRow()
{
    QFETCH(QString, effect);
    QFETCH(QString, property);
    QUndoStack *stack = project()->undoStack();
    const auto removeEffect = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    EffectItem *row = addEffect(effect);
    QVERIFY(row);
    DoubleSlider *slider = nullptr;
    for (DoubleSliderSpinBox *editor : row->findChildren<DoubleSliderSpinBox *>()) {
        if (editor->property("effect-property").toString() == property)
            slider = editor->slider();
    }
    QVERIFY(slider);
    BRELVO_TRY_VERIFY(slider->isVisible());
    QApplication::processEvents();

    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QVERIFY2(groove.top() > 1,
             qPrintable(QStringLiteral("the groove starts %1 pixels below the slider's top").arg(groove.top())));

    // The row drawn whole: the slider paints no background, so above its groove the row shows through.
    const QImage grab = row->grab().toImage();
    const QPoint origin = slider->mapTo(row, QPoint(0, 0));
    const int x = qRound((origin.x() + (handle.right() + groove.right()) / 2) * ratio());
    const QColor background = grab.pixelColor(x, qRound((origin.y() + groove.top() / 2) * ratio()));
    const QColor track = grab.pixelColor(x, qRound((origin.y() + groove.center().y()) * ratio()));
    // Far enough apart for the eye to find the track on the dark row.
    const int difference =
        std::max({std::abs(track.red() - background.red()), std::abs(track.green() - background.green()),
                  std::abs(track.blue() - background.blue())});
    QVERIFY2(difference >= 16,
             qPrintable(QStringLiteral("the track is %1 on the row's %2").arg(track.name(), background.name())));
}

// A hex value typed into the solid layer's picker and left with Tab gives the layer that colour, and
// the channel fields show it, as when it is left with Return.
void HidpiWindowTest::layerColorPickerTakesAHexLeftWithTab()
{
    const auto restore = photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ColorPickerWell *well = solidLayerColorWell();
    QVERIFY(well);
    auto *solid = qobject_cast<Project::SolidLayer *>(project()->firstSelectedLayer());
    QVERIFY(solid);
    ColorPicker *picker = clickToOpenPicker(well);
    QVERIFY(picker);
    const auto closePicker = qScopeGuard([picker] { picker->hide(); });
    auto *hex = picker->findChild<QLineEdit *>(QStringLiteral("input_hex"));
    QTest::mouseClick(hex, Qt::LeftButton, Qt::NoModifier, hex->rect().center());
    QTest::keyClick(hex, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(hex, QStringLiteral("3366CC"));
    QTest::keyClick(picker->windowHandle(), Qt::Key_Tab);
    QStringList channels;
    for (const char *name : {"input_r", "input_g", "input_b"})
        channels << QString::number(picker->findChild<SpinBox *>(QLatin1String(name))->value());
    QCOMPARE(channels, (QStringList{"51", "102", "204"}));
    QCOMPARE(solid->color().rgb(), QColor(0x33, 0x66, 0xCC).rgb());
}

// The solid layer's picker opens whole on the screen each time: opened, closed with OK, and opened
// again once no window is active any more.
void HidpiWindowTest::layerColorPickerOpensWholeEveryTime()
{
    const auto restore = photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ColorPickerWell *well = solidLayerColorWell();
    QVERIFY(well);
    const QRect screen = well->window()->windowHandle()->screen()->geometry();
    for (int opening = 1; opening <= 2; ++opening) {
        ColorPicker *picker = clickToOpenPicker(well);
        QVERIFY(picker);
        QVERIFY2(screen.contains(picker->frameGeometry()),
                 qPrintable(QStringLiteral("opening %1: the picker lies at %2,%3 %4 x %5 on a %6 x %7 screen")
                                .arg(opening)
                                .arg(picker->x())
                                .arg(picker->y())
                                .arg(picker->frameGeometry().width())
                                .arg(picker->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
        QTest::mouseClick(picker->findChild<QPushButton *>(QStringLiteral("btn_accept")), Qt::LeftButton);
        BRELVO_TRY_VERIFY(!picker->isVisible());
    }
}

// A field of the picker clicked into shows its focus line above and below each of its parts, as thick
// at the bottom as at the top.
void HidpiWindowTest::colorPickerFocusFrameIsWhole()
{
    QUndoStack *stack = project()->undoStack();
    const auto removeEffect = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    ColorPicker *picker = openOuterGlowPicker();
    QVERIFY(picker);
    const auto closePicker = qScopeGuard([picker] { picker->hide(); });
    const QColor focus = StyleHelper::shared()->color(StyleHelper::ColorKey::FocusBackground);
    for (const char *name : {"input_r", "input_a"}) {
        auto *field = picker->findChild<SpinBox *>(QLatin1String(name));
        QVERIFY2(field, name);
        auto *edit = field->spinBox()->findChild<QLineEdit *>();
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        BRELVO_TRY_VERIFY(edit->hasFocus());
        QApplication::processEvents();
        const QImage grab = shownInWindow(field);
        int checked = 0;
        for (QWidget *part : field->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!part->isVisible() || part->width() < 4)
                continue;
            ++checked;
            const int x = qRound((part->x() + part->width() / 2) * ratio());
            const QPair<int, int> runs = edgeRuns(grab, x, focus);
            QVERIFY2(runs.first > 0 && runs.first == runs.second,
                     qPrintable(QStringLiteral("%1, %2 at %3 x %4 of %5: the focus line is %6 device pixels thick at the "
                                               "top, %7 at the bottom")
                                    .arg(QLatin1String(name), QLatin1String(part->metaObject()->className()))
                                    .arg(part->y())
                                    .arg(part->height())
                                    .arg(field->height())
                                    .arg(runs.first)
                                    .arg(runs.second)));
        }
        QVERIFY2(checked > 0, qPrintable(QStringLiteral("%1 shows no part to look at").arg(QLatin1String(name))));
    }
}

void HidpiWindowTest::colorPickerMarkerIsWhole_data()
{
    QTest::addColumn<QColor>("color");
    QTest::newRow("white, top left") << QColor(255, 255, 255);
    QTest::newRow("red, top right") << QColor(255, 0, 0);
    QTest::newRow("blue, top right") << QColor(0, 0, 255);
    QTest::newRow("black, bottom") << QColor(0, 0, 0);
}

// The marker of the chosen colour shows whole on the board, also at its edges and corners: the board
// shows at least as many pixels of the marker's colour as the marker's picture has opaque ones.
void HidpiWindowTest::colorPickerMarkerIsWhole()
{
    QFETCH(QColor, color);
    QUndoStack *stack = project()->undoStack();
    const auto removeEffect = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    ColorPicker *picker = openOuterGlowPicker();
    QVERIFY(picker);
    const auto closePicker = qScopeGuard([picker] { picker->hide(); });
    picker->setSelectedColor(color, false);
    QApplication::processEvents();
    auto *board = picker->findChild<ColorPickerBoard *>(QStringLiteral("colorBoard"));
    QVERIFY(board);
    // Dark values take the light marker.
    const bool light = color.value() < 128;
    const QColor markerColor = light ? QColor(Qt::white) : QColor(Qt::black);
    const QImage marker(QStringLiteral(":/images/icon/point-%1%2.png")
                            .arg(light ? QStringLiteral("white") : QStringLiteral("black"),
                                 ratio() > 1.0 ? QStringLiteral("@2x") : QString()));
    QVERIFY(!marker.isNull());
    int opaque = 0;
    for (int y = 0; y < marker.height(); ++y) {
        for (int x = 0; x < marker.width(); ++x)
            opaque += qAlpha(marker.pixel(x, y)) >= 250 ? 1 : 0;
    }
    // Counted near the chosen point only, where the board is far from the marker's colour; the marker
    // may lean inward from the point at the board's edges.
    const QImage grab = shownInWindow(board->viewport());
    const QPoint point = board->markerPoint() * ratio();
    const QRect around =
        QRect(point - QPoint(marker.width(), marker.height()) * 2, marker.size() * 4).intersected(grab.rect());
    int shown = 0;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            const QColor pixel = grab.pixelColor(x, y);
            shown += std::abs(pixel.red() - markerColor.red()) <= 60 && std::abs(pixel.green() - markerColor.green()) <= 60 &&
                             std::abs(pixel.blue() - markerColor.blue()) <= 60
                         ? 1
                         : 0;
        }
    }
    QVERIFY(opaque > 0);
    QVERIFY2(shown >= opaque, qPrintable(QStringLiteral("the board shows %1 pixels of the marker, whose picture has %2")
                                             .arg(shown)
                                             .arg(opaque)));
}

void HidpiWindowTest::selectedLayerRowStandsOut()
{
    auto *list = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(list);
    BRELVO_TRY_VERIFY(list->model()->rowCount() > 0);
    const QModelIndex index = list->model()->index(0, 0);
    const QRect row = list->visualRect(index);
    const QPoint name(LayerItemDelegate::visibilityIconRect(row).right() + 30, row.center().y());
    // Left of the thumbnail, where neither the name nor the lock reaches.
    const QPoint background(qRound((LayerItemDelegate::thumbnailRect(row).left() - 3) * ratio()),
                            qRound(row.center().y() * ratio()));
    const auto backgroundAfterClick = [&](Qt::KeyboardModifiers modifiers, bool selected) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, name);
        if (!TestLimits::waitFor([&] { return list->selectionModel()->isSelected(index) == selected; }))
            return QColor();
        return list->viewport()->grab().toImage().pixelColor(background);
    };
    const QColor selected = backgroundAfterClick(Qt::NoModifier, true);
    const QColor unselected = backgroundAfterClick(Qt::ControlModifier, false);
    // The row is selected again for the cases that follow.
    QVERIFY(backgroundAfterClick(Qt::NoModifier, true).isValid());
    QVERIFY(selected.isValid() && unselected.isValid());
    QVERIFY2(clearlyDifferent(selected, unselected),
             qPrintable(QStringLiteral("the row's background is %1 selected and %2 unselected")
                            .arg(selected.name(), unselected.name())));
}

// The import menu's headings read as written, an ampersand included: each heading's ink is as wide as
// the written text's own shape, and the menu names the heading so to assistive tools.
void HidpiWindowTest::importMenuHeadingsShowTheirTextAsWritten()
{
    auto *button = m_window->findChild<QPushButton *>(QStringLiteral("imageButton"));
    QVERIFY(button && button->isVisible());
    const QStringList written{QStringLiteral("QUICK FOLDERS"), QStringLiteral("DISKS & DRIVES")};
    QStringList named;
    QStringList widths;
    bool opened = false;
    const auto reader = TestSupport::whenPopupOpens([&](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        if (menu) {
            opened = true;
            const QImage grab = menu->grab().toImage();
            QAccessibleInterface *access = QAccessible::queryAccessibleInterface(menu);
            const QList<QAction *> actions = menu->actions();
            for (int i = 0; i < actions.size(); ++i) {
                if (!qobject_cast<MenuHeading *>(actions.at(i)))
                    continue;
                QAccessibleInterface *entry = access ? access->child(i) : nullptr;
                const QString text = written.value(named.size());
                named << (entry ? entry->text(QAccessible::Name) : QString());
                const QRect area = toDevice(menu->actionGeometry(actions.at(i)), ratio());
                const QColor background = grab.pixelColor(area.topLeft());
                const QPair<int, int> columns = inkExtent(grab, area, background, Qt::Horizontal);
                const int ink = columns.first < 0 ? 0 : columns.second - columns.first + 1;
                const QPair<int, int> whole =
                    inkOfWholeText(text, menu->font(), ratio(), strongestInk(grab, area, background), background);
                const int expected = whole.second - whole.first + 1;
                if (std::abs(ink - expected) > qRound(ratio()))
                    widths << QStringLiteral("\"%1\" shows ink %2 device pixels wide, the text is %3").arg(text).arg(ink).arg(expected);
            }
        }
        popup->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    BRELVO_TRY_VERIFY(opened);
    QCOMPARE(named.size(), written.size());
    QVERIFY2(widths.isEmpty(), qPrintable(widths.join(QStringLiteral("; "))));
    QCOMPARE(named, written);
}

// The view options' channel entries start their text in one place, the checked one too: an entry's
// text ends where it did, in device pixels, when it is checked and when it is not. Where a text starts is
// told from its first ink and where its first letter shows ink when drawn whole, whose side bearing
// differs between letters and fonts.
void HidpiWindowTest::viewMenuEntriesKeepTheirPlaceWhenChecked()
{
    auto *button = m_window->findChild<MenuButton *>(QStringLiteral("viewButton"));
    QVERIFY(button && button->isVisible());
    const QStringList channels{QStringLiteral("All"), QStringLiteral("Red"), QStringLiteral("Green")};
    // Opens the menu, notes where each channel's text ends and where it starts without the check
    // mark, and chooses the entry with a click when one is given. Each opening has a reader of its own
    // that ends with it, so that nothing armed for one opening of this same menu can close the next one.
    using Places = QMap<QString, QPair<int, int>>;
    const auto notePlaces = [&](const QString &choose, Places &ends) {
        const auto reader = TestSupport::whenPopupOpens([&](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            if (!menu) {
                popup->close();
                return;
            }
            const QImage grab = menu->grab().toImage();
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                if (!channels.contains(action->text()))
                    continue;
                const QRect area = toDevice(menu->actionGeometry(action), ratio());
                const QColor background = grab.pixelColor(area.right() - 1, area.top() + 1);
                const QPair<int, int> columns = inkExtent(grab, area, background, Qt::Horizontal);
                const int end = columns.first < 0 ? -1 : area.left() + columns.second;
                const QPair<int, int> whole = inkOfWholeText(action->text(), menu->font(), ratio(),
                                                             strongestInk(grab, area, background), background);
                const int start = end - whole.second;
                ends.insert(action->text() + (action->isChecked() ? QStringLiteral(" checked") : QString()), {start, end});
                if (action->text() == choose)
                    chosen = action;
            }
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
            else
                popup->close();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return TestLimits::waitFor([&] { return !QApplication::activePopupWidget() && ends.size() == channels.size(); });
    };
    Places first;
    Places second;
    Places third;
    QVERIFY(notePlaces(QStringLiteral("Red"), first));
    QVERIFY(notePlaces(QStringLiteral("All"), second));
    QVERIFY(notePlaces(QString(), third));
    QVERIFY2(first.contains(QStringLiteral("All checked")) && second.contains(QStringLiteral("Red checked")) &&
                 third.contains(QStringLiteral("All checked")),
             "choosing a channel in the menu does not check it");
    const auto describe = [](const Places &ends) {
        QStringList parts;
        for (auto it = ends.begin(); it != ends.end(); ++it)
            parts << QStringLiteral("%1 %2 to %3").arg(it.key()).arg(it.value().first).arg(it.value().second);
        return parts.join(QStringLiteral(", "));
    };
    const QString seen = describe(first) + QStringLiteral("; then ") + describe(second);
    QVERIFY2(first.value(QStringLiteral("All checked")).second == second.value(QStringLiteral("All")).second &&
                 first.value(QStringLiteral("Red")).second == second.value(QStringLiteral("Red checked")).second,
             qPrintable(QStringLiteral("the text moves when checked: ") + seen));
    // Without the check mark the texts start together.
    for (const auto &place : second) {
        QVERIFY2(std::abs(place.first - second.value(QStringLiteral("Green")).first) <= 1,
                 qPrintable(QStringLiteral("the entries' texts start apart: ") + describe(second)));
    }
}

// The reset button's lower-right half is the previous colour up to the button's inner edges, the
// upper-left half the selected one: no checkerboard shows around opaque colours.
void HidpiWindowTest::colorPickerPreviousColorFillsItsSwatch()
{
    QUndoStack *stack = project()->undoStack();
    const auto removeEffect = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    ColorPicker *picker = openOuterGlowPicker();
    QVERIFY(picker);
    const auto closePicker = qScopeGuard([picker] { picker->hide(); });
    const QColor previous(30, 60, 200);
    const QColor selected(200, 40, 30);
    picker->setPreviousColor(previous);
    picker->setSelectedColor(selected, true);
    auto *reset = picker->findChild<QWidget *>(QStringLiteral("btn_reset"));
    QVERIFY(reset && reset->isVisible());
    QApplication::processEvents();
    const QImage grab = shownInWindow(reset);
    const auto near = [](const QColor &pixel, const QColor &color) {
        return std::abs(pixel.red() - color.red()) <= 24 && std::abs(pixel.green() - color.green()) <= 24 &&
               std::abs(pixel.blue() - color.blue()) <= 24;
    };
    // The swatch lies one pixel in from the button's edges; at its corners the button's rounded frame
    // is drawn over it.
    const QRect swatch = toDevice(reset->rect().adjusted(1, 1, -1, -1), ratio());
    QStringList wrong;
    for (int i = qCeil(2 * ratio()); i < swatch.height() / 3; ++i) {
        const QList<QPair<QPoint, QColor>> edges{{{swatch.left(), swatch.top() + i}, selected},
                                                 {{swatch.left() + i, swatch.top()}, selected},
                                                 {{swatch.right(), swatch.bottom() - i}, previous},
                                                 {{swatch.right() - i, swatch.bottom()}, previous}};
        for (const auto &edge : edges) {
            const QColor pixel = grab.pixelColor(edge.first);
            if (!near(pixel, edge.second))
                wrong << QStringLiteral("%1,%2 is %3").arg(edge.first.x()).arg(edge.first.y()).arg(pixel.name());
        }
    }
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x) {
            const QColor pixel = grab.pixelColor(x, y);
            if (!swatch.contains(x, y) && (near(pixel, QColor(215, 212, 212)) || near(pixel, Qt::white)))
                wrong << QStringLiteral("%1,%2 outside the swatch is %3").arg(x).arg(y).arg(pixel.name());
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("in the %1 x %2 device pixels of the button: ")
                                             .arg(grab.width())
                                             .arg(grab.height()) +
                                         wrong.mid(0, 12).join(QStringLiteral("; "))));
}

void HidpiWindowTest::batchListTabsLookAlikeWhenChosen()
{
    const auto restore = qScopeGuard([this] { m_window->showEditTab(); });
    TestSupport::showActive(m_window.get());
    m_window->showBatchTab();
    auto *batch = m_window->findChild<BatchControls *>(QStringLiteral("batchWidget"));
    QVERIFY(batch);
    auto *variations = batch->findChild<QPushButton *>(QStringLiteral("contentVariationsButton"));
    auto *custom = batch->findChild<QPushButton *>(QStringLiteral("customExportListButton"));
    QVERIFY(variations && custom);
    BRELVO_TRY_VERIFY(custom->isVisible());
    // Each edge's middle, outermost device pixel against the pixel a few device pixels inside it,
    // named when they differ clearly: a line is drawn along that edge.
    const auto linedEdges = [this](QPushButton *button) {
        QApplication::processEvents();
        const QImage grab = shownInWindow(button);
        const int inset = qRound(3 * ratio());
        const int right = grab.width() - 1;
        const int bottom = grab.height() - 1;
        const int x = grab.width() / 2;
        const int y = grab.height() / 2;
        QStringList lined;
        if (clearlyDifferent(grab.pixelColor(0, y), grab.pixelColor(inset, y)))
            lined << QStringLiteral("left");
        if (clearlyDifferent(grab.pixelColor(inset, 0), grab.pixelColor(inset, inset)))
            lined << QStringLiteral("top");
        if (clearlyDifferent(grab.pixelColor(right, y), grab.pixelColor(right - inset, y)))
            lined << QStringLiteral("right");
        if (clearlyDifferent(grab.pixelColor(x, bottom), grab.pixelColor(x, bottom - inset)))
            lined << QStringLiteral("bottom");
        return lined.join(QLatin1Char(' '));
    };
    const QString underlined = QStringLiteral("bottom");
    for (QPushButton *chosen : {custom, variations}) {
        QTest::mouseClick(chosen, Qt::LeftButton);
        BRELVO_TRY_VERIFY(chosen->isChecked());
        // The click gave the chosen tab the keys, whose frame it shows until Tab takes them on: the chosen
        // look is compared without it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(chosen));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        BRELVO_TRY_VERIFY(!chosen->hasFocus());
        // The window shows nothing new for a moment after a layer was selected.
        QString lined;
        BRELVO_TRY_VERIFY2((lined = linedEdges(chosen)) == underlined,
                           qPrintable(QStringLiteral("chosen \"%1\" has lines along: %2").arg(chosen->text(), lined)));
    }
}

void HidpiWindowTest::dialogTitlesStartWhereTheirContentsStart_data()
{
    QTest::addColumn<QString>("dialog");
    for (const char *dialog :
         {"Print", "Settings", "Canvas settings", "Export settings", "Add batch item", "unsaved changes"})
        QTest::newRow(dialog) << QString::fromLatin1(dialog);
}

// A dialog's title starts where the text of its contents starts: the first ink of the title, in
// device pixels, is at the left edge of the contents' leftmost text, give or take its first letter's
// own margin.
void HidpiWindowTest::dialogTitlesStartWhereTheirContentsStart()
{
    QFETCH(QString, dialog);
    std::unique_ptr<QDialog> shown;
    if (dialog == QLatin1String("Print")) {
        const QPixmap canvas = QPixmap::fromImage(QImage(TestSupport::testRoot() + QStringLiteral("/photo.png")));
        shown = std::make_unique<PrintSettingsDialog>(canvas, project(), m_window.get());
    } else if (dialog == QLatin1String("Settings")) {
        shown = std::make_unique<OptionsDialog>(project(), m_window.get());
    } else if (dialog == QLatin1String("Canvas settings")) {
        shown = std::make_unique<CanvasSettingsDialog>(project(), m_window.get());
    } else if (dialog == QLatin1String("Export settings")) {
        shown = std::make_unique<ExportSettingsDialog>(project(), m_window.get());
    } else if (dialog == QLatin1String("Add batch item")) {
        shown = std::make_unique<CustomExportItemCreateDialog>(project(), m_window.get());
    } else {
        // As the main window asks before it lets a changed project go.
        auto question = std::make_unique<MessageDialog>(m_window.get());
        question->setTitle(QStringLiteral("You have unsaved changes in your project"));
        question->setMessage(QStringLiteral("Do you want to save your project first?"));
        question->setButtons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        question->setPrimaryButton(QDialogButtonBox::Yes);
        shown = std::move(question);
    }
    // As the window shows it, without the dialog's own event loop.
    shown->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    shown->setWindowModality(Qt::WindowModal);
    shown->show();
    QVERIFY(TestLimits::waitForWindowExposed(shown.get()));
    QApplication::processEvents();
    auto *header = shown->findChild<QWidget *>(QStringLiteral("header"));
    auto *title = header ? header->findChild<QLabel *>(QStringLiteral("title")) : nullptr;
    auto *contents = shown->findChild<QWidget *>(QStringLiteral("contents"));
    QVERIFY(title && contents);

    int contentsStart = INT_MAX;
    QString leftmost;
    for (QLabel *label : contents->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const int start = label->mapTo(shown.get(), label->contentsRect().topLeft()).x();
        if (start < contentsStart) {
            contentsStart = start;
            leftmost = label->text();
        }
    }
    QVERIFY2(contentsStart < INT_MAX, "the contents show no text");

    const QImage grab = shownInWindow(header);
    const QRect titleArea = toDevice(QRect(0, title->y(), title->x() + title->width(), title->height()), ratio());
    const QPair<int, int> ink = inkExtent(grab, titleArea, grab.pixelColor(0, 0), Qt::Horizontal);
    QVERIFY2(ink.first >= 0, "the title shows no text");
    const int expected = qRound(contentsStart * ratio());
    QVERIFY2(ink.first >= expected && ink.first <= expected + qRound(2 * ratio()),
             qPrintable(QStringLiteral("the title \"%1\" starts at device pixel %2, the contents' \"%3\" at %4")
                            .arg(title->text())
                            .arg(ink.first)
                            .arg(leftmost)
                            .arg(expected)));
}

// The preview the secondary-monitor key opened takes the keyboard, as a new window does on the
// desktop; the same key pressed there closes it again.
void HidpiWindowTest::secondMonitorKeyClosesThePreviewItOpened()
{
    QAction *secondMonitor =
        ActionController::shared()->boundAction(ActionController::SecondaryMonitor, ActionController::Project);
    QVERIFY(secondMonitor && secondMonitor->isEnabled());
    const auto shownPreview = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *preview = qobject_cast<PreviewWindow *>(widget); preview && preview->isVisible())
                return preview;
        }
        return static_cast<PreviewWindow *>(nullptr);
    };
    const auto restore = qScopeGuard([secondMonitor] {
        if (secondMonitor->isChecked())
            secondMonitor->trigger();
    });
    TestSupport::showActive(m_window.get());
    QTest::keyClick(m_window->windowHandle(), Qt::Key_M, Qt::ControlModifier);
    BRELVO_TRY_VERIFY(shownPreview());
    PreviewWindow *preview = shownPreview();
    QVERIFY(secondMonitor->isChecked());
    TestSupport::showActive(preview);
    // The press closes the window: the key is released over no window of the program.
    const QPointer<QWindow> pressedIn = preview->windowHandle();
    QTest::keyPress(pressedIn, Qt::Key_M, Qt::ControlModifier);
    if (pressedIn)
        QTest::keyRelease(pressedIn, Qt::Key_M, Qt::ControlModifier);
    BRELVO_TRY_VERIFY(!shownPreview());
    QVERIFY(!secondMonitor->isChecked());
}

// Runs last: the layers it adds change the selection the other cases look at.
void HidpiWindowTest::layerTypeIconsAreSharp()
{
    auto *list = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(list);
    const auto restore = photoAloneAndSelectedAfterwards(list);
    m_window->addTextLayer(QStringLiteral("Caption"));
    m_window->addAdjustmentLayer();
    const QString suffix = ratio() > 1.0 ? QStringLiteral("@2x") : QString();
    // Wherever an icon file is opaque its row shows the file's pixel: an icon scaled up from fewer
    // pixels blurs or blocks its edges. Empty when every icon is so; the list lays out new rows late.
    const auto iconDifferences = [&]() -> QString {
        const QImage grab = list->viewport()->grab().toImage();
        QStringList found;
        int checked = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const Project::Layer::LayerType type =
                Project::Layer::layerTypeFromName(index.data(LayerTypeRole).toString());
            if (type != Project::Layer::Text && type != Project::Layer::Adjustment)
                continue;
            const QString name = type == Project::Layer::Text ? QStringLiteral("text-layer-normal")
                                                              : QStringLiteral("adjustment-layer-normal");
            ++checked;
            const QImage icon(QStringLiteral(":/images/icon/") + name + suffix + QStringLiteral(".png"));
            if (icon.isNull())
                return QStringLiteral("no file for ") + name + suffix;
            const QRect thumb = LayerItemDelegate::thumbnailRect(list->visualRect(index));
            const QSize logical = (QSizeF(icon.size()) / icon.devicePixelRatioF()).toSize();
            const QPoint origin(qRound((thumb.left() + int((thumb.width() - logical.width()) * 0.5)) * ratio()),
                                qRound((thumb.top() + int((thumb.height() - logical.height()) * 0.5)) * ratio()));
            int opaque = 0;
            int different = 0;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb expected = icon.pixel(x, y);
                    if (qAlpha(expected) < 255)
                        continue;
                    ++opaque;
                    const QRgb actual = grab.pixel(origin + QPoint(x, y));
                    if (std::abs(qRed(actual) - qRed(expected)) > 8 ||
                        std::abs(qGreen(actual) - qGreen(expected)) > 8 ||
                        std::abs(qBlue(actual) - qBlue(expected)) > 8)
                        ++different;
                }
            }
            if (opaque == 0 || different > 0)
                found << QStringLiteral("%1: %2 of %3 opaque pixels differ").arg(name).arg(different).arg(opaque);
        }
        if (checked < 2)
            found << QStringLiteral("%1 text and adjustment rows shown").arg(checked);
        return found.join(QStringLiteral("; "));
    };
    QString differences;
    BRELVO_TRY_VERIFY2((differences = iconDifferences()).isEmpty(), qPrintable(differences));
}

void HidpiWindowTest::fileDialogColumnsShowTheirWholeTexts_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<int>("rows");
    QTest::newRow("export") << QStringLiteral("export") << QStringList{"PNG image (*.png)"} << 5;
    // As the home page's OPEN opens it; the program's projects are offered once.
    QTest::newRow("open project") << QStringLiteral("open project") << QStringList{"Brelvo Pro (*.brelvo)"} << 2;
    QTest::newRow("image from folder") << QStringLiteral("image from folder") << QStringList() << 5;
}

// The file dialogs show the size, type and date of each file whole at their first size, and list
// each of their file types once.
void HidpiWindowTest::fileDialogColumnsShowTheirWholeTexts()
{
    QFETCH(QString, dialog);
    QFETCH(QStringList, filters);
    QFETCH(int, rows);
    // A folder of photos of a few sizes, a project and a sub-folder, all last changed on a December
    // evening.
    const QString folder = TestSupport::testRoot() + QStringLiteral("/file-dialog-columns");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Holiday pictures")));
    const QDateTime changed(QDate(2026, 12, 14), QTime(17, 48, 33));
    QList<QPair<QString, qint64>> files;
    for (const qint64 size : {900, 208300, 1048565, 5300000})
        files.append({QStringLiteral("photo-%1.png").arg(size), size});
    files.append({QStringLiteral("album.brelvo"), 24000});
    for (const auto &entry : files) {
        QFile file(folder + QLatin1Char('/') + entry.first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(entry.second));
        QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
    }

    // Each cell of the Size, Type and Date columns whose text does not fit its column, and each column
    // the view does not show whole, as the dialog opens over the window.
    const auto cutOff = [](QTreeView *view) {
        QStringList cut;
        const QHeaderView *header = view->header();
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QFontMetrics metrics(view->font());
        for (int column = 0; column < header->count(); ++column) {
            const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
            if (right > view->viewport()->width())
                cut << QStringLiteral("column %1 ends at %2 of %3").arg(column).arg(right).arg(view->viewport()->width());
        }
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            for (int column = 1; column < header->count(); ++column) {
                const QString text = view->model()->index(row, column, view->rootIndex()).data().toString();
                const int needed = metrics.horizontalAdvance(text) + 2 * margin;
                if (needed > header->sectionSize(column))
                    cut << QStringLiteral("\"%1\": %2 of %3").arg(text).arg(header->sectionSize(column)).arg(needed);
            }
        }
        return cut.join(QStringLiteral("; "));
    };
    QString cut = QStringLiteral("the dialog did not open");
    QStringList listed;
    const auto measuring = TestSupport::whenModalOpens<QFileDialog>(
        [&](QFileDialog *shown) {
            // The project dialog opens in the folder it was last in: it is shown this one.
            shown->setDirectory(folder);
            auto *view = shown->findChild<QTreeView *>(QStringLiteral("treeView"));
            BRELVO_TRY_COMPARE(view->model()->rowCount(view->rootIndex()), rows);
            BRELVO_TRY_VERIFY2((cut = cutOff(view)).isEmpty(), qPrintable(cut));
            listed = shown->nameFilters();
            shown->reject();
        });
    if (dialog == QLatin1String("export")) {
        SaveFileDialog::ask(m_window.get(), QStringLiteral("Export Location"), folder + QStringLiteral("/album"),
                            filters.constFirst(), QStringLiteral("png"));
    } else if (dialog == QLatin1String("open project")) {
        m_window->showOpenProjectDialog();
    } else {
        m_window->showOpenImageDialog(folder);
    }
    BRELVO_TRY_VERIFY2(cut.isEmpty(), qPrintable(cut));
    if (!filters.isEmpty())
        QCOMPARE(listed, filters);
}

// The folder of the thumbnail cache shows whole in Settings, also one longer than the field is at the
// dialog's first size.
void HidpiWindowTest::settingsShowTheWholeCacheFolder()
{
    OptionsDialog settings(project(), m_window.get());
    settings.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    settings.setWindowModality(Qt::WindowModal);
    const QString path = QStringLiteral("/home/photographer/.local/share/Tallux/Brelvo Pro/studio-thumbnails/image-cache");
    auto *folder = settings.findChild<DirectorySelector *>(QStringLiteral("inputThumbnailCache"));
    QVERIFY(folder);
    folder->setPath(path);
    settings.show();
    QVERIFY(TestLimits::waitForWindowExposed(&settings));
    QApplication::processEvents();
    auto *field = folder->findChild<QLineEdit *>();
    QCOMPARE(field->text(), path);
    const QImage grab = shownInWindow(field);
    const QRect inner = grab.rect().adjusted(2, 2, -2, -2);
    const QColor background = grab.pixelColor(inner.topLeft());
    const QPair<int, int> ink = inkExtent(grab, inner, background, Qt::Horizontal);
    const int shown = ink.first < 0 ? 0 : ink.second - ink.first + 1;
    const QPair<int, int> wholeInk =
        inkOfWholeText(path, field->font(), ratio(), strongestInk(grab, inner, background), background);
    const int whole = wholeInk.second - wholeInk.first + 1;
    QVERIFY2(shown >= whole - qRound(ratio()),
             qPrintable(QStringLiteral("the field shows %1 device pixels of the path's %2, in a field %3 wide")
                            .arg(shown)
                            .arg(whole)
                            .arg(field->width())));
}

// The question whether to take an image's size for the canvas keeps its one line: the size is not
// broken into "2560" and "x 1600".
void HidpiWindowTest::canvasSizeQuestionKeepsItsLine()
{
    QString message;
    int height = 0;
    int oneLineHeight = -1;
    const auto answering = TestSupport::whenModalOpens<MessageDialog>([&](MessageDialog *question) {
        auto *label = question->findChild<QLabel *>(QStringLiteral("message"));
        message = label->text();
        height = label->heightForWidth(label->width());
        oneLineHeight = label->heightForWidth(10000);
        QTest::mouseClick(question->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::No), Qt::LeftButton);
    });
    m_window->showCanvasSizeWarning(2560, 1600);
    QCOMPARE(message, QStringLiteral("Do you want to resize the canvas to 2560 x 1600?"));
    QCOMPARE(height, oneLineHeight);
}

BRELVO_HIDPI_WINDOW_TEST_MAIN(HidpiWindowTest)

#include "tst_hidpiwindow.moc"
