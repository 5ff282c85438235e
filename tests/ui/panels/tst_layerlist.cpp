// Mouse input through the window system, so a drag sees the pressed button.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/Constants.h"
#include "project/ImageLayer.h"
#include "project/AssetManager.h"
#include "project/LayerClipboard.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/commands/CanvasSizeChange.h"
#include "project/effects/Effect.h"
#include "project/masks/GradientMask.h"
#include "tests/support/StandInCanvasDevice.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "render/plugin-host/EffectFactory.h"
#include "ui/panels/LayerItemDelegate.h"
#include "ui/panels/LayerList.h"
#include "ui/panels/LayerListModel.h"
#include "ui/panels/LayerListProxyModel.h"
#include "ui/panels/LayerListRoles.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMenu>
#include <QTimer>
#include <QDataStream>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QVector2D>

#include <memory>

class TestLayerList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsFollowProjectAndSelectionBothWays();
    void rowsPaintThumbnailsAndState();
    void unreadablePictureShowsTheMissingMark();
    void searchMapsRowsToLayers();
    void dragReorderIsOneUndoStepAndRenderFollows();
    void reorderRefusesRowsThatAreNotTheLayers_data();
    void reorderRefusesRowsThatAreNotTheLayers();
    void eyeClickAndAltClickSolo();
    void copyPasteKeepsOrderWithNewIds();
    void pasteIntoAnEmptyProjectIsOneStepWithItsCanvasChange_data();
    void pasteIntoAnEmptyProjectIsOneStepWithItsCanvasChange();
    void copiesKeepEffectsSwitchedOff();
    void cutWithLockedLayerRemovesOnlyUnlocked();
    void deleteInClickOrderUndoesToOldRows();
    void showHideLockUnlockAreOneMacroEach();
    void renameInPlace();
    void renameEndsAlikeByReturnAndByLeaving_data();
    void renameEndsAlikeByReturnAndByLeaving();
    void trimCanvasToImageLayer_data();
    void trimCanvasToImageLayer();
    void contextMenuStates();
    void foreignDataIsRefused_data();
    void foreignDataIsRefused();
    void droppedImageIsSavedUnderAUniqueName();
    void rowsDraggedFromElsewhereAreRefused();
    void maskDropCopiesIntoTheRowsLayer();

private:
    Project::SolidLayer *addSolid(const QString &name, const QColor &color);
    QRect rowRect(int proxyRow) const;
    QStringList names() const;
    QStringList rowNames() const;
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<QWidget> m_window;
    LayerList *m_list = nullptr;
};

void TestLayerList::initTestCase()
{
    PanelTest::prepareRendering();
    // Pasted layers make their effects through the registry, as the program has them make them.
    Project::Layer::setEffectCreator([](const QString &effectId) { return EffectFactory::instance().create(effectId); });
}

void TestLayerList::init()
{
    m_project = std::make_unique<Project::Project>(QSize(40, 30));
    m_window = std::make_unique<QWidget>();
    m_window->resize(320, 400);
    m_list = new LayerList(m_window.get());
    m_list->setGeometry(0, 0, 320, 400);
    m_list->setProject(m_project.get());
    // Top to bottom: Red, Green, Blue.
    addSolid(QStringLiteral("Blue"), Qt::blue);
    addSolid(QStringLiteral("Green"), Qt::green);
    addSolid(QStringLiteral("Red"), Qt::red);
    m_project->undoStack()->clear();
    TestSupport::showActive(m_window.get());
}

void TestLayerList::cleanup()
{
    m_window.reset();
    m_project.reset();
    QApplication::clipboard()->clear();
}

Project::SolidLayer *TestLayerList::addSolid(const QString &name, const QColor &color)
{
    auto *layer = new Project::SolidLayer(m_project.get());
    layer->setName(name);
    layer->setColor(color);
    m_project->addLayer(layer, 0);
    return layer;
}

QRect TestLayerList::rowRect(int proxyRow) const
{
    return m_list->visualRect(m_list->model()->index(proxyRow, 0));
}

QStringList TestLayerList::names() const
{
    QStringList list;
    for (Project::Layer *layer : m_project->layers())
        list << layer->name();
    return list;
}

QStringList TestLayerList::rowNames() const
{
    QStringList list;
    for (int row = 0; row < m_list->model()->rowCount(); ++row)
        list << m_list->model()->index(row, 0).data().toString();
    return list;
}

void TestLayerList::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, modifiers, rowRect(row).center());
}

