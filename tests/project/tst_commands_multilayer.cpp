/*
 * Checks that a drag moving several layers ends up as one entry on the project's undo stack,
 * although a separate command is pushed for each layer. The tests push property changes for one or
 * more layers, count the entries and compare layer values after undo and redo. A command whose
 * last argument is true closes the drag, so that later steps start a new entry, and it may do so
 * without naming a layer. init() gives every test a new project with an empty history, and
 * newLayer() places layers directly, outside that history.
 */
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/SolidLayer.h"
#include "project/commands/LayerPropertyChange.h"
#include "project/commands/MultiLayerPropertyChange.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QUndoStack>
#include <QVector2D>

#include <memory>

using namespace Project::Commands;

class CommandsMultiLayerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void dragOfSeveralLayersIsOneEntry();
    void eachLayerGetsItsOwnOldValueBack();
    void closingWithoutLayer();
    void closingForAnotherPropertyClosesTheDrag();
    void texts();

private:
    LayerPtr newLayer(const QString &name, const QVector2D &translate);

    std::unique_ptr<Project::Project> m_project;
};

void CommandsMultiLayerTest::init()
{
    m_project = std::make_unique<Project::Project>(QSize(640, 480));
}

LayerPtr CommandsMultiLayerTest::newLayer(const QString &name, const QVector2D &translate)
{
    auto *layer = new Project::SolidLayer(m_project.get());
    layer->setName(name);
    layer->setTranslate(translate);
    // Using the current count as the index appends the layer. The position was set before this
    // without a command, so it is the value undo has to return to.
    m_project->addLayer(layer, m_project->layerCount());
    return layer;
}

void CommandsMultiLayerTest::dragOfSeveralLayersIsOneEntry()
{
    LayerPtr a = newLayer(QStringLiteral("A"), QVector2D(0.0f, 0.0f));
    LayerPtr b = newLayer(QStringLiteral("B"), QVector2D(0.5f, 0.5f));
    QUndoStack *stack = m_project->undoStack();
    const QString translate = QStringLiteral("translate");

    // Every step, each selected layer's editor pushes a command for its own layer.
    for (int step = 1; step <= 3; ++step) {
        const float d = 0.1f * float(step);
        // The commands alternate a, b, a, b, yet a change of layer does not end the merging here.
        // Six pushes give one entry, ending at 0.3 for a and 0.8 for b.
        stack->push(new MultiLayerPropertyChange(a, translate, QVector2D(d, d), false));
        stack->push(new MultiLayerPropertyChange(b, translate, QVector2D(0.5f + d, 0.5f + d), false));
    }
    QCOMPARE(stack->count(), 1);
    QCOMPARE(a->translate(), QVector2D(0.3f, 0.3f));
    QCOMPARE(b->translate(), QVector2D(0.8f, 0.8f));
    stack->undo();
    QCOMPARE(a->translate(), QVector2D(0.0f, 0.0f));
    QCOMPARE(b->translate(), QVector2D(0.5f, 0.5f));
    stack->redo();
    QCOMPARE(a->translate(), QVector2D(0.3f, 0.3f));
    QCOMPARE(b->translate(), QVector2D(0.8f, 0.8f));
}

void CommandsMultiLayerTest::eachLayerGetsItsOwnOldValueBack()
{
    QList<LayerPtr> layers;
    // Each layer starts somewhere else, layer 2 at (0.2, -0.2) for example, so an old value handed
    // to the wrong layer would show.
    for (int i = 0; i < 4; ++i)
        layers.append(newLayer(QStringLiteral("L%1").arg(i), QVector2D(0.1f * float(i), -0.1f * float(i))));
    QList<QVector2D> starts;
    for (LayerPtr layer : layers)
        starts.append(layer->translate());
    QUndoStack *stack = m_project->undoStack();

    // The first step moves only two layers; the others join the drag later, and each takes its
    // old value from its own first command.
    stack->push(new MultiLayerPropertyChange(layers.at(0), QStringLiteral("translate"), QVector2D(1, 1), false));
    stack->push(new MultiLayerPropertyChange(layers.at(1), QStringLiteral("translate"), QVector2D(1, 1), false));
    for (LayerPtr layer : layers)
        stack->push(new MultiLayerPropertyChange(layer, QStringLiteral("translate"), QVector2D(2, 2), false));
    // Updates the new value of layer 3 alone: redo must give (3, 3) there and (2, 2) for layer 0.
    stack->push(new MultiLayerPropertyChange(layers.at(3), QStringLiteral("translate"), QVector2D(3, 3), false));
    QCOMPARE(stack->count(), 1);
    stack->undo();
    for (int i = 0; i < layers.size(); ++i)
        QCOMPARE(layers.at(i)->translate(), starts.at(i));
    stack->redo();
    QCOMPARE(layers.at(0)->translate(), QVector2D(2, 2));
    QCOMPARE(layers.at(3)->translate(), QVector2D(3, 3));
}

