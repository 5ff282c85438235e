/*
 * Drives the undo commands of the project model through a real QUndoStack and checks that undo and
 * redo give back the same document. Most tests push commands on the project's own stack and
 * compare the state before and after, either as JSON, as a list of layer names or as single
 * values; a few build a command without pushing it, to look at its text, id or signals. The last
 * bool given to a property command says whether it closes its entry: open ones may merge with the
 * next edit of the same value. Merging, the removal order of layers, text layout and canvas
 * templates each have tests of their own, several of them driven by data rows.
 */
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/AdjustmentLayer.h"
#include "project/SolidLayer.h"
#include "project/ProjectTemplate.h"
#include "project/TextLayer.h"
#include "project/commands/CanvasSettingsChange.h"
#include "project/commands/CanvasSizeChange.h"
#include "project/commands/LayerAdd.h"
#include "project/commands/LayerAddMultiple.h"
#include "project/commands/LayerMultiPropertyChange.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/commands/LayerRemove.h"
#include "project/commands/LayerSwap.h"
#include "project/export/BatchItem.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUndoStack>

#include <memory>

using namespace Project::Commands;
using Project::Layer;

namespace {

// The document as the project file would hold it. Selection is not part of the undo history
// (removing layers clears it), and a text layer renews its texture id whenever it redraws.
QJsonObject documentState(const Project::Project &project)
{
    // Serialises the layers in stacking order, so a wrong order fails the comparison just as a
    // wrong property does.
    QJsonArray layers;
    for (LayerPtr layer : project.layers()) {
        QJsonObject json = layer->toJson();
        json.remove(QStringLiteral("selected"));
        json.remove(QStringLiteral("textureId"));
        layers.append(json);
    }
    // Batch items go in only as a number, so this snapshot can't tell one item from another;
    // removalUndoRestoresOrder() compares the item itself.
    return QJsonObject{{"width", project.width()},
                       {"height", project.height()},
                       {"dpi", project.dpi()},
                       {"templateId", project.templateId()},
                       {"background", project.background().name(QColor::HexArgb)},
                       {"profile", int(project.workspaceProfile())},
                       {"intent", int(project.renderingIntent())},
                       {"layers", layers},
                       {"batchItems", project.batchItems().size()}};
}

QStringList layerNames(const Project::Project &project)
{
    QStringList names;
    for (LayerPtr layer : project.layers())
        names.append(layer->name());
    return names;
}

} // namespace

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, which is why the file
// ends with that include.
class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so no test sees
    // the layers or the history of another.
    void init();
    void undoRestoresTheDocument();
    // Qt Test calls the slot with the _data suffix first, then runs the slot of the same name once
    // for each row it added. The two names must stay in step.
    void textPropertyUndoGivesBackTheLayer_data();
    void textPropertyUndoGivesBackTheLayer();
    void dragMergesIntoOneEntry();
    void mergesKeepToTheirTarget();
    void entriesEndAtTheStepsOfTheHistoryAndAtValuesFinished_data();
    void entriesEndAtTheStepsOfTheHistoryAndAtValuesFinished();
    void removalUndoRestoresOrder_data();
    void removalUndoRestoresOrder();
    void texts();
    void splitCamelCase_data();
    void splitCamelCase();
    void canvasSizeUndoRenders();
    void canvasSizeOffItsTemplateIsCustom_data();
    void canvasSizeOffItsTemplateIsCustom();
    void multiPropertySignalsOnce();

private:
    LayerPtr addNamed(const QString &name);

    // Replaced in init(). Pointers to its layers or its undo stack must not be kept from one test
    // to the next.
    std::unique_ptr<Project::Project> m_project;
};

void CommandsTest::init()
{
    // Other tests rely on this size: texts() passes 1200 x 1800 as the unchanged canvas size, and
    // canvasSizeUndoRenders() expects it back after the undo.
    m_project = std::make_unique<Project::Project>(QSize(1200, 1800));
}

// Appends the layer directly to the project and not through a command, so it leaves no undo entry.
// Tests can therefore count entries from zero after setting up their layers.
LayerPtr CommandsTest::addNamed(const QString &name)
{
    auto *layer = new Project::SolidLayer(m_project.get());
    layer->setName(name);
    m_project->addLayer(layer, m_project->layerCount());
    return layer;
}