void TestLayerList::rowsFollowProjectAndSelectionBothWays()
{
    QCOMPARE(rowNames(), names());
    QCOMPARE(m_list->model()->index(0, 0).data(LayerTypeRole).toString(), QStringLiteral("Solid"));
    QCOMPARE(m_list->model()->index(1, 0).data(LayerIdRole).toUuid(), m_project->layers().at(1)->id());

    // List to project: a click, then a Ctrl-click.
    clickRow(0);
    QCOMPARE(m_project->selectedLayers(), QList<LayerPtr>({m_project->layers().at(0)}));
    clickRow(2, Qt::ControlModifier);
    QCOMPARE(m_project->selectedLayers(), QList<LayerPtr>({m_project->layers().at(0), m_project->layers().at(2)}));
    QCOMPARE(m_project->undoStack()->count(), 0);

    // Project to list.
    m_project->selectLayer(m_project->layers().at(1), true);
    QCOMPARE(m_list->selectionModel()->selectedIndexes().size(), 1);
    QCOMPARE(m_list->selectionModel()->selectedIndexes().first().row(), 1);
    m_project->clearLayerSelection();
    QVERIFY(!m_list->selectionModel()->hasSelection());

    // A rename reaches its own row only.
    m_project->layers().at(1)->setName(QStringLiteral("Lime"));
    QCOMPARE(rowNames(), QStringList({"Red", "Lime", "Blue"}));

    // Ctrl+A selects every layer without the project announcing it.
    QSignalSpy announced(m_project.get(), &Project::Project::layerSelectionChanged);
    m_list->setFocus();
    QTest::keyClick(m_list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_project->selectedLayerCount(), 3);
    QCOMPARE(m_list->selectionModel()->selectedIndexes().size(), 3);
    QCOMPARE(announced.count(), 0);

    // A removed layer loses its row; a new project empties the list until it loads.
    m_project->removeLayer(m_project->layers().at(0));
    QCOMPARE(rowNames(), QStringList({"Lime", "Blue"}));
    Project::Project other(QSize(10, 10));
    m_list->setProject(&other);
    QCOMPARE(m_list->model()->rowCount(), 0);
    m_list->setProject(m_project.get());
    emit m_project->projectLoaded();
    QCOMPARE(rowNames(), QStringList({"Lime", "Blue"}));
}

void TestLayerList::rowsPaintThumbnailsAndState()
{
    const QString path = PanelTest::writeImageFile(QStringLiteral("thumb.png"), QSize(30, 20), QColor(250, 200, 0));
    auto *image = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path), m_project.get());
    image->setName(QString(60, QLatin1Char('W')));
    m_project->addLayer(image, 0);
    m_project->layers().at(1)->setLocked(true);
    auto thumbnailCentre = [this](int row) {
        const QImage grab = m_list->viewport()->grab().toImage();
        return grab.pixelColor(LayerItemDelegate::thumbnailRect(rowRect(row)).center());
    };
    BRELVO_TRY_VERIFY(PanelTest::near(thumbnailCentre(0), QColor(250, 200, 0), 8));
    QVERIFY(PanelTest::near(thumbnailCentre(1), Qt::red, 8));
    QVERIFY(PanelTest::near(thumbnailCentre(3), Qt::blue, 8));

    // The long name stops before the lock and the thumbnail: the strip left of the thumbnail keeps
    // the row's background.
    const QImage grab = m_list->viewport()->grab().toImage();
    const QRect thumb = LayerItemDelegate::thumbnailRect(rowRect(0));
    const QColor background = grab.pixelColor(thumb.left() - 3, rowRect(0).bottom() - 3);
    QCOMPARE(grab.pixelColor(thumb.left() - 3, rowRect(0).center().y()), background);

    // An image whose file went missing shows the missing-file icon instead of its picture.
    QFile::remove(path);
    image->currentAsset()->updateOnlineState(true);
    emit image->stateChanged();
    BRELVO_TRY_VERIFY(!m_list->model()->index(0, 0).data(CurrentItemOnlineRole).toBool());
    BRELVO_TRY_VERIFY(!PanelTest::near(thumbnailCentre(0), QColor(250, 200, 0), 40));
}

// A project opened after its picture's file was emptied shows that layer's row with the mark of a missing
// picture, as when the file is gone.
void TestLayerList::unreadablePictureShowsTheMissingMark()
{
    const QString path = PanelTest::writeImageFile(QStringLiteral("emptied.png"), QSize(30, 20), QColor(250, 200, 0));
    auto *image = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path), m_project.get());
    m_project->addLayer(image, 0);
    const QString saved = QFileInfo(path).absolutePath() + QStringLiteral("/emptied.brelvo");
    QVERIFY(m_project->save(saved, {}));
    const auto thumbnailShown = [this] {
        return m_list->viewport()->grab().toImage().copy(LayerItemDelegate::thumbnailRect(rowRect(0)));
    };
    QFile::remove(path);
    image->currentAsset()->updateOnlineState(true);
    emit image->stateChanged();
    BRELVO_TRY_VERIFY(!m_list->model()->index(0, 0).data(CurrentItemOnlineRole).toBool());
    QVERIFY(TestLimits::handleQueuedEvents());
    const QImage missingMark = thumbnailShown();

    QFile emptied(path);
    QVERIFY(emptied.open(QIODevice::WriteOnly));
    emptied.close();
    // The list shows a project's rows as the project is read, as in the program.
    auto reopened = std::make_unique<Project::Project>();
    m_list->setProject(reopened.get());
    m_project = std::move(reopened);
    QVariantMap viewer;
    QVERIFY(m_project->open(saved, viewer));
    BRELVO_TRY_COMPARE(m_list->model()->rowCount(), 4);
    BRELVO_TRY_COMPARE(thumbnailShown(), missingMark);
}

