#pragma once

#include "app/Application.h"
#include "project/Project.h"
#include "ui/panels/LayerItemDelegate.h"
#include "ui/panels/LayerList.h"
#include "ui/shell/MainWindow.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QItemSelectionModel>
#include <QMargins>
#include <QObject>
#include <QPair>
#include <QRect>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <memory>

class ColorPicker;
class ColorPickerWell;
class ContentTextList;
class EffectItem;
class QAbstractSpinBox;
class SpinBoxFrame;

// The main window with one photo layer as a user sees it at device-pixel ratio 1 on a 1920x1080
// screen and at ratio 2 on a 3840x2160 screen. Each suite of these runs once per ratio, each run on an
// X server of its own; the ratio-2 run compares what it measures with the ratio-1 run's figures. A suite
// derives from this fixture, which makes the window before the suite's first function and ends it after
// its last (QtTest runs the fixture's initTestCase and cleanupTestCase for the suite), and runs its two
// ratios through BRELVO_HIDPI_WINDOW_TEST_MAIN.
class HidpiWindowFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

protected:
    Project::Project *project() const
    {
        return static_cast<App::Application *>(QCoreApplication::instance())->currentProject();
    }
    // Adds a second picture to the photo layer through the contents panel, which gives the batch tab its
    // row of content variations; false when the picture or the panel is missing.
    bool addPhotoVariation();
    // Adds the effect to the photo layer as one undo step and gives its row in the effects panel.
    EffectItem *addEffect(const QString &effectId);
    // Adds a solid layer and gives the colour well of the transform panel, made with the window, that
    // shows its colour; the caller takes the layer away again.
    ColorPickerWell *solidLayerColorWell();
    // Clicks the well and gives its picker once it shows, made the active window as the click leaves it.
    static ColorPicker *clickToOpenPicker(ColorPickerWell *well);
    // Adds a text layer of the texts, the last one shown, and gives its list once it shows a row for
    // each, or null.
    ContentTextList *textListOfNewLayer(const QStringList &texts);
    // Clicks the widget where a user does, through the window, which hands the press to an open menu
    // first.
    void clickInWindow(QWidget *widget);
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

    // Whether the pixel differs clearly from the flat background: text or an icon is drawn there.
    static bool inkAt(const QImage &image, int x, int y, const QColor &background);
    // The first and last column (horizontal) or row holding ink inside the area, or (-1, -1).
    static QPair<int, int> inkExtent(const QImage &image, const QRect &area, const QColor &background,
                                     Qt::Orientation orientation);
    // The columns, counted in device pixels from where the text starts, in which the text shows ink when
    // drawn whole in the font at the ratio, in the pen colour on the background, as a grab of a control
    // drawing it shows it to inkExtent: what a control showing the text whole and unmoved shows, in
    // whichever family the font resolves to.
    static QPair<int, int> inkOfWholeText(const QString &text, const QFont &font, qreal ratio, const QColor &pen,
                                          const QColor &background);
    // The colour of the area's pixel that differs most from the background: the pen of the text drawn
    // there, whose strokes cover whole pixels.
    static QColor strongestInk(const QImage &image, const QRect &area, const QColor &background);
    // The parts of a number field (its number and its prefix and suffix texts) whose grab holds less ink
    // than their text's own width, each told as "text: ink of width" in device pixels.
    static QStringList numberFieldPartsCutOff(SpinBoxFrame *frame, QAbstractSpinBox *box, qreal ratio);
    // The height in device pixels of the text drawn in a field.
    static int textInkHeight(QWidget *field);
    // The runs of rows, from the top and from the bottom, whose pixels in the column are within a few
    // levels of the colour.
    static QPair<int, int> edgeRuns(const QImage &image, int x, const QColor &color);
    // What the window shows of the widget, in device pixels, as the user sees it: a parent that cuts the
    // widget off cuts the grab off too.
    static QImage shownInWindow(QWidget *widget, const QMargins &around = QMargins());
    static QRect toDevice(const QRect &logical, qreal ratio);
    // Whether two colours differ as clearly as ink from its background.
    static bool clearlyDifferent(const QColor &one, const QColor &other);
    static QRect areaInWindow(const QWidget *widget);
    static QString describeArea(const QRect &area);

    std::unique_ptr<MainWindow> m_window;
};

// Runs the suite once per ratio, ratio 1 first, each in a run of this program of its own on an X server
// of its own; `runSuite` runs the suite's functions in the run's application. Gives the test's exit status.
int runHidpiWindowSuite(int argc, char *argv[], const std::function<int(int, char **)> &runSuite);

#define BRELVO_HIDPI_WINDOW_TEST_MAIN(TestObject)                                                   \
    int main(int argc, char *argv[])                                                                \
    {                                                                                               \
        return runHidpiWindowSuite(argc, argv, [](int runArgc, char **runArgv) {                   \
            TestObject test;                                                                        \
            return TestSupport::runTests(&test, runArgc, runArgv);                                  \
        });                                                                                         \
    }
