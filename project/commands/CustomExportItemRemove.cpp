/*
 * Builds the removal entirely from the listing base class, handing it false and the text pattern
 * for the history entry.
 */
#include "project/commands/CustomExportItemRemove.h"

namespace Project {
namespace Commands {

CustomExportItemRemove::CustomExportItemRemove(Export::BatchItem *item, Project *project)
    : CustomExportItemListing(item, project, false, QStringLiteral("Remove custom export item: %1"))
{
}

} // namespace Commands
} // namespace Project