void TestLayerList::searchMapsRowsToLayers()
{
    m_list->setSearch(QStringLiteral("bL"));
    QCOMPARE(rowNames(), QStringList({"Blue"}));
    clickRow(0);
    QCOMPARE(m_project->selectedLayers(), QList<LayerPtr>({m_project->layers().at(2)}));

    // A paste goes to the unfiltered row of the first selected row.
    m_list->copySelectedItems();
    m_list->pasteItems();
    QCOMPARE(m_project->layerCount(), 4);
    QCOMPARE(static_cast<Project::SolidLayer *>(m_project->layers().at(2))->color(), QColor(Qt::blue));
    QCOMPARE(names().at(3), QStringLiteral("Blue"));
    // The copy is selected, and the filter keeps showing the original only.
    QCOMPARE(m_project->selectedLayers(), QList<LayerPtr>({m_project->layers().at(2)}));
    QCOMPARE(rowNames(), QStringList({"Blue"}));

    m_list->setSearch(QString());
    QCOMPARE(rowNames(), names());
}

void TestLayerList::dragReorderIsOneUndoStepAndRenderFollows()
{
    const QImage before = PanelTest::renderProject(m_project.get());
    QVERIFY(!before.isNull());
    QVERIFY(PanelTest::near(before.pixelColor(5, 5), Qt::red, 2));

    // Drag the top row (Red) below the bottom row with the mouse.
    const QPoint start = rowRect(0).center();
    const QPoint end(rowRect(2).center().x(), rowRect(2).bottom() - 3);
    QWidget *viewport = m_list->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    bool released = false;
    // The drag runs its own event loop: the rest of the gesture comes from inside it, from a timer that
    // ends with this function.
    QTimer rest;
    rest.setSingleShot(true);
    connect(&rest, &QTimer::timeout, [&] {
        QTest::mouseMove(viewport, end - QPoint(0, 10));
        QTest::mouseMove(viewport, end);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
        released = true;
    });
    rest.start(100);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(viewport, start + QPoint(0, step * 8));
    BRELVO_TRY_VERIFY(released);
    BRELVO_TRY_COMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_project->undoStack()->text(0), QStringLiteral("Reorder layers"));
    QCOMPARE(names(), QStringList({"Green", "Blue", "Red"}));
    QCOMPARE(rowNames(), names());
    // The moved layer stays selected, in the project and in its new row.
    QCOMPARE(m_project->selectedLayers(), QList<Project::Layer *>({m_project->layers().at(2)}));
    QCOMPARE(m_list->selectionModel()->selectedIndexes(), QModelIndexList({m_list->model()->index(2, 0)}));

    const QImage after = PanelTest::renderProject(m_project.get());
    QVERIFY(PanelTest::near(after.pixelColor(5, 5), Qt::green, 2));

    m_project->undoStack()->undo();
    QCOMPARE(names(), QStringList({"Red", "Green", "Blue"}));
    QCOMPARE(rowNames(), names());
    QVERIFY(PanelTest::near(PanelTest::renderProject(m_project.get()).pixelColor(5, 5), Qt::red, 2));
}

void TestLayerList::reorderRefusesRowsThatAreNotTheLayers_data()
{
    // The rows from the top: R, G and B name the project's layers, X a layer of no project.
    QTest::addColumn<QString>("rows");
    QTest::newRow("a layer missing") << "BR";
    QTest::newRow("a layer twice") << "BRR";
    QTest::newRow("a foreign layer instead of one") << "BXR";
    QTest::newRow("a foreign layer besides all") << "BGRX";
    QTest::newRow("a row too many") << "BGRB";
    QTest::newRow("no rows") << "";
}