void CommandsTest::undoRestoresTheDocument()
{
    Project::Project &project = *m_project;
    QUndoStack *stack = project.undoStack();
    LayerPtr base = addNamed(QStringLiteral("Base"));
    // Taken after the base layer was added outside the history, so undoing everything must leave
    // that one layer and not an empty project.
    const QJsonObject start = documentState(project);

    auto *solid = new Project::SolidLayer(&project);
    // The index is the place in the layer list: the solid goes in before the base at 0, then the
    // text at 1, which gives solid, text, base.
    stack->push(new LayerAdd(&project, solid, 0, false));
    auto *text = new Project::TextLayer(QStringLiteral("Words"), QFont(), &project);
    stack->push(new LayerAdd(&project, text, 1, false));
    stack->push(new LayerPropertyChange(solid, QStringLiteral("opacity"), 0.25f, true));
    stack->push(new LayerPropertyChange(solid, QStringLiteral("color"), QColor(9, 99, 199), true));
    stack->push(new LayerMultiPropertyChange(
        text, {{QStringLiteral("anchor"), QPointF(10, 20)}, {QStringLiteral("translate"), QVector2D(0.5f, 0.25f)}},
        QStringLiteral("Set %1 properties: Anchor/Position"), true));
    stack->push(new LayerPropertyChange(text, QStringLiteral("fontSize"), 55.0, true));
    stack->push(new CanvasSizeChange(&project, 800, 600, false));
    stack->push(new CanvasSettingsChange(&project, 1003, QSize(640, 480), 150, QColor(1, 2, 3),
                                         ColorManagement::PROPHOTO, ColorManagement::ABSOLUTE));
    // Reverses the order to base, text, solid. The removal that follows depends on it, as its
    // records name base at 0 and solid at 2.
    stack->push(new LayerSwap(&project, {base, text, solid}));
    stack->push(new LayerRemove(&project, {{0, base}, {2, solid}}));
    auto *adjustment = new Project::AdjustmentLayer(&project);
    stack->push(new LayerAddMultiple(&project, {{0, adjustment}}));
    const QJsonObject end = documentState(project);
    // Only the text layer outlives the removal, and the adjustment layer was put in front of it at
    // 0.
    QCOMPARE(layerNames(project), QStringList({adjustment->name(), text->name()}));
    // Without this, commands that did nothing at all would pass the comparisons below.
    QVERIFY(end != start);

    const int entries = stack->count();
    // Eleven pushes must give eleven entries. The neighbouring property changes differ in layer,
    // property or kind of command and are closed, so none may merge.
    QCOMPARE(entries, 11);
    for (int i = 0; i < entries; ++i)
        stack->undo();
    QCOMPARE(documentState(project), start);
    for (int i = 0; i < entries; ++i)
        stack->redo();
    // The redo runs on layers that were added, removed and restored by the undo, so the commands
    // must cope with being replayed and not just with their first run.
    QCOMPARE(documentState(project), end);
    // Undone back to the start, the project still counts as changed since its last save.
    stack->setIndex(0);
    // A QUndoStack by default counts index 0 as its clean state, so modified() can't rest on the
    // index alone. The base layer was added without an entry and is still in the document.
    QVERIFY(project.modified());
}

void CommandsTest::textPropertyUndoGivesBackTheLayer_data()
{
    // An invalid QSize() leaves the layer as constructed; a valid one makes the test give it a
    // fixed box first.
    QTest::addColumn<QSize>("fixedBox");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    // A fixed box as a project file holds it (an empty size: the box follows the text); on this canvas
    // of 400 x 400 pixels, 53, 59 and 105 pixels do not come back from their fraction of the canvas.
    QTest::newRow("Auto drops the fixed box") << QSize(105, 59) << "sizeRestricted" << QVariant(false);
    // Here the layer starts without a fixed box, so the undo has to return it to following its
    // text.
    QTest::newRow("Fixed keeps the text's box") << QSize() << "sizeRestricted" << QVariant(true);
    // For example, 53 / 400 is 0.1325, which a binary float can't hold exactly. An undo that only
    // wrote the old fraction back could land on another pixel size, so the box itself has to be
    // restored.
    QTest::newRow("fixed box resized") << QSize(53, 59) << "scale" << QVariant(QVector2D(0.5f, 0.25f));
    // The test sets the Bold variant beforehand, so there is a style to lose and to get back.
    QTest::newRow("family drops the style") << QSize() << "fontFamily" << QVariant(QStringLiteral("DejaVu Serif"));
    // The letter spacing of 120 set in the test is what this change resets and the undo must
    // return.
    QTest::newRow("spacing metric resets the spacing") << QSize() << "letterSpacingMetric"
                                                       << QVariant(int(Project::TextLayer::SpacingType_Absolute));
    QTest::newRow("size lays the text out anew") << QSize() << "fontSize" << QVariant(48.0);
}

