#include "tests/support/ProgramTestApplication.h"
#include "app/Settings.h"
#include "project/ImageLayerItem.h"
#include "project/Layer.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/CustomExportItemAdd.h"
#include "project/commands/EffectAdd.h"
#include "project/commands/LayerItemAdd.h"
#include "project/commands/MaskAdd.h"
#include "project/commands/OutputAdd.h"
#include "project/commands/OutputPropertyChange.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/FormatPNG.h"
#include "project/masks/Mask.h"
#include "project/effects/Effect.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/PluginTextureCache.h"
#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TiedProcess.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"
#include "tests/ui/export/ExportUiTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "ui/canvas/PreviewWindow.h"
#include "ui/canvas/Viewer.h"
#include "ui/dialogs/CanvasSettingsDialog.h"
#include "ui/dialogs/OptionsDialog.h"
#include "ui/export/BatchControls.h"
#include "ui/export/ContentVariationItem.h"
#include "ui/export/ContentVariationSelector.h"
#include "ui/export/ContentVariationsList.h"
#include "ui/export/CustomExportItemCreateDialog.h"
#include "ui/export/MetadataControls.h"
#include "ui/export/OutputItem.h"
#include "ui/export/ExportSettingsDialog.h"
#include "ui/export/PrintSettingsDialog.h"
#include "ui/panels/ContentControls.h"
#include "ui/panels/ContentImageItem.h"
#include "ui/panels/ContentImageList.h"
#include "ui/panels/ContentTextItem.h"
#include "ui/panels/ContentTextList.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/LayerItemDelegate.h"
#include "ui/panels/LayerList.h"
#include "ui/panels/LayerListRoles.h"
#include "ui/panels/MaskItem.h"
#include "ui/panels/TransformControls.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MultiImageImportDialog.h"
#include "ui/shell/SaveFileDialog.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/AlphaSliderSpinBox.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/ColorPickerBoard.h"
#include "ui/widgets/ColorPickerWell.h"
#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/DoubleSlider.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/DirectorySelector.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/ExpandingTextEdit.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/PanelHeader.h"
#include "ui/widgets/ToggleButton.h"
#include "ui/widgets/LevelsEditor.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/MenuHeading.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/TabButton.h"
#include "ui/widgets/WidgetListItem.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QTreeView>
#include <QUndoStack>
#include <QWindow>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

// The main window with one photo layer as a user sees it at device-pixel ratio 1 on a 1920x1080
// screen and at ratio 2 on a 3840x2160 screen. The program runs once per ratio, each run on an X
// server of its own; the ratio-2 run compares what it measures with the ratio-1 run's figures.

namespace {

const char *const windowRatioVariable = "BRELVO_TEST_WINDOW_RATIO";
const char *const referenceFileVariable = "BRELVO_TEST_WINDOW_REFERENCE";

// Whether the pixel differs clearly from the flat background: text or an icon is drawn there.
bool inkAt(const QImage &image, int x, int y, const QColor &background)
{
    const QColor pixel = image.pixelColor(x, y);
    return std::abs(pixel.red() - background.red()) > 40 || std::abs(pixel.green() - background.green()) > 40 ||
           std::abs(pixel.blue() - background.blue()) > 40;
}

// The first and last column (horizontal) or row holding ink inside the area, or (-1, -1).
QPair<int, int> inkExtent(const QImage &image, const QRect &area, const QColor &background, Qt::Orientation orientation)
{
    int first = -1;
    int last = -1;
    const bool horizontal = orientation == Qt::Horizontal;
    const int lines = horizontal ? area.width() : area.height();
    const int along = horizontal ? area.height() : area.width();
    for (int i = 0; i < lines; ++i) {
        for (int j = 0; j < along; ++j) {
            const int x = area.left() + (horizontal ? i : j);
            const int y = area.top() + (horizontal ? j : i);
            if (inkAt(image, x, y, background)) {
                if (first < 0)
                    first = i;
                last = i;
                break;
            }
        }
    }
    return {first, last};
}

// The parts of a number field (its number and its prefix and suffix texts) whose grab holds less ink
// than their text's own width, each told as "text: ink of width" in device pixels.
QStringList numberFieldPartsCutOff(SpinBoxFrame *frame, QAbstractSpinBox *box, qreal ratio)
{
    QList<QPair<QWidget *, QString>> parts{{box, box->findChild<QLineEdit *>()->text()}};
    for (QLabel *label : frame->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!label->text().isEmpty())
            parts.append({label, label->text()});
    }
    QStringList cutOff;
    for (const auto &part : parts) {
        const QImage grab = part.first->grab().toImage();
        const QRect inner = grab.rect().adjusted(2, 2, -2, -2);
        const QPair<int, int> columns = inkExtent(grab, inner, grab.pixelColor(inner.topLeft()), Qt::Horizontal);
        const int ink = columns.first < 0 ? 0 : columns.second - columns.first + 1;
        const qreal expected = QFontMetricsF(part.first->font()).tightBoundingRect(part.second).width() * ratio;
        if (ink < expected - 3 * ratio)
            cutOff << QStringLiteral("\"%1\": %2 of %3").arg(part.second).arg(ink).arg(expected);
    }
    return cutOff;
}

// The height in device pixels of the text drawn in a field.
int textInkHeight(QWidget *field)
{
    const QImage grab = field->grab().toImage();
    const QRect inner = grab.rect().adjusted(2, 2, -2, -2);
    const QPair<int, int> rows = inkExtent(grab, inner, grab.pixelColor(inner.topLeft()), Qt::Vertical);
    return rows.first < 0 ? 0 : rows.second - rows.first + 1;
}

// The runs of rows, from the top and from the bottom, whose pixels in the column are within a few
// levels of the colour.
QPair<int, int> edgeRuns(const QImage &image, int x, const QColor &color)
{
    const auto near = [&](int y) {
        const QColor pixel = image.pixelColor(x, y);
        return std::abs(pixel.red() - color.red()) <= 8 && std::abs(pixel.green() - color.green()) <= 8 &&
               std::abs(pixel.blue() - color.blue()) <= 8;
    };
    int top = 0;
    while (top < image.height() && near(top))
        ++top;
    int bottom = 0;
    while (bottom < image.height() && near(image.height() - 1 - bottom))
        ++bottom;
    return {top, bottom};
}

// What the window shows of the widget, in device pixels, as the user sees it: a parent that cuts the
// widget off cuts the grab off too.
QImage shownInWindow(QWidget *widget, const QMargins &around = QMargins())
{
    QWidget *window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()) + around).toImage();
}

QRect toDevice(const QRect &logical, qreal ratio)
{
    return QRect(qRound(logical.left() * ratio), qRound(logical.top() * ratio), qRound(logical.width() * ratio),
                 qRound(logical.height() * ratio));
}

// A photo whose red rises by one step in every column: a thumbnail drawn at device resolution
// shows a new red in each device column, one scaled up from fewer pixels repeats them.
QString writeGradientPhoto()
{
    QImage photo(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / (photo.width() - 1), 90, 160));
    }
    const QString path = TestSupport::testRoot() + QStringLiteral("/photo.png");
    return photo.save(path) ? path : QString();
}

// The print dialog as the window shows it, without the dialog's own event loop, on the PDF queue's A4.
std::unique_ptr<PrintSettingsDialog> openPrintDialog(const QPixmap &canvas, Project::Project *project, QWidget *window)
{
    auto dialog = std::make_unique<PrintSettingsDialog>(canvas, project, window);
    dialog->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::WindowModal);
    TestSupport::showActive(dialog.get());
    TestSupport::chooseFromDropdown(dialog->printerInput(), PrintedPdfs::queueName());
    TestSupport::chooseFromDropdown(dialog->pageSizeInput(), QStringLiteral("A4"));
    return dialog;
}

const QSize unfittedCanvas(3000, 2000);

// The dialog over a canvas of unfittedCanvas's size with custom margins and Fit unchecked: the size
// fields can be typed into.
std::unique_ptr<PrintSettingsDialog> openUnfittedPrintDialog(Project::Project *project, QWidget *window)
{
    QPixmap canvas(unfittedCanvas);
    canvas.fill(Qt::darkCyan);
    auto dialog = openPrintDialog(canvas, project, window);
    TestSupport::chooseFromDropdown(dialog->marginModeInput(), QStringLiteral("Custom"));
    QTest::mouseClick(dialog->scaleToFitInput(), Qt::LeftButton);
    return dialog;
}

// Gives the field the focus as Tab does, which selects its text, types the keys one by one and
// ends with Tab; the texts the field showed after each key.
QStringList typeIntoField(DoubleSpinBox *field, const QString &keys)
{
    QStringList shown;
    ScrollBlockedDoubleSpinBox *box = field->spinBox();
    if (!TestSupport::focusToReplace(box)) {
        qWarning("%s", qPrintable(field->objectName() + QStringLiteral(" did not take the keyboard for typing: nothing typed")));
        return shown;
    }
    for (const QChar key : keys) {
        QTest::keyClick(box, key.toLatin1());
        shown << box->lineEdit()->text();
    }
    QTest::keyClick(box, Qt::Key_Tab);
    return shown;
}

const int crashedRun = -1;

// Runs this program again with the ratio set, waits for it and gives its exit status, or crashedRun
// when a signal ended it. The run ends with this process, however this one ends.
int runAtRatio(char **argv, const char *ratio)
{
    const pid_t test = getpid();
    const pid_t child = fork();
    if (child == 0) {
        if (!TiedProcess::tieToParent(test, SIGKILL))
            _exit(127);
        setenv(windowRatioVariable, ratio, 1);
        setenv("BRELVO_TEST_ROOT",
               (TestSupport::testRoot() + QStringLiteral("/ratio-") + QLatin1String(ratio)).toLocal8Bit().constData(),
               1);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 1;
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "The ratio-%s run was ended by signal %d (%s).\n", ratio, WTERMSIG(status),
                     strsignal(WTERMSIG(status)));
        return crashedRun;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

class HidpiWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void layerRowIsDrawnToScale();
    void panelButtonsAreDrawnToScale_data();
    void panelButtonsAreDrawnToScale();
    void numberFieldsShowTheirWidestValue_data();
    void numberFieldsShowTheirWidestValue();
    void effectColorWellsOpenTheirPicker_data();
    void effectColorWellsOpenTheirPicker();
    void colorPickerFieldsShowTheirWidestValue_data();
    void colorPickerFieldsShowTheirWidestValue();
    void layerColorPickerTakesAHexLeftWithTab();
    void layerColorPickerOpensWholeEveryTime();
    void colorPickerFocusFrameIsWhole();
    void colorPickerMarkerIsWhole_data();
    void colorPickerMarkerIsWhole();
    void numberFieldPartsAreFlush();
    void colorSelectionMaskSlidersLineUp();
    void levelsFieldsShowTheirWidestValue();
    void outputSizeFieldsShowTheirWidestValue();
    void importDialogShowsItsWholeMessage();
    void effectTabsShowTheirWholeTitles();
    void effectSliderTracksShowOnTheirRow_data();
    void effectSliderTracksShowOnTheirRow();
    void selectedLayerRowStandsOut();
    void contentRowLinesUpWithTheOtherPanels_data();
    void contentRowLinesUpWithTheOtherPanels();
    void contentRowPreviewIsSharp();
    void contentTextRowKeepsItsTextWhenItsEditorOpens();
    void contentTextRowTakesTypingAfterOneClick();
    void contentTextRowStepsTheDocumentHistoryWithItsEditorOpen();
    void contentTextEditorFollowsAnUndoneClick();
    void contentTypingAfterAnUndoIsAnEntryOfItsOwn();
    void contentAddedTextTakesTheKeysInABoxOfItsOwn();
    void sidePanelsWalkEveryControlWithTab();
    void contentRowMenuOpensAtOneClickAndDeleteTakesTheFramedRow();
    void contentPictureMarkFollowsAnUndoneAddition();
    void importMenuHeadingsShowTheirTextAsWritten();
    void viewMenuEntriesKeepTheirPlaceWhenChecked();
    void colorPickerPreviousColorFillsItsSwatch();
    void printDialogFieldsShowTheirWholeValues();
    void printDialogKeepsTheValueTyped_data();
    void printDialogKeepsTheValueTyped();
    void printDialogFieldsKeepTheirPlaceWithFocus();
    void contentVariationPicturesAreSharp();
    void contentVariationLinkShowsWholeBesideTheScrollBar();
    void batchListTabsLookAlikeWhenChosen();
    void dialogTitlesStartWhereTheirContentsStart_data();
    void dialogTitlesStartWhereTheirContentsStart();
    void secondMonitorKeyClosesThePreviewItOpened();
    void layerTypeIconsAreSharp();
    void fileDialogColumnsShowTheirWholeTexts_data();
    void fileDialogColumnsShowTheirWholeTexts();
    void settingsShowTheWholeCacheFolder();
    void canvasSizeQuestionKeepsItsLine();
    void everyStopShowsItHoldsTheKeys_data();
    void everyStopShowsItHoldsTheKeys();
    void batchTabWalksEveryControlWithTab_data();
    void batchTabWalksEveryControlWithTab();
    void batchTabTakesTypingFromFieldToFieldWithTab();
    void canvasIsFramedWhileItHoldsTheKeys();

private:
    Project::Project *project() const
    {
        return static_cast<App::Application *>(QCoreApplication::instance())->currentProject();
    }
    // Adds a second picture to the photo layer through the contents panel, which gives the batch tab its
    // row of content variations; false when the picture or the panel is missing.
    bool addPhotoVariation();
    // Adds the effect to the photo layer as one undo step and gives its row in the effects panel.
    EffectItem *addEffect(const QString &effectId);
    // Adds Outer Glow to the photo and opens its colour well's picker; the caller takes the effect
    // away again.
    ColorPicker *openOuterGlowPicker();
    // Adds a solid layer and gives the colour well of the transform panel, made with the window, that
    // shows its colour; the caller takes the layer away again.
    ColorPickerWell *solidLayerColorWell();
    // Clicks the well and gives its picker once it shows, made the active window as the click leaves it.
    static ColorPicker *clickToOpenPicker(ColorPickerWell *well);
    // Adds a text layer and a second text to it, and gives the row of the text that shows its label,
    // or null.
    ContentTextItem *labelledRowOfNewTextLayer();
    // The other row of the two-text layer whose row that is: the row of the text shown.
    ContentTextItem *otherTextRow(ContentTextItem *row);
    // Adds a text layer of the texts, the last one shown, and gives its list once it shows a row for
    // each, or null.
    ContentTextList *textListOfNewLayer(const QStringList &texts);
    // Clicks the widget where a user does, through the window, which hands the press to an open menu
    // first.
    void clickInWindow(QWidget *widget);
    // Clicks the row's menu button once and runs inMenu on the menu it opens; false when no menu opened.
    bool rowMenuOpensAtOneClick(ContentListItem *row, const std::function<void(QMenu *)> &inMenu);
    // From the selected layer's row, Tab walks every control of the side panels in reading order, each
    // in sight, to the canvas, and Shift+Tab walks them back; each shows a focus frame. Gives the
    // controls in the order walked.
    void walkSidePanelsWithTab(QList<QWidget *> &walked);
    // The box the text layer takes on the canvas, as the render reads it: its scale of the canvas.
    QSize textBoxOnCanvas(const Project::TextLayer *layer) const;
    // Clicks the photo's row when it is not selected.
    static void selectPhoto(LayerList *layers)
    {
        const QModelIndex photo = layers->model()->index(0, 0);
        if (!layers->selectionModel()->isSelected(photo)) {
            const QRect row = layers->visualRect(photo);
            QTest::mouseClick(layers->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(LayerItemDelegate::visibilityIconRect(row).right() + 30, row.center().y()));
        }
    }
    // Takes back the case's edits and clicks the photo's row when it is no longer selected.
    auto photoAloneAndSelectedAfterwards(LayerList *layers)
    {
        return qScopeGuard([layers, stack = project()->undoStack(), index = project()->undoStack()->index()] {
            stack->setIndex(index);
            selectPhoto(layers);
        });
    }
    qreal ratio() const { return m_window->devicePixelRatioF(); }
    // At ratio 1 notes a size in device pixels; at ratio 2 checks that it is twice the noted one,
    // give or take two pixels.
    void compareWithRatio1(const QString &what, int deviceSize);

    std::unique_ptr<MainWindow> m_window;
};

