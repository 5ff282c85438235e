#include "project/export/BatchDocument.h"

#include "project/Layer.h"
#include "project/export/ContentVariations.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QJsonObject>

namespace Project {
namespace Export {

BatchDocument::BatchDocument(const Project &source)
{
    // The user's next layer keeps the number it would have had without the copy.
    const Layer::CounterKeeper counter;
    m_copy.reset(new Project(QSize(source.width(), source.height())));
    m_copy->setDpi(source.dpi());
    m_copy->setBackground(source.background());
    m_copy->setWorkspaceProfile(source.workspaceProfile());
    m_copy->setRenderingIntent(source.renderingIntent());
    m_copy->setAddingLayers(true);
    const QList<LayerPtr> &layers = source.layers();
    for (const Layer *layer : layers) {
        Layer *copy = Layer::create(layer->type(), m_copy.get());
        // Items find their pictures in the document's own asset register.
        copy->fromJson(layer->toJson(), source.assetManager());
        m_copy->addLayer(copy, m_copy->layerCount());
    }
    m_copy->setAddingLayers(false);
    if (const Layer *metadataLayer = source.copyMetaFrom())
        m_copyMetaFrom = m_copy->layerById(metadataLayer->id());
}

BatchDocument::~BatchDocument() = default;

const QList<Layer *> &BatchDocument::layers() const
{
    return m_copy->layers();
}

QList<QList<BatchItemEntry>> BatchDocument::contentVariations() const
{
    const QList<BatchItem *> items = Export::contentVariations(m_copy.get());
    QList<QList<BatchItemEntry>> entries;
    for (const BatchItem *item : items)
        entries.append(item->entries());
    qDeleteAll(items);
    return entries;
}

QList<QList<BatchItemEntry>> BatchDocument::entriesOf(const QList<BatchItem *> &documentItems) const
{
    QList<QList<BatchItemEntry>> entries;
    for (const BatchItem *item : documentItems)
        entries.append(entriesOf(item->entries()));
    return entries;
}

QList<BatchItemEntry> BatchDocument::entriesOf(const QList<BatchItemEntry> &documentEntries) const
{
    QList<BatchItemEntry> entries;
    for (const BatchItemEntry &entry : documentEntries) {
        if (!entry.layer)
            continue;
        if (Layer *copy = m_copy->layerById(entry.layer->id()))
            entries.append(BatchItemEntry{copy, entry.itemId});
    }
    return entries;
}

} // namespace Export
} // namespace Project
