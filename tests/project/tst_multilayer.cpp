/*
 * Exercises the item list of a MultiLayer: which item is current, which signals go out and in what
 * order, who owns the items, and how image items react to their asset. Helpers in the anonymous
 * namespace supply a concrete layer, an item that counts its live instances and a recorder that
 * lists signal names in order of arrival. Tests typically fill a layer first and attach the
 * recorder afterwards, so that setup signals stay out of the comparison. Live counts are compared
 * with a value taken within the same test, because the counter is static and shared.
 */
#include "project/AssetItem.h"
#include "project/AssetManager.h"
#include "project/ImageLayerItem.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSequentialIterable>
#include <QSignalSpy>

#include <stdexcept>

using Project::LayerItem;
using Project::MultiLayer;

namespace {

// Gives the overrides fixed answers, so the list, index and signal results checked below come from
// MultiLayer itself.
class ItemsLayer : public MultiLayer
{
public:
    using MultiLayer::MultiLayer;
    int contentWidth() const override { return 100; }
    int contentHeight() const override { return 100; }
    LayerType type() const override { return Image; }
};

// Counts live items, to see which ones a layer destroys.
class CountedItem : public LayerItem
{
public:
    explicit CountedItem(MultiLayer *owner)
        : LayerItem(owner)
    {
        ++alive;
    }
    ~CountedItem() override { --alive; }
    static int alive;
};
int CountedItem::alive = 0;

// Records signal names in emission order, so one list comparison checks which signals came, how
// often and in what sequence. It declares no signals or slots of its own and therefore works
// without Q_OBJECT.
class SignalLog : public QObject
{
public:
    explicit SignalLog(MultiLayer *layer)
    {
        watch(layer, &MultiLayer::itemAdded, "itemAdded");
        watch(layer, &MultiLayer::itemRemoved, "itemRemoved");
        watch(layer, &MultiLayer::itemStateChanged, "itemStateChanged");
        watch(layer, &MultiLayer::itemsChanged, "itemsChanged");
        watch(layer, &MultiLayer::itemSelectedChanged, "itemSelectedChanged");
        watch(layer, &MultiLayer::stateChanged, "stateChanged");
        watch(layer, &MultiLayer::renderChanged, "renderChanged");
    }
    // Returns the names gathered so far and empties the log, so each check covers only what
    // happened since the previous call.
    QStringList take()
    {
        const QStringList taken = names;
        names.clear();
        return taken;
    }
    QStringList names;

private:
    template <typename Signal>
    void watch(MultiLayer *layer, Signal signal, const char *name)
    {
        // The lambda takes no arguments, which lets one template serve signals with different
        // parameters. Passing this as context ends the connection when the log is destroyed.
        connect(layer, signal, this, [this, name] { names << QString::fromLatin1(name); });
    }
};

// Appends new items and returns them in list order. Each append moves the current index to the new
// item, so filling an empty layer with 3 leaves it at 2. The layer deletes whatever it still lists
// when it dies; an item taken out of the list must be deleted by the test.
QList<LayerItemPtr> fill(MultiLayer &layer, int count)
{
    QList<LayerItemPtr> items;
    for (int i = 0; i < count; ++i) {
        items << new CountedItem(&layer);
        layer.appendItem(items.last());
    }
    return items;
}

QString writeImage(const QString &name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A QImage built from a size starts with uninitialised pixels, so it is filled before saving.
    image.fill(Qt::darkCyan);
    const QString path = QDir(TestSupport::testRoot()).filePath(name);
    if (!image.save(path))
        qFatal("cannot write test image");
    return path;
}

} // namespace

