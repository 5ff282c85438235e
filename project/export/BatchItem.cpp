/*
 * Keeps a list of layer and item id pairs, and turns it into display text and JSON. The list is
 * captured from the visible layers, handed over ready-made, or rebuilt by fromJson(), which looks
 * each stored id up in a project. Entries only point at layers and do not own them, so a layer may
 * be deleted while its entry stays; displayName() and toJson() pass over such entries.
 */
#include "project/export/BatchItem.h"

#include "project/Layer.h"
#include "project/MultiLayer.h"
#include "project/Project.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

namespace Project {
namespace Export {

namespace {

// Names typed by the user are cut to what the export list can show.
const int batchItemMaximumNameLength = 60;

} // namespace

BatchItem::BatchItem(QObject *parent)
    : QObject(parent)
    , m_name(QStringLiteral("Untitled export"))
{
}

BatchItem::BatchItem(const QList<Layer *> &layers, const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name.left(batchItemMaximumNameLength))
{
    // The layer list runs from top to bottom, so walking it backwards puts the bottom layer first:
    // of three visible layers, index 2 is entered before 1 and 0.
    for (int i = layers.size() - 1; i >= 0; --i) {
        Layer *layer = layers.at(i);
        if (!layer->visible())
            continue;
        const auto *multi = qobject_cast<const MultiLayer *>(layer);
        m_entries.append({layer, multi ? multi->currentItemId() : QUuid()});
    }
}

BatchItem::BatchItem(const QList<BatchItemEntry> &entries, const QString &name, QObject *parent)
    : QObject(parent)
    , m_entries(entries)
    , m_name(name.left(batchItemMaximumNameLength))
{
}

void BatchItem::setName(const QString &name)
{
    m_name = name;
    emit nameChanged();
}

bool BatchItem::containsLayer(const Layer *layer) const
{
    if (!layer)
        return false;
    for (const BatchItemEntry &entry : m_entries) {
        if (entry.layer == layer)
            return true;
    }
    return false;
}

QString BatchItem::displayName(const QString &separator) const
{
    QStringList lines;
    for (const BatchItemEntry &entry : m_entries) {
        if (!entry.layer)
            continue;
        const auto *multi = qobject_cast<const MultiLayer *>(entry.layer.data());
        // The position is counted from 1 for the reader, so the item at index 0 shows as "item 1".
        if (multi)
            lines.append(QStringLiteral("%1 (item %2)").arg(entry.layer->name()).arg(multi->indexOfItemId(entry.itemId) + 1));
        else
            lines.append(entry.layer->name());
    }
    return lines.join(separator);
}

QJsonObject BatchItem::toJson() const
{
    QJsonArray layers;
    for (const BatchItemEntry &entry : m_entries) {
        // A layer that no longer exists cannot be named; reading would drop the entry anyway.
        if (!entry.layer)
            continue;
        layers.append(QJsonObject{{QStringLiteral("layerId"), entry.layer->id().toString()},
                                  {QStringLiteral("itemId"), entry.itemId.toString()}});
    }
    return QJsonObject{{QStringLiteral("name"), m_name}, {QStringLiteral("layers"), layers}};
}

// Entries are added to those the item already holds, so call this on an empty item. Without a
// project no id can be resolved and only the name is read.
void BatchItem::fromJson(const QJsonObject &object, const Project *project)
{
    const QJsonArray layers = object.value(QStringLiteral("layers")).toArray();
    for (const QJsonValue &value : layers) {
        const QJsonObject element = value.toObject();
        const QUuid layerId(element.value(QStringLiteral("layerId")).toString());
        const QUuid itemId(element.value(QStringLiteral("itemId")).toString());
        Layer *layer = project ? project->layerById(layerId) : nullptr;
        if (!layer)
            continue;
        const auto *multi = qobject_cast<const MultiLayer *>(layer);
        // A layer that is no MultiLayer gets a null item id whatever the record says. For a
        // MultiLayer, an item id the layer does not have drops the entry.
        if (!multi)
            m_entries.append({layer, QUuid()});
        else if (multi->hasItem(itemId))
            m_entries.append({layer, itemId});
    }
    m_name = object.value(QStringLiteral("name")).toString().left(batchItemMaximumNameLength);
}

} // namespace Export
} // namespace Project
