/*
 * Checks which combinations of layer items a batch export runs through and how the summary
 * sentence counts them. Each test fills a fresh project, made by init and torn down by cleanup,
 * with named layers. contentVariations turns these into batch items, which describe flattens to
 * text so that order and choice are compared in one step. batchSummary counts from the project's
 * layers or from its custom list, depending on its flag.
 */
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/BatchSummary.h"
#include "project/export/ContentVariations.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QtTest/QTest>

#include <memory>

using namespace Project::Export;

namespace {

// The constructor's text makes item 0, so the loop starts at 1 and item i holds the text i. Even
// items = 0 gives a layer of one item; a test that wants none must leave the layer out, as summary
// does.
Project::TextLayer *textLayer(Project::Project *project, int items)
{
    auto *layer = new Project::TextLayer(QStringLiteral("0"), project);
    for (int i = 1; i < items; ++i)
        layer->appendItem(new Project::TextLayerItem(QString::number(i), layer));
    return layer;
}

// The combinations as "layer:item" lists, item -1 for a layer without items.
QStringList describe(const QList<BatchItem *> &items)
{
    QStringList lines;
    for (const BatchItem *item : items) {
        QStringList parts;
        for (const BatchItemEntry &entry : item->entries()) {
            // A solid layer is no MultiLayer, so the cast gives null and the entry reads
            // "solid:-1".
            const auto *multi = qobject_cast<const Project::MultiLayer *>(entry.layer.data());
            parts.append(QStringLiteral("%1:%2").arg(entry.layer->name()).arg(multi ? multi->indexOfItemId(entry.itemId) : -1));
        }
        lines.append(parts.join(QLatin1Char(' ')));
    }
    return lines;
}

} // namespace

class ContentVariationsTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test and each data row, so outputs removed for one row are
    // back for the next.
    void init();
    void cleanup();
    void combinations();
    void singleModeAndHiddenLayers();
    void summary_data();
    void summary();

private:
    void addLayer(Project::Layer *layer, const QString &name);
    std::unique_ptr<Project::Project> m_project;
};

void ContentVariationsTest::init()
{
    m_project.reset(new Project::Project);
}

void ContentVariationsTest::cleanup()
{
    m_project.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ContentVariationsTest::addLayer(Project::Layer *layer, const QString &name)
{
    layer->setName(name);
    // Appends at the end, so the first layer a test adds gets index 0.
    m_project->addLayer(layer, m_project->layerCount());
}

void ContentVariationsTest::combinations()
{
    // The layer at index 0 holds a and b, the one at index 1 x and y: the top layer changes slowest.
    addLayer(textLayer(m_project.get(), 2), QStringLiteral("top"));
    addLayer(textLayer(m_project.get(), 2), QStringLiteral("under"));
    addLayer(new Project::SolidLayer, QStringLiteral("solid"));
    // 2 x 2 x 1 items make four combinations, and each lists its layers from the last to the
    // first.
    const QList<BatchItem *> items = contentVariations(m_project.get());
    QCOMPARE(describe(items), (QStringList{QStringLiteral("solid:-1 under:0 top:0"), QStringLiteral("solid:-1 under:1 top:0"),
                                            QStringLiteral("solid:-1 under:0 top:1"), QStringLiteral("solid:-1 under:1 top:1")}));
    // The results are children of the project but not in its batch list, and the caller deletes
    // them. A deleted QObject leaves its parent, so cleanup does not destroy it again; if a check
    // returns early, the project still takes its children along.
    for (BatchItem *item : items) {
        QCOMPARE(item->parent(), m_project.get());
        QVERIFY(!m_project->batchItems().contains(item));
    }
    qDeleteAll(items);
}

void ContentVariationsTest::singleModeAndHiddenLayers()
{
    Project::TextLayer *all = textLayer(m_project.get(), 3);
    // A hidden layer still varies: all three of its items appear in the result.
    all->setVisible(false);
    addLayer(all, QStringLiteral("all"));
    Project::TextLayer *single = textLayer(m_project.get(), 4);
    // In Single mode a layer gives only its export item, so these four items count as one and the
    // total is 3 x 1 x 1 = 3.
    single->setExportMode(Project::MultiLayer::Single);
    single->setExportIndex(2);
    addLayer(single, QStringLiteral("single"));
    addLayer(textLayer(m_project.get(), 1), QStringLiteral("one"));
    const QList<BatchItem *> items = contentVariations(m_project.get());
    QCOMPARE(describe(items), (QStringList{QStringLiteral("one:0 single:2 all:0"), QStringLiteral("one:0 single:2 all:1"),
                                            QStringLiteral("one:0 single:2 all:2")}));
    qDeleteAll(items);
    QCOMPARE(batchSummary(m_project.get(), true), QStringLiteral("3 images will be exported (3 items to 1 output format)"));
}

void ContentVariationsTest::summary_data()
{
    QTest::addColumn<int>("layerItems");
    QTest::addColumn<int>("exportItems");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<bool>("contentVariations");
    QTest::addColumn<QString>("expected");

    // Images are items times outputs, here 3 x 2 = 6. With contentVariations false the custom list
    // alone supplies the items, so that row gives 2 x 3 = 6 and its three layer items play no
    // part.
    QTest::newRow("three items, two outputs") << 3 << 0 << 2 << true << "6 images will be exported (3 items to 2 output formats)";
    QTest::newRow("one and one") << 1 << 0 << 1 << true << "1 image will be exported (1 item to 1 output format)";
    // Without outputs the sentence still counts, with 0 images; it is the lack of items that gives
    // "Nothing selected".
    QTest::newRow("no outputs") << 2 << 0 << 0 << true << "0 images will be exported (2 items to 0 output formats)";
    QTest::newRow("no layers") << 0 << 0 << 1 << true << "Nothing selected for batch export.";
    QTest::newRow("custom list") << 3 << 2 << 3 << false << "6 images will be exported (2 items to 3 output formats)";
    QTest::newRow("empty custom list") << 3 << 0 << 1 << false << "Nothing selected for batch export.";
}

void ContentVariationsTest::summary()
{
    QFETCH(int, layerItems);
    QFETCH(int, exportItems);
    QFETCH(int, outputs);
    // Inside this slot the name is the flag and hides the function contentVariations.
    QFETCH(bool, contentVariations);
    QFETCH(QString, expected);

    if (layerItems > 0)
        addLayer(textLayer(m_project.get(), layerItems), QStringLiteral("text"));
    for (int i = 0; i < exportItems; ++i)
        m_project->addBatchItem(new BatchItem(m_project->layers(), QStringLiteral("item"), m_project.get()));
    // A new project starts with one output, so the row without outputs has to remove it. At most
    // one of the two loops does any work.
    while (m_project->batchOutputs().size() > outputs)
        m_project->removeBatchOutput(m_project->batchOutputs().last());
    while (m_project->batchOutputs().size() < outputs)
        m_project->addBatchOutput(new BatchOutput(100, 100));
    QCOMPARE(batchSummary(m_project.get(), contentVariations), expected);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, ContentVariationsTest)
#include "tst_variation.moc"