void CommandsMultiLayerTest::closingWithoutLayer()
{
    LayerPtr a = newLayer(QStringLiteral("A"), QVector2D(0, 0));
    QUndoStack *stack = m_project->undoStack();
    const QString translate = QStringLiteral("translate");

    // The overlay's next mouse press closes the drag with a command that names no layer.
    stack->push(new MultiLayerPropertyChange(a, translate, QVector2D(1, 1), false));
    // Folds into the entry below, so the count stays at 1, but marks it closed. The next step for
    // the same layer and property therefore becomes a second entry, whose undo stops at (1, 1).
    stack->push(new MultiLayerPropertyChange(nullptr, translate, QVariant(), true));
    QCOMPARE(stack->count(), 1);
    stack->push(new MultiLayerPropertyChange(a, translate, QVector2D(2, 2), false));
    QCOMPARE(stack->count(), 2);
    stack->undo();
    QCOMPARE(a->translate(), QVector2D(1, 1));
    stack->redo();

    // Below a command of another kind, or a closed one, it is an entry of its own that does nothing.
    stack->push(new LayerPropertyChange(a, QStringLiteral("opacity"), 0.5f, true));
    stack->push(new MultiLayerPropertyChange(nullptr, translate, QVariant(), true));
    QCOMPARE(stack->count(), 4);
    QCOMPARE(stack->text(3), QString());
    stack->push(new MultiLayerPropertyChange(nullptr, translate, QVariant(), true));
    QCOMPARE(stack->count(), 5);
    // Two undos step back over the two empty entries, so position and opacity must stay as they
    // were.
    stack->undo();
    stack->undo();
    QCOMPARE(a->translate(), QVector2D(2, 2));
    QCOMPARE(a->opacity(), 0.5f);
}

void CommandsMultiLayerTest::closingForAnotherPropertyClosesTheDrag()
{
    LayerPtr a = newLayer(QStringLiteral("A"), QVector2D(0, 0));
    QUndoStack *stack = m_project->undoStack();
    stack->push(new MultiLayerPropertyChange(a, QStringLiteral("translate"), QVector2D(1, 1), false));
    stack->push(new MultiLayerPropertyChange(a, QStringLiteral("rotation"), 30.0f, true));
    QCOMPARE(stack->count(), 2);
    // The translate entry was closed by the refused merge: a new step does not reopen it.
    stack->undo();
    // Pushing after an undo first discards the undone rotation entry. The count of 2 is thus the
    // old move plus this new one; had they merged it would be 1, and the undo would lead to (0, 0)
    // instead of (1, 1).
    stack->push(new MultiLayerPropertyChange(a, QStringLiteral("translate"), QVector2D(2, 2), false));
    QCOMPARE(stack->count(), 2);
    stack->undo();
    QCOMPARE(a->translate(), QVector2D(1, 1));
}

void CommandsMultiLayerTest::texts()
{
    LayerPtr a = newLayer(QStringLiteral("A"), QVector2D(0, 0));
    QCOMPARE(MultiLayerPropertyChange(a, QStringLiteral("translate"), QVector2D(), false).text(),
             QStringLiteral("Set Multiple layers property: Position"));
    QCOMPARE(MultiLayerPropertyChange(a, QStringLiteral("blendMode"), 0, false).text(),
             QStringLiteral("Set Multiple layers property: Blend mode"));
    // Without a layer the text is empty even though a property is named.
    QCOMPARE(MultiLayerPropertyChange(nullptr, QStringLiteral("translate"), QVariant(), true).text(), QString());
    // QUndoStack tries to merge two commands just when their ids are equal and not -1, so a
    // changed or shared id alters which commands can meet in a merge.
    QCOMPARE(MultiLayerPropertyChange(a, QStringLiteral("translate"), QVector2D(), false).id(), 9);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, CommandsMultiLayerTest)
#include "tst_commands_multilayer.moc"