void HidpiWindowTest::initTestCase()
{
    m_window = std::make_unique<MainWindow>();
    m_window->setGeometry(0, 0, 1920, 1080);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(ratio(), qEnvironmentVariableIntValue(windowRatioVariable) == 2 ? 2.0 : 1.0);
    const QString photo = writeGradientPhoto();
    QVERIFY(!photo.isEmpty());
    QVERIFY(m_window->openImage(photo));
    // Showing the new layer's panels holds the window's painting back for a moment: grabs before it
    // paints again would show nothing of them.
    QTRY_VERIFY(m_window->updatesEnabled());
}

void HidpiWindowTest::cleanupTestCase()
{
    m_window.reset();
}

void HidpiWindowTest::layerRowIsDrawnToScale()
{
    auto *list = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(list);
    QTRY_COMPARE(list->model()->rowCount(), 1);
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
    QTRY_VERIFY((grab = list->viewport()->grab().toImage(), qGreen(grab.pixel(thumbDevice.center())) == 90));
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

void HidpiWindowTest::compareWithRatio1(const QString &what, int deviceSize)
{
    QFile file(QString::fromLocal8Bit(qgetenv(referenceFileVariable)));
    if (ratio() == 1.0) {
        QVERIFY(file.open(QIODevice::Append | QIODevice::Text));
        file.write(QStringLiteral("%1 %2\n").arg(what).arg(deviceSize).toUtf8());
        return;
    }
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), "the ratio-1 run left no measurements");
    int reference = -1;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(' '));
        if (fields.size() == 2 && fields.first() == what)
            reference = fields.last().toInt();
    }
    QVERIFY2(reference > 0, qPrintable(what + QStringLiteral(" was not measured at ratio 1")));
    QVERIFY2(
        std::abs(deviceSize - 2 * reference) <= 2,
        qPrintable(
            QStringLiteral("%1: %2 device pixels at ratio 2, %3 at ratio 1").arg(what).arg(deviceSize).arg(reference)));
}

void HidpiWindowTest::numberFieldsShowTheirWidestValue_data()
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

void HidpiWindowTest::numberFieldsShowTheirWidestValue()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    auto *panel = m_window->findChild<TransformControls *>(QStringLiteral("transformControlsWidget"));
    QVERIFY(panel && panel->isVisible());
    SpinBoxFrame *frame = nullptr;
    QAbstractSpinBox *box = nullptr;
    if (auto *opacity = panel->findChild<AlphaSliderSpinBox *>(field)) {
        frame = opacity->spinBox();
        box = opacity->spinBox()->spinBox();
        const QSignalBlocker blocker(box);
        opacity->spinBox()->setValue(int(value));
    } else if (auto *number = panel->findChild<DoubleSpinBox *>(field)) {
        frame = number;
        box = number->spinBox();
        const QSignalBlocker blocker(box);
        number->setValue(value);
    }
    QVERIFY2(box, qPrintable(field));
    QTRY_VERIFY(box->updatesEnabled());
    QApplication::processEvents();

    // Every part shows its whole text: the ink of the grabbed part is as wide as the text's own shape.
    const QString valueText = box->findChild<QLineEdit *>()->text();
    QVERIFY(valueText.size() >= 3);
    QList<QPair<QWidget *, QString>> parts{{box, valueText}};
    for (QLabel *label : frame->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!label->text().isEmpty())
            parts.append({label, label->text()});
    }
    QVERIFY(parts.size() >= 2);
    for (const auto &part : parts) {
        const QImage grab = part.first->grab().toImage();
        const QRect inner = grab.rect().adjusted(2, 2, -2, -2);
        const QColor background = grab.pixelColor(inner.topLeft());
        const QPair<int, int> columns = inkExtent(grab, inner, background, Qt::Horizontal);
        const int ink = columns.first < 0 ? 0 : columns.second - columns.first + 1;
        const qreal expected = QFontMetricsF(part.first->font()).tightBoundingRect(part.second).width() * ratio();
        QVERIFY2(ink >= expected - 3 * ratio(),
                 qPrintable(QStringLiteral("%1 shows %2 device pixels of \"%3\", %4 wide")
                                .arg(field)
                                .arg(ink)
                                .arg(part.second)
                                .arg(expected)));
    }
}

EffectItem *HidpiWindowTest::addEffect(const QString &effectId)
{
    Project::Project *project = this->project();
    Project::Effects::Effect *effect = EffectFactory::instance().create(effectId);
    if (!project || project->layers().isEmpty() || !effect)
        return nullptr;
    project->undoStack()->push(new Project::Commands::EffectAdd(project->layers().first(), effect, 0));
    auto *panel = m_window->findChild<QWidget *>(QStringLiteral("effectsWidget"));
    if (!panel)
        return nullptr;
    for (EffectItem *row : panel->findChildren<EffectItem *>()) {
        if (row->effect() == effect)
            return row;
    }
    return nullptr;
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
    QTRY_VERIFY(well->isVisible());
    QVERIFY2(well->height() >= 16 && well->width() >= well->height(),
             qPrintable(QStringLiteral("the well is %1 x %2").arg(well->width()).arg(well->height())));
    QTest::mouseClick(well, Qt::LeftButton, Qt::NoModifier, well->rect().center());
    QTRY_VERIFY(well->isPickerVisible());
    QTest::mouseClick(well, Qt::LeftButton, Qt::NoModifier, well->rect().center());
    QTRY_VERIFY(!well->isPickerVisible());
}

void HidpiWindowTest::colorPickerFieldsShowTheirWidestValue_data()
{
    QTest::addColumn<bool>("layer");
    QTest::newRow("effect's picker") << false;
    // Made with the window, before the window took its screen's scale.
    QTest::newRow("solid layer's picker") << true;
}

void HidpiWindowTest::colorPickerFieldsShowTheirWidestValue()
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
    const auto closePicker = qScopeGuard([picker] { picker->hide(); });
    auto *hex = picker->findChild<QLineEdit *>(QStringLiteral("input_hex"));
    QVERIFY(hex);
    const auto colorDifference = [](const QColor &a, const QColor &b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };

    // White at full alpha: "255" in the colour fields and "100" with its "%" in the alpha field, each
    // drawn whole on the hex field's background from edge to edge, without a box or lines of its own.
    picker->setSelectedColor(QColor(255, 255, 255, 255), true);
    QApplication::processEvents();
    const QImage hexGrab = hex->grab().toImage();
    const QColor background = hexGrab.pixelColor(qRound(3 * ratio()), hexGrab.height() / 2);
    for (const char *name : {"input_r", "input_g", "input_b", "input_a"}) {
        auto *field = picker->findChild<SpinBox *>(QLatin1String(name));
        QVERIFY2(field, name);
        const QStringList cutOff = numberFieldPartsCutOff(field, field->spinBox(), ratio());
        QVERIFY2(cutOff.isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(" shows ") + cutOff.join(QStringLiteral(", "))));
        const QImage grab = field->grab().toImage();
        const QRect box = toDevice(field->spinBox()->geometry(), ratio());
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
    QVERIFY(hexHeight > 0);
    for (const char *name : {"input_r", "input_g", "input_b"}) {
        const int height = textInkHeight(picker->findChild<SpinBox *>(QLatin1String(name))->spinBox());
        QVERIFY2(std::abs(height - hexHeight) <= ratio(),
                 qPrintable(QStringLiteral("%1: digits %2 device pixels high, the hex field's %3")
                                .arg(QLatin1String(name))
                                .arg(height)
                                .arg(hexHeight)));
    }
}

void HidpiWindowTest::levelsFieldsShowTheirWidestValue()
{
    QUndoStack *stack = project()->undoStack();
    const auto removeEffect = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    EffectItem *row = addEffect(QStringLiteral("com.tallux.brelvo.effects.Levels"));
    QVERIFY(row);
    auto *editor = row->findChild<LevelsEditor *>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->isVisible());
    // The first render of the effect brings the editor its histogram; the effect is taken away only
    // after that, so no render of it is left running when the window closes. That render builds the
    // effect's kernels first, which under the sanitizers beside the whole suite takes far longer than
    // the usual wait.
    BRELVO_TRY_VERIFY(PluginTextureCache::instance()->hasTexture(row->effect()->id(), QStringLiteral("levels")));
    const QList<DoubleSpinBox *> fields = editor->findChildren<DoubleSpinBox *>();
    QCOMPARE(fields.size(), 5);
    for (DoubleSpinBox *field : fields) {
        {
            const QSignalBlocker blocker(field->spinBox());
            field->setValue(field->spinBox()->maximum());
        }
        QApplication::processEvents();
        const QStringList cutOff = numberFieldPartsCutOff(field, field->spinBox(), ratio());
        QVERIFY2(cutOff.isEmpty(),
                 qPrintable(field->objectName() + QStringLiteral(" shows ") + cutOff.join(QStringLiteral(", "))));
    }
}