// A text property written may change others with it; its undo gives back the whole layer it found, and
// its redo the layer it left.
void CommandsTest::textPropertyUndoGivesBackTheLayer()
{
    QFETCH(QSize, fixedBox);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    Project::Project project(QSize(400, 400));
    auto *text = new Project::TextLayer(QStringLiteral("Brelvo text"), QFont(QStringLiteral("DejaVu Sans"), 32), &project);
    text->setFontVariant(QStringLiteral("Bold"));
    text->setLetterSpacing(120.0);
    // The box goes in by way of the layer's JSON, which takes whole pixels, and not through the
    // scale property, which works in fractions of the canvas.
    if (fixedBox.isValid()) {
        QJsonObject json = text->toJson();
        QJsonObject properties = json.value(QStringLiteral("typeProperties")).toObject();
        properties.insert(QStringLiteral("sizeRestricted"), true);
        properties.insert(QStringLiteral("size"), QJsonObject{{"width", fixedBox.width()}, {"height", fixedBox.height()}});
        json.insert(QStringLiteral("typeProperties"), properties);
        text->fromJson(json, {});
        // Makes sure the layer took the exact box, else the undo would be compared with a wrong
        // starting point.
        QCOMPARE(text->size(), fixedBox);
    }
    project.addLayer(text, 0);
    // Covers the whole layer and not just the property written, so a side effect that the undo
    // misses shows up. The texture id is left out because it changes with each redraw.
    const auto state = [text] {
        QJsonObject json = text->toJson();
        json.remove(QStringLiteral("textureId"));
        return json;
    };
    const QJsonObject before = state();

    QUndoStack *stack = project.undoStack();
    stack->push(new LayerPropertyChange(text, property, value, true));
    const QJsonObject after = state();
    // Guards the row itself: a value equal to the current one would make the undo check pass
    // without testing anything.
    QVERIFY(after != before);
    stack->undo();
    QCOMPARE(state(), before);
    stack->redo();
    QCOMPARE(state(), after);
}

// Ten open steps take the opacity from 0.95 down to 0.5, and a closing one sets 0.3. All eleven
// must end up in one entry that remembers the value from before the first step.
void CommandsTest::dragMergesIntoOneEntry()
{
    LayerPtr layer = addNamed(QStringLiteral("Dragged"));
    QUndoStack *stack = m_project->undoStack();
    for (int step = 1; step <= 10; ++step)
        stack->push(new LayerPropertyChange(layer, QStringLiteral("opacity"), 1.0f - step * 0.05f, false));
    // The closing command still merges into the open entry; it only stops later ones from joining.
    stack->push(new LayerPropertyChange(layer, QStringLiteral("opacity"), 0.3f, true));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(layer->opacity(), 0.3f);
    stack->undo();
    // Back to the value before the drag, not to 0.5, the step just before the last.
    QCOMPARE(layer->opacity(), 1.0f);
    stack->redo();
    QCOMPARE(layer->opacity(), 0.3f);

    // The entry is closed: the next drag starts its own.
    stack->push(new LayerPropertyChange(layer, QStringLiteral("opacity"), 0.2f, false));
    stack->push(new LayerPropertyChange(layer, QStringLiteral("opacity"), 0.1f, true));
    QCOMPARE(stack->count(), 2);
    stack->undo();
    // The second entry went from 0.3 over 0.2 to 0.1, so its undo stops at the end of the first
    // drag.
    QCOMPARE(layer->opacity(), 0.3f);
}

