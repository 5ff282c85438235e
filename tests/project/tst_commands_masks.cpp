/*
 * Pushes undoable mask edits onto a project's own undo stack and checks the masks after push, undo
 * and redo. Every test starts from a new project holding one solid layer, because Qt Test calls
 * init() before each test function and each data row. State set directly on a mask or layer
 * bypasses the stack, so it forms the baseline that undo has to return to, while pushed commands
 * form the history under test. Results are compared either as the whole project written to JSON or
 * as single mask properties, and the texts are read from commands that are not pushed.
 */
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/commands/MaskAdd.h"
#include "project/commands/MaskInvert.h"
#include "project/commands/MaskMultiPropertyChange.h"
#include "project/commands/MaskPropertyChange.h"
#include "project/commands/MaskPropertyReset.h"
#include "project/commands/MaskRemove.h"
#include "project/commands/MaskReset.h"
#include "project/commands/MaskSwap.h"
#include "project/effects/Effect.h"
#include "project/masks/ColorMask.h"
#include "project/masks/GradientMask.h"
#include "project/masks/LuminanceMask.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QUndoStack>

#include <memory>

using namespace Project::Commands;
using Project::Masks::Mask;

namespace {

// The document as the project file holds it; a layer renews its texture id on every redraw.
QJsonObject masksDocument(const Project::Project &project)
{
    QJsonObject json = Project::ProjectFile::toJson(project, QString());
    QJsonArray layers;
    for (const QJsonValue &value : json.value(QStringLiteral("layers")).toArray()) {
        QJsonObject layer = value.toObject();
        layer.remove(QStringLiteral("textureId"));
        layers.append(layer);
    }
    // toArray() and toObject() return copies, so the stripped layers have to be written back.
    // Without this the comparison would still see the texture ids.
    json.insert(QStringLiteral("layers"), layers);
    return json;
}

} // namespace

class CommandsMasksTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void undoRestoresTheDocument();
    void editsMergePerMaskAndProperty();
    void removalRestoresOrder_data();
    void removalRestoresOrder();
    void reorderSetsTheLastMaskToUnionWithinTheHistory();
    void invertAndResets();
    void texts();

private:
    // The new mask is not yet in the layer's mask list; the caller adds it with addMask(),
    // addMasks() or a pushed MaskAdd.
    MaskPtr newMask(Mask::Type type, const QString &name);

    std::unique_ptr<Project::Project> m_project;
    // Belongs with the project made by the same init() call. Both are replaced together, so a
    // pointer kept from one test means nothing in the next.
    Project::SolidLayer *m_layer = nullptr;
};

void CommandsMasksTest::init()
{
    // The new project is fully built before the assignment destroys the previous one, so two
    // projects exist for a moment.
    m_project = std::make_unique<Project::Project>(QSize(640, 480));
    m_layer = new Project::SolidLayer(m_project.get());
    // texts() expects this name inside the command texts, as in "Add Alpha to Ground".
    m_layer->setName(QStringLiteral("Ground"));
    m_project->addLayer(m_layer, 0);
}

MaskPtr CommandsMasksTest::newMask(Mask::Type type, const QString &name)
{
    MaskPtr mask = Mask::create(int(type), m_layer);
    mask->setName(name);
    return mask;
}