void TestLayerList::reorderRefusesRowsThatAreNotTheLayers()
{
    QFETCH(QString, rows);
    const QList<LayerPtr> before = m_project->layers();
    const QHash<QChar, QUuid> ids{{QLatin1Char('R'), before.at(0)->id()},
                                  {QLatin1Char('G'), before.at(1)->id()},
                                  {QLatin1Char('B'), before.at(2)->id()},
                                  {QLatin1Char('X'), QUuid::createUuid()}};
    LayerListModel *model = m_list->layerModel();
    model->removeRows(0, model->rowCount());
    for (const QChar letter : rows) {
        auto *item = new QStandardItem(QString(letter));
        item->setData(ids.value(letter), LayerIdRole);
        model->appendRow(item);
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ui_layer-list.*commitRowOrder")));
    model->commitRowOrder();
    QCOMPARE(m_project->layers(), before);
    QCOMPARE(m_project->undoStack()->count(), 0);
    QCOMPARE(rowNames(), names());
    for (int row = 0; row < before.size(); ++row)
        QCOMPARE(model->index(row, 0).data(LayerIdRole).toUuid(), before.at(row)->id());
}

void TestLayerList::eyeClickAndAltClickSolo()
{
    QUndoStack *stack = m_project->undoStack();
    const QPoint eye = LayerItemDelegate::visibilityIconRect(rowRect(1)).center();
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, eye);
    QVERIFY(!m_project->layers().at(1)->visible());
    QCOMPARE(stack->count(), 1);
    QVERIFY(!m_list->model()->index(1, 0).data(LayerVisibleRole).toBool());

    // Alt-click on the hidden layer's eye shows it and hides all others, in one step.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::AltModifier, eye);
    QCOMPARE(stack->count(), 2);
    QCOMPARE(stack->text(1), QStringLiteral("Change layer visibility"));
    QVERIFY(!m_project->layers().at(0)->visible());
    QVERIFY(m_project->layers().at(1)->visible());
    QVERIFY(!m_project->layers().at(2)->visible());
    stack->undo();
    QVERIFY(m_project->layers().at(0)->visible() && m_project->layers().at(2)->visible());

    // Alt with another modifier is a plain click.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, eye);
    QVERIFY(m_project->layers().at(1)->visible());
    QVERIFY(m_project->layers().at(0)->visible());
}

void TestLayerList::copyPasteKeepsOrderWithNewIds()
{
    clickRow(1);
    clickRow(2, Qt::ShiftModifier);
    const QUuid greenId = m_project->layers().at(1)->id();
    const QUuid blueId = m_project->layers().at(2)->id();
    // The menu's Copy is the action the window's shortcut triggers.
    QAction *copy = m_list->contextMenu()->actions().at(1);
    QCOMPARE(copy->text(), QStringLiteral("Copy"));
    copy->trigger();
    QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(App::layerMimeType));

    QSignalSpy pasteRequests(m_list, &LayerList::pasteRequested);
    m_list->contextMenu()->actions().at(2)->trigger();
    QCOMPARE(pasteRequests.count(), 1);
    // The window decides what the clipboard holds and calls the paste.
    m_list->pasteItems();
    auto colorAt = [this](int index) { return static_cast<Project::SolidLayer *>(m_project->layers().at(index))->color(); };
    QCOMPARE(m_project->layerCount(), 5);
    QCOMPARE(QList<QColor>({colorAt(0), colorAt(1), colorAt(2), colorAt(3), colorAt(4)}),
             QList<QColor>({Qt::red, Qt::green, Qt::blue, Qt::green, Qt::blue}));
    QCOMPARE(m_project->undoStack()->count(), 2);
    QVERIFY(m_project->layers().at(1)->id() != greenId);
    QVERIFY(m_project->layers().at(2)->id() != blueId);
    QCOMPARE(m_project->layers().at(3)->id(), greenId);
    QCOMPARE(rowNames(), names());

    // Duplicate leaves the duplicated layer on the clipboard.
    clickRow(0);
    m_list->duplicateSelectedItems();
    QCOMPARE(colorAt(0), QColor(Qt::red));
    QCOMPARE(colorAt(1), QColor(Qt::red));
    const QList<LayerPtr> onClipboard = Project::LayerClipboard::read(
        QApplication::clipboard()->mimeData()->data(App::layerMimeType), m_project.get());
    QCOMPARE(onClipboard.size(), 1);
    QCOMPARE(static_cast<Project::SolidLayer *>(onClipboard.first())->color(), QColor(Qt::red));
    qDeleteAll(onClipboard);
}

void TestLayerList::pasteIntoAnEmptyProjectIsOneStepWithItsCanvasChange_data()
{
    QTest::addColumn<bool>("withSolid");
    QTest::newRow("a picture") << false;
    QTest::newRow("a picture and a solid") << true;
}