void CommandsTest::mergesKeepToTheirTarget()
{
    LayerPtr first = addNamed(QStringLiteral("First"));
    LayerPtr second = addNamed(QStringLiteral("Second"));
    QUndoStack *stack = m_project->undoStack();

    // Two layers, same property: an entry each.
    stack->push(new LayerPropertyChange(first, QStringLiteral("opacity"), 0.5f, false));
    // Both commands have the same id, so QUndoStack offers them for merging; the command itself
    // has to refuse because the layer differs.
    stack->push(new LayerPropertyChange(second, QStringLiteral("opacity"), 0.5f, false));
    QCOMPARE(stack->count(), 2);

    // A closing command for another property is not merged, yet it closes the open entry.
    stack->push(new LayerPropertyChange(second, QStringLiteral("rotation"), 10.0f, true));
    QCOMPARE(stack->count(), 3);
    // The entry on top is now the closed rotation, so this opacity step can't reach the earlier
    // opacity entry of the same layer.
    stack->push(new LayerPropertyChange(second, QStringLiteral("opacity"), 0.4f, false));
    QCOMPARE(stack->count(), 4);

    // A command of another kind between two steps: the next step starts a new entry.
    stack->push(new LayerPropertyChange(first, QStringLiteral("opacity"), 0.6f, false));
    stack->push(new LayerSwap(m_project.get(), {second, first}));
    stack->push(new LayerPropertyChange(first, QStringLiteral("opacity"), 0.7f, false));
    // Four entries so far, then opacity, swap and opacity again make seven.
    QCOMPARE(stack->count(), 7);

    // Multi-property steps merge only with the same property names.
    stack->push(new LayerMultiPropertyChange(first, {{QStringLiteral("anchor"), QPointF(1, 1)}}, QStringLiteral("%1"), false));
    stack->push(new LayerMultiPropertyChange(first, {{QStringLiteral("anchor"), QPointF(2, 2)}}, QStringLiteral("%1"), false));
    // The two anchor steps share one entry.
    QCOMPARE(stack->count(), 8);
    stack->push(new LayerMultiPropertyChange(first, {{QStringLiteral("translate"), QVector2D(2, 2)}}, QStringLiteral("%1"), false));
    QCOMPARE(stack->count(), 9);
    stack->undo();
    stack->undo();
    // The first undo takes back the translate entry and the second the merged anchor entry, which
    // must return to the value before (1, 1) and not to (1, 1) itself.
    QCOMPARE(first->anchor(), QPointF(0, 0));
}

void CommandsTest::entriesEndAtTheStepsOfTheHistoryAndAtValuesFinished_data()
{
    // Steps on a layer's opacity, in percent: "open N" and "closing N" push a change, "finish" is the
    // user finishing the value (Return, Tab, the field left), "undo", "redo" and "rotate" (another
    // edit, closing) are steps of the history.
    QTest::addColumn<QString>("steps");
    // Counts opacity entries only; a rotation on the stack is left out.
    QTest::addColumn<int>("entries");
    // The opacity after one more undo.
    QTest::addColumn<int>("undone");
    // Undoing gives 100, the opacity a new layer starts with, since all three steps share one
    // entry.
    QTest::newRow("the steps of one drag") << "open 90, open 80, open 70" << 1 << 100;
    QTest::newRow("a drag and its final value") << "open 90, open 80, closing 80" << 1 << 100;
    // Each finished value is an entry of its own, so one undo goes from 70 back to 60.
    QTest::newRow("values typed and finished one after another")
        << "open 50, finish, open 60, finish, open 70, finish" << 3 << 60;
    // The closing 50 repeats the value already finished and must not add an entry. What remains is
    // 100 to 50 and 50 to 40.
    QTest::newRow("a final value after its field was left") << "open 50, finish, closing 50, open 40" << 2 << 50;
    QTest::newRow("an edit after an undo and a redo") << "open 50, undo, redo, open 40" << 2 << 50;
    // Pushing 40 discards the undone rotation, which leaves the entry for 50 on top again. Though
    // it is the same layer and property, the new edit must not merge into it.
    QTest::newRow("an edit after another entry was undone") << "open 50, rotate, undo, open 40" << 2 << 50;
    // As with an open edit, a closing command after a step of the history begins its own entry
    // when its value differs.
    QTest::newRow("a final value after an undo and a redo") << "open 50, undo, redo, closing 40" << 2 << 50;
}