void CommandsMasksTest::undoRestoresTheDocument()
{
    QUndoStack *stack = m_project->undoStack();
    MaskPtr kept = newMask(Mask::Type::Color, QStringLiteral("Kept"));
    // These direct changes are not on the stack and so belong to the starting state. They differ
    // from what the later commands set, which gives undo something to bring back.
    kept->setMode(Mask::Subtract);
    m_layer->addMask(kept, 0);
    kept->setProperty("hue", 120.0);
    kept->setActive(false);
    const QJsonObject start = masksDocument(*m_project);

    MaskPtr gradient = newMask(Mask::Type::Gradient, QStringLiteral("Ramp"));
    MaskPtr luminance = newMask(Mask::Type::Luminance, QStringLiteral("Tone"));
    // Index 0 puts the gradient before the kept mask. Index 2 is then the end of a list of two, so
    // the order becomes gradient, kept, luminance.
    stack->push(new MaskAdd(m_layer, gradient, 0));
    stack->push(new MaskAdd(m_layer, luminance, 2));
    stack->push(new MaskMultiPropertyChange(
        gradient, {{QStringLiteral("startPoint"), QPointF(0.1, 0.2)}, {QStringLiteral("endPoint"), QPointF(0.9, 0.8)}},
        QStringLiteral("Set %1 properties: Points"), true));
    stack->push(new MaskInvert(gradient));
    stack->push(new MaskPropertyChange(luminance, QStringLiteral("tone"), 0.25, true));
    stack->push(new MaskReset(kept));
    // Kept, in Subtract mode, ends last and so is switched to Union.
    stack->push(new MaskSwap(m_layer, {luminance, gradient, kept}));
    stack->push(new MaskPropertyReset(luminance, QStringLiteral("tone"), true));
    stack->push(new MaskPropertyChange(kept, QStringLiteral("softness"), 0.5, true));
    // The indexes are positions after the swap: luminance at 0, gradient at 1, kept at 2. Removing
    // the first two leaves the kept mask alone.
    stack->push(new MaskRemove(m_layer, {{1, gradient}, {0, luminance}}));
    const QJsonObject end = masksDocument(*m_project);
    QCOMPARE(m_layer->masks(), QList<MaskPtr>{kept});
    QCOMPARE(kept->mode(), Mask::Union);

    // Ten pushes must give ten entries. Had two of them merged, setIndex() would still reach both
    // ends, but the steps between would no longer be separate.
    const int entries = stack->count();
    QCOMPARE(entries, 10);
    // setIndex(0) undoes the ten commands from last to first, and setIndex(entries) runs them
    // forward again, so one comparison at each end covers the whole chain.
    stack->setIndex(0);
    QCOMPARE(masksDocument(*m_project), start);
    QCOMPARE(kept->mode(), Mask::Subtract);
    QCOMPARE(kept->active(), false);
    stack->setIndex(entries);
    QCOMPARE(masksDocument(*m_project), end);
}

// QUndoStack offers a new command for merging just to the entry directly below it, so a command
// for another mask in between ends a run of merges.
void CommandsMasksTest::editsMergePerMaskAndProperty()
{
    QUndoStack *stack = m_project->undoStack();
    MaskPtr first = newMask(Mask::Type::Luminance, QStringLiteral("First"));
    MaskPtr second = newMask(Mask::Type::Luminance, QStringLiteral("Second"));
    m_layer->addMasks({{0, first}, {1, second}});
    // Read before the first edit, since undoing the merged entry must return here and not to one
    // of the values in between.
    const double startTone = first->property("tone").toDouble();

    for (int step = 1; step <= 4; ++step)
        stack->push(new MaskPropertyChange(first, QStringLiteral("tone"), 0.1 * step, false));
    // The steps 0.1 to 0.4 and this last 0.6 fold into one entry, whose single undo passes over
    // the values in between.
    stack->push(new MaskPropertyChange(first, QStringLiteral("tone"), 0.6, true));
    QCOMPARE(stack->count(), 1);
    stack->undo();
    QCOMPARE(first->property("tone").toDouble(), startTone);
    // Brings the tone back to 0.6, the value the undo further down is checked against.
    stack->redo();

    // Same property, two masks: two entries; undoing the second leaves the first as edited.
    stack->push(new MaskPropertyChange(second, QStringLiteral("tone"), 0.3, false));
    // The entry for the second mask lies in between, so this cannot join the earlier entry of the
    // first. The three entries hold 0.6, 0.3 and 0.7, and one undo takes back just the 0.7.
    stack->push(new MaskPropertyChange(first, QStringLiteral("tone"), 0.7, false));
    QCOMPARE(stack->count(), 3);
    stack->undo();
    QCOMPARE(first->property("tone").toDouble(), 0.6);
    QCOMPARE(second->property("tone").toDouble(), 0.3);

    // Multi-property steps merge only for the same mask and the same names in the same order.
    stack->clear();
    // The cast holds because newMask() was asked for a gradient. This mask is not added to the
    // layer: the commands work on the mask itself.
    auto *ramp = static_cast<Project::Masks::GradientMask *>(newMask(Mask::Type::Gradient, QStringLiteral("Ramp")));
    const QPointF start = ramp->startPoint();
    const QPointF end = ramp->endPoint();
    const QString points = QStringLiteral("%1 points");
    stack->push(new MaskMultiPropertyChange(ramp, {{"startPoint", QPointF(0.1, 0.1)}, {"endPoint", QPointF(0.2, 0.2)}}, points, false));
    // Same two names in the same order, so it merges: the entry now leads to 0.3 and 0.4 but keeps
    // the old values taken by the first command.
    stack->push(new MaskMultiPropertyChange(ramp, {{"startPoint", QPointF(0.3, 0.3)}, {"endPoint", QPointF(0.4, 0.4)}}, points, false));
    QCOMPARE(stack->count(), 1);
    // One name fewer means a separate entry. Undoing it gives back a start point of 0.3 and leaves
    // the end point at 0.4; the next undo goes to the values from before the first push, not to
    // 0.1 and 0.2.
    stack->push(new MaskMultiPropertyChange(ramp, {{"startPoint", QPointF(0.5, 0.5)}}, points, false));
    QCOMPARE(stack->count(), 2);
    stack->undo();
    QCOMPARE(ramp->startPoint(), QPointF(0.3, 0.3));
    QCOMPARE(ramp->endPoint(), QPointF(0.4, 0.4));
    stack->undo();
    QCOMPARE(ramp->startPoint(), start);
    QCOMPARE(ramp->endPoint(), end);
}

