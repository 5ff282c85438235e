/*
 * Checks the commands that add, remove, select and retype the items of a text layer, by comparing
 * saved documents, item lists and the current item around undo and redo. Each test starts from a
 * project without layers and makes its own through newLayer(). Two more pieces of state move along
 * with an item: which item the layer shows, and which export items name it by id; undo has to
 * restore both. Items put in with appendItem() go past the undo stack, so they change the layer
 * without adding to the history.
 */
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/ProjectFile.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/LayerItemAdd.h"
#include "project/commands/LayerItemRemove.h"
#include "project/commands/LayerItemSelect.h"
#include "project/commands/LayerItemTextChange.h"
#include "project/export/BatchItem.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUndoStack>

#include <memory>

using namespace Project::Commands;
using Project::TextLayer;
using Project::TextLayerItem;

namespace {

// The document as the project file holds it; a layer renews its texture id on every redraw.
QJsonObject itemsDocument(const Project::Project &project)
{
    // The layers are rebuilt into a new array, since toArray() and toObject() return copies;
    // removing the key there changes nothing in the document until the insert below.
    QJsonObject json = Project::ProjectFile::toJson(project, QString());
    QJsonArray layers;
    for (const QJsonValue &value : json.value(QStringLiteral("layers")).toArray()) {
        QJsonObject layer = value.toObject();
        layer.remove(QStringLiteral("textureId"));
        layers.append(layer);
    }
    json.insert(QStringLiteral("layers"), layers);
    return json;
}

QStringList itemTexts(const TextLayer *layer)
{
    QStringList texts;
    // The list holds base pointers; the cast holds because the tests put only text items into
    // these layers.
    for (LayerItemPtr item : layer->items())
        texts.append(static_cast<TextLayerItem *>(item)->text());
    return texts;
}

} // namespace

class CommandsLayerItemsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void undoRestoresTheDocument();
    void typingMergesPerItem();
    void removedItemComesBackInItsPlace();
    void undoneAddShowsTheItemCurrentBeforeIt();
    void removalThatDidNotHappenIsNotUndone();
    void selection();
    void texts();

private:
    TextLayer *newLayer(const QString &name, const QString &text);

    std::unique_ptr<Project::Project> m_project;
};

void CommandsLayerItemsTest::init()
{
    m_project = std::make_unique<Project::Project>(QSize(800, 600));
}

// The constructor turns the text into the layer's first item, which the tests fetch with item(0).
// The layer goes in behind the existing ones, and its name later appears in the command texts.
TextLayer *CommandsLayerItemsTest::newLayer(const QString &name, const QString &text)
{
    auto *layer = new TextLayer(text, QFont(QStringLiteral("DejaVu Sans"), 30), m_project.get());
    layer->setName(name);
    m_project->addLayer(layer, m_project->layerCount());
    return layer;
}

void CommandsLayerItemsTest::undoRestoresTheDocument()
{
    TextLayer *title = newLayer(QStringLiteral("Title"), QStringLiteral("Spring"));
    TextLayer *caption = newLayer(QStringLiteral("Caption"), QStringLiteral("Sale"));
    const QJsonObject start = itemsDocument(*m_project);
    QUndoStack *stack = m_project->undoStack();

    // Created for its layer but not yet one of its items; that happens when the LayerItemAdd runs.
    auto *summer = new TextLayerItem(QStringLiteral("Summer"), title);
    auto *autumn = new TextLayerItem(QStringLiteral("Autumn"), title);
    auto *offer = new TextLayerItem(QStringLiteral("Offer"), caption);
    stack->push(new LayerItemAdd(title, summer));
    stack->push(new LayerItemAdd(title, autumn));
    stack->push(new LayerItemTextChange(title, summer, QStringLiteral("Summer!"), true));
    // Adding made Autumn the current item; going back to 0 means the later removal of Autumn takes
    // out an item that isn't shown.
    stack->push(new LayerItemSelect(title, 0));
    stack->push(new LayerItemAdd(caption, offer));
    stack->push(new LayerItemTextChange(caption, static_cast<TextLayerItem *>(caption->item(0)), QStringLiteral("Big sale"), true));
    stack->push(new LayerItemRemove(title, autumn));
    stack->push(new LayerItemSelect(caption, 0));
    const QJsonObject end = itemsDocument(*m_project);
    QCOMPARE(itemTexts(title), (QStringList{QStringLiteral("Spring"), QStringLiteral("Summer!")}));
    QCOMPARE(itemTexts(caption), (QStringList{QStringLiteral("Big sale"), QStringLiteral("Offer")}));

    const int entries = stack->count();
    QCOMPARE(entries, 8);
    stack->setIndex(0);
    QCOMPARE(itemsDocument(*m_project), start);
    stack->setIndex(entries);
    QCOMPARE(itemsDocument(*m_project), end);
    // A second full undo after the redo catches a command whose redo changed what its undo goes
    // back to.
    stack->setIndex(0);
    QCOMPARE(itemsDocument(*m_project), start);
}

