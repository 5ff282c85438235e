/*
 * Checks that undo and redo of the effect commands bring the document back exactly. Before each
 * test a new project with one solid layer is built; the tests create effects, push commands onto
 * the project's undo stack and compare effect order, values, signals and the saved JSON.
 * QUndoStack::push() runs a command's redo(), so results can be read right after a push. The last
 * argument of the property commands tells whether the edit is finished: with false the entry stays
 * open, and a following edit of the same effect and property merges into it.
 */
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/commands/EffectAdd.h"
#include "project/commands/EffectPropertyChange.h"
#include "project/commands/EffectPropertyReset.h"
#include "project/commands/EffectRemove.h"
#include "project/commands/EffectReset.h"
#include "project/commands/EffectSwap.h"
#include "project/commands/EffectToggle.h"
#include "project/effects/Effect.h"
#include "project/masks/Mask.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUndoStack>

#include <memory>

using namespace Project::Commands;
using Project::Effects::Effect;

namespace {

// The document as the project file holds it; a layer renews its texture id on every redraw.
QJsonObject effectsDocument(const Project::Project &project)
{
    QJsonObject json = Project::ProjectFile::toJson(project, QString());
    QJsonArray layers;
    // Qt's JSON containers hand out copies, so dropping the key from a layer doesn't touch the
    // document; the stripped layers are collected in a new array that then replaces the old one.
    for (const QJsonValue &value : json.value(QStringLiteral("layers")).toArray()) {
        QJsonObject layer = value.toObject();
        layer.remove(QStringLiteral("textureId"));
        layers.append(layer);
    }
    json.insert(QStringLiteral("layers"), layers);
    return json;
}

// An effect with a labelled slider, an unlabelled number and a switch.
QJsonObject effectsMetadata(const QString &name)
{
    // The defaults 50 and 1.5 are what later checks expect after a reset or a full undo, and the
    // number of properties, three, is the signal count in toggleAndResets().
    const QByteArray ui = R"([
        { "name": "blurAmount", "uiType": "number-slider", "default": 50, "label": { "text": "Blur Amount" },
          "uiConfig": { "min": 0, "max": 100, "step": 1, "decimals": 0 } },
        { "name": "edgeRadius", "uiType": "number", "default": 1.5,
          "uiConfig": { "min": 0, "max": 10, "step": 0.5, "decimals": 1 } },
        { "name": "enabled", "uiType": "checkbox", "default": true }
    ])";
    return QJsonObject{{"IID", "com.test.effect." + name.toLower()},
                       {"MetaData", QJsonObject{{"name", name}, {"ui", QJsonDocument::fromJson(ui).array()}}}};
}

QStringList effectNames(const Project::Layer *layer)
{
    QStringList names;
    for (EffectPtr effect : layer->effects())
        names.append(effect->displayName());
    return names;
}

} // namespace

class CommandsEffectsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void undoRestoresTheDocument();
    void editsMergePerEffectAndProperty();
    void removalRestoresOrder_data();
    void removalRestoresOrder();
    void toggleAndResets();
    void texts();

private:
    EffectPtr newEffect(const QString &name);

    std::unique_ptr<Project::Project> m_project;
    // Belongs to the current m_project, so init() must set it again whenever it replaces the
    // project.
    Project::SolidLayer *m_layer = nullptr;
};

// Qt Test calls this before each test function and before each data row, so no effect or undo
// entry carries over from one to the next.
void CommandsEffectsTest::init()
{
    m_project = std::make_unique<Project::Project>(QSize(640, 480));
    m_layer = new Project::SolidLayer(m_project.get());
    m_layer->setName(QStringLiteral("Ground"));
    m_project->addLayer(m_layer, 0);
}

EffectPtr CommandsEffectsTest::newEffect(const QString &name)
{
    return new Effect(effectsMetadata(name), QString(), m_layer);
}

