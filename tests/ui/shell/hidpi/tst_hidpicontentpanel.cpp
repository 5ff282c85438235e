#include "tests/ui/shell/hidpi/HidpiWindowFixture.h"

#include "project/ImageLayerItem.h"
#include "project/Layer.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/export/BatchControls.h"
#include "ui/export/ContentVariationItem.h"
#include "ui/export/ContentVariationSelector.h"
#include "ui/export/ContentVariationsList.h"
#include "ui/panels/ContentControls.h"
#include "ui/panels/ContentImageItem.h"
#include "ui/panels/ContentImageList.h"
#include "ui/panels/ContentTextItem.h"
#include "ui/panels/ContentTextList.h"
#include "ui/panels/LayerList.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/ExpandingTextEdit.h"
#include "ui/widgets/WidgetListItem.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUndoStack>
#include <QWindow>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

// The contents panel's rows and texts, and the batch tab's content variations, at both ratios.

namespace {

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

// The size of the text in the layer's font, whose size is a pixel size on the canvas.
QSize sizeOfText(const Project::TextLayer *layer, const QString &text)
{
    QFont font(layer->fontFamily());
    font.setPixelSize(int(layer->fontSize()));
    return QFontMetrics(font).size(0, text);
}

} // namespace

class HidpiContentPanelTest : public HidpiWindowFixture
{
    Q_OBJECT

private slots:
    void contentRowLinesUpWithTheOtherPanels_data();
    void contentRowLinesUpWithTheOtherPanels();
    void contentRowPreviewIsSharp();
    void contentTextRowKeepsItsTextWhenItsEditorOpens();
    void contentTextRowTakesTypingAfterOneClick();
    void contentTextRowStepsTheDocumentHistoryWithItsEditorOpen();
    void contentTextEditorFollowsAnUndoneClick();
    void contentTypingAfterAnUndoIsAnEntryOfItsOwn();
    void contentAddedTextTakesTheKeysInABoxOfItsOwn();
    void contentRowMenuOpensAtOneClickAndDeleteTakesTheFramedRow();
    void contentPictureMarkFollowsAnUndoneAddition();
    void contentVariationPicturesAreSharp();
    void contentVariationLinkShowsWholeBesideTheScrollBar();

private:
    // Adds a text layer and a second text to it, and gives the row of the text that shows its label,
    // or null.
    ContentTextItem *labelledRowOfNewTextLayer();
    // The other row of the two-text layer whose row that is: the row of the text shown.
    ContentTextItem *otherTextRow(ContentTextItem *row);
    // Clicks the row's menu button once and runs inMenu on the menu it opens; false when no menu opened.
    bool rowMenuOpensAtOneClick(ContentListItem *row, const std::function<void(QMenu *)> &inMenu);
    // The box the text layer takes on the canvas, as the render reads it: its scale of the canvas.
    QSize textBoxOnCanvas(const Project::TextLayer *layer) const;
};

ContentTextItem *HidpiContentPanelTest::labelledRowOfNewTextLayer()
{
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    auto *add = content ? content->findChild<QAbstractButton *>(QStringLiteral("addButton")) : nullptr;
    if (!add)
        return nullptr;
    m_window->addTextLayer(QStringLiteral("Text"));
    if (!TestLimits::waitFor([add] { return add->isVisible() && add->isEnabled(); }))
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
    return TestLimits::waitFor([&] { return labelledRow() != nullptr; }) ? labelledRow() : nullptr;
}

ContentTextItem *HidpiContentPanelTest::otherTextRow(ContentTextItem *row)
{
    ContentTextList *list = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"))->textList();
    return static_cast<ContentTextItem *>(list->widgetAt(list->widgetAt(0) == row ? 1 : 0));
}

bool HidpiContentPanelTest::rowMenuOpensAtOneClick(ContentListItem *row, const std::function<void(QMenu *)> &inMenu)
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