void CommandsLayerItemsTest::typingMergesPerItem()
{
    TextLayer *layer = newLayer(QStringLiteral("Title"), QStringLiteral("a"));
    auto *second = new TextLayerItem(QStringLiteral("x"), layer);
    layer->appendItem(second);
    auto *first = static_cast<TextLayerItem *>(layer->item(0));
    QUndoStack *stack = m_project->undoStack();

    // The contents panel pushes one open command per keystroke.
    for (const QString &text : {QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abcd")})
        stack->push(new LayerItemTextChange(layer, first, text, false));
    // The three texts merge, so one undo takes "abcd" back to "a".
    QCOMPARE(stack->count(), 1);
    stack->push(new LayerItemTextChange(layer, second, QStringLiteral("xy"), false));
    stack->push(new LayerItemTextChange(layer, second, QStringLiteral("xyz"), false));
    // Typing in the other item opens a second entry, and "xyz" joins "xy" there. The first undo
    // therefore gives "x" again and leaves "abcd" alone.
    QCOMPARE(stack->count(), 2);
    stack->undo();
    QCOMPARE(itemTexts(layer), (QStringList{QStringLiteral("abcd"), QStringLiteral("x")}));
    stack->undo();
    QCOMPARE(itemTexts(layer), (QStringList{QStringLiteral("a"), QStringLiteral("x")}));

    // An unchanged text is still an entry, and its redo tells the layer again.
    stack->clear();
    QSignalSpy state(layer, &Project::Layer::stateChanged);
    stack->push(new LayerItemTextChange(layer, first, QStringLiteral("a"), true));
    QCOMPARE(stack->count(), 1);
    QVERIFY(state.count() > 0);
}

// Undo puts the item back where it was and shows what was shown before, and gives back the export items
// that named it at their places in the export list, so that the steps before the removal find the
// document as they left it.
void CommandsLayerItemsTest::removedItemComesBackInItsPlace()
{
    TextLayer *layer = newLayer(QStringLiteral("Title"), QStringLiteral("one"));
    auto *two = new TextLayerItem(QStringLiteral("two"), layer);
    auto *three = new TextLayerItem(QStringLiteral("three"), layer);
    layer->appendItem(two);
    layer->appendItem(three);
    const auto showing = [this, layer](LayerItemPtr item, const QString &name) {
        return new Project::Export::BatchItem({{layer, item->id()}}, name, m_project.get());
    };
    Project::Export::BatchItem *namingTwo = showing(two, QStringLiteral("A"));
    Project::Export::BatchItem *namingOne = showing(layer->item(0), QStringLiteral("B"));
    Project::Export::BatchItem *namingTwoAgain = showing(two, QStringLiteral("C"));
    // The list is A, B, C, with A and C naming the item to be removed. Only B stays, and undo has
    // to place A before it and C after it, so appending both wouldn't do.
    for (Project::Export::BatchItem *item : {namingTwo, namingOne, namingTwoAgain})
        m_project->addBatchItem(item);
    const QJsonObject before = itemsDocument(*m_project);
    QUndoStack *stack = m_project->undoStack();

    stack->push(new LayerItemRemove(layer, two));
    QCOMPARE(itemTexts(layer), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    QCOMPARE(m_project->batchItems(), QList<Project::Export::BatchItem *>{namingOne});
    const QJsonObject removed = itemsDocument(*m_project);
    for (int round = 0; round < 2; ++round) {
        stack->undo();
        QCOMPARE(itemTexts(layer), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
        // This item was current before the removal, as the last one appended, and it stays current
        // throughout since another item is removed.
        QCOMPARE(layer->currentItem(), three);
        QCOMPARE(m_project->batchItems(), (QList<Project::Export::BatchItem *>{namingTwo, namingOne, namingTwoAgain}));
        QCOMPARE(itemsDocument(*m_project), before);
        stack->redo();
        QCOMPARE(itemTexts(layer), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
        QCOMPARE(layer->currentItem(), three);
        QCOMPARE(itemsDocument(*m_project), removed);
    }
    stack->undo();

    // Undoing an add while the last item was current makes that one current again.
    auto *four = new TextLayerItem(QStringLiteral("four"), layer);
    stack->push(new LayerItemAdd(layer, four));
    // The added item is current at 3; undo goes back to 2, where the layer stood before.
    QCOMPARE(layer->currentIndex(), 3);
    stack->undo();
    QCOMPARE(layer->currentIndex(), 2);
    QCOMPARE(layer->itemCount(), 3);
}

// A layer of four items shows the first; an item is added and shown; undo shows the first again, as
// before the add, and redo the added one, as many times as the user goes back and forth.
void CommandsLayerItemsTest::undoneAddShowsTheItemCurrentBeforeIt()
{
    TextLayer *layer = newLayer(QStringLiteral("Title"), QStringLiteral("one"));
    for (const QString &text : {QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")})
        layer->appendItem(new TextLayerItem(text, layer));
    // Appending makes the new item current, so the first has to be selected by hand. From here an
    // undo that simply fell back to the last item left would show index 3 instead of 0.
    layer->setCurrentIndex(0);
    const QJsonObject before = itemsDocument(*m_project);
    QUndoStack *stack = m_project->undoStack();

    auto *five = new TextLayerItem(QStringLiteral("five"), layer);
    stack->push(new LayerItemAdd(layer, five));
    QCOMPARE(layer->currentItem(), five);
    const QJsonObject added = itemsDocument(*m_project);
    for (int round = 0; round < 2; ++round) {
        stack->undo();
        QCOMPARE(layer->currentIndex(), 0);
        QCOMPARE(itemsDocument(*m_project), before);
        stack->redo();
        QCOMPARE(layer->currentItem(), five);
        QCOMPARE(itemsDocument(*m_project), added);
    }
}

void CommandsLayerItemsTest::removalThatDidNotHappenIsNotUndone()
{
    // A layer keeps its only item; undoing that non-removal must not add the item a second time.
    TextLayer *layer = newLayer(QStringLiteral("Title"), QStringLiteral("only"));
    LayerItemPtr only = layer->item(0);
    QUndoStack *stack = m_project->undoStack();
    const QJsonObject before = itemsDocument(*m_project);

    // The refused removal still makes an entry, which the undo here and the redo further down rely
    // on.
    stack->push(new LayerItemRemove(layer, only));
    QCOMPARE(layer->items(), QList<LayerItemPtr>{only});
    stack->undo();
    QCOMPARE(layer->items(), QList<LayerItemPtr>{only});
    QCOMPARE(itemsDocument(*m_project), before);

    // Once a second item exists, redoing the same command removes for real and undo puts it back in its place.
    auto *other = new TextLayerItem(QStringLiteral("other"), layer);
    layer->appendItem(other);
    // Appending pushed nothing, so the undone command is still there to redo. This time it removes
    // the item at 0, which means the outcome has to be decided at each redo and not once on
    // creation.
    stack->redo();
    QCOMPARE(layer->items(), QList<LayerItemPtr>{other});
    stack->undo();
    QCOMPARE(layer->items(), (QList<LayerItemPtr>{only, other}));

    // An item that is not in the layer at all is left out as well.
    stack->clear();
    // Built with the layer as an argument but never added, so the removal finds nothing to take
    // out, and its undo must not insert the item.
    auto *stranger = new TextLayerItem(QStringLiteral("stranger"), layer);
    stack->push(new LayerItemRemove(layer, stranger));
    stack->undo();
    QCOMPARE(layer->items(), (QList<LayerItemPtr>{only, other}));
    delete stranger;
}

void CommandsLayerItemsTest::selection()
{
    TextLayer *layer = newLayer(QStringLiteral("Title"), QStringLiteral("one"));
    layer->appendItem(new TextLayerItem(QStringLiteral("two"), layer));
    QUndoStack *stack = m_project->undoStack();
    // The appended item became current, so selecting 0 is a real change and its undo has 1 to go
    // back to.
    QCOMPARE(layer->currentIndex(), 1);

    stack->push(new LayerItemSelect(layer, 0));
    QCOMPARE(layer->currentIndex(), 0);
    stack->undo();
    QCOMPARE(layer->currentIndex(), 1);

    // Selecting the current item changes nothing and still names the item.
    QSignalSpy selected(layer, &Project::MultiLayer::itemSelectedChanged);
    // Index 1 reads as item 2, since the text counts from one. It's read before the push: from
    // then on the stack owns the command and may delete it.
    auto *same = new LayerItemSelect(layer, 1);
    QCOMPARE(same->text(), QStringLiteral("Select item 2 in Title"));
    stack->push(same);
    // The layer already shows index 1, so no signal may come.
    QCOMPARE(selected.count(), 0);
}

void CommandsLayerItemsTest::texts()
{
    TextLayer *layer = newLayer(QStringLiteral("Title"), QStringLiteral("one"));
    auto *item = static_cast<TextLayerItem *>(layer->item(0));
    // These commands are never pushed, so the item may be one the layer already holds.
    QCOMPARE(LayerItemAdd(layer, item).text(), QStringLiteral("Add item to Title"));
    QCOMPARE(LayerItemRemove(layer, item).text(), QStringLiteral("Remove item from Title"));
    QCOMPARE(LayerItemSelect(layer, 0).text(), QStringLiteral("Select item 1 in Title"));
    // Carries the layer's name and not the new text, here "x".
    QCOMPARE(LayerItemTextChange(layer, item, QStringLiteral("x"), true).text(), QStringLiteral("Set Title text"));
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, CommandsLayerItemsTest)
#include "tst_commands_layeritems.moc"
