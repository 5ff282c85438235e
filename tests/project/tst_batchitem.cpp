/*
 * Tests how a batch item records a project's visible layers, names them for display and survives a
 * trip through JSON. For each test function or data row, init builds a fresh project with a layer
 * holding three items above one holding none, and cleanup deletes it. Batch items are built either
 * from the project's layer list, which captures its current state, or from explicit entries that
 * pair a layer with an item id. The JSON rows carry placeholders, which fromJson fills with the
 * ids of that run's layers before parsing.
 */
#include "project/LayerItem.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/export/BatchItem.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest/QTest>

using Project::Export::BatchItem;
using Project::Export::BatchItemEntry;

namespace {

// A layer without items: it is no MultiLayer, so entries made for it carry a null item id.
class FlatLayer : public Project::Layer
{
public:
    FlatLayer(QObject *parent, const QString &name)
        : Layer(parent)
    {
        setName(name);
    }
    int contentWidth() const override { return 0; }
    int contentHeight() const override { return 0; }
    LayerType type() const override { return Solid; }
};

class ContentLayer : public Project::MultiLayer
{
public:
    // The items are appended during construction, so item(i) can be used at once for i from 0 to
    // items - 1.
    ContentLayer(QObject *parent, const QString &name, int items)
        : MultiLayer(parent)
    {
        setName(name);
        for (int i = 0; i < items; ++i)
            appendItem(new Project::LayerItem(this));
    }
    int contentWidth() const override { return 10; }
    int contentHeight() const override { return 10; }
    LayerType type() const override { return Text; }
};

// The text of a null id, written out by hand so that a change in how ids become text shows up in
// toJson.
const QString nullIdText = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

} // namespace

class BatchItemTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void capturesVisibleLayersBottomFirst();
    void names();
    void displayName();
    void toJson();
    void fromJson_data();
    void fromJson();
    void entriesOfDestroyedLayers();

private:
    Project::Project *m_project = nullptr;
    ContentLayer *m_title = nullptr;
    FlatLayer *m_backdrop = nullptr;
};

// Both pairs give position 0, so the layer added later ends up above the earlier one.
void BatchItemTest::init()
{
    m_project = new Project::Project();
    m_title = new ContentLayer(m_project, QStringLiteral("Title"), 3);
    m_backdrop = new FlatLayer(m_project, QStringLiteral("Backdrop"));
    // Title on top of Backdrop.
    m_project->addLayers({{0, m_backdrop}, {0, m_title}});
}

void BatchItemTest::cleanup()
{
    delete m_project;
}

void BatchItemTest::capturesVisibleLayersBottomFirst()
{
    // Position 1 puts the hidden layer between Title at 0 and Backdrop, which moves to 2, so
    // leaving it out must not disturb the order of its neighbours.
    auto *hidden = new FlatLayer(m_project, QStringLiteral("Hidden"));
    m_project->addLayer(hidden, 1);
    hidden->setVisible(false);
    // Has to come before the capture, since an entry takes the id of the item that is current at
    // that moment.
    m_title->setCurrentIndex(1);

    const BatchItem item(m_project->layers(), QStringLiteral("Second title"), m_project);
    const QList<BatchItemEntry> entries = item.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).layer.data(), m_backdrop);
    QVERIFY(entries.at(0).itemId.isNull());
    QCOMPARE(entries.at(1).layer.data(), m_title);
    QCOMPARE(entries.at(1).itemId, m_title->item(1)->id());
    QVERIFY(item.containsLayer(m_title));
    QVERIFY(!item.containsLayer(hidden));
    QVERIFY(!item.containsLayer(nullptr));
}

void BatchItemTest::names()
{
    // One character over the limit of 60 that the constructors taking a name apply. setName
    // applies no such limit and keeps all 61.
    const QString longName(61, QLatin1Char('n'));
    QCOMPARE(BatchItem(m_project).name(), QStringLiteral("Untitled export"));
    QCOMPARE(BatchItem(m_project->layers(), longName).name(), longName.left(60));
    QCOMPARE(BatchItem(QList<BatchItemEntry>(), longName).name(), longName.left(60));

    BatchItem item(m_project);
    QSignalSpy spy(&item, &BatchItem::nameChanged);
    item.setName(longName);
    // Setting the same name again still emits nameChanged, hence the count of 2.
    item.setName(longName);
    QCOMPARE(item.name(), longName);
    QCOMPARE(spy.count(), 2);
}

void BatchItemTest::displayName()
{
    m_title->setCurrentIndex(2);
    const BatchItem item(m_project->layers(), QStringLiteral("x"));
    QCOMPARE(item.displayName(QStringLiteral("\n")), QStringLiteral("Backdrop\nTitle (item 3)"));

    // Title's current item is still index 2, so reading item 1 here shows that the number comes
    // from the id in the entry and not from the layer's current state.
    const BatchItem first({{m_title, m_title->item(0)->id()}}, QStringLiteral("y"));
    QCOMPARE(first.displayName(QStringLiteral(", ")), QStringLiteral("Title (item 1)"));
}