// A batch output of a size of its own shows every digit of the largest size it takes.
void HidpiWindowTest::outputSizeFieldsShowTheirWidestValue()
{
    QUndoStack *stack = project()->undoStack();
    const auto restore = qScopeGuard([this, stack, index = stack->index()] {
        m_window->showEditTab();
        stack->setIndex(index);
    });
    Project::Export::BatchOutput *output = project()->batchOutputs().first();
    stack->push(new Project::Commands::OutputPropertyChange(output, QStringLiteral("sizeMode"),
                                                            int(Project::Export::BatchOutput::CustomRelayout), true));
    for (const char *size : {"width", "height"})
        stack->push(new Project::Commands::OutputPropertyChange(output, QLatin1String(size), 99999, true));
    m_window->showBatchTab();
    auto *row = m_window->findChild<OutputItem *>();
    QVERIFY(row);
    QTRY_VERIFY(row->isVisible() && row->updatesEnabled());
    for (const char *name : {"inputSizeWidth", "inputSizeHeight"}) {
        auto *field = row->findChild<SpinBox *>(QLatin1String(name));
        QVERIFY2(field && field->isEnabled(), name);
        QCOMPARE(field->spinBox()->findChild<QLineEdit *>()->text(), QStringLiteral("99999"));
        const QStringList cutOff = numberFieldPartsCutOff(field, field->spinBox(), ratio());
        QVERIFY2(cutOff.isEmpty(), qPrintable(QLatin1String(name) + QStringLiteral(" shows ") + cutOff.join(QStringLiteral(", "))));
    }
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
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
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
    QTRY_VERIFY(tabs.first()->isVisible());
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
    QTRY_VERIFY(slider->isVisible());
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

namespace {

// Whether two colours differ as clearly as ink from its background.
bool clearlyDifferent(const QColor &one, const QColor &other)
{
    return std::abs(one.red() - other.red()) > 40 || std::abs(one.green() - other.green()) > 40 ||
           std::abs(one.blue() - other.blue()) > 40;
}

// How a picture of the gradient photo misses the detail of device pixels along the middle row of the
// area: there the photo's red changes from each device column to the next. Empty when it has it.
QString gradientBlur(const QImage &grab, const QRect &deviceArea)
{
    const int middle = deviceArea.center().y();
    int photoColumns = 0;
    int changes = 0;
    for (int x = deviceArea.left(); x < deviceArea.right(); ++x) {
        if (qGreen(grab.pixel(x, middle)) != 90 || qGreen(grab.pixel(x + 1, middle)) != 90)
            continue;
        ++photoColumns;
        changes += qRed(grab.pixel(x, middle)) != qRed(grab.pixel(x + 1, middle)) ? 1 : 0;
    }
    if (photoColumns * 2 >= deviceArea.width() && changes * 10 >= photoColumns * 9)
        return QString();
    return QStringLiteral("%1 changes in %2 photo columns of %3").arg(changes).arg(photoColumns).arg(deviceArea.width());
}

// The thickness of the frame around the picture at each point of its edges but the corners: the run of
// pixels of the frame's colour (that at the middle of the top edge) from the edge inward.
QList<int> frameThicknesses(const QImage &image, int corner)
{
    const QRgb frame = image.pixel(image.width() / 2, 0);
    const auto run = [&](QPoint at, const QPoint &inward) {
        int length = 0;
        for (; image.rect().contains(at) && image.pixel(at) == frame; at += inward)
            ++length;
        return length;
    };
    QList<int> thicknesses;
    for (int x = corner; x < image.width() - corner; ++x)
        thicknesses << run({x, 0}, {0, 1}) << run({x, image.height() - 1}, {0, -1});
    for (int y = corner; y < image.height() - corner; ++y)
        thicknesses << run({0, y}, {1, 0}) << run({image.width() - 1, y}, {-1, 0});
    return thicknesses;
}

QRect areaInWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

QString describeArea(const QRect &area)
{
    return QStringLiteral("x %1 to %2").arg(area.left()).arg(area.right());
}

} // namespace

ColorPicker *HidpiWindowTest::openOuterGlowPicker()
{
    EffectItem *row = addEffect(QStringLiteral("com.tallux.brelvo.effects.OuterGlow"));
    auto *well = row ? row->findChild<ColorPickerWell *>() : nullptr;
    if (!well)
        return nullptr;
    well->showPicker();
    ColorPicker *picker = well->picker();
    if (!QTest::qWaitForWindowExposed(picker))
        return nullptr;
    // As a click on the well leaves it: the picker is the active window, whose fields take the keys.
    picker->activateWindow();
    return QTest::qWaitForWindowActive(picker) ? picker : nullptr;
}

ColorPickerWell *HidpiWindowTest::solidLayerColorWell()
{
    auto *panel = m_window->findChild<TransformControls *>(QStringLiteral("transformControlsWidget"));
    auto *well = panel ? panel->findChild<ColorPickerWell *>() : nullptr;
    if (!well)
        return nullptr;
    m_window->addSolidLayer();
    return QTest::qWaitFor([well] { return well->isVisible(); }) ? well : nullptr;
}

ColorPicker *HidpiWindowTest::clickToOpenPicker(ColorPickerWell *well)
{
    // A picker closed a moment ago is the active window until the window system has taken the focus
    // from it: opened again before that, the late news of its closing would close it again.
    if (!QTest::qWaitFor([well] {
            const QWindow *shown = well->picker()->windowHandle();
            return !shown || QGuiApplication::focusWindow() != shown;
        }))
        return nullptr;
    QTest::mouseClick(well, Qt::LeftButton, Qt::NoModifier, well->rect().center());
    ColorPicker *picker = well->picker();
    if (!QTest::qWaitForWindowExposed(picker))
        return nullptr;
    // As the click leaves it, the picker is the active window, whose fields take the keys. The
    // window system may still be taking the focus from its last showing: asked again until it holds.
    const bool active = QTest::qWaitFor([picker] {
        if (QApplication::activeWindow() != picker)
            picker->activateWindow();
        return QApplication::activeWindow() == picker;
    });
    return active && picker->isVisible() ? picker : nullptr;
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
        QTRY_VERIFY(!picker->isVisible());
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
        QTRY_VERIFY(edit->hasFocus());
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

// A number field's value and its prefix or suffix are one box: every column between the rounded ends
// starts and ends on the same rows.
void HidpiWindowTest::numberFieldPartsAreFlush()
{
    auto *panel = m_window->findChild<TransformControls *>(QStringLiteral("transformControlsWidget"));
    QVERIFY(panel && panel->isVisible());
    int checked = 0;
    for (SpinBoxFrame *frame : panel->findChildren<SpinBoxFrame *>()) {
        bool labelled = false;
        for (QLabel *label : frame->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            labelled = labelled || (label->isVisible() && !label->text().isEmpty());
        if (!frame->isVisible() || !labelled)
            continue;
        ++checked;
        const QImage grab = shownInWindow(frame, QMargins(1, 1, 1, 1));
        const QColor behind = grab.pixelColor(0, 0);
        const int corner = qCeil(4 * ratio());
        QList<QPair<int, int>> extents;
        for (int x = corner; x < grab.width() - corner; ++x) {
            const QPair<int, int> runs = edgeRuns(grab, x, behind);
            extents << runs;
        }
        const auto [fewest, most] = std::minmax_element(extents.begin(), extents.end());
        QVERIFY2(*fewest == *most,
                 qPrintable(QStringLiteral("%1: the field's columns start %2 to %3 and end %4 to %5 device pixels in")
                                .arg(frame->objectName().isEmpty() ? frame->parentWidget()->objectName() : frame->objectName())
                                .arg(fewest->first)
                                .arg(most->first)
                                .arg(fewest->second)
                                .arg(most->second)));
    }
    QVERIFY(checked >= 2);
}

// In the editor of an Image Color Selection mask the selector's softness slider starts where the
// protect sliders under it start.
void HidpiWindowTest::colorSelectionMaskSlidersLineUp()
{
    QUndoStack *stack = project()->undoStack();
    const auto removeMask = qScopeGuard([stack, index = stack->index()] { stack->setIndex(index); });
    Project::Layer *layer = project()->layers().first();
    stack->push(new Project::Commands::MaskAdd(layer, Project::Masks::Mask::create(0, layer), 0));
    auto *masks = m_window->findChild<QWidget *>(QStringLiteral("masksWidget"));
    QVERIFY(masks);
    const auto shownSelector = [masks]() -> ColorSelector * {
        auto *selector = masks->findChild<ColorSelector *>();
        return selector && selector->isVisible() ? selector : nullptr;
    };
    QTRY_VERIFY(shownSelector());
    auto *row = masks->findChild<MaskItem *>();
    QVERIFY(row);
    auto *softness = row->findChild<IntSliderSpinBox *>(QStringLiteral("softness"));
    QVERIFY(softness && softness->isVisible());
    QApplication::processEvents();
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
    QCOMPARE(protects, 3);
}

void HidpiWindowTest::selectedLayerRowStandsOut()
{
    auto *list = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(list);
    QTRY_VERIFY(list->model()->rowCount() > 0);
    const QModelIndex index = list->model()->index(0, 0);
    const QRect row = list->visualRect(index);
    const QPoint name(LayerItemDelegate::visibilityIconRect(row).right() + 30, row.center().y());
    // Left of the thumbnail, where neither the name nor the lock reaches.
    const QPoint background(qRound((LayerItemDelegate::thumbnailRect(row).left() - 3) * ratio()),
                            qRound(row.center().y() * ratio()));
    const auto backgroundAfterClick = [&](Qt::KeyboardModifiers modifiers, bool selected) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, name);
        if (!QTest::qWaitFor([&] { return list->selectionModel()->isSelected(index) == selected; }))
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

void HidpiWindowTest::contentRowLinesUpWithTheOtherPanels_data()
{
    QTest::addColumn<bool>("textLayer");
    QTest::newRow("image path") << false;
    QTest::newRow("text") << true;
}

void HidpiWindowTest::contentRowLinesUpWithTheOtherPanels()
{
    QFETCH(bool, textLayer);
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    auto *transform = m_window->findChild<QWidget *>(QStringLiteral("transformControlsWidget"));
    auto *layers = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(content && transform && layers);
    // The photo alone and selected again afterwards, as the other cases expect it.
    const auto restore = photoAloneAndSelectedAfterwards(layers);
    if (textLayer)
        m_window->addTextLayer(QStringLiteral("Text"));
    const auto shownRow = [&]() -> WidgetListItem * {
        WidgetList *list = textLayer ? static_cast<WidgetList *>(content->textList()) : content->imageList();
        WidgetListItem *row = list && list->count() == 1 ? list->widgetAt(0) : nullptr;
        // A list that has just taken rows draws them once it updates again.
        return row && row->isVisible() && list->updatesEnabled() ? row : nullptr;
    };
    QTRY_VERIFY(shownRow());
    QApplication::processEvents();
    // The other panels' controls start and end at the edges of the transform panel's body.
    auto *body = transform->findChild<QWidget *>(QStringLiteral("contentsInner"));
    QVERIFY(body && body->isVisible());
    const QRect row = areaInWindow(shownRow());
    const QRect panel = areaInWindow(content);
    const QRect controls = areaInWindow(body);
    QVERIFY2(panel.contains(row) && row.left() == controls.left() && row.right() == controls.right(),
             qPrintable(QStringLiteral("the row lies at %1 in the panel at %2; the other panels' controls at %3")
                            .arg(describeArea(row), describeArea(panel), describeArea(controls))));
    // A text row's text keeps clear of the row's frame, as an image row's name keeps clear of it.
    if (textLayer) {
        const QImage grab = shownRow()->grab().toImage();
        const QRect inside(qRound(2 * ratio()), qRound(4 * ratio()), grab.width() / 2, grab.height() - qRound(8 * ratio()));
        const QPair<int, int> columns = inkExtent(grab, inside, grab.pixelColor(inside.center().x(), inside.top()), Qt::Horizontal);
        QVERIFY2(columns.first >= 0 && inside.left() + columns.first >= qRound(8 * ratio()),
                 qPrintable(QStringLiteral("the text starts %1 device pixels from the row's edge")
                                .arg(columns.first < 0 ? -1 : inside.left() + columns.first)));
    }
    // Its frame is drawn whole, as thick all round: nothing in the row covers part of it.
    const QList<int> thicknesses = frameThicknesses(shownRow()->grab().toImage(), qCeil(6 * ratio()));
    QVERIFY(!thicknesses.isEmpty());
    const auto extremes = std::minmax_element(thicknesses.begin(), thicknesses.end());
    QVERIFY2(*extremes.first == *extremes.second && *extremes.first > 0,
             qPrintable(QStringLiteral("the row's frame is %1 to %2 device pixels thick")
                            .arg(*extremes.first)
                            .arg(*extremes.second)));
}

void HidpiWindowTest::contentRowPreviewIsSharp()
{
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    QVERIFY(content);
    // The rows are shown a moment after the list is built.
    const auto shownPreview = [content]() -> QLabel * {
        ContentImageList *list = content->imageList();
        auto *preview = list && list->count() == 1 ? list->widgetAt(0)->findChild<QLabel *>(QStringLiteral("preview"))
                                                   : nullptr;
        return preview && preview->isVisible() ? preview : nullptr;
    };
    QTRY_VERIFY(shownPreview());
    // The label scales its picture to its contents, which blends neighbouring columns: the picture
    // itself shows whether it was made in device pixels.
    const QPixmap picture = shownPreview()->pixmap(Qt::ReturnByValue);
    QCOMPARE(picture.devicePixelRatio(), ratio());
    const QImage image = picture.toImage();
    const QString blur = gradientBlur(image, image.rect());
    QVERIFY2(blur.isEmpty(), qPrintable(QStringLiteral("the content row's preview: ") + blur));
}

ContentTextItem *HidpiWindowTest::labelledRowOfNewTextLayer()
{
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    auto *add = content ? content->findChild<QAbstractButton *>(QStringLiteral("addButton")) : nullptr;
    if (!add)
        return nullptr;
    m_window->addTextLayer(QStringLiteral("Text"));
    if (!QTest::qWaitFor([add] { return add->isVisible() && add->isEnabled(); }))
        return nullptr;
    // A second text of the layer: the first row then shows its text as a label.
    QTest::mouseClick(add, Qt::LeftButton);
    const auto labelledRow = [content]() -> ContentTextItem * {
        ContentTextList *list = content->textList();
        if (!list || list->count() != 2 || !list->updatesEnabled())
            return nullptr;
        for (int i = 0; i < 2; ++i) {
            auto *row = static_cast<ContentTextItem *>(list->widgetAt(i));
            if (row->isVisible() && !row->isEditorShown() && row->label()->isVisible())
                return row;
        }
        return nullptr;
    };
    return QTest::qWaitFor([&] { return labelledRow() != nullptr; }) ? labelledRow() : nullptr;
}

ContentTextItem *HidpiWindowTest::otherTextRow(ContentTextItem *row)
{
    ContentTextList *list = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"))->textList();
    return static_cast<ContentTextItem *>(list->widgetAt(list->widgetAt(0) == row ? 1 : 0));
}

ContentTextList *HidpiWindowTest::textListOfNewLayer(const QStringList &texts)
{
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    if (!content || texts.isEmpty())
        return nullptr;
    m_window->addTextLayer(texts.first());
    if (!QTest::qWaitFor([content] { return content->textList() && content->textList()->count() == 1; }))
        return nullptr;
    auto *layer = static_cast<ContentTextItem *>(content->textList()->widgetAt(0))->item()->owner();
    for (const QString &text : texts.mid(1))
        project()->undoStack()->push(new Project::Commands::LayerItemAdd(layer, new Project::TextLayerItem(text, layer)));
    const auto shown = [content, &texts] {
        ContentTextList *list = content->textList();
        if (!list || list->count() != texts.size() || !list->updatesEnabled())
            return false;
        for (int i = 0; i < list->count(); ++i) {
            if (!list->widgetAt(i)->isVisible())
                return false;
        }
        return true;
    };
    return QTest::qWaitFor(shown) ? content->textList() : nullptr;
}

void HidpiWindowTest::clickInWindow(QWidget *widget)
{
    // The pointer goes there too: where it rests decides which widget the window system tells it entered,
    // as a menu closes, and the canvas takes the keyboard when entered.
    const QPoint centre = widget->rect().center();
    QCursor::setPos(widget->mapToGlobal(centre));
    (void)QTest::qWaitFor([widget, centre] { return widget->mapFromGlobal(QCursor::pos()) == centre; });
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(m_window.get(), centre));
}

bool HidpiWindowTest::rowMenuOpensAtOneClick(ContentListItem *row, const std::function<void(QMenu *)> &inMenu)
{
    if (!row)
        return false;
    bool opened = false;
    // The menu runs its own loop inside the click: the waiter acts in that loop.
    const auto waiter = TestSupport::whenPopupOpens([&](QWidget *popup) {
        opened = true;
        inMenu(qobject_cast<QMenu *>(popup));
    });
    clickInWindow(row->menuToggle());
    return opened;
}

QSize HidpiWindowTest::textBoxOnCanvas(const Project::TextLayer *layer) const
{
    return QSize(qRound(layer->scale().x() * float(project()->width())),
                 qRound(layer->scale().y() * float(project()->height())));
}

namespace {

// The size of the text in the layer's font, whose size is a pixel size on the canvas.
QSize sizeOfText(const Project::TextLayer *layer, const QString &text)
{
    QFont font(layer->fontFamily());
    font.setPixelSize(int(layer->fontSize()));
    return QFontMetrics(font).size(0, text);
}

} // namespace

// A text row shows its text in the same place, in a row as tall, whether its editor is open or not.
void HidpiWindowTest::contentTextRowKeepsItsTextWhenItsEditorOpens()
{
    const auto restore = photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ContentTextItem *row = labelledRowOfNewTextLayer();
    QVERIFY2(row, "no text row shows its label");

    // The first ink of the text, left and top, and its last column, in device pixels of the row, and
    // the row's height; looked for left of the given column, or in the row's left half.
    struct Shown
    {
        int left = -1;
        int right = -1;
        int top = -1;
        int height = 0;
    };
    const auto shown = [this, row](int before) {
        QApplication::processEvents();
        const QImage grab = row->grab().toImage();
        const int margin = qRound(3 * ratio());
        const int left = qRound(5 * ratio());
        const QRect inside(left, margin, (before < 0 ? grab.width() / 2 : before) - left, grab.height() - 2 * margin);
        const QColor background = grab.pixelColor(inside.topLeft());
        const QPair<int, int> columns = inkExtent(grab, inside, background, Qt::Horizontal);
        const QPair<int, int> rows = inkExtent(grab, inside, background, Qt::Vertical);
        Shown place;
        place.left = columns.first < 0 ? -1 : inside.left() + columns.first;
        place.right = columns.first < 0 ? -1 : inside.left() + columns.second;
        place.top = rows.first < 0 ? -1 : inside.top() + rows.first;
        place.height = row->height();
        return place;
    };
    const Shown closed = shown(-1);
    QVERIFY2(closed.left >= 0, "the row shows no text");
    QTest::mouseClick(row->label(), Qt::LeftButton, Qt::NoModifier, row->label()->rect().center());
    QTRY_VERIFY(row->isEditorShown() && row->editor()->isVisible());
    // The text cursor stands after the text, right of where the label's text ended.
    QTest::keyClick(row->editor(), Qt::Key_End);
    // The list lays the row out again a moment after the editor shows, later on a busy machine: the text
    // is looked at until it stands where it stood, or a failing test's limit has passed.
    Shown open;
    (void)QTest::qWaitFor([&] {
        open = shown(closed.right);
        return open.left == closed.left && open.top == closed.top && open.height == closed.height;
    }, TestSupport::inputReadyTimeoutMs);
    QVERIFY2(open.left == closed.left && open.top == closed.top && open.height == closed.height,
             qPrintable(QStringLiteral("the text starts at %1,%2 of a row %3 high, and at %4,%5 of a row %6 high "
                                       "with the editor open")
                            .arg(closed.left)
                            .arg(closed.top)
                            .arg(closed.height)
                            .arg(open.left)
                            .arg(open.top)
                            .arg(open.height)));
    QCOMPARE(closed.height, 28);
}

// One click on a text row that shows its label opens its editor ready for typing: the keys typed
// next follow the row's text and reach the layer as one undo entry.
void HidpiWindowTest::contentTextRowTakesTypingAfterOneClick()
{
    const auto restore = photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ContentTextItem *row = labelledRowOfNewTextLayer();
    QVERIFY2(row, "no text row shows its label");
    TestSupport::showActive(m_window.get());
    QTest::mouseClick(row->label(), Qt::LeftButton, Qt::NoModifier, row->label()->rect().center());
    QTRY_VERIFY(row->isEditorShown() && row->editor()->isVisible());
    QUndoStack *stack = project()->undoStack();
    const int entries = stack->count();
    // Typed as the keyboard does: to the window, which hands the keys to its focus.
    for (const char key : QByteArrayLiteral(" more"))
        QTest::keyClick(m_window->windowHandle(), key);
    QCOMPARE(row->item()->text(), QStringLiteral("Text more"));
    QCOMPARE(row->editor()->toPlainText(), QStringLiteral("Text more"));
    QCOMPARE(stack->count(), entries + 1);
    stack->undo();
    QCOMPARE(row->item()->text(), QStringLiteral("Text"));
}

// After one click on a text row, its open editor hands Ctrl+Z and the redo keys to the document's
// one history: the click's selection, the typing before it and the typing into the editor are undone
// and redone, the editor showing the text each step leaves, while the editing keys stay with the text.
void HidpiWindowTest::contentTextRowStepsTheDocumentHistoryWithItsEditorOpen()
{
    const auto restore =
        photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ContentTextItem *row = labelledRowOfNewTextLayer();
    QVERIFY2(row, "no text row shows its label");
    Project::MultiLayer *layer = row->item()->owner();
    ContentTextItem *other = otherTextRow(row);
    QUndoStack *stack = project()->undoStack();
    // The keyboard sends its keys to the window, which hands them to its focus.
    QWindow *keyboard = m_window->windowHandle();
    const auto type = [keyboard](const QByteArray &keys) {
        for (const char key : keys)
            QTest::keyClick(keyboard, key);
    };
    // The keys of the window's Undo and, in turn, the first and the last of its Redo's.
    QAction *undoAction = ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global);
    QAction *redoAction = ActionController::shared()->boundAction(ActionController::Redo, ActionController::Global);
    QVERIFY(undoAction && redoAction && !undoAction->shortcut().isEmpty() && !redoAction->shortcuts().isEmpty());
    const auto undo = [keyboard, key = undoAction->shortcut()] { QTest::keySequence(keyboard, key); };
    const QList<QKeySequence> redoKeys = redoAction->shortcuts();
    TestSupport::showActive(m_window.get());

    // An earlier edit: the other text, whose editor is open, is typed into.
    QTest::mouseClick(other->editor()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(other->editor()->viewport()->width() - 2, other->editor()->viewport()->height() / 2));
    QTRY_VERIFY(other->editor()->hasFocus());
    type("2");
    QCOMPARE(other->item()->text(), QStringLiteral("Text2"));
    const int otherCurrent = layer->currentIndex();
    const int typedBefore = stack->index();

    // One click on the row, then the history keys.
    QTest::mouseClick(row->label(), Qt::LeftButton, Qt::NoModifier, row->label()->rect().center());
    QTRY_VERIFY(row->isEditorShown() && row->editor()->hasFocus());
    const int rowCurrent = layer->indexOfItem(row->item());
    QCOMPARE(layer->currentIndex(), rowCurrent);
    QCOMPARE(stack->index(), typedBefore + 1);
    undo();
    QCOMPARE(layer->currentIndex(), otherCurrent);
    undo();
    QCOMPARE(other->item()->text(), QStringLiteral("Text"));
    QCOMPARE(other->label()->text(), QStringLiteral("Text"));
    QCOMPARE(stack->index(), typedBefore - 1);
    QTest::keySequence(keyboard, redoKeys.first());
    QCOMPARE(other->item()->text(), QStringLiteral("Text2"));
    QTest::keySequence(keyboard, redoKeys.last());
    QCOMPARE(layer->currentIndex(), rowCurrent);
    QCOMPARE(stack->index(), typedBefore + 1);
    QVERIFY(row->editor()->hasFocus());

    // The typing into the open editor is undone and redone in it, and the typing goes on after it.
    type(" more");
    QCOMPARE(row->item()->text(), QStringLiteral("Text more"));
    undo();
    QCOMPARE(row->item()->text(), QStringLiteral("Text"));
    QCOMPARE(row->editor()->toPlainText(), QStringLiteral("Text"));
    QTest::keySequence(keyboard, redoKeys.last());
    QCOMPARE(row->editor()->toPlainText(), QStringLiteral("Text more"));
    type("!");
    QCOMPARE(row->item()->text(), QStringLiteral("Text more!"));
    QCOMPARE(row->editor()->toPlainText(), QStringLiteral("Text more!"));

    // Delete, Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V edit the text, as typing does: the run goes on the undo
    // entry of the typing since the redo, and the history's step takes it back whole, to the text the
    // redo left.
    const int itemCount = layer->itemCount();
    const int layerCount = project()->layers().size();
    const int typed = stack->index();
    QTest::keyClick(keyboard, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(keyboard, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(keyboard, Qt::Key_Delete);
    QCOMPARE(row->item()->text(), QString());
    QTest::keyClick(keyboard, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(keyboard, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(row->item()->text(), QStringLiteral("Text more!Text more!"));
    QTest::keyClick(keyboard, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(keyboard, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(row->item()->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Text more!Text more!"));
    QVERIFY(!row->property("valid").toBool());
    QCOMPARE(layer->itemCount(), itemCount);
    QCOMPARE(project()->layers().size(), layerCount);
    QCOMPARE(stack->index(), typed);
    undo();
    QCOMPARE(row->item()->text(), QStringLiteral("Text more"));
    QCOMPARE(row->editor()->toPlainText(), QStringLiteral("Text more"));
    QVERIFY(row->property("valid").toBool());
    QVERIFY(row->editor()->hasFocus());
}

// Two texts, the second shown; one click on the first text's row, and Ctrl+Z at once: the second text
// is shown again, and its row, not the first's, has the editor open with the keyboard, so that the keys
// typed next go on after the text shown.
void HidpiWindowTest::contentTextEditorFollowsAnUndoneClick()
{
    const auto restore =
        photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ContentTextItem *row = labelledRowOfNewTextLayer();
    QVERIFY2(row, "no text row shows its label");
    Project::MultiLayer *layer = row->item()->owner();
    ContentTextItem *shown = otherTextRow(row);
    QCOMPARE(layer->currentItem(), shown->item());
    QAction *undoAction = ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global);
    QVERIFY(undoAction && !undoAction->shortcut().isEmpty());
    QWindow *keyboard = m_window->windowHandle();
    TestSupport::showActive(m_window.get());

    QTest::mouseClick(row->label(), Qt::LeftButton, Qt::NoModifier, row->label()->rect().center());
    QTRY_VERIFY(row->isEditorShown() && row->editor()->hasFocus());
    QTest::keySequence(keyboard, undoAction->shortcut());
    QCOMPARE(layer->currentItem(), shown->item());
    QVERIFY2(!row->isEditorShown() && row->label()->isVisible(), "the text no longer shown keeps its editor open");
    QVERIFY2(shown->isEditorShown() && shown->editor()->isVisible() && shown->editor()->hasFocus(),
             "the text shown has no editor with the keyboard");
    QTest::keyClick(keyboard, 'X');
    QCOMPARE(row->item()->text(), QStringLiteral("Text"));
    QCOMPARE(shown->item()->text(), QStringLiteral("TextX"));
}

// Two texts, the second shown and typed into; one click on the first text's row and Ctrl+Z at once show
// the second again; what is typed now is an undo entry of its own: Ctrl+Z takes back only that.
void HidpiWindowTest::contentTypingAfterAnUndoIsAnEntryOfItsOwn()
{
    const auto restore =
        photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ContentTextList *list = textListOfNewLayer({QStringLiteral("First"), QStringLiteral("Second")});
    QVERIFY2(list, "the list does not show the two texts");
    auto *first = static_cast<ContentTextItem *>(list->widgetAt(0));
    auto *second = static_cast<ContentTextItem *>(list->widgetAt(1));
    QAction *undoAction = ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global);
    QVERIFY(undoAction && !undoAction->shortcut().isEmpty());
    QWindow *keyboard = m_window->windowHandle();
    const auto undo = [keyboard, key = undoAction->shortcut()] { QTest::keySequence(keyboard, key); };
    TestSupport::showActive(m_window.get());

    QTest::mouseClick(second->editor()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(second->editor()->viewport()->width() - 2, second->editor()->viewport()->height() / 2));
    QTRY_VERIFY(second->editor()->hasFocus());
    QTest::keyClick(keyboard, Qt::Key_End);
    QTest::keyClick(keyboard, 'Y');
    QTest::mouseClick(first->label(), Qt::LeftButton, Qt::NoModifier, first->label()->rect().center());
    undo();
    QTRY_VERIFY(second->isEditorShown() && second->editor()->hasFocus());
    QTest::keyClick(keyboard, 'Z');
    QCOMPARE(second->item()->text(), QStringLiteral("SecondYZ"));
    undo();
    QCOMPARE(second->item()->text(), QStringLiteral("SecondY"));
    QCOMPARE(second->editor()->toPlainText(), QStringLiteral("SecondY"));
    undo();
    QCOMPARE(second->item()->text(), QStringLiteral("Second"));
}

// The contents panel's add button adds "Text", shown in a box of its own size at once, and the new
// text's editor takes the keyboard with that text selected: the keys typed replace it, and a space is
// typed, not a press of the button.
void HidpiWindowTest::contentAddedTextTakesTheKeysInABoxOfItsOwn()
{
    const auto restore =
        photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ContentTextList *list = textListOfNewLayer({QStringLiteral("Hello garden")});
    QVERIFY2(list, "the list does not show the text");
    auto *layer = static_cast<Project::TextLayer *>(static_cast<ContentTextItem *>(list->widgetAt(0))->item()->owner());
    auto *add = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"))->addButton();
    QCOMPARE(textBoxOnCanvas(layer), sizeOfText(layer, QStringLiteral("Hello garden")));
    TestSupport::showActive(m_window.get());

    clickInWindow(add);
    QTRY_COMPARE(layer->itemCount(), 2);
    QCOMPARE(layer->currentText(), QStringLiteral("Text"));
    QCOMPARE(textBoxOnCanvas(layer), sizeOfText(layer, QStringLiteral("Text")));
    QWindow *keyboard = m_window->windowHandle();
    for (const char key : QByteArrayLiteral("Ab cd"))
        QTest::keyClick(keyboard, key);
    QCOMPARE(layer->itemCount(), 2);
    QCOMPARE(layer->currentText(), QStringLiteral("Ab cd"));
    QCOMPARE(textBoxOnCanvas(layer), sizeOfText(layer, QStringLiteral("Ab cd")));
}

// The photo with two masks, Image Luminance above Vector, and an effect, as a keyboard-only user meets
// it. A click in the first mask's Tone, then Tab, Tab, Tab: Range, Softness and on into the Vector mask,
// through its row to its Invert, Softness and Opacity and on to the effects panel. From the layer list,
// Tab walks every control of the side panels as they are shown, through both masks, the effect and the
// contents, and back with Shift+Tab; so it does for a text layer's panels.
void HidpiWindowTest::sidePanelsWalkEveryControlWithTab()
{
    auto *layers = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    const auto restore = photoAloneAndSelectedAfterwards(layers);
    Project::Layer *photo = project()->layers().first();
    QUndoStack *stack = project()->undoStack();
    stack->push(new Project::Commands::MaskAdd(photo, Project::Masks::Mask::create(4, photo), 0));
    stack->push(new Project::Commands::MaskAdd(photo, Project::Masks::Mask::create(3, photo), 0));
    QVERIFY(addEffect(QStringLiteral("com.tallux.brelvo.effects.Outline")));
    auto *column = m_window->findChild<QWidget *>(QStringLiteral("toolsScrollArea"));
    QVERIFY(column);
    const auto rowsShown = [this] {
        QList<MaskItem *> rows;
        for (MaskItem *row : m_window->findChild<QWidget *>(QStringLiteral("masksWidget"))->findChildren<MaskItem *>())
            if (row->isVisible())
                rows << row;
        std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        return rows;
    };
    QTRY_COMPARE(rowsShown().size(), 2);
    MaskItem *luminance = rowsShown().at(0);
    MaskItem *vector = rowsShown().at(1);
    QCOMPARE(int(vector->mask()->type()), int(Project::Masks::Mask::Type::Vector));
    QList<DoubleSliderSpinBox *> sliders = luminance->findChildren<DoubleSliderSpinBox *>();
    std::sort(sliders.begin(), sliders.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    QCOMPARE(sliders.size(), 3);
    QWindow *keyboard = m_window->windowHandle();
    const auto focusedControl = [column] { return KeyboardWalk::controlHolding(QApplication::focusWidget(), column); };
    const auto describe = [](QWidget *widget) { return KeyboardWalk::describe(widget); };
    TestSupport::showActive(m_window.get());

    // The keys as the user pressed them: into the second mask, its controls, then the effects panel.
    clickInWindow(sliders.at(0)->spinBox()->spinBox()->lineEdit());
    QTRY_COMPARE(focusedControl(), static_cast<QWidget *>(sliders.at(0)));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    QCOMPARE(focusedControl(), static_cast<QWidget *>(sliders.at(1)));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    QCOMPARE(focusedControl(), static_cast<QWidget *>(sliders.at(2)));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    QCOMPARE(describe(focusedControl()), describe(vector));
    auto *vectorInvert = vector->findChild<CheckBox *>();
    QVERIFY(vectorInvert);
    for (int step = 0; step < 8 && focusedControl() != vectorInvert; ++step) {
        QTest::keyClick(keyboard, Qt::Key_Tab);
        QVERIFY2(vector->isAncestorOf(focusedControl()), qPrintable(describe(focusedControl())));
    }
    QCOMPARE(focusedControl(), static_cast<QWidget *>(vectorInvert));
    auto *effects = m_window->findChild<QWidget *>(QStringLiteral("effectsWidget"));
    for (int step = 0; step < 12 && !effects->isAncestorOf(focusedControl()); ++step) {
        QTest::keyClick(keyboard, Qt::Key_Tab);
        QVERIFY2(vector->isAncestorOf(focusedControl()) || effects->isAncestorOf(focusedControl()),
                 qPrintable(describe(focusedControl())));
    }
    QVERIFY2(effects->isAncestorOf(focusedControl()), qPrintable(describe(focusedControl())));

    QList<QWidget *> walked;
    walkSidePanelsWithTab(walked);
    if (QTest::currentTestFailed())
        return;
    auto *content = m_window->findChild<QWidget *>(QStringLiteral("contentWidget"));
    for (QWidget *landmark : QList<QWidget *>{vectorInvert, effects->findChild<QWidget *>(QStringLiteral("addButton")),
                                              effects->findChild<EffectItem *>(),
                                              content->findChild<QWidget *>(QStringLiteral("addButton")),
                                              content->findChild<ContentImageItem *>()})
        QVERIFY2(landmark && walked.contains(landmark), qPrintable(describe(landmark)));

    // A text layer: its font panel and its texts' rows, one of them open for typing.
    ContentTextList *texts = textListOfNewLayer({QStringLiteral("First"), QStringLiteral("Second")});
    QVERIFY(texts);
    walkSidePanelsWithTab(walked);
    if (QTest::currentTestFailed())
        return;
    auto *font = m_window->findChild<QWidget *>(QStringLiteral("textControlsWidget"));
    for (const char *name : {"fontFamily", "fontVariant", "fontColor", "fontSize", "fontLetterSpacing", "fontLineSpacing",
                             "fontStrikethrough", "fontUnderline", "alignLeft"}) {
        QWidget *input = font->findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(input && std::any_of(walked.begin(), walked.end(),
                                      [input](QWidget *w) { return w == input || input->isAncestorOf(w); }),
                 name);
    }
    auto *firstRow = static_cast<ContentTextItem *>(texts->widgetAt(0));
    auto *shownRow = static_cast<ContentTextItem *>(texts->widgetAt(1));
    QVERIFY(walked.contains(firstRow) && walked.contains(firstRow->menuToggle()));
    QVERIFY(walked.contains(shownRow->editor()) && walked.contains(shownRow->menuToggle()));
    QCOMPARE(static_cast<ContentTextItem *>(texts->widgetAt(0))->item()->text(), QStringLiteral("First"));
    QCOMPARE(static_cast<ContentTextItem *>(texts->widgetAt(1))->item()->text(), QStringLiteral("Second"));
}

void HidpiWindowTest::walkSidePanelsWithTab(QList<QWidget *> &walked)
{
    walked.clear();
    auto *layers = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    auto *column = m_window->findChild<QWidget *>(QStringLiteral("toolsScrollArea"));
    auto *scroller = m_window->findChild<QScrollArea *>(QStringLiteral("toolsScroller"));
    auto *canvasButton = m_window->findChild<QWidget *>(QStringLiteral("canvasButton"));
    QWidget *viewer = m_window->findChild<QWidget *>(QStringLiteral("viewer"));
    QVERIFY(layers && column && scroller && canvasButton && viewer);
    QWindow *keyboard = m_window->windowHandle();
    TestSupport::showActive(m_window.get());

    // From the selected layer's row: "Canvas settings", then every control of the side panels in
    // reading order, each in sight, then the window's next stop, the canvas.
    const QModelIndex selected = layers->selectionModel()->selectedRows().value(0);
    QVERIFY(selected.isValid());
    const QRect row = layers->visualRect(selected);
    QTest::mouseClick(layers->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(LayerItemDelegate::visibilityIconRect(row).right() + 30, row.center().y()));
    QTRY_VERIFY(layers->hasFocus());
    // The pointer rests where it changes no control's look (the canvas would take the keyboard).
    QCursor::setPos(layers->viewport()->mapToGlobal(QPoint(10, layers->viewport()->height() - 10)));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(canvasButton));
    const KeyboardWalk::Walk walk = KeyboardWalk::walkWithTab(keyboard, column, scroller);
    walked = walk.controls;
    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(QStringLiteral("; "))));
    QVERIFY2(QApplication::focusWidget() == viewer || viewer->isAncestorOf(QApplication::focusWidget()),
             qPrintable(KeyboardWalk::describe(QApplication::focusWidget())));
    const QStringList missed = KeyboardWalk::unreached(column, walk);
    QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("not reached: ") + missed.join(QStringLiteral(", "))));

    // Shift+Tab walks the same controls back, from the canvas to "Canvas settings".
    const QStringList back = KeyboardWalk::walkBack(keyboard, column, walk);
    QVERIFY2(back.isEmpty(), qPrintable(back.join(QStringLiteral("; "))));
    QTest::keyClick(keyboard, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(canvasButton));

    const QStringList frameless = KeyboardWalk::withoutFrame(walk, ratio());
    QVERIFY2(frameless.isEmpty(), qPrintable(QStringLiteral("no focus frame on ") + frameless.join(QStringLiteral(", "))));
}

// Three texts, the third shown. A row's menu button opens its menu at the first click, also right after
// a menu closed and while another row's editor has the keyboard; a click on the button of the open menu
// only closes it. The click leaves the keyboard on the row, which its frame shows: Backspace removes
// that row's text, while the menu's Remove removes its own row's; an undone removal shows the text
// again, in a box of its size.
void HidpiWindowTest::contentRowMenuOpensAtOneClickAndDeleteTakesTheFramedRow()
{
    const auto restore =
        photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ContentTextList *list =
        textListOfNewLayer({QStringLiteral("First"), QStringLiteral("SecondX"), QStringLiteral("Third")});
    QVERIFY2(list, "the list does not show the three texts");
    auto *layer = static_cast<Project::TextLayer *>(static_cast<ContentTextItem *>(list->widgetAt(0))->item()->owner());
    const auto texts = [layer] {
        QStringList all;
        for (Project::LayerItem *item : layer->items())
            all << static_cast<Project::TextLayerItem *>(item)->text();
        return all;
    };
    const auto rowOf = [list](const QString &text) -> ContentTextItem * {
        for (int i = 0; i < list->count(); ++i) {
            auto *row = static_cast<ContentTextItem *>(list->widgetAt(i));
            if (row->item()->text() == text && row->isVisible())
                return row;
        }
        return nullptr;
    };
    const auto escape = [](QMenu *menu) { QTest::keyClick(menu, Qt::Key_Escape); };
    QWindow *keyboard = m_window->windowHandle();
    TestSupport::showActive(m_window.get());

    QVERIFY2(rowMenuOpensAtOneClick(rowOf(QStringLiteral("First")), escape), "the first click opened no menu");
    QTRY_VERIFY(rowOf(QStringLiteral("First"))->hasFocus());
    QTest::keyClick(keyboard, Qt::Key_Backspace);
    QTRY_COMPARE(texts(), (QStringList{QStringLiteral("SecondX"), QStringLiteral("Third")}));
    QCOMPARE(layer->currentText(), QStringLiteral("Third"));

    // Right after a menu closed.
    QTRY_VERIFY(rowOf(QStringLiteral("SecondX")) && list->count() == 2);
    QVERIFY2(rowMenuOpensAtOneClick(rowOf(QStringLiteral("SecondX")), escape), "the click after a menu closed opened none");
    // While the editor of the text shown has the keyboard; a click on the button then closes the menu.
    ExpandingTextEdit *editor = rowOf(QStringLiteral("Third"))->editor();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, editor->viewport()->rect().center());
    QTRY_VERIFY(editor->hasFocus());
    int reopened = 0;
    std::unique_ptr<TestSupport::WindowWaiter> reopening;
    QPushButton *button = rowOf(QStringLiteral("SecondX"))->menuToggle();
    QVERIFY2(rowMenuOpensAtOneClick(rowOf(QStringLiteral("SecondX")), [&](QMenu *menu) {
                 reopening = std::make_unique<TestSupport::WindowWaiter>(TestSupport::whenPopupOpens([&](QWidget *popup) {
                     if (popup != menu)
                         ++reopened;
                     popup->close();
                 }));
                 clickInWindow(button);
             }),
             "the click while the editor had the keyboard opened no menu");
    // A menu the click opened again is open by then: the waiter has closed and counted it, or it is open
    // below.
    QVERIFY(TestLimits::handleQueuedEvents());
    reopening.reset();
    QCOMPARE(reopened, 0);
    QVERIFY(!QApplication::activePopupWidget());

    // Remove in a row's menu, then Ctrl+Z: the text comes back in its own row, and the text shown
    // before stays shown.
    QVERIFY(rowMenuOpensAtOneClick(rowOf(QStringLiteral("SecondX")), [](QMenu *menu) {
        for (QAction *entry : menu->actions()) {
            if (entry->text() == QLatin1String("Remove"))
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
        }
    }));
    QTRY_COMPARE(texts(), QStringList{QStringLiteral("Third")});
    QAction *undoAction = ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global);
    QVERIFY(undoAction && !undoAction->shortcut().isEmpty());
    QTest::keySequence(keyboard, undoAction->shortcut());
    QCOMPARE(texts(), (QStringList{QStringLiteral("SecondX"), QStringLiteral("Third")}));
    QCOMPARE(layer->currentText(), QStringLiteral("Third"));
    QCOMPARE(textBoxOnCanvas(layer), sizeOfText(layer, QStringLiteral("Third")));
}