QSize HidpiContentPanelTest::textBoxOnCanvas(const Project::TextLayer *layer) const
{
    return QSize(qRound(layer->scale().x() * float(project()->width())),
                 qRound(layer->scale().y() * float(project()->height())));
}

void HidpiContentPanelTest::contentRowLinesUpWithTheOtherPanels_data()
{
    QTest::addColumn<bool>("textLayer");
    QTest::newRow("image path") << false;
    QTest::newRow("text") << true;
}

void HidpiContentPanelTest::contentRowLinesUpWithTheOtherPanels()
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
    BRELVO_TRY_VERIFY(shownRow());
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

void HidpiContentPanelTest::contentRowPreviewIsSharp()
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
    BRELVO_TRY_VERIFY(shownPreview());
    // The label scales its picture to its contents, which blends neighbouring columns: the picture
    // itself shows whether it was made in device pixels, once its thumbnail, read off the window's
    // thread, shows.
    QString blur;
    TestLimits::waitFor([&] {
        const QImage image = shownPreview()->pixmap(Qt::ReturnByValue).toImage();
        blur = gradientBlur(image, image.rect());
        return blur.isEmpty();
    }, "a sharp preview");
    QCOMPARE(shownPreview()->pixmap(Qt::ReturnByValue).devicePixelRatio(), ratio());
    QVERIFY2(blur.isEmpty(), qPrintable(QStringLiteral("the content row's preview: ") + blur));
}

// A text row shows its text in the same place, in a row as tall, whether its editor is open or not.
void HidpiContentPanelTest::contentTextRowKeepsItsTextWhenItsEditorOpens()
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
    BRELVO_TRY_VERIFY(row->isEditorShown() && row->editor()->isVisible());
    // The text cursor stands after the text, right of where the label's text ended.
    QTest::keyClick(row->editor(), Qt::Key_End);
    // The list lays the row out again a moment after the editor shows, later on a busy machine: the text
    // is looked at until it stands where it stood, or a failing test's limit has passed.
    Shown open;
    (void)TestLimits::waitFor([&] {
        open = shown(closed.right);
        return open.left == closed.left && open.top == closed.top && open.height == closed.height;
    });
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
void HidpiContentPanelTest::contentTextRowTakesTypingAfterOneClick()
{
    const auto restore = photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    ContentTextItem *row = labelledRowOfNewTextLayer();
    QVERIFY2(row, "no text row shows its label");
    TestSupport::showActive(m_window.get());
    QTest::mouseClick(row->label(), Qt::LeftButton, Qt::NoModifier, row->label()->rect().center());
    BRELVO_TRY_VERIFY(row->isEditorShown() && row->editor()->isVisible());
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
void HidpiContentPanelTest::contentTextRowStepsTheDocumentHistoryWithItsEditorOpen()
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
    BRELVO_TRY_VERIFY(other->editor()->hasFocus());
    type("2");
    QCOMPARE(other->item()->text(), QStringLiteral("Text2"));
    const int otherCurrent = layer->currentIndex();
    const int typedBefore = stack->index();

    // One click on the row, then the history keys.
    QTest::mouseClick(row->label(), Qt::LeftButton, Qt::NoModifier, row->label()->rect().center());
    BRELVO_TRY_VERIFY(row->isEditorShown() && row->editor()->hasFocus());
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
void HidpiContentPanelTest::contentTextEditorFollowsAnUndoneClick()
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
    BRELVO_TRY_VERIFY(row->isEditorShown() && row->editor()->hasFocus());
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
void HidpiContentPanelTest::contentTypingAfterAnUndoIsAnEntryOfItsOwn()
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
    BRELVO_TRY_VERIFY(second->editor()->hasFocus());
    QTest::keyClick(keyboard, Qt::Key_End);
    QTest::keyClick(keyboard, 'Y');
    QTest::mouseClick(first->label(), Qt::LeftButton, Qt::NoModifier, first->label()->rect().center());
    undo();
    BRELVO_TRY_VERIFY(second->isEditorShown() && second->editor()->hasFocus());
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
void HidpiContentPanelTest::contentAddedTextTakesTheKeysInABoxOfItsOwn()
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
    BRELVO_TRY_COMPARE(layer->itemCount(), 2);
    QCOMPARE(layer->currentText(), QStringLiteral("Text"));
    QCOMPARE(textBoxOnCanvas(layer), sizeOfText(layer, QStringLiteral("Text")));
    QWindow *keyboard = m_window->windowHandle();
    for (const char key : QByteArrayLiteral("Ab cd"))
        QTest::keyClick(keyboard, key);
    QCOMPARE(layer->itemCount(), 2);
    QCOMPARE(layer->currentText(), QStringLiteral("Ab cd"));
    QCOMPARE(textBoxOnCanvas(layer), sizeOfText(layer, QStringLiteral("Ab cd")));
}