// However a control pushes its edits, the next one begins an entry of its own after any other step of
// the history and after the user finished a value; until then the edits of one value go on in one entry.
void CommandsTest::entriesEndAtTheStepsOfTheHistoryAndAtValuesFinished()
{
    QFETCH(QString, steps);
    QFETCH(int, entries);
    QFETCH(int, undone);
    LayerPtr layer = addNamed(QStringLiteral("Edited"));
    QUndoStack *stack = m_project->undoStack();
    for (const QString &step : steps.split(QStringLiteral(", "))) {
        const QString action = step.section(QLatin1Char(' '), 0, 0);
        // A step without a number, such as "undo", has no second section and yields 0, which its
        // branch doesn't use.
        const float value = step.section(QLatin1Char(' '), 1).toFloat() / 100.0f;
        if (action == QLatin1String("open") || action == QLatin1String("closing"))
            stack->push(new LayerPropertyChange(layer, QStringLiteral("opacity"), value, action == QLatin1String("closing")));
        else if (action == QLatin1String("finish"))
            Command::valueFinished();
        else if (action == QLatin1String("undo"))
            stack->undo();
        else if (action == QLatin1String("redo"))
            stack->redo();
        else
            stack->push(new LayerPropertyChange(layer, QStringLiteral("rotation"), 10.0f, true));
    }
    // Entries are told apart by the end of their text, so this count depends on the wording that
    // texts() checks.
    int opacityEntries = 0;
    for (int i = 0; i < stack->count(); ++i)
        opacityEntries += stack->command(i)->text().endsWith(QLatin1String("Opacity")) ? 1 : 0;
    QCOMPARE(opacityEntries, entries);
    stack->undo();
    // Rounded to whole percent, because a float such as 0.6f times 100 need not be exactly 60.
    QCOMPARE(qRound(layer->opacity() * 100.0f), undone);
}

void CommandsTest::removalUndoRestoresOrder_data()
{
    // Positions in the full list of five layers, before anything is removed.
    QTest::addColumn<QList<int>>("indexes");
    QTest::newRow("ascending") << QList<int>{1, 3};
    QTest::newRow("descending") << QList<int>{3, 1};
    QTest::newRow("shuffled three") << QList<int>{4, 0, 2};
    // A repeated record must remove the layer once and, on undo, put it back once.
    QTest::newRow("same layer twice") << QList<int>{2, 2};
}

void CommandsTest::removalUndoRestoresOrder()
{
    QFETCH(QList<int>, indexes);
    for (const char *name : {"A", "B", "C", "D", "E"})
        addNamed(name);
    const QStringList before = layerNames(*m_project);
    // Every index is read while all layers are in place. For {4, 0, 2} the records are E, A and C
    // with their original positions, so the command can't simply use them one by one in the order
    // given.
    QList<QPair<int, LayerPtr>> records;
    for (int index : indexes)
        records.append(qMakePair(index, m_project->layers().at(index)));
    // One export item naming two of the removed layers is taken out once and comes back once.
    auto *item = new Project::Export::BatchItem(QList<Layer *>{records.first().second, records.last().second},
                                                QStringLiteral("variation"), m_project.get());
    m_project->addBatchItem(item);

    QUndoStack *stack = m_project->undoStack();
    stack->push(new LayerRemove(m_project.get(), records));
    // For {4, 0, 2} this leaves B and D. removeAll() also copes with the layer that is listed
    // twice.
    QStringList expected = before;
    for (const auto &record : records)
        expected.removeAll(record.second->name());
    QCOMPARE(layerNames(*m_project), expected);
    QVERIFY(m_project->batchItems().isEmpty());

    stack->undo();
    QCOMPARE(layerNames(*m_project), before);
    QCOMPARE(m_project->batchItems().size(), 1);
    // The very same object has to return, not a copy that names the same layers.
    QCOMPARE(m_project->batchItems().first(), item);
    stack->redo();
    QCOMPARE(layerNames(*m_project), expected);
}

