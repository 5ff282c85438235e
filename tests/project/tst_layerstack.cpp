/*
 * Checks how a project keeps its layer stack in order: where inserts land, which selection indexes
 * count, what an image import does to layers, selection and undo history, and how the item count
 * follows the layers. QtTest calls init() before each test function and data row, so cases start
 * from a new, empty project. Tests that need images write them to the test root first, and where
 * signals are counted the spy is attached after the setup, so just the step under test shows.
 */
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/LayerRemove.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QUndoStack>

#include <memory>

namespace {

// The file format follows the suffix in name, as save() is given none. A failed write ends the
// run, because QtTest's checking macros return without a value and cannot be used here.
QString layerStackImage(const QString &name, const QSize &size)
{
    const QString path = TestSupport::testRoot() + QLatin1Char('/') + name;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    if (!image.save(path))
        qFatal("cannot write test image");
    return path;
}

} // namespace

class LayerStackTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void insertIndexesAreClamped_data();
    void insertIndexesAreClamped();
    void invalidSelectionIndexesAreIgnored();
    void imageLayerFromFile();
    void imageLayerFromUnreadableFile();
    void itemCountFollowsTheLayers();

private:
    LayerPtr solid(const QString &name);

    std::unique_ptr<Project::Project> m_project;
};

void LayerStackTest::init()
{
    m_project = std::make_unique<Project::Project>(QSize(1200, 1800));
}

LayerPtr LayerStackTest::solid(const QString &name)
{
    // The layer is not in the stack yet; the caller has to pass it to addLayer().
    auto *layer = new Project::SolidLayer(m_project.get());
    layer->setName(name);
    return layer;
}

void LayerStackTest::insertIndexesAreClamped_data()
{
    // The rows rely on the two layers the test adds first, which leave 0 to 2 as insert positions:
    // -5 is raised to 0, while 3 and 1000000 are lowered to 2.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("position");
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("last") << 2 << 2;
    QTest::newRow("past the end") << 3 << 2;
    QTest::newRow("far past the end") << 1000000 << 2;
}

void LayerStackTest::insertIndexesAreClamped()
{
    QFETCH(int, index);
    QFETCH(int, position);
    m_project->addLayer(solid(QStringLiteral("a")), 0);
    m_project->addLayer(solid(QStringLiteral("b")), 1);
    LayerPtr layer = solid(QStringLiteral("new"));
    QSignalSpy added(m_project.get(), &Project::Project::layerAdded);
    m_project->addLayer(layer, index);
    QCOMPARE(m_project->indexOfLayer(layer), position);
    QCOMPARE(m_project->layerCount(), 3);
    QCOMPARE(added.size(), 1);
}

void LayerStackTest::invalidSelectionIndexesAreIgnored()
{
    for (const char *name : {"a", "b", "c"})
        m_project->addLayer(solid(name), m_project->layerCount());
    // Of these just 2 and 0 exist in a stack of three. The others drop out without cancelling the
    // selection, and the result comes in stack order, not in the order asked for.
    m_project->selectLayers({-1, 2, 3, 1000, 0});
    QCOMPARE(m_project->selectedLayerCount(), 2);
    QCOMPARE(m_project->selectedLayers(), QList<LayerPtr>({m_project->layers().at(0), m_project->layers().at(2)}));
    m_project->selectLayers({});
    QCOMPARE(m_project->firstSelectedIndex(-1), -1);
}

