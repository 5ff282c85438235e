#include "project/export/ContentVariations.h"

#include "project/Layer.h"
#include "project/MultiLayer.h"
#include "project/Project.h"
#include "project/export/BatchItem.h"

namespace Project {
namespace Export {

QList<BatchItem *> contentVariations(Project *project)
{
    QList<BatchItem *> items;
    if (!project)
        return items;
    QList<QList<BatchItemEntry>> combinations{QList<BatchItemEntry>()};
    const QList<Layer *> &layers = project->layers();
    for (int index = layers.size() - 1; index >= 0; --index) {
        Layer *layer = layers.at(index);
        const bool multiKind = layer->type() == Layer::Image || layer->type() == Layer::Text;
        auto *multi = multiKind ? qobject_cast<MultiLayer *>(layer) : nullptr;
        if (multi && multi->itemCount() != 1 && multi->exportMode() != MultiLayer::Single) {
            const QList<QList<BatchItemEntry>> base = combinations;
            for (int k = 0; k < multi->itemCount(); ++k) {
                const int first = k == 0 ? 0 : combinations.size();
                if (k > 0)
                    combinations.append(base);
                const QUuid itemId = multi->item(k)->id();
                for (int c = first; c < combinations.size(); ++c)
                    combinations[c].append({layer, itemId});
            }
        } else {
            const QUuid itemId = multi ? multi->exportItemId() : QUuid();
            for (QList<BatchItemEntry> &combination : combinations)
                combination.append({layer, itemId});
        }
    }
    for (const QList<BatchItemEntry> &combination : qAsConst(combinations))
        items.append(new BatchItem(combination, QString(), project));
    return items;
}

} // namespace Export
} // namespace Project