// Taking out mask 0 first moves mask 2 to position 1, while the order 2, 1 shifts nothing still to
// be removed. Undo has to rebuild the same list in both cases.
void CommandsMasksTest::removalRestoresOrder_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::newRow("ascending") << QList<int>{0, 2};
    QTest::newRow("descending") << QList<int>{2, 1};
}

void CommandsMasksTest::removalRestoresOrder()
{
    QFETCH(QList<int>, indexes);
    // A mask owner that is an effect behaves as a layer does.
    auto *effect = new Project::Effects::Effect(QJsonObject{{"MetaData", QJsonObject{{"name", "Probe"}}}}, QString(), m_layer);
    m_layer->addEffect(effect, 0);
    QList<MaskPtr> masks;
    for (int i = 0; i < 3; ++i) {
        masks.append(Mask::create(int(Mask::Type::Alpha), effect));
        effect->addMask(masks.last(), i);
    }
    // Each index is the mask's position before the removal starts, not the position it has once
    // earlier records are gone.
    QList<QPair<int, MaskPtr>> records;
    for (int index : indexes)
        records.append({index, masks.at(index)});
    QUndoStack *stack = m_project->undoStack();
    stack->push(new MaskRemove(effect, records));
    QCOMPARE(effect->masks().size(), 1);
    stack->undo();
    // The lists hold pointers, so undo must bring back the same mask objects in their places, not
    // equal copies.
    QCOMPARE(effect->masks(), masks);
}

void CommandsMasksTest::reorderSetsTheLastMaskToUnionWithinTheHistory()
{
    MaskPtr a = newMask(Mask::Type::Alpha, QStringLiteral("A"));
    MaskPtr b = newMask(Mask::Type::Alpha, QStringLiteral("B"));
    m_layer->addMasks({{0, a}, {1, b}});
    // Set while this mask is first and outside the history. The swap then moves it to the end,
    // where its mode must change to Union, and a single undo must restore both order and mode.
    a->setMode(Mask::Subtract);
    QUndoStack *stack = m_project->undoStack();

    stack->push(new MaskSwap(m_layer, {b, a}));
    QCOMPARE(m_layer->masks(), (QList<MaskPtr>{b, a}));
    QCOMPARE(a->mode(), Mask::Union);
    stack->undo();
    QCOMPARE(m_layer->masks(), (QList<MaskPtr>{a, b}));
    QCOMPARE(a->mode(), Mask::Subtract);
    stack->redo();
    QCOMPARE(a->mode(), Mask::Union);

    // Building the command changes nothing; only pushing it does.
    stack->undo();
    // Lives on the C++ stack and must not be pushed, because QUndoStack deletes the commands it
    // holds.
    MaskSwap unpushed(m_layer, {b, a});
    QCOMPARE(a->mode(), Mask::Subtract);
}