// Two pictures, the first shown; a third added with the contents panel's add button is shown, its row
// drawn marked; Ctrl+Z shows the first again, and its row is the one drawn marked.
void HidpiWindowTest::contentPictureMarkFollowsAnUndoneAddition()
{
    const auto restore =
        photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    auto *add = content ? content->findChild<QAbstractButton *>(QStringLiteral("addButton")) : nullptr;
    QVERIFY(add);
    QTRY_VERIFY(content->imageList() && content->imageList()->count() == 1 && add->isVisible());
    ContentImageList *list = content->imageList();
    Project::MultiLayer *layer = static_cast<ContentImageItem *>(list->widgetAt(0))->item()->owner();
    const auto addPicture = [&](const QString &name, const QColor &colour) {
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = TestSupport::testRoot() + QLatin1Char('/') + name;
        if (!picture.save(path))
            return false;
        const int items = layer->itemCount();
        const auto filePicker = TestSupport::whenModalOpens<QFileDialog>([&path](QFileDialog *dialog) {
            auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            field->setText(path);
            QTest::keyClick(field, Qt::Key_Return);
        });
        QTest::mousePress(add, Qt::LeftButton);
        QTest::mouseRelease(add, Qt::LeftButton);
        return QTest::qWaitFor([&] { return layer->itemCount() == items + 1; });
    };
    // How each row's frame is drawn, in list order, once the list shows its rows: in the theme's
    // colour of a marked row, of a focused one, or of any other.
    const auto drawnFrames = [list] {
        QStringList frames;
        if (!QTest::qWaitFor([list] { return list->updatesEnabled(); }))
            return frames;
        const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
        const QList<QPair<QString, QColor>> looks{
            {QStringLiteral("marked"), style->color(StyleHelper::ColorKey::SelectionBackground)},
            {QStringLiteral("focused"), style->color(StyleHelper::ColorKey::FocusBackground)},
            {QStringLiteral("plain"), style->color(StyleHelper::ColorKey::WidgetBackgroundMid)}};
        for (int i = 0; i < list->count(); ++i) {
            const QImage grab = list->widgetAt(i)->grab().toImage();
            const QColor frame = grab.pixelColor(grab.width() / 2, 0);
            const auto distance = [&frame](const QColor &look) {
                return std::abs(frame.red() - look.red()) + std::abs(frame.green() - look.green()) +
                       std::abs(frame.blue() - look.blue());
            };
            frames << std::min_element(looks.begin(), looks.end(), [&](const auto &one, const auto &other) {
                          return distance(one.second) < distance(other.second);
                      })->first;
        }
        return frames;
    };

    TestSupport::showActive(m_window.get());
    QVERIFY(addPicture(QStringLiteral("second.png"), QColor(40, 180, 60)));
    QTest::mouseClick(static_cast<ContentImageItem *>(list->widgetAt(0))->fileNameLabel(), Qt::LeftButton);
    QTRY_COMPARE(layer->currentIndex(), 0);
    QVERIFY(addPicture(QStringLiteral("third.png"), QColor(30, 60, 210)));
    QCOMPARE(layer->currentIndex(), 2);
    QCOMPARE(drawnFrames(), (QStringList{QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("marked")}));

    QAction *undoAction = ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global);
    QVERIFY(undoAction && !undoAction->shortcut().isEmpty());
    QTest::keySequence(m_window->windowHandle(), undoAction->shortcut());
    QCOMPARE(layer->currentIndex(), 0);
    QTRY_COMPARE(list->count(), 2);
    QCOMPARE(drawnFrames(), (QStringList{QStringLiteral("marked"), QStringLiteral("plain")}));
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
                const QPair<int, int> columns = inkExtent(grab, area, grab.pixelColor(area.topLeft()), Qt::Horizontal);
                const int ink = columns.first < 0 ? 0 : columns.second - columns.first + 1;
                const int expected = qRound(QFontMetricsF(menu->font()).tightBoundingRect(text).width() * ratio());
                if (std::abs(ink - expected) > qRound(ratio()))
                    widths << QStringLiteral("\"%1\" shows ink %2 device pixels wide, the text is %3").arg(text).arg(ink).arg(expected);
            }
        }
        popup->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(opened);
    QCOMPARE(named.size(), written.size());
    QVERIFY2(widths.isEmpty(), qPrintable(widths.join(QStringLiteral("; "))));
    QCOMPARE(named, written);
}