// A picture layer copied, a new project from a template, a paste and Yes to the canvas size question: the
// canvas change is part of the picture's add. One undo of it leaves the template's canvas, and the redo
// asks nothing. Several layers pasted are a step each.
void TestLayerList::pasteIntoAnEmptyProjectIsOneStepWithItsCanvasChange()
{
    QFETCH(bool, withSolid);
    const QString path = PanelTest::writeImageFile(QStringLiteral("pasted.png"), QSize(60, 40), Qt::darkCyan);
    auto *picture = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path), m_project.get());
    // Under the top solid, the picture is the first record pasted: the records go in from the bottom up.
    m_project->addLayer(picture, 1);
    clickRow(1);
    if (withSolid)
        clickRow(0, Qt::ControlModifier);
    m_list->copySelectedItems();

    const QSize templateCanvas(1200, 1800);
    Project::Project target(templateCanvas);
    m_list->setProject(&target);
    QSignalSpy questions(&target, &Project::Project::canvasSizeMismatch);
    // The window's Yes, pushed while the question's add is under way.
    connect(&target, &Project::Project::canvasSizeMismatch, &target, [&target](int width, int height) {
        target.undoStack()->push(new Project::Commands::CanvasSizeChange(&target, width, height, false));
    });
    m_list->pasteItems();
    QCOMPARE(questions.count(), 1);
    QCOMPARE(QSize(target.width(), target.height()), QSize(60, 40));
    const int layers = withSolid ? 2 : 1;
    QCOMPARE(target.layerCount(), layers);
    QUndoStack *stack = target.undoStack();
    QCOMPARE(stack->count(), layers);
    // The picture was pasted first: its step is the oldest.
    QCOMPARE(stack->text(0), QStringLiteral("Add image layer: %1").arg(target.layers().last()->displayName()));

    // The latest layer's undo first; the picture's takes the canvas change back with it.
    if (withSolid) {
        stack->undo();
        QCOMPARE(target.layerCount(), 1);
        QCOMPARE(QSize(target.width(), target.height()), QSize(60, 40));
    }
    stack->undo();
    QCOMPARE(target.layerCount(), 0);
    QCOMPARE(QSize(target.width(), target.height()), templateCanvas);
    QVERIFY(!stack->canUndo());
    while (stack->canRedo())
        stack->redo();
    QCOMPARE(target.layerCount(), layers);
    QCOMPARE(QSize(target.width(), target.height()), QSize(60, 40));
    QCOMPARE(questions.count(), 1);
    m_list->setProject(m_project.get());
}

void TestLayerList::copiesKeepEffectsSwitchedOff()
{
    // A green picture under a chroma key that is switched off shows green; a copy whose key came
    // back on would key all of it away.
    const QColor green(0, 200, 0);
    const QString path = PanelTest::writeImageFile(QStringLiteral("screen.png"), QSize(40, 30), green);
    auto *picture = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path), m_project.get());
    m_project->addLayer(picture, 0);
    Project::Effects::Effect *key = EffectFactory::instance().create(QStringLiteral("com.tallux.brelvo.effects.ChromaKey"));
    QVERIFY(key);
    key->setActive(false);
    picture->addEffect(key, 0);
    for (int row = 1; row < m_project->layerCount(); ++row)
        m_project->layers().at(row)->setVisible(false);

    clickRow(0);
    m_list->duplicateSelectedItems();
    QCOMPARE(m_project->layerCount(), 5);
    QCOMPARE(m_project->layers().at(1), picture);
    Project::Layer *copy = m_project->layers().at(0);
    QCOMPARE(copy->effects().size(), 1);
    QVERIFY(!copy->effects().first()->isActive());
    picture->setVisible(false);
    const QImage rendered = PanelTest::renderProject(m_project.get());
    QVERIFY(!rendered.isNull());
    QVERIFY2(PanelTest::near(rendered.pixelColor(20, 15), green, 2), qPrintable(rendered.pixelColor(20, 15).name()));

    // Pasted into another project from what the duplicate left on the clipboard.
    Project::Project other(QSize(40, 30));
    const QList<LayerPtr> pasted =
        Project::LayerClipboard::read(QApplication::clipboard()->mimeData()->data(App::layerMimeType), &other);
    QCOMPARE(pasted.size(), 1);
    QVERIFY(!pasted.first()->effects().first()->isActive());
    qDeleteAll(pasted);
}

void TestLayerList::cutWithLockedLayerRemovesOnlyUnlocked()
{
    m_project->layers().at(1)->setLocked(true);
    QSignalSpy errors(m_list, &LayerList::error);
    clickRow(0);
    clickRow(1, Qt::ControlModifier);
    m_list->cutSelectedItems();
    QCOMPARE(names(), QStringList({"Green", "Blue"}));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Layer cannot be deleted because it is locked."));
    // Both selected layers were copied.
    const QList<LayerPtr> copied = Project::LayerClipboard::read(
        QApplication::clipboard()->mimeData()->data(App::layerMimeType), m_project.get());
    QCOMPARE(copied.size(), 2);
    qDeleteAll(copied);

    // Green stays locked; with Blue locked too nothing can go.
    m_project->layers().at(1)->setLocked(true);
    m_project->selectLayers({0, 1});
    emit m_project->layerSelectionChanged();
    errors.clear();
    const int before = m_project->undoStack()->count();
    m_list->deleteSelectedItems();
    QCOMPARE(m_project->undoStack()->count(), before);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Some layers cannot be deleted because they are locked."));
}