// The commands here are built and never pushed, so their texts must be complete on construction,
// before any redo().
void CommandsTest::texts()
{
    LayerPtr layer = addNamed(QStringLiteral("Sky"));
    Project::Project *project = m_project.get();
    // Some properties are shown under another name than their own: translate reads as Position.
    QCOMPARE(LayerPropertyChange(layer, QStringLiteral("translate"), QVector2D(), true).text(), QStringLiteral("Set Sky property: Position"));
    QCOMPARE(LayerPropertyChange(layer, QStringLiteral("opacity"), 1.0f, true).text(), QStringLiteral("Set Sky property: Opacity"));
    QCOMPARE(LayerPropertyChange(layer, QStringLiteral("maskDisplayMode"), 1, true).text(),
             QStringLiteral("Set Sky property: Mask Display Mode"));
    // The small m shows that this label doesn't come from splitting the name at its capitals, as
    // Mask Display Mode could.
    QCOMPARE(LayerPropertyChange(layer, QStringLiteral("blendMode"), 1, true).text(), QStringLiteral("Set Sky property: Blend mode"));
    QCOMPARE(LayerAdd(project, layer, false).text(), QStringLiteral("Add solid layer: Sky"));
    QCOMPARE(LayerRemove(project, {{0, layer}}).text(), QStringLiteral("Remove layer: Sky"));
    // The number comes from the records, so the same layer given twice counts as two.
    QCOMPARE(LayerAddMultiple(project, {{0, layer}, {1, layer}}).text(), QStringLiteral("Add 2 layers"));
    QCOMPARE(CanvasSizeChange(project, 640, 480, true).text(), QStringLiteral("Set canvas size: 640 x 480"));
    QCOMPARE(LayerSwap(project, {layer}).text(), QStringLiteral("Reorder layers"));

    // Taken from the project so that these settings count as unchanged in the texts below.
    const QColor background = project->background();
    const auto profile = project->workspaceProfile();
    const auto intent = project->renderingIntent();
    // The template id alone differs, and the text doesn't name it, so nothing follows the prefix.
    QCOMPARE(CanvasSettingsChange(project, 7, QSize(1200, 1800), 300, background, profile, intent).text(),
             QStringLiteral("Change canvas settings: "));
    QCOMPARE(CanvasSettingsChange(project, 1000, QSize(1200, 1800), 72, background, profile, intent).text(),
             QStringLiteral("Change canvas settings:  72dpi"));
    // Size, dpi and background all differ; the text names the first two and ends in dots for the
    // rest.
    QCOMPARE(CanvasSettingsChange(project, 1000, QSize(10, 20), 72, Qt::red, profile, intent).text(),
             QStringLiteral("Change canvas settings: 10 x 20,  72dpi ..."));
    // Only background and profile differ here, yet the dots still follow: they come with the
    // second change named, whether or not there is a third.
    QCOMPARE(CanvasSettingsChange(project, 1000, QSize(1200, 1800), 300, Qt::red, ColorManagement::PROPHOTO, intent).text(),
             QStringLiteral("Change canvas settings:  #ff0000,  ROMM RGB (linear) ..."));

    // Applying unchanged settings changes nothing but the template id.
    CanvasSettingsChange same(project, 7, QSize(1200, 1800), 300, background, profile, intent);
    // Set up before the redo, so it would catch a repaint caused by writing equal values.
    QSignalSpy render(project, &Project::Project::renderChanged);
    same.redo();
    QCOMPARE(project->templateId(), 7);
    QCOMPARE(render.size(), 0);

    // QUndoStack tries to merge only commands whose ids are equal, so the kinds need distinct ids.
    // Two sharing one would be offered to each other's mergeWith().
    const QList<int> ids{LayerAdd(project, layer, false).id(), LayerRemove(project, {}).id(), LayerSwap(project, {}).id(),
                         LayerPropertyChange(layer, QStringLiteral("opacity"), 1.0f, true).id(),
                         CanvasSizeChange(project, 1, 1, true).id()};
    QCOMPARE(ids, QList<int>({3, 5, 6, 7, 1}));
}

void CommandsTest::splitCamelCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("split");
    QTest::newRow("no capitals") << QStringLiteral("opacity") << QStringLiteral("opacity");
    QTest::newRow("camel case") << QStringLiteral("maskDisplayMode") << QStringLiteral("mask Display Mode");
    // A space goes before every capital, even the first, so a name that starts with one gets a
    // leading space.
    QTest::newRow("leading capital") << QStringLiteral("Opacity") << QStringLiteral(" Opacity");
    QTest::newRow("empty") << QString() << QString();
}

