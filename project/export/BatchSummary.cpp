/*
 * Sizes a batch export before it runs and words the result for the user. The count comes from the
 * length of the custom list or from the layers' item counts, without building any export item; the
 * summary multiplies it by the number of outputs.
 */
#include "project/export/BatchSummary.h"

#include "project/Layer.h"
#include "project/MultiLayer.h"
#include "project/Project.h"

namespace Project {
namespace Export {

qint64 batchItemCount(const Project *project, bool contentVariations)
{
    if (!project)
        return 0;
    if (!contentVariations)
        return project->batchItems().size();
    if (!project->hasLayers())
        return 0;
    // Layers that vary multiply: two in All mode with 3 and 2 items give 3 * 2 = 6, and every
    // other layer leaves the product as it is.
    qint64 items = 1;
    for (const Layer *layer : project->layers()) {
        const bool multiKind = layer->type() == Layer::Image || layer->type() == Layer::Text;
        const auto *multi = multiKind ? qobject_cast<const MultiLayer *>(layer) : nullptr;
        if (multi && multi->exportMode() == MultiLayer::All)
            items *= multi->itemCount();
    }
    return items;
}

QString batchSummary(const Project *project, bool contentVariations)
{
    const qint64 items = batchItemCount(project, contentVariations);
    // A null project counts as 0 too, so returning here keeps the dereference below from meeting
    // null.
    if (items == 0)
        return QStringLiteral("Nothing selected for batch export.");
    const qint64 outputs = project->batchOutputs().size();
    const qint64 images = items * outputs;
    return QStringLiteral("%1 image%2 will be exported (%3 item%4 to %5 output format%6)")
        .arg(images)
        .arg(images == 1 ? QString() : QStringLiteral("s"))
        .arg(items)
        .arg(items > 1 ? QStringLiteral("s") : QString())
        .arg(outputs)
        .arg(outputs == 1 ? QString() : QStringLiteral("s"));
}

} // namespace Export
} // namespace Project
