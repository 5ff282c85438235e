/*
 * Checks the document object of the program, Project::Project, through its public interface:
 * construction defaults, canvas and output settings, layers and their items, selection, zoom and
 * pan, destruction and the order of its meta-methods. Tests build a fresh project, apply an edit
 * and compare both the resulting state and the signals sent. ProjectSignals does the signal half
 * by spying on the project and returning the counts as sorted text, while PlainLayer and ItemLayer
 * supply layers with known sizes and item counts. The setters and zoom tests are table driven: a
 * row carries a function that edits the project, plus the signals and modified flag expected
 * afterwards. The tests share one documents folder, which initTestCase must set up before a
 * project derives its default name from it.
 */
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/LayerItem.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/ProjectTemplate.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationPrint.h"
#include "project/export/FormatPNG.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUndoStack>
#include <QtTest/QTest>

#include <functional>
#include <map>
#include <memory>

using Project::Layer;

namespace {

// The smallest concrete layers: a flat layer without items and a layer with image-like items.
class PlainLayer : public Layer
{
public:
    explicit PlainLayer(QObject *parent)
        : Layer(parent)
    {
    }
    int contentWidth() const override { return 0; }
    int contentHeight() const override { return 0; }
    LayerType type() const override { return Solid; }
};

class ItemLayer : public Project::MultiLayer
{
public:
    // The default of 800x600 differs from the 1200x1800 canvas of a new project, which is what
    // lets canvasSizeMismatch use it to provoke or rule out the mismatch signal.
    ItemLayer(QObject *parent, int items, QSize size = QSize(800, 600))
        : MultiLayer(parent)
        , m_size(size)
    {
        // The new items are children of the layer, so the layer frees those still parented to it.
        for (int i = 0; i < items; ++i)
            appendItem(new Project::LayerItem(this));
    }
    int contentWidth() const override { return m_size.width(); }
    int contentHeight() const override { return m_size.height(); }
    LayerType type() const override { return Image; }

private:
    QSize m_size;
};

// Counts every signal of a project by name.
class ProjectSignals
{
public:
    // The project must be fully built before this runs: signals sent by its constructor are not
    // recorded, so tests start from zero counts.
    explicit ProjectSignals(QObject *object)
    {
        // metaObject() is virtual, so this sees the object's real class. Starting at
        // methodOffset() leaves out inherited signals such as destroyed() and objectNameChanged(),
        // which would otherwise appear in the lists.
        const QMetaObject *meta = object->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace(QString::fromLatin1(method.methodSignature()),
                                std::make_unique<QSignalSpy>(object, method));
        }
    }
    // "name:count" of every signal emitted since the last call, in signature order.
    QStringList take()
    {
        // The map is keyed by full signature, and QString ordering puts capitals before small
        // letters. Expected lists must follow that order: layerSelectionChanged comes before
        // layersChanged, and renderChanged before renderingIntentChanged.
        QStringList result;
        for (auto &entry : m_spies) {
            // Signals that did not fire are left out, so an empty list means silence. Cutting at
            // the bracket drops the argument types, so two overloads that both fired would give
            // two entries with the same name.
            if (!entry.second->isEmpty())
                result.append(entry.first.left(entry.first.indexOf('(')) + QLatin1Char(':')
                              + QString::number(entry.second->count()));
            // Clearing makes the next take() count from here. A test that skips a take() carries
            // the earlier signals into its next comparison.
            entry.second->clear();
        }
        return result;
    }

private:
    std::map<QString, std::unique_ptr<QSignalSpy>> m_spies;
};

QString documentsFolder()
{
    return TestSupport::testRoot() + QStringLiteral("/documents");
}

} // namespace

// QtTest keeps table cells as QVariant values, so a std::function column needs its metatype
// declared. The macro has to stand at global scope and ahead of the first addColumn or QFETCH that
// uses the type; the ProjectEdit alias names the same type and needs no declaration of its own.
Q_DECLARE_METATYPE(std::function<void(Project::Project &)>)

using ProjectEdit = std::function<void(Project::Project &)>;

class ProjectTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newProject();
    void constructors_data();
    void constructors();
    void defaultNameSkipsExistingFiles();
    void newProjectRestartsLayerNames();
    void setters_data();
    void setters();
    void copyMetaFromForgetsDestroyedLayer();
    void outputLists();
    void itemList();
    void relinkMarksModified();
    void addLayerPositionsAndSignals();
    void canvasSizeMismatch_data();
    void canvasSizeMismatch();
    void removeLayer();
    void removedLayerIsNotRelayed();
    void itemCountAndExportItems();
    void selection();
    void zoom_data();
    void zoom();
    void panClamp();
    void fitZoom();
    void destructionFreesWhatItHolds();
    void metaObjectLayout();
};