// Three texts, the third shown. A row's menu button opens its menu at the first click, also right after
// a menu closed and while another row's editor has the keyboard; a click on the button of the open menu
// only closes it. The click leaves the keyboard on the row, which its frame shows: Backspace removes
// that row's text, while the menu's Remove removes its own row's; an undone removal shows the text
// again, in a box of its size.
void HidpiContentPanelTest::contentRowMenuOpensAtOneClickAndDeleteTakesTheFramedRow()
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
    BRELVO_TRY_VERIFY(rowOf(QStringLiteral("First"))->hasFocus());
    QTest::keyClick(keyboard, Qt::Key_Backspace);
    BRELVO_TRY_COMPARE(texts(), (QStringList{QStringLiteral("SecondX"), QStringLiteral("Third")}));
    QCOMPARE(layer->currentText(), QStringLiteral("Third"));

    // Right after a menu closed.
    BRELVO_TRY_VERIFY(rowOf(QStringLiteral("SecondX")) && list->count() == 2);
    QVERIFY2(rowMenuOpensAtOneClick(rowOf(QStringLiteral("SecondX")), escape), "the click after a menu closed opened none");
    // While the editor of the text shown has the keyboard; a click on the button then closes the menu.
    ExpandingTextEdit *editor = rowOf(QStringLiteral("Third"))->editor();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, editor->viewport()->rect().center());
    BRELVO_TRY_VERIFY(editor->hasFocus());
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
    BRELVO_TRY_COMPARE(texts(), QStringList{QStringLiteral("Third")});
    QAction *undoAction = ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global);
    QVERIFY(undoAction && !undoAction->shortcut().isEmpty());
    QTest::keySequence(keyboard, undoAction->shortcut());
    QCOMPARE(texts(), (QStringList{QStringLiteral("SecondX"), QStringLiteral("Third")}));
    QCOMPARE(layer->currentText(), QStringLiteral("Third"));
    QCOMPARE(textBoxOnCanvas(layer), sizeOfText(layer, QStringLiteral("Third")));
}

// Two pictures, the first shown; a third added with the contents panel's add button is shown, its row
// drawn marked; Ctrl+Z shows the first again, and its row is the one drawn marked.
void HidpiContentPanelTest::contentPictureMarkFollowsAnUndoneAddition()
{
    const auto restore =
        photoAloneAndSelectedAfterwards(m_window->findChild<LayerList *>(QStringLiteral("layerListView")));
    auto *content = m_window->findChild<ContentControls *>(QStringLiteral("contentWidget"));
    auto *add = content ? content->findChild<QAbstractButton *>(QStringLiteral("addButton")) : nullptr;
    QVERIFY(add);
    BRELVO_TRY_VERIFY(content->imageList() && content->imageList()->count() == 1 && add->isVisible());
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
        return TestLimits::waitFor([&] { return layer->itemCount() == items + 1; });
    };
    // How each row's frame is drawn, in list order, once the list shows its rows: in the theme's
    // colour of a marked row, of a focused one, or of any other.
    const auto drawnFrames = [list] {
        QStringList frames;
        if (!TestLimits::waitFor([list] { return list->updatesEnabled(); }))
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
    BRELVO_TRY_COMPARE(layer->currentIndex(), 0);
    QVERIFY(addPicture(QStringLiteral("third.png"), QColor(30, 60, 210)));
    QCOMPARE(layer->currentIndex(), 2);
    QCOMPARE(drawnFrames(), (QStringList{QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("marked")}));

    QAction *undoAction = ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global);
    QVERIFY(undoAction && !undoAction->shortcut().isEmpty());
    QTest::keySequence(m_window->windowHandle(), undoAction->shortcut());
    QCOMPARE(layer->currentIndex(), 0);
    BRELVO_TRY_COMPARE(list->count(), 2);
    QCOMPARE(drawnFrames(), (QStringList{QStringLiteral("marked"), QStringLiteral("plain")}));
}

