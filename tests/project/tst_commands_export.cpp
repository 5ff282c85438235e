/*
 * Checks the commands for batch outputs, custom export items, the export format and layer removal
 * by pushing them onto the project's undo stack and comparing lists, names and saved JSON around
 * undo and redo. Each test gets a project with one layer and no outputs, and helpers create
 * outputs and items that it adds directly or through a command. What is added directly belongs to
 * the starting state, while pushed commands run at once and form the history. Many lists are
 * compared as pointers, since undo has to return the same objects: other entries on the stack were
 * built with pointers to them.
 */
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/commands/CustomExportItemAdd.h"
#include "project/commands/CustomExportItemNameChange.h"
#include "project/commands/CustomExportItemRemove.h"
#include "project/commands/ExportFormatChange.h"
#include "project/commands/LayerRemove.h"
#include "project/commands/OutputAdd.h"
#include "project/commands/OutputPropertyChange.h"
#include "project/commands/OutputRemove.h"
#include "project/commands/OutputSwap.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUndoStack>

#include <algorithm>
#include <memory>

using namespace Project::Commands;
using Project::Export::BatchItem;
using Project::Export::BatchOutput;

namespace {

QStringList exportOutputNames(const Project::Project &project)
{
    QStringList names;
    for (const BatchOutput *output : project.batchOutputs())
        names.append(output->name());
    return names;
}

QStringList exportItemNames(const Project::Project &project)
{
    QStringList names;
    for (const BatchItem *item : project.batchItems())
        names.append(item->name());
    return names;
}

} // namespace

class CommandsExportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void undoRestoresTheDocument();
    void outputEditsMergePerOutputAndProperty();
    void removalsComeBackInTheirPlaces();
    void layerRemovalPutsItsExportItemsBack_data();
    void layerRemovalPutsItsExportItemsBack();
    void formatChangeKeepsTheObject();
    void texts();

private:
    BatchOutput *newOutput(const QString &name);
    BatchItem *newItem(const QString &name);

    std::unique_ptr<Project::Project> m_project;
};

void CommandsExportTest::init()
{
    m_project = std::make_unique<Project::Project>(QSize(640, 480));
    auto *layer = new Project::SolidLayer(m_project.get());
    m_project->addLayer(layer, 0);
    // A new project comes with an output of its own; the cases here start from an empty list.
    m_project->removeBatchOutputs(m_project->batchOutputs());
}

// The output is created for the project but is in its list only after addBatchOutput(),
// addBatchOutputs() or an OutputAdd.
BatchOutput *CommandsExportTest::newOutput(const QString &name)
{
    auto *output = new BatchOutput(m_project.get());
    output->setName(name);
    return output;
}

// The item covers the layers the project has at the time of the call, which in these tests is the
// single one from init().
BatchItem *CommandsExportTest::newItem(const QString &name)
{
    return new BatchItem(m_project->layers(), name, m_project.get());
}