// The view options' channel entries start their text in one place, the checked one too: an entry's
// text ends where it did, in device pixels, when it is checked and when it is not.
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
                const QPair<int, int> columns =
                    inkExtent(grab, area, grab.pixelColor(area.right() - 1, area.top() + 1), Qt::Horizontal);
                const int end = columns.first < 0 ? -1 : area.left() + columns.second;
                const int start =
                    end - qRound(QFontMetricsF(menu->font()).tightBoundingRect(action->text()).width() * ratio());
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
        return QTest::qWaitFor([&] { return !QApplication::activePopupWidget() && ends.size() == channels.size(); });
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

// The print dialog on A4, centred, shows every number whole beside its suffix: with Fit on and off, for
// a canvas printed so small that it sits near the page's middle, and at the ends of each field's range.
// Its width and height fields keep their width when Fit is switched off.
void HidpiWindowTest::printDialogFieldsShowTheirWholeValues()
{
    QVERIFY2(PrintedPdfs::queueExists(), "the print service's PDF queue is missing");
    const QPixmap canvas = QPixmap::fromImage(QImage(TestSupport::testRoot() + QStringLiteral("/photo.png")));
    QVERIFY(!canvas.isNull());
    const auto dialog = openPrintDialog(canvas, project(), m_window.get());
    TestSupport::chooseFromDropdown(dialog->marginModeInput(), QStringLiteral("Custom"));
    QVERIFY(dialog->positionAutoInput()->isChecked() && dialog->scaleToFitInput()->isChecked());
    const QList<DoubleSpinBox *> fields{dialog->scalePercentInput(),      dialog->scaleWidthInput(),
                                       dialog->scaleHeightInput(),        dialog->positionXInput(),
                                       dialog->positionYInput(),          dialog->marginInput(Qt::TopEdge),
                                       dialog->marginInput(Qt::BottomEdge), dialog->marginInput(Qt::LeftEdge),
                                       dialog->marginInput(Qt::RightEdge)};
    const auto cutOffField = [this](SpinBoxFrame *field, QAbstractSpinBox *box) {
        const QStringList cutOff = numberFieldPartsCutOff(field, box, ratio());
        return cutOff.isEmpty() ? QString()
                                : field->objectName() + QStringLiteral(" shows ") + cutOff.join(QStringLiteral(", "));
    };
    const auto cutOffFields = [&] {
        QApplication::processEvents();
        QStringList found{cutOffField(dialog->copiesInput(), dialog->copiesInput()->spinBox())};
        for (DoubleSpinBox *field : fields)
            found << cutOffField(field, field->spinBox());
        found.removeAll(QString());
        return found.join(QStringLiteral("; "));
    };
    QString cutOff = cutOffFields();
    QVERIFY2(cutOff.isEmpty(), qPrintable(QStringLiteral("with Fit on: ") + cutOff));

    const QSize widthField = dialog->scaleWidthInput()->size();
    const QSize heightField = dialog->scaleHeightInput()->size();
    QTest::mouseClick(dialog->scaleToFitInput(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->scaleToFitInput()->isChecked() && dialog->scaleWidthInput()->isEnabled());
    QApplication::processEvents();
    QVERIFY2(dialog->scaleWidthInput()->size() == widthField && dialog->scaleHeightInput()->size() == heightField,
             qPrintable(QStringLiteral("width and height are %1 and %2 pixels wide with Fit on, %3 and %4 with Fit off")
                            .arg(widthField.width())
                            .arg(heightField.width())
                            .arg(dialog->scaleWidthInput()->width())
                            .arg(dialog->scaleHeightInput()->width())));

    // At 1 % the canvas prints a fraction of a millimetre wide, centred: x and y are above 100 mm.
    ScrollBlockedDoubleSpinBox *percent = dialog->scalePercentInput()->spinBox();
    QVERIFY(TestSupport::focusToReplace(percent));
    QTest::keyClicks(percent, QStringLiteral("1"));
    QTest::keyClick(percent, Qt::Key_Tab);
    QTRY_VERIFY(dialog->positionXInput()->value() > 100 && dialog->positionYInput()->value() > 100);
    cutOff = cutOffFields();
    QVERIFY2(cutOff.isEmpty(), qPrintable(QStringLiteral("with Fit off at 1 %: ") + cutOff));

    QStringList atEnds;
    for (DoubleSpinBox *field : fields) {
        ScrollBlockedDoubleSpinBox *box = field->spinBox();
        const double value = box->value();
        for (const double end : {box->minimum(), box->maximum()}) {
            {
                const QSignalBlocker blocker(box);
                box->setValue(end);
            }
            QApplication::processEvents();
            atEnds << cutOffField(field, box);
        }
        const QSignalBlocker blocker(box);
        box->setValue(value);
    }
    atEnds.removeAll(QString());
    QVERIFY2(atEnds.isEmpty(), qPrintable(QStringLiteral("at the ends of their ranges: ") + atEnds.join(QStringLiteral("; "))));
}

void HidpiWindowTest::printDialogKeepsTheValueTyped_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("kept");
    QTest::newRow("width 200") << QStringLiteral("input_scaleWidth") << QStringLiteral("200") << 200.0;
    QTest::newRow("width 12.5") << QStringLiteral("input_scaleWidth") << QStringLiteral("12.5") << 12.5;
    QTest::newRow("height 381") << QStringLiteral("input_scaleHeight") << QStringLiteral("381") << 381.0;
    QTest::newRow("height 300") << QStringLiteral("input_scaleHeight") << QStringLiteral("300") << 300.0;
    QTest::newRow("scale 150 %") << QStringLiteral("input_scalePercent") << QStringLiteral("150") << 150.0;
    QTest::newRow("scale 2.5 %") << QStringLiteral("input_scalePercent") << QStringLiteral("2.5") << 2.5;
    QTest::newRow("x 12.5") << QStringLiteral("input_posX") << QStringLiteral("12.5") << 12.5;
    QTest::newRow("y 7.25") << QStringLiteral("input_posY") << QStringLiteral("7.25") << 7.25;
    QTest::newRow("top margin 12.5") << QStringLiteral("input_marginTop") << QStringLiteral("12.5") << 12.5;
}