// QtTest runs this before the other test functions and skips them if it fails. That matters here
// because defaultNameSkipsExistingFiles creates and removes files in the documents folder.
void ProjectTest::initTestCase()
{
    // New projects are named after the files already in the documents folder: give the tests one.
    QVERIFY(QDir().mkpath(documentsFolder()));
    QFile dirs(TestSupport::testRoot() + QStringLiteral("/config/user-dirs.dirs"));
    QVERIFY(QDir().mkpath(TestSupport::testRoot() + QStringLiteral("/config")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write(QByteArray("XDG_DOCUMENTS_DIR=\"") + QFile::encodeName(documentsFolder()) + "\"\n");
    // The file must be closed first so that the buffered line is on disk when QStandardPaths reads
    // it. The comparison below then proves that the redirection took effect.
    dirs.close();
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documentsFolder());
}

// Pins the defaults that other tests rely on without restating them: the 1200x1800 canvas, 300
// dpi, fit mode switched on at level 1.0, viewer mode 1 and a single output that follows the
// canvas.
void ProjectTest::newProject()
{
    Project::Project project;
    QVERIFY(project.layers().isEmpty());
    QCOMPARE(project.batchOutputs().size(), 1);
    const Project::Export::BatchOutput *output = project.batchOutputs().first();
    QCOMPARE(QSize(output->width(), output->height()), QSize(1200, 1800));
    QCOMPARE(output->sizeMode(), Project::Export::BatchOutput::MatchCanvas);
    // The default output is a child of the project, unlike the outputs that outputLists creates
    // without a parent and hands over.
    QCOMPARE(output->parent(), &project);
    QCOMPARE(project.templateId(), 1000);
    QCOMPARE(QSize(project.width(), project.height()), QSize(1200, 1800));
    QCOMPARE(project.dpi(), 300);
    QCOMPARE(project.background(), QColor(0, 0, 0, 0));
    QCOMPARE(project.workspaceProfile(), ColorManagement::SRGB);
    QCOMPARE(project.renderingIntent(), ColorManagement::PERCEPTUAL);
    QVERIFY(project.zoomToFit());
    QCOMPARE(project.zoomLevel(), 1.0f);
    QCOMPARE(project.viewerMode(), 1);
    QVERIFY(project.layerToolHistogram());
    QVERIFY(!project.modified());
    QVERIFY(project.undoStack());
    QVERIFY(!project.assetManager().expired());
    QVERIFY(project.printSettings());
    QVERIFY(!project.exportFormat());
    QVERIFY(project.batchItems().isEmpty());
    QCOMPARE(project.exportSize(), QSize(0, 0));
    QCOMPARE(project.itemCount(), 0);
    QVERIFY(project.thumbnail().isNull());
    QVERIFY(project.lastSavePath().isEmpty());
}

// The kind column picks the constructor; the other columns are expected results and are not passed
// to it. The template number 3002 and the size 640x480 are repeated as literals in constructors(),
// so a changed row needs the same change there.
void ProjectTest::constructors_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("templateId");

    QTest::newRow("plain") << 0 << QSize(1200, 1800) << 300 << 1000;
    QTest::newRow("13x18 template") << 1 << QSize(1534, 2126) << 300 << 3002;
    QTest::newRow("size") << 2 << QSize(640, 480) << 300 << 1000;
}

void ProjectTest::constructors()
{
    QFETCH(int, kind);
    QFETCH(QSize, size);
    QFETCH(int, dpi);
    QFETCH(int, templateId);

    std::unique_ptr<Project::Project> project;
    if (kind == 0)
        project = std::make_unique<Project::Project>();
    else if (kind == 1)
        project = std::make_unique<Project::Project>(*Project::ProjectTemplate::forId(3002));
    else
        project = std::make_unique<Project::Project>(QSize(640, 480));

    QCOMPARE(QSize(project->width(), project->height()), size);
    QCOMPARE(project->dpi(), dpi);
    QCOMPARE(project->templateId(), templateId);
    QVERIFY(!project->modified());
    // The default output matches the canvas it was made for.
    const Project::Export::BatchOutput *output = project->batchOutputs().first();
    QCOMPARE(QSize(output->width(), output->height()), size);
    // The output pointer was fetched before the resize, so the second comparison shows that the
    // existing output is adjusted in place. It must become 100x50 whichever constructor made the
    // project.
    project->setCanvasSize(QSize(100, 50), false);
    QCOMPARE(QSize(output->width(), output->height()), QSize(100, 50));
}