// Commands on outputs, items and the format form one chain between two snapshots, so each undo has
// to leave the state that the command before it expects.
void CommandsExportTest::undoRestoresTheDocument()
{
    QUndoStack *stack = m_project->undoStack();
    BatchOutput *web = newOutput(QStringLiteral("Web"));
    m_project->addBatchOutput(web);
    m_project->addBatchItem(newItem(QStringLiteral("Base")));
    const QJsonObject start = Project::ProjectFile::toJson(*m_project, QString());

    BatchOutput *print = newOutput(QStringLiteral("Print"));
    BatchOutput *thumb = newOutput(QStringLiteral("Thumb"));
    BatchItem *variant = newItem(QStringLiteral("Variant"));
    auto *png = new Project::Export::FormatPNG(m_project.get());
    // The project has no export format yet, so this command's undo has to go back to none; the
    // null check after setIndex(0) covers that.
    stack->push(new ExportFormatChange(m_project.get(), png));
    stack->push(new OutputAdd(m_project.get(), print));
    stack->push(new OutputAdd(m_project.get(), thumb));
    stack->push(new OutputPropertyChange(web, QStringLiteral("filenamePattern"), QStringLiteral("{name}-web"), true));
    stack->push(new OutputPropertyChange(thumb, QStringLiteral("width"), 320, true));
    // The complete new order is passed: Web, Print, Thumb becomes Thumb, Web, Print.
    stack->push(new OutputSwap(m_project.get(), {thumb, web, print}));
    stack->push(new CustomExportItemAdd(variant, m_project.get()));
    stack->push(new CustomExportItemNameChange(variant, QStringLiteral("Variant B")));
    stack->push(new OutputRemove(m_project.get(), {print}));
    stack->push(new ExportFormatChange(m_project.get(), new Project::Export::FormatTIFF(m_project.get())));
    const QJsonObject end = Project::ProjectFile::toJson(*m_project, QString());
    QCOMPARE(exportOutputNames(*m_project), (QStringList{QStringLiteral("Thumb"), QStringLiteral("Web")}));
    QCOMPARE(exportItemNames(*m_project), (QStringList{QStringLiteral("Base"), QStringLiteral("Variant B")}));

    const int entries = stack->count();
    QCOMPARE(entries, 10);
    stack->setIndex(0);
    QCOMPARE(Project::ProjectFile::toJson(*m_project, QString()), start);
    QCOMPARE(m_project->exportFormat(), nullptr);
    stack->setIndex(entries);
    QCOMPARE(Project::ProjectFile::toJson(*m_project, QString()), end);
}

void CommandsExportTest::outputEditsMergePerOutputAndProperty()
{
    BatchOutput *first = newOutput(QStringLiteral("First"));
    BatchOutput *second = newOutput(QStringLiteral("Second"));
    m_project->addBatchOutputs({first, second});
    // Read from the output instead of written out, so the check after undo doesn't depend on the
    // default width.
    const int startWidth = first->width();
    QUndoStack *stack = m_project->undoStack();

    for (int width = 100; width <= 500; width += 100)
        stack->push(new OutputPropertyChange(first, QStringLiteral("width"), width, false));
    // Five open edits from 100 to 500 and the closing 640 share one entry, whose undo goes back to
    // the width before 100, not to 500.
    stack->push(new OutputPropertyChange(first, QStringLiteral("width"), 640, true));
    QCOMPARE(stack->count(), 1);
    stack->undo();
    QCOMPARE(first->width(), startWidth);
    stack->redo();

    // The same property of two outputs: two entries; undoing the second leaves the first edited.
    stack->push(new OutputPropertyChange(second, QStringLiteral("width"), 200, false));
    // The newest entry belongs to the other output, so 300 opens a third entry and 310 merges into
    // it.
    stack->push(new OutputPropertyChange(first, QStringLiteral("width"), 300, false));
    stack->push(new OutputPropertyChange(first, QStringLiteral("width"), 310, false));
    QCOMPARE(stack->count(), 3);
    stack->undo();
    QCOMPARE(first->width(), 640);
    QCOMPARE(second->width(), 200);
    // Another property of the same output is an entry of its own.
    stack->push(new OutputPropertyChange(second, QStringLiteral("name"), QStringLiteral("Renamed"), false));
    // After the undo the stack stood at 2 of 3 entries, and a push drops what was undone: 2 + 1
    // gives 3 again.
    QCOMPARE(stack->count(), 3);
    stack->undo();
    QCOMPARE(second->name(), QStringLiteral("Second"));
    QCOMPARE(second->width(), 200);
}