void TestLayerList::deleteInClickOrderUndoesToOldRows()
{
    addSolid(QStringLiteral("White"), Qt::white);
    m_project->undoStack()->clear();
    // Rows: White, Red, Green, Blue. Select row 3, then row 1.
    clickRow(3);
    clickRow(1, Qt::ControlModifier);
    QTest::keyClick(m_list, Qt::Key_Delete);
    m_list->deleteSelectedItems();
    QCOMPARE(names(), QStringList({"White", "Green"}));
    m_project->undoStack()->undo();
    QCOMPARE(names(), QStringList({"White", "Red", "Green", "Blue"}));
    QCOMPARE(rowNames(), names());
}

void TestLayerList::showHideLockUnlockAreOneMacroEach()
{
    m_project->layers().at(1)->setVisible(false);
    m_list->selectAll();
    QUndoStack *stack = m_project->undoStack();
    m_list->hideSelectedItems();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QStringLiteral("Hide layers"));
    QCOMPARE(stack->command(0)->childCount(), 3);
    for (Project::Layer *layer : m_project->layers())
        QVERIFY(!layer->visible());

    const QList<QPair<void (LayerList::*)(), QString>> table = {
        {&LayerList::showSelectedItems, QStringLiteral("Show layers")},
        {&LayerList::lockSelectedItems, QStringLiteral("Lock layers")},
        {&LayerList::unlockSelectedItems, QStringLiteral("Unlock layers")},
    };
    for (const auto &row : table) {
        (m_list->*row.first)();
        QCOMPARE(stack->text(stack->count() - 1), row.second);
    }
    for (Project::Layer *layer : m_project->layers())
        QVERIFY(layer->visible() && !layer->locked());

    m_list->clearSelection();
    const int count = stack->count();
    m_list->hideSelectedItems();
    QCOMPARE(stack->count(), count);
}

void TestLayerList::renameInPlace()
{
    clickRow(1);
    QTest::keyClick(m_list, Qt::Key_Return);
    auto *editor = m_list->findChild<QLineEdit *>();
    QVERIFY(editor);
    BRELVO_TRY_VERIFY(editor->hasFocus());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Leaf"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits an edit on its next turn of the event loop.
    BRELVO_TRY_COMPARE(m_project->layers().at(1)->name(), QStringLiteral("Leaf"));
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(rowNames().at(1), QStringLiteral("Leaf"));

    // An empty name is not committed.
    m_list->renameSelectedItem();
    editor = m_list->findChild<QLineEdit *>();
    QVERIFY(editor);
    BRELVO_TRY_VERIFY(editor->hasFocus());
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    // An editor the key closes is closed once what the key queued is handled.
    QVERIFY(TestLimits::handleQueuedEvents());
    QVERIFY(editor->isVisible());
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(TestLimits::handleQueuedEvents());
    QCOMPARE(m_project->layers().at(1)->name(), QStringLiteral("Leaf"));
    QCOMPARE(m_project->undoStack()->count(), 1);
}

void TestLayerList::renameEndsAlikeByReturnAndByLeaving_data()
{
    // The middle row's layer is named `before`; the user types `typed` over the whole name when
    // `replacing` (an empty `typed` empties the editor), else after the name, and ends the edit by
    // `ending`: Return, a click on the top row, or a click on the top row delivered as the automation
    // server delivers its clicks, as a plain event that moves the view's current row while the
    // editor still has the focus. An `acceptable` name ends the edit by Return; a refused one keeps
    // the editor open there, and the old name whichever way the edit ends.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<QString>("after");
    for (const char *ending : {"Return", "click", "posted click"}) {
        QTest::addRow("emptied, %s", ending) << "Green" << "" << true << ending << false << "Green";
        QTest::addRow("spaces only, %s", ending) << "Green" << "   " << true << ending << false << "Green";
        QTest::addRow("unchanged, %s", ending) << "Green" << "Green" << true << ending << true << "Green";
        QTest::addRow("a refused character, %s", ending) << "Gr#een" << "!" << false << ending << true << "Green";
        QTest::addRow("refused characters only, %s", ending) << "#" << "!" << false << ending << false << "#";
    }
}

void TestLayerList::renameEndsAlikeByReturnAndByLeaving()
{
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, replacing);
    QFETCH(QString, ending);
    QFETCH(bool, acceptable);
    QFETCH(QString, after);
    Project::Layer *layer = m_project->layers().at(1);
    layer->setName(before);
    m_project->setModified(false);

    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect(1).center());
    // The view deletes the editor once the edit ends.
    const QPointer<QLineEdit> editor = m_list->findChild<QLineEdit *>();
    QVERIFY(editor);
    BRELVO_TRY_VERIFY(editor->hasFocus());
    QCOMPARE(editor->text(), before);
    if (replacing) {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        if (typed.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
    } else {
        // A name that the filter already refuses takes further refused characters.
        QTest::keyClick(editor, Qt::Key_End);
    }
    QTest::keyClicks(editor, typed);
    QCOMPARE(editor->text(), replacing ? typed : before + typed);

    if (ending == QLatin1String("Return")) {
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(TestLimits::handleQueuedEvents());
        QCOMPARE(editor && editor->isVisible(), !acceptable);
        if (!acceptable)
            QTest::keyClick(editor, Qt::Key_Escape);
    } else if (ending == QLatin1String("click")) {
        clickRow(0);
    } else {
        QWidget *viewport = m_list->viewport();
        const QPoint at = rowRect(0).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QCoreApplication::postEvent(
                viewport, new QMouseEvent(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier));
        }
    }
    BRELVO_TRY_VERIFY(!m_list->findChild<QLineEdit *>());
    QCOMPARE(layer->name(), after);
    QCOMPARE(rowNames().at(1), after);
    // Only a changed name is an edit of the project.
    const bool renamed = after != before;
    QCOMPARE(m_project->undoStack()->count(), renamed ? 1 : 0);
    QCOMPARE(m_project->modified(), renamed);
}