// Qt Test runs the private slots as test functions. Because this Q_OBJECT class is defined in a
// .cpp file, the generated moc file has to be included at the end.
class TestMultiLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appendMakesCurrent()
    {
        ItemsLayer layer;
        QVERIFY(layer.isMulti());
        QCOMPARE(layer.currentItem(), nullptr);
        QVERIFY(layer.currentItemId().isNull());
        fill(layer, 2);
        // Filling left the index at 1; moving it back to 0 shows that appending jumps to the new
        // last item, 2, rather than advancing by one.
        layer.setCurrentIndex(0);
        SignalLog log(&layer);
        QSignalSpy added(&layer, &MultiLayer::itemAdded);
        const QUuid texture = layer.textureId();
        auto *third = new CountedItem(&layer);
        layer.appendItem(third);
        QCOMPARE(layer.currentIndex(), 2);
        QCOMPARE(layer.currentItem(), third);
        QCOMPARE(layer.currentItemId(), third->id());
        // The current item changes here too, yet itemSelectedChanged is not among the signals;
        // setCurrentIndex does emit it.
        QCOMPARE(log.take(), (QStringList{"itemAdded", "stateChanged", "renderChanged"}));
        QCOMPARE(added.at(0).at(0).value<LayerItemPtr>(), third);
        QVERIFY(layer.textureId() != texture);
        QCOMPARE(layer.itemCount(), 3);
        QCOMPARE(layer.indexOfItem(third), 2);
        QCOMPARE(layer.indexOfItemId(third->id()), 2);
        QVERIFY(layer.hasItem(third->id()));
        QVERIFY(!layer.hasItem(QUuid::createUuid()));
        QCOMPARE(layer.indexOfItemId(QUuid::createUuid()), -1);
        QCOMPARE(layer.item(3), nullptr);
        QCOMPARE(layer.item(-1), nullptr);
        QCOMPARE(third->owner(), &layer);
    }

    void removeItem_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("currentAfter");
        // The index is kept, not the item: with a, b, c and current 1, removing a leaves b, c and
        // index 1 now names c instead of b.
        QTest::newRow("in front of the current one") << 1 << 0 << 1;
        // Index 2 would lie past the end of the two remaining items, so it drops to 1.
        QTest::newRow("the current last one") << 2 << 2 << 1;
        QTest::newRow("behind the current one") << 0 << 2 << 0;
        QTest::newRow("the current first one") << 0 << 0 << 0;
    }
    void removeItem()
    {
        QFETCH(int, current);
        QFETCH(int, removed);
        QFETCH(int, currentAfter);
        ItemsLayer layer;
        QList<LayerItemPtr> items = fill(layer, 3);
        layer.setCurrentIndex(current);
        SignalLog log(&layer);
        const int alive = CountedItem::alive;
        layer.removeItem(items.at(removed));
        QCOMPARE(log.take(), (QStringList{"itemRemoved", "stateChanged", "renderChanged"}));
        QCOMPARE(layer.currentIndex(), currentAfter);
        // Removal only unlists the item. It stays alive, which is why the test deletes it at the
        // end.
        QCOMPARE(CountedItem::alive, alive);
        LayerItemPtr taken = items.takeAt(removed);
        QCOMPARE(layer.items(), items);
        delete taken;
    }

    // Null throws, while removing the only remaining item or an item the layer does not list
    // changes nothing and emits nothing.
    void removeRefusals()
    {
        ItemsLayer layer;
        const QList<LayerItemPtr> items = fill(layer, 1);
        SignalLog log(&layer);
        QVERIFY_EXCEPTION_THROWN(layer.removeItem(nullptr), std::runtime_error);
        try {
            layer.removeItem(nullptr);
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("Cannot remove null item"));
        }
        layer.removeItem(items.first());
        QCOMPARE(layer.items(), items);
        // A second item is added so that the refusal below is due to the stranger, not to the rule
        // that keeps the last item.
        fill(layer, 1);
        log.take();
        CountedItem stranger(nullptr);
        layer.removeItem(&stranger);
        QCOMPARE(layer.itemCount(), 2);
        QVERIFY(log.take().isEmpty());
    }

    void currentIndexRules()
    {
        ItemsLayer layer;
        fill(layer, 3);
        SignalLog log(&layer);
        // With three items the valid range is 0 to 2. Both out-of-range values are ignored rather
        // than clamped, and setting the index it already has, 2, is silent as well.
        layer.setCurrentIndex(3);
        layer.setCurrentIndex(-1);
        layer.setCurrentIndex(2);
        QVERIFY(log.take().isEmpty());
        QCOMPARE(layer.currentIndex(), 2);
        const QUuid texture = layer.textureId();
        layer.setCurrentIndex(1);
        QCOMPARE(log.take(), (QStringList{"stateChanged", "itemSelectedChanged", "renderChanged"}));
        QVERIFY(layer.textureId() != texture);
    }

    void exportChoice()
    {
        ItemsLayer layer;
        QList<LayerItemPtr> items = fill(layer, 3);
        SignalLog log(&layer);
        layer.setExportMode(MultiLayer::Single);
        // Repeating the same mode emits nothing, so the log holds a single stateChanged for both
        // calls.
        layer.setExportMode(MultiLayer::Single);
        QCOMPARE(log.take(), QStringList{"stateChanged"});
        QVERIFY(layer.setProperty("exportIndex", 2));
        QCOMPARE(log.take(), QStringList{"stateChanged"});
        QCOMPARE(layer.exportItem(), items.at(2));
        QCOMPARE(layer.exportItemId(), items.at(2)->id());
        QCOMPARE(layer.property("exportMode").value<MultiLayer::ExportMode>(), MultiLayer::Single);

        // The export index is left where it was; it then names no item.
        layer.removeItem(items.at(2));
        delete items.takeAt(2);
        QCOMPARE(layer.exportIndex(), 2);
        QCOMPARE(layer.exportItem(), nullptr);
        QVERIFY(layer.exportItemId().isNull());
    }

    void itemsThroughTheMetaObject()
    {
        ItemsLayer layer;
        const QList<LayerItemPtr> items = fill(layer, 3);
        SignalLog log(&layer);
        const QVariant read = layer.property("items");
        QVERIFY(read.canConvert<QVariantList>());
        QCOMPARE(read.value<QSequentialIterable>().size(), 3);
        QCOMPARE(read.value<QList<ProjectLayerItemPtr>>(), items);

        const QList<LayerItemPtr> kept = {items.at(0)};
        QVERIFY(layer.setProperty("items", QVariant::fromValue(kept)));
        QCOMPARE(layer.items(), kept);
        // The index was 2 after filling; with one item left it is brought back to 0.
        QCOMPARE(layer.currentIndex(), 0);
        QCOMPARE(log.take(), (QStringList{"itemsChanged", "stateChanged"}));
        // Items dropped from the list are the caller's to keep or delete.
        delete items.at(1);
        delete items.at(2);

        // Assigning the layer its own list must keep the items alive, and it still signals
        // although nothing differs.
        layer.setItems(layer.items());
        QCOMPARE(log.take(), (QStringList{"itemsChanged", "stateChanged"}));
        // Null entries are filtered out, so three entries become the one real item.
        layer.setItems({nullptr, kept.first(), nullptr});
        QCOMPARE(layer.items(), kept);
        layer.appendItem(nullptr);
        QCOMPARE(layer.items(), kept);
        log.take();
        layer.notifyItemState(kept.first());
        QCOMPARE(log.take(), QStringList{"itemStateChanged"});
    }

    void layerDestroysListedItems()
    {
        const int before = CountedItem::alive;
        LayerItemPtr removed = nullptr;
        {
            ItemsLayer layer;
            const QList<LayerItemPtr> items = fill(layer, 3);
            removed = items.at(1);
            layer.removeItem(removed);
            // The removed item still counts, so all three are alive until the scope ends. The
            // layer then destroys its two listed items, leaving before + 1.
            QCOMPARE(CountedItem::alive, before + 3);
        }
        QCOMPARE(CountedItem::alive, before + 1);
        // The layer's destruction also clears the owner of an item it no longer lists, so the
        // survivor holds no dangling pointer.
        QCOMPARE(removed->owner(), nullptr);
        delete removed;
    }

    void imageItemsObserveTheirAsset()
    {
        Project::Project project;
        const std::shared_ptr<Project::AssetManager> assets = project.assetManager().lock();
        QVERIFY(assets);
        const Project::AssetItemPtr sky = assets->assetForFile(writeImage(QStringLiteral("sky.png"), 64, 48));
        const Project::AssetItemPtr sea = assets->assetForFile(writeImage(QStringLiteral("sea.png"), 32, 16));

        // Two layers hold items on the same asset, so one notification has to reach both.
        auto *first = new ItemsLayer(&project);
        auto *second = new ItemsLayer(&project);
        auto *firstItem = new Project::ImageLayerItem(sky, first);
        auto *secondItem = new Project::ImageLayerItem(sky, second);
        first->appendItem(firstItem);
        second->appendItem(secondItem);
        QCOMPARE(firstItem->width(), 64);
        QCOMPARE(firstItem->height(), 48);
        QCOMPARE(firstItem->fileName(), sky->fileName());
        QVERIFY(firstItem->isAssetOnline());
        QCOMPARE(firstItem->toQImage(16, 12, Qt::IgnoreAspectRatio).size(), QSize(16, 12));

        SignalLog firstLog(first);
        SignalLog secondLog(second);
        const QUuid texture = first->textureId();
        sky->notifyObservers();
        QCOMPARE(firstLog.take(), (QStringList{"stateChanged", "renderChanged"}));
        QCOMPARE(secondLog.take(), (QStringList{"stateChanged", "renderChanged"}));
        QVERIFY(first->textureId() != texture);

        // Changing the asset moves the observation as well: afterwards a notification from sky
        // reaches only the first layer.
        secondItem->setAsset(sea);
        QCOMPARE(secondLog.take(), (QStringList{"stateChanged", "renderChanged"}));
        QCOMPARE(secondItem->width(), 32);
        sky->notifyObservers();
        QVERIFY(secondLog.take().isEmpty());
        QCOMPARE(firstLog.take(), (QStringList{"stateChanged", "renderChanged"}));

        // Items of a destroyed layer are gone from the asset; an item that outlived its layer
        // ignores the asset.
        auto *orphan = new Project::ImageLayerItem(sea, second);
        second->appendItem(orphan);
        second->removeItem(orphan);
        delete second;
        QCOMPARE(orphan->owner(), nullptr);
        // At this point secondItem has been destroyed with its layer while orphan lives on without
        // an owner. Notifying must reach neither the freed item nor the freed layer; the call
        // after deleting orphan repeats this with that item gone too.
        sea->notifyObservers();
        delete orphan;
        sea->notifyObservers();

        // An item without an asset answers with an empty name, zero width, offline and a null
        // image. It lives on the stack and is never appended, since a layer deletes the items it
        // lists.
        Project::ImageLayerItem empty(nullptr, first);
        QVERIFY(empty.fileName().isEmpty());
        QCOMPARE(empty.width(), 0);
        QVERIFY(!empty.isAssetOnline());
        QVERIFY(empty.toQImage(10, 10, Qt::KeepAspectRatio).isNull());
    }
};

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestMultiLayer)
#include "tst_multilayer.moc"