// Takes a snapshot, pushes a mixed chain of commands on three effects, takes a second snapshot and
// then jumps between both ends of the stack. Whole documents are compared, so a saved field that a
// command forgets to restore shows up even without a check of its own.
void CommandsEffectsTest::undoRestoresTheDocument()
{
    QUndoStack *stack = m_project->undoStack();
    EffectPtr kept = newEffect(QStringLiteral("Kept"));
    m_layer->addEffect(kept, 0);
    // The effect, its mask and the display mode are set without commands, so they're part of the
    // starting state that undo must return to, not of the history.
    kept->addMask(Project::Masks::Mask::create(int(Project::Masks::Mask::Type::Luminance), kept), 0);
    kept->setValue(QStringLiteral("maskDisplayMode"), int(Effect::Show));
    const QJsonObject start = effectsDocument(*m_project);

    EffectPtr blur = newEffect(QStringLiteral("Blur"));
    EffectPtr glow = newEffect(QStringLiteral("Glow"));
    stack->push(new EffectAdd(m_layer, blur, 0));
    // Blur went in at 0, so the list is Blur, Kept and index 2 appends: Blur, Kept, Glow.
    stack->push(new EffectAdd(m_layer, glow, 2));
    stack->push(new EffectPropertyChange(blur, QStringLiteral("blurAmount"), 80, true));
    stack->push(new EffectToggle(glow, true));
    stack->push(new EffectPropertyChange(kept, QStringLiteral("edgeRadius"), 7.5, true));
    stack->push(new EffectReset(kept, true));
    stack->push(new EffectSwap(m_layer, {glow, kept, blur}));
    stack->push(new EffectPropertyReset(blur, QStringLiteral("blurAmount"), true));
    stack->push(new EffectPropertyChange(glow, QStringLiteral("enabled"), false, true));
    // Both positions count in the list before the removal, where Glow is at 0 and Blur at 2; only
    // Kept is left.
    stack->push(new EffectRemove(m_layer, {{0, glow}, {2, blur}}));
    const QJsonObject end = effectsDocument(*m_project);
    QCOMPARE(effectNames(m_layer), QStringList{QStringLiteral("Kept")});
    QCOMPARE(kept->value(QStringLiteral("edgeRadius")).toDouble(), 1.5);
    // The reset leaves the mask display mode alone.
    QCOMPARE(kept->maskDisplayMode(), Effect::Show);

    const int entries = stack->count();
    QCOMPARE(entries, 10);
    // Index 0 undoes the entries from the newest to the oldest, and setIndex(entries) runs them
    // forward again.
    stack->setIndex(0);
    QCOMPARE(effectsDocument(*m_project), start);
    stack->setIndex(entries);
    QCOMPARE(effectsDocument(*m_project), end);
    // Removed effects stayed alive: the objects that come back are the same ones.
    stack->setIndex(entries - 1);
    QCOMPARE(m_layer->effects(), (QList<EffectPtr>{glow, kept, blur}));
}

void CommandsEffectsTest::editsMergePerEffectAndProperty()
{
    QUndoStack *stack = m_project->undoStack();
    EffectPtr first = newEffect(QStringLiteral("First"));
    EffectPtr second = newEffect(QStringLiteral("Second"));
    m_layer->addEffects({{0, first}, {1, second}});
    const QString amount = QStringLiteral("blurAmount");

    // A slider drag: open steps, then the final value closes the entry.
    for (int step = 1; step <= 5; ++step)
        stack->push(new EffectPropertyChange(first, amount, 50 + step, false));
    // The closing edit still merges into the open entry: six pushes, 51 to 55 and then 60, make
    // one.
    stack->push(new EffectPropertyChange(first, amount, 60, true));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(first->value(amount).toInt(), 60);
    // Closed: the next drag is an entry of its own.
    stack->push(new EffectPropertyChange(first, amount, 70, false));
    QCOMPARE(stack->count(), 2);

    // The same property of another effect never joins the open entry.
    stack->push(new EffectPropertyChange(second, amount, 10, false));
    QCOMPARE(stack->count(), 3);
    stack->push(new EffectPropertyChange(second, amount, 11, false));
    QCOMPARE(stack->count(), 3);
    // Another property of the same effect does not either.
    stack->push(new EffectPropertyChange(second, QStringLiteral("edgeRadius"), 3.0, false));
    QCOMPARE(stack->count(), 4);
    // The first undo takes back edgeRadius, the second the merged blurAmount entry, which goes
    // from 11 straight to the default 50 and not to 10. The effect named first keeps its 70.
    stack->undo();
    stack->undo();
    QCOMPARE(second->value(amount).toInt(), 50);
    QCOMPARE(first->value(amount).toInt(), 70);
    stack->undo();
    QCOMPARE(first->value(amount).toInt(), 60);
    // The whole first drag goes in one step, from 60 to the 50 it had before 51 was pushed.
    stack->undo();
    QCOMPARE(first->value(amount).toInt(), 50);

    // Resets merge with resets of the same property, not with changes.
    stack->clear();
    stack->push(new EffectPropertyChange(first, amount, 90, false));
    stack->push(new EffectPropertyReset(first, amount, false));
    stack->push(new EffectPropertyReset(first, amount, false));
    // One open change plus two merged resets make two entries. Undoing the merged reset must give
    // 90, the value before the first reset; had the second reset replaced the remembered value,
    // the default 50 would come back.
    QCOMPARE(stack->count(), 2);
    stack->undo();
    QCOMPARE(first->value(amount).toInt(), 90);
}

// Each row gives positions to remove from a list of four, in the order the command receives them.
// That order matters, since positions shift when effects go one after the other: with 0 and 2,
// once 0 is gone the effect from 2 sits at 1.
void CommandsEffectsTest::removalRestoresOrder_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::newRow("ascending") << QList<int>{0, 2};
    QTest::newRow("descending") << QList<int>{3, 1};
    QTest::newRow("first and last") << QList<int>{3, 0};
}