void LayerStackTest::imageLayerFromFile()
{
    m_project->addLayer(solid(QStringLiteral("top")), 0);
    m_project->addLayer(solid(QStringLiteral("bottom")), 1);
    // Selecting the lower layer makes 1 the expected position, distinct from the top (0) and the
    // end (2).
    m_project->selectLayer(m_project->layers().at(1), true);
    const QString path = layerStackImage(QStringLiteral("photo.png"), QSize(80, 60));

    QSignalSpy mismatch(m_project.get(), &Project::Project::canvasSizeMismatch);
    m_project->addImageLayer(path);
    // The new layer goes above the first selected one, as the only selected layer.
    QCOMPARE(m_project->layerCount(), 3);
    auto *layer = qobject_cast<Project::ImageLayer *>(m_project->layers().at(1));
    QVERIFY(layer);
    QCOMPARE(layer->fileName(), path);
    QCOMPARE(m_project->selectedLayers(), QList<LayerPtr>({static_cast<LayerPtr>(layer)}));
    // Only the first layer of a project asks to fit the canvas.
    QCOMPARE(mismatch.size(), 0);
    // The plain addLayer() calls and the selection left no undo step, so the import is the single
    // entry.
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_project->undoStack()->text(0), QStringLiteral("Add image layer: %1").arg(layer->name()));
    m_project->undoStack()->undo();
    QCOMPARE(m_project->layerCount(), 2);
    QCOMPARE(m_project->selectedLayerCount(), 0);

    Project::Project empty(QSize(1200, 1800));
    QSignalSpy firstMismatch(&empty, &Project::Project::canvasSizeMismatch);
    empty.addImageLayer(path);
    QCOMPARE(firstMismatch.size(), 1);
    QCOMPARE(firstMismatch.first(), QVariantList({80, 60}));
    // Undone and redone, the import replays the document and asks nothing.
    empty.undoStack()->undo();
    QCOMPARE(empty.layerCount(), 0);
    empty.undoStack()->redo();
    QCOMPARE(empty.layerCount(), 1);
    QCOMPARE(firstMismatch.size(), 1);
}

void LayerStackTest::imageLayerFromUnreadableFile()
{
    const QString path = TestSupport::testRoot() + QStringLiteral("/not-an-image.png");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file opens and has an image suffix, so it is the decoding that fails.
    file.write("plain words, no picture");
    file.close();
    QSignalSpy failed(m_project.get(), SIGNAL(importFailed(QString, QString)));
    m_project->addImageLayer(path);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!failed.first().at(0).toString().isEmpty());
    QCOMPARE(failed.first().at(1).toString(), path);
    QCOMPARE(m_project->layerCount(), 0);
    QCOMPARE(m_project->undoStack()->count(), 0);
    // Looks through the object tree, since a layer created but not inserted would not show in
    // layerCount().
    QVERIFY(m_project->findChildren<Project::ImageLayer *>().isEmpty());
}

void LayerStackTest::itemCountFollowsTheLayers()
{
    const auto assets = m_project->assetManager().lock();
    const QString path = layerStackImage(QStringLiteral("item.png"), QSize(20, 20));
    auto *image = new Project::ImageLayer(assets->assetForFile(path), m_project.get());
    const LayerPtr imageLayer = image;
    image->addItem(assets->assetForFile(path));
    image->addItem(assets->assetForFile(path));
    auto *text = new Project::TextLayer(QStringLiteral("one"), QFont(), m_project.get());
    m_project->addLayer(image, 0);
    m_project->addLayer(text, 1);
    m_project->addLayer(solid(QStringLiteral("plain")), 2);
    // The image layer counts three, one from its constructor and two added; the text layer counts
    // one and the solid layer none.
    QCOMPARE(m_project->itemCount(), 4);
    QCOMPARE(m_project->multiItemLayers(), QList<LayerPtr>({imageLayer}));

    image->addItem(assets->assetForFile(path));
    QCOMPARE(m_project->itemCount(), 5);
    // push() runs the command at once, so the count falls from 5 to 1 before the next line.
    m_project->undoStack()->push(new Project::Commands::LayerRemove(m_project.get(), {{0, imageLayer}}));
    QCOMPARE(m_project->itemCount(), 1);
    m_project->undoStack()->undo();
    QCOMPARE(m_project->itemCount(), 5);
    QCOMPARE(m_project->indexOfLayer(image), 0);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, LayerStackTest)
#include "tst_layerstack.moc"