// With Fit off, each size or scale typed is the one the dialog keeps: the field shows what was typed
// at every key and afterwards, the dialog's scale is the one it means, and the other size fields, the
// scale and the centred position follow it. Position and margins are kept as typed too.
void HidpiWindowTest::printDialogKeepsTheValueTyped()
{
    QFETCH(QString, field);
    QFETCH(QString, keys);
    QFETCH(double, kept);
    QVERIFY2(PrintedPdfs::queueExists(), "the print service's PDF queue is missing");
    const auto dialog = openUnfittedPrintDialog(project(), m_window.get());
    const bool placedByHand = field == QLatin1String("input_posX") || field == QLatin1String("input_posY");
    if (placedByHand)
        QTest::mouseClick(dialog->positionAutoInput(), Qt::LeftButton);
    QVERIFY(!dialog->scaleToFitInput()->isChecked() && dialog->positionAutoInput()->isChecked() != placedByHand);
    QVERIFY(dialog->landscapeButton()->isChecked());

    auto *input = dialog->findChild<DoubleSpinBox *>(field);
    QVERIFY(input && input->isEnabled());
    const double scaleBefore = dialog->scale();
    const QStringList shown = typeIntoField(input, keys);
    QStringList typed;
    for (int i = 1; i <= keys.size(); ++i)
        typed << keys.left(i);
    QCOMPARE(shown, typed);
    QVERIFY(!input->spinBox()->hasFocus());
    QCOMPARE(input->value(), kept);
    QCOMPARE(input->spinBox()->lineEdit()->text(), QString::number(kept, 'f', 2));

    const double dpi = dialog->printer()->resolution();
    const QSizeF canvasMm(unfittedCanvas.width() / dpi * 25.4, unfittedCanvas.height() / dpi * 25.4);
    double scale = scaleBefore;
    if (field == QLatin1String("input_scaleWidth"))
        scale = kept / canvasMm.width();
    else if (field == QLatin1String("input_scaleHeight"))
        scale = kept / canvasMm.height();
    else if (field == QLatin1String("input_scalePercent"))
        scale = kept / 100;
    QVERIFY2(qAbs(dialog->scale() - scale) < 1e-9 * scale,
             qPrintable(QStringLiteral("scale %1, expected %2").arg(dialog->scale(), 0, 'g', 12).arg(scale, 0, 'g', 12)));
    const QSizeF printed = canvasMm * scale;
    const QMarginsF margins = dialog->margins();
    if (field == QLatin1String("input_marginTop"))
        QCOMPARE(margins.top(), kept);
    if (field == QLatin1String("input_posX"))
        QCOMPARE(dialog->position().x(), kept);
    if (field == QLatin1String("input_posY"))
        QCOMPARE(dialog->position().y(), kept);

    QStringList wrong;
    const auto expect = [&wrong](DoubleSpinBox *shown, double value, double tolerance) {
        if (qAbs(shown->value() - value) > tolerance)
            wrong << QStringLiteral("%1 shows %2 instead of %3").arg(shown->objectName()).arg(shown->value()).arg(value);
    };
    expect(dialog->scalePercentInput(), scale * 100, 0.005);
    expect(dialog->scaleWidthInput(), printed.width(), 0.005);
    expect(dialog->scaleHeightInput(), printed.height(), 0.005);
    if (!placedByHand) {
        // Centred inside the margins on A4 in landscape. The placement counts whole printer pixels:
        // the paper, each margin and the canvas's size.
        const double placementMm = 3 * 25.4 / dpi;
        expect(dialog->positionXInput(), margins.left() + (297 - margins.left() - margins.right() - printed.width()) / 2,
               0.005 + placementMm);
        expect(dialog->positionYInput(), margins.top() + (210 - margins.top() - margins.bottom() - printed.height()) / 2,
               0.005 + placementMm);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

// Tab takes the focus from number field to number field: none of them changes its size or place, or
// the size it asks its row for (which the next layout of the dialog gives it), neither the one that
// gets the focus nor the one that loses it; the focused one shows its whole value.
void HidpiWindowTest::printDialogFieldsKeepTheirPlaceWithFocus()
{
    QVERIFY2(PrintedPdfs::queueExists(), "the print service's PDF queue is missing");
    const auto dialog = openUnfittedPrintDialog(project(), m_window.get());
    QTest::mouseClick(dialog->positionAutoInput(), Qt::LeftButton);
    QVERIFY(!dialog->scaleToFitInput()->isChecked() && !dialog->positionAutoInput()->isChecked());
    typeIntoField(dialog->scaleWidthInput(), QStringLiteral("100.99"));
    QCOMPARE(dialog->scaleWidthInput()->value(), 100.99);

    const QList<SpinBoxFrame *> fields = dialog->findChildren<SpinBoxFrame *>();
    QCOMPARE(fields.size(), 10);
    const auto placeOf = [&dialog](SpinBoxFrame *field) {
        const QPoint corner = field->mapTo(dialog.get(), QPoint(0, 0));
        return QStringLiteral("%1,%2 %3x%4, asking for %5x%6")
            .arg(corner.x())
            .arg(corner.y())
            .arg(field->width())
            .arg(field->height())
            .arg(field->sizeHint().width())
            .arg(field->sizeHint().height());
    };
    QApplication::processEvents();
    QHash<SpinBoxFrame *, QString> atRest;
    for (SpinBoxFrame *field : fields)
        atRest.insert(field, placeOf(field));

    QVERIFY(TestSupport::waitUntilActive(dialog.get()));
    dialog->copiesInput()->spinBox()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(dialog->copiesInput()->spinBox()->hasFocus());
    QStringList moved;
    QStringList cutOff;
    // From Copies to Show margins, every number field and the inputs between them.
    for (int step = 0; step < 14; ++step) {
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        auto *box = qobject_cast<QAbstractSpinBox *>(focus);
        auto *focused = box ? qobject_cast<SpinBoxFrame *>(box->parentWidget()) : nullptr;
        const QString when = (focused ? focused : focus)->objectName() + QStringLiteral(" focused");
        for (SpinBoxFrame *field : fields) {
            if (placeOf(field) != atRest.value(field))
                moved << QStringLiteral("%1 with %2: %3 instead of %4").arg(field->objectName(), when, placeOf(field), atRest.value(field));
        }
        if (focused) {
            const QStringList parts = numberFieldPartsCutOff(focused, box, ratio());
            if (!parts.isEmpty())
                cutOff << when + QStringLiteral(" shows ") + parts.join(QStringLiteral(", "));
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QVERIFY2(moved.isEmpty(), qPrintable(moved.join(QStringLiteral("; "))));
    QVERIFY2(cutOff.isEmpty(), qPrintable(cutOff.join(QStringLiteral("; "))));
}

bool HidpiWindowTest::addPhotoVariation()
{
    const QString first = TestSupport::testRoot() + QStringLiteral("/photo.png");
    const QString second = TestSupport::testRoot() + QStringLiteral("/photo-variation.png");
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    if (!content || !(QFile::exists(second) || QFile::copy(first, second)))
        return false;
    content->addImageFiles({second});
    return true;
}

void HidpiWindowTest::contentVariationPicturesAreSharp()
{
    QUndoStack *stack = project()->undoStack();
    const auto restore = qScopeGuard([this, stack, index = stack->index()] {
        stack->setIndex(index);
        m_window->showEditTab();
    });
    QVERIFY(addPhotoVariation());
    Project::MultiLayer *layer = nullptr;
    for (Project::Layer *each : project()->layers()) {
        if (each->type() == Project::Layer::Image)
            layer = qobject_cast<Project::MultiLayer *>(each);
    }
    QVERIFY(layer && layer->itemCount() == 2);

    m_window->showBatchTab();
    auto *batch = m_window->findChild<BatchControls *>(QStringLiteral("batchWidget"));
    QVERIFY(batch);
    const auto variationRow = [batch]() -> ContentVariationItem * {
        ContentVariationsList *list = batch->variationsList();
        auto *row = list->count() == 1 ? qobject_cast<ContentVariationItem *>(list->itemWidget(list->item(0))) : nullptr;
        return row && row->isVisible() ? row : nullptr;
    };
    QTRY_VERIFY(variationRow());
    QTest::mouseClick(variationRow()->singleButton(), Qt::LeftButton);
    QTRY_VERIFY(variationRow() && variationRow()->singleButton()->isChecked() &&
                variationRow()->previewLabel()->isVisible());
    const QImage preview = variationRow()->previewLabel()->grab().toImage();
    const QString previewBlur = gradientBlur(preview, preview.rect());
    QVERIFY2(previewBlur.isEmpty(), qPrintable(QStringLiteral("the batch row's preview: ") + previewBlur));

    // The picker as "Change selected" opens it, shown here without its own event loop.
    auto picker = std::make_unique<ContentVariationSelector>(layer, project(), m_window.get());
    picker->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    picker->setWindowModality(Qt::WindowModal);
    picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(picker.get()));
    QListView *view = picker->view();
    QCOMPARE(view->model()->rowCount(), 2);
    const QImage grab = view->viewport()->grab().toImage();
    QCOMPARE(grab.devicePixelRatioF(), ratio());
    QList<QColor> frames;
    for (int row = 0; row < 2; ++row) {
        const QRect item = view->visualRect(view->model()->index(row, 0));
        const QString blur = gradientBlur(grab, toDevice(item.adjusted(2, 2, -2, -2), ratio()));
        QVERIFY2(blur.isEmpty(), qPrintable(QStringLiteral("item %1: ").arg(row) + blur));
        frames << grab.pixelColor(qRound((item.left() + 1) * ratio()), qRound(item.center().y() * ratio()));
    }
    // The item at the export index is the chosen one, and it looks chosen.
    QCOMPARE(view->selectionModel()->selectedIndexes().value(0).row(), layer->exportIndex());
    QVERIFY2(clearlyDifferent(frames.at(0), frames.at(1)),
             qPrintable(QStringLiteral("the chosen item's frame is %1, the other's %2")
                            .arg(frames.at(layer->exportIndex()).name(), frames.at(1 - layer->exportIndex()).name())));
}

// The batch tab chooses its list with two tabs; whichever was clicked, the chosen one is underlined
// without a frame around it, however the keyboard focus follows the click.
// Outputs enough for the batch tab's scroll bar, the window made taller, which takes the bar away, a
// row chosen as Single and the window brought back, which brings the bar back: the row keeps to the
// width the bar leaves, and its "Change selected" link shows whole.
void HidpiWindowTest::contentVariationLinkShowsWholeBesideTheScrollBar()
{
    QUndoStack *stack = project()->undoStack();
    const QRect geometry = m_window->geometry();
    const auto restore = qScopeGuard([this, stack, index = stack->index(), geometry] {
        m_window->setGeometry(geometry);
        stack->setIndex(index);
        m_window->showEditTab();
    });
    QVERIFY(addPhotoVariation());

    m_window->showBatchTab();
    auto *batch = m_window->findChild<BatchControls *>(QStringLiteral("batchWidget"));
    QVERIFY(batch);
    ContentVariationsList *list = batch->variationsList();
    const auto variationRow = [list]() -> ContentVariationItem * {
        auto *row = list->count() == 1 ? qobject_cast<ContentVariationItem *>(list->itemWidget(list->item(0))) : nullptr;
        return row && row->isVisible() ? row : nullptr;
    };
    auto *scroller = m_window->findChild<QScrollArea *>(QStringLiteral("exportScroller"));
    auto *addOutput = m_window->findChild<QWidget *>(QStringLiteral("outputWidget"))->findChild<QPushButton *>(QStringLiteral("addButton"));
    QVERIFY(scroller && addOutput);
    for (int added = 0; added < 6; ++added) {
        QTest::mouseClick(addOutput, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(scroller->verticalScrollBar()->isVisible());
    m_window->setGeometry(geometry.x(), geometry.y(), geometry.width(), 3 * geometry.height());
    QTRY_VERIFY(!scroller->verticalScrollBar()->isVisible());

    QTRY_VERIFY(variationRow());
    QTest::mouseClick(variationRow()->singleButton(), Qt::LeftButton);
    QTRY_VERIFY(variationRow() && variationRow()->selectButton()->isVisible() &&
                variationRow()->width() == list->viewport()->width());
    m_window->setGeometry(geometry);
    QTRY_VERIFY(scroller->verticalScrollBar()->isVisible());

    // Once the list has laid the row out, as a user sees it.
    const auto linkPlace = [list, &variationRow]() -> QString {
        ContentVariationItem *row = variationRow();
        if (!row)
            return QStringLiteral("no row");
        QPushButton *link = row->selectButton();
        const QRect shown(link->mapTo(list->viewport(), QPoint(0, 0)), link->size());
        if (list->viewport()->rect().contains(shown) && link->width() >= link->sizeHint().width())
            return QString();
        return QStringLiteral("the link, %1 wide for a text %2 wide, spans %3 to %4 of a list %5 wide")
            .arg(link->width())
            .arg(link->sizeHint().width())
            .arg(shown.left())
            .arg(shown.right())
            .arg(list->viewport()->width());
    };
    QTRY_VERIFY2(linkPlace().isEmpty(), qPrintable(linkPlace()));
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
    QTRY_VERIFY(custom->isVisible());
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
        QTRY_VERIFY(chosen->isChecked());
        // The window shows nothing new for a moment after a layer was selected.
        QString lined;
        QTRY_VERIFY2((lined = linedEdges(chosen)) == underlined,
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
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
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
    QTRY_VERIFY(shownPreview());
    PreviewWindow *preview = shownPreview();
    QVERIFY(secondMonitor->isChecked());
    TestSupport::showActive(preview);
    // The press closes the window: the key is released over no window of the program.
    const QPointer<QWindow> pressedIn = preview->windowHandle();
    QTest::keyPress(pressedIn, Qt::Key_M, Qt::ControlModifier);
    if (pressedIn)
        QTest::keyRelease(pressedIn, Qt::Key_M, Qt::ControlModifier);
    QTRY_VERIFY(!shownPreview());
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
    QTRY_VERIFY2((differences = iconDifferences()).isEmpty(), qPrintable(differences));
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
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), rows);
            QTRY_VERIFY2((cut = cutOff(view)).isEmpty(), qPrintable(cut));
            listed = shown->nameFilters();
            shown->reject();
        },
        30000);
    if (dialog == QLatin1String("export")) {
        SaveFileDialog::ask(m_window.get(), QStringLiteral("Export Location"), folder + QStringLiteral("/album"),
                            filters.constFirst(), QStringLiteral("png"));
    } else if (dialog == QLatin1String("open project")) {
        m_window->showOpenProjectDialog();
    } else {
        m_window->showOpenImageDialog(folder);
    }
    QTRY_VERIFY2(cut.isEmpty(), qPrintable(cut));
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
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    QApplication::processEvents();
    auto *field = folder->findChild<QLineEdit *>();
    QCOMPARE(field->text(), path);
    const QImage grab = shownInWindow(field);
    const QRect inner = grab.rect().adjusted(2, 2, -2, -2);
    const QPair<int, int> ink = inkExtent(grab, inner, grab.pixelColor(inner.topLeft()), Qt::Horizontal);
    const int shown = ink.first < 0 ? 0 : ink.second - ink.first + 1;
    const qreal whole = QFontMetricsF(field->font()).tightBoundingRect(path).width() * ratio();
    QVERIFY2(shown >= whole - 3 * ratio(),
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

void HidpiWindowTest::everyStopShowsItHoldsTheKeys_data()
{
    QTest::addColumn<bool>("batchTab");
    QTest::newRow("edit tab") << false;
    QTest::newRow("batch tab") << true;
}

// Tab from the home button round the whole window back to it: every widget that takes the keys on the
// way shows a frame in the focus colour while it has them.
void HidpiWindowTest::everyStopShowsItHoldsTheKeys()
{
    QFETCH(bool, batchTab);
    const auto restore = qScopeGuard([this] { m_window->showEditTab(); });
    if (batchTab)
        m_window->showBatchTab();
    TestSupport::showActive(m_window.get());
    QWidget *start = m_window->findChild<QWidget *>(QStringLiteral("homeScreenButton"));
    QCursor::setPos(start->mapToGlobal(start->rect().center()));
    start->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(start->hasFocus());
    int tabStops = 0;
    for (QWidget *widget : m_window->findChildren<QWidget *>())
        tabStops += widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) ? 1 : 0;
    // Each stop as it looks with the keys, and once Tab has taken them on.
    QList<QWidget *> stops{start};
    QList<QImage> looks{start->grab().toImage()};
    QList<QImage> looksWithout;
    QWindow *keyboard = m_window->windowHandle();
    for (int step = 0; step <= tabStops; ++step) {
        QTest::keyClick(keyboard, Qt::Key_Tab);
        looksWithout << (stops.last()->isVisible() ? stops.last()->grab().toImage() : QImage());
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == start)
            break;
        QWidget *control = KeyboardWalk::controlHolding(focus, m_window.get());
        stops << (control ? control : focus);
        looks << stops.last()->grab().toImage();
    }
    QCOMPARE(QApplication::focusWidget(), start);
    QStringList frameless;
    for (int i = 0; i < stops.size(); ++i) {
        if (!KeyboardWalk::showsFocusFrame(looks.at(i), looksWithout.at(i), ratio()))
            frameless << KeyboardWalk::describe(stops.at(i));
    }
    QVERIFY2(frameless.isEmpty(), qPrintable(QStringLiteral("no focus frame on ") + frameless.join(QStringLiteral(", "))));
}

void HidpiWindowTest::batchTabWalksEveryControlWithTab_data()
{
    QTest::addColumn<bool>("customList");
    QTest::newRow("content variations") << false;
    QTest::newRow("custom export list") << true;
}

// From the tab toggle, Tab walks every control of the batch tab's panels in reading order, each in
// sight, to the Export button, and Shift+Tab walks them back; each shows a focus frame. Three outputs
// (one of them PNG at a size of its own) make the panels taller than the window.
void HidpiWindowTest::batchTabWalksEveryControlWithTab()
{
    QFETCH(bool, customList);
    QUndoStack *stack = project()->undoStack();
    auto *batch = m_window->findChild<BatchControls *>(QStringLiteral("batchWidget"));
    auto *layers = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(batch && layers);
    const auto restore = qScopeGuard([this, batch, stack, index = stack->index()] {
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
    Project::Export::BatchOutput *web = project()->batchOutputs().last();
    web->setFormat(new Project::Export::FormatPNG);
    web->setSizeMode(Project::Export::BatchOutput::CustomRelayout);
    stack->push(new Project::Commands::CustomExportItemAdd(
        new Project::Export::BatchItem(project()->layers(), QStringLiteral("Cover")), project()));
    m_window->showBatchTab();
    TestSupport::showActive(m_window.get());
    if (customList) {
        QTest::mouseClick(batch->customExportListButton(), Qt::LeftButton);
        QTRY_COMPARE(batch->contentExportMode(), BatchControls::CustomList);
    } else {
        ContentVariationsList *list = batch->variationsList();
        QTRY_COMPARE(list->count(), 1);
        QTest::mouseClick(static_cast<ContentVariationItem *>(list->itemWidget(list->item(0)))->singleButton(),
                          Qt::LeftButton);
        QTRY_VERIFY(list->count() == 1 &&
                    static_cast<ContentVariationItem *>(list->itemWidget(list->item(0)))->selectButton()->isVisible());
    }

    auto *column = m_window->findChild<QWidget *>(QStringLiteral("exportScrollArea"));
    auto *scroller = m_window->findChild<QScrollArea *>(QStringLiteral("exportScroller"));
    auto *toggle = m_window->findChild<QWidget *>(QStringLiteral("tabToggleButton"));
    auto *exportButton = m_window->findChild<QWidget *>(QStringLiteral("exportStartButton"));
    QVERIFY(column && scroller && toggle && exportButton);
    QWindow *keyboard = m_window->windowHandle();
    QCursor::setPos(exportButton->mapToGlobal(exportButton->rect().center()));
    toggle->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(toggle->hasFocus());
    const KeyboardWalk::Walk walk = KeyboardWalk::walkWithTab(keyboard, column, scroller);
    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(QStringLiteral("; "))));
    QStringList walked;
    for (QWidget *control : walk.controls)
        walked << control->objectName();
    // Each row's controls in the row's order, its hidden format rows and disabled fields passed over.
    const QStringList jpegRow{"OutputItem",      "toggleButton",   "inputFormat",   "inputQuality", "inputProgressive",
                              "inputSaveForWeb", "inputDirectory", "inputFilename", "inputSize"};
    const QStringList pngRow{"OutputItem",     "toggleButton",  "inputFormat", "inputEmbedColorProfile",
                             "inputIncludeTransparency", "inputPngCompression", "inputDirectory", "inputFilename",
                             "inputSize",      "inputSizeWidth", "inputSizeHeight"};
    const QStringList batchPage = customList
                                      ? QStringList{"customExportListButton", "CustomExportItem", "btn_toggleContents", "btn_delete"}
                                      : QStringList{"contentVariationsButton", "toggleSingle", "buttonSelectVariation"};
    const QStringList metadata{"toggle", "inputLayer", "inputCreator", "inputCopyright"};
    const QStringList expected = QStringList{"toggle", "addButton"} + jpegRow + jpegRow + pngRow + metadata +
                                 QStringList{"toggle"} + batchPage;
    QCOMPARE(walked, expected);
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(exportButton));
    const QStringList missed = KeyboardWalk::unreached(column, walk);
    QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("not reached: ") + missed.join(QStringLiteral(", "))));

    const QStringList back = KeyboardWalk::walkBack(keyboard, column, walk);
    QVERIFY2(back.isEmpty(), qPrintable(back.join(QStringLiteral("; "))));
    QTest::keyClick(keyboard, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(toggle));

    const QStringList frameless = KeyboardWalk::withoutFrame(walk, ratio());
    QVERIFY2(frameless.isEmpty(), qPrintable(QStringLiteral("no focus frame on ") + frameless.join(QStringLiteral(", "))));
}