// The first project finds no file and takes the plain dated name. With the plain name and "_1"
// both present on disk, the next project has to pass over two candidates and end at "_2".
void ProjectTest::defaultNameSkipsExistingFiles()
{
    const QString base = QStringLiteral("Untitled project ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QDir documents(documentsFolder());
    {
        Project::Project project;
        QCOMPARE(project.name(), base);
        QCOMPARE(project.filePath(), documents.absoluteFilePath(base + QStringLiteral(".brelvo")));
    }
    // Opening for writing is enough to create an empty file, and the QFile closes it at the end of
    // each pass. Only existence matters for the name search, not content.
    for (const QString &name : {base, base + QStringLiteral("_1")}) {
        QFile file(documents.absoluteFilePath(name + QStringLiteral(".brelvo")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Project::Project project;
    QCOMPARE(project.name(), base + QStringLiteral("_2"));
    QCOMPARE(project.filePath(), documents.absoluteFilePath(base + QStringLiteral("_2.brelvo")));
    // The folder is shared by the whole run, so the files are removed to keep them from affecting
    // the default names of later projects.
    for (const QString &name : {base, base + QStringLiteral("_1")})
        QFile::remove(documents.absoluteFilePath(name + QStringLiteral(".brelvo")));
}

// Layers take their default name at construction, without being added to the project. The
// numbering has reached 2 under the first project and is back at 1 once the second exists. The
// layers are stack objects declared after their parent, so they are destroyed first and the
// project does not try to delete them.
void ProjectTest::newProjectRestartsLayerNames()
{
    Project::Project first;
    PlainLayer one(&first);
    PlainLayer two(&first);
    QCOMPARE(two.name(), QStringLiteral("Layer 2"));
    Project::Project second;
    PlainLayer again(&second);
    QCOMPARE(again.name(), QStringLiteral("Layer 1"));
}

// Rows come mostly in pairs: setting the value a new project already has must be silent and leave
// it unmodified, while a different value must mark it modified. The "same" rows therefore depend
// on the defaults checked in newProject and must change along with them.
void ProjectTest::setters_data()
{
    QTest::addColumn<ProjectEdit>("edit");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<bool>("modified");

    QTest::newRow("same dpi") << ProjectEdit([](Project::Project &p) { p.setDpi(300); }) << QStringList() << false;
    QTest::newRow("dpi") << ProjectEdit([](Project::Project &p) { p.setDpi(150); })
                         << QStringList{"canvasDPIChanged:1", "renderChanged:1"} << true;
    QTest::newRow("same size") << ProjectEdit([](Project::Project &p) { p.setCanvasSize(QSize(1200, 1800), true); })
                               << QStringList() << false;
    // The second argument of setCanvasSize decides whether renderChanged follows
    // canvasSizeChanged. The document is marked modified either way.
    QTest::newRow("size without render")
        << ProjectEdit([](Project::Project &p) { p.setCanvasSize(QSize(1200, 900), false); })
        << QStringList{"canvasSizeChanged:1"} << true;
    QTest::newRow("size with render") << ProjectEdit([](Project::Project &p) { p.setCanvasSize(QSize(10, 10), true); })
                                      << QStringList{"canvasSizeChanged:1", "renderChanged:1"} << true;
    QTest::newRow("same background")
        << ProjectEdit([](Project::Project &p) { p.setBackground(QColor(0, 0, 0, 0)); }) << QStringList() << false;
    QTest::newRow("background") << ProjectEdit([](Project::Project &p) { p.setBackground(Qt::white); })
                                << QStringList{"canvasBackgroundChanged:1", "renderChanged:1"} << true;
    // Two calls but one expected signal: the first sets the default again and must stay silent, so
    // the count of 1 belongs to the second call. The intent row works the same way.
    QTest::newRow("profile") << ProjectEdit([](Project::Project &p) {
        p.setWorkspaceProfile(ColorManagement::SRGB);
        p.setWorkspaceProfile(ColorManagement::PROPHOTO);
    }) << QStringList{"renderChanged:1", "workspaceProfileChanged:1"} << true;
    QTest::newRow("intent") << ProjectEdit([](Project::Project &p) {
        p.setRenderingIntent(ColorManagement::PERCEPTUAL);
        p.setRenderingIntent(ColorManagement::ABSOLUTE);
    }) << QStringList{"renderChanged:1", "renderingIntentChanged:1"} << true;
    QTest::newRow("same template") << ProjectEdit([](Project::Project &p) { p.setTemplateId(1000); })
                                   << QStringList() << false;
    // Template, histogram choice, export format and print settings mark the project modified
    // without sending a signal of their own, so a listener cannot learn of these changes from the
    // project.
    QTest::newRow("template") << ProjectEdit([](Project::Project &p) { p.setTemplateId(4000); }) << QStringList()
                              << true;
    QTest::newRow("same histogram choice")
        << ProjectEdit([](Project::Project &p) { p.setLayerToolHistogram(true); }) << QStringList() << false;
    QTest::newRow("histogram choice")
        << ProjectEdit([](Project::Project &p) { p.setLayerToolHistogram(false); }) << QStringList() << true;
    QTest::newRow("export format") << ProjectEdit([](Project::Project &p) {
        p.setExportFormat(new Project::Export::FormatPNG());
    }) << QStringList() << true;
    QTest::newRow("print settings") << ProjectEdit([](Project::Project &p) {
        p.setPrintSettings(new Project::Export::DestinationPrint());
    }) << QStringList() << true;
    // None of these five values may mark the document modified. The viewer mode alone is
    // announced, because 0 differs from its default of 1.
    QTest::newRow("transient state") << ProjectEdit([](Project::Project &p) {
        p.setExportSize(QSize(10, 20));
        p.setExportSizeMode(2);
        p.setAddingLayers(true);
        p.setThumbnail(QPixmap(4, 4));
        p.setViewerMode(0);
    }) << QStringList{"viewerModeChanged:1"} << false;
    QTest::newRow("set modified") << ProjectEdit([](Project::Project &p) { p.setModified(true); }) << QStringList()
                                  << true;
}

void ProjectTest::setters()
{
    QFETCH(ProjectEdit, edit);
    QFETCH(QStringList, emitted);
    QFETCH(bool, modified);

    Project::Project project;
    // The spies attach after construction and before the edit, so the list holds just what the
    // edit caused.
    ProjectSignals spies(&project);
    edit(project);
    QCOMPARE(spies.take(), emitted);
    QCOMPARE(project.modified(), modified);
}

// The layer is a child of the project but is never added to its layer list, so the reference has
// to be cleared by the layer's destruction itself and not by removeLayer.
void ProjectTest::copyMetaFromForgetsDestroyedLayer()
{
    Project::Project project;
    auto *layer = new PlainLayer(&project);
    project.setCopyMetaFrom(layer);
    QVERIFY(project.modified());
    QCOMPARE(project.copyMetaFrom(), layer);
    delete layer;
    QCOMPARE(project.copyMetaFrom(), nullptr);
}

// Follows outputs through adding, canvas changes, reordering and removal. The modified flag is
// reset between steps because nearly all of them set it, and a stale flag would hide a missing
// one.
void ProjectTest::outputLists()
{
    using Project::Export::BatchOutput;
    Project::Project project;
    BatchOutput *defaultOutput = project.batchOutputs().first();
    // Edits of the default output are edits of the document.
    defaultOutput->setName(QStringLiteral("Print"));
    QVERIFY(project.modified());
    project.setModified(false);

    QList<BatchOutput *> added;
    for (int i = 0; i < 3; ++i)
        added.append(new BatchOutput(10, 10));
    // An output with this size mode keeps its own size. After the canvas becomes 300x200 it is
    // still 10x10, while the output at index 0, left in its initial mode, takes the new size.
    added.at(2)->setSizeMode(BatchOutput::FilledCrop);
    ProjectSignals spies(&project);
    project.addBatchOutputs(added);
    QCOMPARE(spies.take(), QStringList{"batchOutputsChanged:1"});
    QVERIFY(project.modified());
    QCOMPARE(project.batchOutputs().size(), 4);

    project.setCanvasSize(QSize(300, 200), false);
    spies.take();
    QCOMPARE(QSize(added.at(0)->width(), added.at(0)->height()), QSize(300, 200));
    QCOMPARE(QSize(added.at(2)->width(), added.at(2)->height()), QSize(10, 10));

    project.removeBatchOutput(added.at(0));
    QCOMPARE(spies.take(), QStringList{"batchOutputsChanged:1"});
    project.setModified(false);
    // The removed output must stop following the canvas, so its width stays 300 although the
    // canvas is now 30 wide. The resize also sets the modified flag, hence the reset before the
    // rename that follows.
    project.setCanvasSize(QSize(30, 20), false);
    QCOMPARE(added.at(0)->width(), 300);
    project.setModified(false);
    added.at(0)->setName(QStringLiteral("removed"));
    QVERIFY(!project.modified());
    added.at(1)->setName(QStringLiteral("listed"));
    QVERIFY(project.modified());

    project.updateBatchOutputs({added.at(2), defaultOutput, added.at(1)});
    // The canvasSizeChanged entry comes from the resize to 30x20 above, which no take() has
    // collected yet. The reordering itself accounts for batchOutputsChanged.
    QCOMPARE(spies.take(), (QStringList{"batchOutputsChanged:1", "canvasSizeChanged:1"}));
    QCOMPARE(project.batchOutputs().first(), added.at(2));

    project.removeBatchOutputs({added.at(1), added.at(2)});
    QCOMPARE(spies.take(), QStringList{"batchOutputsChanged:1"});
    QCOMPARE(project.batchOutputs(), QList<BatchOutput *>{defaultOutput});
    // Removed outputs stay alive for the undo command that took them out.
    QCOMPARE(added.at(1)->name(), QStringLiteral("listed"));
    // The project frees the parentless outputs it was given; this one it no longer lists.
    delete added.at(0);
}

// Listing an item also makes the project watch it: a later rename marks the document modified.
void ProjectTest::itemList()
{
    Project::Project project;
    auto *item = new Project::Export::BatchItem(&project);
    ProjectSignals spies(&project);
    project.addBatchItem(item);
    QCOMPARE(spies.take(), QStringList{"batchItemsChanged:1"});
    project.setModified(false);
    item->setName(QStringLiteral("renamed"));
    QVERIFY(project.modified());

    // Removing an item that was never listed still sends the signal and marks the project
    // modified, but leaves the list at one entry. The item lives on the stack and is declared
    // after the project, so it is destroyed before its parent.
    Project::Export::BatchItem unlisted(&project);
    project.setModified(false);
    project.removeBatchItem(&unlisted);
    QCOMPARE(spies.take(), QStringList{"batchItemsChanged:1"});
    QVERIFY(project.modified());
    QCOMPARE(project.batchItems().size(), 1);
    project.removeBatchItem(item);
    QVERIFY(project.batchItems().isEmpty());
}

// The id is random and the project has no layers, so the modified mark does not depend on the
// project using the relinked asset.
void ProjectTest::relinkMarksModified()
{
    Project::Project project;
    emit Project::AssetNotifications::instance()->relinkSuccess(QUuid::createUuid());
    QVERIFY(project.modified());
}

void ProjectTest::addLayerPositionsAndSignals()
{
    Project::Project project;
    auto *a = new PlainLayer(&project);
    auto *b = new PlainLayer(&project);
    auto *c = new PlainLayer(&project);
    auto *d = new PlainLayer(&project);
    auto *e = new PlainLayer(&project);
    ProjectSignals spies(&project);
    project.addLayer(a, 0);
    QCOMPARE(spies.take(), (QStringList{"layerAdded:1", "layerSelectionChanged:1", "layersChanged:1", "renderChanged:1"}));
    QVERIFY(project.modified());
    // A negative position inserts at the front. The list goes from a to b,a, then c at 1 gives
    // b,c,a and d at 2 gives b,c,d,a.
    project.addLayer(b, -5);
    project.addLayer(c, 1);
    QCOMPARE(project.layers(), (QList<LayerPtr>{b, c, a}));
    project.addLayer(d, 2);
    QCOMPARE(project.layers(), (QList<LayerPtr>{b, c, d, a}));
    spies.take();

    project.removeLayer(d);
    spies.take();
    // The pairs are applied in order, so a position counts the layers inserted before it. From
    // b,c,a, putting d at 0 gives d,b,c,a, and 4 is then the end of the list for e. layerAdded is
    // sent per layer, the other signals once for the batch.
    project.addLayers({{0, d}, {4, e}});
    QCOMPARE(project.layers(), (QList<LayerPtr>{d, b, c, a, e}));
    QCOMPARE(spies.take(), (QStringList{"layerAdded:2", "layerSelectionChanged:1", "layersChanged:1", "renderChanged:1"}));

    project.updateLayers({e, a, b, c, d});
    QCOMPARE(spies.take(), (QStringList{"layersChanged:1", "layersReordered:1", "renderChanged:1"}));
    QCOMPARE(project.indexOfLayer(a), 1);
    QCOMPARE(project.layerById(c->id()), c);
    QCOMPARE(project.layerById(QUuid::createUuid()), nullptr);

    // Relayed layer changes.
    project.setModified(false);
    a->setVisible(false);
    QCOMPARE(spies.take(), (QStringList{"layersChanged:1", "renderChanged:1"}));
    QVERIFY(project.modified());

    project.clearLayers();
    // clearLayers reports batchItemsChanged once for each of the five layers. It is first in the
    // list because of the alphabetical order, not because it is sent first.
    QCOMPARE(spies.take().first(), QStringLiteral("batchItemsChanged:5"));
    QVERIFY(!project.hasLayers());
}

// The signal is expected just when a single layer whose size differs from the 1200x1800 canvas
// goes into an empty project and the adding flag is off. The last three rows each break one of
// those conditions.
void ProjectTest::canvasSizeMismatch_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("second");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("mismatches");

    QTest::newRow("first image layer") << false << false << QSize(800, 600) << 1;
    QTest::newRow("same size") << false << false << QSize(1200, 1800) << 0;
    QTest::newRow("while adding") << true << false << QSize(800, 600) << 0;
    QTest::newRow("second layer") << false << true << QSize(800, 600) << 0;
}

void ProjectTest::canvasSizeMismatch()
{
    QFETCH(bool, adding);
    QFETCH(bool, second);
    QFETCH(QSize, size);
    QFETCH(int, mismatches);

    Project::Project project;
    if (second)
        project.addLayer(new PlainLayer(&project), 0);
    // The flag must be set before addLayer, which is where the mismatch is decided.
    project.setAddingLayers(adding);
    QSignalSpy spy(&project, &Project::Project::canvasSizeMismatch);
    project.addLayer(new ItemLayer(&project, 1, size), 0);
    QCOMPARE(spy.count(), mismatches);
    if (mismatches)
        QCOMPARE(spy.first(), (QVariantList{800, 600}));

    // Several layers at once never ask.
    Project::Project other;
    QSignalSpy otherSpy(&other, &Project::Project::canvasSizeMismatch);
    // The same 800x600 layer that triggers the signal through addLayer stays silent through
    // addLayers, even as a batch of one in an empty project.
    other.addLayers({{0, new ItemLayer(&other, 1)}});
    QCOMPARE(otherSpy.count(), 0);
}

// layerSelectionChanged is expected when the removed layer was selected and is absent for the
// unselected one. Removing a layer a second time sends the same signals as the first time.
void ProjectTest::removeLayer()
{
    Project::Project project;
    auto *selected = new PlainLayer(&project);
    auto *plain = new PlainLayer(&project);
    project.addLayers({{0, selected}, {1, plain}});
    project.selectLayer(selected, true);
    ProjectSignals spies(&project);
    project.removeLayer(selected);
    QCOMPARE(spies.take(), (QStringList{"batchItemsChanged:1", "layerRemoved:1", "layerSelectionChanged:1",
                                        "layersChanged:1", "renderChanged:1"}));
    project.removeLayer(plain);
    QCOMPARE(spies.take(), (QStringList{"batchItemsChanged:1", "layerRemoved:1", "layersChanged:1", "renderChanged:1"}));
    // Kept alive and unchanged for the undo command.
    QVERIFY(selected->selected());
    project.removeLayer(plain);
    QCOMPARE(spies.take(), (QStringList{"batchItemsChanged:1", "layerRemoved:1", "layersChanged:1", "renderChanged:1"}));

    // Removing an unlisted layer reports as usual but must not count its items twice.
    auto *items = new ItemLayer(&project, 2);
    project.addLayer(items, 0);
    project.removeLayer(items);
    // The first removal takes the count from 2 to 0; subtracting the items again would give -2.
    project.removeLayer(items);
    QCOMPARE(project.itemCount(), 0);
}

void ProjectTest::removedLayerIsNotRelayed()
{
    Project::Project project;
    auto *layer = new PlainLayer(&project);
    project.addLayer(layer, 0);
    project.removeLayer(layer);
    project.setModified(false);
    ProjectSignals spies(&project);
    layer->setVisible(false);
    QCOMPARE(spies.take(), QStringList());
    QVERIFY(!project.modified());

    // Adding the layer back must restore the relay exactly once. A connection left over from the
    // first time would show up as counts of 2.
    project.addLayer(layer, 0);
    spies.take();
    layer->setVisible(true);
    QCOMPARE(spies.take(), (QStringList{"layersChanged:1", "renderChanged:1"}));
}

// itemCount is a running total that must follow layers being added and removed as well as items
// changing inside a listed layer. Here it starts at 3 + 1 + 0 = 4, the plain layer contributing
// nothing.
void ProjectTest::itemCountAndExportItems()
{
    Project::Project project;
    auto *images = new ItemLayer(&project, 3);
    auto *single = new ItemLayer(&project, 1);
    auto *plain = new PlainLayer(&project);
    project.addLayers({{0, images}, {1, single}, {2, plain}});
    QCOMPARE(project.itemCount(), 4);
    // A layer with exactly one item does not count as a multi-item layer, so the second layer is
    // left out.
    QCOMPARE(project.multiItemLayers(), QList<LayerPtr>{images});

    images->appendItem(new Project::LayerItem(images));
    QCOMPARE(project.itemCount(), 5);

    // Export items naming the removed item go; the others stay.
    Project::LayerItem *removed = images->item(1);
    // An export item refers to a layer together with an item id, so both entries name the same
    // layer but different items. That shows the clean-up matches the item and not just the layer.
    auto *naming = new Project::Export::BatchItem({{images, removed->id()}}, QStringLiteral("a"), &project);
    auto *other = new Project::Export::BatchItem({{images, images->item(0)->id()}}, QStringLiteral("b"), &project);
    project.addBatchItem(naming);
    project.addBatchItem(other);
    project.setModified(false);
    QSignalSpy spy(&project, &Project::Project::batchItemsChanged);
    images->removeItem(removed);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(project.batchItems(), QList<Project::Export::BatchItem *>{other});
    QVERIFY(project.modified());
    QCOMPARE(project.itemCount(), 4);
    // No export item refers to this one, so the batchItemsChanged count has to stay at 1.
    Project::LayerItem *unnamed = images->item(1);
    images->removeItem(unnamed);
    QCOMPARE(spy.count(), 1);
    // removeItem takes the item out of the layer without deleting it, so the test frees both once
    // the comparisons are done.
    delete removed;
    delete unnamed;

    project.removeLayer(images);
    QCOMPARE(project.itemCount(), 1);
    // The layer held 4 items and lost 2, so it returns with its present 2 and the total is 2 + 1 =
    // 3.
    project.addLayer(images, 0);
    QCOMPARE(project.itemCount(), 3);
}

void ProjectTest::selection()
{
    Project::Project project;
    auto *top = new PlainLayer(&project);
    auto *middle = new PlainLayer(&project);
    auto *bottom = new PlainLayer(&project);
    project.addLayers({{0, top}, {1, middle}, {2, bottom}});
    QCOMPARE(project.firstSelectedIndex(-1), -1);
    QCOMPARE(project.firstSelectedLayer(), nullptr);

    // The indexes are given as 2, 1, but selectedLayers answers in layer order, middle before
    // bottom.
    project.selectLayers({2, 1});
    QCOMPARE(project.selectedLayers(), (QList<LayerPtr>{middle, bottom}));
    QCOMPARE(project.selectedLayerCount(), 2);
    QCOMPARE(project.firstSelectedIndex(-1), 1);

    QSignalSpy spy(&project, &Project::Project::layerSelectionChanged);
    // With true, the old selection is replaced. Two deselections and one selection take place, yet
    // one signal arrives; unblocked, there would be three. With false, as in the next call, the
    // layer joins the current selection.
    project.selectLayer(top, true);
    // Blocked while clearing; the newly selected layer's own change comes through.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(project.selectedLayers(), QList<LayerPtr>{top});
    project.selectLayer(bottom, false);
    QCOMPARE(project.selectedLayerCount(), 2);
    spy.clear();
    project.clearLayerSelection();
    // Two layers were selected and three signals are expected, so the count is not simply the
    // number of layers deselected.
    QCOMPARE(spy.count(), 3);
    QVERIFY(!project.hasSelectedLayers());
}

void ProjectTest::zoom_data()
{
    QTest::addColumn<ProjectEdit>("edit");
    QTest::addColumn<bool>("zoomToFit");
    QTest::addColumn<float>("fixedZoom");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<bool>("modified");

    // The returned functions run after zoom_data has ended, so the factor and this helper are
    // captured by value. For 0.3 the viewport is 360 wide: 360 / 1200 = 0.3, while the height of
    // 100000 allows far more, so the width decides.
    const auto fit = [](float fitZoom) {
        return [fitZoom](Project::Project &p) {
            // A viewport whose width fits the 1200-wide canvas at the given scale.
            p.updateFitZoom(QSize(int(1200 * fitZoom), 100000));
        };
    };
    QTest::newRow("zero") << ProjectEdit([](Project::Project &p) { p.setZoomLevelFixed(0, true); }) << true << 1.0f
                          << QStringList() << false;
    QTest::newRow("negative") << ProjectEdit([](Project::Project &p) { p.setZoomLevelFixed(-1, true); }) << true
                              << 1.0f << QStringList() << false;
    // Values outside the range are refused, not clamped: the fixed level stays 1.0 and fit mode
    // stays on. The next row shows that 32 itself is accepted.
    QTest::newRow("above 32") << ProjectEdit([](Project::Project &p) { p.setZoomLevelFixed(32.5f, false); }) << true
                              << 1.0f << QStringList() << false;
    QTest::newRow("32") << ProjectEdit([](Project::Project &p) { p.setZoomLevelFixed(32, false); }) << false << 32.0f
                        << QStringList{"zoomLevelFixedChanged:1", "zoomToFitChanged:1"} << true;
    // Fit mode is already off when the level is set, and setting the level it already has is still
    // reported.
    QTest::newRow("same zoom") << ProjectEdit([](Project::Project &p) {
        p.setZoomToFit(false);
        p.setZoomLevelFixed(1, true);
    }) << false << 1.0f << QStringList{"zoomLevelFixedChanged:1", "zoomToFitChanged:1"} << true;
    // Stepping starts from the fit zoom, not from the fixed level of 1.0: from 0.3 the next step
    // up is 0.333 and the next step down 0.25. zoomToFitChanged counts 2, one for the new fit
    // value and one for leaving fit mode.
    QTest::newRow("in from fit 0.3") << ProjectEdit([fit](Project::Project &p) {
        fit(0.3f)(p);
        p.zoomIn();
    }) << false << 0.333f << QStringList{"zoomLevelFixedChanged:1", "zoomToFitChanged:2"} << true;
    QTest::newRow("out from fit 0.3") << ProjectEdit([fit](Project::Project &p) {
        fit(0.3f)(p);
        p.zoomOut();
    }) << false << 0.25f << QStringList{"zoomLevelFixedChanged:1", "zoomToFitChanged:2"} << true;
    // There is no step below 0.05, so zooming out keeps fit mode and the document stays
    // unmodified. The one signal comes from updateFitZoom.
    QTest::newRow("out from fit 0.05") << ProjectEdit([fit](Project::Project &p) {
        fit(0.05f)(p);
        p.zoomOut();
    }) << true << 1.0f << QStringList{"zoomToFitChanged:1"} << false;
    // 0.125 steps down to 0.0625, and the step after that switches back to fit mode while the
    // fixed level keeps 0.0625. The inner QCOMPARE returns from the lambda alone, but QtTest still
    // records a failure.
    QTest::newRow("out twice from 0.125") << ProjectEdit([](Project::Project &p) {
        p.setZoomLevelFixed(0.125f, false);
        p.zoomOut();
        QCOMPARE(p.zoomLevelFixed(), 0.0625f);
        p.zoomOut();
    }) << true << 0.0625f << QStringList{"zoomLevelFixedChanged:2", "zoomToFitChanged:2"} << true;
    // A level that is not one of the listed steps stays put: zooming in and out both leave 1.37
    // unchanged, and the single zoomLevelFixedChanged belongs to the initial call.
    QTest::newRow("off the table") << ProjectEdit([](Project::Project &p) {
        p.setZoomLevelFixed(1.37f, false);
        p.zoomIn();
        p.zoomOut();
    }) << false << 1.37f << QStringList{"zoomLevelFixedChanged:1", "zoomToFitChanged:1"} << true;
    QTest::newRow("in at 32") << ProjectEdit([](Project::Project &p) {
        p.setZoomLevelFixed(32, false);
        p.zoomIn();
    }) << false << 32.0f << QStringList{"zoomLevelFixedChanged:1", "zoomToFitChanged:1"} << true;
    // Passing true scales the pan along with the zoom: going from 1 to 2 turns (100, 50) into
    // (200, 100). panChanged counts 2, for the explicit offset and for the rescaling.
    QTest::newRow("rescaled pan") << ProjectEdit([](Project::Project &p) {
        p.setZoomToFit(false);
        p.setPanOffset(QVector2D(100, 50));
        p.setZoomLevelFixed(2, true);
        QCOMPARE(p.panOffset(), QVector2D(200, 100));
    }) << false << 2.0f << QStringList{"panChanged:2", "renderChanged:2", "zoomLevelFixedChanged:1", "zoomToFitChanged:1"} << true;
    // Returning to fit mode sets the pan back to zero but keeps the fixed level of 2.
    QTest::newRow("fit resets pan") << ProjectEdit([](Project::Project &p) {
        p.setZoomLevelFixed(2, false);
        p.setPanOffset(QVector2D(10, 10));
        p.setZoomToFit(true);
        QCOMPARE(p.panOffset(), QVector2D(0, 0));
    }) << true << 2.0f << QStringList{"panChanged:2", "renderChanged:2", "zoomLevelFixedChanged:1", "zoomToFitChanged:2"} << true;
}

void ProjectTest::zoom()
{
    QFETCH(ProjectEdit, edit);
    QFETCH(bool, zoomToFit);
    QFETCH(float, fixedZoom);
    QFETCH(QStringList, emitted);
    QFETCH(bool, modified);

    Project::Project project;
    ProjectSignals spies(&project);
    edit(project);
    QCOMPARE(project.zoomToFit(), zoomToFit);
    QCOMPARE(project.zoomLevelFixed(), fixedZoom);
    QCOMPARE(spies.take(), emitted);
    QCOMPARE(project.modified(), modified);
}

// The pan limit depends on canvas and zoom. At level 1 it is one canvas size, 1200 by 1800; at
// level 3 it is twice that, 2400 by 3600. Setting the offset already in force sends nothing.
void ProjectTest::panClamp()
{
    Project::Project project;
    project.setPanOffset(QVector2D(5000, -5000));
    QCOMPARE(project.panOffset(), QVector2D(1200, -1800));
    project.setZoomLevelFixed(3, false);
    project.setPanOffset(QVector2D(-5000, 5000));
    QCOMPARE(project.panOffset(), QVector2D(-2400, 3600));
    ProjectSignals spies(&project);
    project.setPanOffset(QVector2D(-2400, 3600));
    QCOMPARE(spies.take(), QStringList());
}

void ProjectTest::fitZoom()
{
    Project::Project project;
    QSignalSpy spy(&project, &Project::Project::zoomToFitChanged);
    // 600 / 1200 and 900 / 1800 both give 0.5. Repeating the call with the same viewport must not
    // send zoomToFitChanged again.
    QCOMPARE(project.updateFitZoom(QSize(600, 900)), 0.5f);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(project.updateFitZoom(QSize(600, 900)), 0.5f);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(project.zoomLevel(), 0.5f);
    // The height limits here: 3000 / 1800 is about 1.67 against 3000 / 1200 = 2.5. updateFitZoom
    // answers at most 1.0 in this case, whereas computeFitZoom and fitZoom give the ratio
    // uncapped.
    QCOMPARE(project.updateFitZoom(QSize(3000, 3000)), 1.0f);
    QCOMPARE(project.computeFitZoom(QSize(3000, 3000)), 3000.0f / 1800.0f);
    QCOMPARE(project.fitZoom(), 3000.0f / 1800.0f);
    // A viewport as wide as the canvas ratio fits by width.
    QCOMPARE(project.computeFitZoom(QSize(600, 900)), 0.5f);
    project.setZoomToFit(false);
    // With fit mode off the answer is the fixed level, 1.0, although a 10x10 viewport would need a
    // far smaller factor.
    QCOMPARE(project.updateFitZoom(QSize(10, 10)), 1.0f);
    QCOMPARE(project.zoomLevels().size(), 14);
    // The table is keyed by float and value() needs an equal key, so the key has to be written as
    // 0.333f and not computed as a third.
    QCOMPARE(project.zoomLevels().value(0.333f), QStringLiteral("33.3%"));
    QCOMPARE(project.zoomLevels().firstKey(), 0.0f);
}

// QPointer turns null when its object is deleted, so it can be checked after the project is gone.
// The output and the format are created without a parent, which means the project must have taken
// charge of them when they were set.
void ProjectTest::destructionFreesWhatItHolds()
{
    auto project = std::make_unique<Project::Project>();
    QPointer<Layer> layer = new PlainLayer(project.get());
    project->addLayer(layer, 0);
    QPointer<Project::Export::BatchOutput> output = new Project::Export::BatchOutput(5, 5);
    project->addBatchOutput(output);
    QPointer<Project::Export::DestinationPrint> print = project->printSettings();
    QPointer<Project::Export::Format> format = new Project::Export::FormatPNG();
    project->setExportFormat(format);
    // A weak_ptr is needed here; a shared_ptr held by the test would itself keep the asset manager
    // alive.
    std::weak_ptr<Project::AssetManager> assets = project->assetManager();
    project.reset();
    QVERIFY(!layer);
    QVERIFY(!output);
    QVERIFY(!print);
    QVERIFY(!format);
    QVERIFY(assets.expired());
}

void ProjectTest::metaObjectLayout()
{
    // Signals and slots are looked up by index (automation, queued calls): keep their order.
    const QMetaObject &meta = Project::Project::staticMetaObject;
    // Subtracting methodOffset() makes the indexes relative to Project, so methods inherited from
    // QObject do not shift them. An unknown signature gives -1 before the subtraction and so can
    // never equal an expected index.
    const auto index = [&meta](const char *signature) {
        return meta.indexOfMethod(QMetaObject::normalizedSignature(signature).constData()) - meta.methodOffset();
    };
    QCOMPARE(index("fontsNotFound(QList<QPair<QString,QString>>)"), 0);
    // The two forms of importFailed take an index each, which a caller counting declarations must
    // allow for.
    QCOMPARE(index("importFailed(QString,QString)"), 2);
    QCOMPARE(index("importFailed(QString)"), 3);
    QCOMPARE(index("layerAdded(LayerPtr)"), 9);
    QCOMPARE(index("workspaceProfileChanged(ColorManagement::ColorProfile)"), 15);
    QCOMPARE(index("renderChanged()"), 28);
    QCOMPARE(index("batchOutputsStateChanged()"), 29);
    QCOMPARE(index("layerRenderChanged()"), 31);
    // The total catches additions that the sampled indexes miss, such as a method appended at the
    // end.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 32);

    // Colour settings travel through queued connections.
    Project::Project project;
    QSignalSpy spy(&project, &Project::Project::renderingIntentChanged);
    QList<ColorManagement::RenderingIntent> received;
    // A queued connection copies the argument into an event, which works only if Qt knows the enum
    // as a metatype. The lambda runs later from the event loop, so a plain comparison right after
    // the setter would find the list empty.
    connect(&project, &Project::Project::renderingIntentChanged, this,
            [&received](ColorManagement::RenderingIntent intent) { received.append(intent); }, Qt::QueuedConnection);
    project.setRenderingIntent(ColorManagement::ABSOLUTE);
    BRELVO_TRY_COMPARE(received, QList<ColorManagement::RenderingIntent>{ColorManagement::ABSOLUTE});
}

// The tests need a QGuiApplication because the setters table creates a QPixmap, which cannot be
// used without one.
BRELVO_TEST_MAIN_WITH(QGuiApplication, ProjectTest)
#include "tst_project.moc"