// Undo puts removed outputs and export items back at their places, the same objects, so the list reads
// as before the removal.
void CommandsExportTest::removalsComeBackInTheirPlaces()
{
    BatchOutput *a = newOutput(QStringLiteral("A"));
    BatchOutput *b = newOutput(QStringLiteral("B"));
    BatchOutput *c = newOutput(QStringLiteral("C"));
    BatchOutput *d = newOutput(QStringLiteral("D"));
    m_project->addBatchOutputs({a, b, c, d});
    const QList<BatchOutput *> outputsBefore = m_project->batchOutputs();
    QUndoStack *stack = m_project->undoStack();

    // The outputs are named against list order, D from position 3 before B from 1, and undo still
    // has to rebuild A, B, C, D.
    stack->push(new OutputRemove(m_project.get(), {d, b}));
    QCOMPARE(m_project->batchOutputs(), (QList<BatchOutput *>{a, c}));
    stack->undo();
    QCOMPARE(m_project->batchOutputs(), outputsBefore);
    stack->redo();
    QCOMPARE(m_project->batchOutputs(), (QList<BatchOutput *>{a, c}));
    stack->undo();
    QCOMPARE(m_project->batchOutputs(), outputsBefore);

    BatchItem *one = newItem(QStringLiteral("One"));
    BatchItem *two = newItem(QStringLiteral("Two"));
    BatchItem *three = newItem(QStringLiteral("Three"));
    for (BatchItem *item : {one, two, three})
        m_project->addBatchItem(item);
    // The middle item goes, so an undo that merely appended it would give One, Three, Two and fail
    // the check.
    stack->push(new CustomExportItemRemove(two, m_project.get()));
    QCOMPARE(exportItemNames(*m_project), (QStringList{QStringLiteral("One"), QStringLiteral("Three")}));
    stack->undo();
    QCOMPARE(m_project->batchItems(), (QList<BatchItem *>{one, two, three}));
    stack->redo();
    stack->undo();
    QCOMPARE(m_project->batchItems(), (QList<BatchItem *>{one, two, three}));

    // Renaming to the current name still tells the listeners.
    QSignalSpy renamed(two, &BatchItem::nameChanged);
    stack->push(new CustomExportItemNameChange(two, QStringLiteral("Two")));
    QCOMPARE(renamed.count(), 1);
}

void CommandsExportTest::layerRemovalPutsItsExportItemsBack_data()
{
    // Layers by their index in the project's list, 0 being the top one; each export item names some of them.
    QTest::addColumn<QList<QList<int>>>("itemLayers");
    QTest::addColumn<QList<int>>("removed");
    QTest::newRow("the top layer") << QList<QList<int>>{{0}, {2}} << QList<int>{0};
    QTest::newRow("two layers") << QList<QList<int>>{{0}, {2}, {1}, {0, 1}, {2}} << QList<int>{1, 0};
    // Each of the three items names a removed layer, so the export list becomes empty and undo has
    // to rebuild it from nothing.
    QTest::newRow("every item goes") << QList<QList<int>>{{1}, {0, 2}, {2}} << QList<int>{2, 0, 1};
}

// The export items a layer removal takes out come back at their places in the export list on undo,
// the same objects, as many times as the user goes back and forth.
void CommandsExportTest::layerRemovalPutsItsExportItemsBack()
{
    QFETCH(QList<QList<int>>, itemLayers);
    QFETCH(QList<int>, removed);
    // With the layer from init() this makes three; each new one goes in at 0, so the layer from
    // init() ends up at index 2.
    m_project->addLayer(new Project::SolidLayer(m_project.get()), 0);
    m_project->addLayer(new Project::SolidLayer(m_project.get()), 0);
    const QList<Project::Layer *> layers = m_project->layers();
    for (int i = 0; i < itemLayers.size(); ++i) {
        QList<Project::Export::BatchItemEntry> entries;
        for (int index : itemLayers.at(i))
            entries.append({layers.at(index), QUuid()});
        // Items are named by their place in the row: A for 0, B for 1, up to E in the longest row.
        m_project->addBatchItem(new BatchItem(entries, QString(QChar('A' + i)), m_project.get()));
    }
    const QList<BatchItem *> before = m_project->batchItems();
    const QStringList beforeNames = exportItemNames(*m_project);
    QList<BatchItem *> kept;
    // Works out the expected survivors without the command: an item stays only if it contains none
    // of the removed layers. In the row "two layers", with 1 and 0 removed, A, C and D go and B
    // and E stay; for D one removed layer would already be enough.
    for (BatchItem *item : before) {
        if (std::none_of(removed.cbegin(), removed.cend(),
                         [&](int index) { return item->containsLayer(layers.at(index)); }))
            kept.append(item);
    }
    QList<QPair<int, Project::Layer *>> records;
    for (int index : removed)
        records.append({index, layers.at(index)});
    QUndoStack *stack = m_project->undoStack();

    stack->push(new LayerRemove(m_project.get(), records));
    QCOMPARE(m_project->batchItems(), kept);
    // The second round fails if the first undo or redo used up what the command remembers about
    // the items.
    for (int round = 0; round < 2; ++round) {
        stack->undo();
        QCOMPARE(exportItemNames(*m_project), beforeNames);
        // Equal names would also pass for newly made copies; comparing the pointers shows that the
        // same objects returned.
        QCOMPARE(m_project->batchItems(), before);
        stack->redo();
        QCOMPARE(m_project->batchItems(), kept);
    }
}