void CommandsMasksTest::invertAndResets()
{
    auto *color = static_cast<Project::Masks::ColorMask *>(newMask(Mask::Type::Color, QStringLiteral("Hue")));
    m_layer->addMask(color, 0);
    QUndoStack *stack = m_project->undoStack();

    // Two inversions in a row must stay two entries: the flag reads false, then true after one
    // undo, then false after the second.
    stack->push(new MaskInvert(color));
    stack->push(new MaskInvert(color));
    QVERIFY(!color->inverted());
    stack->undo();
    QVERIFY(color->inverted());
    stack->undo();
    QVERIFY(!color->inverted());

    // A reset takes the value a new mask of the kind starts with, not one stored anywhere else.
    const double freshHue = std::unique_ptr<Mask>(Mask::create(int(Mask::Type::Color), nullptr))->property("hue").toDouble();
    // This +40 is set outside the history. The change goes to +80, the reset to the fresh value,
    // and undoing the reset must give +80, the value just before it.
    color->setHue(freshHue + 40.0);
    stack->push(new MaskPropertyChange(color, QStringLiteral("hue"), freshHue + 80.0, true));
    stack->push(new MaskPropertyReset(color, QStringLiteral("hue"), true));
    QCOMPARE(color->hue(), freshHue);
    stack->undo();
    QCOMPARE(color->hue(), freshHue + 80.0);

    // Undoing a whole reset gives back every setting, the active flag and the mode among them.
    stack->clear();
    color->setActive(false);
    color->setMode(Mask::Intersect);
    color->setInverted(true);
    color->setSoftness(0.75);
    const QVariantMap before = color->properties();
    stack->push(new MaskReset(color));
    // Makes sure the reset changed something; otherwise the comparison after undo would pass for a
    // command that does nothing.
    QVERIFY(color->properties() != before);
    stack->undo();
    QCOMPARE(color->properties(), before);
}

void CommandsMasksTest::texts()
{
    MaskPtr ramp = newMask(Mask::Type::Gradient, QStringLiteral("Ramp"));
    MaskPtr tone = newMask(Mask::Type::Luminance, QStringLiteral("Tone"));
    m_layer->addMasks({{0, ramp}, {1, tone}});

    QCOMPARE(MaskAdd(m_layer, newMask(Mask::Type::Alpha, QStringLiteral("Alpha")), 0).text(), QStringLiteral("Add Alpha to Ground"));
    // One mask is named in the text, while several are given as a count.
    QCOMPARE(MaskRemove(m_layer, tone, 1).text(), QStringLiteral("Remove Tone from Ground"));
    QCOMPARE(MaskRemove(m_layer, {{0, ramp}, {1, tone}}).text(), QStringLiteral("Remove 2 masks from Ground"));
    QCOMPARE(MaskInvert(ramp).text(), QStringLiteral("Set Ramp property: Inverted"));
    QCOMPARE(MaskReset(ramp).text(), QStringLiteral("Reset all properties: Ramp"));
    QCOMPARE(MaskSwap(m_layer, {tone, ramp}).text(), QStringLiteral("Reorder masks on Ground"));
    QCOMPARE(MaskPropertyChange(ramp, QStringLiteral("startPoint"), QPointF(), true).text(),
             QStringLiteral("Set Ramp property: Start point"));
    QCOMPARE(MaskPropertyChange(tone, QStringLiteral("tone"), 0.5, true).text(), QStringLiteral("Set Tone property: Tone"));
    QCOMPARE(MaskPropertyReset(ramp, QStringLiteral("startPoint"), true).text(),
             QStringLiteral("Reset Ramp property: Startpoint"));

    // Two settings that change read as the caller's text; one that changes reads as that setting.
    const QPointF start = static_cast<Project::Masks::GradientMask *>(ramp)->startPoint();
    QCOMPARE(MaskMultiPropertyChange(ramp, {{"startPoint", QPointF(0.3, 0.3)}, {"endPoint", QPointF(0.7, 0.7)}},
                                     QStringLiteral("Move %1 ends"), true)
                 .text(),
             QStringLiteral("Move Ramp ends"));
    // The start point receives the value it already has, so just the end point counts as changed
    // and the caller's text is not used.
    QCOMPARE(MaskMultiPropertyChange(ramp, {{"startPoint", start}, {"endPoint", QPointF(0.7, 0.7)}},
                                     QStringLiteral("Move %1 ends"), true)
                 .text(),
             QStringLiteral("Set Ramp property: End point"));
}

// The Q_OBJECT class is defined in this source file, so its moc output is included below, once the
// class is complete.
BRELVO_TEST_MAIN_WITH(QGuiApplication, CommandsMasksTest)
#include "tst_commands_masks.moc"