void TestLayerList::trimCanvasToImageLayer_data()
{
    QTest::addColumn<int>("deviceSide");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<float>("scale");
    QTest::newRow("the picture's size") << 0 << QSize(17, 11) << 1.0f;
    // 11 x 10 / 17 = 6.47: the picture scaled by 10 / 17 covers the canvas.
    QTest::newRow("larger than the device draws") << 10 << QSize(10, 6) << 10.0f / 17.0f;
}

void TestLayerList::trimCanvasToImageLayer()
{
    QFETCH(int, deviceSide);
    QFETCH(QSize, canvas);
    QFETCH(float, scale);
    const TestSupport::StandInCanvasDevice device(deviceSide);
    const QString path = PanelTest::writeImageFile(QStringLiteral("trim.png"), QSize(17, 11), Qt::gray);
    auto *image = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(path), m_project.get());
    m_project->addLayer(image, 0);
    clickRow(0);
    m_list->trimCanvasToSelectedItem();
    QCOMPARE(QSize(m_project->width(), m_project->height()), canvas);
    QCOMPARE(image->scale(), QVector2D(scale, scale));
    m_project->undoStack()->undo();
    QCOMPARE(QSize(m_project->width(), m_project->height()), QSize(40, 30));
    QCOMPARE(image->scale(), QVector2D(1.0f, 1.0f));

    // Not for a solid layer.
    clickRow(1);
    m_list->trimCanvasToSelectedItem();
    QCOMPARE(QSize(m_project->width(), m_project->height()), QSize(40, 30));
}

void TestLayerList::contextMenuStates()
{
    m_project->layers().at(0)->setLocked(true);
    clickRow(0);
    QMenu *menu = m_list->contextMenu();
    QCOMPARE(menu->property("qaid").toString(), QStringLiteral("edit-page__layer-list__menu"));
    QMap<QString, QPair<bool, bool>> states;
    const auto reader = TestSupport::whenPopupOpens([&](QWidget *popup) {
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                states[action->text()] = {action->isEnabled(), action->isVisible()};
        }
        popup->close();
    });
    m_list->showContextMenu(rowRect(0).center());
    QCOMPARE(states.value("Rename"), qMakePair(true, true));
    QCOMPARE(states.value("Unlock"), qMakePair(true, true));
    QCOMPARE(states.value("Lock"), qMakePair(false, true));
    QCOMPARE(states.value("Cut"), qMakePair(false, true));
    QCOMPARE(states.value("Delete"), qMakePair(false, true));
    QCOMPARE(states.value("Hide"), qMakePair(true, true));
    QCOMPARE(states.value("Show"), qMakePair(false, true));
    QCOMPARE(states.value("Paste"), qMakePair(false, true));
    // A solid layer is selected: no trimming offered.
    QCOMPARE(states.value("Trim canvas to layer").second, false);
}

void TestLayerList::foreignDataIsRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QByteArray bogusType;
    {
        QDataStream stream(&bogusType, QIODevice::WriteOnly);
        stream << qint32(7) << QStringLiteral("not a layer");
    }
    QByteArray hugeCount;
    {
        QDataStream stream(&hugeCount, QIODevice::WriteOnly);
        stream << qint32(1) << quint32(0xffffffff);
    }
    QTest::newRow("unknown type") << bogusType;
    QTest::newRow("huge count") << hugeCount;
    QTest::newRow("text") << QByteArray("layers from another program");
    // A good record followed by a truncated one: nothing of it is pasted.
    QList<LayerPtr> one = {new Project::SolidLayer};
    QTest::newRow("truncated second record") << Project::LayerClipboard::write(one) + QByteArray::fromHex("00000001ff");
    qDeleteAll(one);
}

void TestLayerList::foreignDataIsRefused()
{
    QFETCH(QByteArray, body);
    clickRow(0);
    const QJsonObject before = m_project->toJson();
    auto *data = new QMimeData;
    data->setData(App::layerMimeType, body);
    QApplication::clipboard()->setMimeData(data);
    QSignalSpy errors(m_list, &LayerList::error);
    m_list->pasteItems();
    QCOMPARE(m_project->undoStack()->count(), 0);
    QCOMPARE(m_project->layerCount(), 3);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(m_project->toJson(), before);
}