// Undo has to put back the very format object that was set before, with its settings, and not
// build a new one from defaults.
void CommandsExportTest::formatChangeKeepsTheObject()
{
    auto *jpeg = new Project::Export::FormatJPEG(m_project.get());
    jpeg->setProperty("quality", 55);
    m_project->setExportFormat(jpeg);
    const QJsonObject jpegJson = jpeg->toJson();
    QUndoStack *stack = m_project->undoStack();

    stack->push(new ExportFormatChange(m_project.get(), new Project::Export::FormatPNG(m_project.get())));
    QVERIFY(m_project->exportFormat() != jpeg);
    stack->undo();
    QCOMPARE(m_project->exportFormat(), jpeg);
    QCOMPARE(jpeg->toJson(), jpegJson);
}

// The commands here are built only to read text(). None is pushed, so the project stays as set up,
// and an OutputAdd may name an output that is already listed.
void CommandsExportTest::texts()
{
    BatchOutput *web = newOutput(QStringLiteral("Web"));
    BatchOutput *print = newOutput(QStringLiteral("Print"));
    m_project->addBatchOutputs({web, print});
    BatchItem *item = newItem(QStringLiteral("Look"));

    QCOMPARE(ExportFormatChange(m_project.get(), new Project::Export::FormatJPEG(m_project.get())).text(),
             QStringLiteral("Set export format: JPG"));
    QCOMPARE(ExportFormatChange(m_project.get(), new Project::Export::FormatTIFF(m_project.get())).text(),
             QStringLiteral("Set export format: TIFF"));
    QCOMPARE(OutputAdd(m_project.get(), web).text(), QStringLiteral("Add batch output"));
    QCOMPARE(OutputRemove(m_project.get(), {web}).text(), QStringLiteral("Remove batch output: Web"));
    QCOMPARE(OutputRemove(m_project.get(), {web, print}).text(), QStringLiteral("Remove 2 batch outputs"));
    // The property name isn't split into words here: filenamePattern only gets a capital first
    // letter and lower case for the rest.
    QCOMPARE(OutputPropertyChange(web, QStringLiteral("filenamePattern"), QString(), true).text(),
             QStringLiteral("Set batch output property: Filenamepattern"));
    QCOMPARE(OutputSwap(m_project.get(), {print, web}).text(), QStringLiteral("Reorder batch outputs"));
    QCOMPARE(CustomExportItemAdd(item, m_project.get()).text(), QStringLiteral("Add custom export item: Look"));
    QCOMPARE(CustomExportItemRemove(item, m_project.get()).text(), QStringLiteral("Remove custom export item: Look"));
    // The text carries the new name, not the "Look" that the item still has.
    QCOMPARE(CustomExportItemNameChange(item, QStringLiteral("New look")).text(),
             QStringLiteral("Rename custom export item: New look"));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, CommandsExportTest)
#include "tst_commands_export.moc"