void HidpiContentPanelTest::contentVariationPicturesAreSharp()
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
    BRELVO_TRY_VERIFY(variationRow());
    QTest::mouseClick(variationRow()->singleButton(), Qt::LeftButton);
    BRELVO_TRY_VERIFY(variationRow() && variationRow()->singleButton()->isChecked() &&
                      variationRow()->previewLabel()->isVisible());
    QString previewBlur;
    TestLimits::waitFor([&] {
        const QImage preview = variationRow()->previewLabel()->grab().toImage();
        previewBlur = gradientBlur(preview, preview.rect());
        return previewBlur.isEmpty();
    }, "a sharp preview");
    QVERIFY2(previewBlur.isEmpty(), qPrintable(QStringLiteral("the batch row's preview: ") + previewBlur));

    // The picker as "Change selected" opens it, shown here without its own event loop.
    auto picker = std::make_unique<ContentVariationSelector>(layer, project(), m_window.get());
    picker->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    picker->setWindowModality(Qt::WindowModal);
    picker->show();
    QVERIFY(TestLimits::waitForWindowExposed(picker.get()));
    QListView *view = picker->view();
    QCOMPARE(view->model()->rowCount(), 2);
    QImage grab;
    QString blurs;
    // The items' thumbnails show once read off the window's thread.
    TestLimits::waitFor([&] {
        grab = view->viewport()->grab().toImage();
        blurs.clear();
        for (int row = 0; row < 2; ++row) {
            const QRect item = view->visualRect(view->model()->index(row, 0));
            const QString blur = gradientBlur(grab, toDevice(item.adjusted(2, 2, -2, -2), ratio()));
            if (!blur.isEmpty())
                blurs += QStringLiteral("item %1: ").arg(row) + blur;
        }
        return blurs.isEmpty();
    }, "sharp thumbnails");
    QVERIFY2(blurs.isEmpty(), qPrintable(blurs));
    QCOMPARE(grab.devicePixelRatioF(), ratio());
    QList<QColor> frames;
    for (int row = 0; row < 2; ++row) {
        const QRect item = view->visualRect(view->model()->index(row, 0));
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
void HidpiContentPanelTest::contentVariationLinkShowsWholeBesideTheScrollBar()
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
    BRELVO_TRY_VERIFY(scroller->verticalScrollBar()->isVisible());
    m_window->setGeometry(geometry.x(), geometry.y(), geometry.width(), 3 * geometry.height());
    BRELVO_TRY_VERIFY(!scroller->verticalScrollBar()->isVisible());

    BRELVO_TRY_VERIFY(variationRow());
    QTest::mouseClick(variationRow()->singleButton(), Qt::LeftButton);
    BRELVO_TRY_VERIFY(variationRow() && variationRow()->selectButton()->isVisible() &&
                      variationRow()->width() == list->viewport()->width());
    m_window->setGeometry(geometry);
    BRELVO_TRY_VERIFY(scroller->verticalScrollBar()->isVisible());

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
    BRELVO_TRY_VERIFY2(linkPlace().isEmpty(), qPrintable(linkPlace()));
}

BRELVO_HIDPI_WINDOW_TEST_MAIN(HidpiContentPanelTest)

#include "tst_hidpicontentpanel.moc"