// The keys as the user pressed them: a click into Creator, a name, Tab, a copyright, Tab. Copyright
// takes the second text and shows it has the keys; the second Tab goes on to the batch panel.
void HidpiWindowTest::batchTabTakesTypingFromFieldToFieldWithTab()
{
    const QString creatorKey = QStringLiteral("metadata/creator");
    const QString copyrightKey = QStringLiteral("metadata/copyright");
    App::Settings &settings = App::Settings::instance();
    const auto restore = qScopeGuard([this, &settings, creatorKey, copyrightKey] {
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
    const auto type = [keyboard](const QString &text) {
        for (const QChar key : text)
            QTest::keyClick(keyboard, key.toLatin1());
    };

    clickInWindow(metadata->creatorInput());
    QTRY_VERIFY(metadata->creatorInput()->hasFocus());
    type(QStringLiteral("Tour Person"));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(metadata->copyrightInput()));
    const QImage withKeys = metadata->copyrightInput()->grab().toImage();
    type(QStringLiteral("(c) Tour 2026"));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(batch->toggle()));

    QCOMPARE(settings.value(creatorKey, App::Override, QString()).toString(), QStringLiteral("Tour Person"));
    QCOMPARE(settings.value(copyrightKey, App::Override, QString()).toString(), QStringLiteral("(c) Tour 2026"));
    QVERIFY2(KeyboardWalk::showsFocusFrame(withKeys, metadata->copyrightInput()->grab().toImage(), ratio()),
             "Copyright shows no focus frame while it has the keys");
}