void BatchItemTest::toJson()
{
    const BatchItem item({{m_backdrop, QUuid()}, {m_title, m_title->item(2)->id()}}, QStringLiteral("Poster"));
    const QJsonObject json = item.toJson();
    // QJsonObject keeps its keys sorted, so layers comes before name in whatever order they were
    // inserted.
    QCOMPARE(json.keys(), (QStringList{"layers", "name"}));
    QCOMPARE(json.value("name").toString(), QStringLiteral("Poster"));
    const QJsonArray layers = json.value("layers").toArray();
    QCOMPARE(layers.size(), 2);
    QCOMPARE(layers.at(0).toObject().value("layerId").toString(), m_backdrop->id().toString());
    QCOMPARE(layers.at(0).toObject().value("itemId").toString(), nullIdText);
    const QString itemId = layers.at(1).toObject().value("itemId").toString();
    QVERIFY(QRegExp(QStringLiteral("\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}")).exactMatch(itemId));
    QCOMPARE(QUuid(itemId), m_title->item(2)->id());

    QCOMPARE(BatchItem(m_project).toJson().value("layers").toArray(), QJsonArray());
}

void BatchItemTest::fromJson_data()
{
    // Qt Test runs this function before the init of the first row, so the layers do not exist yet
    // and the rows can only hold placeholders for their ids. Expected entries are spelled
    // name:index for a layer with items, and name:null or name:set for one without.
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");

    // %1 Backdrop's id, %2 Title's id, %3 Title's second item, %4 an id nobody has.
    QTest::newRow("round trip") << R"({"name":"Poster","layers":[{"layerId":"%1","itemId":"%5"},
                                      {"layerId":"%2","itemId":"%3"}]})"
                                << "Poster" << QStringList{"Backdrop:null", "Title:1"};
    QTest::newRow("flat layer drops its item id") << R"({"name":"a","layers":[{"layerId":"%1","itemId":"%3"}]})"
                                                  << "a" << QStringList{"Backdrop:null"};
    QTest::newRow("item no longer held") << R"({"name":"b","layers":[{"layerId":"%2","itemId":"%4"},
                                               {"layerId":"%1","itemId":"%5"}]})"
                                         << "b" << QStringList{"Backdrop:null"};
    QTest::newRow("unknown layer") << R"({"name":"c","layers":[{"layerId":"%4","itemId":"%5"}]})" << "c"
                                   << QStringList();
    // Only the last of the four elements survives: "Title" is no id and matches no layer, "second"
    // names no item that Title holds, 7 is not an object, and the unusable item id 12 does no harm
    // to Backdrop, which has no items.
    QTest::newRow("malformed ids") << R"({"name":"d","layers":[{"layerId":"Title","itemId":"%3"},
                                         {"layerId":"%2","itemId":"second"}, 7, {"layerId":"%1","itemId":12}]})"
                                   << "d" << QStringList{"Backdrop:null"};
    QTest::newRow("long name") << QStringLiteral(R"({"name":"%1"})").arg(QString(70, QLatin1Char('x')))
                               << QString(60, QLatin1Char('x')) << QStringList();
    // A name of the wrong type replaces the default name with an empty one, and an object in place
    // of the array gives no entries.
    QTest::newRow("name not a string") << R"({"name":5,"layers":{}})" << "" << QStringList();
}

void BatchItemTest::fromJson()
{
    QFETCH(QString, json);
    QFETCH(QString, name);
    QFETCH(QStringList, entries);

    const QString text = json.replace(QLatin1String("%1"), m_backdrop->id().toString())
                             .replace(QLatin1String("%2"), m_title->id().toString())
                             .replace(QLatin1String("%3"), m_title->item(1)->id().toString())
                             .replace(QLatin1String("%4"), QUuid::createUuid().toString())
                             .replace(QLatin1String("%5"), nullIdText);
    BatchItem item(m_project);
    item.fromJson(QJsonDocument::fromJson(text.toUtf8()).object(), m_project);
    QCOMPARE(item.name(), name);

    QStringList read;
    for (const BatchItemEntry &entry : item.entries()) {
        const auto *multi = qobject_cast<const Project::MultiLayer *>(entry.layer.data());
        // indexOfItemId turns an id that differs in every run into a position that a row can
        // state, such as Title:1 for the second item.
        read.append(entry.layer->name() + QLatin1Char(':')
                    + (multi ? QString::number(multi->indexOfItemId(entry.itemId))
                             : (entry.itemId.isNull() ? QStringLiteral("null") : QStringLiteral("set"))));
    }
    QCOMPARE(read, entries);

    // What was read writes back the same.
    BatchItem again(m_project);
    again.fromJson(item.toJson(), m_project);
    QCOMPARE(again.toJson(), item.toJson());
}

void BatchItemTest::entriesOfDestroyedLayers()
{
    const BatchItem item({{m_backdrop, QUuid()}, {m_title, m_title->item(0)->id()}}, QStringLiteral("x"));
    // The entry outlives its layer: its pointer reads as null afterwards and entries still has two
    // elements, while displayName and toJson pass over the dead one.
    m_project->removeLayer(m_backdrop);
    delete m_backdrop;
    QCOMPARE(item.entries().size(), 2);
    QVERIFY(!item.entries().at(0).layer);
    QCOMPARE(item.displayName(QStringLiteral("\n")), QStringLiteral("Title (item 1)"));
    QCOMPARE(item.toJson().value("layers").toArray().size(), 1);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, BatchItemTest)
#include "tst_batchitem.moc"