void CommandsEffectsTest::removalRestoresOrder()
{
    QFETCH(QList<int>, indexes);
    QList<EffectPtr> effects;
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}) {
        effects.append(newEffect(name));
        m_layer->addEffect(effects.last(), effects.size() - 1);
    }
    QList<QPair<int, EffectPtr>> records;
    // Each record pairs a position with the effect found there before the removal, so the row 3, 1
    // yields D and then B.
    for (int index : indexes)
        records.append({index, effects.at(index)});
    QUndoStack *stack = m_project->undoStack();
    stack->push(new EffectRemove(m_layer, records));
    QCOMPARE(m_layer->effects().size(), 2);
    stack->undo();
    QCOMPARE(m_layer->effects(), effects);
    stack->redo();
    stack->undo();
    QCOMPARE(m_layer->effects(), effects);
}

void CommandsEffectsTest::toggleAndResets()
{
    EffectPtr effect = newEffect(QStringLiteral("Probe"));
    m_layer->addEffect(effect, 0);
    QUndoStack *stack = m_project->undoStack();
    QSignalSpy toggled(effect, &Effect::activeToggled);

    stack->push(new EffectToggle(effect, true));
    QVERIFY(!effect->isActive());
    stack->undo();
    QVERIFY(effect->isActive());
    stack->redo();
    QVERIFY(!effect->isActive());
    QCOMPARE(toggled.count(), 3);
    QCOMPARE(toggled.last().first().toBool(), false);

    // A reset of an effect already at its defaults is still an entry, and redo sets every value.
    stack->clear();
    QSignalSpy values(effect, &Effect::valueChanged);
    stack->push(new EffectReset(effect, true));
    QCOMPARE(stack->count(), 1);
    // One signal for each of the three properties, although none of the values changes.
    QCOMPARE(values.count(), 3);

    // A single reset takes the definition's default, not any earlier value.
    effect->setValue(QStringLiteral("edgeRadius"), 9.0);
    // The 9.0 was set without a command, yet the change command keeps it as its old value: the
    // undos below go from 1.5 to 4.0 and then to 9.0.
    stack->push(new EffectPropertyChange(effect, QStringLiteral("edgeRadius"), 4.0, true));
    stack->push(new EffectPropertyReset(effect, QStringLiteral("edgeRadius"), true));
    QCOMPARE(effect->value(QStringLiteral("edgeRadius")).toDouble(), 1.5);
    stack->undo();
    QCOMPARE(effect->value(QStringLiteral("edgeRadius")).toDouble(), 4.0);
    stack->undo();
    QCOMPARE(effect->value(QStringLiteral("edgeRadius")).toDouble(), 9.0);
}

// The commands are built as temporaries and never pushed, so no redo() runs; the text must be
// complete after construction alone.
void CommandsEffectsTest::texts()
{
    EffectPtr blur = newEffect(QStringLiteral("Blur"));
    EffectPtr glow = newEffect(QStringLiteral("Glow"));
    m_layer->addEffects({{0, blur}, {1, glow}});

    QCOMPARE(EffectAdd(m_layer, newEffect(QStringLiteral("Tint")), 0).text(), QStringLiteral("Add effect: Tint to Ground"));
    QCOMPARE(EffectRemove(m_layer, {{1, glow}}).text(), QStringLiteral("Remove effect: Glow from Ground"));
    QCOMPARE(EffectRemove(m_layer, glow, 1).text(), QStringLiteral("Remove effect: Glow from Ground"));
    QCOMPARE(EffectRemove(m_layer, {{0, blur}, {1, glow}}).text(), QStringLiteral("Remove effects: 2 from Ground"));
    QCOMPARE(EffectReset(blur, true).text(), QStringLiteral("Reset all properties: Blur"));
    QCOMPARE(EffectSwap(m_layer, {glow, blur}).text(), QStringLiteral("Reorder effects on Ground"));
    QCOMPARE(EffectToggle(blur, true).text(), QStringLiteral("Set Blur property: Active"));
    // A two-word label reads with its second word in lower case; a name without label is split.
    QCOMPARE(EffectPropertyChange(blur, QStringLiteral("blurAmount"), 1, true).text(),
             QStringLiteral("Set Blur property: Blur amount"));
    QCOMPARE(EffectPropertyChange(blur, QStringLiteral("edgeRadius"), 1, true).text(),
             QStringLiteral("Set Blur property: Edge Radius"));
    QCOMPARE(EffectPropertyReset(blur, QStringLiteral("blurAmount"), true).text(),
             QStringLiteral("Reset Blur property: Blur amount"));
    // The reset lowers the second word of a split name too, giving "Edge radius" where the change
    // command gives "Edge Radius".
    QCOMPARE(EffectPropertyReset(blur, QStringLiteral("edgeRadius"), true).text(),
             QStringLiteral("Reset Blur property: Edge radius"));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, CommandsEffectsTest)
#include "tst_commands_effects.moc"