// One Tab past the last content row's menu button gives the canvas the keys: a line of the focus colour,
// two logical pixels thick, runs along each of its edges on the screen, while the canvas's own picture
// holds none of it. Shift+Tab takes the keys back, and the frame goes.
void HidpiWindowTest::canvasIsFramedWhileItHoldsTheKeys()
{
    auto *layers = m_window->findChild<LayerList *>(QStringLiteral("layerListView"));
    auto *viewer = m_window->findChild<Viewer *>(QStringLiteral("viewer"));
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    QVERIFY(layers && viewer && content);
    selectPhoto(layers);
    QTRY_VERIFY(content->findChild<ContentImageItem *>());
    QPushButton *menuButton = content->findChild<ContentImageItem *>()->menuToggle();
    TestSupport::showActive(m_window.get());
    // The pointer rests off the canvas, which takes the keys when entered.
    QCursor::setPos(layers->viewport()->mapToGlobal(QPoint(10, layers->viewport()->height() - 10)));
    menuButton->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(menuButton->hasFocus());
    QWindow *keyboard = m_window->windowHandle();

    const QColor focusColor = StyleHelper::shared()->color(StyleHelper::ColorKey::FocusBackground);
    const auto near = [&focusColor](const QColor &pixel) {
        return std::abs(pixel.red() - focusColor.red()) <= 8 && std::abs(pixel.green() - focusColor.green()) <= 8 &&
               std::abs(pixel.blue() - focusColor.blue()) <= 8;
    };
    // The thickness, in device pixels, of the focus colour at the middle of each edge, from the outside in.
    const auto edgeLines = [&near](const QImage &image) {
        QList<int> lines;
        const int middleX = image.width() / 2;
        const int middleY = image.height() / 2;
        const QList<std::function<QPoint(int)>> inwards{
            [=](int d) { return QPoint(middleX, d); }, [=, &image](int d) { return QPoint(middleX, image.height() - 1 - d); },
            [=](int d) { return QPoint(d, middleY); }, [=, &image](int d) { return QPoint(image.width() - 1 - d, middleY); }};
        for (const auto &at : inwards) {
            int depth = 0;
            while (depth < 20 && near(image.pixelColor(at(depth))))
                ++depth;
            lines << depth;
        }
        return lines;
    };
    const int thickness = qRound(2 * ratio());
    const QList<int> framed{thickness, thickness, thickness, thickness};
    const QList<int> unframed{0, 0, 0, 0};

    QTest::keyClick(keyboard, Qt::Key_Tab);
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus == viewer || viewer->isAncestorOf(focus), qPrintable(KeyboardWalk::describe(focus)));
    QTRY_COMPARE(edgeLines(shownInWindow(viewer)), framed);
    QCOMPARE(edgeLines(viewer->grabFramebuffer()), unframed);

    QTest::keyClick(keyboard, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(menuButton));
    QTRY_COMPARE(edgeLines(shownInWindow(viewer)), unframed);
}

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    const QByteArray ratio = qgetenv(windowRatioVariable);
    if (ratio.isEmpty()) {
        // Ratio 1 first: the ratio-2 run compares with its figures.
        setenv(referenceFileVariable,
               (TestSupport::testRoot() + QStringLiteral("/ratio-1.txt")).toLocal8Bit().constData(), 1);
        const int first = runAtRatio(argv, "1");
        // The figures of a crashed run are incomplete: a ratio-2 run would fail for want of them.
        if (first == crashedRun)
            return 1;
        const int second = runAtRatio(argv, "2");
        if (first != 0)
            return first;
        return second == crashedRun ? 1 : second;
    }
    XvfbServer server;
    if (!server.start({ratio == "2" ? QStringLiteral("3840x2160x24") : QStringLiteral("1920x1080x24")}))
        return 1;
    qputenv("QT_SCALE_FACTOR", ratio);
    // As the program starts: Qt scales the window by the ratio and picks "@2x" images.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    ProgramTestApplication app(argc, argv);
    HidpiWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpiwindow.moc"
