// Headers that name "Project::" inside the namespace come before the class of that name.
#include "project/AssetNotifications.h"

#include "project/Project.h"

#include "app/Constants.h"
#include "app/Log.h"
#include "project/AssetException.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/LayerItem.h"
#include "project/MultiLayer.h"
#include "project/ProjectFile.h"
#include "project/ProjectTemplate.h"
#include "project/commands/LayerAdd.h"
#include "project/export/BatchItem.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationPrint.h"
#include "project/export/Format.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QUndoStack>

#include <algorithm>

namespace Project {

namespace {

// Keeps an open document in memory and announces its changes. A typical setter returns early on an
// equal value, else stores it, sets the modified flag and emits, so slots read the new state.
// Layers and export outputs are connected to the project when they are listed, and their own
// changes come back through relay slots that mark the document as well. Removing something takes
// it off its list without deleting it, so that an undo command can put it back. The file methods
// hand over to ProjectFile.
const int projectMetaTypesRegistered = [] {
    // Qt looks meta-types up by their written name, so both spellings of the pointer type are
    // registered for queued signals. The constant exists only to make the lambda run during static
    // initialisation.
    qRegisterMetaType<ProjectPtr>("ProjectPtr");
    qRegisterMetaType<ProjectPtr>("Project::ProjectPtr");
    qRegisterMetaType<ColorManagement::ColorProfile>("ColorManagement::ColorProfile");
    qRegisterMetaType<ColorManagement::RenderingIntent>("ColorManagement::RenderingIntent");
    return 0;
}();

QString projectLayerLine(LayerPtr layer)
{
    // The arg() overload taking several strings replaces all markers in one pass, so a layer name
    // that itself contains "%1" is logged as it is.
    return QStringLiteral("%1 %2 %3")
        .arg(layer->id().toString(), Layer::layerTypeName(layer->type()), layer->name());
}

} // namespace

Project::Project(QObject *parent)
    : QObject(parent)
{
    LOG_INFO("project") << QStringLiteral("Project()");
    setUp();
    chooseDefaultName();
}

Project::Project(const ProjectTemplate &projectTemplate, QObject *parent)
    : QObject(parent)
{
    LOG_INFO("project") << QStringLiteral("Project()") << projectTemplate.label();
    // This has to come first: applyInitialCanvasSize() takes the first entry of m_batchOutputs,
    // which setUp() creates.
    setUp();
    chooseDefaultName();
    m_templateId = projectTemplate.id();
    applyInitialCanvasSize(projectTemplate.width(-1), projectTemplate.height(-1));
    // Assigned to the members and not through setDpi() and setBackground(), which would mark a new
    // document as modified.
    m_dpi = projectTemplate.dpi();
    m_background = projectTemplate.background();
}

Project::Project(const QSize &size, QObject *parent)
    : QObject(parent)
{
    LOG_INFO("project") << QStringLiteral("Project()") << size;
    setUp();
    chooseDefaultName();
    applyInitialCanvasSize(size.width(), size.height());
}

Project::~Project()
{
    LOG_INFO("project") << QStringLiteral("~Project()") << m_name;
    // Commands refer to layers, items and outputs: they go before anything they could touch.
    m_undoStack->blockSignals(true);
    m_undoStack->clear();
    // The stack is a child of the project, but ~QObject() would delete it only after the project's
    // members are gone, too late for commands that still refer to them.
    delete m_undoStack;
    m_undoStack = nullptr;

    // deleteLater() leaves the deletion to the event loop. A layer that is a child of the project
    // goes earlier, in ~QObject(), and Qt then drops the pending request.
    while (!m_layers.isEmpty())
        m_layers.takeFirst()->deleteLater();

    // The same format may also stand in m_adopted. Both hold it by QPointer, so after this line
    // that entry reads as null and the loop below does not free it twice.
    delete m_exportFormat.data();
    // An adopted object may have been given a parent since it was handed over. It then belongs to
    // that parent and is left alone.
    for (const QPointer<QObject> &object : qAsConst(m_adopted)) {
        if (object && !object->parent())
            delete object.data();
    }
    m_batchItems.clear();
    m_batchOutputs.clear();
    m_copyMetaFrom.clear();
    m_assetManager.reset();
}

void Project::setUp()
{
    m_assetManager = std::make_shared<AssetManager>(this);
    connect(AssetNotifications::instance(), &AssetNotifications::relinkSuccess, this, &Project::markModified);
    Layer::resetLayerCounter();
    m_undoStack = new QUndoStack(this);

    m_printSettings = new Export::DestinationPrint();
    // Created without a parent, so it has to be in m_adopted for the destructor to free it.
    m_adopted.append(m_printSettings);

    auto *output = new Export::BatchOutput(this);
    // The size is still the member default of 1200 by 1800 here. The constructors that take a
    // template or a size pass theirs on afterwards, in applyInitialCanvasSize().
    output->setWidth(m_width);
    output->setHeight(m_height);
    m_batchOutputs.append(output);
    // Edits of the default output are document edits like those of any other output.
    connectBatchOutput(output);
}

void Project::applyInitialCanvasSize(int width, int height)
{
    m_width = width;
    m_height = height;
    // The default output matches the canvas; a constructor emits nothing and marks nothing.
    Export::BatchOutput *output = m_batchOutputs.first();
    // setUp() has already connected the output's stateChanged to batchOutputsStateChanged(), so an
    // unblocked emission would set m_modified on a project nobody has edited.
    const QSignalBlocker blocker(output);
    output->canvasSizeChanged(width, height);
}

void Project::chooseDefaultName()
{
    const QString base = QStringLiteral("Untitled project ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    m_name = base;
    m_filePath = folder.absoluteFilePath(m_name + App::documentExtension);
    // Tries the plain name first, then the suffixes _1, _2 and so on until no file has that path.
    // Name and path are rebuilt together so that they keep matching. No file is created here.
    for (int n = 1; QFileInfo::exists(m_filePath); ++n) {
        m_name = base + QLatin1Char('_') + QString::number(n);
        m_filePath = folder.absoluteFilePath(m_name + App::documentExtension);
    }
}

void Project::setModified(bool modified)
{
    m_modified = modified;
}

void Project::setThumbnail(const QPixmap &thumbnail)
{
    m_thumbnail = thumbnail;
}

void Project::setTemplateId(int templateId)
{
    if (templateId == m_templateId)
        return;
    m_templateId = templateId;
    markModified();
}

// With render false only renderChanged is held back. canvasSizeChanged still goes out, because the
// connected batch outputs follow the canvas through it.
void Project::setCanvasSize(const QSize &size, bool render)
{
    if (size.width() == m_width && size.height() == m_height)
        return;
    m_width = size.width();
    m_height = size.height();
    markModified();
    emit canvasSizeChanged(m_width, m_height);
    if (render)
        emit renderChanged();
}

void Project::setDpi(int dpi)
{
    if (dpi == m_dpi)
        return;
    m_dpi = dpi;
    markModified();
    emit canvasDPIChanged(m_dpi);
    emit renderChanged();
}

void Project::setBackground(const QColor &background)
{
    if (background == m_background)
        return;
    m_background = background;
    markModified();
    emit canvasBackgroundChanged(m_background);
    emit renderChanged();
}

void Project::setWorkspaceProfile(ColorManagement::ColorProfile profile)
{
    if (profile == m_workspaceProfile)
        return;
    m_workspaceProfile = profile;
    markModified();
    emit workspaceProfileChanged(m_workspaceProfile);
    emit renderChanged();
}

void Project::setRenderingIntent(ColorManagement::RenderingIntent intent)
{
    if (intent == m_renderingIntent)
        return;
    m_renderingIntent = intent;
    markModified();
    emit renderingIntentChanged(m_renderingIntent);
    emit renderChanged();
}

void Project::setLayerToolHistogram(bool on)
{
    // The window shows an opened project's tool by setting it from the project: that is no change.
    if (on == m_layerToolHistogram)
        return;
    m_layerToolHistogram = on;
    markModified();
}

void Project::setExportSize(const QSize &size)
{
    m_exportSize = size;
}

void Project::setExportSizeMode(int mode)
{
    m_exportSizeMode = mode;
}

void Project::setAddingLayers(bool adding)
{
    m_addingLayers = adding;
}

void Project::setCopyMetaFrom(Layer *layer)
{
    m_copyMetaFrom = layer;
    markModified();
}

Export::Format *Project::exportFormat() const
{
    return m_exportFormat.data();
}

void Project::setExportFormat(Export::Format *format)
{
    // The replaced format stays alive: the undo command that replaced it may set it back.
    m_exportFormat = format;
    // The entry stays in m_adopted after the format is replaced, which keeps a parentless format
    // alive until the destructor. The contains() check keeps undo and redo from listing it again.
    // Null is accepted and leaves the project without a format.
    if (format && !format->parent() && !m_adopted.contains(format))
        m_adopted.append(format);
    markModified();
}

void Project::setPrintSettings(Export::DestinationPrint *printSettings)
{
    m_printSettings = printSettings;
    if (printSettings && !printSettings->parent() && !m_adopted.contains(printSettings))
        m_adopted.append(printSettings);
    markModified();
}

void Project::addBatchItem(Export::BatchItem *item)
{
    LOG_INFO("project") << QStringLiteral("addBatchItem()") << item->name();
    listBatchItem(m_batchItems.size(), item);
}

void Project::insertBatchItem(int index, Export::BatchItem *item)
{
    LOG_INFO("project") << QStringLiteral("insertBatchItem()") << item->name() << index;
    // An index beyond the end appends: 5 in a list of three becomes 3.
    listBatchItem(qBound(0, index, m_batchItems.size()), item);
}

void Project::listBatchItem(int index, Export::BatchItem *item)
{
    m_batchItems.insert(index, item);
    // removeBatchItem() leaves this connection in place, so an item that is put back would be
    // connected a second time without Qt::UniqueConnection.
    connect(item, &Export::BatchItem::nameChanged, this, &Project::markModified, Qt::UniqueConnection);
    markModified();
    emit batchItemsChanged();
}

// Only takes the item off the list. Ownership does not change, and insertBatchItem() can put the
// same object back.
void Project::removeBatchItem(Export::BatchItem *item)
{
    LOG_INFO("project") << QStringLiteral("removeBatchItem()") << (item ? item->name() : QString());
    m_batchItems.removeOne(item);
    markModified();
    emit batchItemsChanged();
}

// Makes the output follow the canvas size and makes its edits mark the document. The unique
// connections allow a repeated call for the same output. A parentless output is adopted here and
// stays adopted after its removal, so undo still finds it alive.
void Project::connectBatchOutput(Export::BatchOutput *output)
{
    connect(this, &Project::canvasSizeChanged, output, &Export::BatchOutput::canvasSizeChanged,
            Qt::UniqueConnection);
    connect(output, &Export::BatchOutput::stateChanged, this, &Project::batchOutputsStateChanged,
            Qt::UniqueConnection);
    if (!output->parent() && !m_adopted.contains(output))
        m_adopted.append(output);
}

void Project::disconnectBatchOutput(Export::BatchOutput *output)
{
    disconnect(this, &Project::canvasSizeChanged, output, &Export::BatchOutput::canvasSizeChanged);
    disconnect(output, &Export::BatchOutput::stateChanged, this, &Project::batchOutputsStateChanged);
}

void Project::addBatchOutput(Export::BatchOutput *output)
{
    LOG_INFO("project") << QStringLiteral("addBatchOutput()") << output->name();
    m_batchOutputs.append(output);
    connectBatchOutput(output);
    markModified();
    emit batchOutputsChanged();
}

// Emits batchOutputsChanged once for the whole list, where repeated addBatchOutput() calls would
// emit it for each output.
void Project::addBatchOutputs(const QList<Export::BatchOutput *> &outputs)
{
    LOG_INFO("project") << QStringLiteral("addBatchOutputs()") << outputs.size();
    for (Export::BatchOutput *output : outputs) {
        m_batchOutputs.append(output);
        connectBatchOutput(output);
    }
    markModified();
    emit batchOutputsChanged();
}

void Project::insertBatchOutputs(const QList<QPair<int, Export::BatchOutput *>> &outputs)
{
    LOG_INFO("project") << QStringLiteral("insertBatchOutputs()") << outputs.size();
    QList<QPair<int, Export::BatchOutput *>> ascending = outputs;
    std::stable_sort(ascending.begin(), ascending.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Each insertion shifts what follows, so the order matters. Take four outputs a, b, c, d of
    // which a (0) and c (2) were removed, leaving b, d. Putting a back first and then c restores
    // a, b, c, d. With c first, index 2 would be the end of the list and the result a, b, d, c.
    for (const QPair<int, Export::BatchOutput *> &placed : qAsConst(ascending)) {
        m_batchOutputs.insert(qBound(0, placed.first, m_batchOutputs.size()), placed.second);
        connectBatchOutput(placed.second);
    }
    markModified();
    emit batchOutputsChanged();
}

// The output is disconnected so that, while only an undo command holds it, it neither follows the
// canvas nor marks the document. Listing it again restores both connections.
void Project::removeBatchOutput(Export::BatchOutput *output)
{
    LOG_INFO("project") << QStringLiteral("removeBatchOutput()") << (output ? output->name() : QString());
    if (output)
        disconnectBatchOutput(output);
    m_batchOutputs.removeOne(output);
    markModified();
    emit batchOutputsChanged();
}

void Project::removeBatchOutputs(const QList<Export::BatchOutput *> &outputs)
{
    LOG_INFO("project") << QStringLiteral("removeBatchOutputs()") << outputs.size();
    for (Export::BatchOutput *output : outputs) {
        if (output)
            disconnectBatchOutput(output);
        m_batchOutputs.removeOne(output);
    }
    markModified();
    emit batchOutputsChanged();
}

// Swaps the list without connecting, disconnecting or adopting anything, so it suits the outputs
// already listed in another order. A new output has to come in through the add or insert methods.
void Project::updateBatchOutputs(const QList<Export::BatchOutput *> &outputs)
{
    LOG_INFO("project") << QStringLiteral("updateBatchOutputs()");
    m_batchOutputs = outputs;
    markModified();
    emit batchOutputsChanged();
}

void Project::batchOutputsStateChanged()
{
    markModified();
}

void Project::layerStateChanged()
{
    markModified();
    emit layersChanged();
}

void Project::layerRenderChanged()
{
    markModified();
    emit renderChanged();
}

// Layer list

LayerPtr Project::layerById(const QUuid &id) const
{
    for (LayerPtr layer : m_layers) {
        if (layer->id() == id)
            return layer;
    }
    return nullptr;
}

QList<LayerPtr> Project::multiItemLayers() const
{
    QList<LayerPtr> result;
    for (LayerPtr layer : m_layers) {
        const auto *multi = qobject_cast<MultiLayer *>(layer);
        if (multi && multi->itemCount() > 1)
            result.append(layer);
    }
    return result;
}

void Project::connectLayer(LayerPtr layer)
{
    // These connections are not unique: connecting a layer twice would run each relay twice and
    // count its items twice. Each call therefore needs its disconnectLayer() before the next one
    // for the same layer.
    connect(layer, &Layer::stateChanged, this, &Project::layerStateChanged);
    connect(layer, &Layer::selectedChanged, this, &Project::layerSelectionChanged);
    connect(layer, &Layer::effectsChanged, this, &Project::layerEffectsChanged);
    connect(layer, &Layer::masksChanged, this, &Project::layerMaskChanged);
    connect(layer, &Layer::renderChanged, this, &Project::layerRenderChanged);
    if (auto *multi = qobject_cast<MultiLayer *>(layer)) {
        // Counts the items the layer already brings. Later ones arrive through itemAdded and
        // itemRemoved.
        m_itemCount += multi->itemCount();
        connect(multi, &MultiLayer::itemAdded, this, &Project::layerItemAdded);
        connect(multi, &MultiLayer::itemRemoved, this, &Project::layerItemRemoved);
    }
}

void Project::disconnectLayer(LayerPtr layer)
{
    disconnect(layer, &Layer::stateChanged, this, &Project::layerStateChanged);
    disconnect(layer, &Layer::selectedChanged, this, &Project::layerSelectionChanged);
    disconnect(layer, &Layer::effectsChanged, this, &Project::layerEffectsChanged);
    disconnect(layer, &Layer::masksChanged, this, &Project::layerMaskChanged);
    disconnect(layer, &Layer::renderChanged, this, &Project::layerRenderChanged);
    if (auto *multi = qobject_cast<MultiLayer *>(layer)) {
        disconnect(multi, &MultiLayer::itemAdded, this, &Project::layerItemAdded);
        disconnect(multi, &MultiLayer::itemRemoved, this, &Project::layerItemRemoved);
        // Subtracts the present count, not the one at connection time. A layer that came with
        // three items and gained two has added five in all, and five are taken off.
        m_itemCount -= multi->itemCount();
    }
}

void Project::addLayer(LayerPtr layer, int index)
{
    LOG_INFO("project") << QStringLiteral("addLayer()") << projectLayerLine(layer) << index;
    layer->addedToProject();
    // Only the first image in an empty project raises the canvas question, and not during a bulk
    // add. On a canvas of 1200 by 1800 an 800 by 600 picture raises it, one of equal size does
    // not.
    if (m_layers.isEmpty() && !m_addingLayers && layer->type() == Layer::Image
        && (layer->contentWidth() != m_width || layer->contentHeight() != m_height)) {
        // Makes the layer readable through layerAskingForCanvas() while directly connected slots
        // answer, and restores the earlier value when the block is left, even by an exception.
        const QScopedValueRollback<LayerPtr> asking(m_layerAskingForCanvas, layer);
        emit canvasSizeMismatch(layer->contentWidth(), layer->contentHeight());
    }
    // An index past the end would corrupt the list: such a caller is mistaken, not the list.
    if (index > m_layers.size())
        LOG_WARNING("project") << QStringLiteral("addLayer() index") << index << QStringLiteral("past the end, layer appended");
    m_layers.insert(qBound(0, index, m_layers.size()), layer);
    markModified();
    emit layersChanged();
    emit layerSelectionChanged();
    emit layerAdded(layer);
    emit renderChanged();
    // Connected after the announcements above, so slots that run during them see an m_itemCount
    // without this layer's items.
    connectLayer(layer);
}

// Layers are inserted in the order given, and each index applies to the list as the earlier
// insertions left it, so pairs that restore old positions must be in ascending order.
void Project::addLayers(const QList<QPair<int, LayerPtr>> &layers)
{
    LOG_INFO("project") << QStringLiteral("addLayers()") << layers.size();
    for (const QPair<int, LayerPtr> &pair : layers) {
        // Silences the list, render and canvas question signals of addLayer() for each layer. The
        // former state is restored instead of plain false, so a caller that had already blocked
        // the project keeps it blocked.
        const bool wasBlocked = blockSignals(true);
        addLayer(pair.second, pair.first);
        blockSignals(wasBlocked);
        emit layerAdded(pair.second);
    }
    emit layersChanged();
    emit layerSelectionChanged();
    emit renderChanged();
}

void Project::removeLayer(LayerPtr layer)
{
    LOG_INFO("project") << QStringLiteral("removeLayer()") << projectLayerLine(layer);
    const bool wasSelected = layer->selected();
    // A layer that is not in the list still gets the notifications below, but disconnectLayer()
    // must not run for it, as it would subtract items that were never added to m_itemCount.
    const bool listed = m_layers.removeOne(layer);
    layer->removedFromProject();
    markModified();
    emit layerRemoved(layer);
    emit layersChanged();
    if (wasSelected)
        emit layerSelectionChanged();
    // An unlisted layer has no relays, and its items were never counted.
    if (listed)
        disconnectLayer(layer);
    // Export item entries refer to layers, so listeners are told even though m_batchItems itself
    // is not changed here.
    emit batchItemsChanged();
    emit renderChanged();
}

void Project::removeLayers(const QList<LayerPtr> &layers)
{
    LOG_INFO("project") << QStringLiteral("removeLayers()") << layers.size();
    // With the selection cleared beforehand, removeLayer() finds no selected layer and does not
    // announce a selection change for each one.
    clearLayerSelection();
    for (LayerPtr layer : layers)
        removeLayer(layer);
}

void Project::clearLayers()
{
    LOG_INFO("project") << QStringLiteral("clearLayers()");
    // Takes the first layer anew each time, because removeLayer() shortens the list that a plain
    // loop would be walking.
    while (!m_layers.isEmpty())
        removeLayer(m_layers.first());
}

// Meant for the same layers in another order: nothing is connected, disconnected or counted.
// Layers that join or leave have to go through addLayer() and removeLayer().
void Project::updateLayers(const QList<LayerPtr> &layers)
{
    LOG_INFO("project") << QStringLiteral("updateLayers()");
    m_layers = layers;
    markModified();
    emit layersReordered();
    emit layersChanged();
    emit renderChanged();
}

int Project::selectedLayerCount() const
{
    return selectedLayers().size();
}

bool Project::hasSelectedLayers() const
{
    return firstSelectedLayer() != nullptr;
}

QList<LayerPtr> Project::selectedLayers() const
{
    QList<LayerPtr> result;
    for (LayerPtr layer : m_layers) {
        if (layer->selected())
            result.append(layer);
    }
    return result;
}

LayerPtr Project::firstSelectedLayer() const
{
    for (LayerPtr layer : m_layers) {
        if (layer->selected())
            return layer;
    }
    return nullptr;
}

int Project::firstSelectedIndex(int defaultIndex) const
{
    for (int i = 0; i < m_layers.size(); ++i) {
        if (m_layers.at(i)->selected())
            return i;
    }
    return defaultIndex;
}

void Project::clearLayerSelection()
{
    for (LayerPtr layer : m_layers) {
        layer->setSelected(false);
        layer->setEditing(false);
    }
    emit layerSelectionChanged();
}

void Project::selectLayer(LayerPtr layer, bool exclusive)
{
    if (exclusive) {
        // Hides the moment in which nothing is selected. Only the project's signals are blocked,
        // so the relayed selectedChanged of the layer chosen below can still announce the result.
        const bool wasBlocked = blockSignals(true);
        clearLayerSelection();
        blockSignals(wasBlocked);
    }
    layer->setSelected(true);
}

void Project::selectLayers(const QList<int> &indexes)
{
    const bool wasBlocked = blockSignals(true);
    clearLayerSelection();
    blockSignals(wasBlocked);
    for (int index : indexes) {
        // A bad index is skipped with a warning and the remaining ones are still selected.
        if (index < 0 || index >= m_layers.size()) {
            LOG_WARNING("project") << QStringLiteral("selectLayers() ignores index") << index << QStringLiteral("of") << m_layers.size();
            continue;
        }
        m_layers.at(index)->setSelected(true);
    }
}

void Project::addImageLayer(const QString &filePath, bool adding)
{
    ImageLayer *layer = nullptr;
    // Covers the asset lookup and the layer's construction. On failure the method returns before
    // anything reaches the undo stack.
    try {
        const AssetItemPtr asset = m_assetManager->assetForFile(filePath);
        layer = new ImageLayer(asset, this);
    } catch (const AssetException &error) {
        LOG_WARNING("project") << QStringLiteral("addImageLayer()") << filePath << QString::fromUtf8(error.what());
        emit importFailed(QString::fromUtf8(error.what()), filePath);
        return;
    }
    // Index 0 is the top, so inserting at the selected layer's index puts the new one above it:
    // with layer 2 selected, the new layer becomes 2 and the old one 3. With no selection it goes
    // to the top.
    pushLayerAdd(layer, firstSelectedIndex(0), adding);
}

void Project::pushLayerAdd(LayerPtr layer, int index, bool adding)
{
    auto *add = new Commands::LayerAdd(this, layer, index, adding);
    // QUndoStack::push() runs the command's redo() at once. The macro has to be open by then, so
    // that a canvas change pushed in answer to the size question is undone together with the
    // layer.
    m_undoStack->beginMacro(add->text());
    m_undoStack->push(add);
    m_undoStack->endMacro();
}

void Project::layerItemAdded()
{
    ++m_itemCount;
}

void Project::layerItemRemoved(LayerItem *item)
{
    --m_itemCount;
    if (!item)
        return;
    const int before = m_batchItems.size();
    // The loop walks a copy, since removeOne() changes m_batchItems on the way.
    const QList<Export::BatchItem *> items = m_batchItems;
    for (Export::BatchItem *exportItem : items) {
        for (const Export::BatchItemEntry &entry : exportItem->entries()) {
            // Layer and item id must both match. One matching entry removes the whole export item,
            // even if its other entries refer to items that remain.
            if (entry.layer && entry.layer == item->owner() && entry.itemId == item->id()) {
                m_batchItems.removeOne(exportItem);
                break;
            }
        }
    }
    if (m_batchItems.size() != before) {
        markModified();
        emit batchItemsChanged();
    }
}

// View state

QMap<float, QString> Project::zoomLevels()
{
    // The map keeps its keys ascending, which zoomIn() and zoomOut() rely on to find neighbours.
    // The key 0 stands for fitting the canvas and is not a real zoom factor.
    return {{0.0f, QStringLiteral("Fit")},     {0.0625f, QStringLiteral("6.25%")}, {0.125f, QStringLiteral("12.5%")},
            {0.25f, QStringLiteral("25%")},    {0.333f, QStringLiteral("33.3%")},  {0.5f, QStringLiteral("50%")},
            {0.666f, QStringLiteral("66.6%")}, {0.75f, QStringLiteral("75%")},     {1.0f, QStringLiteral("100%")},
            {2.0f, QStringLiteral("200%")},    {4.0f, QStringLiteral("400%")},     {8.0f, QStringLiteral("800%")},
            {16.0f, QStringLiteral("1600%")},  {32.0f, QStringLiteral("3200%")}};
}

void Project::setZoomToFit(bool on)
{
    if (on == m_zoomToFit)
        return;
    markModified();
    // Set before the pan is reset, so slots of panChanged and renderChanged already read the new
    // mode. Turning the fit off leaves the pan as it is.
    m_zoomToFit = on;
    if (on)
        setPanOffset(QVector2D(0.0f, 0.0f));
    emit zoomToFitChanged(on);
}

void Project::setZoomLevelFixed(float zoom, bool rescalePan)
{
    // Written so that an undefined zoom is refused too.
    if (!(zoom > 0.0f && zoom <= 32.0f))
        return;
    markModified();
    if (zoom != m_fixedZoom) {
        const float old = m_fixedZoom;
        // Stored before the pan is scaled because setPanOffset() derives its limits from
        // m_fixedZoom. Going from 0.5 to 1, a pan of 100 becomes 200, checked against the limit
        // for 1.
        m_fixedZoom = zoom;
        if (rescalePan)
            setPanOffset(m_panOffset * (zoom / old));
    }
    // Choosing a fixed zoom ends the fit mode, even when the value equals the fixed zoom already
    // stored.
    if (m_zoomToFit) {
        m_zoomToFit = false;
        markModified();
        emit zoomToFitChanged(false);
    }
    emit zoomLevelFixedChanged(m_fixedZoom);
}

float Project::computeFitZoom(const QSize &viewport)
{
    // Nothing fits into an empty viewport, and an empty canvas fits anywhere: either would give an
    // infinite or undefined zoom.
    if (viewport.width() <= 0 || viewport.height() <= 0 || m_width <= 0 || m_height <= 0)
        return m_unclampedFitZoom;
    const float viewportWidth = float(viewport.width());
    const float viewportHeight = float(viewport.height());
    const float canvasWidth = float(m_width);
    const float canvasHeight = float(m_height);
    // The side that is tighter decides. A canvas of 1200 by 1800 in a viewport of 1000 by 900 has
    // the narrower shape, so the height counts: 900 / 1800 gives 0.5, and the width of 600 fits as
    // well.
    if (viewportWidth / viewportHeight > canvasWidth / canvasHeight)
        m_unclampedFitZoom = viewportHeight / canvasHeight;
    else
        m_unclampedFitZoom = viewportWidth / canvasWidth;
    return m_unclampedFitZoom;
}

float Project::updateFitZoom(const QSize &viewport)
{
    if (!m_zoomToFit)
        return m_fixedZoom;
    // The fit never enlarges. A 400 by 300 canvas in an 800 by 600 viewport computes 2 and is
    // shown at 1, while fitZoom() still returns 2.
    const float zoom = qMin(1.0f, computeFitZoom(viewport));
    if (zoom != m_fitZoom) {
        m_fitZoom = zoom;
        // The mode has not changed here. The signal is sent again because zoomLevel() now returns
        // a different value.
        emit zoomToFitChanged(true);
    }
    return m_fitZoom;
}

void Project::setPanOffset(const QVector2D &offset)
{
    if (offset.x() == m_panOffset.x() && offset.y() == m_panOffset.y())
        return;
    // The view may be dragged until the canvas edge reaches the far side at the fixed zoom.
    const double k = double(m_fixedZoom) * 0.5 + 0.5;
    // For a canvas 1200 wide the limit is 1200 at zoom 1, 1800 at zoom 2 and 900 at zoom 0.5, to
    // either side of zero.
    const float limitX = float(m_width * k);
    const float limitY = float(m_height * k);
    const float x = qMax(-limitX, qMin(offset.x(), limitX));
    const float y = qMax(-limitY, qMin(offset.y(), limitY));
    m_panOffset = QVector2D(x, y);
    markModified();
    emit panChanged(m_panOffset);
    emit renderChanged();
}

void Project::setViewerMode(int mode)
{
    if (mode == m_viewerMode)
        return;
    // Unlike zoom and pan, the viewer mode does not mark the document as modified.
    m_viewerMode = mode;
    emit viewerModeChanged(mode);
}

void Project::zoomIn()
{
    const QMap<float, QString> levels = zoomLevels();
    const QList<float> keys = levels.keys();
    if (m_zoomToFit) {
        // Leaves the fit for the next level above what is shown: a fit of 0.4 goes to 0.5.
        for (float key : keys) {
            if (key > m_fitZoom) {
                setZoomLevelFixed(key, true);
                return;
            }
        }
        return;
    }
    const int index = keys.indexOf(m_fixedZoom);
    // A fixed zoom moves by its place in the table, so 0.5 goes to 0.666, and 32, the last level,
    // stays.
    if (index >= 0 && index + 1 < keys.size())
        setZoomLevelFixed(keys.at(index + 1), true);
}

void Project::zoomOut()
{
    const QMap<float, QString> levels = zoomLevels();
    const QList<float> keys = levels.keys();
    if (m_zoomToFit) {
        for (int i = keys.size() - 1; i >= 0; --i) {
            if (keys.at(i) < m_fitZoom) {
                // Below the smallest real level the only lower key is 0, the fit itself, which is
                // already active, so nothing changes.
                if (keys.at(i) != 0.0f)
                    setZoomLevelFixed(keys.at(i), true);
                return;
            }
        }
        return;
    }
    const int index = keys.indexOf(m_fixedZoom);
    if (index <= 0)
        return;
    const float lower = keys.at(index - 1);
    // Stepping down from 0.0625, the smallest fixed level, reaches the fit entry and switches the
    // mode. setZoomLevelFixed() would refuse a zoom of 0.
    if (lower == 0.0f) {
        markModified();
        m_zoomToFit = true;
        setPanOffset(QVector2D(0.0f, 0.0f));
        emit zoomToFitChanged(true);
    } else {
        setZoomLevelFixed(lower, true);
    }
}

// Project file

bool Project::save(const QString &path, const QVariantMap &viewer)
{
    return ProjectFile::save(*this, path, viewer);
}

bool Project::open(const QString &path, QVariantMap &viewer)
{
    return ProjectFile::open(*this, path, viewer);
}

QJsonObject Project::toJson() const
{
    // Passes the path of the last save, which is empty in a new project, and not m_filePath, which
    // at first holds only the proposal from chooseDefaultName().
    return ProjectFile::toJson(*this, m_lastSavePath);
}

bool Project::isCompatibleFile(const QString &path)
{
    return ProjectFile::isCompatibleFile(path);
}

QImage Project::readThumbnail(const QString &path)
{
    return ProjectFile::readThumbnail(path);
}

QDir Project::filesFolder()
{
    return ProjectFile::filesFolder(*this);
}

} // namespace Project
