// The layer list with 500 layers: a selection change from the project, a search keystroke and a
// reorder committed as an undo command, each followed by the repaint it causes, beside the same
// operations on 5 layers in the same run. A frame at 60 Hz is 16.7 ms.

#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/commands/LayerSwap.h"
#include "ui/panels/LayerList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// With four search strings, 40 rounds give each of them ten keystrokes.
const int layerListBenchRounds = 40;

struct LayerListFigures
{
    double selection = 0.0;
    double search = 0.0;
    double reorder = 0.0;
};

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty. For an
// even count it returns the upper of the two middle values: 40 samples give index 20, the 21st
// smallest.
double layerListMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of one operation and the repaint of the list it causes.
template <typename Operation> double layerListTimed(LayerList &list, Operation operation)
{
    QElapsedTimer timer;
    timer.start();
    operation();
    // repaint() paints at once, where update() would only queue it, so the painting falls inside
    // the measured time. processEvents() then adds the work the operation left in the event queue.
    list.viewport()->repaint();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1.0e6;
}

LayerListFigures layerListRun(int layerCount)
{
    Project::Project project(QSize(1200, 1800));
    for (int i = 0; i < layerCount; ++i) {
        auto *layer = new Project::SolidLayer(&project);
        layer->setName(QStringLiteral("Layer %1").arg(i));
        layer->setColor(QColor::fromHsv((i * 37) % 360, 200, 220));
        project.addLayer(layer, 0);
    }
    // The project is declared before the window and the list, so it outlives both. The list goes
    // before its parent window, which therefore never tries to delete it.
    QWidget window;
    window.resize(320, 800);
    LayerList list(&window);
    list.setGeometry(window.rect());
    list.setProject(&project);
    emit project.projectLoaded();
    window.show();
    // Handles the events raised by showing the window now, so that the first timed operation is
    // not charged for them.
    QCoreApplication::processEvents();

    std::vector<double> selection, search, reorder;
    const QStringList searches = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("Layer"), QString()};
    for (int round = 0; round < layerListBenchRounds; ++round) {
        // The step of 7 moves the position every round: 0, 2, 4, 1, 3 with 5 layers and 0, 7, 14
        // with 500.
        Project::Layer *target = project.layers().at((round * 7) % project.layerCount());
        selection.push_back(layerListTimed(list, [&] { project.selectLayer(target, true); }));
        search.push_back(layerListTimed(list, [&] { list.setSearch(searches.at(round % searches.size())); }));
        // The new order is prepared on a copy, outside the timing.
        QList<LayerPtr> order = project.layers();
        order.move(0, order.size() - 1);
        reorder.push_back(layerListTimed(list, [&] {
            // push() takes ownership of the command and runs its redo() immediately, so the
            // reorder itself is timed.
            project.undoStack()->push(new Project::Commands::LayerSwap(&project, order));
        }));
    }
    list.setSearch(QString());
    return {layerListMedian(selection), layerListMedian(search), layerListMedian(reorder)};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    layerListRun(5); // discarded: first paints, fonts and icons
    const LayerListFigures small = layerListRun(5);
    const LayerListFigures large = layerListRun(500);
    std::printf("layer list, medians of %d rounds (frame budget 16.7 ms)\n", layerListBenchRounds);
    std::printf("%-22s %12s %12s\n", "operation", "5 layers", "500 layers");
    std::printf("%-22s %9.3f ms %9.3f ms\n", "selection change", small.selection, large.selection);
    std::printf("%-22s %9.3f ms %9.3f ms\n", "search keystroke", small.search, large.search);
    std::printf("%-22s %9.3f ms %9.3f ms\n", "reorder (undo command)", small.reorder, large.reorder);
    // Only the 500-layer medians decide the exit code; the 5-layer ones are printed for
    // comparison.
    const bool withinFrame = large.selection < 16.7 && large.search < 16.7 && large.reorder < 16.7;
    std::printf("500 layers within a frame: %s\n", withinFrame ? "yes" : "no");
    return withinFrame ? 0 : 1;
}