void TestLayerList::droppedImageIsSavedUnderAUniqueName()
{
    // Dropped images go into the folder beside the project file.
    QVariantMap viewer;
    QVERIFY(m_project->save(TestSupport::testRoot() + QStringLiteral("/drops.brelvo"), viewer));
    QSignalSpy dropped(m_list, &LayerList::imageDropped);
    QSignalSpy errors(m_list, &LayerList::error);
    auto drop = [this](QMimeData *data) {
        const QPoint at = rowRect(0).center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_list->viewport(), &enter);
        QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_list->viewport(), &event);
    };
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QMimeData first;
    first.setImageData(picture);
    drop(&first);
    drop(&first);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(dropped.count(), 2);
    const QString a = dropped.at(0).first().toString();
    const QString b = dropped.at(1).first().toString();
    QVERIFY(a != b);
    QCOMPARE(QImage(a).size(), QSize(6, 4));
    QCOMPARE(QImage(b).pixelColor(0, 0), QColor(Qt::magenta));

    // Data that claims to be an image but is not: an error, nothing written, nothing emitted.
    QMimeData broken;
    broken.setData(QStringLiteral("application/x-qt-image"), QByteArray("not a picture"));
    drop(&broken);
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Failed to paste image data."));
    QCOMPARE(m_project->undoStack()->count(), 0);

    // Files go on to the window.
    QSignalSpy urls(m_list, &LayerList::urlsDropped);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(a)});
    drop(&files);
    QCOMPARE(urls.count(), 1);
}

void TestLayerList::rowsDraggedFromElsewhereAreRefused()
{
    // Item rows of another list, naming one of this project's layers twice: the list moves only its own rows.
    QStandardItemModel foreign;
    for (int i = 0; i < 2; ++i) {
        auto *item = new QStandardItem(QStringLiteral("Red"));
        item->setData(m_project->layers().at(0)->id(), LayerIdRole);
        foreign.appendRow(item);
    }
    std::unique_ptr<QMimeData> data(foreign.mimeData({foreign.index(0, 0), foreign.index(1, 0)}));
    const QPoint at(rowRect(2).center().x(), rowRect(2).bottom() - 2);
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_list->viewport(), &enter);
    QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_list->viewport(), &drop);
    // A move the drop queued has been made once what it queued is handled.
    QVERIFY(TestLimits::handleQueuedEvents());
    QCOMPARE(rowNames(), QStringList({"Red", "Green", "Blue"}));
    QCOMPARE(names(), QStringList({"Red", "Green", "Blue"}));
    QCOMPARE(m_project->undoStack()->count(), 0);
}

void TestLayerList::maskDropCopiesIntoTheRowsLayer()
{
    auto drop = [this](const QByteArray &body, int row, Qt::DropAction action = Qt::CopyAction) {
        QMimeData data;
        data.setData(App::maskMimeType, body);
        const QPoint at = rowRect(row).center();
        QDragEnterEvent enter(at, action, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_list->viewport(), &enter);
        QDropEvent event(at, action, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_list->viewport(), &event);
        return event.isAccepted();
    };
    Project::Layer *blue = m_project->layers().at(2);
    auto *owned = new Project::Masks::GradientMask;
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream << owned->id() << Project::Masks::Mask::typeName(owned->type()) << *owned;
    }
    blue->addMask(owned, 0);
    QVERIFY(drop(payload, 1));
    Project::Layer *green = m_project->layers().at(1);
    QCOMPARE(green->masks().size(), 1);
    QCOMPARE(m_project->undoStack()->count(), 1);
    QCOMPARE(m_project->undoStack()->text(0), QStringLiteral("Copy %1 to Green").arg(green->masks().first()->name()));

    // Onto the layer that holds it, and a damaged body: refused, nothing pushed.
    QVERIFY(!drop(payload, 2));
    QVERIFY(!drop(payload.left(payload.size() - 3), 0));
    QCOMPARE(blue->masks().size(), 1);
    QVERIFY(m_project->layers().at(0)->masks().isEmpty());
    QCOMPARE(m_project->undoStack()->count(), 1);

    // A move from another program: nothing here takes the mask away, so the drop is a whole copy step and
    // leaves no macro open to swallow later commands.
    Project::Layer *red = m_project->layers().at(0);
    QVERIFY(drop(payload, 0, Qt::MoveAction));
    QCOMPARE(red->masks().size(), 1);
    QCOMPARE(m_project->undoStack()->count(), 2);
    QVERIFY(m_project->undoStack()->canUndo());
    m_project->undoStack()->undo();
    QVERIFY(red->masks().isEmpty());
    QCOMPARE(blue->masks().size(), 1);
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestLayerList)
#include "tst_layerlist.moc"
