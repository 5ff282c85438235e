#include "tests/support/TestLimits.h"
#include "tests/ui/shell/hidpi/HidpiWindowFixture.h"

#include "project/Layer.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/TextLayerItem.h"
#include "project/commands/MaskAdd.h"
#include "project/masks/Mask.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "ui/panels/ContentControls.h"
#include "ui/panels/ContentImageItem.h"
#include "ui/panels/ContentTextItem.h"
#include "ui/panels/ContentTextList.h"
#include "ui/panels/EffectItem.h"
#include "ui/panels/LayerItemDelegate.h"
#include "ui/panels/LayerList.h"
#include "ui/panels/MaskItem.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DoubleSliderSpinBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/ExpandingTextEdit.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"

#include <QCursor>
#include <QScrollArea>
#include <QUndoStack>
#include <QWindow>
#include <QtTest>

#include <algorithm>

// The keys of the side panels at both ratios: Tab walks the panels' controls, and each shows a frame
// while it holds them.

class HidpiSidePanelKeysTest : public HidpiWindowFixture
{
    Q_OBJECT

private slots:
    void sidePanelsWalkEveryControlWithTab();

private:
    // From the selected layer's row, Tab walks every control of the side panels in reading order, each
    // in sight, to the canvas, and Shift+Tab walks them back; each shows a focus frame. Gives the
    // controls in the order walked.
    void walkSidePanelsWithTab(QList<QWidget *> &walked);
};

void HidpiSidePanelKeysTest::walkSidePanelsWithTab(QList<QWidget *> &walked)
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
    BRELVO_TRY_VERIFY(layers->hasFocus());
    // The pointer rests where it changes no control's look (the canvas would take the keyboard).
    QCursor::setPos(layers->viewport()->mapToGlobal(QPoint(10, layers->viewport()->height() - 10)));
    QTest::keyClick(keyboard, Qt::Key_Tab);
    QCOMPARE(KeyboardWalk::describe(QApplication::focusWidget()), KeyboardWalk::describe(canvasButton));
    const KeyboardWalk::Walk walk = KeyboardWalk::walkWithTab(keyboard, column, scroller);
    walked = walk.controls;
    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(QStringLiteral("; "))));
    QVERIFY2(QApplication::focusWidget() == viewer || viewer->isAncestorOf(QApplication::focusWidget()),
             qPrintable(KeyboardWalk::describe(QApplication::focusWidget())));
    // Shift+Tab walks the same controls back, from the canvas to "Canvas settings".
    const QStringList faults = KeyboardWalk::faultsAfterWalk(keyboard, column, walk, canvasButton, ratio());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// The photo with two masks, Image Luminance above Vector, and an effect, as a keyboard-only user meets
// it. A click in the first mask's Tone, then Tab, Tab, Tab: Range, Softness and on into the Vector mask,
// through its row to its Invert, Softness and Opacity and on to the effects panel. From the layer list,
// Tab walks every control of the side panels as they are shown, through both masks, the effect and the
// contents, and back with Shift+Tab; so it does for a text layer's panels.
void HidpiSidePanelKeysTest::sidePanelsWalkEveryControlWithTab()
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
    BRELVO_TRY_COMPARE(rowsShown().size(), 2);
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
    BRELVO_TRY_COMPARE(focusedControl(), static_cast<QWidget *>(sliders.at(0)));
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

BRELVO_HIDPI_WINDOW_TEST_MAIN(HidpiSidePanelKeysTest)

#include "tst_hidpisidepanelkeys.moc"