void CommandsTest::splitCamelCase()
{
    QFETCH(QString, text);
    QFETCH(QString, split);
    // Qualified in full, because inside this class the plain name finds the test slot and not the
    // function under test.
    QCOMPARE(Project::Commands::splitCamelCase(text), split);
}

void CommandsTest::canvasSizeUndoRenders()
{
    // Counts from before the push, which shows that the first run with false sends no
    // renderChanged while the undo sends exactly one.
    QSignalSpy render(m_project.get(), &Project::Project::renderChanged);
    QUndoStack *stack = m_project->undoStack();
    stack->push(new CanvasSizeChange(m_project.get(), 300, 200, false));
    QCOMPARE(render.size(), 0);
    stack->undo();
    QCOMPARE(render.size(), 1);
    QCOMPARE(QSize(m_project->width(), m_project->height()), QSize(1200, 1800));
}

void CommandsTest::canvasSizeOffItsTemplateIsCustom_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("templateAfter");
    // 1000 is the id for a custom size: a canvas that no longer fits its template falls back to
    // it.
    QTest::newRow("print size, a picture's size") << 2003 << QSize(900, 600) << 1000;
    // Width and height exchanged still count as the template's size, so the id stays.
    QTest::newRow("print size, turned") << 2003 << QSize(1800, 1200) << 2003;
    QTest::newRow("video frame, a picture's size") << 6000 << QSize(900, 600) << 1000;
    QTest::newRow("custom") << 1000 << QSize(900, 600) << 1000;
}

// A canvas given a size its template does not have, as the canvas size question or the trim to a
// layer give it, is of a custom size from then on; undo gives the template back with the size.
void CommandsTest::canvasSizeOffItsTemplateIsCustom()
{
    QFETCH(int, templateId);
    QFETCH(QSize, size);
    QFETCH(int, templateAfter);
    // The result is dereferenced at once, so each row must use an id that forId() knows.
    Project::Project project(*Project::ProjectTemplate::forId(templateId));
    const QSize before(project.width(), project.height());
    QUndoStack *stack = project.undoStack();
    stack->push(new CanvasSizeChange(&project, size.width(), size.height(), true));
    QCOMPARE(QSize(project.width(), project.height()), size);
    QCOMPARE(project.templateId(), templateAfter);
    stack->undo();
    QCOMPARE(QSize(project.width(), project.height()), before);
    // Size and template id belong to one entry. Were only the size undone, the canvas would have
    // its template's size again but still be called custom.
    QCOMPARE(project.templateId(), templateId);
    stack->redo();
    QCOMPARE(project.templateId(), templateAfter);
}

void CommandsTest::multiPropertySignalsOnce()
{
    LayerPtr layer = addNamed(QStringLiteral("Moved"));
    // Both spies watch the layer and not the project, and they are in place before the command is
    // built.
    QSignalSpy state(layer, &Layer::stateChanged);
    QSignalSpy render(layer, &Layer::renderChanged);
    LayerMultiPropertyChange command(layer,
                                     {{QStringLiteral("anchor"), QPointF(5, 5)},
                                      {QStringLiteral("translate"), QVector2D(1, 1)},
                                      {QStringLiteral("rotation"), 45.0f}},
                                     QStringLiteral("Set %1 properties: Anchor/Position"), true);
    // The layer's name takes the place of %1; the rest of the text is used as given and isn't
    // derived from the properties, as rotation isn't mentioned.
    QCOMPARE(command.text(), QStringLiteral("Set Moved properties: Anchor/Position"));
    command.redo();
    // Three properties are written, but listeners hear of it once. A signal for each would give 3
    // here.
    QCOMPARE(state.size(), 1);
    QCOMPARE(render.size(), 1);
    QCOMPARE(layer->rotation(), 45.0f);
    command.undo();
    // The totals run on from the redo, so 2 means the undo sent one more of each.
    QCOMPARE(state.size(), 2);
    QCOMPARE(render.size(), 2);
    QCOMPARE(layer->rotation(), 0.0f);
    QCOMPARE(layer->anchor(), QPointF(0, 0));
}

// The text layers work with fonts, which in Qt need a QGuiApplication; a QCoreApplication would
// not do.
BRELVO_TEST_MAIN_WITH(QGuiApplication, CommandsTest)
#include "tst_commands.moc"
