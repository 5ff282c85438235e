/*
 * Combines the contents of the project's layers into export items. A helper lists the item ids
 * each layer contributes; one function multiplies these lists out into every combination, the
 * other takes only the first id of each. Both walk the layer list from its last index to 0, which
 * keeps their entries in the same order.
 */
#include "project/export/ContentVariations.h"

#include "project/Layer.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/export/BatchItem.h"

namespace Project {
namespace Export {

namespace {

// The items of the layer that the combinations go through: all of them for a layer whose items vary,
// else its one export item (a null id for a layer that holds no items).
QList<QUuid> variationItems(const Layer *layer)
{
    const bool multiKind = layer->type() == Layer::Image || layer->type() == Layer::Text;
    const auto *multi = multiKind ? qobject_cast<const MultiLayer *>(layer) : nullptr;
    if (!multi)
        return {QUuid()};
    if (multi->itemCount() == 1 || multi->exportMode() == MultiLayer::Single)
        return {multi->exportItemId()};
    QList<QUuid> ids;
    for (int k = 0; k < multi->itemCount(); ++k)
        ids.append(multi->item(k)->id());
    return ids;
}

} // namespace

QList<BatchItem *> contentVariations(Project *project)
{
    QList<BatchItem *> items;
    if (!project)
        return items;
    // Starts with one empty combination, not with none: the first layer needs something to append
    // its entry to.
    QList<QList<BatchItemEntry>> combinations{QList<BatchItemEntry>()};
    const QList<Layer *> &layers = project->layers();
    for (int index = layers.size() - 1; index >= 0; --index) {
        Layer *layer = layers.at(index);
        const QList<QUuid> itemIds = variationItems(layer);
        // Copied before this layer adds entries, so each further item starts from combinations
        // without it. With a, b in the first layer and x, y in the second, base is [a], [b]; k = 0
        // makes ax, bx, then k = 1 appends base at first = 2 and makes ay, by.
        const QList<QList<BatchItemEntry>> base = combinations;
        for (int k = 0; k < itemIds.size(); ++k) {
            const int first = k == 0 ? 0 : combinations.size();
            if (k > 0)
                combinations.append(base);
            for (int c = first; c < combinations.size(); ++c)
                combinations[c].append({layer, itemIds.at(k)});
        }
    }
    for (const QList<BatchItemEntry> &combination : qAsConst(combinations))
        items.append(new BatchItem(combination, QString(), project));
    return items;
}

QList<BatchItemEntry> firstContentVariation(const Project *project)
{
    QList<BatchItemEntry> entries;
    if (!project)
        return entries;
    const QList<Layer *> &layers = project->layers();
    for (int index = layers.size() - 1; index >= 0; --index) {
        const QList<QUuid> itemIds = variationItems(layers.at(index));
        // A layer without ids gets no entry, just as the loop over its ids above would add none.
        if (!itemIds.isEmpty())
            entries.append({layers.at(index), itemIds.first()});
    }
    return entries;
}

} // namespace Export
} // namespace Project
